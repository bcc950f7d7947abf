// The screen writer and the pieces the line editor shares with the rest of
// the console code: drawField paints a text into a run of screen cells in
// one attribute, the Shift selection and the clipboard live in EditorState,
// and two string primitives remove and insert characters in place.
// Nothing here reads keys or moves the cursor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tv {

// Attribute of the line editor's field: blue characters on light grey.
inline constexpr std::uint8_t ATTR_FIELD = 0x71;

// The attribute with its colour and background swapped (0x71 -> 0x17); the
// selection is drawn in it.
constexpr std::uint8_t exchangedAttribute(std::uint8_t attribute) {
  return static_cast<std::uint8_t>((attribute >> 4) | (attribute << 4));
}

// State shared by the writer, the selection and the clipboard, one instance
// for the whole run.  The selection covers the text indices lo <= i < hi,
// where lo and hi are the smaller and the larger of selAnchor and selEnd.
struct EditorState {
  std::uint16_t selLength = 0;  // length of the selection last taken by takeSelection
  std::uint16_t selEnd = 0;     // text index of the selection's moving end
  std::uint16_t selAnchor = 0;  // text index where the selection started
  std::uint16_t selActive = 0;  // non-zero while a selection is on
  std::uint16_t viewStart = 0;  // first text index drawField shows; 0 outside editing
  // The text last copied or cut; none until the first copy or cut of the
  // run.  Replaced by every copy or cut, kept across editing calls.
  std::optional<std::string> clipboard;
};

extern EditorState editorState;

// Puts editorState back to its start-of-run value (for tests).
void resetEditorState();

// Paints width cells starting at the 0-based column and 1-based row, as one
// run: the cell j shows the character at text index editorState.viewStart +
// j, or a blank (character 0) from the text's end on and everywhere when text
// is null.  When mask is not 0 every cell that holds a character of the text
// shows mask instead.  Cells inside an active selection get the exchanged
// attribute, all others the given one.  A run longer than the rest of the row
// goes on at the next row.  The cursor does not move.  A width below 1 paints
// nothing.
// REQUIRES: text is null or zero-terminated; a console is installed.
void drawField(int column, int row, int width, std::uint8_t attribute, const char* text,
               char mask = '\0');

// drawField for a text whose length is known: it need not be zero-terminated
// and holds no 0 byte.
// REQUIRES: a console is installed.
void drawTextField(int column, int row, int width, std::uint8_t attribute, std::string_view text,
                   char mask = '\0');

// Follows the Shift selection; the editor calls it before and after each
// cursor movement with the shift flags that came with the key (bit 0 right
// Shift, bit 1 left Shift) and the cursor index.  With Shift down it starts a
// selection at index (result 1, only the anchor is set) or moves the active
// one's end there (result 2).  Without Shift it turns an active selection off
// (result 2) or does nothing (result 0).
int trackSelection(std::uint8_t shiftFlags, std::uint16_t index);

// Acts on the current selection of text by the key that asks for it:
// KEY_CTRL_C copies the selected characters to the clipboard and leaves text
// and selection as they are; KEY_CTRL_X copies them, removes them and turns
// the selection off; any other key removes them and turns the selection off,
// leaving the clipboard alone.  Sets editorState.selLength to the selection's
// length and returns its lower end.  When the copy cannot be allocated the
// clipboard becomes none; a cut still removes the selected characters.
// REQUIRES: text is zero-terminated and the selection lies within it.
std::uint16_t takeSelection(char* text, KeyCode key);

// Removes count characters from the start of the zero-terminated string at
// position, moving the rest (and its terminator) left.  When count is not
// smaller than the string's length the string becomes empty.  Returns the
// number of characters removed.
std::size_t removeChars(char* position, std::size_t count);

// Inserts piece at position: the zero-terminated string there moves right by
// the length of piece and piece fills the gap.
// REQUIRES: the buffer holds strlen(position) + strlen(piece) + 1 bytes from
// position on; piece does not overlap that buffer.
void insertText(char* position, const char* piece);

}  // namespace tv
