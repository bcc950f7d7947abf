// PowerLossFileSystem: an in-memory file system that knows what a power cut
// would leave.
//
// Every file keeps what is on the disk (synced) and the writes and cuts made
// since, in order.  A power cut keeps everything synced plus any subset of
// those writes, each torn at 512-byte sectors (every sector of a file ends
// as its synced bytes or as one of the versions written over them since,
// which is what any order of writing them out could leave), and the names
// of the directory as it was last put on the disk (a rename puts it there;
// a file made or removed since may be gone or back).  Not a model of a
// real disk's speed or of several directories: one directory, all names.
//
// It can also fail a call, as a disk that reports an I/O error or fills
// up does: failStepAt(n) makes step n (and, persistent, every step after
// it) return its error and change nothing, so that a test can fail every
// call of a session in turn.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/fakes/fake_platform.h"

namespace tv::testing {

// The files are MemFiles (fake_platform.h) that keep their changes since
// the last sync; this file system counts the steps and takes the cut.
class PowerLossFileSystem final : public platform::FileSystem, private MemFileOwner {
 public:
  static constexpr std::size_t kSectorSize = 512;

  using Change = MemFileNode::Change;
  using Node = MemFileNode;

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::FileError* error = nullptr) override;
  bool exists(std::string_view name) override;
  bool remove(std::string_view name) override;
  bool rename(std::string_view from, std::string_view to) override;
  bool syncDirectory(std::string_view name) override;

  // A file on the disk with these bytes, its name too.
  void put(std::string_view name, std::string data);
  // The bytes the program sees, or "" for a missing file.
  std::string contents(std::string_view name) const;

  // Steps that change what is or may come to be on the disk: writes, cuts,
  // syncs, files made and removed, renames, directory syncs.
  int steps() const { return steps_; }
  // Plans a power cut just before step number step (counted from the start,
  // 1 = the first step); seed chooses what the unsynced writes leave.
  void cutPowerBefore(int step, std::uint32_t seed);
  bool powerWasCut() const { return cutTaken_; }
  // Takes the cut at once, after the last step (seed as above), for
  // restoreAfterCut.
  void cutPowerNow(std::uint32_t seed);
  // Fails step number step (1 = the first, 0 = none) with error, and with
  // persistent every step after it too.  A failed step is counted, and
  // changes nothing: no byte, no name, nothing on the disk.
  void failStepAt(int step, bool persistent,
                  platform::FileError error = platform::FileError::io);
  // True when a planned failure was taken.
  bool stepFailed() const { return failedSteps_ > 0; }
  // Makes the file system what the disk held at the planned cut (as if the
  // machine came back up): every file open before must be closed by now.
  // REQUIRES: powerWasCut().
  void restoreAfterCut();

 private:
  // Counts a step and takes the cut when it is due.  False, with *error
  // set when error is given, when the step is to fail.
  [[nodiscard]] bool step(platform::FileError* error = nullptr);
  // Takes the cut: the names on the disk and what each file keeps.
  void takeCut();
  // Every write, truncate and sync of a file is a step.
  bool beforeStep(Step, platform::FileError* error) override;

  // What a cut now would leave of node's bytes.
  std::string afterCut(const Node& node);

  std::map<std::string, std::shared_ptr<Node>> nodes_;    // names now
  std::map<std::string, std::shared_ptr<Node>> durable_;  // names on the disk
  int steps_ = 0;
  int cutAt_ = 0;  // 0: none planned
  bool cutTaken_ = false;
  int failAt_ = 0;  // 0: no failure planned
  bool failPersists_ = false;
  platform::FileError failure_ = platform::FileError::io;
  int failedSteps_ = 0;
  std::mt19937 chance_;
  // The cut: the names on the disk then, and each file's bytes.
  std::map<std::string, std::shared_ptr<Node>> cutNames_;
  std::map<const Node*, std::string> cutBytes_;
};

}  // namespace tv::testing
