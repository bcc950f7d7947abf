// CachedFile: pages in, dirty pages back out.
//
// Invariants: (1) a cached page holds what the file holds (or, when dirty,
// what was written since), with zeros past the length; (2) the length only
// grows, and only through writes, so the page that holds the last byte is
// dirty until it has been written back; (3) a dirty page is never dropped
// until its write-back succeeded, so no write is lost while the file keeps
// failing (the cache may then grow past its bound).
#include "platform/cached_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tv::platform {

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
    std::memcpy(out + done, cached->bytes.data() + offset, n);
    done += n;
    position_ += static_cast<std::int64_t>(n);
  }
  return done;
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
    std::memcpy(cached->bytes.data() + offset, in + done, n);
    cached->dirty = true;
    done += n;
    position_ += static_cast<std::int64_t>(n);
    length_ = std::max(length_, position_);
  }
  return true;
}

CachedFile::Page* CachedFile::page(std::int64_t index, bool fresh) {
  auto found = pages_.find(index);
  if (found != pages_.end()) {
    useOrder_.splice(useOrder_.begin(), useOrder_, found->second.use);
    return &found->second;
  }
  if (pages_.size() >= maxPages_) makeRoom();
  Page loaded;
  loaded.bytes.assign(pageSize_, 0);
  if (!fresh) {
    std::int64_t start = index * static_cast<std::int64_t>(pageSize_);
    std::size_t got = base_->seek(start) ? base_->read(loaded.bytes.data(), pageSize_) : 0;
    // A short read is the end of the file, unless the file says it failed.
    if (got < pageSize_ && base_->error() != FileError::none) {
      noteBaseError();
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
      if (tried) continue;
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
    pages_.erase(index);
    return;
  }
}

bool CachedFile::writeBack(std::int64_t first, std::int64_t last) {
  auto pageSize = static_cast<std::int64_t>(pageSize_);
  std::int64_t start = first * pageSize;
  std::int64_t end = std::min((last + 1) * pageSize, length_);
  if (end <= start) return true;  // cannot happen while (2) holds
  auto size = static_cast<std::size_t>(end - start);
  scratch_.resize(size);
  for (std::int64_t index = first; index <= last; ++index) {
    std::size_t from = static_cast<std::size_t>((index - first) * pageSize);
    std::size_t n = std::min(pageSize_, size - from);
    std::memcpy(scratch_.data() + from, pages_.at(index).bytes.data(), n);
  }
  if (!base_->seek(start) || !base_->write(scratch_.data(), size)) {
    noteBaseError();
    noteError(FileError::io);  // kept only when the file named no reason
    return false;
  }
  for (std::int64_t index = first; index <= last; ++index) pages_.at(index).dirty = false;
  return true;
}

bool CachedFile::flush() {
  if (closed_) return false;
  bool ok = true;
  auto it = pages_.begin();
  while (it != pages_.end()) {
    if (!it->second.dirty) {
      ++it;
      continue;
    }
    std::int64_t first = it->first, last = first;
    for (++it; it != pages_.end() && it->first == last + 1 && it->second.dirty; ++it) ++last;
    ok = writeBack(first, last) && ok;
  }
  ok = base_->flush() && ok;
  noteBaseError();
  return ok;
}

bool CachedFile::sync() {
  if (closed_) return false;
  bool ok = flush();
  ok = base_->sync() && ok;
  noteBaseError();
  return ok;
}

bool CachedFile::close() {
  if (closed_) return false;
  bool ok = flush();
  ok = base_->close() && ok;
  noteBaseError();
  closed_ = true;
  pages_.clear();
  useOrder_.clear();
  return ok && error() == FileError::none;
}

}  // namespace tv::platform
