// Fakes for the rest of the platform seam: an in-memory file system with
// fault injection, a clock that shows a set time, an environment with a set
// program path and variables.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/environment.h"
#include "platform/files.h"

namespace tv::testing {

// Files live in a map from host path to contents.  Two kinds of fault, as
// real disks have them:
//  - failWrite(n, persistent): the n-th write from now (1 = the next) fails,
//    once, or with every write after it too;
//  - crash(): everything written since the last sync() of each file is lost,
//    as after a power cut.
class MemFileSystem final : public platform::FileSystem {
 public:
  struct Node {
    std::string data;                // what the program sees
    std::string synced;              // what would survive a crash
    const void* lockedBy = nullptr;  // the open file holding the writer's lock
    bool readOnly = false;           // opens for writing are denied
  };

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::FileError* error = nullptr) override;
  bool exists(std::string_view name) override;
  bool remove(std::string_view name) override;
  bool rename(std::string_view from, std::string_view to) override;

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

  void failWrite(int nth, bool persistent, platform::FileError error = platform::FileError::io);
  // Every rename fails while set.
  void failRenames(bool fail) { failRenames_ = fail; }
  void crash();

  // Called by the files: true when this write is to fail.
  bool nextWriteFails(platform::FileError* error);

 private:
  std::map<std::string, std::shared_ptr<Node>> nodes_;
  std::vector<OpenCall> opens_;
  bool failRenames_ = false;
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
