// A message printer for tests: installed as messageState.messagePrinter, it
// keeps every call it is given, in order, and answers questions from a list
// the test sets, so that a test reads what the program would have shown
// without a screen.  One capture serves the whole test program.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "shell/messages.h"

namespace tv::testing {

// One call of the printer.  A text or pre-text it was not given is kept as "".
struct Printed {
  std::string text;
  std::string preText;
  std::uint16_t flags = 0;
  bool hadPreText = false;  // preText was given (an empty one too)
};

// What the printer keeps and how it answers.  A question (a call with
// MSG_WAIT) takes the first of answers and, once they are used up, gets
// questionAnswer; any other call gets otherAnswer.
struct MessageCapture {
  std::vector<Printed> printed;
  std::deque<char> answers;
  char questionAnswer = kAnswerNone;
  char otherAnswer = kAnswerNone;
};

// The one capture that capturePrinter fills.
[[nodiscard]] MessageCapture& messageCapture();
// Its calls so far.
[[nodiscard]] std::vector<Printed>& printed();

// The printer: keeps the call and answers as messageCapture() says.
char capturePrinter(const char* text, const char* preText, std::uint16_t flags);

// Empties the capture and puts its answers back to kAnswerNone.
void resetMessageCapture();
// resetMessageCapture(), then installs capturePrinter as the message printer.
// REQUIRES: after resetMessageState(), which removes it again.
void captureMessages();

// Every call as one line, "preText|text", for tests that compare all of it.
[[nodiscard]] std::vector<std::string> printedLines();
// Every call's preText and then its text, run together, as a screen would
// show them without the newlines.
[[nodiscard]] std::string printedText();

}  // namespace tv::testing
