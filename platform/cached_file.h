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
// place is touched, and the start of the file (the header) last.
//
// With a rollback journal (useJournal) the images go to a file beside this
// one instead of memory, and that file is on the disk before the first byte
// they cover is overwritten, so that a kill or a power cut at any instant
// leaves a file that recoverJournal puts back as the last checkpoint left
// it.  A checkpoint then takes effect when the file's own sync succeeds
// (its commit point): a failure before that rolls back, any failure after
// it (emptying the journal, syncing the directory) keeps the file as it is
// and stops all writing, never rolling back.  It is complete when the
// journal is emptied on the disk too.  The journal's bytes are
// described below; the file's own bytes are never anything but what was
// written to it.
//
// Not for append mode: writes are placed at the file position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/files.h"

namespace tv::platform {

inline constexpr std::size_t kCachePageSize = 16 * 1024;
inline constexpr std::size_t kCacheBytes = 4 * 1024 * 1024;

// ---- The rollback journal ----
//
// journal := header entry*            (all numbers little-endian)
//
// header, 48 bytes:
//   OFFSET SIZE DESCRIPTION
//    0      8   magic "TVJRNL2\n" (the program's initials, "journal", the
//               version of this layout)
//    8      4   page size of the cache that wrote it
//   12      4   salt: a number drawn anew for every journal written
//   16      8   the file's length at the last checkpoint
//   24      4   CRC-32 of sampled pages of the file at the last checkpoint
//               (all of a file of up to 16 pages, else 16 spread evenly
//               from the first to the last, in order): with the length,
//               which file this journal is for
//   28     16   zeros
//   44      4   CRC-32 of bytes 0 to 43
// entry, 16 bytes + length:
//   OFFSET SIZE DESCRIPTION
//    0      8   position in the file: a multiple of the page size, below
//               the checkpoint length
//    8      4   length: 1 to the page size, and position + length at most
//               the checkpoint length
//   12      4   CRC-32 of the salt (4 bytes), bytes 0 to 11 and the image
//   16      length  the image: what the file held there at the checkpoint
//
// Invariants: (1) an entry is on the disk before any byte it covers is
// overwritten in place, and the header before anything at all is written
// back after a checkpoint; (2) each page has at most one entry, made the
// first time it is written back after the checkpoint; (3) bytes past the
// checkpoint length get no entry: rolling back cuts the file to that
// length; (4) the journal is emptied only after the file is on the disk,
// and it is on the disk empty before a checkpoint counts as done; once
// the file's sync succeeded the file is the checkpoint and is never
// rolled back from the journal again (the journal, emptied or not, holds
// nothing the file could lose); (5) a new journal's name is on the disk
// (its directory synced) before anything in place is overwritten.
//
// A journal is this file's when the file is at least the checkpoint
// length long and its sampled pages as of the checkpoint (a page's entry
// when it has one, else the file's own bytes, which by (1) were not
// overwritten) have the checksum of the header.  Rolling back applies
// the entries in order as far as they are whole and their checksums hold
// (a torn tail holds only pages not yet overwritten, by (1)), then cuts
// the file to the checkpoint length, puts the file on the disk and removes
// the journal.  Applying the entries twice does no harm, so a crash during
// a rollback is rolled back again.  A journal that is empty or whose
// header is torn or does not hold is removed and nothing is applied: then
// nothing had been overwritten.  A whole journal that is not this file's
// (another file was copied over it, a journal of an older layout) is
// renamed aside, never applied and never removed; a journal owned by
// another user than the file's owner and the program's user, or a name
// that holds no regular file (a link, a FIFO, a directory), is left alone.
//
// Example: a checkpoint at length 40,000 with 16 KiB pages; a store
// rewrites bytes at 100 and 20,000 and appends 5,000 bytes.  The journal
// then holds the header (checkpoint length 40,000), an entry for position
// 0 (16,384 bytes) and one for position 16,384 (16,384 bytes); nothing for
// the appended bytes.  A rollback writes both images back and cuts the
// file to 40,000 bytes.
inline constexpr char kJournalMagic[8] = {'T', 'V', 'J', 'R', 'N', 'L', '2', '\n'};
// The first seven bytes of every layout's magic; the eighth is the version.
inline constexpr std::size_t kJournalMagicStem = 6;
inline constexpr std::size_t kJournalHeaderSize = 48;
inline constexpr std::size_t kJournalEntryHeadSize = 16;
// The journal beside a file is its name with this added.
inline constexpr char kJournalSuffix[] = "-journal";
// A journal that is not its file's is renamed to its name with this and a
// number added (books.zoz-journal.unmatched-1).
inline constexpr char kUnmatchedJournalSuffix[] = ".unmatched-";

inline std::string journalNameFor(std::string_view fileName) {
  return std::string(fileName) + kJournalSuffix;
}

// What recoverJournal found.
enum class JournalRecovery {
  none,        // no journal, or a file of that name that is no journal (left alone)
  removed,     // a journal that puts nothing back: removed
  rolledBack,  // the file was put back as its last checkpoint left it
  failed,      // the file could not be written back: the journal stays
  otherOwner,  // a journal owned by another user: not applied, left alone
  notRegular,  // a link, a FIFO, a directory at the name: not applied, left alone
  keptAside,   // a journal for another file: renamed aside, not applied
  unmatched,   // a journal for another file that could not be renamed: left alone
  unreadable,  // a file of that name that cannot be read: not applied, left alone
};

// Puts file back as its last checkpoint left it when the journal journalName
// (on files) is live and file's, and removes the journal; a journal for
// another file is renamed aside (its new name in *keptAs).  REQUIRES: file
// is open for reading and writing and this process is its one writer (no
// CachedFile of this process has it open).
JournalRecovery recoverJournal(File& file, FileSystem& files, const std::string& journalName,
                               std::string* keptAs = nullptr);

// What the journal beside a file held at the checkpoint, page by page.
struct JournalImage {
  std::int64_t position = 0;
  std::string bytes;
};

// What the next open would do with the journal journalName beside file,
// found by reading both and changing neither (for a check or a reader that
// must not write).  REQUIRES: file is open, for reading at least.
struct JournalOutlook {
  enum class Kind {
    none,        // no file of that name
    unreadable,  // a file of that name that cannot be read
    foreign,     // a file of that name that is no journal: the open leaves it alone
    nothing,     // a journal that puts nothing back: the open removes it
    rollBack,    // a live journal: the open puts the file back as its last checkpoint left it
    otherOwner,  // a journal owned by another user: never applied
    notRegular,  // a link, a FIFO, a directory at the name: never read
    unmatched,   // a journal for another file: the open renames it aside
  };
  Kind kind = Kind::none;
  bool empty = false;                 // nothing: the file holds no byte at all
  std::int64_t checkpointLength = 0;  // rollBack: the length the file goes back to
  int images = 0;                     // rollBack: the page images written back
};
// With pages given, a live journal's images go there, in the order a
// rollback writes them.
JournalOutlook outlookOfJournal(File& file, FileSystem& files, const std::string& journalName,
                                std::vector<JournalImage>* pages = nullptr);

// The file as the last checkpoint left it: reads give what the images of
// a live journal (outlookOfJournal's pages) put over file, up to the
// checkpoint length; nothing can be written.  For a reader that may not
// write the file.
std::unique_ptr<File> viewAtCheckpoint(std::unique_ptr<File> file, std::int64_t checkpointLength,
                                       std::vector<JournalImage> pages);

// True when the file journalName is empty or a journal (one of ours, of
// whatever state), never somebody else's file of that name, a file of
// another user or anything but a regular file.
bool isJournalFile(FileSystem& files, const std::string& journalName);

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
  std::optional<FileStatus> status() const override { return base_->status(); }
  bool lockExclusive() override { return base_->lockExclusive(); }
  std::int64_t bytesSinceCheckpoint() const override { return changedBytes_; }

  // Keeps the checkpoint images in the journal journalName on
  // platform::files() from now on (see above); every checkpoint then puts
  // the file on the disk.  Call at a checkpoint (or before anything was
  // written back).  The
  // journal is made when first needed, with the file's permission bits,
  // kept (emptied) from one checkpoint to the next, and removed at close.
  // A file of that name that is no journal, that another user owns or that
  // is no regular file (a link, a FIFO) is never written: writing back
  // then fails.
  void useJournal(std::string journalName) { journalName_ = std::move(journalName); }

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
  // Before pages [first, last] are written back: makes sure the journal
  // has its header and an entry for each of them that lies below the
  // checkpoint length, all on the disk.  Entries are made for every dirty
  // page in place at once, so that one sync serves many write-backs.
  bool journalBefore(std::int64_t first, std::int64_t last);
  // Opens (makes) the journal file; false when another file has its name
  // (see useJournal).
  bool openJournal();
  // Empties the journal and puts it on the disk empty.
  bool dropJournal();
  // Closes the journal; removes it when it holds nothing.
  void closeJournal(bool remove);
  // Puts back what the file held at the last checkpoint; with a journal,
  // then puts the file on the disk and empties the journal.
  void rollBack();
  // After a failed read or write of the file underneath: notes the error,
  // stops all writing and rolls back.  Returns false.
  bool failAndRollBack();
  // Takes the file as it is now as the checkpoint.
  void commit();
  // Takes over an error the file underneath (the journal) met.
  void noteBaseError();
  void noteJournalError();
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
  std::vector<std::span<const char>> pieces_;  // the pages of a coalesced write-back
  std::int64_t changedBytes_ = 0;              // written since the last checkpoint
  bool unsynced_ = false;  // written back since the file was last put on the disk

  // What a page written back since the checkpoint held then, cut to the
  // checkpoint length: in memory, or (with a journal) in its entry there.
  struct Image {
    std::vector<char> bytes;      // without a journal
    std::int64_t journalAt = -1;  // with one: where its entry starts
    std::size_t size = 0;
  };

  // The checkpoint: the file's length then (-1 until known), and the
  // images of the pages written back since.
  std::int64_t checkpointLength_ = -1;
  std::map<std::int64_t, Image> before_;
  std::size_t beforeBytes_ = 0;
  // Set when before_ reached its bound and stopped keeping images: a
  // rollback can then put back only part of the file.
  bool beforeIncomplete_ = false;
  bool failed_ = false;  // a write-back failed: the file takes no more writes

  // The journal; journalName_ is empty when there is none.
  std::string journalName_;
  std::unique_ptr<File> journal_;  // open from its first use to the close
  bool journalLive_ = false;       // its header is written: it holds this checkpoint's images
  std::int64_t journalEnd_ = 0;    // where the next entry goes
  std::uint32_t salt_ = 0;         // of the journal now being written
  bool directorySynced_ = false;   // the directory (the file's and journal's names) is on the disk
};

}  // namespace tv::platform
