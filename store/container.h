// The open container (StoreHandle) and its lifecycle.
//
//   (none) --openContainer / createContainer--> open
//   open   --any record or tree change--------> open, headerDirty
//   open   --closeContainer--------------------> (none)
//   open   --rebuild (close, swap, reopen)-----> open (a new handle)
//
// At most one container is open at a time; the shell owns it.  The handle
// owns its file, the image of the header rest, and the current entry, which
// is the only node cached between commands.  The header rest reaches the
// file at checkpoints (checkpointContainer) and when the container is
// closed.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/cached_file.h"
#include "platform/files.h"
#include "store/format.h"

namespace tv {

struct EntryNode;
struct ChainIndexes;

// Bits of StoreHandle::flags.
// kSecondsStampsFlag (store/format.h): stamps are seconds since 1970.
inline constexpr std::uint8_t kHeaderDirtyMask = 0x7f;  // any: the header image changed
inline constexpr std::uint8_t kHeaderDirty = 0x01;      // the bit that is set

// The entries deleted since the container was opened: restore brings back
// only these.  Kept in memory, by node position, so that no comparison of
// stamps (whole seconds, and no time of the last save in format 0) has to
// tell this session's deletions from older ones.
struct SessionDeletions {
  std::unordered_set<std::int32_t> positions;
  // The least stamp a deletion of this session gave: no node stamped
  // earlier was deleted here.
  std::uint32_t leastStamp = std::numeric_limits<std::uint32_t>::max();

  void note(std::int32_t pos, std::uint32_t stamp) {
    positions.insert(pos);
    leastStamp = std::min(leastStamp, stamp);
  }
  void forget(std::int32_t pos) { positions.erase(pos); }
  [[nodiscard]] bool holds(std::int32_t pos) const { return positions.count(pos) != 0; }
};

struct StoreHandle {
  StoreHandle() = default;
  // Frees a current entry that closeContainer did not take (without
  // writing it back) and closes the file.
  ~StoreHandle();
  StoreHandle(const StoreHandle&) = delete;
  StoreHandle& operator=(const StoreHandle&) = delete;

  std::uint8_t formatVersion = 0;  // 0..3
  std::uint8_t restLength = 0;     // 18, 24 or 34
  std::uint8_t nodeSize = 0;       // 55, 60 or 74
  std::uint8_t flags = 0;          // kSecondsStampsFlag, header-dirty bits
  HeaderRest header;               // the image of the header rest
  char versionText[kVersionTextSize] = {};
  std::string path;                      // the name the container was opened under
  // The file itself: path with a symbolic link at it resolved.  Its journal,
  // a rebuild's work file and the rebuild's rename go by this name.
  std::string filePath;
  std::unique_ptr<platform::File> file;  // read and write, untranslated
  std::int32_t fileEnd = 0;              // where the next structure is appended
  // The current entry, owned by the handle (flushNode releases it when it
  // is replaced or the container closes); null at the top level.
  EntryNode* currentEntry = nullptr;
  // The entry the last record line named (not the current one, not
  // protected), kept in memory between record commands as the current
  // entry is, so that a run of lines into other entries reads and writes
  // no node per line.  Written back at each checkpoint and at the close,
  // and handed back before any command that is not a record command
  // (tree/node.h keepEntry, dropKeptEntry).
  EntryNode* keptEntry = nullptr;
  // The record chains' indexes (store/chain_index.h), made on first use.
  std::shared_ptr<ChainIndexes> chainIndexes;
  // Off: no chain index is made or asked, and every record search walks
  // its chain (the reference that tests hold the indexes to).  The bytes
  // written are the same either way.  Every new handle starts with it on.
  bool useChainIndexes = true;

  // Which file this is; kept so that this process knows its own containers
  // apart from those another process holds.
  std::optional<platform::FileIdentity> identity;
  // Set once a write to the file has failed: nothing more is written, so
  // the file keeps the state of the last successful checkpoint or close.
  bool writeFailed = false;
  // Opened for reading only (the user may not write the file): nothing is
  // written or locked, and every change is refused.
  bool readOnly = false;
  // The entries this session deleted (tree/entry_commands deleteOrRestore).
  SessionDeletions deletedHere;

  // False once nothing more may be written to the file.
  bool writable() const { return !writeFailed && !readOnly; }

  bool secondsStamps() const { return (flags & kSecondsStampsFlag) != 0; }
  bool headerDirty() const { return (flags & kHeaderDirtyMask) != 0; }
  void markHeaderDirty() { flags |= kHeaderDirty; }
};

// The page cache of every container opened or created from now on; tests
// shrink it so that a few records already make it write pages back.
struct ContainerCache {
  std::size_t pageSize = platform::kCachePageSize;
  std::size_t maxPages = platform::kCacheBytes / platform::kCachePageSize;
};

// What the containers of the run share, one instance for the whole run.
struct ContainerState {
  ContainerCache cache;  // of the containers opened or created from now on
  // The files this process holds as containers, one entry per handle.
  std::vector<platform::FileIdentity> heldFiles;
  bool writeFailures = false;  // set by the first write failure of the run
  // Set for the actions that only read (--dump, --json): containers open
  // for reading only, and one that was not closed after its last change is
  // shown as its last checkpoint left it, with nothing written.
  bool readingOnly = false;
};

extern ContainerState containerState;

// Puts containerState back to its start-of-run value (for tests).
// REQUIRES: no container is open.
void resetContainerState();

// What closeContainer calls to compact a container before releasing it:
// given the container and no target, returns the container to release
// (a reopened one after a rebuild, the same one otherwise) or none.
using RebuildRoutine = std::unique_ptr<StoreHandle> (*)(std::unique_ptr<StoreHandle> container,
                                                        const char* target);

// ---- Positioned access (every structure of the file goes through these) ----

// Reads count items of size bytes at pos; returns the number of whole items
// read (the rest of buffer is left as it was).
std::size_t readAt(StoreHandle& store, void* buffer, std::size_t size, std::size_t count,
                   std::int64_t pos);
// Writes size bytes at pos.
void writeAt(StoreHandle& store, const void* buffer, std::size_t size, std::int64_t pos);

// Brings the file to a state that opens with everything done so far: the
// dirty current entry and the header rest image are written (the entry
// counts as clean afterwards) and all of it reaches the system as one
// step, which a failure undoes (platform/cached_file.h).  The
// header keeps the lastWritten and currentEntryPos of the last close, and
// stays marked dirty, so the close writes the same bytes as without this.
// Returns false when the file reported an error.
bool checkpointContainer(StoreHandle& store);

// Reports, once, that a write to the container has failed (a full disk, a
// file size limit, an I/O error): shows the message, sets statusCode 3 and
// stops all further writes.  Returns true when the container is in that
// state.
bool noteWriteFailure(StoreHandle& store);

// True when a write to a container failed at any time in this run, so
// that the program can end with a failure status.
[[nodiscard]] bool writeFailureSeen();

// For a command about to change the container: false, after saying why,
// when the container takes no more writes (a write failed, or it is open
// for reading only); statusCode is then 3.  True otherwise.
bool acceptsChanges(StoreHandle& store);

// ---- Open, create, close ----

// Opens the container name, trying name, name + ".zoz" (unless it already
// ends so) and name + ".voz" through the search path.  On failure shows
// the message (when report is set and the open-failure hook left it set)
// and returns none, with statusCode 0 when no file was found, 1 for a file
// that is no container, 5 for a damaged header or a container that
// another program holds; on success statusCode is left alone.  Each file
// found is first opened for reading only; it is opened for writing, and
// locked, only when its head shows a container.  A container left with a
// live journal (a session that was killed or lost its power) is first put
// back as its last checkpoint left it, with a notice.
[[nodiscard]] std::unique_ptr<StoreHandle> openContainer(const char* name, bool report);

// Creates (or empties) name in the current directory as a container of the
// format (above 3 means 3); with mustBeNew the name must not exist yet, not
// even as a symbolic link.  Returns none, after message 3 and with
// statusCode 3, when the file cannot be created (5: another program holds
// it).  The new container is on the disk whole at once and every
// checkpoint of it is one step, unless it is scratch: a work file that
// nobody opens before it is complete (the rebuild's copy), written only as
// its checkpoints and its close come.
[[nodiscard]] std::unique_ptr<StoreHandle> createContainer(const char* name, int format,
                                                           bool mustBeNew = false,
                                                           bool scratch = false);

// Writes the header back when it changed or the current entry is not the
// one it keeps (the top level keeps 0), compacts a format-2/3 container
// through rebuild when it wastes more than its waste limit, then releases
// the current entry, puts the file on the disk (sync) and releases the file
// and the handle.  Returns false when the file reported an error at any
// write, the sync or the close (what was written may then be incomplete).
bool closeContainer(std::unique_ptr<StoreHandle> container, RebuildRoutine rebuild);

// Writes all that closeContainer (without a rebuild) would write and puts
// the file on the disk, but keeps the container open, its file and its
// lock held: for the rebuild's copy, which nobody may take before it has
// the container's name.  Let go of it with discardContainer afterwards,
// which writes nothing more.  Returns false as closeContainer does.
bool saveContainer(StoreHandle& container);

// Lets go of a container whose file has just been replaced under its name
// (by the rebuild's copy), or that saveContainer has written: nothing more
// is written to the file.
void discardContainer(std::unique_ptr<StoreHandle> container);

}  // namespace tv
