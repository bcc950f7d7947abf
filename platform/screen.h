// TextScreen: the cell model of the PC colour text screen.
//
// 25 rows of cells with a cursor.  Text written at the cursor behaves like
// DOS console output: a character lands in the cursor's cell and keeps that
// cell's attribute, '\n' goes to column 1 of the next row, the screen scrolls
// up when the cursor leaves the bottom row.  The model does not draw anything;
// a RowListener hears when the cursor leaves a row, which is when batch and
// terminal back ends pass that row on.  Runs of cells are filled several
// cells at a time (fillCells, setTextCells): a field's blank rest and a
// scrolled-off row are most of what the screen writes.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tv::platform {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr std::uint8_t kPlainAttribute = 0x07;
// The PC's blink bit, which no colour of this program sets, marks a cell
// whose character is a PC line-drawing character (code page 437, e.g. 0xC3
// for a branch), not a byte of text: never half of a GB2312 character.
inline constexpr std::uint8_t kLineDrawingBit = 0x80;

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

// Whether a cell shows as blank: its character is ' ' or 0.
constexpr bool showsBlank(Cell cell) { return (cell.ch | 0x20) == 0x20; }

// Sets every cell of cells to cell.  Blank runs are most of what a screen
// row holds, so this stores several cells at a time.
inline void fillCells(std::span<Cell> cells, Cell cell) {
  static_assert(std::is_trivially_copyable_v<Cell>);
  const std::size_t count = cells.size();
  if constexpr (sizeof(Cell) == 2) {
    if (count >= 4) {
      // Four cells are one 64-bit lane, sixteen go out per step; the last
      // sixteen (or four) are written again as a block that may overlap
      // the ones before, so no cell is left for a loop of single cells.
      std::uint16_t one = 0;
      std::memcpy(&one, &cell, sizeof one);
      const std::uint64_t lane = one * std::uint64_t{0x0001000100010001u};
      auto* bytes = reinterpret_cast<unsigned char*>(cells.data());
      const auto put16 = [&](std::size_t at) {
        for (std::size_t k = 0; k < 4; ++k) std::memcpy(bytes + 2 * (at + 4 * k), &lane, 8);
      };
      if (count >= 16) {
        for (std::size_t j = 0; j + 16 <= count; j += 16) put16(j);
        put16(count - 16);
        return;
      }
      for (std::size_t j = 0; j + 4 <= count; j += 4) std::memcpy(bytes + 2 * j, &lane, 8);
      std::memcpy(bytes + 2 * (count - 4), &lane, 8);
      return;
    }
  }
  for (Cell& c : cells) c = cell;
}

// Sets cells to the characters of text, all in attribute.
// REQUIRES: cells.size() == text.size().
inline void setTextCells(std::span<Cell> cells, std::string_view text, std::uint8_t attribute) {
  std::size_t j = 0;
  if constexpr (sizeof(Cell) == 2 && std::endian::native == std::endian::little) {
    // Eight characters at a time: each byte spread to the low byte of a
    // 16-bit lane, the attribute in the high byte.
    const std::uint64_t attributes = attribute * std::uint64_t{0x0100010001000100u};
    const auto spread = [](std::uint64_t four) {
      four = (four | four << 16) & 0x0000FFFF0000FFFFu;
      return (four | four << 8) & 0x00FF00FF00FF00FFu;
    };
    for (; j + 8 <= text.size(); j += 8) {
      std::uint64_t chars = 0;
      std::memcpy(&chars, text.data() + j, sizeof chars);
      const std::uint64_t lanes[2] = {spread(chars & 0xFFFFFFFFu) | attributes,
                                      spread(chars >> 32) | attributes};
      std::memcpy(static_cast<void*>(&cells[j]), lanes, sizeof lanes);
    }
  }
  for (; j < text.size(); ++j) cells[j] = Cell{static_cast<std::uint8_t>(text[j]), attribute};
}

// The PC line-drawing characters (code page 437) that writeGlyphs is
// given: their Unicode text (UTF-8), and the ASCII character that stands in
// for them where they cannot be shown ('?' for a byte that is none).  A
// byte below 0x80 is itself in both.
[[nodiscard]] const char* lineDrawingText(std::uint8_t pc);
[[nodiscard]] char lineDrawingStandIn(std::uint8_t pc);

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
  // Writes PC line-drawing characters (code page 437 bytes) at the cursor
  // as write does, each cell of a byte of 0x80 and above marked with
  // kLineDrawingBit; bytes below it (blanks between the lines) are plain.
  // Text written over such a cell clears the mark.
  void writeGlyphs(std::string_view pcBytes);
  // The same as write("\n"): the listener hears of the row, the cursor goes to
  // column 1 of the next row, the screen scrolls at the bottom.
  void newline() { nextRow(); }
  void putCells(int column, int row, std::span<const Cell> cells);
  // The same as putCells with a run of cells that show the characters of
  // text in attribute, followed by fillCount copies of fill.  Such a run (a
  // field: its text and its blank rest) goes into the row without being
  // built first.
  void putText(int column, int row, std::string_view text, std::uint8_t attribute,
               std::size_t fillCount, Cell fill) {
    // The common case as in putCells; the fill moves the row's ink end only
    // when it shows something.
    const std::size_t count = text.size() + fillCount;
    if (Cell* run = runOnRow(column, row, count)) {
      setTextCells(std::span<Cell>(run, text.size()), text, attribute);
      fillCells(std::span<Cell>(run + text.size(), fillCount), fill);
      const bool inked = fillCount > 0 && !showsBlank(fill);
      markInk(row, static_cast<std::size_t>(column) + (inked ? count : text.size()));
      return;
    }
    putTextOneByOne(column, row, text, attribute, fillCount, fill);
  }
  // A cell outside the screen reads as a plain blank.
  Cell cellAt(int column, int row) const {
    if (row < 1 || row > kScreenRows || column < 0) return Cell{};
    const Row& cells = rows_[slotOf(row)];
    const auto index = static_cast<std::size_t>(column);
    return index < cells.size() ? cells[index] : Cell{};
  }

  // The cells of a 1-based row (at least 80 of them).
  const Row& row(int row) const { return rows_[slotOf(row)]; }

  // A bound on the text of one of this screen's rows: every cell of row from
  // this index on shows as blank.  It is the furthest any write has reached
  // since the row was last blank, a blank rest put by putText aside; blanks
  // before it are left to whoever trims the row.
  // REQUIRES: row is one of the rows this screen hands out.
  std::size_t inkEnd(const Row& row) const {
    return inkEnd_[static_cast<std::size_t>(&row - rows_.data())];
  }

  // The text of a row with blanks for 0 bytes and trailing blanks removed.
  static std::string rowText(const Row& row);

 private:
  void putChar(std::uint8_t ch, bool lineDrawing = false);
  // The count cells of a run from column on row when the run fits that
  // row, which in endless mode grows to take it; null otherwise (the run
  // leaves the screen or wraps, or is empty).
  Cell* runOnRow(int column, int row, std::size_t count) {
    if (row < 1 || row > kScreenRows || column < 0 || count == 0) return nullptr;
    Row& target = rows_[slotOf(row)];
    const std::size_t end = static_cast<std::size_t>(column) + count;
    if (end > target.size()) {
      if (mode_ == Mode::wrap) return nullptr;
      target.resize(end);
    }
    return target.data() + column;
  }
  // Moves the ink end of the 1-based row to end when it lies before it.
  void markInk(int row, std::size_t end) {
    std::size_t& ink = inkEnd_[slotOf(row)];
    ink = std::max(ink, end);
  }
  // putCells and putText for a run that runOnRow does not give.
  void putCellsOneByOne(int column, int row, std::span<const Cell> cells);
  void putTextOneByOne(int column, int row, std::string_view text, std::uint8_t attribute,
                       std::size_t fillCount, Cell fill);
  void nextRow();
  Row& rowAt(int row) { return rows_[slotOf(row)]; }
  // The place in rows_ of a 1-based screen row.
  std::size_t slotOf(int row) const {
    const std::size_t slot = top_ + static_cast<std::size_t>(row - 1);
    return slot < kScreenRows ? slot : slot - kScreenRows;
  }

  Mode mode_;
  // The last byte written was the first of a two-byte character.
  bool leadPending_ = false;
  // The rows as a ring: screen row 1 is rows_[top_], so scrolling moves
  // top_ instead of the rows.
  std::array<Row, kScreenRows> rows_;
  // inkEnd for each row of rows_, by its place there.
  std::array<std::size_t, kScreenRows> inkEnd_{};
  std::size_t top_ = 0;
  CursorPos cursor_;
  RowListener* listener_ = nullptr;
};

}  // namespace tv::platform
