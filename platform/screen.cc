// TextScreen: text written at the cursor as the PC console takes it (the
// bytes that move the cursor, tabs to the next multiple of eight, a two-byte
// character that the last column would cut moved to the next row), cells
// put in runs, and rows read back as text.
#include "platform/screen.h"

#include <algorithm>

namespace tv::platform {

namespace {

Row blankRow() { return Row(kScreenColumns, Cell{}); }

// What a row that scrolls off is set back to.
constexpr std::array<Cell, kScreenColumns> kBlankRow{};

}  // namespace

TextScreen::TextScreen(Mode mode) : mode_(mode) { rows_.fill(blankRow()); }

void TextScreen::setCursor(CursorPos pos) {
  pos.row = std::clamp(pos.row, 1, kScreenRows);
  pos.column = std::max(pos.column, 1);
  if (mode_ == Mode::wrap) pos.column = std::min(pos.column, kScreenColumns);
  cursor_ = pos;
}

namespace {

// The bytes that write() acts on instead of putting them in a cell.
bool movesTheCursor(std::uint8_t ch) {
  return ch == '\n' || ch == '\r' || ch == '\b' || ch == '\a' || ch == '\t';
}

}  // namespace

namespace {

// The single and double lines of code page 437 (0xB3..0xDA), each with its
// Unicode text and its ASCII stand-in.
struct LineGlyph {
  std::uint8_t pc;
  const char* text;
  char standIn;
};
constexpr LineGlyph kLineGlyphs[] = {
    {0xB3, "\u2502", '|'}, {0xB4, "\u2524", '|'}, {0xBA, "\u2551", '|'}, {0xBB, "\u2557", '+'},
    {0xBC, "\u255D", '+'}, {0xBF, "\u2510", '+'}, {0xC0, "\u2514", '`'}, {0xC1, "\u2534", '+'},
    {0xC2, "\u252C", '+'}, {0xC3, "\u251C", '|'}, {0xC4, "\u2500", '-'}, {0xC5, "\u253C", '+'},
    {0xC8, "\u255A", '+'}, {0xC9, "\u2554", '+'}, {0xCD, "\u2550", '='}, {0xD9, "\u2518", '+'},
    {0xDA, "\u250C", '+'},
};

const LineGlyph* findLineGlyph(std::uint8_t pc) {
  for (const LineGlyph& glyph : kLineGlyphs) {
    if (glyph.pc == pc) return &glyph;
  }
  return nullptr;
}

}  // namespace

const char* lineDrawingText(std::uint8_t pc) {
  static const std::array<char[2], 128> kAscii = [] {
    std::array<char[2], 128> ascii{};
    for (std::size_t i = 0; i < ascii.size(); ++i) ascii[i][0] = static_cast<char>(i);
    return ascii;
  }();
  if (pc < 0x80) return kAscii[pc];
  const LineGlyph* glyph = findLineGlyph(pc);
  return glyph != nullptr ? glyph->text : "?";
}

char lineDrawingStandIn(std::uint8_t pc) {
  if (pc < 0x80) return static_cast<char>(pc);
  const LineGlyph* glyph = findLineGlyph(pc);
  return glyph != nullptr ? glyph->standIn : '?';
}

void TextScreen::write(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto ch = static_cast<std::uint8_t>(text[i]);
    if (movesTheCursor(ch)) {
      leadPending_ = false;
      switch (ch) {
        case '\n': nextRow(); break;
        case '\r': cursor_.column = 1; break;
        case '\b':
          if (cursor_.column > 1) --cursor_.column;
          break;
        case '\t':
          // The DOS console expands a tab to the next multiple of eight.
          do {
            putChar(' ');
          } while ((cursor_.column - 1) % 8 != 0);
          break;
        default: break;  // '\a'
      }
      ++i;
      continue;
    }
    // A run of characters for the cells from the cursor on goes in at once,
    // as putChar would put them one by one: in wrap mode up to the right
    // edge, where the cursor moves to the next row.
    std::size_t end = i + 1;
    while (end < text.size() && !movesTheCursor(static_cast<std::uint8_t>(text[end]))) ++end;
    const auto index = static_cast<std::size_t>(cursor_.column - 1);
    std::size_t count = end - i;
    bool splitsPair = false;  // the right edge would cut a two-byte character
    bool lead = leadPending_;
    if (mode_ == Mode::wrap) {
      const auto room = static_cast<std::size_t>(kScreenColumns);
      count = index < room ? std::min(count, room - index) : 0;
      // A GB2312 character (two bytes of 0x80 and above) whose first byte
      // would take the last column starts the next row; that cell stays
      // blank.  Byte by byte or at once, the same bytes land the same way.
      for (std::size_t k = 0; k < count; ++k) {
        const bool high = static_cast<std::uint8_t>(text[i + k]) >= 0x80;
        if (high && !lead && index + k + 1 == room) {
          splitsPair = true;
          count = k;
          break;
        }
        lead = high && !lead;
      }
    } else {
      for (std::size_t k = 0; k < count; ++k) {
        lead = static_cast<std::uint8_t>(text[i + k]) >= 0x80 && !lead;
      }
    }
    leadPending_ = lead;
    if (count == 0) {
      if (splitsPair) {
        putChar(' ');
        continue;
      }
      putChar(ch);
      ++i;
      continue;
    }
    const std::size_t slot = slotOf(cursor_.row);
    Row& cells = rows_[slot];
    if (index + count > cells.size()) cells.resize(index + count);
    for (std::size_t k = 0; k < count; ++k) {
      cells[index + k].ch = static_cast<std::uint8_t>(text[i + k]);
      cells[index + k].attr &= static_cast<std::uint8_t>(~kLineDrawingBit);
    }
    inkEnd_[slot] = std::max(inkEnd_[slot], index + count);
    cursor_.column += static_cast<int>(count);
    i += count;
    if (mode_ == Mode::wrap && cursor_.column > kScreenColumns) nextRow();
  }
}

void TextScreen::writeGlyphs(std::string_view pcBytes) {
  leadPending_ = false;
  for (const char byte : pcBytes) {
    const auto pc = static_cast<std::uint8_t>(byte);
    putChar(pc, pc >= 0x80);
  }
}

void TextScreen::putChar(std::uint8_t ch, bool lineDrawing) {
  const std::size_t slot = slotOf(cursor_.row);
  Row& cells = rows_[slot];
  auto index = static_cast<std::size_t>(cursor_.column - 1);
  if (index >= cells.size()) cells.resize(index + 1);
  cells[index].ch = ch;
  if (lineDrawing) {
    cells[index].attr |= kLineDrawingBit;
  } else {
    cells[index].attr &= static_cast<std::uint8_t>(~kLineDrawingBit);
  }
  inkEnd_[slot] = std::max(inkEnd_[slot], index + 1);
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
  Row& gone = rows_[top_];
  gone.resize(kScreenColumns);  // a row never has fewer cells: this only cuts
  std::copy(kBlankRow.begin(), kBlankRow.end(), gone.begin());
  inkEnd_[top_] = 0;
  top_ = top_ + 1 < kScreenRows ? top_ + 1 : 0;
}

void TextScreen::putCells(int column, int row, std::span<const Cell> cells) {
  // The common case, a run that starts on the screen and fits its row (or,
  // in endless mode, makes the row grow), is one copy.
  if (Cell* run = runOnRow(column, row, cells.size())) {
    std::copy(cells.begin(), cells.end(), run);
    markInk(row, static_cast<std::size_t>(column) + cells.size());
    return;
  }
  putCellsOneByOne(column, row, cells);
}

void TextScreen::putTextOneByOne(int column, int row, std::string_view text, std::uint8_t attribute,
                                 std::size_t fillCount, Cell fill) {
  std::vector<Cell> run(text.size() + fillCount, fill);
  setTextCells(std::span<Cell>(run).first(text.size()), text, attribute);
  putCellsOneByOne(column, row, run);
}

void TextScreen::putCellsOneByOne(int column, int row, std::span<const Cell> cells) {
  for (const Cell& cell : cells) {
    if (row < 1 || row > kScreenRows) return;
    if (column >= 0) {
      const std::size_t slot = slotOf(row);
      Row& target = rows_[slot];
      auto index = static_cast<std::size_t>(column);
      if (index >= target.size()) {
        if (mode_ == Mode::wrap) {
          // Screen memory is one run of cells: go on at the next row.
          ++row;
          column = 0;
          if (row > kScreenRows) return;
          const std::size_t next = slotOf(row);
          rows_[next][0] = cell;
          inkEnd_[next] = std::max<std::size_t>(inkEnd_[next], 1);
          ++column;
          continue;
        }
        target.resize(index + 1);
      }
      target[index] = cell;
      inkEnd_[slot] = std::max(inkEnd_[slot], index + 1);
    }
    ++column;
  }
}

std::string TextScreen::rowText(const Row& row) {
  std::string text;
  text.reserve(row.size());
  for (const Cell& cell : row) text.push_back(cell.ch == 0 ? ' ' : static_cast<char>(cell.ch));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace tv::platform
