// The line editor's editing call, its key map, its view rules and the
// history.  Every change redraws the whole field through drawTextField; a
// cursor move that needs no scrolling only moves the cursor.  Characters
// typed onto the end of the text that a console has waiting are taken as one
// run.  The history is a fixed area with no allocation.
#include "console/editor.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "console/keys.h"
#include "console/writer.h"
#include "platform/platform.h"

namespace tv {

LineHistory lineHistory;

void resetLineHistory() { lineHistory = LineHistory{}; }

namespace {

// Indices are 16 bits wide in editorState, so no text grows past this.
constexpr std::size_t kLongestText = 0xFFFF;

bool isExitKey(KeyCode key, const KeyCode* exitKeys) {
  for (const KeyCode* k = exitKeys; *k != 0; ++k) {
    if (*k == key) return true;
  }
  return false;
}

// Whether a key of the list types a character of 0x20 or above.  Runs of
// typed characters are taken from the console only when none does, so that
// no exit key can hide in a run.
bool listsTypedKey(const KeyCode* keys) {
  for (const KeyCode* k = keys; *k != 0; ++k) {
    if (keyChar(*k) >= 0x20) return true;
  }
  return false;
}

bool isSelectionKey(KeyCode key) {
  return key == KEY_LEFT || key == KEY_RIGHT || key == KEY_HOME || key == KEY_END;
}

std::size_t viewStart() { return editorState.viewStart; }
void setViewStart(std::size_t index) { editorState.viewStart = static_cast<std::uint16_t>(index); }
bool selectionActive() { return editorState.selActive != 0; }

// The length of the current selection, before takeSelection measures it.
std::size_t selectionSpan() {
  return editorState.selAnchor > editorState.selEnd
             ? std::size_t{editorState.selAnchor} - editorState.selEnd
             : std::size_t{editorState.selEnd} - editorState.selAnchor;
}

void moveCursorNow(const EditSession& s) {
  platform::console().setCursor({s.originColumn + 1 + static_cast<int>(s.cursorColumn), s.row});
}

// Puts the cursor on its cell; deferred like a redraw, since nobody sees it
// stand between keys that are already waiting.
void placeCursor(const EditSession& s) {
  if (s.deferDraw) {
    s.cursorPending = true;
    return;
  }
  moveCursorNow(s);
}

void redraw(const EditSession& s) {
  if (s.deferDraw) {
    s.drawPending = true;
    return;
  }
  drawTextField(s.originColumn, s.row, static_cast<int>(s.width), ATTR_FIELD, {s.text, s.length},
                s.secret ? kSecretMask : '\0');
}

void moveRight(EditSession& s) {
  if (s.cursorColumn + 1 < s.width) {
    ++s.cursorColumn;
    placeCursor(s);
  } else {
    setViewStart(viewStart() + 1);
    redraw(s);
  }
  ++s.cursorIndex;
}

void moveLeft(EditSession& s) {
  if (s.cursorColumn >= 1) {
    --s.cursorColumn;
    placeCursor(s);
  } else {
    setViewStart(viewStart() - 1);
    redraw(s);
  }
  --s.cursorIndex;
}

void cursorToEnd(EditSession& s) {
  s.cursorIndex = s.length;
  if (s.length >= s.width) {
    setViewStart(s.length - s.width + 1);
    s.cursorColumn = s.width - 1;
  } else {
    setViewStart(0);
    s.cursorColumn = s.length;
  }
  redraw(s);
  placeCursor(s);
}

// Takes the selection out of the text for key (only KEY_CTRL_X keeps it in
// the clipboard) and leaves the cursor at its lower end.
void removeSelection(EditSession& s, KeyCode key) {
  std::size_t lo = takeSelection(s.text, key);
  s.length -= editorState.selLength;
  s.cursorIndex = lo;
  if (lo < viewStart()) setViewStart(lo);
  s.cursorColumn = lo - viewStart();
  placeCursor(s);
  redraw(s);
}

// Removes the character at the cursor index.
void removeAtCursor(EditSession& s) {
  removeChars(s.text + s.cursorIndex, 1);
  --s.length;
  redraw(s);
}

// Replacing a selection with a typed character or a paste: the length the
// text would have.  Such a change is refused as a whole when this passes
// maxLength.
std::size_t lengthAfterReplacing(const EditSession& s, std::size_t added) {
  return s.length - (selectionActive() ? selectionSpan() : 0) + added;
}

// Removes an active selection for a typed key or a paste; the view follows
// when the selection started left of it.
void replaceSelection(EditSession& s, KeyCode key) {
  if (!selectionActive()) return;
  std::size_t lo = takeSelection(s.text, key);
  s.length -= editorState.selLength;
  s.cursorIndex = lo;
  if (viewStart() > lo) setViewStart(lo);
  s.cursorColumn = lo - viewStart();
}

void insertCharacter(EditSession& s, KeyCode key) {
  if (lengthAfterReplacing(s, 1) > s.maxLength) return;  // the buffer is full: refused
  replaceSelection(s, key);
  char* at = s.text + s.cursorIndex;
  if (s.cursorIndex == s.length) {
    at[1] = '\0';  // typing at the end, the usual case: nothing to move
  } else {
    std::memmove(at + 1, at, s.length - s.cursorIndex + 1);
  }
  *at = static_cast<char>(keyChar(key));
  ++s.length;
  ++s.cursorIndex;
  if (s.cursorColumn + 1 < s.width) {
    ++s.cursorColumn;
    placeCursor(s);
  } else {
    setViewStart(viewStart() + 1);
  }
  redraw(s);
}

// Whether typed characters would go straight onto the end of the text: no
// selection to replace, the cursor behind the last character and room for
// at least one more.
bool typesAtTheEnd(const EditSession& s) {
  return !selectionActive() && s.cursorIndex == s.length && s.length < s.maxLength;
}

// The characters already put behind the text (count of them, at most
// maxLength - length) become part of it, with the cursor and the view where
// insertCharacter would have left them one by one: the cursor walks right
// to the field's last cell, the view takes the rest.
// REQUIRES: typesAtTheEnd(s) held when the characters were put there.
void appendTyped(EditSession& s, std::size_t count) {
  assert(count > 0 && s.length + count <= s.maxLength);
  s.length += count;
  s.cursorIndex = s.length;
  s.text[s.length] = '\0';
  const std::size_t steps = std::min(count, s.width - 1 - s.cursorColumn);
  if (steps > 0) {
    s.cursorColumn += steps;
    placeCursor(s);
  }
  if (steps < count) setViewStart(viewStart() + (count - steps));
  redraw(s);
}

void paste(EditSession& s) {
  if (!editorState.clipboard) return;  // nothing was copied or cut yet
  const std::string& piece = *editorState.clipboard;
  if (lengthAfterReplacing(s, piece.size()) > s.maxLength) return;  // would not fit: refused
  if (selectionActive()) {
    s.cursorIndex = takeSelection(s.text, KEY_CTRL_V);
    s.length -= editorState.selLength;
  }
  insertText(s.text + s.cursorIndex, piece.c_str());
  s.length += piece.size();
  s.cursorIndex += piece.size();
  editorState.selActive = 0;
  if (viewStart() > s.cursorIndex) {
    setViewStart(s.cursorIndex);
    s.cursorColumn = 0;
  } else {
    s.cursorColumn = s.cursorIndex - viewStart();
    if (s.cursorColumn >= s.width) {
      setViewStart(viewStart() + s.cursorColumn - s.width + 1);
      s.cursorColumn = s.width - 1;
    }
  }
  redraw(s);
  placeCursor(s);
}

// Replaces the text by history entry n, cut to what the buffer takes.
void recall(EditSession& s, int n) {
  const char* entry = lineHistory.historyText;
  for (int skipped = 0; skipped < n; ++skipped) entry += std::strlen(entry) + 1;
  assert(entry < lineHistory.historyText + lineHistory.historyUsed);
  std::size_t length = std::min(std::strlen(entry), s.maxLength);
  std::memcpy(s.text, entry, length);
  s.text[length] = '\0';
  editorState.selActive = 0;
  s.length = length;
  cursorToEnd(s);
}

// Appends a line of length characters.  The oldest entries make room for it
// one by one; a line that the whole area cannot hold is left out and the
// stored entries stay.
void addToHistory(const char* line, std::size_t length) {
  if (length + 1 > kHistoryBytes) return;
  char* area = lineHistory.historyText;
  auto used = static_cast<std::size_t>(lineHistory.historyUsed);
  std::size_t dropped = 0;
  int droppedEntries = 0;
  while (used - dropped + length + 1 > kHistoryBytes) {
    dropped += std::strlen(area + dropped) + 1;
    ++droppedEntries;
  }
  std::memmove(area, area + dropped, used - dropped);
  used -= dropped;
  std::memcpy(area + used, line, length + 1);
  used += length + 1;
  lineHistory.historyUsed = static_cast<std::int16_t>(used);
  lineHistory.historyCount =
      static_cast<std::int16_t>(lineHistory.historyCount - droppedEntries + 1);
}

}  // namespace

namespace {

// startEdit, with the first drawing of the field deferred when asked.
// Inline, so that editLine builds its session in place.
inline EditSession beginEdit(char* text, std::size_t capacity, int width, bool secret, bool defer) {
  assert(capacity >= 1);
  EditSession s;
  s.text = text;
  s.maxLength = std::min(capacity - 1, kLongestText);
  // A field needs one cell for the cursor; in batch mode the cursor may stand
  // past the screen's last column and leave a caller nothing wider.
  s.width = static_cast<std::size_t>(std::max(width, 1));
  s.secret = secret;
  const platform::Console& console = platform::console();
  platform::CursorPos at = console.cursor();
  s.originColumn = at.column - 1;
  s.row = at.row;
  s.savedAttribute = console.cellAt(s.originColumn, s.row).attr;
  // A text longer than the editor can take is cut; this stays inside the
  // buffer because maxLength < capacity.  Most calls start empty.
  s.length = text[0] == '\0' ? 0 : strnlen(text, s.maxLength);
  text[s.length] = '\0';
  s.historyPosition = lineHistory.historyCount;
  setViewStart(0);
  editorState.selActive = 0;
  s.deferDraw = defer;
  redraw(s);
  return s;
}

}  // namespace

EditSession startEdit(char* text, std::size_t capacity, int width, bool secret) {
  return beginEdit(text, capacity, width, secret, false);
}

void feedKey(EditSession& s, KeyCode key, std::uint8_t shiftFlags) {
  if (key == 0) return;
  // No key that edits or moves has a character of 0x20 or above: such a key
  // types its character.
  if (keyChar(key) >= 0x20) {
    insertCharacter(s, key);
    return;
  }
  const bool tracked = isSelectionKey(key);
  int selectionChange = 0;
  if (tracked)
    selectionChange = trackSelection(shiftFlags, static_cast<std::uint16_t>(s.cursorIndex));

  switch (key) {
    case KEY_RIGHT:
      if (s.cursorIndex < s.length) moveRight(s);
      break;
    case KEY_LEFT:
      if (s.cursorIndex > 0) moveLeft(s);
      break;
    case KEY_HOME:
      if (viewStart() != 0) {
        setViewStart(0);
        redraw(s);
      }
      s.cursorIndex = 0;
      s.cursorColumn = 0;
      placeCursor(s);
      break;
    case KEY_END: cursorToEnd(s); break;
    case KEY_DELETE:
      if (selectionActive()) {
        removeSelection(s, key);
      } else if (s.cursorIndex < s.length) {
        removeAtCursor(s);
      }
      break;
    case KEY_BACKSPACE:
      // Over a selection Backspace takes the selected text and the character
      // in front of it.
      if (s.cursorIndex == 0) break;
      if (selectionActive()) {
        removeSelection(s, key);
        if (s.cursorIndex == 0) break;
      }
      moveLeft(s);
      removeAtCursor(s);
      break;
    // A secret text never reaches the clipboard: in secret mode Ctrl-C
    // copies nothing and Ctrl-X only removes the selection.
    case KEY_CTRL_C:
      if (selectionActive() && !s.secret) takeSelection(s.text, KEY_CTRL_C);
      break;
    case KEY_CTRL_X:
      if (selectionActive()) removeSelection(s, s.secret ? KEY_DELETE : KEY_CTRL_X);
      break;
    case KEY_CTRL_V: paste(s); break;
    case KEY_UP:
      if (s.historyPosition > 0) recall(s, --s.historyPosition);
      break;
    case KEY_DOWN:
      if (s.historyPosition < lineHistory.historyCount) {
        ++s.historyPosition;
        if (s.historyPosition == lineHistory.historyCount) {
          s.text[0] = '\0';
          s.length = 0;
          editorState.selActive = 0;
          cursorToEnd(s);
        } else {
          recall(s, s.historyPosition);
        }
      }
      break;
    case KEY_F3:
      if (lineHistory.historyCount > 0) {
        s.historyPosition = lineHistory.historyCount - 1;
        recall(s, s.historyPosition);
      }
      break;
    default:
      // Keys that type a character are inserted (Tab, Esc when it does not
      // end editing, Ctrl+letter codes); keys without one are ignored.  There
      // is no overwrite mode.
      if (keyChar(key) != 0) insertCharacter(s, key);
      break;
  }

  if (tracked) {
    trackSelection(shiftFlags, static_cast<std::uint16_t>(s.cursorIndex));
    if (selectionChange != 0) redraw(s);  // the highlight follows the cursor
  }
}

void finishEdit(EditSession& s) {
  // The field keeps its characters and gets back the attribute its first
  // cell had, with no highlight left in it.
  editorState.selActive = 0;
  if (s.cursorPending) {
    s.cursorPending = false;
    // The newline below takes the cursor to the start of the next row: a
    // cursor waiting to be placed on the field's row need not be.
    if (platform::console().cursor().row != s.row) moveCursorNow(s);
  }
  drawTextField(s.originColumn, s.row, static_cast<int>(s.width), s.savedAttribute,
                {s.text, s.length}, s.secret ? kSecretMask : '\0');
  platform::console().newline();
  if (!s.secret) addToHistory(s.text, s.length);
  setViewStart(0);
}

void drawPendingField(const EditSession& s) {
  if (s.cursorPending) {
    s.cursorPending = false;
    moveCursorNow(s);
  }
  if (!s.drawPending) return;
  s.drawPending = false;
  drawTextField(s.originColumn, s.row, static_cast<int>(s.width), ATTR_FIELD, {s.text, s.length},
                s.secret ? kSecretMask : '\0');
}

KeyCode editLine(char* text, std::size_t capacity, int width, const KeyCode* exitKeys,
                 bool secret) {
  EditSession session = beginEdit(text, capacity, width, secret, true);
  platform::Console& console = platform::console();
  const bool runsAllowed = !listsTypedKey(exitKeys);
  for (;;) {
    KeyCode key = 0;
    // Characters typed onto the end of the text, which is most of a line,
    // are taken as one run when the console has them waiting, together with
    // the key after them.  Keys taken so were waiting: the field is not
    // drawn for them.
    if (runsAllowed && typesAtTheEnd(session)) {
      const platform::TypedRun run =
          console.takeTypedRun(session.text + session.length, session.maxLength - session.length);
      if (run.count > 0) appendTyped(session, run.count);
      key = run.next;
    }
    if (key == 0) {
      // The field is drawn only when the next key is not already there; the
      // end of editing draws it in any case.
      if (!console.inputPending()) drawPendingField(session);
      key = console.readKey(platform::KeyWait::prompt);
    }
    // Exit keys end editing and are never acted on, even editing keys.
    if (key != 0 && isExitKey(key, exitKeys)) {
      finishEdit(session);
      return key;
    }
    feedKey(session, key, console.shiftFlags());
  }
}

}  // namespace tv
