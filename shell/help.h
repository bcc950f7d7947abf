// The help command's two additions: the section of one command (help NAME,
// synonyms included), and the way a long text reaches a person at a
// terminal (the user's PAGER, else the built-in pager).  In batch the text
// is written as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tv {

// How long texts are shown, one instance for the whole run.
struct HelpState {
  // Shows a text a page at a time; null: the text is written as it is.
  void (*showPaged)(std::string_view text) = nullptr;
};

extern HelpState helpState;

// Puts helpState back to its start-of-run value (for tests).
void resetHelpState();

// The section of the help text that describes the command named name (any
// of its names, letters in any case): the lines that head it, each starting
// in the first column with one of the command's names or with a name of a
// command described with it, and the indented lines below them (blank
// lines between them included).  A heading line with nothing indented
// below it is a section of its own.  None when name is no command or the
// text has no section for it.
// REQUIRES: a command table is loaded.
[[nodiscard]] std::optional<std::string> helpSection(std::string_view text, const char* name);

// Writes text through helpState.showPaged, or as it is without one.
void showLongText(std::string_view text);

// The paging of a terminal: $PAGER through the shell when it is set and
// not empty (in UTF-8 for a UTF-8 terminal), else the built-in pager with
// pages of the terminal's height.  Falls back to the built-in pager when
// the PAGER program cannot be started.
void pageAtTerminal(std::string_view text);

}  // namespace tv
