// The screen writer, the Shift selection, the clipboard and the two string
// primitives of the line editor.  drawField builds its run of cells first and
// hands it to the console in one write, so a redraw costs no more than
// copying its cells.
#include "console/writer.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

#include "console/keys.h"
#include "platform/platform.h"

namespace tv {

EditorState editorState;

void resetEditorState() { editorState = EditorState{}; }

namespace {

static_assert(std::is_trivially_copyable_v<platform::Cell>);

// Sets every cell of cells to cell, four at a time where it can: the blank
// rest of a field is most of what drawField paints.
void fillCells(std::span<platform::Cell> cells, platform::Cell cell) {
  std::size_t j = 0;
  if constexpr (sizeof(platform::Cell) == 2) {
    const platform::Cell four[4] = {cell, cell, cell, cell};
    std::uint64_t pattern = 0;
    std::memcpy(&pattern, four, sizeof pattern);
    for (; j + 4 <= cells.size(); j += 4)
      std::memcpy(static_cast<void*>(&cells[j]), &pattern, sizeof pattern);
  }
  for (; j < cells.size(); ++j) cells[j] = cell;
}

}  // namespace

void drawField(int column, int row, int width, std::uint8_t attribute, const char* text,
               char mask) {
  if (width < 1) return;
  auto cellCount = static_cast<std::size_t>(width);
  // A field of up to a screen row is built in one buffer kept for the run
  // (drawField never runs inside itself); a wider one (a caller painting
  // several rows) gets a heap buffer.
  static std::array<platform::Cell, platform::kScreenColumns> rowCells;
  std::vector<platform::Cell> wideCells;
  std::span<platform::Cell> cells;
  if (cellCount <= rowCells.size()) {
    cells = std::span<platform::Cell>(rowCells).first(cellCount);
  } else {
    wideCells.resize(cellCount);
    cells = wideCells;
  }

  const std::size_t first = editorState.viewStart;
  // The characters to show: none when the text ends before the view starts.
  // strnlen never reads past the terminator nor past the last cell drawn.
  std::size_t shown = 0;
  if (text != nullptr) {
    std::size_t end = strnlen(text, first + cellCount);
    shown = end > first ? end - first : 0;
  }
  // Characters first, then blanks, all in the plain attribute; the
  // selection, if any, is laid over that.
  for (std::size_t j = 0; j < shown; ++j) {
    cells[j].ch = static_cast<std::uint8_t>(mask != '\0' ? mask : text[first + j]);
    cells[j].attr = attribute;
  }
  fillCells(cells.subspan(shown), platform::Cell{0, attribute});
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
