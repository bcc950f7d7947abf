// The line editor's editing call, its key map, its view rules and the
// history.  Every change redraws the whole field through drawTextField; a
// cursor move that needs no scrolling only moves the cursor.  Characters
// typed onto the end of the text that a console has waiting are taken as one
// run.  The history is a fixed area with no allocation.
#include "console/editor.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "console/format.h"
#include "console/keys.h"
#include "console/text.h"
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

// The part of the text the field can show from the view start on, ended
// before a character that the field's last cell would cut in half.
std::string_view shownText(const EditSession& s) {
  const std::size_t reach = viewStart() + s.width;
  if (reach >= s.length) return {s.text, s.length};
  return {s.text, charBoundaryAtOrBefore(s.text, s.length, reach)};
}

void drawFieldNow(const EditSession& s, std::uint8_t attribute) {
  drawTextField(s.originColumn, s.row, static_cast<int>(s.width), attribute, shownText(s),
                s.secret ? kSecretMask : '\0');
}

void redraw(const EditSession& s) {
  if (s.deferDraw) {
    s.drawPending = true;
    return;
  }
  drawFieldNow(s, ATTR_FIELD);
}

// The bytes of the character at index, 1 at the end of the text (the cell
// the cursor takes there).
std::size_t cellsAt(const EditSession& s, std::size_t index) {
  return index < s.length ? charLengthAt(s.text, s.length, index) : 1;
}

// Moves the view so that the character at the cursor is whole in the field:
// back to the cursor when it starts right of it, forward by as few
// characters as needed when the cursor's character passes the field's end.
// Sets the cursor column.  Returns true when the view moved.
bool fitView(EditSession& s) {
  const std::size_t before = viewStart();
  std::size_t start = std::min(before, s.cursorIndex);
  const std::size_t end = s.cursorIndex + cellsAt(s, s.cursorIndex);
  if (end > start + s.width) {
    start = end - s.width;
    const std::size_t boundary = charBoundaryAtOrBefore(s.text, s.length, start);
    if (boundary < start) start = boundary + charLengthAt(s.text, s.length, boundary);
    // A field of one cell cannot hold a character of two: it shows the
    // cursor's character from its start.
    start = std::min(start, s.cursorIndex);
  }
  setViewStart(start);
  s.cursorColumn = s.cursorIndex - start;
  return start != before;
}

// After the cursor index changed: the view follows, the field is drawn when
// the view moved or the text changed, the cursor goes to its cell.
void follow(EditSession& s, bool textChanged) {
  if (fitView(s) || textChanged) redraw(s);
  placeCursor(s);
}

void moveRight(EditSession& s) {
  s.cursorIndex += charLengthAt(s.text, s.length, s.cursorIndex);
  follow(s, false);
}

void moveLeft(EditSession& s) {
  s.cursorIndex = previousCharStart(s.text, s.cursorIndex);
  follow(s, false);
}

void cursorToEnd(EditSession& s) {
  s.cursorIndex = s.length;
  follow(s, true);
}

// Takes the selection out of the text for key (only KEY_CTRL_X keeps it in
// the clipboard) and leaves the cursor at its lower end.
void removeSelection(EditSession& s, KeyCode key) {
  std::size_t lo = takeSelection(s.text, key);
  s.length -= editorState.selLength;
  s.cursorIndex = lo;
  follow(s, true);
}

// Removes the character at the cursor index.
void removeAtCursor(EditSession& s) {
  const std::size_t count = charLengthAt(s.text, s.length, s.cursorIndex);
  removeChars(s.text + s.cursorIndex, count);
  s.length -= count;
  follow(s, true);
}

// Replacing a selection with a typed character or a paste: the length the
// text would have.  Such a change is refused as a whole when this passes
// maxLength.
std::size_t lengthAfterReplacing(const EditSession& s, std::size_t added) {
  return s.length - (selectionActive() ? selectionSpan() : 0) + added;
}

// Removes an active selection for a typed key or a paste; the cursor goes
// to where it started.
void replaceSelection(EditSession& s, KeyCode key) {
  if (!selectionActive()) return;
  std::size_t lo = takeSelection(s.text, key);
  s.length -= editorState.selLength;
  s.cursorIndex = lo;
}

// Refuses count bytes that would make the text too long.  The first
// refusal of a burst of keys rings the bell and says so on a row of its
// own: the field's row ends as it is, the notice follows, and the prompt
// and the field are drawn again below it, so that the notice shows on a
// terminal that redraws only the cursor's row.
void refuseForLength(EditSession& s, std::size_t count) {
  platform::Console& console = platform::console();
  const bool first = !s.refusedInBurst;
  s.refusedBytes += count;
  s.refusedInBurst = true;
  if (!first) return;
  console.bell();
  std::vector<platform::Cell> prompt;
  for (int column = 0; column < s.originColumn; ++column) {
    prompt.push_back(console.cellAt(column, s.row));
  }
  drawFieldNow(s, s.savedAttribute);
  console.setCursor({1, s.row});
  console.newline();
  console.write(
      formatText(kFullLineNotice, {FormatArg::count(static_cast<std::int64_t>(s.maxLength))}));
  console.newline();
  s.row = console.cursor().row;
  console.putCells(0, s.row, prompt);
  drawFieldNow(s, ATTR_FIELD);
  moveCursorNow(s);
}

// Inserts a character of one or two bytes at the cursor, over the
// selection, when it fits.
void insertCharacter(EditSession& s, std::string_view bytes, KeyCode key) {
  if (lengthAfterReplacing(s, bytes.size()) > s.maxLength) {  // the buffer is full: refused
    refuseForLength(s, bytes.size());
    return;
  }
  replaceSelection(s, key);
  char* at = s.text + s.cursorIndex;
  if (s.cursorIndex == s.length) {
    at[bytes.size()] = '\0';  // typing at the end, the usual case: nothing to move
  } else {
    std::memmove(at + bytes.size(), at, s.length - s.cursorIndex + 1);
  }
  std::memcpy(at, bytes.data(), bytes.size());
  s.length += bytes.size();
  s.cursorIndex += bytes.size();
  follow(s, true);
}

// A typed character byte: the first byte of a two-byte character waits for
// the second, so that both go in as one.
void typeByte(EditSession& s, KeyCode key) {
  const auto byte = static_cast<char>(keyChar(key));
  if (isGbByte(keyChar(key))) {
    s.pendingLead = keyChar(key);
    return;
  }
  insertCharacter(s, {&byte, 1}, key);
}

// The lead byte that waits, followed by key's byte when that completes it.
// Returns true when key was taken with it.
bool takePendingLead(EditSession& s, KeyCode key) {
  if (s.pendingLead == 0) return false;
  const char pair[2] = {static_cast<char>(s.pendingLead), static_cast<char>(keyChar(key))};
  s.pendingLead = 0;
  if (isGbByte(keyChar(key))) {
    insertCharacter(s, {pair, 2}, key);
    return true;
  }
  insertCharacter(s, {pair, 1}, key);
  return false;
}

// Whether typed characters would go straight onto the end of the text: no
// selection to replace, no first half of a character waiting, the cursor
// behind the last character and room for at least one more.
bool typesAtTheEnd(const EditSession& s) {
  return !selectionActive() && s.pendingLead == 0 && s.cursorIndex == s.length &&
         s.length < s.maxLength;
}

// The characters already put behind the text (count of them, at most
// maxLength - length) become part of it, with the cursor and the view where
// typing them one by one would have left them.  A first half of a
// character at the run's end waits for its second, which is still to come.
// REQUIRES: typesAtTheEnd(s) held when the characters were put there.
void appendTyped(EditSession& s, std::size_t count) {
  assert(count > 0 && s.length + count <= s.maxLength);
  const std::size_t before = s.length;
  s.length += count;
  s.text[s.length] = '\0';
  const std::size_t last = s.length - 1;
  if (isGbByte(static_cast<unsigned char>(s.text[last])) && last >= before &&
      previousCharStart(s.text, s.length) == last) {
    s.pendingLead = static_cast<std::uint8_t>(s.text[last]);
    s.text[last] = '\0';
    s.length = last;
  }
  s.cursorIndex = s.length;
  follow(s, true);
}

void paste(EditSession& s) {
  if (!editorState.clipboard) return;  // nothing was copied or cut yet
  const std::string& piece = *editorState.clipboard;
  if (lengthAfterReplacing(s, piece.size()) > s.maxLength) {  // would not fit: refused
    refuseForLength(s, piece.size());
    return;
  }
  if (selectionActive()) {
    s.cursorIndex = takeSelection(s.text, KEY_CTRL_V);
    s.length -= editorState.selLength;
  }
  insertText(s.text + s.cursorIndex, piece.c_str());
  s.length += piece.size();
  s.cursorIndex += piece.size();
  editorState.selActive = 0;
  follow(s, true);
}

// Cuts the text from index from to index to into the clipboard (in secret
// mode only removes it: a secret text never reaches the clipboard); the
// cursor goes to from.
void cutRange(EditSession& s, std::size_t from, std::size_t to) {
  editorState.selActive = 0;
  if (from >= to) return;
  if (!s.secret) {
    try {
      editorState.clipboard.emplace(s.text + from, to - from);
    } catch (const std::bad_alloc&) {
      editorState.clipboard.reset();
    }
  }
  removeChars(s.text + from, to - from);
  s.length -= to - from;
  s.cursorIndex = from;
  follow(s, true);
}

// Where the word before the cursor starts: blanks before the cursor are
// passed over, then everything up to the next blank to the left.
std::size_t wordStartBefore(const EditSession& s) {
  std::size_t at = s.cursorIndex;
  const auto blankBefore = [&s](std::size_t i) {
    return s.text[i - 1] == ' ' || s.text[i - 1] == '\t';
  };
  while (at > 0 && blankBefore(at)) at = previousCharStart(s.text, at);
  while (at > 0 && !blankBefore(at)) at = previousCharStart(s.text, at);
  return at;
}

// The row's cells in front of the field: the prompt, drawn again where the
// line is drawn again.
platform::Row promptCells(const EditSession& s) {
  platform::Row cells;
  const platform::Console& console = platform::console();
  for (int column = 0; column < s.originColumn; ++column)
    cells.push_back(console.cellAt(column, s.row));
  return cells;
}

// Draws the prompt and the field on the cursor's row, which becomes the
// field's row.
void drawLineAgain(EditSession& s, const platform::Row& prompt) {
  platform::Console& console = platform::console();
  s.row = console.cursor().row;
  console.putCells(0, s.row, prompt);
  s.savedAttribute = console.cellAt(s.originColumn, s.row).attr;
  const bool deferred = s.deferDraw;
  s.deferDraw = false;
  drawFieldNow(s, ATTR_FIELD);
  moveCursorNow(s);
  s.deferDraw = deferred;
}

// Ctrl-L: the row is shown blank with the cursor at its start, the screen
// is cleared, and the prompt and the line are drawn again.
void clearAndRedraw(EditSession& s) {
  platform::Console& console = platform::console();
  const platform::Row prompt = promptCells(s);
  drawField(0, s.row, platform::kScreenColumns, platform::kPlainAttribute, nullptr);
  console.setCursor({1, s.row});
  if (s.keys->clearScreen != nullptr) {
    console.flush();
    s.keys->clearScreen();
  }
  drawLineAgain(s, prompt);
}

// The candidates below the line, in columns, then the prompt and the line
// again on the row after them.
void listCandidates(EditSession& s, std::vector<std::string> candidates) {
  platform::Console& console = platform::console();
  const platform::Row prompt = promptCells(s);
  drawFieldNow(s, s.savedAttribute);
  console.setCursor({s.originColumn + 1 + static_cast<int>(s.cursorColumn), s.row});
  console.newline();
  std::size_t widest = 0;
  for (const std::string& name : candidates) widest = std::max(widest, name.size());
  const std::size_t columnWidth = widest + 2;
  const std::size_t perRow = std::max<std::size_t>(
      1, static_cast<std::size_t>(platform::kScreenColumns - 1) / columnWidth);
  const std::size_t rows = (candidates.size() + perRow - 1) / perRow;
  for (std::size_t r = 0; r < rows; ++r) {
    std::string line;
    for (std::size_t c = 0; c < perRow; ++c) {
      // Down the columns first, as ls lists names.
      const std::size_t i = c * rows + r;
      if (i >= candidates.size()) break;
      line += candidates[i];
      if ((c + 1) * rows + r < candidates.size())
        line.resize(line.size() + columnWidth - candidates[i].size(), ' ');
    }
    console.write(line);
    console.newline();
  }
  drawLineAgain(s, prompt);
}

// ASCII letters folded, so that names that differ in case share a start.
char folded(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

// The bytes every candidate starts with (letters in any case), as the first
// one spells them, ended on a character boundary.
std::string commonStart(const std::vector<std::string>& candidates) {
  std::string common = candidates.front();
  for (const std::string& name : candidates) {
    std::size_t n = 0;
    while (n < common.size() && n < name.size() && folded(common[n]) == folded(name[n])) ++n;
    common.resize(n);
  }
  common.resize(charBoundaryAtOrBefore(common.data(), candidates.front().size(), common.size()));
  return common;
}

// Tab at a prompt that completes.
void completeWord(EditSession& s, bool secondTab) {
  Completion found = s.keys->complete(std::string_view(s.text, s.length), s.cursorIndex);
  if (found.candidates.empty() || found.wordStart > s.cursorIndex) return;
  editorState.selActive = 0;
  const std::string_view word(s.text + found.wordStart, s.cursorIndex - found.wordStart);
  std::string replacement = commonStart(found.candidates);
  const bool single = found.candidates.size() == 1;
  if (single && found.closeWord && (s.cursorIndex == s.length || s.text[s.cursorIndex] != ' '))
    replacement += ' ';
  if (replacement.size() > word.size() ||
      (replacement.size() == word.size() && replacement != word)) {
    if (s.length - word.size() + replacement.size() > s.maxLength) return;  // would not fit
    removeChars(s.text + found.wordStart, word.size());
    insertText(s.text + found.wordStart, replacement.c_str());
    s.length = s.length - word.size() + replacement.size();
    s.cursorIndex = found.wordStart + replacement.size();
    follow(s, true);
    return;
  }
  if (!single && secondTab) listCandidates(s, std::move(found.candidates));
}

// Whether key, which types a character no editing key has taken, is a
// control key that the prompt's line keys refuse: any control character but
// Tab, which keeps its character where it does not complete.
bool refusesControlKey(const EditSession& s, KeyCode key) {
  if (s.keys == nullptr || !s.keys->lineKeys) return false;
  const std::uint8_t ch = keyChar(key);
  return ch < 0x20 && ch != '\t';
}

// The prompt's line keys; returns true when key was one of them.
bool lineKey(EditSession& s, KeyCode key) {
  switch (key) {
    case KEY_CTRL_A:
      editorState.selActive = 0;
      s.cursorIndex = 0;
      follow(s, true);
      return true;
    case KEY_CTRL_E:
      editorState.selActive = 0;
      cursorToEnd(s);
      return true;
    case KEY_CTRL_U: cutRange(s, 0, s.cursorIndex); return true;
    case KEY_CTRL_K: cutRange(s, s.cursorIndex, s.length); return true;
    case KEY_CTRL_W: cutRange(s, wordStartBefore(s), s.cursorIndex); return true;
    case KEY_CTRL_D:
      if (selectionActive()) {
        removeSelection(s, KEY_DELETE);
      } else if (s.cursorIndex < s.length) {
        removeAtCursor(s);
      }
      return true;
    case KEY_CTRL_L: clearAndRedraw(s); return true;
    default: return false;
  }
}

// Replaces the text by history entry n, cut to what the buffer takes.
void recall(EditSession& s, int n) {
  const char* entry = lineHistory.historyText;
  for (int skipped = 0; skipped < n; ++skipped) entry += std::strlen(entry) + 1;
  assert(entry < lineHistory.historyText + lineHistory.historyUsed);
  std::size_t length = std::strlen(entry);
  if (length > s.maxLength) length = charBoundaryAtOrBefore(entry, length, s.maxLength);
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

void rememberLine(const char* line, std::size_t length) { addToHistory(line, length); }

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

KeyCode promptKey(const EditSession& s, KeyCode key) {
  const bool lineKeys = s.keys != nullptr && s.keys->lineKeys;
  if (key == KEY_CTRL_D && lineKeys && s.length == 0 && s.pendingLead == 0) return s.keys->ctrlDEnds;
  // Ctrl-C copies a selection; without one it drops the line, as in the
  // shells people know.
  if (key == KEY_CTRL_C && lineKeys && !selectionActive()) return KEY_ESC;
  return key;
}

void feedKey(EditSession& s, KeyCode key, std::uint8_t shiftFlags) {
  if (key == 0) return;
  const bool secondTab = s.lastKeyWasTab;
  s.lastKeyWasTab = false;
  if (takePendingLead(s, key)) return;
  // No key that edits or moves has a character of 0x20 or above: such a key
  // types its character.
  if (keyChar(key) >= 0x20) {
    typeByte(s, key);
    return;
  }
  if (s.keys != nullptr) {
    if (key == KEY_TAB && s.keys->complete != nullptr) {
      completeWord(s, secondTab);
      s.lastKeyWasTab = true;
      return;
    }
    if (s.keys->lineKeys && lineKey(s, key)) return;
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
      // is no overwrite mode.  With the line keys a control character that
      // has no meaning here is refused with the bell instead: it would show
      // as a glyph, or hide in a password.
      if (keyChar(key) == 0) break;
      if (refusesControlKey(s, key)) {
        platform::console().bell();
        break;
      }
      typeByte(s, key);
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
  // A first half of a character that waits goes in as it is.
  if (s.pendingLead != 0) {
    const char lead = static_cast<char>(s.pendingLead);
    s.pendingLead = 0;
    insertCharacter(s, {&lead, 1}, 0);
  }
  if (s.cursorPending) {
    s.cursorPending = false;
    // The newline below takes the cursor to the start of the next row: a
    // cursor waiting to be placed on the field's row need not be.
    if (platform::console().cursor().row != s.row) moveCursorNow(s);
  }
  drawFieldNow(s, s.savedAttribute);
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
  drawFieldNow(s, ATTR_FIELD);
}

KeyCode editLine(char* text, std::size_t capacity, int width, const KeyCode* exitKeys,
                 bool secret) {
  return editLine(text, capacity, width, exitKeys, secret, nullptr);
}

KeyCode editLine(char* text, std::size_t capacity, int width, const KeyCode* exitKeys, bool secret,
                 const PromptKeys* keys) {
  EditSession session = beginEdit(text, capacity, width, secret, true);
  session.keys = keys;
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
      // end of editing draws it in any case.  A wait for a key ends a burst.
      if (!console.inputPending()) {
        drawPendingField(session);
        session.refusedInBurst = false;
      }
      key = console.readKey(platform::KeyWait::prompt);
    }
    key = promptKey(session, key);
    // The Enter of a paste that did not fit waits for one pressed anew.
    if (key == KEY_ENTER && session.refusedInBurst) {
      console.bell();
      continue;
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
