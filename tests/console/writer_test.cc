// Tests of the screen writer, the Shift selection, the clipboard and the two
// string primitives, on the test console's cell grid (and, for the field
// against its contract, on a bare screen of either kind).
#include "console/writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/platform.h"
#include "tests/fakes/test_console.h"

// Lets one test make the next allocation fail: the clipboard copy is the
// only allocation of these routines.
namespace {
bool failNextAllocation = false;
}  // namespace

// Kept out of line so that the compiler does not pair the malloc and free
// inside them with the new and delete of callers.
[[gnu::noinline]] void* operator new(std::size_t size) {
  if (failNextAllocation) {
    failNextAllocation = false;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tv {
namespace {

class WriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console, nullptr, nullptr, nullptr});
    resetEditorState();
  }
  void TearDown() override {
    resetEditorState();
    platform::install(previous_);
  }

  // The characters of width cells from a 0-based column, 0 bytes as '.'.
  std::string cellChars(int column, int row, int width) const {
    std::string chars;
    for (int j = 0; j < width; ++j) {
      std::uint8_t ch = console.cellAt(column + j, row).ch;
      chars.push_back(ch == 0 ? '.' : static_cast<char>(ch));
    }
    return chars;
  }
  std::string cellAttrs(int column, int row, int width) const {
    std::string attrs;
    for (int j = 0; j < width; ++j) {
      attrs += std::to_string(console.attrAt(column + j, row)) + " ";
    }
    return attrs;
  }

  testing::TestConsole console;

 private:
  platform::Platform previous_;
};

// ---- drawField ----

TEST_F(WriterTest, DrawFieldPaintsTextThenBlanks) {
  struct Case {
    const char* label;
    const char* text;
    int viewStart;
    int width;
    const char* chars;
  };
  const Case cases[] = {
      {"short text", "ab", 0, 5, "ab..."},
      {"view start", "abcdef", 2, 3, "cde"},
      {"view at the end", "abcdef", 6, 3, "..."},
      {"no text", nullptr, 0, 4, "...."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    console.putCells(0, 2, std::vector<platform::Cell>(10, {'#', 0x4F}));
    editorState.viewStart = static_cast<std::uint16_t>(c.viewStart);
    drawField(3, 2, c.width, 0x07, c.text);
    EXPECT_EQ(cellChars(3, 2, c.width), c.chars);
    for (int j = 0; j < c.width; ++j) EXPECT_EQ(console.attrAt(3 + j, 2), 0x07) << j;
    // Only the field's cells change, and the cursor stays where it was.
    EXPECT_EQ(cellChars(0, 2, 3), "###");
    EXPECT_EQ(console.cellAt(3 + c.width, 2), (platform::Cell{'#', 0x4F}));
    EXPECT_EQ(console.cursor(), (platform::CursorPos{1, 1}));
  }
}

TEST_F(WriterTest, DrawFieldReadsNoFurtherThanTheTerminator) {
  // A heap copy of exactly the text's bytes: a read past the zero shows
  // under AddressSanitizer.
  std::vector<char> text = {'a', 'b', '\0'};
  editorState.viewStart = 5;
  drawField(0, 1, 4, 0x71, text.data());
  EXPECT_EQ(cellChars(0, 1, 4), "....");
  editorState.viewStart = 1;
  drawField(0, 1, 4, 0x71, text.data());
  EXPECT_EQ(cellChars(0, 1, 4), "b...");
}

TEST_F(WriterTest, SelectedCellsGetTheExchangedAttribute) {
  EXPECT_EQ(exchangedAttribute(0x71), 0x17);
  EXPECT_EQ(exchangedAttribute(0x07), 0x70);
  editorState.selActive = 1;
  editorState.selAnchor = 4;
  editorState.selEnd = 1;
  drawField(0, 1, 6, ATTR_FIELD, "abcdef");
  EXPECT_EQ(cellAttrs(0, 1, 6), "113 23 23 23 113 113 ");
  // A selection that is off draws no highlight, whatever its ends say.
  editorState.selActive = 0;
  drawField(0, 1, 6, ATTR_FIELD, "abcdef");
  EXPECT_EQ(cellAttrs(0, 1, 6), "113 113 113 113 113 113 ");
}

TEST_F(WriterTest, DrawFieldMaskHidesTheCharacters) {
  drawField(0, 1, 5, ATTR_FIELD, "pw", '*');
  EXPECT_EQ(cellChars(0, 1, 5), "**...");
}

TEST_F(WriterTest, RunPastTheRightEdgeContinuesOnTheNextRow) {
  drawField(78, 3, 4, 0x03, "wxyz");
  EXPECT_EQ(cellChars(78, 3, 2), "wx");
  EXPECT_EQ(cellChars(0, 4, 2), "yz");
  EXPECT_EQ(console.attrAt(1, 4), 0x03);
}

// A console that is only a screen, of either kind.
class GridConsole final : public platform::Console {
 public:
  explicit GridConsole(platform::TextScreen::Mode mode) : Console(mode) {}
  KeyCode readKey(platform::KeyWait) override { return 0; }
};

// Every field, however it is painted, ends as one run of the cells the
// contract describes, written by putCells.
TEST(DrawField, PaintsTheCellsOfItsContract) {
  std::mt19937 random(99);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  static const int kColumns[] = {0, 3, 6, 70, 75, 79, 85};
  static const int kWidths[] = {0, 1, 5, 9, 16, 74, 80, 120};
  for (int round = 0; round < 2000; ++round) {
    SCOPED_TRACE(round);
    const auto mode =
        round % 2 == 0 ? platform::TextScreen::Mode::wrap : platform::TextScreen::Mode::endless;
    const int column = kColumns[pick(7)];
    const int row = pick(3) == 0 ? 25 : 1 + pick(24);
    const int width = kWidths[pick(8)];
    const std::uint8_t attribute = pick(2) == 0 ? ATTR_FIELD : 0x07;
    const char mask = pick(5) == 0 ? '*' : '\0';
    std::string text(static_cast<std::size_t>(pick(100)), 'a');
    for (char& c : text) c = static_cast<char>('a' + pick(26));
    const bool withText = pick(8) != 0;
    EditorState state;
    state.viewStart = static_cast<std::uint16_t>(pick(3) == 0 ? pick(110) : 0);
    state.selActive = static_cast<std::uint16_t>(pick(3) == 0);
    state.selAnchor = static_cast<std::uint16_t>(pick(110));
    state.selEnd = static_cast<std::uint16_t>(pick(110));

    // What the cells are to show.
    std::vector<platform::Cell> run(static_cast<std::size_t>(std::max(width, 0)));
    const std::size_t lo = std::min(state.selAnchor, state.selEnd);
    const std::size_t hi = std::max(state.selAnchor, state.selEnd);
    for (std::size_t j = 0; j < run.size(); ++j) {
      const std::size_t at = state.viewStart + j;
      const bool shown = withText && at < text.size();
      run[j].ch = static_cast<std::uint8_t>(!shown ? 0 : mask != '\0' ? mask : text[at]);
      const bool selected = state.selActive != 0 && at >= lo && at < hi;
      run[j].attr = selected ? exchangedAttribute(attribute) : attribute;
    }
    GridConsole expected(mode);
    expected.putCells(column, row, run);

    GridConsole painted(mode);
    platform::Platform previous = platform::install({&painted, nullptr, nullptr, nullptr});
    editorState = state;
    if (pick(2) == 0) {
      drawField(column, row, width, attribute, withText ? text.c_str() : nullptr, mask);
    } else {
      drawTextField(column, row, width, attribute, withText ? text : std::string(), mask);
    }
    platform::install(previous);
    resetEditorState();
    for (int r = 1; r <= platform::kScreenRows; ++r)
      ASSERT_EQ(painted.screen().row(r), expected.screen().row(r)) << r;
  }
}

// ---- trackSelection ----

TEST_F(WriterTest, TrackSelectionStartsFollowsAndEnds) {
  editorState.selEnd = 9;  // left over from an earlier selection
  EXPECT_EQ(trackSelection(platform::kShiftLeft, 3), 1);
  EXPECT_EQ(editorState.selAnchor, 3);
  EXPECT_EQ(editorState.selEnd, 9);  // only the anchor is set
  EXPECT_NE(editorState.selActive, 0);
  EXPECT_EQ(trackSelection(platform::kShiftRight, 5), 2);
  EXPECT_EQ(editorState.selAnchor, 3);
  EXPECT_EQ(editorState.selEnd, 5);
  // Ctrl or Alt alone are no Shift.
  EXPECT_EQ(trackSelection(platform::kShiftCtrl | platform::kShiftAlt, 5), 2);
  EXPECT_EQ(editorState.selActive, 0);
  EXPECT_EQ(trackSelection(0, 5), 0);
}

// ---- takeSelection ----

TEST_F(WriterTest, TakeSelectionCopiesCutsOrDeletes) {
  struct Case {
    KeyCode key;
    const char* text;
    const char* clipboard;
    bool stillActive;
  };
  const Case cases[] = {
      {KEY_CTRL_C, "abcdef", "bcd", true},
      {KEY_CTRL_X, "aef", "bcd", false},
      {KEY_DELETE, "aef", "earlier", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    char text[16] = "abcdef";
    editorState.clipboard = "earlier";
    editorState.selActive = 1;
    editorState.selAnchor = 4;
    editorState.selEnd = 1;
    EXPECT_EQ(takeSelection(text, c.key), 1);
    EXPECT_EQ(editorState.selLength, 3);
    EXPECT_STREQ(text, c.text);
    ASSERT_TRUE(editorState.clipboard.has_value());
    EXPECT_EQ(*editorState.clipboard, c.clipboard);
    EXPECT_EQ(editorState.selActive != 0, c.stillActive);
  }
}

TEST_F(WriterTest, EmptySelectionCopiesAnEmptyText) {
  char text[] = "abc";
  editorState.clipboard = "earlier";
  editorState.selActive = 1;
  editorState.selAnchor = editorState.selEnd = 2;
  EXPECT_EQ(takeSelection(text, KEY_CTRL_X), 2);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(editorState.clipboard, std::string());
}

TEST_F(WriterTest, FailedClipboardCopyLeavesNoClipboard) {
  // Longer than any short-string buffer, so the copy allocates.
  char text[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  editorState.clipboard = "earlier";
  editorState.selActive = 1;
  editorState.selAnchor = 0;
  editorState.selEnd = 30;
  failNextAllocation = true;
  EXPECT_EQ(takeSelection(text, KEY_CTRL_X), 0);
  failNextAllocation = false;
  EXPECT_FALSE(editorState.clipboard.has_value());
  EXPECT_STREQ(text, "uvwxyz");  // the cut still removes the selection
}

// ---- removeChars and insertText ----

TEST_F(WriterTest, RemoveChars) {
  struct Case {
    const char* text;
    std::size_t count;
    std::size_t removed;
    const char* rest;
  };
  const Case cases[] = {
      {"abcdef", 2, 2, "cdef"}, {"abcdef", 0, 0, "abcdef"}, {"abcdef", 5, 5, "f"},
      {"abcdef", 6, 6, ""},     {"abcdef", 40, 6, ""},      {"", 1, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.count));
    char text[16];
    std::strcpy(text, c.text);
    EXPECT_EQ(removeChars(text, c.count), c.removed);
    EXPECT_STREQ(text, c.rest);
  }
}

TEST_F(WriterTest, InsertTextFillsTheGap) {
  // An exact-size heap buffer: a write past the new terminator shows under
  // AddressSanitizer.
  std::vector<char> text(10, 'x');
  std::strcpy(text.data(), "abef");
  insertText(text.data() + 2, "cd");
  EXPECT_STREQ(text.data(), "abcdef");
  insertText(text.data() + 6, "gh");
  insertText(text.data(), "");
  insertText(text.data(), "0");
  EXPECT_STREQ(text.data(), "0abcdefgh");
}

}  // namespace
}  // namespace tv
