// The terminal back end on a real pseudo-terminal: raw mode while it runs,
// the terminal given back on every way out, keys decoded from what terminals
// send, colours for the coloured cells, a resize seen at once.  And the pure
// rules that show the 80-column screen on a terminal of another width.
#include "platform/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#ifndef TV_TERMINAL_PROBE
#error "TV_TERMINAL_PROBE must name the probe program"
#endif

namespace {

class TerminalFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(slave_, &original_), 0);
    int reports[2];
    ASSERT_EQ(::pipe(reports), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      // A process group of our own in the test's session, so that a stop
      // signal really stops the probe.
      ::setpgid(0, 0);
      ::close(master_);
      ::close(reports[0]);
      ::dup2(slave_, 0);
      ::dup2(slave_, 1);
      ::dup2(reports[1], 3);
      ::setenv("TERM", "xterm", 1);
      ::unsetenv("NO_COLOR");
      ::setenv("LC_ALL", "C", 1);
      ::execl(TV_TERMINAL_PROBE, TV_TERMINAL_PROBE, static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(reports[1]);
    reports_ = reports[0];
    ASSERT_EQ(nextReport(), "ready");
  }

  void TearDown() override {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(master_);
    ::close(slave_);
    ::close(reports_);
  }

  // The next line the probe reports, or "" after five seconds.
  std::string nextReport() {
    std::string line;
    for (;;) {
      struct pollfd wanted {
        reports_, POLLIN, 0
      };
      if (::poll(&wanted, 1, 5000) <= 0) return line;
      char c;
      if (::read(reports_, &c, 1) != 1) return line;
      if (c == '\n') return line;
      line.push_back(c);
    }
  }

  void send(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the probe wrote to the terminal so far.
  std::string screenBytes() {
    std::string bytes;
    for (;;) {
      struct pollfd wanted {
        master_, POLLIN, 0
      };
      if (::poll(&wanted, 1, 200) <= 0) return bytes;
      char buffer[512];
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return bytes;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
  }

  termios current() const {
    termios mode{};
    EXPECT_EQ(::tcgetattr(slave_, &mode), 0);
    return mode;
  }

  bool isRaw() const {
    termios mode = current();
    return (mode.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (mode.c_iflag & IXON) == 0;
  }

  bool isRestored() const {
    termios mode = current();
    return mode.c_lflag == original_.c_lflag && mode.c_iflag == original_.c_iflag &&
           mode.c_oflag == original_.c_oflag;
  }

  int waitForEnd() {
    int status = 0;
    EXPECT_EQ(::waitpid(pid_, &status, 0), pid_);
    reaped_ = true;
    return status;
  }

  int master_ = -1;
  int slave_ = -1;
  int reports_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  termios original_{};
};

TEST_F(TerminalFixture, RawWhileRunningAndRestoredOnNormalExit) {
  EXPECT_TRUE(isRaw());
  send("q");
  EXPECT_EQ(nextReport(), "1071 00");
  int status = waitForEnd();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(isRestored());
}

TEST_F(TerminalFixture, RestoredWhenKilledBySignals) {
  // Each signal in a fresh probe.  TERM, HUP and INT end the key wait as at
  // the end of the input (the program then ends normally, closing its
  // container); QUIT kills, after the terminal is restored.
  for (int signal : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(signal);
    if (signal != SIGTERM) {
      TearDown();
      reaped_ = false;
      SetUp();
    }
    ASSERT_TRUE(isRaw());
    ::kill(pid_, signal);
    int status = waitForEnd();
    if (signal == SIGQUIT) {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal);
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_TRUE(isRestored());
  }
}

// A Ctrl-C typed while work runs that reads no keys is found and taken out
// of the input, with an Esc right before it (Alt with Ctrl-C); the keys
// typed around it stay, in their order, for the reads to come.
TEST_F(TerminalFixture, ACtrlCTypedMeanwhileIsTakenAndTheOtherKeysStay) {
  send("i");
  EXPECT_EQ(nextReport(), "1769 00");
  send("ab\003c\033\003d");
  EXPECT_EQ(nextReport(), "interrupted");
  for (const char* report : {"1e61 00", "3062 00", "2e63 00", "2064 00"}) {
    EXPECT_EQ(nextReport(), report);
  }
  // Once a key has been read, Ctrl-C is a key again.
  send("\x03q");
  EXPECT_EQ(nextReport(), "2e03 04");
  EXPECT_EQ(nextReport(), "1071 00");
  waitForEnd();
}

TEST_F(TerminalFixture, HandsTheTerminalBackWhileStopped) {
  ::kill(pid_, SIGTSTP);
  int status = 0;
  ASSERT_EQ(::waitpid(pid_, &status, WUNTRACED), pid_);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(isRestored());
  ::kill(pid_, SIGCONT);
  for (int i = 0; i < 100 && !isRaw(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(isRaw());
  send("q");
  EXPECT_EQ(nextReport(), "1071 00");
  waitForEnd();
  EXPECT_TRUE(isRestored());
}

TEST_F(TerminalFixture, KeysArriveDecoded) {
  struct Case {
    const char* bytes;
    const char* report;
  };
  const Case cases[] = {
      {"\x03", "2e03 04"},       // Ctrl+C is a key, not a signal
      {"\x1a", "2c1a 04"},       // so is Ctrl+Z
      {"\x1b[1;2D", "4b00 02"},  // Shift+Left
      {"\x1b[1~", "4700 00"},    // Home as tmux sends it
      {"\x1bOP", "3b00 00"},     // F1
      {"\x1bx", "2d00 08"},      // Alt+X
      {"\x7f", "0e08 00"},       // Backspace
      {"\r", "1c0d 00"},         // Enter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    send(c.bytes);
    EXPECT_EQ(nextReport(), c.report);
  }
  // A lone Esc is told from a sequence by a short wait.
  send("\x1b");
  EXPECT_EQ(nextReport(), "011b 00");
}

TEST_F(TerminalFixture, NoticeMarksAreRed) {
  std::string shown = screenBytes();
  EXPECT_NE(shown.find("\x1b[0;31;49m"), std::string::npos);
  EXPECT_NE(shown.find("note"), std::string::npos);
}

TEST_F(TerminalFixture, ResizeRedrawsWhileWaitingForAKey) {
  screenBytes();
  struct winsize size {};
  size.ws_col = 40;
  size.ws_row = 10;
  ASSERT_EQ(::ioctl(master_, TIOCSWINSZ, &size), 0);
  ::kill(pid_, SIGWINCH);
  // The row is cleared for drawing again with no key pressed.
  std::string shown;
  for (int i = 0; i < 25 && shown.find("\x1b[J") == std::string::npos; ++i) shown += screenBytes();
  EXPECT_NE(shown.find("\x1b[J"), std::string::npos);
  // The key wait goes on as before.
  send("q");
  EXPECT_EQ(nextReport(), "1071 00");
}

// ==== The 80 model columns on a terminal of another width ====

using tv::platform::Cell;
using tv::platform::Row;

// A row of 80 cells holding text from column 0, attribute 0x71.
Row rowOf(const std::string& text) {
  Row row(80, Cell{' ', 0x71});
  for (std::size_t i = 0; i < text.size() && i < row.size(); ++i)
    row[i].ch = static_cast<std::uint8_t>(text[i]);
  return row;
}

std::string textOf(const Row& row) {
  std::string text;
  for (const Cell& cell : row) text.push_back(static_cast<char>(cell.ch));
  return text;
}

TEST(TerminalWindow, ShowsAtMostTheEightyColumns) {
  EXPECT_EQ(tv::platform::shownColumns(0), 80);  // a size the terminal does not tell
  EXPECT_EQ(tv::platform::shownColumns(1), 1);
  EXPECT_EQ(tv::platform::shownColumns(60), 60);
  EXPECT_EQ(tv::platform::shownColumns(80), 80);
  EXPECT_EQ(tv::platform::shownColumns(200), 80);
}

TEST(TerminalWindow, StaysWhileTheCursorIsInsideAndJumpsToCentreIt) {
  struct Case {
    int start, cursor, shown, expected;
  };
  const Case cases[] = {
      {0, 79, 80, 0},    // a wide terminal never moves the window
      {0, 59, 60, 0},    // the last column shown
      {0, 60, 60, 20},   // one past it: centred, but not past the row's end
      {0, 40, 40, 20},   // centred
      {20, 30, 40, 20},  // inside: stays
      {20, 10, 40, 0},   // back towards the start: the row's start in view
      {50, 45, 20, 35},  // left of the window: centred
      {40, 79, 60, 20},  // the terminal was made wider: in the row again
      {0, 79, 1, 79},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " " << c.cursor << " " << c.shown);
    EXPECT_EQ(tv::platform::windowStart(c.start, c.cursor, c.shown), c.expected);
  }
  // Whatever it was before, the window ends up inside the row, with the
  // cursor in it.
  for (int shown = 1; shown <= 80; ++shown) {
    for (int start = 0; start <= 80 - shown; start += 7) {
      for (int cursor = 0; cursor < 80; ++cursor) {
        int now = tv::platform::windowStart(start, cursor, shown);
        ASSERT_TRUE(now >= 0 && now + shown <= 80 && cursor >= now && cursor < now + shown)
            << shown << " " << start << " " << cursor << " -> " << now;
      }
    }
  }
}

TEST(TerminalWindow, CutsTheRowAndBlanksCharactersAnEdgeCuts) {
  Row row = rowOf("abcdefgh");
  EXPECT_EQ(textOf(tv::platform::windowCells(row, 2, 3, false)), "cde");
  EXPECT_EQ(textOf(tv::platform::windowCells(row, 78, 2, false)), "  ");

  // 'a', then the two-byte characters B1B2 at 1-2, 3-4, 5-6.
  const std::string gb = "a\xb0\xa1\xb0\xa2\xb0\xa3z";
  row = rowOf(gb);
  struct Case {
    int start, shown;
    bool pairs;
    std::string expected;
  };
  const Case cases[] = {
      {0, 8, true, gb},                   // all in view
      {0, 4, true, "a\xb0\xa1 "},         // the second cut by the right edge
      {2, 4, true, " \xb0\xa2 "},         // one cut by each edge
      {3, 4, true, "\xb0\xa2\xb0\xa3"},   // on pair boundaries: nothing cut
      {2, 4, false, "\xa1\xb0\xa2\xb0"},  // single-byte characters are never cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.start << " " << c.shown << " " << c.pairs);
    Row shown = tv::platform::windowCells(row, c.start, c.shown, c.pairs);
    EXPECT_EQ(textOf(shown), c.expected);
    for (const Cell& cell : shown) EXPECT_EQ(cell.attr, 0x71);  // a blank keeps its colour
  }
}

TEST(TerminalWindow, MarksARowCutOffAtTheRightEdge) {
  struct Case {
    std::string text;
    int start, shown;
    std::string expected;
  };
  const Case cases[] = {
      {"abcdefgh", 0, 4, "abc>"},  // text past the edge
      {"abcd    ", 0, 4, "abcd"},  // only blanks past it: nothing cut
      {"abcdefgh", 2, 4, "cde>"},  // a window further on
      {"abcdefgh", 4, 4, "efgh"},  // the row's end in view
      {"abcd", 0, 80, "abcd"},     // the whole row in view
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " " + std::to_string(c.start) + " " + std::to_string(c.shown));
    Row row = rowOf(c.text);
    Row shown = tv::platform::windowCells(row, c.start, c.shown, false);
    tv::platform::markCutRow(shown, row, c.start);
    EXPECT_EQ(textOf(shown).substr(0, c.expected.size()), c.expected);
    EXPECT_EQ(shown.back().attr, 0x71);  // the mark keeps the cell's colour
  }
}

TEST(TerminalWindow, FindsTheStartOfARowTheTerminalRewrapped) {
  struct Case {
    int cursor, columns, reported, expected;
  };
  const Case cases[] = {
      {69, 60, 9, 1},   // rewrapped: the cursor went to the row's second line
      {79, 20, 19, 3},  // to its fourth
      {69, 60, 60, 0},  // cut: the cursor stays on the row's line, in the last column
      {69, 60, 0, 0},   // no answer: assume the row's line
      {69, 60, 30, 0},  // an answer that fits neither
      {80, 40, 40, 0},  // rewrapped and cut look the same: assume the row's line
      {50, 60, 50, 0},  // the cursor was inside the new width
      {69, 0, 9, 0},    // no width told
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.cursor << " " << c.columns << " " << c.reported);
    EXPECT_EQ(tv::platform::linesAboveCursor(c.cursor, c.columns, c.reported), c.expected);
  }
}

TEST(TerminalWindow, ReadsCursorReports) {
  struct Case {
    std::string bytes;
    std::size_t length;
    int column;
  };
  const Case cases[] = {
      {"\x1b[12;34R", 8, 34},    // row 12, column 34
      {"\x1b[1;1Rq", 6, 1},      // keys behind it stay
      {"\x1b[12;3", 0, 0},       // not all there yet
      {"\x1b[1;2~", 0, 0},       // a key (Shift+Home)
      {"\x1b[123456;1R", 0, 0},  // no terminal has that many rows
      {"q\x1b[1;1R", 0, 0},      // only at the front
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes.substr(1));
    tv::platform::CursorReport report = tv::platform::parseCursorReport(c.bytes);
    EXPECT_EQ(report.length, c.length);
    EXPECT_EQ(report.column, c.column);
  }
}

}  // namespace
