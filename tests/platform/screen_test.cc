// The screen model: where text and cells land, wrapping, scrolling, the
// rows that listeners are told about, and the ink end that bounds a row's
// text.
#include "platform/screen.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <string>
#include <vector>

namespace tv::platform {
namespace {

class Collector : public RowListener {
 public:
  void rowEnded(const Row& row) override { rows.push_back(TextScreen::rowText(row)); }
  std::vector<std::string> rows;
};

std::vector<Cell> cellsOf(const std::string& text, std::uint8_t attr) {
  std::vector<Cell> cells;
  for (char c : text) cells.push_back({static_cast<std::uint8_t>(c), attr});
  return cells;
}

TEST(TextScreen, TextTakesTheAttributeOfItsCell) {
  TextScreen screen(TextScreen::Mode::wrap);
  // Two red blanks at columns 2 and 3, then "  ** note" written over them.
  std::vector<Cell> red = {{' ', 0x04}, {' ', 0x04}};
  screen.putCells(2, 1, red);
  EXPECT_EQ(screen.cursor(), (CursorPos{1, 1}));
  screen.write("  ** note");
  EXPECT_EQ(screen.cellAt(2, 1), (Cell{'*', 0x04}));
  EXPECT_EQ(screen.cellAt(3, 1), (Cell{'*', 0x04}));
  EXPECT_EQ(screen.cellAt(5, 1), (Cell{'n', 0x07}));
  EXPECT_EQ(screen.cursor(), (CursorPos{10, 1}));
}

TEST(TextScreen, ControlCharacters) {
  TextScreen screen(TextScreen::Mode::wrap);
  screen.write("ab\tc\rX\bY\a");
  EXPECT_EQ(TextScreen::rowText(screen.row(1)), "Yb      c");
  EXPECT_EQ(screen.cursor(), (CursorPos{2, 1}));
}

TEST(TextScreen, WrapsAtTheRightEdgeLikeThePc) {
  TextScreen screen(TextScreen::Mode::wrap);
  Collector rows;
  screen.setListener(&rows);
  screen.write(std::string(80, 'x'));
  // The cursor has already moved on: a newline now leaves an empty row.
  EXPECT_EQ(screen.cursor(), (CursorPos{1, 2}));
  screen.write("\n");
  ASSERT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(rows.rows[0], std::string(80, 'x'));
  EXPECT_EQ(rows.rows[1], "");
  EXPECT_EQ(screen.cursor(), (CursorPos{1, 3}));
}

// A two-byte character that would be cut at the right edge starts the next
// row, its cell left blank; one that fits stays.
TEST(TextScreen, ATwoByteCharacterIsNeverCutAtTheRightEdge) {
  TextScreen screen(TextScreen::Mode::wrap);
  Collector rows;
  screen.setListener(&rows);
  screen.write(std::string(79, 'x') + "\xC4\xE3\xBA\xC3!\n");
  screen.write(std::string(78, 'y') + "\xC4\xE3\xBA\xC3\n");
  ASSERT_EQ(rows.rows.size(), 4u);
  EXPECT_EQ(rows.rows[0], std::string(79, 'x'));
  EXPECT_EQ(rows.rows[1], "\xC4\xE3\xBA\xC3!");
  EXPECT_EQ(rows.rows[2], std::string(78, 'y') + "\xC4\xE3");
  EXPECT_EQ(rows.rows[3], "\xBA\xC3");
}

// Line-drawing bytes are marked in their attribute (never half of a GB2312
// character, even at the right edge); text written over them clears the
// mark; each has a Unicode text and an ASCII stand-in.
TEST(TextScreen, LineDrawingCellsAreMarkedAsGlyphs) {
  TextScreen screen(TextScreen::Mode::wrap);
  screen.write(std::string(78, 'x'));
  screen.writeGlyphs("\xC3\xC4 ");
  EXPECT_EQ(screen.cursor().row, 2);
  EXPECT_EQ(screen.cellAt(78, 1).attr, kPlainAttribute | kLineDrawingBit);
  EXPECT_EQ(screen.cellAt(79, 1).attr, kPlainAttribute | kLineDrawingBit);
  EXPECT_EQ(screen.cellAt(79, 1).ch, 0xC4);
  EXPECT_EQ(screen.cellAt(0, 2).attr, kPlainAttribute);  // the blank is plain
  screen.setCursor({79, 1});
  screen.write("ab");
  EXPECT_EQ(screen.cellAt(78, 1).attr, kPlainAttribute);
  EXPECT_EQ(screen.cellAt(79, 1).attr, kPlainAttribute);

  EXPECT_STREQ(lineDrawingText(0xC3), "\u251C");
  EXPECT_STREQ(lineDrawingText(0xB3), "\u2502");
  EXPECT_STREQ(lineDrawingText(' '), " ");
  const std::string standIns = {lineDrawingStandIn(0xC3), lineDrawingStandIn(0xC0),
                                lineDrawingStandIn(0xC4), lineDrawingStandIn(0xB3),
                                lineDrawingStandIn(' '),  lineDrawingStandIn(0xFE)};
  EXPECT_EQ(standIns, "|`-| ?");
}

TEST(TextScreen, ScrollsAtTheBottom) {
  TextScreen screen(TextScreen::Mode::wrap);
  for (int i = 0; i < 30; ++i) screen.write("line " + std::to_string(i) + "\n");
  EXPECT_EQ(screen.cursor(), (CursorPos{1, 25}));
  EXPECT_EQ(TextScreen::rowText(screen.row(24)), "line 29");
  EXPECT_EQ(TextScreen::rowText(screen.row(1)), "line 6");
  EXPECT_EQ(TextScreen::rowText(screen.row(25)), "");
}

TEST(TextScreen, CellRunContinuesOnTheNextRow) {
  TextScreen screen(TextScreen::Mode::wrap);
  screen.putCells(78, 3, cellsOf("abcd", 0x03));
  EXPECT_EQ(screen.cellAt(78, 3), (Cell{'a', 0x03}));
  EXPECT_EQ(screen.cellAt(79, 3), (Cell{'b', 0x03}));
  EXPECT_EQ(screen.cellAt(0, 4), (Cell{'c', 0x03}));
  EXPECT_EQ(screen.cellAt(1, 4), (Cell{'d', 0x03}));
  // Past the last row nothing is written and nothing breaks.
  screen.putCells(79, 25, cellsOf("yz", 0x03));
  EXPECT_EQ(screen.cellAt(79, 25), (Cell{'y', 0x03}));
  EXPECT_EQ(screen.cellAt(0, 26), Cell{});
}

TEST(TextScreen, EndlessRowsGrowInsteadOfWrapping) {
  TextScreen screen(TextScreen::Mode::endless);
  Collector rows;
  screen.setListener(&rows);
  std::string longLine(100, 'q');
  screen.write(longLine);
  EXPECT_EQ(screen.cursor(), (CursorPos{101, 1}));
  screen.putCells(100, 1, cellsOf("!!", 0x71));
  screen.write("\n");
  ASSERT_EQ(rows.rows.size(), 1u);
  EXPECT_EQ(rows.rows[0], longLine + "!!");
}

TEST(TextScreen, CursorIsClamped) {
  TextScreen screen(TextScreen::Mode::wrap);
  screen.setCursor({0, 40});
  EXPECT_EQ(screen.cursor(), (CursorPos{1, 25}));
  screen.setCursor({120, 0});
  EXPECT_EQ(screen.cursor(), (CursorPos{80, 1}));
}

// ---- Runs of cells, and the ink end ----

TEST(TextScreen, FillCellsSetsEveryCellOfAnyCount) {
  const Cell fill{0, 0x71};
  const Cell guard{'#', 0x4F};
  for (std::size_t count = 0; count <= 83; ++count) {
    SCOPED_TRACE(count);
    std::vector<Cell> cells(count + 2, guard);
    fillCells(std::span<Cell>(cells).subspan(1, count), fill);
    EXPECT_EQ(cells.front(), guard);
    EXPECT_EQ(cells.back(), guard);
    for (std::size_t j = 1; j <= count; ++j) ASSERT_EQ(cells[j], fill) << j;
  }
}

// Every cell of every row from the row's ink end on shows blank.
void expectInkBounds(const TextScreen& screen) {
  for (int r = 1; r <= kScreenRows; ++r) {
    const Row& row = screen.row(r);
    for (std::size_t j = screen.inkEnd(row); j < row.size(); ++j)
      ASSERT_TRUE(showsBlank(row[j])) << "row " << r << " column " << j;
  }
}

TEST(TextScreen, PutTextWritesWhatPutCellsWritesForItsRun) {
  struct Case {
    const char* label;
    TextScreen::Mode mode;
    int column;
    int row;
    std::string text;
    std::size_t fillCount;
    Cell fill;
  };
  const Cell blank{0, 0x71};
  const Case cases[] = {
      {"inside a row", TextScreen::Mode::wrap, 6, 2, "del 12345", 65, blank},
      {"text only", TextScreen::Mode::wrap, 0, 2, "abcdefghijklmnopq", 0, blank},
      {"blanks only", TextScreen::Mode::wrap, 3, 2, "", 20, blank},
      {"to the last column", TextScreen::Mode::wrap, 70, 5, "0123456789", 0, blank},
      {"text past the edge", TextScreen::Mode::wrap, 75, 5, "0123456789", 3, blank},
      {"blanks past the edge", TextScreen::Mode::wrap, 75, 5, "ab", 10, {'-', 0x1E}},
      {"off the bottom", TextScreen::Mode::wrap, 78, 25, "wxyz", 2, blank},
      {"row above the screen", TextScreen::Mode::wrap, 0, 0, "abc", 4, blank},
      {"row below the screen", TextScreen::Mode::endless, 0, 26, "abc", 4, blank},
      {"left of the screen", TextScreen::Mode::wrap, -3, 4, "abcdef", 5, blank},
      {"growing row", TextScreen::Mode::endless, 75, 3, "0123456789", 30, blank},
      {"growing by blanks", TextScreen::Mode::endless, 79, 3, "", 9, {'x', 0x07}},
      {"nothing", TextScreen::Mode::endless, 5, 3, "", 0, blank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TextScreen viaText(c.mode);
    TextScreen viaCells(c.mode);
    for (TextScreen* screen : {&viaText, &viaCells}) screen->write("> the row before\n  ");
    viaText.putText(c.column, c.row, c.text, 0x17, c.fillCount, c.fill);
    std::vector<Cell> run = cellsOf(c.text, 0x17);
    run.resize(run.size() + c.fillCount, c.fill);
    viaCells.putCells(c.column, c.row, run);
    for (int r = 1; r <= kScreenRows; ++r) ASSERT_EQ(viaText.row(r), viaCells.row(r)) << r;
    expectInkBounds(viaText);
    expectInkBounds(viaCells);
  }
}

TEST(TextScreen, InkEndStaysABoundThroughAnyWrites) {
  std::mt19937 random(20240611);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::string alphabet = std::string("ab  \t\n\r\b") + '\0' + "\xd6Z";
  for (TextScreen::Mode mode : {TextScreen::Mode::wrap, TextScreen::Mode::endless}) {
    TextScreen screen(mode);
    for (int step = 0; step < 3000; ++step) {
      SCOPED_TRACE(step);
      const int column = pick(100) - 5;
      const int row = pick(27);
      std::string text;
      for (int n = pick(12); n > 0; --n) text += alphabet[static_cast<std::size_t>(pick(12))];
      switch (pick(4)) {
        case 0: screen.write(text); break;
        case 1: screen.putCells(column, row, cellsOf(text, 0x07)); break;
        case 2:
          screen.putText(column, row, text, 0x71, static_cast<std::size_t>(pick(90)),
                         Cell{static_cast<std::uint8_t>(pick(3) == 0 ? 'x' : 0), 0x71});
          break;
        default: screen.setCursor({pick(100), pick(27)}); break;
      }
      expectInkBounds(screen);
    }
  }
}

// A text written at once lands as its characters written one at a time:
// the cells, their attributes, the cursor and the rows the listener hears
// of, across the right edge, control bytes and scrolling, in both modes.
TEST(TextScreen, WritingAtOnceIsWritingByteByByte) {
  std::mt19937 random(20261222);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::string alphabet = std::string("abcdefgh  \t\n\r\b\a") + '\0' + "\xd6Z";
  for (TextScreen::Mode mode : {TextScreen::Mode::wrap, TextScreen::Mode::endless}) {
    TextScreen whole(mode), bytes(mode);
    Collector wholeRows, byteRows;
    whole.setListener(&wholeRows);
    bytes.setListener(&byteRows);
    for (int step = 0; step < 2000; ++step) {
      SCOPED_TRACE(step);
      std::string text;
      for (int n = pick(4) == 0 ? pick(200) : pick(12); n > 0; --n) {
        text += alphabet[static_cast<std::size_t>(pick(static_cast<int>(alphabet.size())))];
      }
      if (pick(8) == 0) {
        const CursorPos at{pick(90), pick(27)};
        whole.setCursor(at);
        bytes.setCursor(at);
      }
      if (pick(8) == 0) {
        const std::vector<Cell> red(static_cast<std::size_t>(pick(10)), Cell{' ', 0x04});
        const int column = pick(80), row = 1 + pick(25);
        whole.putCells(column, row, red);
        bytes.putCells(column, row, red);
      }
      whole.write(text);
      for (char c : text) bytes.write(std::string_view(&c, 1));
      ASSERT_EQ(whole.cursor(), bytes.cursor());
      for (int row = 1; row <= kScreenRows; ++row) ASSERT_EQ(whole.row(row), bytes.row(row)) << row;
      ASSERT_EQ(wholeRows.rows, byteRows.rows);
    }
  }
}

TEST(TextScreen, RowThatScrollsOffComesBackBlank) {
  TextScreen screen(TextScreen::Mode::endless);
  // Row 1 grows past the screen's width and is covered in characters.
  screen.putText(0, 1, std::string(120, 'g'), 0x4F, 0, Cell{});
  screen.setCursor({1, 25});
  screen.write("\n");
  // Row 1 was the top row: it is the new bottom row, as a blank row.
  EXPECT_EQ(screen.row(25), Row(kScreenColumns, Cell{}));
  EXPECT_EQ(screen.inkEnd(screen.row(25)), 0u);
}

}  // namespace
}  // namespace tv::platform
