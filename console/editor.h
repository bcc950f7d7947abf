// The line editor: one row of input at the cursor with a horizontal view,
// Shift selection, a clipboard and a history shared by all calls.  editLine
// is the whole editing call; below it, the same call as a feed-one-key state
// machine (startEdit, feedKey, finishEdit) that draws only through
// drawTextField and the cursor.  The prompt texts and the exit-key lists
// belong to callers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "platform/console.h"

namespace tv {

// What the editor says of keys refused because the line is full: the most
// it takes.
inline constexpr char kFullLineNotice[] =
    "  ** The line takes at most %ld bytes: what was typed past them is not taken.";

// Bytes of the history area.
inline constexpr std::size_t kHistoryBytes = 380;
// What secret mode shows for every character of the text.
inline constexpr char kSecretMask = '*';

// The lines entered so far, one instance for the whole run.  The entries sit
// in historyText as consecutive zero-terminated strings, oldest first; entry
// n begins right after the n-th zero byte.  historyUsed <= kHistoryBytes.
struct LineHistory {
  char historyText[kHistoryBytes] = {};
  std::int16_t historyUsed = 0;   // bytes in use, each entry's zero included
  std::int16_t historyCount = 0;  // number of entries
};

extern LineHistory lineHistory;

// Empties the history (for tests).
void resetLineHistory();

// Adds a line of length characters to the history, as the end of an
// editing call does: the oldest entries make room for it; a line that the
// whole area cannot hold is left out.
void rememberLine(const char* line, std::size_t length);

// What Tab can make of the word before the cursor (see PromptKeys).
struct Completion {
  std::size_t wordStart = 0;            // where that word starts in the text
  std::vector<std::string> candidates;  // the whole words it can become
  bool closeWord = false;               // a single candidate gets a blank behind it
};

// Keys a prompt adds to the editing keys, as the shells people know have
// them.  Without them (a null PromptKeys) Tab and the control keys type
// their characters.
struct PromptKeys {
  // Tab completes the word before the cursor with what this gives for the
  // text and the cursor index: a single candidate replaces the word, several
  // their longest common beginning; a second Tab in a row lists them below
  // the line.  Null: Tab types its character.
  Completion (*complete)(std::string_view text, std::size_t cursor) = nullptr;
  // Ctrl-A and Ctrl-E go to the start and the end, Ctrl-U cuts to the start,
  // Ctrl-K to the end, Ctrl-W the word before the cursor (all into the
  // clipboard, except in secret mode), Ctrl-D removes the character at the
  // cursor and on an empty line ends editing as ctrlDEnds, Ctrl-C without a
  // selection ends editing as KEY_ESC (with one it copies, as everywhere),
  // Ctrl-L clears the screen and draws the line again.  Any other key that
  // would type a control character (below 0x20, Tab excepted) sounds the
  // bell and types nothing.
  bool lineKeys = false;
  // Ctrl-L, once the cursor's row has been shown blank: clears the terminal.
  // Null: Ctrl-L only draws the line again.
  void (*clearScreen)() = nullptr;
  // What Ctrl-D on an empty line ends editing as: KEY_ALT_X at the command
  // prompt, where it ends the program as the end of input does; KEY_ESC at
  // a prompt that asks for an answer, where it cancels.
  KeyCode ctrlDEnds = KEY_ALT_X;
};

// Reads one line into text, in a field of width cells that starts at the
// cursor, until a key of exitKeys is pressed; returns that key.  The text the
// buffer holds at entry is shown and edited; the cursor starts in front of
// it.  On return text holds the final line, the field's cells have the
// attribute back that the field's first cell had at entry (the characters
// stay), a newline has been written, and the line has been added to the
// history unless secret is set.  In secret mode every character shows as
// kSecretMask.
// The editor never writes past the buffer: a character or a paste that would
// make the text longer than capacity - 1 is refused as a whole, with the
// bell and a notice on a row of its own, after which the prompt's cells and
// the field are drawn again on the next row; an Enter that comes in the
// same burst of keys (the rest of a paste) is refused too, so that the user
// sees that something was not taken before the line runs.  A recalled history entry is cut to capacity - 1 characters.  A width below 1 is taken
// as 1.  Keys are read with KeyWait::prompt, so callers list KEY_ALT_X among
// the exit keys: it is what a console answers once its input has ended.
// REQUIRES: capacity >= 1; text is zero-terminated within capacity bytes;
// exitKeys is ended by 0; a console is installed; no other editLine call is
// running.
KeyCode editLine(char* text, std::size_t capacity, int width, const KeyCode* exitKeys, bool secret);

// editLine with the keys a prompt adds (null: none).
// REQUIRES: as for editLine; with keys->lineKeys, exitKeys contains
// keys->ctrlDEnds and KEY_ESC.
KeyCode editLine(char* text, std::size_t capacity, int width, const KeyCode* exitKeys, bool secret,
                 const PromptKeys* keys);

// ---- The editing call as a state machine ----

// One editing call in progress.  The view start and the selection live in
// editorState (console/writer.h).  Invariant: cursorColumn == cursorIndex -
// editorState.viewStart < width, and cursorIndex <= length <= maxLength.
// The cursor, the view start and the selection's ends stand on character
// boundaries: a two-byte GB2312 character is moved over, removed and shown
// as one (console/text.h); the view shows no half of one at either end.
struct EditSession {
  char* text = nullptr;              // the caller's buffer; must stay live for the call
  std::size_t maxLength = 0;         // the longest text the buffer takes
  std::size_t width = 1;             // cells of the field
  bool secret = false;               // mask the text, keep it out of the history
  int originColumn = 0;              // 0-based screen column of the field's first cell
  int row = 1;                       // 1-based screen row of the field
  std::uint8_t savedAttribute = 0;   // attribute of the first cell at entry
  std::size_t length = 0;            // length of the text
  std::size_t cursorIndex = 0;       // the next character goes in front of this index
  std::size_t cursorColumn = 0;      // the cursor's cell inside the field
  int historyPosition = 0;           // entry recalled last; historyCount when none
  const PromptKeys* keys = nullptr;  // what the prompt adds to the keys; none when null
  // The first byte of a two-byte character typed, kept until the second
  // comes, so that the text never holds half a character at the cursor.
  std::uint8_t pendingLead = 0;
  bool lastKeyWasTab = false;  // the key before was a Tab (a second one lists)
  // Bytes refused since editing began because the text would have passed
  // maxLength; a notice says so (kFullLineNotice) above the field.
  std::size_t refusedBytes = 0;
  // A key was refused for the length and no key has been waited for since
  // (a paste): an Enter that comes in the same burst does not end the line.
  bool refusedInBurst = false;
  // When set, changes mark the field for drawing (and the cursor for
  // placing) instead of drawing it; drawPendingField then draws it once.
  // editLine sets it, so that keys that are already waiting (a paste, piped
  // input) cost no redraw each.
  bool deferDraw = false;
  mutable bool drawPending = false;
  mutable bool cursorPending = false;
};

// Starts editing text at the cursor: the field is drawn, the cursor stays on
// its first cell.  Arguments as for editLine.
[[nodiscard]] EditSession startEdit(char* text, std::size_t capacity, int width, bool secret);

// Acts on one key that is not an exit key, with the shift flags read with it.
// Keys that cannot act are ignored.
void feedKey(EditSession& session, KeyCode key, std::uint8_t shiftFlags);

// The key that editing sees for key: with the prompt's line keys, Ctrl-D
// on an empty line is the prompt's ctrlDEnds and Ctrl-C without a
// selection KEY_ESC; every other key is itself.
[[nodiscard]] KeyCode promptKey(const EditSession& session, KeyCode key);

// Draws the field and places the cursor when a deferred change is waiting
// to be shown.
void drawPendingField(const EditSession& session);

// Ends editing: restores the field's attribute, writes the newline, adds the
// line to the history unless secret, and clears the view and the selection.
void finishEdit(EditSession& session);

}  // namespace tv
