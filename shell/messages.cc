// Messages: statusCode, the message table, the standard printer with its
// y/n/Esc answer wait, the formatted and notice forms built on it, and the
// container open's diagnosis of files that are some other kind of file.
#include "shell/messages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "console/format.h"
#include "console/keys.h"
#include "console/writer.h"
#include "platform/platform.h"
#include "shell/input.h"

namespace tv {

StatusCode statusCode = kStatusOk;
MessageState messageState;

namespace {

// Answer keys, each list ended by 0.  The codes are exact, so shifted
// letters (Caps Lock) do not answer.
const KeyCode kYesNoEscKeys[] = {KEY_ANSWER_YES, KEY_ANSWER_NO, KEY_ESC, 0};
const KeyCode kYesNoEscAllKeys[] = {KEY_ANSWER_YES, KEY_ANSWER_NO, KEY_ESC, KEY_ANSWER_ALL, 0};

// Attribute of the two marks before a notice: red on black.
constexpr std::uint8_t kNoticeAttribute = 4;

// The most of message entry 12 that is read, and the largest entry count
// it may give (the count sizes the pattern list).
constexpr std::size_t kPatternSettingLength = 127;
constexpr std::size_t kMaxPatternEntries = 32767;

char print(const char* text, const char* preText, std::uint16_t flags) {
  return activePrinter()(text, preText, flags);
}

// Reads text as a decimal count: an optional sign, then digits up to the
// first other character.  A negative number or no digits give 0, values
// above the limit give the limit.
std::size_t readCount(const char* text, std::size_t limit) {
  if (*text == '-') return 0;
  if (*text == '+') ++text;
  std::size_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = std::min(limit, value * 10 + static_cast<std::size_t>(*text - '0'));
  }
  return value;
}

}  // namespace

void resetMessageState() {
  messageState = MessageState{};
  statusCode = kStatusOk;
}

MessagePrinter activePrinter() {
  return messageState.messagePrinter != nullptr ? messageState.messagePrinter
                                                : standardMessagePrinter;
}

const char* messageText(std::size_t index) { return messageState.messageTable.text(index); }

char standardMessagePrinter(const char* text, const char* preText, std::uint16_t flags) {
  platform::Console& console = platform::console();
  if (preText != nullptr) {
    console.write(preText);
    console.newline();
  }
  if (text != nullptr) console.write(text);
  if ((flags & MSG_WAIT) == 0) copyFailure(preText, text != nullptr ? text : "", false);
  char answer = kAnswerNone;
  if ((flags & MSG_WAIT) != 0) {
    const KeyCode* answers = (flags & MSG_YES_NO) != 0 ? kYesNoEscKeys : kYesNoEscAllKeys;
    // Input that has ended for good answers Esc, so the wait always ends.
    KeyCode key = 0;
    do {
      key = console.readKey(platform::KeyWait::answer);
    } while (keyInList(key, answers) == 0);
    answer = key == KEY_ESC ? kAnswerEsc : static_cast<char>(keyChar(key) | 0x20);
  }
  if ((flags & MSG_NEWLINE) != 0) console.newline();
  return answer;
}

char showMessage(const char* argument, const char* format, std::uint16_t flags) {
  std::string text = formatText(format != nullptr ? format : "", {FormatArg::text(argument)});
  return print(text.c_str(), nullptr, flags);
}

char showMessage(std::int32_t argument, const char* format, std::uint16_t flags) {
  std::string text = formatText(format != nullptr ? format : "", {FormatArg::number32(argument)});
  return print(text.c_str(), nullptr, flags);
}

void showNotice(const char* text) {
  freshLine();
  platform::Console& console = platform::console();
  // Blank cells at columns 2 and 3; the two asterisks below take their colour.
  drawField(2, console.cursor().row, 2, kNoticeAttribute, nullptr);
  console.write("  ** ");
  if (text != nullptr) console.write(text);
  copyFailure(nullptr, text != nullptr ? text : "", true);
}

void copyFailure(const char* preText, std::string_view text, bool notice) {
  if (!messageState.copyFailures) return;
  std::string copy;
  auto addLines = [&copy](std::string_view lines) {
    while (!lines.empty()) {
      const std::size_t end = std::min(lines.find('\n'), lines.size());
      const std::string_view line = lines.substr(0, end);
      if (!line.empty()) {
        copy += messageState.place;
        copy += line;
        copy += '\n';
      }
      lines.remove_prefix(std::min(end + 1, lines.size()));
    }
  };
  if (preText != nullptr) addLines(preText);
  addLines(text);
  if (copy.empty()) return;
  if (messageState.holds > 0) {
    messageState.held.push_back({std::move(copy), notice || messageState.failing});
    return;
  }
  if (notice || messageState.failing || !succeeded(statusCode)) {
    platform::console().writeDiagnostic(copy);
  }
}

std::size_t holdCopies() {
  ++messageState.holds;
  return messageState.held.size();
}

void endHold(std::size_t mark, bool failed) {
  if (messageState.holds > 0) --messageState.holds;
  auto& held = messageState.held;
  mark = std::min(mark, held.size());
  std::string out;
  for (std::size_t i = mark; i < held.size(); ++i) {
    if (failed || held[i].notice) out += held[i].lines;
  }
  held.resize(mark);
  if (!out.empty()) platform::console().writeDiagnostic(out);
}

void diagnoseOpenFailure(const char* name, std::span<const std::uint8_t> header, bool& report) {
  // "<pattern file> <entries>"; without a space the count is 0.
  std::string setting(
      std::string_view(messageText(MSG_PATTERN_FILE)).substr(0, kPatternSettingLength));
  std::size_t count = 0;
  std::size_t space = setting.find(' ');
  if (space != std::string::npos) {
    std::string countText = setting.substr(space + 1);
    trimLine(countText.data());
    count = readCount(countText.c_str(), kMaxPatternEntries);
    setting.resize(space);
  }

  EntryFile patterns = loadEntryFile(setting.c_str(), count);
  if (count < 2 || patterns.isPlaceholder(0)) return;

  // The first half holds the patterns, the second half the explanations in
  // the same order.  Header bytes are compared as they are, NULs included.
  std::string_view bytes(reinterpret_cast<const char*>(header.data()), header.size());
  const std::size_t half = count / 2;
  for (std::size_t i = 0; i < half; ++i) {
    if (bytes.find(patterns.entries[i]) != std::string_view::npos) {
      print(patterns.text(half + i), name, 0);
      report = false;
      return;
    }
  }
}

std::string startProgramFiles() {
  std::string programDir = programDirectory(platform::environment().programPath());
  searchPath.searchDirs = {programDir, joinPath(programDir.c_str(), "tessaro", kDirSeparator)};
  messageState.messagePrinter = standardMessagePrinter;
  messageState.openFailureHook = diagnoseOpenFailure;
  return programDir;
}

void loadMessagesAndSearchPath(const std::string& programDir, const char* messageFileName) {
  messageState.messageTable = loadEntryFile(messageFileName, kMessageCount);
  std::string extra = joinPath(programDir.c_str(), "tessaro", kDirSeparator);
  extra += ',';
  extra += messageText(MSG_EXTRA_DIRS);
  buildSearchDirs(programDir, extra.c_str());
}

}  // namespace tv
