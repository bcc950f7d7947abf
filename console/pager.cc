// The built-in pager.  The console scrolls: rows that the cursor left stay
// as they were written.  So a page is written line by line below the one
// before, going back writes the earlier page again, and the status row is
// the cursor's row, which the next line overwrites.
#include "console/pager.h"

#include <algorithm>
#include <string>
#include <vector>

#include "console/editor.h"
#include "console/keys.h"
#include "console/text.h"
#include "console/writer.h"
#include "platform/platform.h"

namespace tv {

namespace {

constexpr std::uint8_t kStatusAttribute = 0x70;  // black on light grey
constexpr KeyCode KEY_SPACE = 0x3920;
constexpr KeyCode KEY_LETTER_B = 0x3062;
constexpr KeyCode KEY_LETTER_Q = 0x1071;
constexpr KeyCode KEY_SHIFT_Q = 0x1051;
constexpr KeyCode KEY_SLASH = 0x352F;
constexpr KeyCode kFindKeys[] = {KEY_ENTER, KEY_ESC, KEY_ALT_X, 0};
// The pager runs at a terminal only: its find prompt has the line keys of
// the prompts there, Ctrl-D on an empty line cancelling as Esc.
constexpr PromptKeys kFindPromptKeys{nullptr, true, nullptr, KEY_ESC};

class Pager {
 public:
  Pager(std::string_view text, int pageRows)
      : lines_(splitLines(text)), shown_(static_cast<std::size_t>(std::max(pageRows, 2) - 1)) {}

  void run();

 private:
  void writeLines(std::size_t from, std::size_t to);
  void showPage(std::size_t top);
  void drawStatus(std::string_view note);
  void clearStatus();
  bool find();

  std::vector<std::string_view> lines_;
  std::size_t shown_;    // text lines on a page
  std::size_t top_ = 0;  // the first line of the page in view
};

void Pager::writeLines(std::size_t from, std::size_t to) {
  platform::Console& console = platform::console();
  for (std::size_t i = from; i < to && i < lines_.size(); ++i) {
    console.write(lines_[i]);
    console.newline();
  }
}

void Pager::showPage(std::size_t top) {
  top_ = top;
  writeLines(top_, top_ + shown_);
}

void Pager::drawStatus(std::string_view note) {
  platform::Console& console = platform::console();
  const std::size_t last = std::min(top_ + shown_, lines_.size());
  std::string status = "-- " + std::to_string(top_ + 1) + "-" + std::to_string(last) + "/" +
                       std::to_string(lines_.size()) + " ";
  status += last >= lines_.size() ? "(END)" : std::to_string(last * 100 / lines_.size()) + "%";
  status += " --  ";
  status += note.empty() ? std::string_view(kPagerKeysText) : note;
  const int row = console.cursor().row;
  drawField(0, row,
            static_cast<int>(std::min<std::size_t>(status.size(), platform::kScreenColumns - 1)),
            kStatusAttribute, status.c_str());
  console.setCursor({1, row});
}

void Pager::clearStatus() {
  platform::Console& console = platform::console();
  const int row = console.cursor().row;
  drawField(0, row, platform::kScreenColumns, platform::kPlainAttribute, nullptr);
  console.setCursor({1, row});
}

// Asks for a text on the status row and shows the page that starts with the
// first line after the page's first that holds it.  False when none does.
bool Pager::find() {
  platform::Console& console = platform::console();
  clearStatus();
  console.write("/");
  char pattern[80] = {};
  // What is looked for is no line of the prompt's history.
  const LineHistory saved = lineHistory;
  const KeyCode key =
      editLine(pattern, sizeof pattern, platform::kScreenColumns - 1, kFindKeys, false,
               &kFindPromptKeys);
  lineHistory = saved;
  if (key != KEY_ENTER || pattern[0] == '\0') return true;
  for (std::size_t i = top_ + 1; i < lines_.size(); ++i) {
    if (findText(lines_[i].data(), lines_[i].size(), pattern, 0, FIND_FIRST)) {
      showPage(i);
      return true;
    }
  }
  return false;
}

void Pager::run() {
  platform::Console& console = platform::console();
  if (lines_.size() <= shown_) {
    writeLines(0, lines_.size());
    return;
  }
  showPage(0);
  std::string_view note;
  for (;;) {
    drawStatus(note);
    note = {};
    const KeyCode key = console.readKey(platform::KeyWait::answer);
    clearStatus();
    const bool atEnd = top_ + shown_ >= lines_.size();
    if (key == KEY_SPACE || key == KEY_PAGE_DOWN) {
      if (atEnd) return;
      const std::size_t next = top_ + shown_;
      top_ = std::min(next, lines_.size() - shown_);
      writeLines(std::max(next, top_), top_ + shown_);
    } else if (key == KEY_ENTER || key == KEY_DOWN) {
      if (atEnd) return;
      ++top_;
      writeLines(top_ + shown_ - 1, top_ + shown_);
    } else if (key == KEY_LETTER_B || key == KEY_PAGE_UP || key == KEY_UP) {
      showPage(key == KEY_UP ? (top_ > 0 ? top_ - 1 : 0) : (top_ > shown_ ? top_ - shown_ : 0));
    } else if (key == KEY_SLASH) {
      if (!find()) note = "Not found.";
    } else if (key == KEY_LETTER_Q || key == KEY_SHIFT_Q || key == KEY_ESC || key == KEY_ALT_X ||
               key == 0) {
      return;
    }
  }
}

}  // namespace

void pageText(std::string_view text, int pageRows) { Pager(text, pageRows).run(); }

}  // namespace tv
