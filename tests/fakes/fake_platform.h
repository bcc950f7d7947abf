// Fakes for the rest of the platform seam: an in-memory file system with
// fault injection, a clock that shows a set time, an environment with a set
// program path and variables.  The in-memory file itself (MemFile) serves
// this file system and the power-loss one (power_loss_fs.h) alike.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tv::testing {

// ---- One in-memory file ----

// The bytes of one file, shared by the names it has and the files open on it.
struct MemFileNode {
  // One change of the bytes since the last sync, for a file system that
  // models what a power cut leaves.
  struct Change {
    bool cut = false;         // a truncate to length, else a write of bytes at offset
    std::int64_t offset = 0;  // write: where; cut: the new length
    std::string bytes;
  };

  std::string data;                // what the program sees
  std::string synced;              // what is on the disk: the bytes at the last sync
  std::vector<Change> changes;     // since the last sync, in order, when the files keep them
  const void* lockedBy = nullptr;  // the open file holding the writer's lock
  bool readOnly = false;           // opens for writing are denied
  // What owner() tells of the file's owner and writers.
  platform::FileOwner owner = platform::FileOwner::unknown;
  bool regular = true;        // false: a link or a FIFO, which openRegular refuses
  std::uint32_t ownerId = 0;  // the user who owns it, as status() tells
  std::uint32_t permissions = 0644;
};

// The file system behind open MemFiles, told before every change one makes
// to its bytes or to the disk, in the order they come.
class MemFileOwner {
 public:
  enum class Step { write, truncate, sync };

  // Returns false, with *error set, to fail the step: nothing changes, the
  // file notes the error and the call returns false.
  virtual bool beforeStep(Step step, platform::FileError* error) = 0;
  virtual ~MemFileOwner() = default;
};

// An open in-memory file: reads, writes and seeks on node's data, with the
// writer's lock and the modes of platform::OpenMode (nothing is written in
// the read modes, nothing read in append mode).  With keepChanges set every
// write and cut is also noted in node.changes; a sync empties them.
class MemFile final : public platform::File {
 public:
  struct Options {
    std::uint64_t device = 0;  // the device number of identity()
    bool keepChanges = false;
  };
  // owner must remain live while this file is open.
  MemFile(MemFileOwner* owner, std::shared_ptr<MemFileNode> node, platform::OpenMode mode,
          Options options);
  ~MemFile() override;

  std::size_t read(void* buffer, std::size_t size) override;
  bool write(const void* bytes, std::size_t size) override;
  bool seek(std::int64_t offset) override;
  std::int64_t tell() const override { return position_; }
  std::int64_t length() override { return static_cast<std::int64_t>(node_->data.size()); }
  bool truncate(std::int64_t length) override;
  bool flush() override { return !closed_; }
  bool sync() override;
  bool close() override;
  bool lockExclusive() override;
  std::optional<platform::FileIdentity> identity() const override;
  platform::FileOwner owner() const override { return node_->owner; }
  std::optional<platform::FileStatus> status() const override {
    return platform::FileStatus{node_->regular, node_->ownerId, 0, node_->permissions};
  }
  bool setPermissions(std::uint32_t permissions) override {
    node_->permissions = permissions & 0777;
    return !closed_;
  }
  bool setOwner(std::uint32_t owner, std::uint32_t /*group*/) override {
    node_->ownerId = owner;
    return !closed_;
  }

 private:
  bool readOnly() const;

  MemFileOwner* owner_;
  std::shared_ptr<MemFileNode> node_;
  platform::OpenMode mode_;
  Options options_;
  std::int64_t position_ = 0;
  bool closed_ = false;
};

// ---- The in-memory file system ----

// Files live in a map from host path to contents.  Two kinds of fault, as
// real disks have them:
//  - failWrite(n, persistent): the n-th write from now (1 = the next) fails,
//    once, or with every write after it too;
//  - crash(): everything written since the last sync() of each file is lost,
//    as after a power cut.
class MemFileSystem final : public platform::FileSystem, private MemFileOwner {
 public:
  using Node = MemFileNode;

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::FileError* error = nullptr) override;
  bool exists(std::string_view name) override;
  bool remove(std::string_view name) override;
  bool rename(std::string_view from, std::string_view to) override;
  // As open(), but a node that is not regular fails with notRegular; a
  // file it makes gets the permissions and the user as its owner.
  std::unique_ptr<platform::File> openRegular(std::string_view name, platform::OpenMode mode,
                                              std::uint32_t permissions,
                                              platform::FileError* error = nullptr) override;
  std::optional<std::uint32_t> user() const override { return user_; }
  // The program runs as user from now on (none: the system has no users).
  void setUser(std::optional<std::uint32_t> user) { user_ = user; }
  // The file of that name, for a test to give it an owner, permissions or
  // another kind; null when there is none.
  std::shared_ptr<Node> node(std::string_view name) const;

  // One call of open(), as the program made it.
  struct OpenCall {
    std::string name;
    platform::OpenMode mode;
  };
  // Every open() asked for so far, in order, whether it found a file or not.
  const std::vector<OpenCall>& opens() const { return opens_; }

  // Direct access for tests (names as the program writes them).
  void put(std::string_view name, std::string data);
  // The contents, or "" for a missing file (see exists()).
  std::string contents(std::string_view name) const;

  // Opens of name for writing are denied from now on, as for a file without
  // write permission.
  void makeReadOnly(std::string_view name);
  // What the files open on name tell of its owner and writers from now on.
  void setOwner(std::string_view name, platform::FileOwner owner);
  // Gives the file of name a second name, as a hard link does (or a
  // directory reached by two paths).
  void link(std::string_view name, std::string_view second);

  void failWrite(int nth, bool persistent, platform::FileError error = platform::FileError::io);
  // Every rename fails while set.
  void failRenames(bool fail) { failRenames_ = fail; }
  // Every sync of a file (with directory, every sync of a directory too)
  // fails with an I/O error while set.
  void failSyncs(bool fail, bool directory = false) {
    failSyncs_ = fail;
    failDirectorySyncs_ = directory;
  }
  bool syncDirectory(std::string_view) override { return !failDirectorySyncs_; }
  void crash();

 private:
  // A write fails when failWrite planned it.
  bool beforeStep(Step step, platform::FileError* error) override;
  // True when this write is to fail, with *error set.
  bool nextWriteFails(platform::FileError* error);

  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::vector<OpenCall> opens_;
  bool failRenames_ = false;
  bool failSyncs_ = false;
  bool failDirectorySyncs_ = false;
  std::optional<std::uint32_t> user_;
  int writesUntilFailure_ = 0;  // 0: no failure planned
  bool failurePersists_ = false;
  bool failing_ = false;
  platform::FileError failure_ = platform::FileError::io;
};

class FixedClock final : public platform::Clock {
 public:
  explicit FixedClock(std::int64_t seconds = 0) : seconds_(seconds) {}
  void set(std::int64_t seconds) { seconds_ = seconds; }
  std::int64_t now() override { return seconds_; }
  // Local time is UTC here, so tests do not depend on the machine's zone.
  platform::CalendarTime localTime(std::int64_t seconds) override;

 private:
  std::int64_t seconds_;
};

class FakeEnvironment final : public platform::Environment {
 public:
  FakeEnvironment(std::string programPath, std::vector<std::string> variables)
      : programPath_(std::move(programPath)), variables_(std::move(variables)) {}
  std::string programPath() override { return programPath_; }
  std::vector<std::string> variables() override { return variables_; }

 private:
  std::string programPath_;
  std::vector<std::string> variables_;
};

}  // namespace tv::testing
