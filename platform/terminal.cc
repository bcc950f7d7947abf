// TerminalConsole: the terminal in raw mode with its signals handled, the
// 80 model columns in a window of the terminal's width, GB2312 converted
// for a UTF-8 terminal, and each row drawn as the cells that changed since
// it was last shown.
#include "platform/terminal.h"

#include "platform/posix.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/charset.h"
#include "platform/keyboard.h"
#include "platform/keydecode.h"
#include "platform/secret.h"

namespace tv::platform {

// ==== Terminal mode and signals ====
//
// The saved and raw settings live at file scope because the signal handlers
// need them; there is one terminal console per process.

namespace {

struct termios savedMode;
struct termios rawMode;
volatile sig_atomic_t terminalFd = -1;
volatile sig_atomic_t modeSaved = 0;
volatile sig_atomic_t outputFd = -1;
volatile sig_atomic_t sendsEscapes = 0;
volatile sig_atomic_t resumedFlag = 0;
volatile sig_atomic_t resizedFlag = 0;
volatile sig_atomic_t wakeFd = -1;  // the write end of the console's self-pipe

// SIGTERM, SIGHUP and SIGINT end the program through the key wait (the
// container is closed, then the terminal restored); these others cannot.
constexpr int kFatalSignals[] = {SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};
struct sigaction previousFatal[std::size(kFatalSignals)];
struct sigaction previousStop;
struct sigaction previousCont;
struct sigaction previousResize;

// Only async-signal-safe calls from here on.
void restoreTerminal() {
  if (outputFd >= 0 && sendsEscapes) {
    static const char reset[] = "\x1b[0m";
    ssize_t ignored = ::write(outputFd, reset, sizeof reset - 1);
    (void)ignored;
  }
  if (modeSaved) ::tcsetattr(terminalFd, TCSANOW, &savedMode);
}

void onFatalSignal(int signal) {
  restoreTerminal();
  // Die of the same signal, as the shell that started us expects.
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

void onStopSignal(int) {
  int savedErrno = errno;
  restoreTerminal();
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(SIGTSTP);
  // Continued: take the terminal again.
  struct sigaction again {};
  again.sa_handler = onStopSignal;
  sigemptyset(&again.sa_mask);
  ::sigaction(SIGTSTP, &again, nullptr);
  if (modeSaved) ::tcsetattr(terminalFd, TCSANOW, &rawMode);
  resumedFlag = 1;
  errno = savedErrno;
}

void onContinueSignal(int) {
  // Also after a stop that did not pass through our SIGTSTP handler.
  int savedErrno = errno;
  if (modeSaved) ::tcsetattr(terminalFd, TCSANOW, &rawMode);
  resumedFlag = 1;
  errno = savedErrno;
}

// Only notes the resize and wakes the key wait; the console does the rest.
void onResizeSignal(int) {
  int savedErrno = errno;
  resizedFlag = 1;
  if (wakeFd >= 0) {
    const char byte = 1;
    ssize_t ignored = ::write(wakeFd, &byte, 1);
    (void)ignored;
  }
  errno = savedErrno;
}

void installHandlers() {
  installQuitSignals();
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  action.sa_handler = onFatalSignal;
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    ::sigaction(kFatalSignals[i], &action, &previousFatal[i]);
  }
  // No SA_RESTART: a wait for a key wakes up after a resume and redraws.
  action.sa_handler = onStopSignal;
  ::sigaction(SIGTSTP, &action, &previousStop);
  action.sa_handler = onContinueSignal;
  ::sigaction(SIGCONT, &action, &previousCont);
  // A resize may restart what it interrupts (a file read, say): the key wait
  // learns of it through the self-pipe, and poll is never restarted anyway.
  action.sa_handler = onResizeSignal;
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGWINCH, &action, &previousResize);
}

void removeHandlers() {
  for (std::size_t i = 0; i < std::size(kFatalSignals); ++i) {
    ::sigaction(kFatalSignals[i], &previousFatal[i], nullptr);
  }
  ::sigaction(SIGTSTP, &previousStop, nullptr);
  ::sigaction(SIGCONT, &previousCont, nullptr);
  ::sigaction(SIGWINCH, &previousResize, nullptr);
}

// The terminal's width in columns, 0 when it does not tell.
int terminalWidth(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

// A pipe whose ends never block and are not handed to other programs.
bool openWakePipe(int* readEnd, int* writeEnd) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  for (int fd : ends) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  *readEnd = ends[0];
  *writeEnd = ends[1];
  return true;
}

// How long a resize waits for the terminal to say where its cursor is.  A
// terminal on this machine answers within a millisecond; the rest is for a
// slow line.
constexpr int kCursorReportWaitMs = 300;

// What the PC shows for the control bytes 0x00..0x1F and 0x7F (code page 437).
const char* const kControlGlyphs[32] = {
    " ", "☺", "☻", "♥", "♦", "♣", "♠", "•", "◘", "○", "◙", "♂", "♀", "♪", "♫", "☼",
    "►", "◄", "↕", "‼", "¶", "§", "▬", "↨", "↑", "↓", "→", "←", "∟", "↔", "▲", "▼",
};

// PC colour numbers have blue in bit 0 and red in bit 2; ANSI the reverse.
int ansiColor(int pc) { return ((pc & 1) << 2) | (pc & 2) | ((pc & 4) >> 2); }

bool isGbByte(std::uint8_t byte) { return byte >= 0xA1 && byte <= 0xFE; }

// A byte of a GB2312 character in a cell: not a line-drawing character.
bool isTextGbByte(const Cell& cell) {
  return (cell.attr & kLineDrawingBit) == 0 && isGbByte(cell.ch);
}

bool isBlank(std::uint8_t ch) { return ch == 0 || ch == ' '; }

}  // namespace

// ==== The 80 model columns on a terminal of another width ====
//
// The terminals that understand our escape sequences hold the cursor in the
// last column when a character is written there and wrap only with the next
// one; every row we draw is followed by a cursor move, a carriage return or a
// line feed, so a window as wide as the terminal never wraps it.

int shownColumns(int terminalColumns) {
  if (terminalColumns <= 0) return kScreenColumns;
  return std::min(terminalColumns, kScreenColumns);
}

int windowStart(int start, int cursorColumn, int shown) {
  const int lastStart = kScreenColumns - shown;
  if (cursorColumn >= start && cursorColumn < start + shown) return std::clamp(start, 0, lastStart);
  return std::clamp(cursorColumn - shown / 2, 0, lastStart);
}

Row windowCells(const Row& row, int start, int shown, bool pairs) {
  auto at = [&row](int column) {
    auto index = static_cast<std::size_t>(column);
    return index < row.size() ? row[index] : Cell{};
  };
  Row cells(static_cast<std::size_t>(shown));
  for (int j = 0; j < shown; ++j) cells[static_cast<std::size_t>(j)] = at(start + j);
  if (!pairs) return cells;
  // Pair the bytes from the row's start, as the row is drawn when it is all
  // in view, and blank the halves of the characters that an edge cuts.
  const int end = start + shown;
  for (int i = 0; i < end;) {
    bool pair =
        isTextGbByte(at(i)) && i + 1 < static_cast<int>(row.size()) && isTextGbByte(at(i + 1));
    if (!pair) {
      ++i;
      continue;
    }
    if (i + 1 == start) cells.front().ch = ' ';
    if (i + 1 == end) cells.back().ch = ' ';
    i += 2;
  }
  return cells;
}

void markCutRow(Row& shown, const Row& row, int start) {
  if (shown.empty()) return;
  const auto end = static_cast<std::size_t>(start) + shown.size();
  for (std::size_t i = end; i < row.size(); ++i) {
    if (row[i].ch != 0 && row[i].ch != ' ') {
      shown.back().ch = '>';
      return;
    }
  }
}

int linesAboveCursor(int cursorColumn, int columns, int reportedColumn) {
  if (columns <= 0 || cursorColumn <= columns || reportedColumn <= 0) return 0;
  const int rewrapped = (cursorColumn - 1) % columns + 1;
  if (reportedColumn != rewrapped || reportedColumn == columns) return 0;
  return (cursorColumn - 1) / columns;
}

CursorReport parseCursorReport(std::string_view bytes) {
  std::size_t i = 2;
  // A number of one to five digits (no screen has more rows or columns).
  auto number = [&bytes, &i](int* value) {
    std::size_t from = i;
    *value = 0;
    while (i < bytes.size() && i - from < 5 && bytes[i] >= '0' && bytes[i] <= '9') {
      *value = *value * 10 + (bytes[i] - '0');
      ++i;
    }
    return i > from;
  };
  if (bytes.size() < 6 || bytes[0] != '\x1b' || bytes[1] != '[') return {};
  int row = 0;
  int column = 0;
  if (!number(&row) || i >= bytes.size() || bytes[i] != ';') return {};
  ++i;
  if (!number(&column) || i >= bytes.size() || bytes[i] != 'R') return {};
  return CursorReport{i + 1, column};
}

TerminalOptions terminalOptionsFromEnvironment() {
  TerminalOptions options;
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0) {
    options.escapes = false;
    options.color = false;
  }
  const char* noColor = std::getenv("NO_COLOR");
  if (noColor != nullptr && *noColor != '\0') options.color = false;
  options.utf8 = localeIsUtf8();
  return options;
}

// ==== The console ====

TerminalConsole::TerminalConsole(int inFd, int outFd, const TerminalOptions& options)
    : Console(TextScreen::Mode::wrap),
      inFd_(inFd),
      outFd_(outFd),
      options_(options),
      codec_(options.utf8 ? new GbCodec : nullptr),
      shownRow_(kScreenColumns, Cell{}),
      columns_(terminalWidth(outFd)) {
  // Room for more keys than anyone types ahead, so that the buffer is not
  // given up for a larger one with a password's bytes left in it.
  input_.reserve(4096);
  screen_.setListener(this);
  terminalFd = inFd;
  outputFd = outFd;
  sendsEscapes = options.escapes ? 1 : 0;
  if (::tcgetattr(inFd, &savedMode) == 0) {
    // Without the pipe a resize is still seen, at the next key.
    if (openWakePipe(&wakeRead_, &wakeWrite_)) wakeFd = wakeWrite_;
    rawMode = savedMode;
    // No break or parity handling, no CR/NL translation, no XON/XOFF.
    rawMode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON | IXOFF);
    // No output processing: we send CR LF ourselves.
    rawMode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    // No echo, no line editing, no signals from ^C ^\ ^Z, no ^V literal-next.
    rawMode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    rawMode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    rawMode.c_cflag |= CS8;
    rawMode.c_cc[VMIN] = 1;
    rawMode.c_cc[VTIME] = 0;
    modeSaved = 1;
    installHandlers();
    ::tcsetattr(inFd, TCSANOW, &rawMode);
  }
}

TerminalConsole::~TerminalConsole() {
  const Row& current = screen_.row(screen_.cursor().row);
  bool hasText = !TextScreen::rowText(current).empty();
  flush();
  if (hasText) output_ += "\r\n";
  setAttribute(kPlainAttribute);
  writeOut();
  if (modeSaved) {
    ::tcsetattr(inFd_, TCSANOW, &savedMode);
    removeHandlers();
    modeSaved = 0;
  }
  wakeFd = -1;
  resizedFlag = 0;
  if (wakeRead_ >= 0) ::close(wakeRead_);
  if (wakeWrite_ >= 0) ::close(wakeWrite_);
  terminalFd = -1;
  outputFd = -1;
  delete codec_;
}

KeyCode TerminalConsole::readKey(KeyWait wait) {
  shiftFlags_ = 0;
  // The program waits for a key again: a Ctrl-C from now on is a key (at the
  // command prompt it drops the line).
  interrupted_ = false;
  if (quitRequested()) {
    keys_.clear();
    input_.clear();
    inputEnded_ = true;
  }
  if (!keys_.empty()) return takeQueuedKey();
  for (;;) {
    if (input_.empty()) {
      flush();
      if (!readMore(-1)) {
        switch (wait) {
          case KeyWait::prompt: return 0x2D00;  // Alt-X
          case KeyWait::answer: return 0x011B;  // Esc
          case KeyWait::anyKey: return 0;
        }
        return 0;
      }
    }
    if (takeLateReport()) continue;
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(input_.data()), input_.size());
    DecodedKey decoded = decodeKey(bytes, inputEnded_, codec_ != nullptr);
    if (decoded.kind == DecodedKey::Kind::needMore) {
      if (readMore(options_.escapeWaitMs)) continue;
      bytes = std::span(reinterpret_cast<const std::uint8_t*>(input_.data()), input_.size());
      decoded = decodeKey(bytes, true, codec_ != nullptr);
    }
    std::string taken;
    if (decoded.kind == DecodedKey::Kind::utf8) taken = input_.substr(0, decoded.consumed);
    input_.erase(0, std::max<std::size_t>(decoded.consumed, 1));
    switch (decoded.kind) {
      case DecodedKey::Kind::key: shiftFlags_ = decoded.shift; return decoded.key;
      case DecodedKey::Kind::utf8:
        // A typed character comes back as its two GB2312 bytes, each a key
        // of its own, as a Chinese DOS input method delivered them.
        if (codec_ != nullptr) {
          std::string gb = codec_->toGb(taken);
          for (char byte : gb) keys_.push_back(keyForByte(static_cast<std::uint8_t>(byte)));
          wipeString(gb);
        }
        wipeString(taken);
        if (!keys_.empty()) return takeQueuedKey();
        break;
      case DecodedKey::Kind::none:
      case DecodedKey::Kind::needMore: break;
    }
  }
}

KeyCode TerminalConsole::takeQueuedKey() {
  // The slot is wiped before it is given up: the key may be a password's.
  const KeyCode key = keys_.front();
  wipeBytes(&keys_.front(), sizeof key);
  keys_.pop_front();
  return key;
}

void TerminalConsole::forgetLastLine() {
  const std::size_t kept = input_.size();
  input_.resize(input_.capacity());
  wipeBytes(input_.data() + kept, input_.size() - kept);
  input_.resize(kept);
}

bool TerminalConsole::inputPending() {
  while (takeLateReport()) {
  }
  if (!keys_.empty() || !input_.empty() || inputEnded_) return true;
  struct pollfd probe {
    inFd_, POLLIN, 0
  };
  return ::poll(&probe, 1, 0) > 0;
}

void TerminalConsole::bell() { output_ += '\a'; }
// Ctrl-C while a script runs.  The terminal is raw, so Ctrl-C arrives as the
// byte 0x03, not as SIGINT; SIGINT stays what another process sends to end
// the program.  Turning ISIG on while a script runs was the other way, and
// it is worse: the terminal would then empty its input queue at the Ctrl-C
// (the keys typed ahead for the prompt would be lost), Ctrl-\ and Ctrl-Z
// would become signals in the middle of a command, and SIGINT from the
// keyboard could no longer be told from SIGINT sent to end the program.
// Here the bytes the terminal holds are read into the one queue that readKey
// decodes keys from (input_), in their order, so nothing typed for later is
// lost or reordered; only the Ctrl-C bytes are taken out.  0x03 is never
// part of an Esc sequence, a UTF-8 character or a cursor report, so the byte
// is always the key; an Esc right before it goes with it (Alt with Ctrl-C,
// which the decoder takes for Ctrl-C).  The terminal itself is looked at no
// more than every few milliseconds: a script asks before every line, and a
// million lines need not cost a million system calls.
bool TerminalConsole::interruptTyped() {
  constexpr auto kLookInterval = std::chrono::milliseconds(20);
  if (interrupted_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now >= nextLook_) {
    nextLook_ = now + kLookInterval;
    readWaiting();
  }
  std::size_t kept = 0;
  for (const char byte : input_) {
    if (byte == '\x03') {
      interrupted_ = true;
      if (kept > 0 && input_[kept - 1] == '\x1b') --kept;
      continue;
    }
    input_[kept++] = byte;
  }
  input_.resize(kept);
  return interrupted_;
}

void TerminalConsole::readWaiting() {
  while (!inputEnded_) {
    struct pollfd probe {
      inFd_, POLLIN, 0
    };
    int ready = ::poll(&probe, 1, 0);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return;
    char buffer[256];
    ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno != EAGAIN) inputEnded_ = true;
      return;
    }
    if (n == 0) {
      inputEnded_ = true;
      return;
    }
    input_.append(buffer, static_cast<std::size_t>(n));
    wipeBytes(buffer, static_cast<std::size_t>(n));
  }
}

// Waits up to timeoutMs (-1: for ever) for input and appends it.  False on
// timeout or when the input has ended.
bool TerminalConsole::readMore(int timeoutMs) {
  if (inputEnded_) return false;
  for (;;) {
    struct pollfd wanted[2] = {{inFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
    if (quitRequested()) {
      inputEnded_ = true;
      return false;
    }
    int ready = pollUnlessQuit(wanted, wakeRead_ >= 0 ? 2 : 1, timeoutMs);
    if (ready < 0) {
      if (errno != EINTR) return false;
      if (resumedFlag) resumed();
      if (resizedFlag) flush();
      continue;
    }
    if (ready == 0) return false;
    if (wakeRead_ >= 0 && wanted[1].revents != 0) {
      // The terminal changed its size: show the row at the new size now.
      resizedFlag = 1;
      flush();
      if (wanted[0].revents == 0) continue;
    }
    char buffer[256];
    ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      inputEnded_ = true;
      return false;
    }
    if (n == 0) {
      inputEnded_ = true;
      return false;
    }
    input_.append(buffer, static_cast<std::size_t>(n));
    wipeBytes(buffer, static_cast<std::size_t>(n));
    return true;
  }
}

// After a stop: the terminal may show anything; draw our row again.
void TerminalConsole::resumed() {
  resumedFlag = 0;
  std::fill(shownRow_.begin(), shownRow_.end(), Cell{0xFF, 0xFF});
  currentAttr_ = -2;
  terminalColumn_ = 0;
  if (options_.escapes) output_ += "\r";
  flush();
}

// A row that the cursor leaves stays on the terminal as it is passed on: from
// its first column, cut at the terminal's right edge.
void TerminalConsole::rowEnded(const Row& row) {
  checkResize();
  Row shown = windowCells(row, 0, shownColumns(columns_), codec_ != nullptr);
  markCutRow(shown, row, 0);
  if (options_.escapes) {
    renderRow(shown);
  } else {
    renderDumb(shown, false, 1);
  }
  setAttribute(kPlainAttribute);
  output_ += "\r\n";
  std::fill(shownRow_.begin(), shownRow_.end(), Cell{});
  terminalColumn_ = 1;
  windowStart_ = 0;
  if (output_.size() >= 16 * 1024) writeOut();
}

void TerminalConsole::flush() {
  checkResize();
  const Row& row = screen_.row(screen_.cursor().row);
  const int cursorColumn = screen_.cursor().column - 1;
  const int width = shownColumns(columns_);
  windowStart_ = windowStart(windowStart_, cursorColumn, width);
  Row shown = windowCells(row, windowStart_, width, codec_ != nullptr);
  // The cell under the cursor is never hidden by the mark.
  if (cursorColumn - windowStart_ != width - 1) markCutRow(shown, row, windowStart_);
  if (options_.escapes) {
    renderRow(shown);
    setAttribute(kPlainAttribute);
    moveToColumn(cursorColumn - windowStart_ + 1);
  } else {
    renderDumb(shown, true, cursorColumn - windowStart_ + 1);
  }
  writeOut();
}

void TerminalConsole::checkResize() {
  if (!resizedFlag) return;
  // The flag first, then the pipe: a resize after this point wakes the next
  // wait again, one before it is seen by the width asked below.
  resizedFlag = 0;
  if (wakeRead_ >= 0) {
    char sink[64];
    while (::read(wakeRead_, sink, sizeof sink) > 0) {
    }
  }
  const int columns = terminalWidth(outFd_);
  if (!options_.escapes) {
    // Without cursor movement all we can do is write the row again.
    columns_ = columns;
    std::fill(shownRow_.begin(), shownRow_.end(), Cell{0xFF, 0xFF});
    terminalColumn_ = 0;
    return;
  }
  // A terminal made narrower than where our cursor stands may have rewrapped
  // our row over several lines; only it knows where the cursor went.
  writeOut();
  int reported = columns > 0 && terminalColumn_ > columns ? askCursorColumn() : 0;
  int up = linesAboveCursor(terminalColumn_, columns, reported);
  columns_ = columns;
  // Our row is the last thing on the terminal: clear from its start to the
  // end of the screen (in the plain colours) and let the next render draw it.
  // The clearing starts in the second column, then takes the first: some
  // terminals (tmux) keep a copy of the lines in their history when the
  // clearing starts in the screen's first cell.
  setAttribute(kPlainAttribute);
  if (up > 0) output_ += "\x1b[" + std::to_string(up) + "A";
  output_ += "\x1b[2G\x1b[J\r\x1b[K";
  std::fill(shownRow_.begin(), shownRow_.end(), Cell{});
  terminalColumn_ = 1;
}

int TerminalConsole::askCursorColumn() {
  // A terminal that left the last question unanswered is not asked again
  // until its answer has come.
  if (lateReports_ > 0 || inputEnded_) return 0;
  output_ += "\x1b[6n";
  writeOut();
  // The answer comes in with the keys; those typed before it stay in front.
  const std::size_t from = input_.size();
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kCursorReportWaitMs);
  for (;;) {
    for (std::size_t at = input_.find('\x1b', from); at != std::string::npos;
         at = input_.find('\x1b', at + 1)) {
      CursorReport report = parseCursorReport(std::string_view(input_).substr(at));
      if (report.length != 0) {
        input_.erase(at, report.length);
        return report.column;
      }
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    if (left <= 0 || quitRequested()) break;
    struct pollfd wanted {
      inFd_, POLLIN, 0
    };
    int ready = ::poll(&wanted, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[256];
    ssize_t n = ::read(inFd_, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) {
      inputEnded_ = true;
      break;
    }
    input_.append(buffer, static_cast<std::size_t>(n));
    wipeBytes(buffer, static_cast<std::size_t>(n));
  }
  ++lateReports_;
  return 0;
}

bool TerminalConsole::takeLateReport() {
  if (lateReports_ == 0) return false;
  CursorReport report = parseCursorReport(input_);
  if (report.length == 0) return false;
  input_.erase(0, report.length);
  --lateReports_;
  return true;
}

void TerminalConsole::renderRow(const Row& row) {
  auto same = [](const Cell& a, const Cell& b) {
    return a.attr == b.attr &&
           (a.ch == b.ch || ((a.ch == 0 || a.ch == ' ') && (b.ch == 0 || b.ch == ' ')));
  };
  const std::size_t width = row.size();
  std::size_t first = width;
  std::size_t last = 0;
  for (std::size_t i = 0; i < width; ++i) {
    if (!same(row[i], shownRow_[i])) {
      if (first == width) first = i;
      last = i;
    }
  }
  if (first == width) return;
  // A two-byte character is drawn whole: start at its first byte.
  std::size_t start = 0;
  if (codec_ != nullptr) {
    for (std::size_t i = 0; i < first;) {
      std::size_t step = (isGbByte(row[i].ch) && i + 1 < width && isGbByte(row[i + 1].ch)) ? 2 : 1;
      if (i + step > first) {
        start = i;
        break;
      }
      i += step;
      start = i;
    }
  } else {
    start = first;
  }
  // Plain blanks at the row's end are erased, not written: a terminal keeps
  // written blanks as text and, made narrower, rewraps them onto a line of
  // their own below the row.
  std::size_t contentEnd = width;
  while (contentEnd > 0 && isBlank(row[contentEnd - 1].ch) &&
         row[contentEnd - 1].attr == kPlainAttribute) {
    --contentEnd;
  }
  std::size_t i = std::max(start, first);
  if (i < contentEnd) {
    moveToColumn(static_cast<int>(start) + 1);
    i = start;
    while (i <= last && i < contentEnd) appendCell(row, i, &i);
    terminalColumn_ = static_cast<int>(i) + 1;
  }
  if (last >= contentEnd) {
    moveToColumn(static_cast<int>(std::max(i, contentEnd)) + 1);
    setAttribute(kPlainAttribute);
    output_ += "\x1b[K";
  }
  std::copy(row.begin(), row.begin() + static_cast<std::ptrdiff_t>(width), shownRow_.begin());
}

void TerminalConsole::appendCell(const Row& row, std::size_t index, std::size_t* next) {
  const Cell& cell = row[index];
  setAttribute(static_cast<std::uint8_t>(cell.attr & ~kLineDrawingBit));
  *next = index + 1;
  std::uint8_t ch = cell.ch;
  if ((cell.attr & kLineDrawingBit) != 0) {
    output_ += codec_ != nullptr ? lineDrawingText(ch) : std::string(1, lineDrawingStandIn(ch));
  } else if (ch == 0 || ch == ' ') {
    output_ += ' ';
  } else if (ch < 0x20 || ch == 0x7F) {
    output_ += codec_ != nullptr ? (ch == 0x7F ? "⌂" : kControlGlyphs[ch]) : "?";
  } else if (ch < 0x80) {
    output_ += static_cast<char>(ch);
  } else if (codec_ == nullptr) {
    output_ += static_cast<char>(ch);
  } else if (isGbByte(ch) && index + 1 < row.size() && isTextGbByte(row[index + 1])) {
    const char pair[2] = {static_cast<char>(ch), static_cast<char>(row[index + 1].ch)};
    codec_->appendUtf8(output_, std::string_view(pair, 2));
    *next = index + 2;
  } else {
    output_ += '?';
  }
}

void TerminalConsole::setAttribute(std::uint8_t attr) {
  int wanted = attr == kPlainAttribute ? -1 : attr;
  if (!options_.color) {
    // Without colours only the light background of the edit field shows, as
    // reverse video.
    wanted = ((attr >> 4) & 7) == 7 ? 0x70 : -1;
  }
  if (wanted == currentAttr_) return;
  currentAttr_ = wanted;
  if (wanted == -1) {
    output_ += "\x1b[0m";
    return;
  }
  if (!options_.color) {
    output_ += "\x1b[0;7m";
    return;
  }
  int fg = attr & 0x0F;
  int bg = (attr >> 4) & 0x0F;
  int fgCode = ((fg & 8) ? 90 : 30) + ansiColor(fg & 7);
  int bgCode = bg == 0 ? 49 : ((bg & 8) ? 100 : 40) + ansiColor(bg & 7);
  output_ += "\x1b[0;" + std::to_string(fgCode) + ";" + std::to_string(bgCode) + "m";
}

void TerminalConsole::moveToColumn(int column) {
  if (column == terminalColumn_) return;
  output_ += "\x1b[" + std::to_string(column) + "G";
  terminalColumn_ = column;
}

// Without escape sequences the row is written again from its start, and the
// cursor is put in place by writing the row up to it once more.
void TerminalConsole::renderDumb(const Row& row, bool placeCursor, int cursorColumn) {
  const auto width = static_cast<std::ptrdiff_t>(row.size());
  std::string text = TextScreen::rowText(row);
  std::string shown = TextScreen::rowText(Row(shownRow_.begin(), shownRow_.begin() + width));
  auto column = static_cast<std::size_t>(cursorColumn - 1);
  if (text == shown && static_cast<int>(column) + 1 == terminalColumn_) return;
  std::string padded = text;
  if (padded.size() < shown.size()) padded.resize(shown.size(), ' ');
  output_ += '\r';
  output_ += padded;
  if (!placeCursor) return;
  output_ += '\r';
  std::string upToCursor = text.substr(0, std::min(column, text.size()));
  upToCursor.resize(column, ' ');
  output_ += upToCursor;
  std::copy(row.begin(), row.end(), shownRow_.begin());
  terminalColumn_ = static_cast<int>(column) + 1;
}

void TerminalConsole::writeOut() {
  std::size_t done = 0;
  while (done < output_.size()) {
    ssize_t n = ::write(outFd_, output_.data() + done, output_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  output_.clear();
}

}  // namespace tv::platform
