// The screen writer, the Shift selection, the clipboard and the two string
// primitives of the line editor.  drawField hands the usual field to the
// console as its text and a count of blanks, so a redraw costs no more than
// storing its cells; a field with a selection or a mask is built first and
// written as one run.
#include "console/writer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "platform/platform.h"

namespace tv {

EditorState editorState;

void resetEditorState() { editorState = EditorState{}; }

namespace {

// A run of cells built before it goes to the console.  One of up to a
// screen row is built in a buffer kept for the run (drawField never runs
// inside itself); a wider one (a caller painting several rows) gets a heap
// buffer.
class CellRun {
 public:
  explicit CellRun(std::size_t count) {
    if (count <= rowCells_.size()) {
      cells_ = std::span<platform::Cell>(rowCells_).first(count);
    } else {
      wideCells_.resize(count);
      cells_ = wideCells_;
    }
  }
  std::span<platform::Cell> cells() const { return cells_; }

 private:
  static std::array<platform::Cell, platform::kScreenColumns> rowCells_;
  std::vector<platform::Cell> wideCells_;
  std::span<platform::Cell> cells_;
};

std::array<platform::Cell, platform::kScreenColumns> CellRun::rowCells_;

// drawField for a field with a selection or a mask: its cells are built
// first, characters (or masks), then blanks, all in attribute, with the
// selection, if any, laid over that; then they go to the console in one run.
void drawBuiltField(int column, int row, std::size_t cellCount, std::uint8_t attribute,
                    std::string_view shownText, char mask) {
  const std::size_t first = editorState.viewStart;
  const std::size_t shown = shownText.size();
  CellRun run(cellCount);
  std::span<platform::Cell> cells = run.cells();
  if (mask != '\0') {
    platform::fillCells(cells.first(shown),
                        platform::Cell{static_cast<std::uint8_t>(mask), attribute});
  } else {
    platform::setTextCells(cells.first(shown), shownText, attribute);
  }
  platform::fillCells(cells.subspan(shown), platform::Cell{0, attribute});
  if (editorState.selActive != 0) {
    const std::size_t lo = std::min(editorState.selAnchor, editorState.selEnd);
    const std::size_t hi = std::max(editorState.selAnchor, editorState.selEnd);
    const std::uint8_t exchanged = exchangedAttribute(attribute);
    const std::size_t from = std::max(lo, first) - first;
    const std::size_t to = std::min(hi, first + cellCount);
    for (std::size_t j = from; j + first < to; ++j) cells[j].attr = exchanged;
  }
  platform::console().putCells(column, row, cells);
}

}  // namespace

void drawField(int column, int row, int width, std::uint8_t attribute, const char* text,
               char mask) {
  if (width < 1) return;
  // strnlen never reads past the terminator nor past the last cell drawn.
  const std::size_t reach = std::size_t{editorState.viewStart} + static_cast<std::size_t>(width);
  drawTextField(column, row, width, attribute,
                text != nullptr ? std::string_view(text, strnlen(text, reach)) : std::string_view(),
                mask);
}

void drawTextField(int column, int row, int width, std::uint8_t attribute, std::string_view text,
                   char mask) {
  if (width < 1) return;
  const auto cellCount = static_cast<std::size_t>(width);
  // The characters to show: none when the text ends before the view starts.
  const std::size_t first = editorState.viewStart;
  const std::string_view shownText =
      text.size() > first ? text.substr(first, cellCount) : std::string_view();

  // The usual field, plain text and no selection, goes to the console as
  // its text and the number of blanks behind it.
  if (editorState.selActive == 0 && mask == '\0') {
    platform::console().putText(column, row, shownText, attribute, cellCount - shownText.size(),
                                platform::Cell{0, attribute});
    return;
  }
  drawBuiltField(column, row, cellCount, attribute, shownText, mask);
}

int trackSelection(std::uint8_t shiftFlags, std::uint16_t index) {
  if ((shiftFlags & (platform::kShiftRight | platform::kShiftLeft)) != 0) {
    if (editorState.selActive != 0) {
      editorState.selEnd = index;
      return 2;
    }
    editorState.selAnchor = index;
    editorState.selActive = 1;
    return 1;
  }
  if (editorState.selActive != 0) {
    editorState.selActive = 0;
    return 2;
  }
  return 0;
}

std::uint16_t takeSelection(char* text, KeyCode key) {
  const std::uint16_t lo = std::min(editorState.selAnchor, editorState.selEnd);
  const std::uint16_t hi = std::max(editorState.selAnchor, editorState.selEnd);
  assert(hi <= std::strlen(text));
  editorState.selLength = static_cast<std::uint16_t>(hi - lo);
  if (key == KEY_CTRL_C || key == KEY_CTRL_X) {
    // emplace drops the old text before it builds the new one, so a copy
    // that cannot be allocated leaves no clipboard rather than a stale one.
    try {
      editorState.clipboard.emplace(text + lo, editorState.selLength);
    } catch (const std::bad_alloc&) {
      editorState.clipboard.reset();
    }
  }
  if (key != KEY_CTRL_C) {
    removeChars(text + lo, editorState.selLength);
    editorState.selActive = 0;
  }
  return lo;
}

std::size_t removeChars(char* position, std::size_t count) {
  std::size_t length = std::strlen(position);
  if (count < length) {
    std::memmove(position, position + count, length - count + 1);
    return count;
  }
  position[0] = '\0';
  return length;
}

void insertText(char* position, const char* piece) {
  std::size_t pieceLength = std::strlen(piece);
  std::size_t restLength = std::strlen(position);
  std::memmove(position + pieceLength, position, restLength + 1);
  std::memcpy(position, piece, pieceLength);
}

}  // namespace tv
