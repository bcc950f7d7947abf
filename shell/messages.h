// Messages: the message file's table and the one output path for
// messages, notices and y/n/Esc questions (messagePrinter, showMessage,
// showNotice).  The table's entries and the values of statusCode are named
// in shell/status.h.  diagnoseOpenFailure, installed as the container
// layer's openFailureHook, tells the user what kind of file failed to open
// as a container, from a file of byte patterns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "shell/files.h"
#include "shell/status.h"

namespace tv {

// Flags of messagePrinter.
inline constexpr std::uint16_t MSG_WAIT = 0x1000;     // wait for an answer key
inline constexpr std::uint16_t MSG_YES_NO = 0x0001;   // with MSG_WAIT: y/n/Esc only, no 'a'
inline constexpr std::uint16_t MSG_NEWLINE = 0x2000;  // end with a newline
inline constexpr std::uint16_t MSG_QUESTION = MSG_WAIT | MSG_YES_NO | MSG_NEWLINE;  // 0x3001
// A plain message without a newline.  The bit is MSG_YES_NO's, which has no
// effect without MSG_WAIT; callers pass it for plain messages all the same.
inline constexpr std::uint16_t MSG_PLAIN = 0x0001;
// A y/n/Esc/a question ending its line (0x3002: the 0x0002 bit has no
// effect on the standard printer).
inline constexpr std::uint16_t MSG_ALL_QUESTION = MSG_WAIT | MSG_NEWLINE | 0x0002;

// Answers of messagePrinter.
inline constexpr char kAnswerEsc = 27;
inline constexpr char kAnswerNone = ' ';

// Shows text (or nothing), after preText and a newline (when given), and
// returns the answer: 'y', 'n', 'a', kAnswerEsc, or kAnswerNone when no key
// was read.  Neither text is used as a format.
using MessagePrinter = char (*)(const char* text, const char* preText, std::uint16_t flags);

// Called by the container open for a file that is not a container: name,
// the file's first bytes (up to 27), and the caller's report flag, cleared
// when the hook has said what the file is.
using OpenFailureHook = void (*)(const char* name, std::span<const std::uint8_t> header,
                                 bool& report);

// Module state, one instance for the whole run.
struct MessageState {
  EntryFile messageTable = placeholderEntries(kMessageCount);
  MessagePrinter messagePrinter = nullptr;  // installed at start-up
  OpenFailureHook openFailureHook = nullptr;
  // The Chinese message file is in use (-chi): a text built into the
  // program that has a Chinese form is shown in it.
  bool chinese = false;
  // Batch and -c: notices and failure messages are copied to the console's
  // diagnostic stream, each line after place ("script.vor:12: ", "-c 2: ",
  // "line 7: ").  At the keyboard nothing is copied.
  bool copyFailures = false;
  std::string place;
  // Set while every message shown is a failure (a file that a command
  // needs cannot be read, say), whatever statusCode says.
  bool failing = false;
  // The copies made while a command runs, kept until it is known whether
  // it failed (many a message is shown before its status is set).
  struct HeldCopy {
    std::string name;  // the lines shown before the message (a name), each with its newline
    std::string text;  // the message's lines, each with its newline
    bool notice;       // notices are copied whether the command failed or not
    bool failure;      // shown while messageState.failing: the command's copies go out
  };
  std::vector<HeldCopy> held;
  int holds = 0;  // commands running inside one another that hold copies
  // Questions that got no answer from a line (shell/input.h linesComeWhole):
  // the count so far, and the count when the running command line began.
  // While the two differ, every question answers Esc unasked.
  std::int64_t unanswered = 0;
  std::int64_t unansweredSeen = 0;
  // An answer read as a line is shown after its question (batch without -q).
  bool echoAnswers = false;
};

extern MessageState messageState;

// Puts messageState back to its start-of-run value and statusCode to
// kStatusOk (for tests).
void resetMessageState();

// Message table entry index, or the placeholder when out of range.
[[nodiscard]] const char* messageText(std::size_t index);

// The standard printer: writes preText and a newline, then text unchanged;
// with MSG_WAIT reads keys (KeyWait::answer) until one of 'y' 'n' Esc (and
// 'a' without MSG_YES_NO) comes, other keys ignored without echo; where
// lines come whole it reads the next line instead: y, yes, n, no (a, all)
// in any letter case answer, Esc answers Esc, and any other line (or the
// end of the input) is refused, said so and put back for the next command,
// and answers Esc, counted in messageState.unanswered; with MSG_NEWLINE
// writes a newline last.  A message that is not a question,
// is also copied as a failure (copyFailure).
char standardMessagePrinter(const char* text, const char* preText, std::uint16_t flags);

// The installed messagePrinter, or the standard one when none is installed.
[[nodiscard]] MessagePrinter activePrinter();

// Formats format with the one argument (formatText) and hands the result to
// messagePrinter with flags.  Returns its answer.
char showMessage(const char* argument, const char* format, std::uint16_t flags);
char showMessage(std::int32_t argument, const char* format, std::uint16_t flags);

// A notice: freshLine, two red cells at columns 2 and 3 of the row, then
// "  ** " and text (not a format).  No newline follows.  The text is also
// copied as a failure (copyFailure).
void showNotice(const char* text);

// When failures are copied: copies the lines of preText and of text to
// the diagnostic stream after the place, on one line (empty lines left
// out).  While a command holds copies they wait for its end; otherwise a
// notice, or a message while statusCode says a failure, goes out at once.
// A copy starts on a line of its own: the console's row ends first.
void copyFailure(const char* preText, std::string_view text, bool notice);

// A command starts holding copies; returns the mark to end the hold with.
[[nodiscard]] std::size_t holdCopies();
// Ends the hold of mark.  When failed, the copies held since go out as one
// line: the place, commandLine (shortened; none when empty), then every
// message ("line 2: cd nowhere: No such entry.").
// Otherwise each notice among them goes out on a line of its own, and the
// rest is dropped.
void endHold(std::size_t mark, bool failed, std::string_view commandLine = {});

// Tells the user, in a notice, that readLine refused a line too long for
// its buffer (shell/input.h inputState.refusedLength), and clears it.
// Nothing when no line was refused.
void reportRefusedLine();

// The standard openFailureHook.  Reads the pattern file that message entry
// 12 names, and when one of its patterns occurs in header, shows the
// matching explanation after name and clears report.
void diagnoseOpenFailure(const char* name, std::span<const std::uint8_t> header, bool& report);

// The program's files as every start-up finds them: the search path begins
// with the program's directory and its tessaro folder (the program's own
// directories, whose program files are taken as they are), messages go through
// standardMessagePrinter and a file that is no container is diagnosed.
// Returns the program's directory.
std::string startProgramFiles();

// Loads the message file messageFileName and puts the directories of its
// last entry (and PATH's) after the program's own on the search path.
// "tessarav.chi" sets messageState.chinese.
void loadMessagesAndSearchPath(const std::string& programDir, const char* messageFileName);

}  // namespace tv
