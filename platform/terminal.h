// TerminalConsole: the console on an interactive terminal.
//
// The terminal is put in raw mode (no echo, no line discipline, no
// key-generated signals, no flow control) and restored on every way out:
// destruction, SIGTERM, SIGHUP, SIGINT, SIGQUIT and the crash signals; it is
// handed back around SIGTSTP and taken again at SIGCONT.  Keys are decoded
// from the bytes the terminal sends (decodeKey), a lone Esc told from a
// sequence by a short wait.  Ctrl-C is a key too (0x03: the terminal sends
// no SIGINT); one typed while the program runs work that reads no keys is
// taken out of the input for that work to stop (interruptTyped).
//
// The terminal keeps its normal scrolling mode.  The screen model's rows are
// passed on as the cursor leaves them; the cursor's own row is redrawn in
// place, with colours, before each wait for a key, so the line editor's field
// and the coloured marks show as they would on the PC screen.  With TERM=dumb
// no escape sequence is sent (the row is redrawn with carriage returns); with
// NO_COLOR no colour is.
//
// The terminal's size.  Only the cursor's row is ever drawn again, so the
// model's 25 rows need no terminal rows of their own: on a shorter terminal
// the older rows have scrolled away sooner, on a taller one more of them are
// still in view, as with any program that writes line by line.  The width
// does matter.  A row is never allowed to make the terminal wrap: a terminal
// narrower than 80 columns shows each row cut at its right edge, marked when
// text is cut off (markCutRow), and the cursor's row through a window that
// keeps the cursor in view (see windowStart).  After a resize (SIGWINCH) the cursor's row is drawn
// again at the new width at once, also while waiting for a key.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tv::platform {

class GbCodec;

struct TerminalOptions {
  bool color = true;      // SGR colours (off for NO_COLOR)
  bool escapes = true;    // cursor movement and colours at all (off for TERM=dumb)
  bool utf8 = false;      // the terminal speaks UTF-8: convert GB2312 both ways
  int escapeWaitMs = 40;  // how long an Esc waits for the rest of a sequence
};

// The options for the terminal this process runs on, from TERM, NO_COLOR and
// the locale variables.
TerminalOptions terminalOptionsFromEnvironment();

// ==== The 80 model columns on a terminal of another width ====
//
// Columns here are 0-based model columns; `shown` is the number of them the
// terminal shows at a time.

// How many model columns a terminal of terminalColumns columns shows: all 80
// when it is that wide, else as many as it has.  A width the terminal does
// not tell (0) counts as 80.
int shownColumns(int terminalColumns);

// The first model column shown in the terminal's first column for the row
// with the cursor in cursorColumn, when start was shown before.  The window
// stays where it is while the cursor is inside it; when the cursor leaves it
// the window jumps so that the cursor stands in its middle, but never past
// either end of the model's row.  Jumping by half a window (instead of one
// column at a time) keeps the text around the cursor in view and the prompt
// with it when the cursor goes back to the start of the line; and the whole
// row is drawn again only now and then, not for every key typed at the edge.
int windowStart(int start, int cursorColumn, int shown);

// The shown cells of row from model column start.  With pairs (a UTF-8
// terminal, where two GB2312 bytes show as one character two columns wide), a
// character cut by either edge of the window shows as a blank in its colour,
// so that no wide character is ever drawn into the last column.
Row windowCells(const Row& row, int start, int shown, bool pairs);

// Marks a window that cuts text off at its right edge: when row holds a
// character (not a blank) past the window of shown's width from start, the
// window's last column shows '>' in that cell's colour, so the user knows
// there is more.  Nothing is marked when the row is all in view.
void markCutRow(Row& shown, const Row& row, int start);

// After the terminal changed to `columns` columns with our cursor in
// (1-based) column cursorColumn: how many lines above the cursor the start of
// our row now is.  A terminal that rewraps its lines when it is made narrower
// has moved the cursor to a later line of the rewrapped row, and tells that
// by its cursor report (reportedColumn; 0 when none came): then the answer is
// that line's number within the row.  A terminal that cuts its lines keeps
// the cursor on the row's line, in its last column.  Where the two cannot be
// told apart, or without a report, 0: a line too many left on the screen is
// better than a line of earlier output wiped.
int linesAboveCursor(int cursorColumn, int columns, int reportedColumn);

// The column of a cursor position report (ESC [ row ; column R) at the front
// of bytes, and its length; 0 and 0 when bytes do not start with one.
struct CursorReport {
  std::size_t length = 0;
  int column = 0;
};
CursorReport parseCursorReport(std::string_view bytes);

class TerminalConsole final : public Console, private RowListener {
 public:
  // Takes the terminal on inFd/outFd into raw mode.
  TerminalConsole(int inFd, int outFd, const TerminalOptions& options);
  // Draws what is pending and restores the terminal.
  ~TerminalConsole() override;

  KeyCode readKey(KeyWait wait) override;
  void flush() override;
  bool inputPending() override;
  // BEL, sent with what is drawn next (before the wait for the next key).
  void bell() override;
  bool interruptTyped() override;
  // The keys of the line are gone from the input as they were decoded; the
  // room they had in its buffer is wiped.
  void forgetLastLine() override;
  // At a UTF-8 terminal line-drawing characters show as themselves.
  bool showsLineDrawing() const override { return codec_ != nullptr; }

 private:
  void rowEnded(const Row& row) override;
  // Brings the terminal's current row in line with shown, the cells of its
  // columns from the first on.
  void renderRow(const Row& shown);
  void renderDumb(const Row& shown, bool placeCursor, int cursorColumn);
  void appendCell(const Row& shown, std::size_t index, std::size_t* next);
  void setAttribute(std::uint8_t attr);
  void moveToColumn(int column);
  void writeOut();
  // Takes the first key of keys_.  REQUIRES: keys_ is not empty.
  KeyCode takeQueuedKey();
  bool readMore(int timeoutMs);
  // Appends whatever the terminal holds already, without waiting.
  void readWaiting();
  void resumed();
  // After a SIGWINCH: learns the new width and clears the terminal's copy of
  // the cursor's row, which the next render draws again.
  void checkResize();
  // Asks the terminal where its cursor is; the column, or 0 when no answer
  // came in time.
  int askCursorColumn();
  // Takes an answer that came too late from the front of the input.
  bool takeLateReport();

  int inFd_;
  int outFd_;
  TerminalOptions options_;
  GbCodec* codec_;            // GB2312 <-> UTF-8 conversion, or none
  std::string input_;         // bytes read and not yet decoded
  std::deque<KeyCode> keys_;  // keys decoded ahead (the second byte of a character)
  bool inputEnded_ = false;
  std::string output_;      // bytes for the terminal not yet written
  Row shownRow_;            // what the terminal's current row shows, from its first column
  int terminalColumn_ = 1;  // where the terminal's cursor stands (1-based)
  int currentAttr_ = -1;    // the SGR state last sent, -1 for the default
  int columns_;             // the terminal's width as last asked
  int windowStart_ = 0;     // the model column shown first on the cursor's row
  int wakeRead_ = -1;       // the self-pipe that SIGWINCH writes to, so that a
  int wakeWrite_ = -1;      //   wait for a key wakes up at once
  int lateReports_ = 0;     // cursor reports asked for that never came in time
  // A Ctrl-C was taken since the last readKey; and when interruptTyped
  // next looks at the terminal itself.
  bool interrupted_ = false;
  std::chrono::steady_clock::time_point nextLook_{};
};

}  // namespace tv::platform
