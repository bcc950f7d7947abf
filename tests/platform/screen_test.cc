// The screen model: where text and cells land, wrapping, scrolling, and the
// rows that listeners are told about.
#include "platform/screen.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tv::platform
