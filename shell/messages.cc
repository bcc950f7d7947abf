// Messages: statusCode, the message table, the standard printer with its
// y/n/Esc answer wait, the formatted and notice forms built on it, and the
// container open's diagnosis of files that are some other kind of file.
#include "shell/messages.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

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

// The non-empty lines of text, each ended by a newline.
std::string linesOf(std::string_view text) {
  std::string lines;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    if (!line.empty()) {
      lines += line;
      lines += '\n';
    }
    text.remove_prefix(std::min(end + 1, text.size()));
  }
  return lines;
}

// The most of a command line that a failure's copy quotes.
constexpr std::size_t kQuotedLineBytes = 100;

// One line for the copies of one command: the place, the command line
// (when there is one), then the messages, one after the other.  A name shown before a message is left out where the command
// line holds it.  Empty when the copies hold nothing.
std::string failureLine(std::span<const MessageState::HeldCopy> copies,
                        std::string_view commandLine) {
  std::string messages;
  // Appends the lines of text, each after the one before: a blank after a
  // sentence's end, else "; ".
  auto add = [&messages](std::string_view lines, bool afterName) {
    while (!lines.empty()) {
      const std::size_t end = lines.find('\n');
      std::string_view line = lines.substr(0, end);
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      if (afterName) {
        messages += ": ";
        afterName = false;
      } else if (!messages.empty()) {
        const char last = messages.back();
        messages += last == '.' || last == '!' || last == '?' || last == ':' ? " " : "; ";
      }
      messages += line;
      lines.remove_prefix(end + 1);
    }
  };
  for (const MessageState::HeldCopy& copy : copies) {
    const std::string_view firstName = std::string_view(copy.name).substr(0, copy.name.find('\n'));
    const bool named = !copy.name.empty() && commandLine.find(firstName) == std::string_view::npos;
    if (named) add(copy.name, false);
    add(copy.text, named);
  }
  if (messages.empty()) return {};
  std::string line = messageState.place;
  if (!commandLine.empty()) {
    line += commandLine.substr(0, kQuotedLineBytes);
    if (commandLine.size() > kQuotedLineBytes) line += "...";
    line += ": ";
  }
  line += messages;
  line += '\n';
  return line;
}

// Writes copies to the diagnostic stream, after the row of the console
// that is shown so far has ended, so that the two never share a line.
void writeCopy(const std::string& copies) {
  if (copies.empty()) return;
  freshLine();
  platform::console().writeDiagnostic(copies);
}

// The most of a line that a refused answer shows of it.
constexpr std::size_t kShownLineBytes = 60;

// Where lines come whole: the answer is the next whole line.  y, yes, n
// and no in any letter case answer (a and all too where allowed), a line
// abandoned with Esc answers Esc; any other line is refused and put back,
// to run as the next command, and so is the end of the input.  A refused
// question answers Esc, which changes nothing, and the line it is asked in
// fails (messageState.unanswered).
char answerFromLine(std::uint16_t flags) {
  platform::Console& console = platform::console();
  std::string line;
  const KeyCode end = readWholeLine(line);
  if (end == KEY_ESC) return kAnswerEsc;
  std::string word = line;
  word.resize(trimLine(word.data()));
  for (char& ch : word) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  if (end == KEY_ENTER) {
    char answer = kAnswerNone;
    if (word == "y" || word == "yes") answer = 'y';
    if (word == "n" || word == "no") answer = 'n';
    if ((flags & MSG_YES_NO) == 0 && (word == "a" || word == "all")) answer = 'a';
    if (answer != kAnswerNone) {
      if (messageState.echoAnswers) console.write(line);
      return answer;
    }
  }
  std::string reason;
  if (end == KEY_ENTER) {
    console.unreadLine();
    std::string shown = line.substr(0, kShownLineBytes);
    if (shown.size() < line.size()) shown += "...";
    const char* format = (flags & MSG_YES_NO) == 0
                             ? "No answer: line %ld (%s) is no y, n or a; it runs as the next command."
                             : "No answer: line %ld (%s) is no y or n; it runs as the next command.";
    reason = formatText(format, {FormatArg::count(console.inputLinesTaken() + 1),
                                 FormatArg::text(shown.c_str())});
  } else {
    reason = "No answer: the input has ended.";
  }
  console.newline();
  console.write(reason);
  copyFailure(nullptr, reason, false);
  ++messageState.unanswered;
  return kAnswerEsc;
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
  if ((flags & MSG_WAIT) != 0 && linesComeWhole()) {
    // After a refused question the rest of its command's questions are
    // refused too, without another look at the input.
    answer = messageState.unanswered != messageState.unansweredSeen ? kAnswerEsc
                                                                    : answerFromLine(flags);
  } else if ((flags & MSG_WAIT) != 0) {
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
  MessageState::HeldCopy copy{linesOf(preText != nullptr ? preText : ""), linesOf(text), notice,
                              messageState.failing};
  if (copy.name.empty() && copy.text.empty()) return;
  if (messageState.holds > 0) {
    messageState.held.push_back(std::move(copy));
    return;
  }
  if (copy.notice || copy.failure || !succeeded(statusCode)) {
    writeCopy(failureLine({&copy, 1}, std::string_view()));
  }
}

std::size_t holdCopies() {
  ++messageState.holds;
  return messageState.held.size();
}

void endHold(std::size_t mark, bool failed, std::string_view commandLine) {
  if (messageState.holds > 0) --messageState.holds;
  auto& held = messageState.held;
  mark = std::min(mark, held.size());
  const std::span<const MessageState::HeldCopy> copies(held.data() + mark, held.size() - mark);
  // A message shown as a failure makes the command's copies a failure's.
  failed = failed || std::any_of(copies.begin(), copies.end(),
                                 [](const MessageState::HeldCopy& copy) { return copy.failure; });
  std::string out;
  if (failed) {
    out = failureLine(copies, commandLine);
  } else {
    for (const MessageState::HeldCopy& copy : copies) {
      if (copy.notice) out += failureLine({&copy, 1}, std::string_view());
    }
  }
  held.resize(mark);
  writeCopy(out);
}

void reportRefusedLine() {
  if (inputState.refusedLength == 0) return;
  const std::size_t length = std::exchange(inputState.refusedLength, 0);
  const std::string text =
      formatText("The line is %ld bytes long; this prompt takes at most %ld: nothing of it is taken.",
                 {FormatArg::count(static_cast<std::int64_t>(length)),
                  FormatArg::count(static_cast<std::int64_t>(kLineBufferSize - 1))});
  showNotice(text.c_str());
  platform::console().newline();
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
  searchPath.programDirs = searchPath.searchDirs;
  messageState.messagePrinter = standardMessagePrinter;
  messageState.openFailureHook = diagnoseOpenFailure;
  return programDir;
}

void loadMessagesAndSearchPath(const std::string& programDir, const char* messageFileName) {
  messageState.chinese = std::string_view(messageFileName) == "tessarav.chi";
  messageState.messageTable = loadEntryFile(messageFileName, kMessageCount);
  std::string extra = joinPath(programDir.c_str(), "tessaro", kDirSeparator);
  extra += ',';
  extra += messageText(MSG_EXTRA_DIRS);
  buildSearchDirs(programDir, extra.c_str());
}

}  // namespace tv
