#include "platform/screen.h"

#include <algorithm>

namespace tv::platform {

namespace {

Row blankRow() { return Row(kScreenColumns, Cell{}); }

}  // namespace

TextScreen::TextScreen(Mode mode) : mode_(mode) { rows_.fill(blankRow()); }

void TextScreen::setCursor(CursorPos pos) {
  pos.row = std::clamp(pos.row, 1, kScreenRows);
  pos.column = std::max(pos.column, 1);
  if (mode_ == Mode::wrap) pos.column = std::min(pos.column, kScreenColumns);
  cursor_ = pos;
}

void TextScreen::write(std::string_view text) {
  for (char c : text) {
    auto ch = static_cast<std::uint8_t>(c);
    switch (ch) {
      case '\n': nextRow(); break;
      case '\r': cursor_.column = 1; break;
      case '\b':
        if (cursor_.column > 1) --cursor_.column;
        break;
      case '\a': break;
      case '\t':
        // The DOS console expands a tab to the next multiple of eight.
        do {
          putChar(' ');
        } while ((cursor_.column - 1) % 8 != 0);
        break;
      default: putChar(ch); break;
    }
  }
}

void TextScreen::putChar(std::uint8_t ch) {
  Row& cells = rowAt(cursor_.row);
  auto index = static_cast<std::size_t>(cursor_.column - 1);
  if (index >= cells.size()) cells.resize(index + 1);
  cells[index].ch = ch;
  ++cursor_.column;
  // The PC moves the cursor to the next row as soon as the last column is
  // written, so 80 characters followed by '\n' leave an empty row.
  if (mode_ == Mode::wrap && cursor_.column > kScreenColumns) nextRow();
}

void TextScreen::nextRow() {
  if (listener_ != nullptr) listener_->rowEnded(rowAt(cursor_.row));
  cursor_.column = 1;
  if (cursor_.row < kScreenRows) {
    ++cursor_.row;
    return;
  }
  // The row that scrolls off becomes the new blank bottom row; it keeps
  // its storage, so scrolling allocates nothing.
  rows_[top_].assign(kScreenColumns, Cell{});
  top_ = top_ + 1 < kScreenRows ? top_ + 1 : 0;
}

void TextScreen::putCells(int column, int row, std::span<const Cell> cells) {
  // The common case, a run that starts on the screen and fits its row (or,
  // in endless mode, makes the row grow), is one copy.
  if (row >= 1 && row <= kScreenRows && column >= 0 && !cells.empty()) {
    Row& target = rowAt(row);
    const auto first = static_cast<std::size_t>(column);
    const std::size_t end = first + cells.size();
    if (end > target.size() && mode_ == Mode::endless) target.resize(end);
    if (end <= target.size()) {
      std::copy(cells.begin(), cells.end(), target.begin() + static_cast<std::ptrdiff_t>(first));
      return;
    }
  }
  for (const Cell& cell : cells) {
    if (row < 1 || row > kScreenRows) return;
    if (column >= 0) {
      Row& target = rowAt(row);
      auto index = static_cast<std::size_t>(column);
      if (index >= target.size()) {
        if (mode_ == Mode::wrap) {
          // Screen memory is one run of cells: go on at the next row.
          ++row;
          column = 0;
          if (row > kScreenRows) return;
          rowAt(row)[0] = cell;
          ++column;
          continue;
        }
        target.resize(index + 1);
      }
      target[index] = cell;
    }
    ++column;
  }
}

Cell TextScreen::cellAt(int column, int row) const {
  if (row < 1 || row > kScreenRows || column < 0) return Cell{};
  const Row& cells = rows_[slotOf(row)];
  auto index = static_cast<std::size_t>(column);
  return index < cells.size() ? cells[index] : Cell{};
}

std::string TextScreen::rowText(const Row& row) {
  std::string text;
  text.reserve(row.size());
  for (const Cell& cell : row) text.push_back(cell.ch == 0 ? ' ' : static_cast<char>(cell.ch));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace tv::platform
