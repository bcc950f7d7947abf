// TerminalConsole: the console on an interactive terminal.
//
// The terminal is put in raw mode (no echo, no line discipline, no
// key-generated signals, no flow control) and restored on every way out:
// destruction, SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals; it is
// handed back around SIGTSTP and taken again at SIGCONT.  Keys are decoded
// from the bytes the terminal sends (decodeKey), a lone Esc told from a
// sequence by a short wait.
//
// The terminal keeps its normal scrolling mode.  The screen model's rows are
// passed on as the cursor leaves them; the cursor's own row is redrawn in
// place, with colours, before each wait for a key, so the line editor's field
// and the coloured marks show as they would on the PC screen.  With TERM=dumb
// no escape sequence is sent (the row is redrawn with carriage returns); with
// NO_COLOR no colour is.
#pragma once

#include <deque>
#include <string>

#include "platform/console.h"

namespace tv::platform {

struct TerminalOptions {
  bool color = true;      // SGR colours (off for NO_COLOR)
  bool escapes = true;    // cursor movement and colours at all (off for TERM=dumb)
  bool utf8 = false;      // the terminal speaks UTF-8: convert GB2312 both ways
  int escapeWaitMs = 40;  // how long an Esc waits for the rest of a sequence
};

// The options for the terminal this process runs on, from TERM, NO_COLOR and
// the locale variables.
TerminalOptions terminalOptionsFromEnvironment();

class TerminalConsole final : public Console, private RowListener {
 public:
  // Takes the terminal on inFd/outFd into raw mode.
  TerminalConsole(int inFd, int outFd, const TerminalOptions& options);
  // Draws what is pending and restores the terminal.
  ~TerminalConsole() override;

  KeyCode readKey(KeyWait wait) override;
  void flush() override;
  bool inputPending() override;

 private:
  class Codec;

  void rowEnded(const Row& row) override;
  // Brings the terminal's current row in line with row.
  void renderRow(const Row& row);
  void renderDumb(const Row& row, bool placeCursor);
  void appendCell(const Row& row, std::size_t index, std::size_t* next);
  void setAttribute(std::uint8_t attr);
  void moveToColumn(int column);
  void writeOut();
  bool readMore(int timeoutMs);
  void resumed();

  int inFd_;
  int outFd_;
  TerminalOptions options_;
  Codec* codec_;              // GB2312 <-> UTF-8 conversion, or none
  std::string input_;         // bytes read and not yet decoded
  std::deque<KeyCode> keys_;  // keys decoded ahead (the second byte of a character)
  bool inputEnded_ = false;
  std::string output_;      // bytes for the terminal not yet written
  Row shownRow_;            // what the terminal's current row shows
  int terminalColumn_ = 1;  // where the terminal's cursor stands (1-based)
  int currentAttr_ = -1;    // the SGR state last sent, -1 for the default
};

}  // namespace tv::platform
