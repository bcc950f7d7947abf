// The built-in pager: a long text shown a page at a time on the console,
// for a terminal without a pager program of its own.  Space shows the next
// page, Enter or Down the next line, b or Page Up the page before, / looks
// for a text (letters in any case) from the line after the page's first on,
// q or Esc ends.  The page's last row is a status row, drawn over by what
// comes next; nothing of it stays once the pager ends.
#pragma once

#include <string_view>

namespace tv {

// The status row of the pager: where it is in the text and which keys do
// what.  Built in, as the pager has no text of the message files.
inline constexpr char kPagerKeysText[] = "Space: page  Enter: line  b: back  /: find  q: quit";

// Shows text page by page, pageRows rows to a page (the status row
// included; below 2 counts as 2).  A text that fits on one page is written
// as it is, with no status row and no key waited for.  The cursor is in
// column 1 of an empty row afterwards.
// REQUIRES: a console is installed.
void pageText(std::string_view text, int pageRows);

}  // namespace tv
