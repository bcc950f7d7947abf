// The shell's input line and its small helpers: readLine prompts and runs
// the line editor on the one shared input buffer, trimLine cuts blanks and a
// pair of quotes, keyInList tests a key against a 0-ended list, freshLine
// starts a new row unless the cursor is at its start.
#pragma once

#include <cstddef>
#include <string>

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
  // The length of the last line readLine refused as longer than its
  // buffer takes; 0 when none is waiting to be reported.
  std::size_t refusedLength = 0;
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
// shows masked, stays out of the history and is left nowhere but in buffer:
// the line read for it and what the console keeps of it are wiped.  At the command prompt the
// keys of inputState apply, and a line ended with Enter is noted for the
// lasting history when inputState says so; at the other prompts the keys
// of inputState.answerPromptKeys.  Where lines come whole, the line is
// read whole: one that does not fit the buffer is refused, so that no part
// of it is taken for the whole: the call returns KEY_ESC with the buffer
// empty and inputState.refusedLength set (reportRefusedLine in
// shell/messages.h tells the user).
// REQUIRES: buffer holds capacity bytes; exitKeys contains KEY_ENTER,
// KEY_ESC and KEY_ALT_X.
KeyCode readLine(char* buffer, std::size_t capacity, const char* prompt, const KeyCode* exitKeys,
                 bool secret);

// True when the console hands lines over whole (batch input, -c): a line
// is read whole, whatever its length, and a question reads its answer as a
// line.  False at a terminal, where keys come one at a time.
[[nodiscard]] bool linesComeWhole();

// From a console that hands lines over whole: the next line as the line
// editor would leave it.  Backspace (0x08 or 0x7F) takes back the character
// before it (both bytes of a GB2312 character), NUL bytes are dropped,
// every other byte stays.  Returns KEY_ENTER for a line (the last one may
// lack its line end), KEY_ESC for a line abandoned with Esc, KEY_ALT_X when
// the input has ended.
// REQUIRES: linesComeWhole().
KeyCode readWholeLine(std::string& line);

// Shows line after the cursor as the editor leaves a line it ends (masked
// with kSecretMask in secret mode), then a newline.
void echoLine(const std::string& line, bool secret);

// readLine for a line with no limit but memory.  Where lines come whole it
// writes prompt, reads the line whole and echoes it (echo false: shows
// nothing of it, as -q wants); Esc ends it as KEY_ESC and the end of the
// input as KEY_ALT_X.  At a terminal it is readLine on a field of
// kLineBufferSize bytes.
// REQUIRES: exitKeys contains KEY_ENTER, KEY_ESC and KEY_ALT_X.
KeyCode readLineText(std::string& line, const char* prompt, const KeyCode* exitKeys, bool secret,
                     bool echo = true);

// Trims text in place: leading and trailing blanks and tabs, then one '"' at
// the start and one at the end (each on its own).  Returns the new length.
std::size_t trimLine(char* text);

// Writes a newline unless the cursor is in column 1.
void freshLine();

}  // namespace tv
