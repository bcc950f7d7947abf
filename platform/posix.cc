// The real platform on Linux: POSIX files with errno translated in one
// place, the system clock, the process environment, the quit signals and
// the choice of the standard console.
#include "platform/posix.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

extern char** environ;

namespace tv::platform {

FileError fileErrorFromErrno(int error) {
  switch (error) {
    case 0: return FileError::none;
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG: return FileError::notFound;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case ETXTBSY: return FileError::accessDenied;
    case EEXIST:
    case ELOOP: return FileError::exists;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return FileError::noSpace;
    default: return FileError::io;
  }
}

namespace {

// A file on a descriptor.  Reads and writes go straight to the system at the
// file's own position; the descriptor is closed exactly once.
class PosixFile final : public File {
 public:
  PosixFile(int fd, bool append) : fd_(fd), append_(append) {}
  ~PosixFile() override {
    if (fd_ >= 0) ::close(fd_);
  }

  std::size_t read(void* buffer, std::size_t size) override {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = ::pread(fd_, out + done, size - done, static_cast<off_t>(position_));
      if (n < 0) {
        if (errno == EINTR) continue;
        noteError(fileErrorFromErrno(errno));
        break;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      position_ += n;
    }
    return done;
  }

  bool write(const void* data, std::size_t size) override {
    const auto* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
      ssize_t n = append_ ? ::write(fd_, in + done, size - done)
                          : ::pwrite(fd_, in + done, size - done, static_cast<off_t>(position_));
      if (n < 0) {
        if (errno == EINTR) continue;
        noteError(fileErrorFromErrno(errno));
        return false;
      }
      done += static_cast<std::size_t>(n);
      position_ += n;
    }
    if (append_) position_ = ::lseek(fd_, 0, SEEK_END);
    return true;
  }

  bool writeGathered(std::span<const std::span<const char>> pieces) override {
    if (append_) return File::writeGathered(pieces);
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (std::span<const char> piece : pieces) {
      if (!piece.empty()) vectors.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    std::size_t next = 0;  // the first vector not written whole
    while (next < vectors.size()) {
      const int count = static_cast<int>(std::min<std::size_t>(vectors.size() - next, IOV_MAX));
      ssize_t n = ::pwritev(fd_, vectors.data() + next, count, static_cast<off_t>(position_));
      if (n < 0) {
        if (errno == EINTR) continue;
        noteError(fileErrorFromErrno(errno));
        return false;
      }
      if (n == 0) {
        noteError(FileError::io);
        return false;
      }
      position_ += n;
      // A short write: go on from the first byte that did not arrive.
      for (auto left = static_cast<std::size_t>(n); left > 0;) {
        iovec& vector = vectors[next];
        if (left < vector.iov_len) {
          vector.iov_base = static_cast<char*>(vector.iov_base) + left;
          vector.iov_len -= left;
          break;
        }
        left -= vector.iov_len;
        ++next;
      }
    }
    return true;
  }

  bool seek(std::int64_t offset) override {
    if (offset < 0) return false;
    position_ = offset;
    return true;
  }

  std::int64_t tell() const override { return position_; }
  bool truncate(std::int64_t length) override {
    if (fd_ < 0 || length < 0) return false;
    while (::ftruncate(fd_, static_cast<off_t>(length)) != 0) {
      if (errno == EINTR) continue;
      noteError(fileErrorFromErrno(errno));
      return false;
    }
    return true;
  }
  bool sharedWithChildren() const override { return fd_ >= 0 && !append_; }
  bool lockExclusive() override {
    if (fd_ < 0) return false;
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    // Only another holder refuses; a system without locks lets us go on.
    return errno != EWOULDBLOCK;
  }
  std::optional<FileIdentity> identity() const override {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return std::nullopt;
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                        static_cast<std::uint64_t>(info.st_ino)};
  }
  std::optional<FileStatus> status() const override {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return std::nullopt;
    return FileStatus{S_ISREG(info.st_mode), static_cast<std::uint32_t>(info.st_uid),
                      static_cast<std::uint32_t>(info.st_gid),
                      static_cast<std::uint32_t>(info.st_mode & 0777)};
  }
  bool setPermissions(std::uint32_t permissions) override {
    return fd_ >= 0 && ::fchmod(fd_, static_cast<mode_t>(permissions & 0777)) == 0;
  }
  bool setOwner(std::uint32_t owner, std::uint32_t group) override {
    return fd_ >= 0 && ::fchown(fd_, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0;
  }

  FileOwner owner() const override {
    struct stat info {};
    if (fd_ < 0 || ::fstat(fd_, &info) != 0) return FileOwner::unknown;
    if (info.st_uid != ::geteuid() && info.st_uid != 0) return FileOwner::anotherUser;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return FileOwner::writableByOthers;
    return FileOwner::userOrRoot;
  }

  std::int64_t length() override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
      noteError(fileErrorFromErrno(errno));
      return -1;
    }
    return info.st_size;
  }

  bool flush() override { return fd_ >= 0; }

  bool sync() override {
    if (::fsync(fd_) == 0) return true;
    noteError(fileErrorFromErrno(errno));
    return false;
  }

  bool close() override {
    if (fd_ < 0) return false;
    int result = ::close(fd_);
    fd_ = -1;
    if (result != 0) {
      noteError(fileErrorFromErrno(errno));
      return false;
    }
    return error() == FileError::none;
  }

 private:
  int fd_;
  bool append_;
  std::int64_t position_ = 0;
};

}  // namespace

namespace {

// The kind of a file that is not a regular one, as nonFileKind names it.
std::string kindOf(mode_t mode) {
  if (S_ISREG(mode)) return {};
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

}  // namespace

namespace {

// The open(2) flags of mode.  Every open is O_NONBLOCK, so that a FIFO or a
// device at the name is refused, never waited on (a FIFO's open waits for
// its other end); a file written is never reached through a link, one
// planted at the name would send the writes into another file, and with
// followOnRead false neither is a file read.  A file created is emptied
// only once it is known to be a regular one.
int openFlags(OpenMode mode, bool followOnRead) {
  int flags = O_CLOEXEC | O_NONBLOCK;
  switch (mode) {
    case OpenMode::readText:
    case OpenMode::readBinary: return flags | O_RDONLY | (followOnRead ? 0 : O_NOFOLLOW);
    case OpenMode::readWrite: return flags | O_RDWR | O_NOFOLLOW;
    case OpenMode::create: return flags | O_RDWR | O_CREAT | O_NOFOLLOW;
    // O_EXCL also refuses a symbolic link of that name, dangling or not.
    case OpenMode::createNew: return flags | O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    case OpenMode::append: return flags | O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW;
  }
  return flags;
}

// Opens path as mode, a regular file only: anything else at the name (a
// directory, a FIFO, a device; a link where the flags refuse one) fails
// with wrongKind, and so does an open refused for such a thing when
// errnoNamesKind says the caller wants it told (ELOOP, EISDIR, ENXIO).
// O_NONBLOCK is cleared once the file is known to be regular.
std::unique_ptr<File> openRegularFile(const std::string& path, OpenMode mode, bool followOnRead,
                                      mode_t permissions, FileError wrongKind, bool errnoNamesKind,
                                      FileError* error) {
  auto fail = [error](FileError reason) -> std::unique_ptr<File> {
    if (error != nullptr) *error = reason;
    return nullptr;
  };
  int fd;
  do {
    fd = ::open(path.c_str(), openFlags(mode, followOnRead), permissions);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    if (errnoNamesKind && (errno == ELOOP || errno == EISDIR || errno == ENXIO)) {
      return fail(wrongKind);
    }
    return fail(fileErrorFromErrno(errno));
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return fail(wrongKind);
  }
  const int statusFlags = ::fcntl(fd, F_GETFL);
  if (statusFlags < 0 || ::fcntl(fd, F_SETFL, statusFlags & ~O_NONBLOCK) != 0 ||
      (mode == OpenMode::create && ::ftruncate(fd, 0) != 0)) {
    const FileError reason = fileErrorFromErrno(errno);
    ::close(fd);
    return fail(reason);
  }
  if (error != nullptr) *error = FileError::none;
  return std::make_unique<PosixFile>(fd, mode == OpenMode::append);
}

}  // namespace

std::unique_ptr<File> PosixFileSystem::open(std::string_view name, OpenMode mode,
                                            FileError* error) {
  if (name.empty()) {
    if (error != nullptr) *error = FileError::notFound;
    return nullptr;
  }
  // A file only read may be reached through a link (a container named
  // through one is opened by its resolved path); what is no regular file
  // is refused as a file the program cannot use.
  return openRegularFile(hostPath(name), mode, true, mode == OpenMode::createNew ? 0600 : 0666,
                         FileError::accessDenied, false, error);
}

std::unique_ptr<File> PosixFileSystem::openRegular(std::string_view name, OpenMode mode,
                                                   std::uint32_t permissions, FileError* error) {
  if (name.empty()) {
    if (error != nullptr) *error = FileError::notFound;
    return nullptr;
  }
  return openRegularFile(hostPath(name), mode, false, static_cast<mode_t>(permissions & 0777),
                         FileError::notRegular, true, error);
}

std::optional<std::uint32_t> PosixFileSystem::user() const {
  return static_cast<std::uint32_t>(::geteuid());
}

bool PosixFileSystem::exists(std::string_view name) {
  if (name.empty()) return false;
  return ::access(hostPath(name).c_str(), F_OK) == 0;
}

bool PosixFileSystem::remove(std::string_view name) {
  return !name.empty() && ::unlink(hostPath(name).c_str()) == 0;
}

bool PosixFileSystem::rename(std::string_view from, std::string_view to) {
  if (from.empty() || to.empty()) return false;
  std::string target = hostPath(to);
  if (::rename(hostPath(from).c_str(), target.c_str()) != 0) return false;
  // The new name is in the directory only once the directory is on the
  // disk: without this a power cut could bring the old file back, or none.
  (void)syncDirectory(to);
  return true;
}

std::string PosixFileSystem::resolvedPath(std::string_view name) {
  // Only the last part matters: a linked directory on the way is the same
  // directory, and the name stays as short as the user gave it.
  std::string path = hostPath(name);
  for (int hops = 0; hops < 40; ++hops) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      return hops == 0 ? std::string(name) : path;
    }
    char target[PATH_MAX];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    if (n <= 0) break;
    const std::string leads(target, static_cast<std::size_t>(n));
    const std::string::size_type slash = path.rfind('/');
    path = leads.front() == '/' || slash == std::string::npos ? leads
                                                              : path.substr(0, slash + 1) + leads;
  }
  return path;
}

std::string PosixFileSystem::nonFileKind(std::string_view name) {
  struct stat info {};
  if (name.empty() || ::lstat(hostPath(name).c_str(), &info) != 0) return {};
  return kindOf(info.st_mode);
}

bool PosixFileSystem::keepOwnerAndMode(std::string_view made, const FileIdentity& identity,
                                       std::string_view original) {
  struct stat from {};
  if (::stat(hostPath(original).c_str(), &from) != 0) return false;
  // Reached by its name, without a link and without waiting, and changed
  // only when it is still the file that was made.
  const int fd = ::open(hostPath(made).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat to {};
  bool ok = ::fstat(fd, &to) == 0 && S_ISREG(to.st_mode) &&
            static_cast<std::uint64_t>(to.st_dev) == identity.device &&
            static_cast<std::uint64_t>(to.st_ino) == identity.inode;
  mode_t permissions = from.st_mode & 0777;
  if (ok) {
    // The owner only root may give; the group the owner may, to a group
    // the owner is in.
    if (::geteuid() == 0) {
      (void)::fchown(fd, from.st_uid, from.st_gid);
    } else if (to.st_gid != from.st_gid) {
      (void)::fchown(fd, static_cast<uid_t>(-1), from.st_gid);
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0) ok = false;
    if (ok && now.st_gid != from.st_gid) permissions &= ~static_cast<mode_t>(070);
    ok = ok && ::fchmod(fd, permissions) == 0;
  }
  ::close(fd);
  return ok;
}

bool PosixFileSystem::syncDirectory(std::string_view name) {
  std::string target = hostPath(name);
  std::string::size_type slash = target.rfind('/');
  std::string directory = slash == std::string::npos ? "." : target.substr(0, slash + 1);
  int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A directory the user may write but not read cannot be opened to be
  // synced: its names are then as safe as the system keeps them, and that
  // is no failure.  A sync that fails is one.
  if (fd < 0) return errno == EACCES;
  bool ok = ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

bool inputIsTerminal() { return ::isatty(STDIN_FILENO) != 0; }

bool errorIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

bool outputAndErrorShareTerminal() {
  if (::isatty(STDOUT_FILENO) == 0 || ::isatty(STDERR_FILENO) == 0) return false;
  struct stat out {}, err {};
  if (::fstat(STDOUT_FILENO, &out) != 0 || ::fstat(STDERR_FILENO, &err) != 0) return false;
  return out.st_rdev == err.st_rdev;
}

std::int64_t SystemClock::now() { return static_cast<std::int64_t>(::time(nullptr)); }

CalendarTime SystemClock::localTime(std::int64_t seconds) {
  auto moment = static_cast<time_t>(seconds);
  struct tm parts {};
  if (::localtime_r(&moment, &parts) == nullptr) return CalendarTime{};
  return CalendarTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                      parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

ProcessEnvironment::ProcessEnvironment(const char* argv0) : argv0_(argv0 ? argv0 : "") {}

std::string ProcessEnvironment::programPath() {
  char buffer[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n > 0) return std::string(buffer, static_cast<std::size_t>(n));
  char resolved[PATH_MAX];
  if (!argv0_.empty() && ::realpath(argv0_.c_str(), resolved) != nullptr) return resolved;
  return argv0_;
}

std::vector<std::string> ProcessEnvironment::variables() {
  std::vector<std::string> all;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    all.emplace_back(*entry);
  }
  return all;
}

}  // namespace tv::platform

#include <poll.h>
#include <signal.h>

#include "platform/batch.h"
#include "platform/platform.h"
#include "platform/terminal.h"

namespace tv::platform {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// The first quit signal's number; 0 while none has come.
volatile sig_atomic_t quitFlag = 0;

// The quit signals are blocked while it runs (sa_mask), so the first one is
// the one kept.
void onQuitSignal(int signal) {
  if (quitFlag == 0) quitFlag = signal;
}

}  // namespace

bool quitRequested() { return quitFlag != 0; }

int quitSignal() { return quitFlag; }

void installQuitSignals() {
  // No SA_RESTART: a wait for input returns, and the console ends it.
  struct sigaction action {};
  sigemptyset(&action.sa_mask);
  for (int signal : kQuitSignals) sigaddset(&action.sa_mask, signal);
  action.sa_handler = onQuitSignal;
  for (int signal : kQuitSignals) ::sigaction(signal, &action, nullptr);
}

bool stopRequested() {
  if (quitRequested()) return true;
  Console* console = installed().console;
  return console != nullptr && console->interruptTyped();
}

int pollUnlessQuit(struct pollfd* fds, unsigned long count, int timeoutMs) {
  // The quit signals stay blocked from the check until ppoll waits, which
  // lets them in atomically.
  sigset_t quit, previous;
  sigemptyset(&quit);
  for (int signal : kQuitSignals) sigaddset(&quit, signal);
  ::sigprocmask(SIG_BLOCK, &quit, &previous);
  int ready;
  if (quitRequested()) {
    ready = -1;
    errno = EINTR;
  } else {
    struct timespec limit {};
    limit.tv_sec = timeoutMs / 1000;
    limit.tv_nsec = static_cast<long>(timeoutMs % 1000) * 1000000L;
    ready = ::ppoll(fds, static_cast<nfds_t>(count), timeoutMs < 0 ? nullptr : &limit, &previous);
  }
  int savedErrno = errno;
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  errno = savedErrno;
  return ready;
}

void prepareProcess() {
  // A closed output pipe must not kill the program with a container open.
  ::signal(SIGPIPE, SIG_IGN);
  // A file size limit then shows as a failed write (EFBIG), which the
  // container reports and survives, instead of killing the program.
  ::signal(SIGXFSZ, SIG_IGN);
  installQuitSignals();
}

std::unique_ptr<Console> makeStandardConsole() {
  if (::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO)) {
    return std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO,
                                             terminalOptionsFromEnvironment());
  }
  return std::make_unique<BatchConsole>(STDIN_FILENO, STDOUT_FILENO);
}

std::unique_ptr<Console> makeStandardErrorConsole() {
  if (::isatty(STDIN_FILENO) && ::isatty(STDERR_FILENO)) {
    return std::make_unique<TerminalConsole>(STDIN_FILENO, STDERR_FILENO,
                                             terminalOptionsFromEnvironment());
  }
  return std::make_unique<BatchConsole>(STDIN_FILENO, STDERR_FILENO, STDERR_FILENO);
}

}  // namespace tv::platform
