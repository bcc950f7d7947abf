// The shell's input line and its small helpers: readLine prompts and runs
// the line editor on the one shared input buffer, trimLine cuts blanks and a
// pair of quotes, keyInList tests a key against a 0-ended list, freshLine
// starts a new row unless the cursor is at its start.
#pragma once

#include <cstddef>

#include "console/editor.h"
#include "console/keys.h"

namespace tv {

// Size of the input line, terminator included.
inline constexpr std::size_t kLineBufferSize = 396;

// Key lists, each ended by 0.
extern const KeyCode kInputKeys[];   // F1 F10 F9 F8 Enter Alt-X Esc: the shell prompts
extern const KeyCode kAnswerKeys[];  // Enter Alt-X Esc: password and record prompts
extern const KeyCode kQuitKeys[];    // Alt-X
extern const KeyCode kCancelKeys[];  // Alt-X Esc

// What the prompts add at a terminal, one instance for the whole run.  The
// command prompt is readLine with kInputKeys and an empty prompt; the
// others (the command-file prompt, the address, value and password
// prompts) get the line keys without completion: Tab types its character
// there.
struct InputState {
  // The one input line of the shell.  The prompt loop, the password prompt
  // and the record prompt all read into it.
  char lineBuffer[kLineBufferSize] = {};
  // Tab completion and the line keys at the command prompt
  // (console/editor.h); null in batch, where every key types what it always
  // typed.
  const PromptKeys* commandPromptKeys = nullptr;
  // The line keys at every other prompt, with Ctrl-D on an empty line a
  // cancel; null in batch.
  const PromptKeys* answerPromptKeys = nullptr;
  // Lines entered at the command prompt go to the lasting history
  // (shell/history.h).
  bool keepsHistory = false;
  // A new password is asked for twice, since nobody sees what was typed (at
  // a terminal; a script gives it once).
  bool confirmsPasswords = false;
};

extern InputState inputState;

// Puts inputState back to its start-of-run value (for tests).
void resetInputState();

// The list element equal to key, or 0 when the list's end comes first.
[[nodiscard]] KeyCode keyInList(KeyCode key, const KeyCode* list);

// Writes prompt (plain text, not a format) at the cursor, empties buffer and
// edits it in a field that runs from the cursor to the end of the 80-column
// row (on a row that does not wrap, as far as the row the cursor would have
// wrapped to), until a key of exitKeys; returns that key.  In secret mode the text
// shows masked and stays out of the history.  At the command prompt the
// keys of inputState apply, and a line ended with Enter is noted for the
// lasting history when inputState says so; at the other prompts the keys
// of inputState.answerPromptKeys.
// REQUIRES: buffer holds capacity bytes; exitKeys contains KEY_ALT_X.
KeyCode readLine(char* buffer, std::size_t capacity, const char* prompt, const KeyCode* exitKeys,
                 bool secret);

// Trims text in place: leading and trailing blanks and tabs, then one '"' at
// the start and one at the end (each on its own).  Returns the new length.
std::size_t trimLine(char* text);

// Writes a newline unless the cursor is in column 1.
void freshLine();

}  // namespace tv
