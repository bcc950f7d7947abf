// CachedFile: pages in, dirty pages back out.
//
// Invariants: (1) a cached page holds what the file holds (or, when dirty,
// what was written since), with zeros past the length; (2) the length only
// grows, and only through writes, so the page that holds the last byte is
// dirty until it has been written back; (3) a dirty page is never dropped
// until its write-back succeeded (after a failure, never: the cache may then
// grow past its bound until the file is closed); (4) every page written back
// since the last checkpoint whose start lies below checkpointLength_ has its
// checkpoint image in before_ (in memory, or in its journal entry on the
// disk), unless beforeIncomplete_; (5) with a journal, journalLive_ is set
// before anything is written back after a checkpoint.
#include "platform/cached_file.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "platform/large_memory.h"
#include "platform/platform.h"

namespace tv::platform {

namespace {

// The most that the images of a checkpoint may take in memory (without a
// journal).  A long run of writes without a checkpoint that rewrites more
// than this in place can then be undone only in part.
constexpr std::size_t kMaxBeforeBytes = 8 * 1024 * 1024;

// The largest page size a journal may name (a damaged header must not make
// the rollback ask for gigabytes).
constexpr std::uint32_t kMaxJournalPageSize = 1u << 24;

// How many numbered names a journal kept aside may try.
constexpr int kMostUnmatchedNames = 1000;

// CRC-32 (the polynomial of zlib and PNG, reflected 0xEDB88320).
std::array<std::uint32_t, 256> makeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

std::uint32_t crc32(std::uint32_t crc, const void* data, std::size_t size) {
  static const std::array<std::uint32_t, 256> table = makeCrcTable();
  const auto* bytes = static_cast<const unsigned char*>(data);
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) crc = table[(crc ^ bytes[i]) & 0xff] ^ (crc >> 8);
  return ~crc;
}

void putLe(unsigned char* at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<unsigned char>(value >> (8 * i));
}

std::uint64_t getLe(const unsigned char* at, int bytes) {
  std::uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | at[i];
  return value;
}

// The checksum of an entry: the salt, the entry's first 12 bytes, the image.
std::uint32_t entryChecksum(std::uint32_t salt, const unsigned char* head, const char* image,
                            std::size_t size) {
  unsigned char saltBytes[4];
  putLe(saltBytes, salt, 4);
  std::uint32_t crc = crc32(0, saltBytes, 4);
  crc = crc32(crc, head, 12);
  return crc32(crc, image, size);
}

std::uint32_t newSalt() {
  static std::mt19937 draw{std::random_device{}()};
  return static_cast<std::uint32_t>(draw());
}

// True when journal, open, may be used beside the file whose status is
// container: a regular file owned by the program's user or by the file's
// owner (as far as the system tells).
bool journalOwnerFits(const File& journal, const File& container, const FileSystem& files) {
  const std::optional<FileStatus> own = journal.status();
  if (!own) return true;
  if (!own->regular) return false;
  const std::optional<std::uint32_t> user = files.user();
  const std::optional<FileStatus> of = container.status();
  if (!user && !of) return true;
  return (user && own->owner == *user) || (of && own->owner == of->owner);
}

// A journal names its file by a checksum of some of its pages as of the
// checkpoint: all of them in a file of up to this many pages, else this
// many spread evenly from the first to the last.
constexpr std::int64_t kSampledPages = 16;

// The pages (their indices) whose bytes name a file of checkpointLength.
std::vector<std::int64_t> sampledPages(std::uint32_t pageSize, std::int64_t checkpointLength) {
  const auto size = static_cast<std::int64_t>(pageSize);
  const std::int64_t pages = (checkpointLength + size - 1) / size;
  std::vector<std::int64_t> sampled;
  for (std::int64_t k = 0; k < std::min(pages, kSampledPages); ++k)
    sampled.push_back(pages <= kSampledPages ? k : k * (pages - 1) / (kSampledPages - 1));
  return sampled;
}

// The checksum of the sampled pages, each read by read(index, buffer, size)
// (false when it cannot be); none when one could not be read.
template <typename Read>
std::optional<std::uint32_t> sampleChecksum(std::uint32_t pageSize, std::int64_t checkpointLength,
                                            Read read) {
  std::uint32_t crc = 0;
  std::vector<char> bytes(pageSize);
  for (std::int64_t index : sampledPages(pageSize, checkpointLength)) {
    const std::int64_t at = index * static_cast<std::int64_t>(pageSize);
    const auto size = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(pageSize), checkpointLength - at));
    if (!read(index, bytes.data(), size)) return std::nullopt;
    crc = crc32(crc, bytes.data(), size);
  }
  return crc;
}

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

void CachedFile::noteJournalError() {
  if (journal_ && journal_->error() != FileError::none) noteError(journal_->error());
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
    char* at = lastPage_->bytes + (offset - lastStart_);
    position_ = offset + static_cast<std::int64_t>(size);
    // Bytes written again as they are (a header image that did not
    // change) leave the page clean: a checkpoint then has nothing to do.
    if (position_ <= length_ && std::memcmp(at, data, size) == 0) return true;
    std::memcpy(at, data, size);
    lastPage_->dirty = true;
    changedBytes_ += static_cast<std::int64_t>(size);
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
  changedBytes_ += static_cast<std::int64_t>(size);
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
    bool same = position_ + static_cast<std::int64_t>(n) <= oldLength &&
                std::memcmp(cached->bytes + offset, in + done, n) == 0;
    std::memcpy(cached->bytes + offset, in + done, n);
    if (!same) cached->dirty = true;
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
  if (!journalName_.empty()) {
    if (!journalBefore(first, last)) {
      noteJournalError();
      return failAndRollBack();
    }
  }
  for (std::int64_t index = first; journalName_.empty() && index <= last && !beforeIncomplete_;
       ++index) {
    std::int64_t at = index * pageSize;
    if (at >= checkpointLength_ || before_.count(index) != 0) continue;
    auto size = static_cast<std::size_t>(std::min(pageSize, checkpointLength_ - at));
    if (beforeBytes_ + size > kMaxBeforeBytes) {
      beforeIncomplete_ = true;
      break;
    }
    Image image;
    image.bytes.resize(size);
    image.size = size;
    if (!base_->seek(at) || base_->read(image.bytes.data(), size) != size) return failAndRollBack();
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
  unsynced_ = true;
  if (!base_->seek(start) || !base_->writeGathered(pieces_)) return failAndRollBack();
  for (std::int64_t index = first; index <= last; ++index) pages_.at(index).dirty = false;
  return true;
}

bool isJournalFile(FileSystem& files, const std::string& journalName) {
  auto existing = files.openRegular(journalName, OpenMode::readBinary);
  if (!existing) return false;
  const std::optional<FileStatus> own = existing->status();
  const std::optional<std::uint32_t> user = files.user();
  if (own && user && own->owner != *user) {
    (void)existing->close();
    return false;
  }
  char head[sizeof kJournalMagic] = {};
  std::size_t got = existing->read(head, sizeof head);
  (void)existing->close();
  return got == 0 ||
         (got == sizeof head && std::memcmp(head, kJournalMagic, kJournalMagicStem) == 0);
}

bool CachedFile::openJournal() {
  if (journal_) return true;
  FileSystem& files = platform::files();
  // The journal holds the file's bytes: nobody may read it who may not
  // read the file.  Made with at most the file's permission bits, then
  // given exactly those.
  const std::optional<FileStatus> of = base_->status();
  const std::uint32_t permissions = of ? of->permissions & 0777 : 0666;
  FileError why = FileError::none;
  journal_ = files.openRegular(journalName_, OpenMode::createNew, permissions, &why);
  // Left from before: taken over when it is an empty one of ours (the
  // open removes every journal it has dealt with), never when it holds
  // anything (a journal the open kept: one for another file, one that
  // could not be put back), nor somebody's file, a link or a FIFO.
  if (!journal_ && isJournalFile(files, journalName_)) {
    journal_ = files.openRegular(journalName_, OpenMode::readWrite, permissions, &why);
    const std::optional<FileStatus> own = journal_ ? journal_->status() : std::nullopt;
    const std::optional<std::uint32_t> user = files.user();
    if (journal_ && ((own && user && own->owner != *user) || journal_->length() != 0)) {
      (void)journal_->close();
      journal_.reset();
      why = FileError::exists;
    }
  } else if (!journal_ && why == FileError::exists) {
    // Which kind of file has the name, for the message.
    FileError kind = FileError::none;
    if (!files.openRegular(journalName_, OpenMode::readBinary, permissions, &kind) &&
        kind == FileError::notRegular)
      why = kind;
  }
  if (!journal_) {
    // Why, for the message: "exists" is somebody's file of that name,
    // "notRegular" a link, a FIFO or a directory.
    noteError(why == FileError::none ? FileError::io : why);
    return false;
  }
  // Made by root beside another user's file, it is given to that user, so
  // that the owner's next open may apply it.
  const std::optional<std::uint32_t> user = files.user();
  const bool give = of && user && *user == 0 && of->owner != 0;
  if (of && (!journal_->setPermissions(permissions) ||
             (give && !journal_->setOwner(of->owner, of->group)))) {
    noteError(FileError::accessDenied);
    (void)journal_->close();
    journal_.reset();
    return false;
  }
  directorySynced_ = false;  // its name reaches the disk with the directory
  return true;
}

bool CachedFile::journalBefore(std::int64_t first, std::int64_t last) {
  auto pageSize = static_cast<std::int64_t>(pageSize_);
  auto needsEntry = [&](std::int64_t index) {
    return index * pageSize < checkpointLength_ && before_.count(index) == 0;
  };
  bool needed = !journalLive_;
  for (std::int64_t index = first; index <= last && !needed; ++index) needed = needsEntry(index);
  if (!needed) return true;
  if (!openJournal()) return false;
  if (!journalLive_) {
    salt_ = newSalt();
    unsigned char header[kJournalHeaderSize] = {};
    std::memcpy(header, kJournalMagic, sizeof kJournalMagic);
    putLe(header + 8, static_cast<std::uint32_t>(pageSize_), 4);
    putLe(header + 12, salt_, 4);
    putLe(header + 16, static_cast<std::uint64_t>(checkpointLength_), 8);
    // Which file this is for: some of its pages, not yet overwritten
    // since the checkpoint (nothing is written back before this header).
    const auto pageBytes = static_cast<std::int64_t>(pageSize_);
    const std::optional<std::uint32_t> sample =
        sampleChecksum(static_cast<std::uint32_t>(pageSize_), checkpointLength_,
                       [&](std::int64_t index, char* bytes, std::size_t size) {
                         return base_->readAt(index * pageBytes, bytes, size) == size;
                       });
    if (!sample) return false;
    putLe(header + 24, *sample, 4);
    putLe(header + 44, crc32(0, header, 44), 4);
    if (!journal_->writeAt(0, header, sizeof header)) return false;
    journalEnd_ = static_cast<std::int64_t>(kJournalHeaderSize);
    journalLive_ = true;
  }
  // Every dirty page in place, so that later write-backs need no sync.
  std::vector<char> entry(kJournalEntryHeadSize + pageSize_);
  for (auto& [index, page] : pages_) {
    if (!page.dirty || !needsEntry(index)) continue;
    std::int64_t at = index * pageSize;
    auto size = static_cast<std::size_t>(std::min(pageSize, checkpointLength_ - at));
    char* image = entry.data() + kJournalEntryHeadSize;
    if (!base_->seek(at) || base_->read(image, size) != size) return false;
    auto* head = reinterpret_cast<unsigned char*>(entry.data());
    putLe(head, static_cast<std::uint64_t>(at), 8);
    putLe(head + 8, size, 4);
    putLe(head + 12, entryChecksum(salt_, head, image, size), 4);
    if (!journal_->writeAt(journalEnd_, entry.data(), kJournalEntryHeadSize + size)) return false;
    Image kept;
    kept.journalAt = journalEnd_;
    kept.size = size;
    before_.emplace(index, std::move(kept));
    journalEnd_ += static_cast<std::int64_t>(kJournalEntryHeadSize + size);
  }
  if (!journal_->sync()) return false;
  // A new journal's name must be on the disk too, before anything in place
  // is overwritten: a power cut could otherwise take the journal away and
  // leave the pages it was to put back torn.
  if (!directorySynced_ && !platform::files().syncDirectory(journalName_)) return false;
  directorySynced_ = true;
  return true;
}

bool CachedFile::dropJournal() {
  if (!journalLive_) return true;
  journalLive_ = false;
  journalEnd_ = 0;
  return journal_->truncate(0) && journal_->sync();
}

void CachedFile::closeJournal(bool remove) {
  if (!journal_) return;  // never made: a file of that name is not ours
  (void)journal_->close();
  journal_.reset();
  if (remove && !journalLive_) (void)platform::files().remove(journalName_);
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
  bool whole = true;
  std::vector<char> buffer;
  for (const auto& [index, image] : before_) {
    const char* bytes = image.bytes.data();
    if (image.journalAt >= 0) {
      buffer.resize(image.size);
      std::int64_t at = image.journalAt + static_cast<std::int64_t>(kJournalEntryHeadSize);
      if (!journal_ || journal_->readAt(at, buffer.data(), image.size) != image.size) {
        whole = false;
        continue;
      }
      bytes = buffer.data();
    }
    if (!base_->seek(index * pageSize) || !base_->write(bytes, image.size)) whole = false;
  }
  if (checkpointLength_ >= 0 && !base_->truncate(checkpointLength_)) whole = false;
  whole = base_->flush() && whole;
  // Put back whole and on the disk, the file needs its journal no more;
  // otherwise the journal stays for the next open to finish the work.
  if (journalLive_ && whole && base_->sync()) (void)dropJournal();
}

void CachedFile::commit() {
  before_.clear();
  beforeBytes_ = 0;
  beforeIncomplete_ = false;
  changedBytes_ = 0;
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
  if (dirty) ok = writeBackAll();
  ok = base_->flush() && ok;
  // With a journal the checkpoint is done when the file is on the disk and
  // then the journal is emptied on the disk (invariant (4)): a power cut
  // before that falls back to the last checkpoint, after it to this one.
  //
  // The commit point is the file's own sync.  Until it succeeded, the
  // journal holds the last checkpoint and a failure rolls back from it.
  // Once it has, the file on the disk is this checkpoint, and nothing may
  // roll it back: a journal that cannot be emptied (or the directory that
  // cannot be synced) leaves the file as it is and stops all writing, the
  // journal then still holding the last checkpoint or nothing, which puts
  // the file back as one checkpoint or the other.
  if (ok && !failed_ && !journalName_.empty() && (unsynced_ || journalLive_)) {
    if (!base_->sync()) return failAndRollBack();
    unsynced_ = false;
    commit();
    bool dropped = dropJournal();
    if (!dropped && journal_) noteJournalError();
    // A new file's name reaches the disk with the directory, once.
    if (dropped && !directorySynced_) dropped = platform::files().syncDirectory(journalName_);
    if (!dropped) {
      noteError(FileError::io);  // kept only when the call named no reason
      failed_ = true;
      return false;
    }
    directorySynced_ = true;
    noteBaseError();
    return true;
  }
  noteBaseError();
  if (!ok || failed_) return false;
  commit();
  return true;
}

bool CachedFile::sync() {
  if (closed_) return false;
  bool ok = flush();
  ok = base_->sync() && ok;
  if (ok) unsynced_ = false;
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
  // Another file has this one's name now: the journal was for this one.
  journalLive_ = false;
  closeJournal(true);
}

bool CachedFile::close() {
  if (closed_) return false;
  // With a journal, the close is a checkpoint: the journal can then go.
  bool ok = !journalName_.empty() && !failed_ ? checkpoint() : flush();
  ok = base_->close() && ok;
  closeJournal(true);
  noteBaseError();
  closed_ = true;
  lastPage_ = nullptr;
  pages_.clear();
  useOrder_.clear();
  return ok && error() == FileError::none;
}

namespace {

// What a journal says about a file.
enum class JournalVerdict {
  foreign,    // a file of the journal's name that is none of ours: left alone
  nothing,    // empty, a torn head or a header that does not hold: nothing to put back
  unmatched,  // a whole header, for another file (or of an older layout)
  entries,    // a live journal for this file
};

// One whole entry of a journal: where its image goes, where it lies.
struct JournalEntry {
  std::int64_t position = 0;
  std::int64_t at = 0;  // the image's offset in the journal
  std::size_t size = 0;
};

struct JournalScan {
  JournalVerdict verdict = JournalVerdict::nothing;
  std::int64_t checkpointLength = 0;  // entries: the length the file goes back to
  std::int64_t fileLength = 0;        // entries: the file's length now
  std::vector<JournalEntry> entries;  // entries: the whole ones, in order
};

// Reads journal against file, changing neither: the whole entries of a
// live journal for this file, in order, up to the first that is torn or
// does not hold.
JournalScan scanJournal(File& file, File& journal) {
  JournalScan scan;
  unsigned char header[kJournalHeaderSize] = {};
  std::size_t got = journal.readAt(0, header, sizeof header);
  const bool stem =
      got >= sizeof kJournalMagic && std::memcmp(header, kJournalMagic, kJournalMagicStem) == 0;
  if (got < sizeof header || !stem) {
    // Ours when empty or when its head never reached the disk (zeros);
    // anything else is somebody's file and stays.
    bool zeros = std::all_of(header, header + got, [](unsigned char c) { return c == 0; });
    scan.verdict = zeros || stem ? JournalVerdict::nothing : JournalVerdict::foreign;
    return scan;
  }
  const auto pageSize = static_cast<std::uint32_t>(getLe(header + 8, 4));
  const auto salt = static_cast<std::uint32_t>(getLe(header + 12, 4));
  const auto checkpointLength = static_cast<std::int64_t>(getLe(header + 16, 8));
  const std::int64_t length = file.length();
  if (getLe(header + 44, 4) != crc32(0, header, 44) || pageSize == 0 ||
      pageSize > kMaxJournalPageSize || checkpointLength < 0)
    return scan;
  // A whole header from another layout, or for a file of another length:
  // not this file's.
  scan.verdict = JournalVerdict::unmatched;
  if (std::memcmp(header, kJournalMagic, sizeof kJournalMagic) != 0 || length < 0 ||
      checkpointLength > length) {
    return scan;
  }

  std::int64_t at = static_cast<std::int64_t>(kJournalHeaderSize);
  std::vector<char> image(pageSize);
  for (;;) {
    unsigned char head[kJournalEntryHeadSize];
    if (journal.readAt(at, head, sizeof head) != sizeof head) break;
    const auto position = static_cast<std::int64_t>(getLe(head, 8));
    const auto size = static_cast<std::uint32_t>(getLe(head + 8, 4));
    if (position < 0 || position % pageSize != 0 || size == 0 || size > pageSize ||
        position > checkpointLength - static_cast<std::int64_t>(size))
      break;
    const std::int64_t imageAt = at + static_cast<std::int64_t>(sizeof head);
    if (journal.readAt(imageAt, image.data(), size) != size) break;
    if (getLe(head + 12, 4) != entryChecksum(salt, head, image.data(), size)) break;
    scan.entries.push_back({position, imageAt, size});
    at = imageAt + static_cast<std::int64_t>(size);
  }
  // Which file: its sampled pages as of the checkpoint, from the journal
  // where they may have been overwritten since, else from the file (by
  // rule 1 untouched there).  Another file copied over this one differs in
  // the pages the session did not touch.
  std::map<std::int64_t, const JournalEntry*> imageOf;
  for (const JournalEntry& entry : scan.entries) imageOf.emplace(entry.position, &entry);
  const std::optional<std::uint32_t> sample = sampleChecksum(
      pageSize, checkpointLength, [&](std::int64_t index, char* bytes, std::size_t size) {
        const std::int64_t position = index * static_cast<std::int64_t>(pageSize);
        auto found = imageOf.find(position);
        if (found == imageOf.end()) return file.readAt(position, bytes, size) == size;
        return found->second->size == size &&
               journal.readAt(found->second->at, bytes, size) == size;
      });
  if (!sample || *sample != getLe(header + 24, 4)) {
    scan.entries.clear();
    return scan;
  }
  scan.verdict = JournalVerdict::entries;
  scan.checkpointLength = checkpointLength;
  scan.fileLength = length;
  return scan;
}

// True when a live journal changes nothing: no image, and the file is as
// long as at the checkpoint.
bool putsNothingBack(const JournalScan& scan) {
  return scan.entries.empty() && scan.fileLength == scan.checkpointLength;
}

// Renames a journal that is not its file's to the first free name of
// journalName.unmatched-N; that name, or "" when none could be had.
std::string putAside(FileSystem& files, const std::string& journalName) {
  for (int n = 1; n <= kMostUnmatchedNames; ++n) {
    std::string aside = journalName + kUnmatchedJournalSuffix + std::to_string(n);
    if (files.exists(aside)) continue;
    return files.rename(journalName, aside) ? aside : std::string();
  }
  return std::string();
}

// Reads the journal's pages into memory, in the order of its entries.
bool readImages(File& journal, const JournalScan& scan, std::vector<JournalImage>& pages) {
  for (const JournalEntry& entry : scan.entries) {
    JournalImage page;
    page.position = entry.position;
    page.bytes.assign(entry.size, '\0');
    if (journal.readAt(entry.at, page.bytes.data(), entry.size) != entry.size) return false;
    pages.push_back(std::move(page));
  }
  return true;
}

// A file seen as its last checkpoint left it: the file's bytes with the
// journal's images over them, cut to the checkpoint length.  Writes fail.
class CheckpointView final : public File {
 public:
  CheckpointView(std::unique_ptr<File> base, std::int64_t length, std::vector<JournalImage> pages)
      : base_(std::move(base)), length_(length) {
    // Applied in order: a later image of a page wins, as in a rollback.
    for (JournalImage& page : pages) images_[page.position] = std::move(page.bytes);
  }
  std::size_t read(void* buffer, std::size_t size) override {
    if (position_ >= length_) return 0;
    const auto wanted = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), length_ - position_));
    std::size_t got = base_->readAt(position_, buffer, wanted);
    if (got < wanted && base_->error() != FileError::none) {
      noteError(base_->error());
      return 0;
    }
    // The file is at least the checkpoint length long (the journal was
    // matched so); should it have shrunk since, the rest reads as zeros.
    auto* out = static_cast<char*>(buffer);
    std::memset(out + got, 0, wanted - got);
    got = wanted;
    // The images that reach into [position_, position_ + wanted).
    const std::int64_t end = position_ + static_cast<std::int64_t>(wanted);
    auto it = images_.upper_bound(position_);
    if (it != images_.begin()) --it;
    for (; it != images_.end() && it->first < end; ++it) {
      const std::int64_t from = std::max(it->first, position_);
      const std::int64_t to =
          std::min(it->first + static_cast<std::int64_t>(it->second.size()), end);
      if (from >= to) continue;
      std::memcpy(out + (from - position_), it->second.data() + (from - it->first),
                  static_cast<std::size_t>(to - from));
    }
    position_ += static_cast<std::int64_t>(got);
    return got;
  }
  bool write(const void*, std::size_t) override {
    noteError(FileError::accessDenied);
    return false;
  }
  bool seek(std::int64_t offset) override {
    if (offset < 0) return false;
    position_ = offset;
    return true;
  }
  std::int64_t tell() const override { return position_; }
  std::int64_t length() override { return length_; }
  bool flush() override { return true; }
  bool sync() override { return true; }
  bool close() override { return base_->close() && error() == FileError::none; }
  std::optional<FileIdentity> identity() const override { return base_->identity(); }
  std::optional<FileStatus> status() const override { return base_->status(); }

 private:
  std::unique_ptr<File> base_;
  std::int64_t length_;
  std::map<std::int64_t, std::string> images_;
  std::int64_t position_ = 0;
};

}  // namespace

JournalRecovery recoverJournal(File& file, FileSystem& files, const std::string& journalName,
                               std::string* keptAs) {
  if (journalName.empty()) return JournalRecovery::none;
  // No exists() first: it would follow a link at the name.
  FileError error = FileError::none;
  auto journal = files.openRegular(journalName, OpenMode::readBinary, 0666, &error);
  if (!journal) {
    if (error == FileError::notRegular) return JournalRecovery::notRegular;
    return error == FileError::notFound ? JournalRecovery::none : JournalRecovery::unreadable;
  }
  // Somebody else's journal would let them write any bytes into the file.
  if (!journalOwnerFits(*journal, file, files)) {
    (void)journal->close();
    return JournalRecovery::otherOwner;
  }
  auto remove = [&] {
    (void)journal->close();
    (void)files.remove(journalName);
    return JournalRecovery::removed;
  };
  const JournalScan scan = scanJournal(file, *journal);
  if (scan.verdict == JournalVerdict::foreign) {
    (void)journal->close();
    return JournalRecovery::none;
  }
  if (scan.verdict == JournalVerdict::nothing) return remove();
  if (scan.verdict == JournalVerdict::unmatched) {
    (void)journal->close();
    std::string aside = putAside(files, journalName);
    if (aside.empty()) return JournalRecovery::unmatched;
    if (keptAs != nullptr) *keptAs = aside;
    return JournalRecovery::keptAside;
  }
  if (putsNothingBack(scan)) return remove();  // nothing was written back
  bool whole = true;
  std::vector<char> image;
  for (const JournalEntry& entry : scan.entries) {
    image.resize(entry.size);
    if (journal->readAt(entry.at, image.data(), entry.size) != entry.size ||
        !file.seek(entry.position) || !file.write(image.data(), entry.size))
      whole = false;
  }
  if (scan.fileLength > scan.checkpointLength && !file.truncate(scan.checkpointLength))
    whole = false;
  whole = file.flush() && whole;
  whole = file.sync() && whole;
  (void)journal->close();
  if (!whole) return JournalRecovery::failed;
  (void)files.remove(journalName);
  return JournalRecovery::rolledBack;
}

JournalOutlook outlookOfJournal(File& file, FileSystem& files, const std::string& journalName,
                                std::vector<JournalImage>* pages) {
  JournalOutlook outlook;
  if (journalName.empty()) return outlook;
  FileError error = FileError::none;
  auto journal = files.openRegular(journalName, OpenMode::readBinary, 0666, &error);
  if (!journal) {
    if (error == FileError::notRegular) {
      outlook.kind = JournalOutlook::Kind::notRegular;
    } else if (error != FileError::notFound) {
      outlook.kind = JournalOutlook::Kind::unreadable;
    }
    return outlook;
  }
  if (!journalOwnerFits(*journal, file, files)) {
    (void)journal->close();
    outlook.kind = JournalOutlook::Kind::otherOwner;
    return outlook;
  }
  outlook.kind = JournalOutlook::Kind::nothing;
  outlook.empty = journal->length() == 0;
  const JournalScan scan = scanJournal(file, *journal);
  if (scan.verdict == JournalVerdict::foreign) {
    outlook.kind = JournalOutlook::Kind::foreign;
  } else if (scan.verdict == JournalVerdict::unmatched) {
    outlook.kind = JournalOutlook::Kind::unmatched;
  } else if (scan.verdict == JournalVerdict::entries && !putsNothingBack(scan)) {
    if (pages != nullptr && !readImages(*journal, scan, *pages)) {
      pages->clear();
      outlook.kind = JournalOutlook::Kind::unreadable;
    } else {
      outlook.kind = JournalOutlook::Kind::rollBack;
      outlook.checkpointLength = scan.checkpointLength;
      outlook.images = static_cast<int>(scan.entries.size());
    }
  }
  (void)journal->close();
  return outlook;
}

std::unique_ptr<File> viewAtCheckpoint(std::unique_ptr<File> file, std::int64_t checkpointLength,
                                       std::vector<JournalImage> pages) {
  return std::make_unique<CheckpointView>(std::move(file), checkpointLength, std::move(pages));
}

}  // namespace tv::platform
