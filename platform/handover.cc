// Handing the terminal over: a pager run on a pipe, with the terminal in its
// usual mode and Ctrl-C and Ctrl-\ the pager's while it runs; also the
// terminal's height and a cleared screen.
#include "platform/handover.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

namespace tv::platform {

namespace {

// Writes all of bytes to fd; false when the reader went away or it failed.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// The terminal mode a pager expects: lines, echo, signals from the keys,
// CR LF on output.
termios usualMode(termios mode) {
  mode.c_iflag |= ICRNL | IXON;
  mode.c_oflag |= OPOST | ONLCR;
  mode.c_lflag |= ECHO | ECHOE | ECHOK | ICANON | ISIG | IEXTEN;
  return mode;
}

}  // namespace

bool runPager(const std::string& command, std::string_view text) {
  int ends[2];
  if (::pipe(ends) != 0) return false;
  termios ours{};
  const bool haveMode = ::tcgetattr(STDIN_FILENO, &ours) == 0;
  if (haveMode) {
    termios usual = usualMode(ours);
    ::tcsetattr(STDIN_FILENO, TCSADRAIN, &usual);
  }
  // Ctrl-C and Ctrl-\ are the pager's while it runs, and a pager that quits
  // early closes the pipe: none of these may end us.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  struct sigaction oldInt {
  }, oldQuit{}, oldPipe{};
  ::sigaction(SIGINT, &ignore, &oldInt);
  ::sigaction(SIGQUIT, &ignore, &oldQuit);
  ::sigaction(SIGPIPE, &ignore, &oldPipe);

  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(ends[0], STDIN_FILENO);
    ::close(ends[0]);
    ::close(ends[1]);
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    for (int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGTSTP, SIGCONT, SIGWINCH, SIGTERM, SIGHUP})
      ::sigaction(signal, &usual, nullptr);
    ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(ends[0]);
  bool started = child > 0;
  if (started) {
    (void)writeAll(ends[1], text);
    ::close(ends[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    started = !(WIFEXITED(status) && WEXITSTATUS(status) == 127);
  } else {
    ::close(ends[1]);
  }
  ::sigaction(SIGINT, &oldInt, nullptr);
  ::sigaction(SIGQUIT, &oldQuit, nullptr);
  ::sigaction(SIGPIPE, &oldPipe, nullptr);
  if (haveMode) ::tcsetattr(STDIN_FILENO, TCSADRAIN, &ours);
  return started;
}

int terminalRows() {
  struct winsize size {};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_row;
}

void clearTerminal() { (void)writeAll(STDOUT_FILENO, "\x1b[H\x1b[2J"); }

}  // namespace tv::platform
