// Files: the positioned, buffered file access that the program uses for its
// own text files, scripts, value files, exports and containers.
//
// File names are the program's: '\' and '/' both separate directories, and a
// name that begins with either is rooted.  Errors are reported as FileError
// values; errno is translated in one place (the POSIX file system).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tv::platform {

enum class OpenMode {
  readText,    // existing file, reading ("r"); no newline translation here
  readBinary,  // existing file, reading ("rb")
  readWrite,   // existing file, reading and writing ("rb+")
  create,      // new or emptied file, reading and writing ("wb+")
  createNew,   // a file that must not exist yet (not even as a link), reading and writing;
               // made for this process's user alone (mode 0600 on POSIX)
  append,      // file created if missing, writes go to its end ("ab")
};

enum class FileError {
  none,
  notFound,      // no such file or directory
  accessDenied,  // permissions, or a directory where a file was wanted
  exists,        // createNew: the name is taken
  noSpace,       // the disk or a quota is full
  io,            // anything else the system reported
  notRegular,    // openRegular: a link, a FIFO, a device or a directory has the name
};

// What the system says of an open file: its kind, its owner and its
// permission bits.
struct FileStatus {
  bool regular = true;
  std::uint32_t owner = 0;        // the user who owns it
  std::uint32_t group = 0;        // its group
  std::uint32_t permissions = 0;  // the mode's permission bits (0777)
};

// Which file an open file is, on the system: two open files with equal
// identities are the same file, whatever names they were opened under.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Who may change a file besides the user running the program: what a file
// that the program takes its own texts from must be asked.
enum class FileOwner {
  unknown,           // the system cannot tell (a file kept in memory)
  userOrRoot,        // owned by that user or by root, and writable by its owner alone
  anotherUser,       // owned by someone else
  writableByOthers,  // owned by that user or by root, but its group or everyone may write it
};

class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Closes the file if close() was not called; errors are then lost.
  virtual ~File() = default;

  // Reads up to size bytes at the file position and advances it.  Returns
  // the number of bytes read: fewer than size at the end of the file or on
  // an error (then error() tells which).
  [[nodiscard]] virtual std::size_t read(void* buffer, std::size_t size) = 0;
  // Writes size bytes at the file position (at the end in append mode).
  // Returns false when not all of them could be written.
  [[nodiscard]] virtual bool write(const void* data, std::size_t size) = 0;
  // Reads up to size bytes at offset, as seek(offset) and then read() do.
  [[nodiscard]] virtual std::size_t readAt(std::int64_t offset, void* buffer, std::size_t size) {
    return seek(offset) ? read(buffer, size) : 0;
  }
  // Writes size bytes at offset, as seek(offset) and then write() do.
  [[nodiscard]] virtual bool writeAt(std::int64_t offset, const void* data, std::size_t size) {
    return seek(offset) && write(data, size);
  }

  // Writes the pieces one after another at the file position, as one write
  // of all their bytes would.  Returns false when not all of them could be
  // written.
  [[nodiscard]] virtual bool writeGathered(std::span<const std::span<const char>> pieces) {
    for (std::span<const char> piece : pieces) {
      if (!write(piece.data(), piece.size())) return false;
    }
    return true;
  }

  // Moves the file position to an absolute offset (which may lie past the end).
  [[nodiscard]] virtual bool seek(std::int64_t offset) = 0;
  virtual std::int64_t tell() const = 0;
  // The current length, writes not yet flushed included.  -1 on failure.
  virtual std::int64_t length() = 0;
  // Hands buffered writes to the operating system.
  [[nodiscard]] virtual bool flush() = 0;
  // Flushes and asks the operating system to put the file on the disk.
  [[nodiscard]] virtual bool sync() = 0;
  // Flushes and closes; false if anything written could not be kept.
  [[nodiscard]] virtual bool close() = 0;

  // Hands every write so far to the operating system as one step, as far
  // as the file can make it one.  True when all of it arrived.  A file that
  // can undo (a cached file) is, after a false return, as it was at its
  // last successful checkpoint, and takes no more writes.
  [[nodiscard]] virtual bool checkpoint() { return flush(); }

  // Closes the file without writing what is still buffered: for a file
  // that another has just replaced under its name.
  virtual void discard() { (void)close(); }

  // Cuts the file to length bytes (only ever shorter).
  [[nodiscard]] virtual bool truncate(std::int64_t /*length*/) { return false; }

  // True when a child process made with fork() writes to this same file
  // through its copy of this object (a system file descriptor, no buffers
  // of its own), so that the child can finish writes for us.
  virtual bool sharedWithChildren() const { return false; }

  // Takes the advisory lock that makes this process the file's one writer,
  // held until the file is closed.  False when another process holds it;
  // true also where the system has no such locks.
  [[nodiscard]] virtual bool lockExclusive() { return true; }

  // The file's identity, or none when the system cannot tell.
  virtual std::optional<FileIdentity> identity() const { return std::nullopt; }

  // Who owns the file and who may write it, as the open file is now (not
  // as some file of its name was when it was looked at).
  virtual FileOwner owner() const { return FileOwner::unknown; }

  // The file's kind, owner and permissions, or none when the system cannot
  // tell.
  virtual std::optional<FileStatus> status() const { return std::nullopt; }

  // Gives the file the permission bits (of 0777); true where the system
  // has none.
  [[nodiscard]] virtual bool setPermissions(std::uint32_t /*permissions*/) { return true; }
  // Gives the file to owner and group (as root); true where the system has
  // no owners.
  [[nodiscard]] virtual bool setOwner(std::uint32_t /*owner*/, std::uint32_t /*group*/) {
    return true;
  }

  // How many bytes were written since the last checkpoint (counting each
  // write in full, rewrites too); 0 for a file that keeps no checkpoints.
  virtual std::int64_t bytesSinceCheckpoint() const { return 0; }

  // The first error met on this file, or none.
  FileError error() const { return error_; }

 protected:
  void noteError(FileError error) {
    if (error_ == FileError::none) error_ = error;
  }

 private:
  FileError error_ = FileError::none;
};

class FileSystem {
 public:
  FileSystem() = default;
  FileSystem(const FileSystem&) = delete;
  FileSystem& operator=(const FileSystem&) = delete;
  virtual ~FileSystem() = default;

  // Opens a file.  On failure returns nullptr and, when error is given,
  // stores the reason in it.  Only a regular file opens (accessDenied for
  // anything else), and the open never waits (for a FIFO's other end, a
  // device); a file opened for writing (every mode but the two reading
  // ones) is never reached through a symbolic link at its name (exists).
  [[nodiscard]] virtual std::unique_ptr<File> open(std::string_view name, OpenMode mode,
                                                   FileError* error = nullptr) = 0;
  virtual bool exists(std::string_view name) = 0;
  [[nodiscard]] virtual bool remove(std::string_view name) = 0;
  // Replaces to when it exists (one atomic step on POSIX, and on the disk
  // when it returns: the directory is synced).
  [[nodiscard]] virtual bool rename(std::string_view from, std::string_view to) = 0;
  // The path of the file that name leads to: a symbolic link at name is
  // followed (link after link) to the file's own name, beside which its
  // companions belong and onto which a replacement is renamed; the
  // directories on the way stay as given.  Name itself when it is no link,
  // or where the system has no links.
  virtual std::string resolvedPath(std::string_view name) { return std::string(name); }
  // What is at name when it is something other than a regular file: "a
  // directory", "a FIFO", "a symbolic link", "a socket" or "a device" (a
  // link is not followed).  Empty for a regular file, for nothing at all,
  // and where the system cannot tell.
  virtual std::string nonFileKind(std::string_view /*name*/) { return {}; }
  // Gives the file made (a replacement of original, still open, of the
  // identity given) original's permission bits, and as far as the process
  // may, its owner and group.  When the group cannot be kept, the group's
  // permission bits are left out: the replacement opens to nobody whom the
  // original kept out.  Made is reached without following a link, and only
  // while its name still leads to that identity.  True when made has the
  // permission bits; true where the system has none.
  [[nodiscard]] virtual bool keepOwnerAndMode(std::string_view /*made*/,
                                              const FileIdentity& /*identity*/,
                                              std::string_view /*original*/) {
    return true;
  }
  // Puts the directory that holds name on the disk, so that the names made
  // or removed in it so far survive a power cut.  True where the system
  // has nothing to do.
  [[nodiscard]] virtual bool syncDirectory(std::string_view /*name*/) { return true; }

  // Opens a file as open() does, for a file the program keeps beside
  // another (a journal): never through a symbolic link at the name, never
  // waiting on a FIFO or a device, and only a regular file; anything else
  // at the name fails with FileError::notRegular.  A file it creates gets
  // at most the permission bits given (the umask may take more away).
  [[nodiscard]] virtual std::unique_ptr<File> openRegular(std::string_view name, OpenMode mode,
                                                          std::uint32_t permissions = 0666,
                                                          FileError* error = nullptr) {
    (void)permissions;
    return open(name, mode, error);
  }

  // The user the program runs as (whose files it makes), or none where the
  // system has no users.
  virtual std::optional<std::uint32_t> user() const { return std::nullopt; }
};

// The host form of a program file name: every '\' becomes '/'.
std::string hostPath(std::string_view name);

}  // namespace tv::platform
