#include "tests/fakes/power_loss_fs.h"

#include <algorithm>

namespace tv::testing {

using platform::FileError;
using platform::OpenMode;

namespace {

class PowerLossFile final : public platform::File {
 public:
  PowerLossFile(PowerLossFileSystem* owner, std::shared_ptr<PowerLossFileSystem::Node> node,
                OpenMode mode)
      : owner_(owner), node_(std::move(node)), mode_(mode) {}
  ~PowerLossFile() override {
    if (node_->lockedBy == this) node_->lockedBy = nullptr;
  }

  std::size_t read(void* buffer, std::size_t size) override {
    if (closed_ || mode_ == OpenMode::append) return 0;
    const std::string& data = node_->data;
    if (position_ >= static_cast<std::int64_t>(data.size())) return 0;
    std::size_t n = std::min(size, data.size() - static_cast<std::size_t>(position_));
    std::copy_n(data.data() + position_, n, static_cast<char*>(buffer));
    position_ += static_cast<std::int64_t>(n);
    return n;
  }

  bool write(const void* bytes, std::size_t size) override {
    if (closed_ || mode_ == OpenMode::readText || mode_ == OpenMode::readBinary) {
      noteError(FileError::accessDenied);
      return false;
    }
    owner_->step();
    std::string& data = node_->data;
    if (mode_ == OpenMode::append) position_ = static_cast<std::int64_t>(data.size());
    auto end = static_cast<std::size_t>(position_) + size;
    if (data.size() < end) data.resize(end, '\0');
    std::copy_n(static_cast<const char*>(bytes), size, data.begin() + position_);
    node_->changes.push_back(
        {false, position_, std::string(static_cast<const char*>(bytes), size)});
    position_ = static_cast<std::int64_t>(end);
    return true;
  }

  bool seek(std::int64_t offset) override {
    if (offset < 0) return false;
    position_ = offset;
    return true;
  }
  std::int64_t tell() const override { return position_; }
  std::int64_t length() override { return static_cast<std::int64_t>(node_->data.size()); }
  bool truncate(std::int64_t length) override {
    if (closed_ || length < 0 || mode_ == OpenMode::readText || mode_ == OpenMode::readBinary)
      return false;
    owner_->step();
    if (static_cast<std::size_t>(length) < node_->data.size())
      node_->data.resize(static_cast<std::size_t>(length));
    node_->changes.push_back({true, length, {}});
    return true;
  }
  bool flush() override { return !closed_; }
  bool sync() override {
    if (closed_) return false;
    owner_->step();
    node_->synced = node_->data;
    node_->changes.clear();
    return true;
  }
  bool close() override {
    bool ok = !closed_ && error() == FileError::none;
    closed_ = true;
    if (node_->lockedBy == this) node_->lockedBy = nullptr;
    return ok;
  }
  bool lockExclusive() override {
    if (node_->lockedBy != nullptr && node_->lockedBy != this) return false;
    node_->lockedBy = this;
    return true;
  }
  std::optional<platform::FileIdentity> identity() const override {
    return platform::FileIdentity{1, reinterpret_cast<std::uintptr_t>(node_.get())};
  }

 private:
  PowerLossFileSystem* owner_;
  std::shared_ptr<PowerLossFileSystem::Node> node_;
  OpenMode mode_;
  std::int64_t position_ = 0;
  bool closed_ = false;
};

}  // namespace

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
  if (key.empty() || (found == nodes_.end() && mustExist)) return fail(FileError::notFound);
  if (mode == OpenMode::createNew && found != nodes_.end()) return fail(FileError::exists);
  if (found == nodes_.end()) {
    step();
    found = nodes_.emplace(key, std::make_shared<Node>()).first;
  } else if (mode == OpenMode::create) {
    step();
    found->second->data.clear();
    found->second->changes.push_back({true, 0, {}});
  }
  if (error != nullptr) *error = FileError::none;
  return std::make_unique<PowerLossFile>(this, found->second, mode);
}

bool PowerLossFileSystem::exists(std::string_view name) {
  return nodes_.count(platform::hostPath(name)) != 0;
}

bool PowerLossFileSystem::remove(std::string_view name) {
  auto found = nodes_.find(platform::hostPath(name));
  if (found == nodes_.end()) return false;
  step();
  nodes_.erase(found);
  return true;
}

bool PowerLossFileSystem::rename(std::string_view from, std::string_view to) {
  auto found = nodes_.find(platform::hostPath(from));
  if (found == nodes_.end()) return false;
  step();
  std::shared_ptr<Node> node = found->second;
  nodes_.erase(found);
  nodes_[platform::hostPath(to)] = std::move(node);
  durable_ = nodes_;  // the rename syncs the directory
  return true;
}

bool PowerLossFileSystem::syncDirectory(std::string_view) {
  step();
  durable_ = nodes_;
  return true;
}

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

void PowerLossFileSystem::cutPowerBefore(int step, std::uint32_t seed) {
  cutAt_ = step;
  cutTaken_ = false;
  chance_.seed(seed);
}

void PowerLossFileSystem::step() {
  ++steps_;
  if (cutAt_ == 0 || steps_ != cutAt_) return;
  cutTaken_ = true;
  cutNames_ = durable_;
  cutBytes_.clear();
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
      if (bytes.size() < end) bytes.resize(end, '\0');
      std::copy(piece.bytes.begin(), piece.bytes.end(), bytes.begin() + piece.offset);
    }
    run.clear();
  };
  std::bernoulli_distribution keep(0.5);
  for (const Change& change : node.changes) {
    if (change.cut) {
      land();
      if (keep(chance_) && static_cast<std::size_t>(change.offset) < bytes.size())
        bytes.resize(static_cast<std::size_t>(change.offset));
      continue;
    }
    const auto sector = static_cast<std::int64_t>(kSectorSize);
    std::int64_t at = change.offset;
    const std::int64_t end = change.offset + static_cast<std::int64_t>(change.bytes.size());
    while (at < end) {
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
}

}  // namespace tv::testing
