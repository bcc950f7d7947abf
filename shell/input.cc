// The shell's input line and its helpers.
#include "shell/input.h"

#include <cstring>

#include "console/editor.h"
#include "platform/platform.h"
#include "shell/history.h"

namespace tv {

const KeyCode kInputKeys[] = {KEY_F1, KEY_F10, KEY_F9, KEY_F8, KEY_ENTER, KEY_ALT_X, KEY_ESC, 0};
const KeyCode kAnswerKeys[] = {KEY_ENTER, KEY_ALT_X, KEY_ESC, 0};
const KeyCode kQuitKeys[] = {KEY_ALT_X, 0};
const KeyCode kCancelKeys[] = {KEY_ALT_X, KEY_ESC, 0};

InputState inputState;

void resetInputState() { inputState = InputState{}; }

KeyCode keyInList(KeyCode key, const KeyCode* list) {
  for (; *list != 0; ++list) {
    if (*list == key) return *list;
  }
  return 0;
}

KeyCode readLine(char* buffer, std::size_t capacity, const char* prompt, const KeyCode* exitKeys,
                 bool secret) {
  auto& console = platform::console();
  if (prompt != nullptr) console.write(prompt);
  buffer[0] = '\0';
  // Columns count from 1, so the field runs to the end of an 80-column row.
  // A terminal moves the cursor to the next row once a prompt fills the
  // last column; a batch row does not wrap, and the field gets the cells
  // the wrapped row would have left.
  constexpr int kColumns = platform::kScreenColumns;
  int column = console.cursor().column;
  if (column > kColumns) column = (column - 1) % kColumns + 1;
  int width = kColumns + 1 - column;
  const bool commandPrompt =
      exitKeys == kInputKeys && (prompt == nullptr || *prompt == '\0') && !secret;
  const PromptKeys* keys =
      commandPrompt ? inputState.commandPromptKeys : inputState.answerPromptKeys;
  KeyCode key = editLine(buffer, capacity, width, exitKeys, secret, keys);
  if (commandPrompt && key == KEY_ENTER && inputState.keepsHistory) noteEnteredLine(buffer);
  return key;
}

std::size_t trimLine(char* text) {
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  std::size_t length = std::strlen(text);
  std::size_t start = 0;
  while (start < length && isBlank(text[start])) ++start;
  if (start == length) {
    text[0] = '\0';
    return 0;
  }
  if (text[start] == '"') ++start;
  std::size_t end = length;
  while (end > start && isBlank(text[end - 1])) --end;
  if (end > start && text[end - 1] == '"') --end;
  if (end <= start) {
    text[0] = '\0';
    return 0;
  }
  std::size_t kept = end - start;
  if (start > 0) std::memmove(text, text + start, kept);
  text[kept] = '\0';
  return kept;
}

void freshLine() {
  auto& console = platform::console();
  if (console.cursor().column > 1) console.newline();
}

}  // namespace tv
