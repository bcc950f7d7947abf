// CachedFile: pages in, dirty pages back out.
//
// Invariants: (1) a cached page holds what the file holds (or, when dirty,
// what was written since), with zeros past the length; (2) the length only
// grows, and only through writes, so the page that holds the last byte is
// dirty until it has been written back; (3) a dirty page is never dropped
// until its write-back succeeded (after a failure, never: the cache may then
// grow past its bound until the file is closed); (4) every page written back
// since the last checkpoint whose start lies below checkpointLength_ has its
// checkpoint image in before_, unless beforeIncomplete_.
#include "platform/cached_file.h"

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/large_memory.h"

namespace tv::platform {

namespace {

// The most that the images of a checkpoint may take.  A long run of
// commands without a checkpoint (a script, piped input read ahead) that
// rewrites more than this in place can then be undone only in part.
constexpr std::size_t kMaxBeforeBytes = 8 * 1024 * 1024;

// How a child that wrote the pages back reports: 0 for success, else
// kChildFailed plus the error.
constexpr int kChildFailed = 10;

// The first block of page memory: a small file's cache whole.
constexpr std::size_t kFirstBlockBytes = 512 * 1024;

}  // namespace

CachedFile::PageMemory::~PageMemory() {
  for (const Block& block : blocks_) freeLarge(block.start, block.size);
}

char* CachedFile::PageMemory::take() {
  if (!free_.empty()) {
    char* bytes = free_.back();
    free_.pop_back();
    std::memset(bytes, 0, pageSize_);
    return bytes;
  }
  if (static_cast<std::size_t>(end_ - next_) < pageSize_ && !addBlock()) return nullptr;
  char* bytes = next_;
  next_ += pageSize_;
  return bytes;  // fresh from the system, so zeros
}

bool CachedFile::PageMemory::addBlock() {
  // The first block holds a small cache whole; the next ones are large.
  const std::size_t size = std::max(blocks_.empty() ? kFirstBlockBytes : kLargeBytes, pageSize_);
  void* start = allocateLarge(size);
  if (start == nullptr) return false;
  blocks_.push_back({start, size});
  next_ = static_cast<char*>(start);
  end_ = next_ + size;
  return true;
}

CachedFile::CachedFile(std::unique_ptr<File> base, std::size_t pageSize, std::size_t maxPages)
    : base_(std::move(base)),
      pageSize_(std::max<std::size_t>(pageSize, 1)),
      maxPages_(std::max<std::size_t>(maxPages, 1)) {}

CachedFile::~CachedFile() {
  if (!closed_) (void)flush();
}

void CachedFile::noteBaseError() {
  if (base_->error() != FileError::none) noteError(base_->error());
}

bool CachedFile::knowLength() {
  if (length_ >= 0) return true;
  std::int64_t length = base_->length();
  if (length < 0) {
    noteBaseError();
    return false;
  }
  length_ = length;
  if (checkpointLength_ < 0) checkpointLength_ = length;
  return true;
}

std::int64_t CachedFile::length() {
  if (closed_ || !knowLength()) return -1;
  return length_;
}

bool CachedFile::seek(std::int64_t offset) {
  if (offset < 0) return false;
  position_ = offset;
  return true;
}

std::size_t CachedFile::read(void* buffer, std::size_t size) {
  if (closed_ || !knowLength() || position_ >= length_) return 0;
  auto* out = static_cast<char*>(buffer);
  std::size_t wanted = static_cast<std::size_t>(
      std::min<std::int64_t>(static_cast<std::int64_t>(size), length_ - position_));
  std::size_t done = 0;
  while (done < wanted) {
    auto pageSize = static_cast<std::int64_t>(pageSize_);
    std::int64_t index = position_ / pageSize;
    auto offset = static_cast<std::size_t>(position_ % pageSize);
    std::size_t n = std::min(wanted - done, pageSize_ - offset);
    Page* cached = page(index, false);
    if (cached == nullptr) break;
    std::memcpy(out + done, cached->bytes + offset, n);
    done += n;
    position_ += static_cast<std::int64_t>(n);
  }
  return done;
}

std::size_t CachedFile::readAt(std::int64_t offset, void* buffer, std::size_t size) {
  if (lastPage_ != nullptr && offset >= lastStart_ &&
      offset + static_cast<std::int64_t>(size) <=
          std::min(lastStart_ + static_cast<std::int64_t>(pageSize_), length_)) {
    std::memcpy(buffer, lastPage_->bytes + (offset - lastStart_), size);
    position_ = offset + static_cast<std::int64_t>(size);
    return size;
  }
  return seek(offset) ? read(buffer, size) : 0;
}

bool CachedFile::writeAt(std::int64_t offset, const void* data, std::size_t size) {
  if (lastPage_ != nullptr && offset >= lastStart_ &&
      offset + static_cast<std::int64_t>(size) <=
          lastStart_ + static_cast<std::int64_t>(pageSize_)) {
    std::memcpy(lastPage_->bytes + (offset - lastStart_), data, size);
    lastPage_->dirty = true;
    position_ = offset + static_cast<std::int64_t>(size);
    length_ = std::max(length_, position_);
    return true;
  }
  return seek(offset) && write(data, size);
}

bool CachedFile::write(const void* data, std::size_t size) {
  if (closed_) {
    noteError(FileError::io);
    return false;
  }
  if (!knowLength()) return false;
  const auto* in = static_cast<const char*>(data);
  // Pages that start at or past the old end hold nothing yet: no load.
  const std::int64_t oldLength = length_;
  std::size_t done = 0;
  while (done < size) {
    auto pageSize = static_cast<std::int64_t>(pageSize_);
    std::int64_t index = position_ / pageSize;
    auto offset = static_cast<std::size_t>(position_ % pageSize);
    std::size_t n = std::min(size - done, pageSize_ - offset);
    bool fresh = n == pageSize_ || index * pageSize >= oldLength;
    Page* cached = page(index, fresh);
    if (cached == nullptr) return false;
    std::memcpy(cached->bytes + offset, in + done, n);
    cached->dirty = true;
    done += n;
    position_ += static_cast<std::int64_t>(n);
    length_ = std::max(length_, position_);
  }
  return true;
}

CachedFile::Page* CachedFile::page(std::int64_t index, bool fresh) {
  // Most accesses fall in the page of the one before: it is already the
  // most recently used.
  if (lastPage_ != nullptr && index == lastIndex_) return lastPage_;
  Page* found = findOrLoad(index, fresh);
  lastPage_ = found;
  lastIndex_ = index;
  lastStart_ = index * static_cast<std::int64_t>(pageSize_);
  return found;
}

CachedFile::Page* CachedFile::findOrLoad(std::int64_t index, bool fresh) {
  auto found = pages_.find(index);
  if (found != pages_.end()) {
    useOrder_.splice(useOrder_.begin(), useOrder_, found->second.use);
    return &found->second;
  }
  if (pages_.size() >= maxPages_) makeRoom();
  Page loaded;
  loaded.bytes = memory_.take();
  if (loaded.bytes == nullptr) {
    noteError(FileError::io);
    return nullptr;
  }
  if (!fresh) {
    std::int64_t start = index * static_cast<std::int64_t>(pageSize_);
    std::size_t got = base_->seek(start) ? base_->read(loaded.bytes, pageSize_) : 0;
    // A short read is the end of the file, unless the file says it failed.
    if (got < pageSize_ && base_->error() != FileError::none) {
      noteBaseError();
      memory_.give(loaded.bytes);
      return nullptr;
    }
  }
  useOrder_.push_front(index);
  loaded.use = useOrder_.begin();
  return &pages_.emplace(index, std::move(loaded)).first->second;
}

void CachedFile::makeRoom() {
  bool tried = false;  // one write-back attempt per call while the file fails
  for (auto it = useOrder_.rbegin(); it != useOrder_.rend(); ++it) {
    std::int64_t index = *it;
    Page& victim = pages_.at(index);
    if (victim.dirty) {
      if (tried || failed_) continue;
      tried = true;
      // Write back the whole run of dirty neighbours while we are at it.
      std::int64_t first = index, last = index;
      for (auto p = pages_.find(first - 1); p != pages_.end() && p->second.dirty;
           p = pages_.find(first - 1)) {
        --first;
      }
      for (auto p = pages_.find(last + 1); p != pages_.end() && p->second.dirty;
           p = pages_.find(last + 1)) {
        ++last;
      }
      if (!writeBack(first, last)) continue;
    }
    useOrder_.erase(victim.use);
    if (index == lastIndex_) lastPage_ = nullptr;
    memory_.give(victim.bytes);
    pages_.erase(index);
    return;
  }
}

bool CachedFile::writeBack(std::int64_t first, std::int64_t last) {
  if (failed_) return false;
  auto pageSize = static_cast<std::int64_t>(pageSize_);
  std::int64_t start = first * pageSize;
  std::int64_t end = std::min((last + 1) * pageSize, length_);
  if (end <= start) return true;  // cannot happen while (2) holds
  // What the checkpoint had under these pages, before it is overwritten.
  for (std::int64_t index = first; index <= last && !beforeIncomplete_; ++index) {
    std::int64_t at = index * pageSize;
    if (at >= checkpointLength_ || before_.count(index) != 0) continue;
    auto size = static_cast<std::size_t>(std::min(pageSize, checkpointLength_ - at));
    if (beforeBytes_ + size > kMaxBeforeBytes) {
      beforeIncomplete_ = true;
      break;
    }
    std::vector<char> image(size);
    if (!base_->seek(at) || base_->read(image.data(), size) != size) return failAndRollBack();
    beforeBytes_ += size;
    before_.emplace(index, std::move(image));
  }
  auto size = static_cast<std::size_t>(end - start);
  pieces_.clear();
  for (std::int64_t index = first; index <= last; ++index) {
    std::size_t from = static_cast<std::size_t>((index - first) * pageSize);
    std::size_t n = std::min(pageSize_, size - from);
    pieces_.emplace_back(pages_.at(index).bytes, n);
  }
  if (!base_->seek(start) || !base_->writeGathered(pieces_)) return failAndRollBack();
  for (std::int64_t index = first; index <= last; ++index) pages_.at(index).dirty = false;
  return true;
}

bool CachedFile::failAndRollBack() {
  noteBaseError();
  noteError(FileError::io);  // kept only when the file named no reason
  failed_ = true;
  rollBack();
  return false;
}

void CachedFile::rollBack() {
  auto pageSize = static_cast<std::int64_t>(pageSize_);
  for (const auto& [index, image] : before_) {
    if (base_->seek(index * pageSize)) (void)base_->write(image.data(), image.size());
  }
  if (checkpointLength_ >= 0) (void)base_->truncate(checkpointLength_);
  (void)base_->flush();
}

void CachedFile::commit() {
  before_.clear();
  beforeBytes_ = 0;
  beforeIncomplete_ = false;
  if (length_ >= 0) checkpointLength_ = length_;
}

bool CachedFile::writeBackAll() {
  if (failed_) return false;
  auto pageSize = static_cast<std::int64_t>(pageSize_);
  auto extends = [&](std::int64_t index) { return index * pageSize >= checkpointLength_; };
  // First what extends the file, in position order; then what lies in
  // place, from the end back, so that the start of the file (the header)
  // goes last.
  auto it = pages_.begin();
  while (it != pages_.end()) {
    if (!it->second.dirty || !extends(it->first)) {
      ++it;
      continue;
    }
    std::int64_t first = it->first, last = first;
    for (++it; it != pages_.end() && it->first == last + 1 && it->second.dirty; ++it) ++last;
    if (!writeBack(first, last)) return false;
  }
  auto back = pages_.rbegin();
  while (back != pages_.rend()) {
    if (!back->second.dirty || extends(back->first)) {
      ++back;
      continue;
    }
    std::int64_t first = back->first, last = first;
    for (++back; back != pages_.rend() && back->first == first - 1 && back->second.dirty; ++back)
      --first;
    if (!writeBack(first, last)) return false;
  }
  return true;
}

bool CachedFile::writeBackInChild() {
  pid_t child = ::fork();
  if (child < 0) return writeBackAll();
  if (child == 0) {
    // The child only writes and leaves: no destructors, no exit handlers.
    bool ok = writeBackAll();
    ::_exit(ok ? 0 : kChildFailed + static_cast<int>(error()));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  if (status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    for (auto& entry : pages_) entry.second.dirty = false;
    return true;
  }
  // The child met a failure and put the file back, as writeBackAll() does.
  failed_ = true;
  FileError reason = FileError::io;
  if (status != -1 && WIFEXITED(status)) {
    int code = WEXITSTATUS(status) - kChildFailed;
    if (code > static_cast<int>(FileError::none) && code <= static_cast<int>(FileError::io))
      reason = static_cast<FileError>(code);
  }
  noteError(reason);
  return false;
}

bool CachedFile::flush() {
  if (closed_) return false;
  bool ok = writeBackAll();
  ok = base_->flush() && ok;
  noteBaseError();
  return ok;
}

bool CachedFile::checkpoint() {
  if (closed_ || failed_) return false;
  bool dirty = std::any_of(pages_.begin(), pages_.end(),
                           [](const auto& entry) { return entry.second.dirty; });
  bool ok = true;
  if (dirty)
    ok = writeInChild_ && base_->sharedWithChildren() ? writeBackInChild() : writeBackAll();
  ok = base_->flush() && ok;
  noteBaseError();
  if (!ok || failed_) return false;
  commit();
  return true;
}

bool CachedFile::sync() {
  if (closed_) return false;
  bool ok = flush();
  ok = base_->sync() && ok;
  noteBaseError();
  return ok;
}

void CachedFile::discard() {
  if (closed_) return;
  closed_ = true;
  lastPage_ = nullptr;
  pages_.clear();
  useOrder_.clear();
  (void)base_->close();
}

bool CachedFile::close() {
  if (closed_) return false;
  bool ok = flush();
  ok = base_->close() && ok;
  noteBaseError();
  closed_ = true;
  lastPage_ = nullptr;
  pages_.clear();
  useOrder_.clear();
  return ok && error() == FileError::none;
}

}  // namespace tv::platform
