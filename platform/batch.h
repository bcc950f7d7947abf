// BatchConsole: the console when input does not come from a terminal.
//
// Every input byte is one key press, exactly as if typed: a printable byte
// is its character key, LF (or CR, or CR LF) is Enter, TAB Tab, 0x08 and
// 0x7F Backspace, 0x1B Esc, other control bytes their Ctrl keys; there is no
// escape-sequence decoding.  Output is plain text: each screen row is
// written when the cursor leaves it, trailing blanks trimmed, and rows are
// never cut at 80 columns.  Before a read that would block, the part of the
// current row shown so far is written, so that a program driving the shell
// through pipes sees each prompt before it answers.
#pragma once

#include <string>

#include "platform/console.h"

namespace tv::platform {

class BatchConsole final : public Console, private RowListener {
 public:
  // Reads keys from inFd and writes the transcript to outFd; neither is
  // closed.
  BatchConsole(int inFd, int outFd);
  // Writes the current row and whatever is still buffered.
  ~BatchConsole() override;

  KeyCode readKey(KeyWait wait) override;
  void flush() override;
  bool inputPending() override;

 private:
  void rowEnded(const Row& row) override;
  // Appends the text of row from column shown_ on to the output buffer.
  void emitRest(const Row& row);
  bool fillInput();
  // Drops what is buffered and takes the input as ended.
  void endInput();
  void writeOut();

  int inFd_;
  int outFd_;
  std::string input_;  // bytes read and not yet taken as keys
  std::size_t inputPos_ = 0;
  bool inputEnded_ = false;
  bool lastWasCr_ = false;  // an LF right after a CR is the same Enter
  std::string output_;      // transcript text not yet written
  std::size_t shown_ = 0;   // columns of the current row already written
};

}  // namespace tv::platform
