// Tests of the line editor on the test console: typing, the view, the
// selection and the clipboard, the history, secret mode and the caller's
// buffer limit.  Screens are checked through the cells and the cursor; the
// state machine (startEdit / feedKey) shows the field in the middle of a call.
// Last, on a console that hands over typed characters in runs, editing with
// runs is checked against the same keys taken one by one.
#include "console/editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/keys.h"
#include "console/writer.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

constexpr KeyCode kAnswerKeys[] = {KEY_ENTER, KEY_ALT_X, KEY_ESC, 0};
constexpr std::uint8_t kShift = platform::kShiftLeft;

// Every field starts behind the prompt "> ": its first cell is the 0-based
// column 2, the cursor's 1-based column 3.  The first one is on row 2.
constexpr int kOrigin = 2;

class EditorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console, nullptr, nullptr, nullptr});
    resetEditorState();
    resetLineHistory();
    console.write("\n> ");
  }
  void TearDown() override {
    resetEditorState();
    resetLineHistory();
    platform::install(previous_);
  }

  // Runs a whole call on line with the keys queued so far.
  KeyCode edit(int width = 40, bool secret = false) {
    fieldRow_ = console.cursor().row;
    return editLine(line, sizeof line, width, kAnswerKeys, secret);
  }
  // Enters text as a history line: shown as the initial text, then Enter.
  void enter(const std::string& text) {
    std::strcpy(line, text.c_str());
    console.pressKey(KEY_ENTER);
    ASSERT_EQ(edit(), KEY_ENTER);
    console.write("> ");
  }

  EditSession start(const char* initial, int width = 40, bool secret = false) {
    std::strcpy(line, initial);
    fieldRow_ = console.cursor().row;
    return startEdit(line, sizeof line, width, secret);
  }
  // Ends a call started with start() and writes the next prompt.
  void finish(EditSession& s) {
    finishEdit(s);
    console.write("> ");
  }
  static void typeInto(EditSession& s, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
      feedKey(s, platform::keyForByte(static_cast<std::uint8_t>(*p)), 0);
    }
  }
  static void press(EditSession& s, KeyCode key, int times = 1, std::uint8_t shift = 0) {
    for (int i = 0; i < times; ++i) feedKey(s, key, shift);
  }

  // The row of the last field, and that row behind the prompt with trailing
  // blanks trimmed.
  int fieldRow() const { return fieldRow_; }
  std::string field() const {
    std::string row = console.rowText(fieldRow_);
    return row.size() > 2 ? row.substr(2) : std::string();
  }
  // The attributes of width cells of the field, in hex.
  std::string fieldAttrs(int width) const {
    std::string attrs;
    for (int j = 0; j < width; ++j) {
      static const char kHex[] = "0123456789ABCDEF";
      std::uint8_t a = console.attrAt(kOrigin + j, fieldRow_);
      attrs += kHex[a >> 4];
      attrs += kHex[a & 0xF];
      attrs += ' ';
    }
    return attrs;
  }
  // The screen cursor for a cursor column inside the field.
  platform::CursorPos at(int cursorColumn) const { return {kOrigin + 1 + cursorColumn, fieldRow_}; }

  testing::TestConsole console;
  char line[396] = {};

 private:
  platform::Platform previous_;
  int fieldRow_ = 2;
};

// ---- Typing, ending and the view ----

TEST_F(EditorTest, TypedLineEndsWithEnterAndTheFieldGetsItsAttributeBack) {
  // The screen's attribute at the field's first cell is what every cell of
  // the field gets back, whatever the others had.
  console.putCells(kOrigin, fieldRow(), std::vector<platform::Cell>{{' ', 0x1E}});
  console.type("abc");
  console.pressKey(KEY_ENTER);
  EXPECT_EQ(edit(6), KEY_ENTER);
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(console.rowText(fieldRow()), "> abc");
  EXPECT_EQ(fieldAttrs(7), "1E 1E 1E 1E 1E 1E 07 ");
  EXPECT_EQ(console.cursor(), (platform::CursorPos{1, fieldRow() + 1}));
  EXPECT_EQ(lineHistory.historyCount, 1);
  EXPECT_EQ(editorState.viewStart, 0);
  EXPECT_EQ(console.pendingKeys(), 0u);
}

TEST_F(EditorTest, FieldIsDrawnInTheFieldAttributeWhileEditing) {
  EditSession s = start("", 6);
  EXPECT_EQ(fieldAttrs(7), "71 71 71 71 71 71 07 ");
  EXPECT_EQ(console.cursor(), at(0));
  typeInto(s, "ab");
  EXPECT_EQ(field(), "ab");
  EXPECT_EQ(console.cursor(), at(2));
}

TEST_F(EditorTest, CursorStartsInFrontOfAnInitialText) {
  EditSession s = start("world");
  EXPECT_EQ(field(), "world");
  EXPECT_EQ(console.cursor(), at(0));
  typeInto(s, "hello ");
  EXPECT_STREQ(line, "hello world");
  EXPECT_EQ(field(), "hello world");
  EXPECT_EQ(s.cursorIndex, 6u);
  EXPECT_EQ(console.cursor(), at(6));
}

TEST_F(EditorTest, ViewScrollsWithTheCursor) {
  EditSession s = start("", 10);
  typeInto(s, "012345678");
  EXPECT_EQ(editorState.viewStart, 0);
  // Each of the last three characters moves the view by one.
  for (int extra = 1; extra <= 3; ++extra) {
    typeInto(s, std::string(1, "9AB"[extra - 1]).c_str());
    EXPECT_EQ(editorState.viewStart, extra);
  }
  EXPECT_EQ(s.cursorColumn, 9u);
  EXPECT_EQ(field(), "3456789AB");
  EXPECT_EQ(console.cursor(), at(9));

  press(s, KEY_HOME);
  EXPECT_EQ(editorState.viewStart, 0);
  EXPECT_EQ(field(), "0123456789");
  EXPECT_EQ(console.cursor(), at(0));

  // Left at the field's first cell scrolls back by one.
  press(s, KEY_END);
  press(s, KEY_LEFT, 9);
  EXPECT_EQ(editorState.viewStart, 3);
  EXPECT_EQ(console.cursor(), at(0));
  press(s, KEY_LEFT);
  EXPECT_EQ(editorState.viewStart, 2);
  EXPECT_EQ(s.cursorIndex, 2u);
  EXPECT_EQ(field(), "23456789AB");
  EXPECT_EQ(console.cursor(), at(0));
}

TEST_F(EditorTest, EndKeepsTheCursorInsideTheField) {
  struct Case {
    const char* text;
    int viewStart;
    int cursorColumn;
    const char* shown;
  };
  const Case cases[] = {
      {"abcde", 1, 4, "bcde"},
      {"abc", 0, 3, "abc"},
      {"", 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EditSession s = start(c.text, 5);
    press(s, KEY_END);
    EXPECT_EQ(editorState.viewStart, c.viewStart);
    EXPECT_EQ(s.cursorColumn, static_cast<std::size_t>(c.cursorColumn));
    EXPECT_EQ(field(), c.shown);
    EXPECT_EQ(console.cursor(), at(c.cursorColumn));
    finish(s);
  }
}

TEST_F(EditorTest, WidthBelowOneIsTakenAsOne) {
  console.putCells(kOrigin + 1, fieldRow(), std::vector<platform::Cell>{{'#', 0x07}});
  console.type("ab");
  console.pressKey(KEY_ENTER);
  EXPECT_EQ(edit(-3), KEY_ENTER);
  EXPECT_STREQ(line, "ab");
  // One cell is the whole field: the cursor stays on it, the next cell is
  // never written.
  EXPECT_EQ(console.rowText(fieldRow()), ">  #");
}

TEST_F(EditorTest, DeleteAndBackspaceAtTheEdges) {
  EditSession s = start("abc");
  press(s, KEY_BACKSPACE);  // at index 0: nothing
  press(s, KEY_DELETE);
  EXPECT_STREQ(line, "bc");
  press(s, KEY_END);
  press(s, KEY_DELETE);  // at the end: nothing
  press(s, KEY_BACKSPACE);
  EXPECT_STREQ(line, "b");
  EXPECT_EQ(field(), "b");
  EXPECT_EQ(console.cursor(), at(1));
}

TEST_F(EditorTest, OtherKeysInsertTheirCharacterOrAreIgnored) {
  EditSession s = start("ab");
  press(s, KEY_INSERT);
  press(s, KEY_PAGE_UP);
  press(s, KEY_PAGE_DOWN);
  press(s, 0x3F00);  // F5
  press(s, 0);
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(console.cursor(), at(0));
  press(s, KEY_TAB);
  press(s, 0x2E03 /* Ctrl+C without a selection */);
  EXPECT_STREQ(line, "\tab");
  EXPECT_EQ(console.cellAt(kOrigin, fieldRow()).ch, 0x09);
}

TEST_F(EditorTest, ExitKeysEndEditingAndAreNeverActedOn) {
  enter("old");
  const KeyCode x = platform::keyForByte('x');
  struct Case {
    const char* label;
    std::vector<KeyCode> exitKeys;  // ended by 0
    std::vector<KeyCode> keys;
    KeyCode result;
    const char* text;
  };
  const Case cases[] = {
      {"an editing key as exit key is not acted on",
       {KEY_UP, KEY_ALT_X, 0},
       {x, KEY_UP},
       KEY_UP,
       "x"},
      {"Esc that does not end editing is typed",
       {KEY_ENTER, KEY_ALT_X, 0},
       {x, KEY_ESC, KEY_ENTER},
       KEY_ENTER,
       "x\x1b"},
      {"a console at the end of its input answers Alt-X",
       {KEY_ENTER, KEY_ALT_X, 0},
       {x},
       KEY_ALT_X,
       "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    line[0] = '\0';
    for (KeyCode key : c.keys) console.pressKey(key);
    EXPECT_EQ(editLine(line, sizeof line, 40, c.exitKeys.data(), false), c.result);
    EXPECT_STREQ(line, c.text);
    EXPECT_EQ(console.pendingKeys(), 0u);
  }
}

// ---- Selection and clipboard ----

TEST_F(EditorTest, ShiftLeftSelectsAndTypingReplacesTheSelection) {
  EditSession s = start("abcdef", 10);
  press(s, KEY_END);
  press(s, KEY_LEFT, 3, kShift);
  EXPECT_EQ(editorState.selAnchor, 6);
  EXPECT_EQ(editorState.selEnd, 3);
  EXPECT_EQ(fieldAttrs(7), "71 71 71 17 17 17 71 ");
  typeInto(s, "x");
  EXPECT_STREQ(line, "abcx");
  EXPECT_EQ(field(), "abcx");
  EXPECT_EQ(console.cursor(), at(4));
  EXPECT_EQ(editorState.selActive, 0);
  EXPECT_EQ(fieldAttrs(7), "71 71 71 71 71 71 71 ");
  EXPECT_FALSE(editorState.clipboard.has_value());  // a typed key copies nothing
}

TEST_F(EditorTest, CtrlCCopiesAndLeavesTheSelectionHighlighted) {
  EditSession s = start("abcdef", 10);
  press(s, KEY_END);
  press(s, KEY_LEFT, 3, kShift);
  press(s, KEY_CTRL_C);
  EXPECT_EQ(editorState.clipboard, "def");
  EXPECT_STREQ(line, "abcdef");
  EXPECT_NE(editorState.selActive, 0);
  EXPECT_EQ(fieldAttrs(7), "71 71 71 17 17 17 71 ");
  EXPECT_EQ(console.cursor(), at(3));
  // A move without Shift ends the selection and its highlight.
  press(s, KEY_RIGHT);
  EXPECT_EQ(editorState.selActive, 0);
  EXPECT_EQ(fieldAttrs(7), "71 71 71 71 71 71 71 ");
}

TEST_F(EditorTest, BackspaceOverASelectionTakesTheCharacterBeforeIt) {
  EditSession s = start("abcdef");
  press(s, KEY_END);
  press(s, KEY_LEFT, 2);
  press(s, KEY_LEFT, 2, kShift);  // cd
  press(s, KEY_BACKSPACE);
  EXPECT_STREQ(line, "aef");
  EXPECT_EQ(field(), "aef");
  EXPECT_EQ(console.cursor(), at(1));
  EXPECT_FALSE(editorState.clipboard.has_value());
  finish(s);

  // A selection from index 0 with the cursor at 0: Backspace does nothing.
  EditSession t = start("abc");
  press(t, KEY_RIGHT, 2);
  press(t, KEY_HOME, 1, kShift);
  press(t, KEY_BACKSPACE);
  EXPECT_STREQ(line, "abc");
  EXPECT_NE(editorState.selActive, 0);
  // Delete removes it and copies nothing.
  press(t, KEY_DELETE);
  EXPECT_STREQ(line, "c");
  EXPECT_EQ(console.cursor(), at(0));
  EXPECT_FALSE(editorState.clipboard.has_value());
}

TEST_F(EditorTest, CutThenPasteTwiceAndAgainInTheNextCall) {
  EditSession s = start("hello world", 8);
  press(s, KEY_CTRL_V);  // nothing was copied yet
  EXPECT_STREQ(line, "hello world");
  press(s, KEY_RIGHT, 6, kShift);
  press(s, KEY_CTRL_X);
  EXPECT_STREQ(line, "world");
  EXPECT_EQ(editorState.clipboard, "hello ");
  EXPECT_EQ(console.cursor(), at(0));
  press(s, KEY_END);
  press(s, KEY_CTRL_V);
  EXPECT_STREQ(line, "worldhello ");
  // The view follows the cursor past the field's end.
  EXPECT_EQ(editorState.viewStart, 4);
  EXPECT_EQ(field(), "dhello");
  EXPECT_EQ(console.cursor(), at(7));
  press(s, KEY_CTRL_V);
  EXPECT_STREQ(line, "worldhello hello ");
  EXPECT_EQ(editorState.viewStart, 10);
  EXPECT_EQ(console.cursor(), at(7));
  // A paste over a selection replaces it; the view comes back to the
  // selection's start when that lies left of it.
  press(s, KEY_HOME, 1, kShift);
  press(s, KEY_CTRL_V);
  EXPECT_STREQ(line, "hello ");
  EXPECT_EQ(editorState.viewStart, 0);
  EXPECT_EQ(field(), "hello");
  EXPECT_EQ(console.cursor(), at(6));
  finish(s);

  console.pressKey(KEY_CTRL_V);
  console.pressKey(KEY_CTRL_V);
  console.pressKey(KEY_ENTER);
  line[0] = '\0';
  EXPECT_EQ(edit(), KEY_ENTER);
  EXPECT_STREQ(line, "hello hello ");
}

// ---- History ----

TEST_F(EditorTest, UpDownAndF3WalkTheHistory) {
  enter("a");
  enter("b");
  enter("c");
  EditSession s = start("typed");
  struct Step {
    KeyCode key;
    const char* text;
  };
  const Step steps[] = {
      {KEY_UP, "c"}, {KEY_UP, "b"}, {KEY_DOWN, "c"}, {KEY_DOWN, ""}, {KEY_DOWN, ""}, {KEY_UP, "c"},
      {KEY_UP, "b"}, {KEY_UP, "a"}, {KEY_UP, "a"},   {KEY_F3, "c"},  {KEY_DOWN, ""}, {KEY_F3, "c"},
  };
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE(i);
    press(s, steps[i].key);
    EXPECT_STREQ(line, steps[i].text);
    EXPECT_EQ(field(), steps[i].text);
    EXPECT_EQ(console.cursor(), at(static_cast<int>(std::strlen(steps[i].text))));
  }
}

TEST_F(EditorTest, RecallEndsTheSelectionAndShowsTheEndOfALongEntry) {
  enter("0123456789AB");
  EditSession s = start("xyz", 5);
  press(s, KEY_RIGHT, 2, kShift);
  press(s, KEY_UP);
  EXPECT_EQ(editorState.selActive, 0);
  EXPECT_STREQ(line, "0123456789AB");
  EXPECT_EQ(editorState.viewStart, 8);
  EXPECT_EQ(field(), "89AB");
  EXPECT_EQ(fieldAttrs(5), "71 71 71 71 71 ");
  EXPECT_EQ(console.cursor(), at(4));
}

TEST_F(EditorTest, EveryEndedLineIsKeptAlsoEmptyOnesAndAbandonedOnes) {
  enter("same");
  enter("same");
  enter("");
  console.type("gone");
  console.pressKey(KEY_ESC);
  line[0] = '\0';
  EXPECT_EQ(edit(), KEY_ESC);
  EXPECT_EQ(lineHistory.historyCount, 4);
  EXPECT_EQ(lineHistory.historyUsed, 5 + 5 + 1 + 5);
  EXPECT_EQ(std::string(lineHistory.historyText, 16), std::string("same\0same\0\0gone\0", 16));
}

// The history's entries, oldest first.
std::vector<std::string> historyEntries() {
  std::vector<std::string> entries;
  const char* p = lineHistory.historyText;
  for (int n = 0; n < lineHistory.historyCount; ++n) {
    entries.emplace_back(p);
    p += entries.back().size() + 1;
  }
  return entries;
}

TEST_F(EditorTest, OldestEntriesMakeRoomForANewLine) {
  const std::string a(100, 'a'), b(100, 'b'), c(100, 'c'), d(100, 'd'), e(200, 'e');
  struct Step {
    std::string line;
    std::vector<std::string> entries;
    int used;
  };
  const Step steps[] = {
      {a, {a}, 101},
      {b, {a, b}, 202},
      {c, {a, b, c}, 303},
      {d, {b, c, d}, 303},                                    // 404 bytes would not fit: a goes
      {e, {d, e}, 302},                                       // b and c go, one by one
      {std::string(379, 'f'), {std::string(379, 'f')}, 380},  // fills the area exactly
      // Too long for the whole area: left out, the stored entries stay.
      {std::string(380, 'g'), {std::string(379, 'f')}, 380},
      {std::string(395, 'h'), {std::string(379, 'f')}, 380},
      {"i", {"i"}, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.line.substr(0, 1) + std::to_string(step.line.size()));
    enter(step.line);
    EXPECT_EQ(historyEntries(), step.entries);
    EXPECT_EQ(lineHistory.historyUsed, step.used);
    EXPECT_EQ(lineHistory.historyCount, static_cast<std::int16_t>(step.entries.size()));
  }
}

// ---- Secret mode ----

TEST_F(EditorTest, SecretLineShowsOnlyMasksAndStaysOutOfTheHistory) {
  enter("before");
  EditSession s = start("", 20, true);
  typeInto(s, "pw");
  EXPECT_EQ(field(), "**");
  // Keys work as usual, and what they bring stays masked.
  press(s, KEY_UP);
  EXPECT_STREQ(line, "before");
  EXPECT_EQ(field(), "******");
  press(s, KEY_DOWN);
  typeInto(s, "secret");
  press(s, KEY_HOME);
  press(s, KEY_RIGHT, 2, kShift);
  EXPECT_EQ(field(), "******");
  finishEdit(s);
  EXPECT_STREQ(line, "secret");
  EXPECT_EQ(console.rowText(fieldRow()), "> ******");
  EXPECT_EQ(console.transcript().find("secret"), std::string::npos);
  EXPECT_EQ(console.transcript().find("pw"), std::string::npos);
  EXPECT_EQ(historyEntries(), std::vector<std::string>{"before"});

  // Up after the password prompt brings the line typed before it.
  console.write("> ");
  console.pressKey(KEY_UP);
  console.pressKey(KEY_ENTER);
  line[0] = '\0';
  EXPECT_EQ(edit(), KEY_ENTER);
  EXPECT_STREQ(line, "before");
}

TEST_F(EditorTest, SecretTextNeverReachesTheClipboard) {
  EditSession s = start("", 20, true);
  typeInto(s, "hunter2");
  press(s, KEY_HOME);
  press(s, KEY_RIGHT, 3, kShift);
  press(s, KEY_CTRL_C);
  EXPECT_FALSE(editorState.clipboard.has_value());
  press(s, KEY_CTRL_X);  // removes the selection, copies nothing
  EXPECT_FALSE(editorState.clipboard.has_value());
  finishEdit(s);
  EXPECT_STREQ(line, "ter2");
}

// ---- The caller's buffer ----

TEST_F(EditorTest, ChangesThatWouldOverrunTheBufferAreRefused) {
  const KeyCode z = platform::keyForByte('z');
  struct Case {
    const char* label;
    std::size_t capacity;
    const char* initial;
    const char* clipboard;  // null: none
    std::vector<std::pair<KeyCode, std::uint8_t>> keys;
    const char* text;
    std::size_t refused;  // bytes refused for the length
  };
  const Case cases[] = {
      {"a key on a full buffer", 4, "abc", nullptr, {{KEY_END, 0}, {z, 0}}, "abc", 1},
      {"a key over a selection fits",
       4,
       "abc",
       nullptr,
       {{KEY_END, 0}, {KEY_LEFT, kShift}, {z, 0}},
       "abz",
       0},
      {"a paste is refused as a whole", 4, "ab", "xy", {{KEY_END, 0}, {KEY_CTRL_V, 0}}, "ab", 2},
      {"a paste over a selection fits",
       4,
       "ab",
       "xy",
       {{KEY_END, 0}, {KEY_LEFT, kShift}, {KEY_CTRL_V, 0}},
       "axy",
       0},
      {"a recalled entry is cut", 4, "", nullptr, {{KEY_UP, 0}}, "hel", 0},
      {"a buffer of one byte holds nothing",
       1,
       "",
       "xy",
       {{z, 0}, {KEY_CTRL_V, 0}, {KEY_UP, 0}},
       "",
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    resetLineHistory();
    enter("hello");
    // A heap buffer of exactly the capacity: a write past it shows under
    // AddressSanitizer.
    std::vector<char> buffer(c.capacity);
    std::strcpy(buffer.data(), c.initial);
    if (c.clipboard != nullptr) {
      editorState.clipboard = c.clipboard;
    } else {
      editorState.clipboard.reset();
    }
    for (auto [key, shift] : c.keys) console.pressKey(key, shift);
    // The Enter of the same burst of keys is refused after a refusal; one
    // pressed after a pause ends the line.
    console.pressKey(KEY_ENTER);
    console.pressPause();
    console.pressKey(KEY_ENTER);
    const int bellsBefore = console.bells();
    EXPECT_EQ(editLine(buffer.data(), c.capacity, 20, kAnswerKeys, false), KEY_ENTER);
    EXPECT_EQ(console.pendingKeys(), c.refused > 0 ? 0u : 1u);
    EXPECT_EQ(console.bells() - bellsBefore, c.refused > 0 ? 2 : 0);
    EXPECT_STREQ(buffer.data(), c.text);
    std::string shown = std::string("> ") + c.text;
    shown.erase(shown.find_last_not_of(' ') + 1);
    // A refusal is said on a row of its own, and the prompt and the field
    // come again below it.
    const int row = console.cursor().row - 1;
    EXPECT_EQ(console.rowText(row), shown);
    if (c.refused > 0) {
      EXPECT_EQ(console.rowText(row - 1), "  ** The line takes at most " +
                                              std::to_string(c.capacity - 1) +
                                              " bytes: what was typed past them is not taken.");
      EXPECT_EQ(console.rowText(row - 2), shown.substr(0, 2) + c.initial);
    }
    while (console.pendingKeys() > 0) (void)console.readKey(platform::KeyWait::prompt);
    console.write("> ");
  }
}

// ---- Typed runs ----

// A console of queued keys that, when runs are on, hands over the typed
// characters at the front of its queue in runs, with the key after them, as
// the batch console hands over buffered bytes.  Queued keys count as
// waiting up to a pause, where the input seems to run dry until the next
// read, as with batch input that comes in bursts.
class RunConsole final : public platform::Console, private platform::RowListener {
 public:
  static constexpr KeyCode kPause = 0xFFFF;  // no key has this code

  RunConsole(platform::TextScreen::Mode mode, bool runs) : Console(mode), runs_(runs) {
    screen_.setListener(this);
  }
  void pressKey(KeyCode key, std::uint8_t shift) { keys_.push_back({key, shift}); }
  std::size_t pendingKeys() const { return keys_.size(); }
  const std::string& transcript() const { return ended_; }
  // What the screen showed each time a key was waited for: the cursor and
  // its row.
  const std::vector<std::pair<platform::CursorPos, platform::Row>>& shownWhenWaiting() const {
    return shown_;
  }

  KeyCode readKey(platform::KeyWait) override {
    shiftFlags_ = 0;
    if (keys_.empty() || keys_.front().first == kPause) {
      // A person would see the screen now.
      shown_.emplace_back(cursor(), screen().row(cursor().row));
      if (keys_.empty()) return KEY_ALT_X;  // as batch input at its end
      keys_.pop_front();
      return readKey(platform::KeyWait::prompt);
    }
    auto [key, shift] = keys_.front();
    keys_.pop_front();
    shiftFlags_ = shift;
    return key;
  }
  bool inputPending() override { return !keys_.empty() && keys_.front().first != kPause; }
  platform::TypedRun takeTypedRun(char* out, std::size_t limit) override {
    platform::TypedRun run;
    if (!runs_) return run;
    while (run.count < limit && inputPending() && keyChar(keys_.front().first) >= 0x20 &&
           keys_.front().second == 0) {
      out[run.count++] = static_cast<char>(keyChar(keys_.front().first));
      keys_.pop_front();
    }
    if (run.count > 0) shiftFlags_ = 0;
    if (inputPending()) run.next = readKey(platform::KeyWait::prompt);
    return run;
  }

 private:
  void rowEnded(const platform::Row& row) override {
    ended_ += platform::TextScreen::rowText(row) + '\n';
  }
  bool runs_;
  std::deque<std::pair<KeyCode, std::uint8_t>> keys_;
  std::string ended_;
  std::vector<std::pair<platform::CursorPos, platform::Row>> shown_;
};

// One editing call and everything it leaves behind.
struct EditOutcome {
  KeyCode key = 0;
  std::vector<char> buffer;
  std::vector<platform::Row> rows;
  platform::CursorPos cursor;
  std::string transcript;
  std::string history;      // the whole area, then used and count
  std::vector<int> editor;  // editorState, the clipboard aside
  std::optional<std::string> clipboard;
  std::size_t keysLeft = 0;
  std::vector<std::pair<platform::CursorPos, platform::Row>> shownWhenWaiting;
  friend bool operator==(const EditOutcome&, const EditOutcome&) = default;
};

// A script of editing calls: what each call starts with and the keys typed.
struct EditCall {
  std::string prompt;
  std::string initial;
  std::size_t capacity;
  int width;
  bool secret;
  const KeyCode* exitKeys;
};
struct EditScript {
  std::vector<EditCall> calls;
  std::vector<std::pair<KeyCode, std::uint8_t>> keys;
};

constexpr KeyCode kKeyY = 0x1579;  // 'y', an exit key that types a character
constexpr KeyCode kExitsWithY[] = {KEY_ENTER, kKeyY, KEY_ALT_X, 0};

EditScript randomScript(std::mt19937& random) {
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  static const std::size_t kCapacities[] = {1, 2, 4, 9, 16, 396};
  static const int kWidths[] = {1, 2, 3, 5, 8, 12, 40, 79};
  static const std::string kTyped = "del 12345=valuey ~";
  static const KeyCode kEditing[] = {
      KEY_BACKSPACE, KEY_DELETE, KEY_LEFT,  KEY_RIGHT, KEY_HOME, KEY_END, KEY_CTRL_C,
      KEY_CTRL_X,    KEY_CTRL_V, KEY_UP,    KEY_DOWN,  KEY_F3,   KEY_TAB, KEY_ESC,
      KEY_INSERT,    KEY_ENTER,  KEY_ENTER, 0x00D6 /* a character without a scan code */};
  EditScript script;
  for (std::size_t n = 1 + pick(6); n > 0; --n) {
    EditCall call;
    call.prompt = std::string(pick(10), '>');
    call.initial = pick(4) == 0 ? std::string(pick(12), 'i') : "";
    call.capacity = kCapacities[pick(std::size(kCapacities))];
    call.initial.resize(std::min(call.initial.size(), call.capacity - 1));
    call.width = kWidths[pick(std::size(kWidths))];
    call.secret = pick(8) == 0;
    call.exitKeys = pick(4) == 0 ? kExitsWithY : kAnswerKeys;
    script.calls.push_back(call);
  }
  for (std::size_t n = pick(120); n > 0; --n) {
    if (pick(3) != 0) {
      // Mostly typed characters, in runs.
      for (std::size_t run = 1 + pick(12); run > 0; --run) {
        const auto byte = static_cast<std::uint8_t>(kTyped[pick(kTyped.size())]);
        script.keys.emplace_back(platform::keyForByte(byte), 0);
      }
    } else if (pick(8) == 0) {
      script.keys.emplace_back(platform::keyForByte('S'), kShift);  // typed, but shifted
    } else if (pick(6) == 0) {
      script.keys.emplace_back(RunConsole::kPause, 0);
    } else {
      // Shift goes with the cursor keys now and then: selections.
      script.keys.emplace_back(kEditing[pick(std::size(kEditing))], pick(3) == 0 ? kShift : 0);
    }
  }
  return script;
}

// Runs the script's calls on a fresh console and history.
std::vector<EditOutcome> runScript(const EditScript& script, platform::TextScreen::Mode mode,
                                   bool runs) {
  RunConsole console(mode, runs);
  platform::Platform previous = platform::install({&console, nullptr, nullptr, nullptr});
  resetEditorState();
  resetLineHistory();
  for (auto [key, shift] : script.keys) console.pressKey(key, shift);
  std::vector<EditOutcome> outcomes;
  for (const EditCall& call : script.calls) {
    console.write(call.prompt);
    std::vector<char> buffer(call.capacity, '#');
    std::memcpy(buffer.data(), call.initial.c_str(), call.initial.size() + 1);
    EditOutcome outcome;
    outcome.key = editLine(buffer.data(), call.capacity, call.width, call.exitKeys, call.secret);
    outcome.buffer = buffer;
    for (int r = 1; r <= platform::kScreenRows; ++r)
      outcome.rows.push_back(console.screen().row(r));
    outcome.cursor = console.cursor();
    outcome.transcript = console.transcript();
    outcome.history = std::string(lineHistory.historyText, kHistoryBytes) +
                      std::to_string(lineHistory.historyUsed) + "/" +
                      std::to_string(lineHistory.historyCount);
    outcome.editor = {editorState.selLength, editorState.selEnd, editorState.selAnchor,
                      editorState.selActive, editorState.viewStart};
    outcome.clipboard = editorState.clipboard;
    outcome.keysLeft = console.pendingKeys();
    outcome.shownWhenWaiting = console.shownWhenWaiting();
    outcomes.push_back(outcome);
  }
  platform::install(previous);
  resetEditorState();
  resetLineHistory();
  return outcomes;
}

TEST(TypedRuns, EditingWithRunsEndsAsKeyByKey) {
  std::mt19937 random(1234);
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    const EditScript script = randomScript(random);
    for (auto mode : {platform::TextScreen::Mode::wrap, platform::TextScreen::Mode::endless}) {
      const std::vector<EditOutcome> keyByKey = runScript(script, mode, false);
      const std::vector<EditOutcome> inRuns = runScript(script, mode, true);
      ASSERT_EQ(keyByKey.size(), inRuns.size());
      for (std::size_t n = 0; n < keyByKey.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_EQ(inRuns[n].key, keyByKey[n].key);
        ASSERT_EQ(inRuns[n].buffer, keyByKey[n].buffer);
        ASSERT_EQ(inRuns[n].rows, keyByKey[n].rows);
        ASSERT_TRUE(inRuns[n] == keyByKey[n]);
      }
    }
  }
}

TEST(TypedRuns, RunsStopAtAnExitKeyThatTypesACharacter) {
  RunConsole console(platform::TextScreen::Mode::endless, true);
  platform::Platform previous = platform::install({&console, nullptr, nullptr, nullptr});
  for (char c : std::string("abyc"))
    console.pressKey(platform::keyForByte(static_cast<std::uint8_t>(c)), 0);
  char line[16] = {};
  EXPECT_EQ(editLine(line, sizeof line, 10, kExitsWithY, false), kKeyY);
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(console.pendingKeys(), 1u);
  platform::install(previous);
  resetEditorState();
  resetLineHistory();
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// ---- Chinese characters: two GB2312 bytes move, go and show as one ----

// "你" and "好" in GB2312.
constexpr char kNi[] = "\xc4\xe3";
constexpr char kHao[] = "\xba\xc3";

class ChineseEditing : public EditorTest {};

TEST_F(ChineseEditing, KeysTakeATwoByteCharacterWhole) {
  const std::string text = std::string("ab") + kNi + kHao;  // a b 你 好: 6 bytes
  struct Case {
    const char* label;
    std::vector<std::pair<KeyCode, std::uint8_t>> keys;  // after End
    std::string text;
    std::size_t cursor;
    std::string clipboard;  // "" for none
  };
  const Case cases[] = {
      {"Backspace", {{KEY_BACKSPACE, 0}}, std::string("ab") + kNi, 4, ""},
      {"Left, Delete", {{KEY_LEFT, 0}, {KEY_DELETE, 0}}, std::string("ab") + kNi, 4, ""},
      {"Left twice, Backspace",
       {{KEY_LEFT, 0}, {KEY_LEFT, 0}, {KEY_BACKSPACE, 0}},
       std::string("a") + kNi + kHao,
       1,
       ""},
      {"Shift+Left, Ctrl-X",
       {{KEY_LEFT, kShift}, {KEY_CTRL_X, 0}},
       std::string("ab") + kNi,
       4,
       kHao},
      {"Home, Right three times",
       {{KEY_HOME, 0}, {KEY_RIGHT, 0}, {KEY_RIGHT, 0}, {KEY_RIGHT, 0}},
       text,
       4,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    resetEditorState();
    EditSession s = start(text.c_str());
    press(s, KEY_END);
    for (auto [key, shift] : c.keys) press(s, key, 1, shift);
    EXPECT_EQ(std::string(line), c.text);
    EXPECT_EQ(s.cursorIndex, c.cursor);
    EXPECT_EQ(editorState.clipboard.value_or(""), c.clipboard);
    finish(s);
  }
}

TEST_F(ChineseEditing, ASecondByteTypedInTheMiddleJoinsItsFirst) {
  // The two bytes of 你 come as two keys; typed in front of 好 they must
  // not pair with 好's first byte in between.
  EditSession s = start(kHao);
  typeInto(s, kNi);
  EXPECT_EQ(std::string(line), std::string(kNi) + kHao);
  EXPECT_EQ(s.cursorIndex, 2u);
  press(s, KEY_BACKSPACE);
  EXPECT_EQ(std::string(line), kHao);
  finish(s);
}

TEST_F(ChineseEditing, TheViewNeverStartsOrEndsInsideACharacter) {
  // A field of 5 cells and a line of a, then ten characters: every view
  // start and every field end falls between characters.
  EditSession s = start("", 5);
  typeInto(s, "a");
  for (int i = 0; i < 10; ++i) {
    typeInto(s, i % 2 == 0 ? kNi : kHao);
    SCOPED_TRACE(i);
    const std::size_t first = editorState.viewStart;
    EXPECT_TRUE(first == 0 || first % 2 == 1) << "the view starts inside a character: " << first;
    EXPECT_LT(s.cursorColumn, 5u);
    // What the field shows is whole characters (after the a, when it is in
    // view) and blanks.
    const std::string shown = field();
    EXPECT_EQ((shown.size() - (first == 0 ? 1 : 0)) % 2, 0u) << shown;
  }
  press(s, KEY_LEFT, 10);
  EXPECT_EQ(editorState.viewStart, 1);
  EXPECT_EQ(s.cursorIndex, 1u);
  press(s, KEY_HOME);
  EXPECT_EQ(editorState.viewStart, 0);
  finish(s);
}

// ---- The keys a prompt adds ----

Completion twoNames(std::string_view text, std::size_t cursor) {
  Completion c;
  c.wordStart = text.substr(0, cursor).find_last_of(' ') + 1;
  for (const char* name : {"notes", "nothing"}) {
    if (std::string_view(name).starts_with(text.substr(c.wordStart, cursor - c.wordStart)))
      c.candidates.emplace_back(name);
  }
  return c;
}

int clearedScreens = 0;
void countClear() { ++clearedScreens; }

constexpr PromptKeys kKeys{twoNames, true, countClear};

class PromptKeysTest : public EditorTest {
 protected:
  EditSession startWithKeys(const char* initial) {
    EditSession s = start(initial);
    s.keys = &kKeys;
    return s;
  }
};

TEST_F(PromptKeysTest, LineKeysMoveAndCut) {
  struct Case {
    const char* label;
    std::vector<KeyCode> keys;  // after End
    const char* text;
    std::size_t cursor;
    const char* clipboard;
  };
  const Case cases[] = {
      {"Ctrl-W", {KEY_CTRL_W}, "echo one ", 9, "two"},
      {"Ctrl-W after blanks", {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_CTRL_W}, "echo two", 5, "one "},
      {"Ctrl-A, Ctrl-K", {KEY_CTRL_A, KEY_CTRL_K}, "", 0, "echo one two"},
      {"Ctrl-U", {KEY_LEFT, KEY_LEFT, KEY_LEFT, KEY_CTRL_U}, "two", 0, "echo one "},
      {"Ctrl-A, Ctrl-D, Ctrl-E", {KEY_CTRL_A, KEY_CTRL_D, KEY_CTRL_E}, "cho one two", 11, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    resetEditorState();
    EditSession s = startWithKeys("echo one two");
    press(s, KEY_END);
    for (KeyCode key : c.keys) press(s, key);
    EXPECT_STREQ(line, c.text);
    EXPECT_EQ(s.cursorIndex, c.cursor);
    EXPECT_EQ(editorState.clipboard.value_or(""), c.clipboard);
    finish(s);
  }
}

// The keys of every other prompt at a terminal: the line keys without
// completion, Ctrl-D on an empty line a cancel.
constexpr PromptKeys kAnswerPromptKeys{nullptr, true, countClear, KEY_ESC};

// The keys of a typed string, one byte each as a terminal sends them (a
// control byte is its Ctrl key), with '<' standing for Left.
std::vector<KeyCode> keysOf(std::string_view typed) {
  std::vector<KeyCode> keys;
  for (char c : typed) {
    keys.push_back(c == '<' ? KEY_LEFT : platform::keyForByte(static_cast<std::uint8_t>(c)));
  }
  return keys;
}

TEST_F(PromptKeysTest, LineKeysAndRefusedControlKeysAtEachPrompt) {
  enum Prompt { batch, command, answer };
  struct Case {
    const char* label;
    Prompt prompt;
    bool secret;
    const char* initial;  // the cursor goes to its end first
    const char* typed;    // keysOf
    const char* text;
    std::size_t cursor;
    int bells;
    const char* clipboard;  // null: nothing reaches it
  };
  const Case cases[] = {
      {"batch: Ctrl-U types its byte", batch, true, "", "abc\x15pw2", "abc\x15pw2", 7, 0, nullptr},
      {"batch: Ctrl-R types its byte", batch, false, "", "a\x12", "a\x12", 2, 0, nullptr},
      {"command: Ctrl-U cuts", command, false, "", "abc\x15pw2", "pw2", 3, 0, "abc"},
      {"command: Ctrl-R beeps", command, false, "", "ab\x12" "c", "abc", 3, 1, nullptr},
      {"password: Ctrl-U", answer, true, "", "abc\x15pw2", "pw2", 3, 0, nullptr},
      {"password: Ctrl-W", answer, true, "one two", "\x17", "one ", 4, 0, nullptr},
      {"password: Ctrl-K, Ctrl-A, Ctrl-E", answer, true, "abcdef", "<<<\x0bx\x01y\x05z", "yabcxz",
       6, 0, nullptr},
      {"password: Ctrl-D at the cursor", answer, true, "abc", "\x01\x04", "bc", 0, 0, nullptr},
      // Any printable byte goes into a password, a blank and GB2312 too.
      {"password: Ctrl-R beeps", answer, true, "", "p\x12 w~\xb0\xa1", "p w~\xb0\xa1", 6, 1,
       nullptr},
      {"value: Ctrl-W cuts", answer, false, "one two", "\x17", "one ", 4, 0, "two"},
      {"value: Tab types its character", answer, false, "", "a\tb", "a\tb", 3, 0, nullptr},
      {"value: every unbound control key beeps", answer, false, "",
       "a\x02\x06\x07\x0e\x0f\x10\x11\x12\x13\x14\x19\x1a\x1c\x1d\x1e\x1f" "b", "ab", 2, 16,
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    resetEditorState();
    const int bellsBefore = console.bells();
    EditSession s = start(c.initial, 40, c.secret);
    s.keys = c.prompt == command ? &kKeys : c.prompt == answer ? &kAnswerPromptKeys : nullptr;
    press(s, KEY_END);
    for (KeyCode key : keysOf(c.typed)) press(s, key);
    EXPECT_EQ(std::string(line), c.text);
    EXPECT_EQ(s.cursorIndex, c.cursor);
    EXPECT_EQ(console.bells() - bellsBefore, c.bells);
    if (c.clipboard == nullptr) {
      EXPECT_FALSE(editorState.clipboard.has_value());
    } else {
      EXPECT_EQ(editorState.clipboard.value_or(""), c.clipboard);
    }
    // A secret field shows one mask for each byte, nothing else.
    if (c.secret) {
      EXPECT_EQ(field(), std::string(std::strlen(c.text), kSecretMask));
    }
    finish(s);
  }
}

TEST_F(PromptKeysTest, CtrlDOnAnEmptyLineEndsAsAltXAtTheCommandPromptAndCancelsElsewhere) {
  struct Case {
    const char* label;
    const PromptKeys* keys;
    bool secret;
    KeyCode ended;
    const char* text;
  };
  const Case cases[] = {
      {"command prompt", &kKeys, false, KEY_ALT_X, ""},
      {"value prompt", &kAnswerPromptKeys, false, KEY_ESC, ""},
      {"password prompt", &kAnswerPromptKeys, true, KEY_ESC, ""},
      // Without the prompt's keys Ctrl-D types its character.
      {"batch", nullptr, false, KEY_ENTER, "a\x04"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    console.write("> ");
    console.pressKey(platform::keyForByte('a'));
    console.pressKey(KEY_CTRL_D);  // not empty: the cursor is at the end, nothing to remove
    console.pressKey(KEY_BACKSPACE);
    console.pressKey(KEY_CTRL_D);
    console.pressKey(KEY_ENTER);
    EXPECT_EQ(editLine(line, sizeof line, 40, kAnswerKeys, c.secret, c.keys), c.ended);
    EXPECT_EQ(std::string(line), c.text);
    while (console.pendingKeys() > 0) (void)console.readKey(platform::KeyWait::prompt);
  }
}

// Ctrl-C drops the line as Esc does, unless it has a selection to copy;
// without the prompt's keys it copies or does nothing, as before.
TEST_F(PromptKeysTest, CtrlCWithoutASelectionEndsAsEsc) {
  const KeyCode exitKeys[] = {KEY_ENTER, KEY_ALT_X, KEY_ESC, 0};
  console.type("echo ab");
  console.pressKey(KEY_LEFT, platform::kShiftLeft);
  console.pressKey(KEY_CTRL_C);  // copies the b
  console.pressKey(KEY_END);
  console.pressKey(KEY_CTRL_V);
  console.pressKey(KEY_CTRL_C);
  EXPECT_EQ(editLine(line, sizeof line, 40, exitKeys, false, &kKeys), KEY_ESC);
  EXPECT_STREQ(line, "echo abb");
  line[0] = '\0';
  console.write("> ");
  console.type("echo");
  console.pressKey(KEY_CTRL_C);
  console.pressKey(KEY_ENTER);
  EXPECT_EQ(editLine(line, sizeof line, 40, exitKeys, false), KEY_ENTER);
  EXPECT_STREQ(line, "echo");
}

TEST_F(PromptKeysTest, TabCompletesThenListsBelowTheLine) {
  EditSession s = startWithKeys("cd no");
  press(s, KEY_END);
  press(s, KEY_TAB);
  EXPECT_STREQ(line, "cd not");  // the candidates' common start
  const int row = fieldRow();
  press(s, KEY_TAB);
  // The list went below the line, and the prompt and the line come again
  // on the row after it.
  EXPECT_EQ(console.rowText(row + 1), "notes    nothing");
  EXPECT_EQ(s.row, row + 2);
  EXPECT_EQ(console.rowText(row + 2), "> cd not");
  typeInto(s, "h");
  press(s, KEY_TAB);
  EXPECT_STREQ(line, "cd nothing");
  EXPECT_EQ(console.cursor(), (platform::CursorPos{kOrigin + 1 + 10, row + 2}));
  finish(s);
}

TEST_F(PromptKeysTest, CtrlLClearsAndDrawsThePromptAndTheLineAgain) {
  clearedScreens = 0;
  EditSession s = startWithKeys("echo kept");
  press(s, KEY_END);
  press(s, KEY_CTRL_L);
  EXPECT_EQ(clearedScreens, 1);
  EXPECT_EQ(console.rowText(s.row), "> echo kept");
  EXPECT_EQ(console.cursor(), at(9));
  finish(s);
}

}  // namespace
}  // namespace tv
