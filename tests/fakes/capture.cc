/*
 * Keeps the printer's calls in one function-local static, which the printer, the accessors and the
 * reset all reach through messageCapture(), so calls pile up across tests until one resets it.
 */
#include "tests/fakes/capture.h"

namespace tv::testing {

MessageCapture& messageCapture() {
  static MessageCapture capture;
  return capture;
}

std::vector<Printed>& printed() { return messageCapture().printed; }

char capturePrinter(const char* text, const char* preText, std::uint16_t flags) {
  MessageCapture& capture = messageCapture();
  // The text is copied, so the caller may reuse its buffers after the call.
  capture.printed.push_back(
      {text != nullptr ? text : "", preText != nullptr ? preText : "", flags, preText != nullptr});
  if ((flags & MSG_WAIT) == 0) return capture.otherAnswer;
  if (capture.answers.empty()) return capture.questionAnswer;
  const char answer = capture.answers.front();
  capture.answers.pop_front();
  return answer;
}

// Assigns in place: references from messageCapture() and printed() stay good, those to single
// calls do not.
void resetMessageCapture() { messageCapture() = MessageCapture{}; }

void captureMessages() {
  resetMessageCapture();
  messageState.messagePrinter = capturePrinter;
}

std::vector<std::string> printedLines() {
  std::vector<std::string> lines;
  for (const Printed& call : printed()) lines.push_back(call.preText + "|" + call.text);
  return lines;
}

std::string printedText() {
  std::string text;
  for (const Printed& call : printed()) text += call.preText + call.text;
  return text;
}

}  // namespace tv::testing
