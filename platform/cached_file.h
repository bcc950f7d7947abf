// CachedFile: a file seen through a bounded cache of fixed-size pages.
//
// Reads are served from cached pages and writes go into them, so that the
// many small positioned accesses of a container cost no system call each.
// Changed pages reach the file underneath at checkpoint(), flush(), sync()
// and close() (and when the cache must make room), in the order below,
// neighbours coalesced into one write.  What a program reads and writes
// through a CachedFile is exactly what it would read and write through the
// file itself; only the moment the bytes reach the system differs.
//
// A checkpoint is the state the file falls back to.  Until the next one
// succeeds, the cache keeps what each page it writes back over held at the
// last checkpoint; when any write-back fails (a full disk, a size limit, an
// I/O error), it writes those images back, cuts the file to the length it
// had then, and writes nothing more: the file is as the last checkpoint (or
// the open) left it, never half of what followed.  A checkpoint writes what
// extends the file first, so that a full disk fails before anything in
// place is touched, and the start of the file (the header) last; on a
// system file the writing is done by a child process, which finishes it
// even when this process is killed meanwhile (unless the file is a scratch
// file, whose checkpoints nobody falls back to: see writeBackHere).
//
// Not for append mode: writes are placed at the file position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "platform/files.h"

namespace tv::platform {

inline constexpr std::size_t kCachePageSize = 16 * 1024;
inline constexpr std::size_t kCacheBytes = 4 * 1024 * 1024;

class CachedFile final : public File {
 public:
  // Takes over base (not in append mode).  The cache holds up to
  // maxPages pages of pageSize bytes each (both at least 1); tests shrink
  // them to reach eviction quickly.
  explicit CachedFile(std::unique_ptr<File> base, std::size_t pageSize = kCachePageSize,
                      std::size_t maxPages = kCacheBytes / kCachePageSize);
  // Writes back what is still dirty and closes the file if close() was not
  // called; errors are then lost.
  ~CachedFile() override;

  std::size_t read(void* buffer, std::size_t size) override;
  // Always succeeds on an open file: the bytes go into the cache.  A
  // write-back failure shows later, in error() and the result of flush(),
  // sync() or close().
  bool write(const void* data, std::size_t size) override;
  // Positioned access in one call; inside the page of the access before,
  // the usual case, only a copy.
  std::size_t readAt(std::int64_t offset, void* buffer, std::size_t size) override;
  bool writeAt(std::int64_t offset, const void* data, std::size_t size) override;
  bool seek(std::int64_t offset) override;
  std::int64_t tell() const override { return position_; }
  // The length with every write made so far; -1 when the file underneath
  // cannot tell its length.
  std::int64_t length() override;
  // Writes every dirty page back; false when any write-back failed (the
  // file is then put back as at the last checkpoint; see above).
  bool flush() override;
  // Writes every dirty page back and makes the result the new checkpoint.
  bool checkpoint() override;
  bool sync() override;
  bool close() override;
  // Drops every cached page unwritten and closes the file underneath.
  void discard() override;
  std::optional<FileIdentity> identity() const override { return base_->identity(); }
  bool lockExclusive() override { return base_->lockExclusive(); }

  // From now on checkpoints write in this process: for a work file that
  // nobody opens before it is complete, where a kill in the middle of a
  // checkpoint costs nothing but the work.
  void writeBackHere() { writeInChild_ = false; }

  // How many pages are cached now (for tests of the bound).
  std::size_t cachedPages() const { return pages_.size(); }

  // ---- Internals ----
 private:
  // The memory of the cached pages, in blocks that stay until the cache is
  // destroyed; a page dropped from the cache is taken again by the next.
  // The first block holds a small cache whole; the further ones are 2 MiB
  // at a 2 MiB boundary, offered to the system as huge pages, so that a
  // large file costs a few page faults rather than one per 4 KiB.
  class PageMemory {
   public:
    explicit PageMemory(std::size_t pageSize) : pageSize_(pageSize) {}
    ~PageMemory();
    PageMemory(const PageMemory&) = delete;
    PageMemory& operator=(const PageMemory&) = delete;
    // pageSize bytes of zeros; null when no memory could be had.
    char* take();
    void give(char* bytes) { free_.push_back(bytes); }

   private:
    struct Block {
      void* start;
      std::size_t size;
    };
    bool addBlock();

    std::size_t pageSize_;
    std::vector<Block> blocks_;
    char* next_ = nullptr;  // the first page of the last block never handed out
    char* end_ = nullptr;   // the end of that block's pages
    std::vector<char*> free_;
  };

  struct Page {
    char* bytes = nullptr;                  // pageSize bytes; zeros past the file's end
    bool dirty = false;                     // changed since it was last written back
    std::list<std::int64_t>::iterator use;  // its place in useOrder_
  };

  // The page with index, now the most recently used, loaded from the file
  // when it is not cached (unless fresh: the caller overwrites all of it,
  // or it lies past the end).  Makes room first when the cache is full.
  // Null when the file failed to read.
  Page* page(std::int64_t index, bool fresh);
  Page* findOrLoad(std::int64_t index, bool fresh);
  // Drops the least recently used page, writing it back first when it is
  // dirty; a page whose write-back fails is kept.
  void makeRoom();
  // Writes pages [first, last] (all cached and dirty) in one write, after
  // keeping what the file held there at the last checkpoint.  A failure
  // puts the file back (rollBack) and stops all further writing.
  bool writeBack(std::int64_t first, std::int64_t last);
  // Writes back every dirty page: those that extend the file past its
  // checkpoint length first, then those in place from the end back.
  bool writeBackAll();
  // writeBackAll() in a child process; the pages count as written when
  // the child reports success.
  bool writeBackInChild();
  // Puts back what the file held at the last checkpoint.
  void rollBack();
  // After a failed read or write of the file underneath: notes the error,
  // stops all writing and rolls back.  Returns false.
  bool failAndRollBack();
  // Takes the file as it is now as the checkpoint.
  void commit();
  // Takes over an error the file underneath met.
  void noteBaseError();
  bool knowLength();

  std::unique_ptr<File> base_;
  std::size_t pageSize_;
  std::size_t maxPages_;
  PageMemory memory_{pageSize_};
  std::map<std::int64_t, Page> pages_;  // cached pages by index, in position order
  std::list<std::int64_t> useOrder_;    // cached page indices, most recent first
  std::int64_t position_ = 0;           // the file position
  Page* lastPage_ = nullptr;            // the page of the last access, while cached
  std::int64_t lastIndex_ = -1;
  std::int64_t lastStart_ = -1;  // the offset of that page
  std::int64_t length_ = -1;     // the length with all writes, -1 until known
  bool closed_ = false;
  bool writeInChild_ = true;                   // checkpoints of a system file write in a child
  std::vector<std::span<const char>> pieces_;  // the pages of a coalesced write-back

  // The checkpoint: the file's length then (-1 until known), and what the
  // pages written back since held then, cut to that length.
  std::int64_t checkpointLength_ = -1;
  std::map<std::int64_t, std::vector<char>> before_;
  std::size_t beforeBytes_ = 0;
  // Set when before_ reached its bound and stopped keeping images: a
  // rollback can then put back only part of the file.
  bool beforeIncomplete_ = false;
  bool failed_ = false;  // a write-back failed: the file takes no more writes
};

}  // namespace tv::platform
