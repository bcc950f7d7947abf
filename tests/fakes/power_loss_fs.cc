/*
 * Models a one-directory disk on which a power cut or an I/O error can strike at a chosen step.
 * Each change, whether made here or by a MemFile through beforeStep(), first goes through step(),
 * which counts it, takes a due cut and says whether it may go on. nodes_ holds the names the
 * program sees and durable_ those on the disk; a rename or directory sync copies the first to the
 * second. A cut only records a snapshot, so the program runs on until restoreAfterCut() puts that
 * snapshot in place.
 */
#include "tests/fakes/power_loss_fs.h"

#include <algorithm>

namespace tv::testing {

using platform::FileError;
using platform::OpenMode;

std::unique_ptr<platform::File> PowerLossFileSystem::open(std::string_view name, OpenMode mode,
                                                          FileError* error) {
  std::string key = platform::hostPath(name);
  auto found = nodes_.find(key);
  bool mustExist =
      mode == OpenMode::readText || mode == OpenMode::readBinary || mode == OpenMode::readWrite;
  auto fail = [error](FileError reason) -> std::unique_ptr<platform::File> {
    if (error != nullptr) *error = reason;
    return nullptr;
  };
  // Refusals come before step(), so a failed lookup uses up no step number. Opening a file without
  // making or emptying it is no step either.
  if (key.empty() || (found == nodes_.end() && mustExist)) return fail(FileError::notFound);
  if (mode == OpenMode::createNew && found != nodes_.end()) return fail(FileError::exists);
  FileError failure = FileError::none;
  if (found == nodes_.end()) {
    if (!step(&failure)) return fail(failure);
    found = nodes_.emplace(key, std::make_shared<Node>()).first;
  } else if (mode == OpenMode::create) {
    if (!step(&failure)) return fail(failure);
    found->second->data.clear();
    // Emptying is noted as a cut to length 0, so that a power cut may leave either the old bytes
    // or the emptied file.
    found->second->changes.push_back({true, 0, {}});
  }
  if (error != nullptr) *error = FileError::none;
  return std::make_unique<MemFile>(static_cast<MemFileOwner*>(this), found->second, mode,
                                   MemFile::Options{.device = 1, .keepChanges = true});
}

bool PowerLossFileSystem::exists(std::string_view name) {
  return nodes_.count(platform::hostPath(name)) != 0;
}

bool PowerLossFileSystem::remove(std::string_view name) {
  auto found = nodes_.find(platform::hostPath(name));
  // A missing name returns before step() is called, so it is not counted. The name stays in
  // durable_ until the directory is next put on the disk, and a cut before then brings the file
  // back.
  if (found == nodes_.end() || !step()) return false;
  nodes_.erase(found);
  return true;
}

bool PowerLossFileSystem::rename(std::string_view from, std::string_view to) {
  auto found = nodes_.find(platform::hostPath(from));
  if (found == nodes_.end() || !step()) return false;
  std::shared_ptr<Node> node = found->second;
  nodes_.erase(found);
  nodes_[platform::hostPath(to)] = std::move(node);
  durable_ = nodes_;  // the rename syncs the directory
  return true;
}

bool PowerLossFileSystem::syncDirectory(std::string_view) {
  if (!step()) return false;
  durable_ = nodes_;
  return true;
}

// Sets up a file without counting a step; both maps share the node, so a cut keeps its name and
// bytes.
void PowerLossFileSystem::put(std::string_view name, std::string data) {
  auto node = std::make_shared<Node>();
  node->data = std::move(data);
  node->synced = node->data;
  nodes_[platform::hostPath(name)] = node;
  durable_[platform::hostPath(name)] = node;
}

std::string PowerLossFileSystem::contents(std::string_view name) const {
  auto found = nodes_.find(platform::hostPath(name));
  return found == nodes_.end() ? std::string() : found->second->data;
}

// The count is never reset, so a step number already passed is not met again. To cut before the
// next step, give steps() + 1.
void PowerLossFileSystem::cutPowerBefore(int step, std::uint32_t seed) {
  cutAt_ = step;
  cutTaken_ = false;
  chance_.seed(seed);
}

void PowerLossFileSystem::cutPowerNow(std::uint32_t seed) {
  chance_.seed(seed);
  takeCut();
}

void PowerLossFileSystem::failStepAt(int step, bool persistent, FileError error) {
  failAt_ = step;
  failPersists_ = persistent;
  failure_ = error;
  failedSteps_ = 0;
}

bool PowerLossFileSystem::beforeStep(Step, FileError* error) { return step(error); }

// The cut is taken before the caller makes its change, so it shows the state after the previous
// step. A cut alone does not fail the step.
bool PowerLossFileSystem::step(FileError* error) {
  ++steps_;
  if (cutAt_ != 0 && steps_ == cutAt_) takeCut();
  // With failAt_ 3, step 3 fails and step 4 passes, unless the failure is persistent, when 4 and
  // later fail too.
  if (failAt_ == 0 || steps_ < failAt_ || (steps_ > failAt_ && !failPersists_)) return true;
  ++failedSteps_;
  if (error != nullptr) *error = failure_;
  return false;
}

void PowerLossFileSystem::takeCut() {
  cutTaken_ = true;
  cutNames_ = durable_;
  cutBytes_.clear();
  // The bytes are copied now because the nodes stay in use and go on changing. Going through the
  // files in name order makes the same seed give the same result for the same changes.
  for (const auto& [name, node] : cutNames_) cutBytes_[node.get()] = afterCut(*node);
}

std::string PowerLossFileSystem::afterCut(const Node& node) {
  std::string bytes = node.synced;
  // The changes in runs between cuts of the length; within a run the kept
  // sectors land in a random order.
  struct Piece {
    std::int64_t offset;
    std::string bytes;
  };
  std::vector<Piece> run;
  auto land = [&] {
    std::shuffle(run.begin(), run.end(), chance_);
    for (const Piece& piece : run) {
      auto end = static_cast<std::size_t>(piece.offset) + piece.bytes.size();
      // If an earlier sector was dropped and a later one kept, the gap between them reads as
      // zeros.
      if (bytes.size() < end) bytes.resize(end, '\0');
      std::copy(piece.bytes.begin(), piece.bytes.end(), bytes.begin() + piece.offset);
    }
    run.clear();
  };
  std::bernoulli_distribution keep(0.5);
  for (const Change& change : node.changes) {
    if (change.cut) {
      // What was written before a cut of the length must land before it; shuffled across it, old
      // bytes could reappear past the new end.
      land();
      if (keep(chance_) && static_cast<std::size_t>(change.offset) < bytes.size())
        bytes.resize(static_cast<std::size_t>(change.offset));
      continue;
    }
    const auto sector = static_cast<std::int64_t>(kSectorSize);
    std::int64_t at = change.offset;
    const std::int64_t end = change.offset + static_cast<std::int64_t>(change.bytes.size());
    while (at < end) {
      // Pieces end at sector boundaries of the file, not of the write: 600 bytes at offset 500
      // become 500-512, 512-1024 and 1024-1100, each kept or dropped on its own.
      std::int64_t next = std::min(end, (at / sector + 1) * sector);
      if (keep(chance_)) {
        run.push_back({at, change.bytes.substr(static_cast<std::size_t>(at - change.offset),
                                               static_cast<std::size_t>(next - at))});
      }
      at = next;
    }
  }
  land();
  return bytes;
}

// The plans are cleared but steps_ runs on, so a later plan must still count from the very first
// step.
void PowerLossFileSystem::restoreAfterCut() {
  nodes_ = cutNames_;
  durable_ = cutNames_;
  for (auto& [name, node] : nodes_) {
    node->data = cutBytes_[node.get()];
    node->synced = node->data;
    node->changes.clear();
    node->lockedBy = nullptr;
  }
  cutAt_ = 0;
  cutTaken_ = false;
  failAt_ = 0;
}

}  // namespace tv::testing
