// The real platform on Linux: files through POSIX descriptors, the system
// clock in local time, and the process environment.
#pragma once

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"

struct pollfd;

namespace tv::platform {

// The one place where errno becomes a FileError.
FileError fileErrorFromErrno(int error);

class PosixFileSystem final : public FileSystem {
 public:
  PosixFileSystem() = default;
  std::unique_ptr<File> open(std::string_view name, OpenMode mode,
                             FileError* error = nullptr) override;
  bool exists(std::string_view name) override;
  bool remove(std::string_view name) override;
  bool rename(std::string_view from, std::string_view to) override;
  std::string resolvedPath(std::string_view name) override;
  std::string nonFileKind(std::string_view name) override;
  bool keepOwnerAndMode(std::string_view made, const FileIdentity& identity,
                        std::string_view original) override;
  bool syncDirectory(std::string_view name) override;
  std::unique_ptr<File> openRegular(std::string_view name, OpenMode mode, std::uint32_t permissions,
                                    FileError* error = nullptr) override;
  std::optional<std::uint32_t> user() const override;
};

// True when standard input is a terminal: a person types the commands.
bool inputIsTerminal();
// True when standard error is a terminal: a person reads what goes there.
bool errorIsTerminal();
// True when standard output and standard error are the same terminal: what
// goes to both shows twice on one screen.
bool outputAndErrorShareTerminal();

class SystemClock final : public Clock {
 public:
  SystemClock() = default;
  std::int64_t now() override;
  CalendarTime localTime(std::int64_t seconds) override;
};

class ProcessEnvironment final : public Environment {
 public:
  // argv0 is the fallback when the system cannot name the executable.
  explicit ProcessEnvironment(const char* argv0);
  std::string programPath() override;
  std::vector<std::string> variables() override;

 private:
  std::string argv0_;
};

}  // namespace tv::platform

#include <memory>

#include "platform/console.h"

namespace tv::platform {

// Process-wide settings the program needs before it writes anything: a
// closed output pipe must give a write error, not kill the program while a
// container is open.
void prepareProcess();

// True once SIGTERM, SIGHUP or SIGINT has asked the program to end.  The
// consoles then answer every key wait as at the end of the input, so the
// program ends the way Alt-X ends it: the container is closed.  Work that
// reads no keys (a script, a long walk) stops at its next safe point
// (stopRequested).
bool quitRequested();
// The quit signal that came first, or 0 while none has: the program then
// ends with status 128 + that number, as a shell reports a command that a
// signal ended.
int quitSignal();
// Installs the handlers behind quitRequested (prepareProcess does; so does
// the terminal console, which must never be left in raw mode).
void installQuitSignals();
// poll(2), except that a quit signal that came before the wait, or comes
// during it, ends it at once: then -1 with errno EINTR.  (Checking
// quitRequested() and then calling poll would miss a signal that comes in
// between, and wait for the next key.)
int pollUnlessQuit(struct pollfd* fds, unsigned long count, int timeoutMs);

// Asked at the safe points of work that reads no keys: between two lines of
// a script, between two entries of a walk, wherever stopping there leaves
// the container as sound as the end of a command does.  True when the work
// is to stop there: a quit signal has come (quitRequested), or Ctrl-C has
// been typed at the terminal since the program last waited for a key
// (Console::interruptTyped).  A quit ends the program after that; a Ctrl-C
// only what runs, and the prompt comes back.
bool stopRequested();

// The console for standard input and output: the terminal back end when both
// are terminals, the batch back end otherwise.
std::unique_ptr<Console> makeStandardConsole();

// The console for a run whose standard output carries data of its own (a
// document for another program): the same on standard input and standard
// error, the terminal back end when both are terminals.
std::unique_ptr<Console> makeStandardErrorConsole();

}  // namespace tv::platform
