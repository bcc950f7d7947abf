// The shell's input line and its helpers.
#include "shell/input.h"

#include <cstring>
#include <string>

#include "console/editor.h"
#include "console/text.h"
#include "platform/platform.h"
#include "platform/secret.h"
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

bool linesComeWhole() { return platform::console().readsWholeLines(); }

KeyCode readWholeLine(std::string& line) {
  const platform::LineEnd end = platform::console().readWholeLine(line);
  // Backspace and NUL bytes are rare: a line without them is kept as read.
  if (line.find_first_of(std::string_view("\b\x7f\0", 3)) != std::string::npos) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const char ch = line[i];
      if (ch == '\b' || ch == '\x7f') {
        if (kept > 0) kept = previousCharStart(line.data(), kept);
      } else if (ch != '\0') {
        line[kept++] = ch;
      }
    }
    line.resize(kept);
  }
  switch (end) {
    case platform::LineEnd::enter: return KEY_ENTER;
    case platform::LineEnd::escape: return KEY_ESC;
    case platform::LineEnd::inputEnded: break;
  }
  return KEY_ALT_X;
}

void echoLine(const std::string& line, bool secret) {
  auto& console = platform::console();
  const platform::CursorPos at = console.cursor();
  std::string masked;
  if (secret) {
    for (std::size_t i = 0; i < line.size(); i += charLengthAt(line.data(), line.size(), i)) {
      masked += kSecretMask;
    }
  }
  const std::string& shown = secret ? masked : line;
  // The cells take the bytes as they are, control bytes too, as the
  // editor's field shows them.
  console.putText(at.column - 1, at.row, shown, console.cellAt(at.column - 1, at.row).attr, 0,
                  platform::Cell{});
  console.setCursor({at.column + static_cast<int>(shown.size()), at.row});
  console.newline();
}

KeyCode readLineText(std::string& line, const char* prompt, const KeyCode* exitKeys, bool secret,
                     bool echo) {
  if (!linesComeWhole()) {
    char buffer[kLineBufferSize];
    const KeyCode key = readLine(buffer, sizeof buffer, prompt, exitKeys, secret);
    line = buffer;
    if (secret) platform::wipeBytes(buffer, sizeof buffer);
    return key;
  }
  auto& console = platform::console();
  if (prompt != nullptr) console.write(prompt);
  const KeyCode key = readWholeLine(line);
  if (echo) echoLine(key == KEY_ALT_X ? std::string() : line, secret);
  return key;
}

KeyCode readLine(char* buffer, std::size_t capacity, const char* prompt, const KeyCode* exitKeys,
                 bool secret) {
  auto& console = platform::console();
  if (linesComeWhole()) {
    std::string line;
    KeyCode key = readLineText(line, prompt, exitKeys, secret);
    buffer[0] = '\0';
    if (line.size() >= capacity) {
      inputState.refusedLength = line.size();
      key = KEY_ESC;
    } else {
      std::memcpy(buffer, line.data(), line.size());
      buffer[line.size()] = '\0';
    }
    // A secret line is left only in the caller's buffer.
    if (secret) {
      platform::wipeString(line);
      console.forgetLastLine();
    }
    return key;
  }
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
  if (secret) console.forgetLastLine();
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
