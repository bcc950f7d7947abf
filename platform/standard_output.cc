// Standard output's first write error, kept for the program's end, where an
// EPIPE becomes the SIGPIPE that was held off and any other error a line on
// standard error and status 1.
#include "platform/standard_output.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace tv::platform {

namespace {

int firstError = 0;

}  // namespace

void noteOutputError(int error) {
  if (firstError == 0) firstError = error != 0 ? error : EIO;
}

int outputError() { return firstError; }

void resetOutputError() { firstError = 0; }

bool writeStandardOutput(std::string_view bytes) {
  if (bytes.empty()) return true;
  errno = 0;
  if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size()) return true;
  noteOutputError(errno);
  return false;
}

bool flushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return true;
  noteOutputError(errno);
  return false;
}

int finishStandardOutput(int status) {
  (void)flushStandardOutput();
  // The close can tell an error the writes did not (a file on a network
  // disk).  EBADF alone, with nothing lost before, is a standard output
  // that was never open and was never written to.
  errno = 0;
  if (std::fclose(stdout) != 0 && errno != EBADF) noteOutputError(errno);
  const int error = outputError();
  if (error == 0) return status;
  if (error == EPIPE) {
    // The reader has gone: end as SIGPIPE would have ended us at the write.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &action, nullptr);
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::sigprocmask(SIG_UNBLOCK, &pipeSignal, nullptr);
    ::raise(SIGPIPE);
    // Not reached; should the signal not end the process, its status.
    ::_exit(128 + SIGPIPE);
  }
  const std::string line =
      std::string("tessaravault: write error on standard output: ") + std::strerror(error) + "\n";
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return std::max(status, 1);
}

}  // namespace tv::platform
