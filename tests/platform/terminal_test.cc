// The terminal back end on a real pseudo-terminal: raw mode while it runs,
// the terminal given back on every way out, keys decoded from what terminals
// send, colours for the coloured cells.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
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

}  // namespace
