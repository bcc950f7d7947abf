// TextScreen: the cell model of the PC colour text screen.
//
// 25 rows of cells with a cursor.  Text written at the cursor behaves like
// DOS console output: a character lands in the cursor's cell and keeps that
// cell's attribute, '\n' goes to column 1 of the next row, the screen scrolls
// up when the cursor leaves the bottom row.  The model does not draw anything;
// a RowListener hears when the cursor leaves a row, which is when batch and
// terminal back ends pass that row on.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tv::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::uint8_t kPlainAttribute = 0x07;

struct Cell {
  std::uint8_t ch = ' ';                // character byte; 0 shows as blank
  std::uint8_t attr = kPlainAttribute;  // low nibble colour, high background
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct CursorPos {
  int column = 1;  // 1-based
  int row = 1;     // 1-based
  friend bool operator==(const CursorPos&, const CursorPos&) = default;
};

using Row = std::vector<Cell>;

// Told about each row that the cursor leaves, with the row's cells as they
// stand at that moment.
class RowListener {
 public:
  virtual ~RowListener() = default;
  virtual void rowEnded(const Row& row) = 0;
};

class TextScreen {
 public:
  enum class Mode {
    wrap,    // the PC screen: rows of 80 cells, text wraps at the right edge
    endless  // batch: a row grows as far as text or cells reach, never wraps
  };

  explicit TextScreen(Mode mode);

  void setListener(RowListener* listener) { listener_ = listener; }
  Mode mode() const { return mode_; }

  CursorPos cursor() const { return cursor_; }
  // Rows outside 1..25 are clamped; columns below 1 become 1.  In wrap mode a
  // column past 80 is clamped to 80.
  void setCursor(CursorPos pos);

  void write(std::string_view text);
  void putCells(int column, int row, std::span<const Cell> cells);
  // A cell outside the screen reads as a plain blank.
  Cell cellAt(int column, int row) const;

  // The cells of a 1-based row (at least 80 of them).
  const Row& row(int row) const { return rows_[slotOf(row)]; }

  // The text of a row with blanks for 0 bytes and trailing blanks removed.
  static std::string rowText(const Row& row);

 private:
  void putChar(std::uint8_t ch);
  void nextRow();
  Row& rowAt(int row) { return rows_[slotOf(row)]; }
  // The place in rows_ of a 1-based screen row.
  std::size_t slotOf(int row) const {
    const std::size_t slot = top_ + static_cast<std::size_t>(row - 1);
    return slot < kScreenRows ? slot : slot - kScreenRows;
  }

  Mode mode_;
  // The rows as a ring: screen row 1 is rows_[top_], so scrolling moves
  // top_ instead of the rows.
  std::array<Row, kScreenRows> rows_;
  std::size_t top_ = 0;
  CursorPos cursor_;
  RowListener* listener_ = nullptr;
};

}  // namespace tv::platform
