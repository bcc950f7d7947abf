// BatchConsole: the console when input does not come from a terminal.
//
// Every input byte is one key press, exactly as if typed: a printable byte
// is its character key, LF (or CR, or CR LF) is Enter, TAB Tab, 0x08 and
// 0x7F Backspace, 0x1B Esc, other control bytes their Ctrl keys; there is no
// escape-sequence decoding.  The shell takes its lines whole instead, up to
// the line end or Esc, with no limit but memory (readWholeLine), and a line
// it looked at and did not take can go back (unreadLine).  Output is plain text: each screen row is
// written when the cursor leaves it, trailing blanks trimmed, and rows are
// never cut at 80 columns.  Before a read that would block, the part of the
// current row shown so far is written, so that a program driving the shell
// through pipes sees each prompt before it answers.  Diagnostics go to a
// stream of their own (standard error), and the input lines taken are
// counted, so that a diagnostic can say which line it is about.  The first
// write of the transcript that fails ends it: nothing more is written, the
// input is taken as ended, and on standard output the error is noted for
// the program's end (platform/standard_output.h).
//
// Encodings.  In a UTF-8 locale the program's own messages, the
// diagnostics, go out in UTF-8 wherever they go.  The transcript goes out
// as the bytes it holds (`type` or `dir` sent to a file keeps the stored
// names and values), unless a person reads it: on a terminal in a UTF-8
// locale it is converted too, as the terminal console converts, and so is
// a transcript written to the diagnostic stream itself (the console of a
// run whose standard output carries a document of its own).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/console.h"

namespace tv::platform {

struct BatchOptions {
  bool utf8 = false;              // the locale is UTF-8: diagnostics are converted
  bool outputIsTerminal = false;  // the transcript goes to a terminal: it is converted too
};

// The options for a batch console whose transcript goes to outFd, from the
// locale variables and from outFd itself.
BatchOptions batchOptionsFromEnvironment(int outFd);

class BatchConsole final : public Console, private RowListener {
 public:
  // Reads keys from inFd, writes the transcript to outFd and diagnostics to
  // errFd; none is closed.  The first form takes its options from the
  // environment (batchOptionsFromEnvironment(outFd)).
  BatchConsole(int inFd, int outFd, int errFd = 2);
  BatchConsole(int inFd, int outFd, int errFd, const BatchOptions& options);
  // Writes the current row and whatever is still buffered.
  ~BatchConsole() override;

  KeyCode readKey(KeyWait wait) override;
  // Takes the buffered bytes of 0x20 and above (0x7F is Backspace), and the
  // key of the byte after them when it is buffered too.
  TypedRun takeTypedRun(char* out, std::size_t limit) override;
  bool readsWholeLines() const override { return true; }
  LineEnd readWholeLine(std::string& line) override;
  void unreadLine() override;
  void forgetLastLine() override;
  // Every input byte the console holds: its buffer, the bytes taken
  // already included, then its copy of the last line.  For tests that look
  // for what must be gone.
  std::string heldInput() const { return input_ + lastLine_; }
  void flush() override;
  bool inputPending() override;
  void writeDiagnostic(std::string_view text) override;
  std::int64_t inputLinesTaken() const override { return linesTaken_; }
  // The errno of the transcript's write that failed, 0 while none has.
  int outputError() const { return outputError_; }

 private:
  void rowEnded(const Row& row) override;
  // Appends the text of row (a row of screen_) from column shown_ on to the
  // output buffer, and a newline when the row has ended.
  void emitRest(const Row& row, bool ended);
  // The end of the output buffer's text, with room for at least room more
  // bytes behind it; what is put there counts once outputLength_ says so.
  char* outputEnd(std::size_t room);
  void growOutput(std::size_t room);
  // Takes the next buffered byte as a key; false when that byte was the LF
  // of a CR LF, which is no key of its own.
  // REQUIRES: inputPos_ < input_.size().
  bool takeBufferedByte(KeyCode& key);
  bool fillInput();
  // Drops what is buffered and takes the input as ended.
  void endInput();
  void writeOut();
  // Writes what the transcript's conversion still holds back, at the end.
  void endTranscript();

  int inFd_;
  int outFd_;
  int errFd_;
  std::int64_t linesTaken_ = 0;  // Enter keys taken from the input
  std::string input_;            // bytes read and not yet taken as keys
  std::size_t inputPos_ = 0;
  bool inputEnded_ = false;
  bool lastWasCr_ = false;  // an LF right after a CR is the same Enter
  // The line readWholeLine took last, with the byte that ended it (none at
  // the end of the input), for unreadLine.
  std::string lastLine_;
  char lastLineEnd_ = 0;
  bool lastLineBack_ = true;  // put back already, or none taken
  // The transcript text not yet written is output_'s first outputLength_
  // bytes; the buffer stays as large as it grew, so adding to it does not
  // clear or allocate.
  std::string output_;
  std::size_t outputLength_ = 0;
  std::size_t shown_ = 0;  // columns of the current row already written
  // GB2312 made UTF-8 for the diagnostics, or none when the locale is not
  // UTF-8; the transcript too when utf8Transcript_ says so.
  std::unique_ptr<Utf8Output> utf8_;
  bool utf8Transcript_ = false;
  int outputError_ = 0;  // the first failed write's errno: nothing more is written
};

}  // namespace tv::platform
