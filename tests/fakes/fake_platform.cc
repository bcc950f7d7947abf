/*
 * Keeps files as byte strings in memory and lets a test plan failures of their writes, syncs and
 * renames. MemFileSystem maps host paths to shared nodes, and open() hands out a MemFile holding
 * one node, so its names and the files open on it see the same bytes at once. A MemFile asks its
 * owner through beforeStep() ahead of a write, truncate or sync, and planned faults are answered
 * there. A node has two copies of its bytes: sync() copies data to synced, and crash() copies
 * synced back.
 */
#include "tests/fakes/fake_platform.h"

#include <algorithm>
#include <ctime>

namespace tv::testing {

using platform::FileError;
using platform::OpenMode;

// ---- MemFile ----

MemFile::MemFile(MemFileOwner* owner, std::shared_ptr<MemFileNode> node, OpenMode mode,
                 Options options)
    : owner_(owner), node_(std::move(node)), mode_(mode), options_(options) {}

// The node can outlive this file, so a lock still held must go with it, or lockedBy would point at
// a destroyed object and block later lockers.
MemFile::~MemFile() {
  if (node_->lockedBy == this) node_->lockedBy = nullptr;
}

bool MemFile::readOnly() const {
  return mode_ == OpenMode::readText || mode_ == OpenMode::readBinary;
}

// A position at or past the end gives 0 bytes, which also keeps the subtraction below from
// wrapping. With 10 bytes and the position at 8, a read of 5 returns 2.
std::size_t MemFile::read(void* buffer, std::size_t size) {
  if (closed_ || mode_ == OpenMode::append) return 0;
  const std::string& data = node_->data;
  if (position_ >= static_cast<std::int64_t>(data.size())) return 0;
  std::size_t n = std::min(size, data.size() - static_cast<std::size_t>(position_));
  std::copy_n(data.data() + position_, n, static_cast<char*>(buffer));
  position_ += static_cast<std::int64_t>(n);
  return n;
}

// The mode is checked before the owner is asked, so a refused write does not count towards a
// planned failure.
bool MemFile::write(const void* bytes, std::size_t size) {
  if (closed_ || readOnly()) {
    noteError(FileError::accessDenied);
    return false;
  }
  FileError failure = FileError::none;
  if (!owner_->beforeStep(MemFileOwner::Step::write, &failure)) {
    noteError(failure);
    return false;
  }
  std::string& data = node_->data;
  // Append mode goes to the present end at every write, since another file open on the node may
  // have lengthened it and a seek may have moved the position.
  if (mode_ == OpenMode::append) position_ = static_cast<std::int64_t>(data.size());
  auto end = static_cast<std::size_t>(position_) + size;
  // A seek past the end leaves a gap that reads as zeros: 3 bytes written at 10 in a 4-byte file
  // make it 13 long, with bytes 4 to 9 zero.
  if (data.size() < end) data.resize(end, '\0');
  std::copy_n(static_cast<const char*>(bytes), size, data.begin() + position_);
  if (options_.keepChanges) {
    node_->changes.push_back(
        {false, position_, std::string(static_cast<const char*>(bytes), size)});
  }
  position_ = static_cast<std::int64_t>(end);
  return true;
}

// No upper limit is set: a position past the end is valid, and the file grows only when a write
// follows.
bool MemFile::seek(std::int64_t offset) {
  if (offset < 0) return false;
  position_ = offset;
  return true;
}

bool MemFile::truncate(std::int64_t length) {
  if (closed_ || length < 0 || readOnly()) return false;
  FileError failure = FileError::none;
  if (!owner_->beforeStep(MemFileOwner::Step::truncate, &failure)) {
    noteError(failure);
    return false;
  }
  // Bytes are only cut off here: a length of 100 leaves a 40-byte file at 40. The position stays
  // where it was, even past the new end.
  if (static_cast<std::size_t>(length) < node_->data.size())
    node_->data.resize(static_cast<std::size_t>(length));
  if (options_.keepChanges) node_->changes.push_back({true, length, {}});
  return true;
}

bool MemFile::sync() {
  if (closed_) return false;
  FileError failure = FileError::none;
  if (!owner_->beforeStep(MemFileOwner::Step::sync, &failure)) {
    noteError(failure);
    return false;
  }
  // The whole node is synced, with what other files open on it have written. The noted changes are
  // then part of synced, so keeping them would apply them twice after a cut.
  node_->synced = node_->data;
  node_->changes.clear();
  return true;
}

// Returns false if an earlier call noted an error, so a caller that checks only close() still
// learns of a failed write. A second close() also returns false.
bool MemFile::close() {
  bool ok = !closed_ && error() == FileError::none;
  closed_ = true;
  if (node_->lockedBy == this) node_->lockedBy = nullptr;
  return ok;
}

// Taking the lock again from the same file succeeds; another MemFile on the node is refused until
// the holder closes or is destroyed.
bool MemFile::lockExclusive() {
  if (node_->lockedBy != nullptr && node_->lockedBy != this) return false;
  node_->lockedBy = this;
  return true;
}

// The node's address serves as the file number, so two names joined by link() give the same
// identity. It holds only while the node lives.
std::optional<platform::FileIdentity> MemFile::identity() const {
  return platform::FileIdentity{options_.device, reinterpret_cast<std::uintptr_t>(node_.get())};
}

// ---- MemFileSystem ----

std::unique_ptr<platform::File> MemFileSystem::open(std::string_view name, OpenMode mode,
                                                    FileError* error) {
  // Noted ahead of the checks, so that refused opens are listed too.
  opens_.push_back({std::string(name), mode});
  std::string key = platform::hostPath(name);
  auto found = nodes_.find(key);
  bool mustExist =
      mode == OpenMode::readText || mode == OpenMode::readBinary || mode == OpenMode::readWrite;
  if (key.empty() || (found == nodes_.end() && mustExist)) {
    if (error != nullptr) *error = FileError::notFound;
    return nullptr;
  }
  if (mode == OpenMode::createNew && found != nodes_.end()) {
    if (error != nullptr) *error = FileError::exists;
    return nullptr;
  }
  const bool writing = mode != OpenMode::readText && mode != OpenMode::readBinary;
  if (writing && found != nodes_.end() && found->second->readOnly) {
    if (error != nullptr) *error = FileError::accessDenied;
    return nullptr;
  }
  if (found == nodes_.end()) found = nodes_.emplace(key, std::make_shared<Node>()).first;
  // Only data is emptied; synced keeps the old bytes, so a crash() before the next sync() brings
  // them back.
  if (mode == OpenMode::create) found->second->data.clear();
  if (error != nullptr) *error = FileError::none;
  // MemFileOwner is a private base, so the conversion has to be made here, inside the class;
  // make_unique could not do it.
  return std::make_unique<MemFile>(static_cast<MemFileOwner*>(this), found->second, mode,
                                   MemFile::Options{});
}

std::unique_ptr<platform::File> MemFileSystem::openRegular(std::string_view name, OpenMode mode,
                                                           std::uint32_t permissions,
                                                           FileError* error) {
  // Looked up before open(), which may make the file: afterwards a new node could not be told from
  // an old one. A refusal here never reaches open(), so opens() does not list it.
  std::shared_ptr<Node> existing = node(name);
  if (existing && !existing->regular) {
    if (error != nullptr) *error = FileError::notRegular;
    return nullptr;
  }
  auto file = open(name, mode, error);
  if (file && !existing) {
    std::shared_ptr<Node> made = node(name);
    // Only the nine permission bits are kept: 0100644 becomes 0644. An existing file keeps its own
    // permissions and owner.
    made->permissions = permissions & 0777;
    made->ownerId = user_.value_or(0);
  }
  return file;
}

std::shared_ptr<MemFileSystem::Node> MemFileSystem::node(std::string_view name) const {
  auto found = nodes_.find(platform::hostPath(name));
  return found == nodes_.end() ? nullptr : found->second;
}

void MemFileSystem::makeReadOnly(std::string_view name) {
  auto found = nodes_.find(platform::hostPath(name));
  if (found != nodes_.end()) found->second->readOnly = true;
}

void MemFileSystem::setOwner(std::string_view name, platform::FileOwner owner) {
  auto found = nodes_.find(platform::hostPath(name));
  if (found != nodes_.end()) found->second->owner = owner;
}

void MemFileSystem::link(std::string_view name, std::string_view second) {
  auto found = nodes_.find(platform::hostPath(name));
  if (found != nodes_.end()) nodes_[platform::hostPath(second)] = found->second;
}

bool MemFileSystem::exists(std::string_view name) {
  return nodes_.count(platform::hostPath(name)) != 0;
}

// Only the name goes. Files already open and other linked names share the node and go on using it.
bool MemFileSystem::remove(std::string_view name) {
  return nodes_.erase(platform::hostPath(name)) != 0;
}

bool MemFileSystem::rename(std::string_view from, std::string_view to) {
  if (failRenames_) return false;
  auto found = nodes_.find(platform::hostPath(from));
  if (found == nodes_.end()) return false;
  // This copy keeps the node alive across the erase, which invalidates found. A file already named
  // to loses that name.
  std::shared_ptr<Node> node = found->second;
  nodes_.erase(found);
  nodes_[platform::hostPath(to)] = std::move(node);
  return true;
}

// Makes a new node instead of changing the old one, so files already open on the name keep the
// earlier bytes. Setting synced lets the contents survive a crash().
void MemFileSystem::put(std::string_view name, std::string data) {
  auto node = std::make_shared<Node>();
  node->data = std::move(data);
  node->synced = node->data;
  nodes_[platform::hostPath(name)] = std::move(node);
}

std::string MemFileSystem::contents(std::string_view name) const {
  auto found = nodes_.find(platform::hostPath(name));
  return found == nodes_.end() ? std::string() : found->second->data;
}

// Replaces any earlier plan, including a persistent failure in progress; nth 0 plans none.
void MemFileSystem::failWrite(int nth, bool persistent, FileError error) {
  writesUntilFailure_ = nth;
  failurePersists_ = persistent;
  failing_ = false;
  failure_ = error;
}

bool MemFileSystem::beforeStep(Step step, FileError* error) {
  if (step == Step::sync && failSyncs_) {
    *error = FileError::io;
    return false;
  }
  return step != Step::write || !nextWriteFails(error);
}

// With failWrite(2, ...) the first write counts 2 down to 1 and passes, and the second reaches 0
// and fails. If persistent, failing_ then fails the later ones; otherwise the count rests at 0,
// which means no plan.
bool MemFileSystem::nextWriteFails(FileError* error) {
  if (failing_) {
    *error = failure_;
    return true;
  }
  if (writesUntilFailure_ == 0) return false;
  if (--writesUntilFailure_ != 0) return false;
  failing_ = failurePersists_;
  *error = failure_;
  return true;
}

// Names are left as they are: a file made but never synced stays, with no bytes.
void MemFileSystem::crash() {
  for (auto& entry : nodes_) entry.second->data = entry.second->synced;
}

// tm counts years from 1900 and months from 0, hence the additions: 1700000000 gives 2023-11-14
// 22:13:20.
platform::CalendarTime FixedClock::localTime(std::int64_t seconds) {
  auto moment = static_cast<time_t>(seconds);
  struct tm parts {};
  ::gmtime_r(&moment, &parts);
  return platform::CalendarTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday,
                                parts.tm_hour,        parts.tm_min,     parts.tm_sec};
}

}  // namespace tv::testing
