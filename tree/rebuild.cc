// The rebuild and its safe swap.
//
// The copy is written to the work file in the container's own directory,
// so that a single rename, atomic on the same file system, replaces the old
// file.  Until that rename the old file is untouched (its header is written
// back as at any close), so every failure leaves the container as it was.
// A work file that is already there is taken over only when it is empty or
// a container (what a failed rebuild left behind) and no rebuild holds its
// lock; anything else of that name is somebody's file and the rebuild stops,
// and so it does at a link, a FIFO or anything else that is no regular file
// (never followed, never waited on).  The work file takes the container's
// permission bits, owner and group before its first byte.
//
// A container opened through a symbolic link is rebuilt where the link
// leads: the work file is made beside the real file and renamed onto it,
// and the link stays a link.
//
// One rebuild per work file.  Each rebuild locks its work file from the
// moment it is made, before its first byte, to the rename, and removes a
// left-over only while it holds that left-over's lock; after each lock it
// checks that the name still leads to the file it locked.  A rebuild takes
// no other lock on a work file: one that only looked would hold a new work
// file's lock in the moment its maker reaches for it, and the maker would
// have to leave it behind.  So a work file that another rebuild is writing
// is never removed, replaced or renamed over a container, a rebuild that
// loses the race leaves nothing, and of two rebuilds in one directory the
// second stops and leaves its container as it is.
//
// What the copy cannot see it would lose: the header's counts are held
// against what the copy's walk met, and the copy takes the container's
// place only when they agree.
#include "tree/rebuild.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/progress.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/format.h"
#include "store/records.h"
#include "tree/create.h"
#include "tree/paths.h"
#include "tree/walk.h"

namespace tv {

RebuildState rebuildState;

namespace {

constexpr char kFailText[] = "Fail to rebuild";

// The work file's name beside the container at path.
std::string workFileFor(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/");
  std::string dir = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  return dir + kRebuildWorkName;
}

// A rebuild that did not take the container's place fails the command:
// statusCode keeps the failure that a step below has set (a wrong
// password, a write that failed), else it gets status.
void fail(StatusCode status) {
  if (succeeded(statusCode)) statusCode = status;
}

// "Fail to rebuild" as a notice, and the failure.
void failNotice(StatusCode status) {
  showNotice(kFailText);
  fail(status);
}

// Says that the rebuild does not go on, and why, on one line; it fails
// with status (unless a failure is set already).
void refuse(const std::string& why, StatusCode status) {
  showNotice((std::string(kFailText) + ": " + why).c_str());
  fail(status);
}

// Another rebuild holds the work file name: old stays as it is.
void refuseInUse(const std::string& name, const StoreHandle& old) {
  refuse(name + " is in use by another rebuild; " + old.path + " is kept as it is",
         kStatusUnreadable);
}

// True when name leads to file (or the system cannot tell files apart).
bool namesFile(const std::string& name, const platform::File& file) {
  auto now = platform::files().open(name, platform::OpenMode::readBinary);
  return now && now->identity() == file.identity();
}

enum class WorkFile {
  ready,     // nothing of that name is there (any more)
  busy,      // another rebuild holds it
  foreign,   // somebody's file: left as it is
  notAFile,  // a link, a FIFO, a directory...: never used
};

// Makes way for a new work file called name.  A left-over (empty, or a
// container) is removed, and only while this rebuild holds its lock, so
// that no rebuild still writing it can lose it.
WorkFile makeWayForWorkFile(const std::string& name) {
  auto& files = platform::files();
  if (!files.nonFileKind(name).empty()) return WorkFile::notAFile;
  if (!files.exists(name)) return WorkFile::ready;
  auto held = files.open(name, platform::OpenMode::readBinary);
  if (!held) return files.exists(name) ? WorkFile::foreign : WorkFile::ready;
  if (!held->lockExclusive()) return WorkFile::busy;
  // Judged is only the file that the name still leads to: one removed and
  // made again meanwhile is the new maker's.
  if (!namesFile(name, *held)) return WorkFile::busy;
  const std::int64_t length = held->length();
  std::uint8_t head[kHeadSize] = {};
  (void)held->readAt(0, head, sizeof head);
  if (length != 0 && magicKind(head) == MagicKind::none) return WorkFile::foreign;
  return files.remove(name) ? WorkFile::ready : WorkFile::foreign;
}

// Why old's header cannot be trusted to lead to all that the file holds,
// before anything is copied; empty when nothing speaks against it.  (The
// used-byte count says nothing here: a value stored short in a long extent
// and deleted takes more from it than it gave, so it drifts, even below 0,
// and the copy sets it right.)
std::string headerDoubt(StoreHandle& old) {
  // The first entry ever made lies right after the header, and the top
  // level leads to it, or to what took its place, for good: a header that
  // leads nowhere while that node is in use has lost the tree.
  const std::int64_t headerEnd = static_cast<std::int64_t>(kHeadSize) + old.restLength;
  if (old.header.rootEntry == 0 && old.fileEnd >= headerEnd + old.nodeSize) {
    const NodeRef first = readNodeRef(old, static_cast<std::int32_t>(headerEnd));
    if (first && first->status != 0) {
      return "its header leads to no entry, but the file holds entries";
    }
  }
  return {};
}

// Why the copy does not hold all that old's counts say it does, after the
// walk; empty when the two agree.
std::string copyDoubt(const StoreHandle& old) {
  const RebuildState& state = rebuildState;
  if (!state.doubt.empty()) return state.doubt;
  const HeaderRest& header = old.header;
  auto mismatch = [](const char* what, std::int64_t counted, std::int64_t seen) {
    return "its header counts " + std::to_string(counted) + " " + what + ", the walk finds " +
           std::to_string(seen);
  };
  if (state.entriesSeen != header.entryCount) {
    return mismatch("entries", header.entryCount, state.entriesSeen);
  }
  if (state.topLevelSeen != header.topLevelCount) {
    return mismatch("entries at the top level", header.topLevelCount, state.topLevelSeen);
  }
  if (state.recordsSeen != header.totalRecords) {
    return mismatch("records", header.totalRecords, state.recordsSeen);
  }
  for (const auto& [pos, count] : state.childCounts) {
    auto found = state.childrenSeen.find(pos);
    const std::int32_t seen = found == state.childrenSeen.end() ? 0 : found->second;
    if (seen != count) {
      return "the entry at " + std::to_string(pos) + " counts " + std::to_string(count) +
             " children, the walk finds " + std::to_string(seen);
    }
  }
  return {};
}

// The walk callback of the copy: copyEntryInto, with what the walk meets
// counted.  An entry whose chain gives fewer or more records than its node
// counts ends the walk: the copy would not be the entry.
std::int16_t copyCountedEntry(StoreHandle& old, EntryNode& node, void* target) {
  RebuildState& state = rebuildState;
  // A quit signal or a Ctrl-C stops the copy between two entries; the copy
  // goes and the container stays as it is, as after any doubt.
  if (state.doubt.empty() && platform::stopRequested()) {
    state.doubt = "the rebuild was stopped";
    return 1;
  }
  ++state.entriesSeen;
  if (node.parentPos <= 0) {
    ++state.topLevelSeen;
  } else {
    ++state.childrenSeen[node.parentPos];
  }
  if (old.formatVersion >= 1) state.childCounts.emplace_back(node.selfPos, node.childCount);
  const std::int64_t before = state.recordsSeen;
  const std::int16_t result = copyEntryInto(old, node, target);
  const std::int64_t seen = state.recordsSeen - before;
  if (state.doubt.empty() && seen != node.recordCount) {
    state.doubt = fullPath(old, node) + " counts " + std::to_string(node.recordCount) +
                  " records, the walk finds " + std::to_string(seen);
  }
  return state.doubt.empty() ? result : std::int16_t{1};
}

// Reads the values of a record copy from the old container, as a read of
// the record by key would, into values; each value's bytes (and a NUL
// after them) lie in bytes.
void readValues(StoreHandle& old, const EntryNode& entry, const std::uint8_t* record,
                std::vector<Value>& values, std::vector<char>& bytes) {
  std::size_t total = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    ValueRef ref = getValueRef(record + entry.recHeaderSize + kValueRefSize * i);
    if (ref.length != 0) total += std::size_t{ref.length} + 2;
  }
  if (bytes.size() < total) bytes.resize(total);
  std::size_t at = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i].owned.reset();
    values[i].data = nullptr;
    values[i].length = 0;
    ValueRef ref = getValueRef(record + entry.recHeaderSize + kValueRefSize * i);
    if (ref.length == 0) continue;
    char* place = bytes.data() + at;
    at += std::size_t{ref.length} + 2;
    std::size_t got = readAt(old, place, 1, ref.length, ref.position);
    place[got] = '\0';
    if (got == 0) continue;
    values[i].data = place;
    values[i].length = static_cast<std::uint16_t>(got);
  }
}

}  // namespace

void copyRecordInto(StoreHandle& old, EntryNode& entry, const std::uint8_t* record) {
  StoreHandle* target = rebuildState.target;
  if (target == nullptr || target->currentEntry == nullptr) return;
  EntryNode& copy = *target->currentEntry;
  RebuildState& state = rebuildState;
  const std::int32_t key = getI32(record + kSlotKeyOffset);
  ++state.recordsSeen;
  showProgress("Rebuilding", state.recordsSeen, old.header.totalRecords);
  // A value that cannot be read whole would be copied short or empty.
  for (std::size_t i = 0;
       state.doubt.empty() && i < static_cast<std::size_t>(std::max<std::int8_t>(entry.dau, 0));
       ++i) {
    const ValueRef ref = getValueRef(record + entry.recHeaderSize + kValueRefSize * i);
    if (ref.length != 0 && (ref.position < kFirstNodePosition ||
                            std::int64_t{ref.position} + ref.length > std::int64_t{old.fileEnd})) {
      state.doubt = "record " + std::to_string(key) + " of " + fullPath(old, entry) +
                    " has a value outside the file";
    }
  }
  if (state.copyEntry != copy.selfPos) {
    state.copyEntry = copy.selfPos;
    state.cursor = AppendCursor{};
    if (!state.options.appendsInOrder) state.cursor.block = -1;
  } else if (key <= state.lastKey) {
    state.cursor.block = -1;
  }
  state.lastKey = key;
  // Keys that do not rise may meet one the copy holds already: the old
  // chain has that key live twice, and the copy could keep only one of
  // them.  The walk cannot account for it; the copy is not made.
  if (state.cursor.block < 0) {
    const StatusCode before = statusCode;
    const bool copied = findRecord(target, &copy, key, FindMode::find) > 0 && succeeded(statusCode);
    statusCode = before;
    if (copied) {
      if (state.doubt.empty()) {
        state.doubt = fullPath(old, entry) + " holds record " + std::to_string(key) + " twice";
      }
      return;
    }
  }
  // The usual case: the values go straight from the old file to the copy.
  if (appendCopiedRecord(*target, copy, state.cursor, key, old, entry, record, state.valueBytes)) {
    return;
  }
  std::vector<Value>& values = state.values;
  values.resize(static_cast<std::size_t>(entry.dau > 0 ? entry.dau : 0));
  readValues(old, entry, record, values, state.valueBytes);
  if (state.cursor.block >= 0) {
    (void)appendRecord(*target, copy, state.cursor, key, values);
  } else {
    (void)putRecord(*target, copy, key, values, true);
  }
  freeValues(values);
}

std::unique_ptr<StoreHandle> rebuildContainer(std::unique_ptr<StoreHandle> old,
                                              const char* target) {
  return rebuildContainer(std::move(old), target, RebuildOptions{});
}

std::unique_ptr<StoreHandle> rebuildContainer(std::unique_ptr<StoreHandle> old, const char* target,
                                              const RebuildOptions& options) {
  if (!old) return old;
  platform::console().write("\tRebuild ...");
  const bool replacing = target == nullptr;
  // The file itself, where a link the user named leads.
  const std::string real = old->filePath.empty() ? old->path : old->filePath;
  std::string name = replacing ? workFileFor(real) : std::string(target);
  if (replacing) {
    const std::string doubt = headerDoubt(*old);
    if (!doubt.empty()) {
      refuse(old->path + " is kept as it is: " + doubt, kStatusUnreadable);
      return old;
    }
    switch (makeWayForWorkFile(name)) {
      case WorkFile::ready: break;
      case WorkFile::busy: refuseInUse(name, *old); return old;
      case WorkFile::foreign:
        refuse(name + " exists and is not a container: it is left as it is", kStatusFileFailed);
        return old;
      case WorkFile::notAFile:
        refuse(name + " is " + platform::files().nonFileKind(name) + ", not a file: not used; " +
                   old->path + " is kept as it is",
               kStatusFileFailed);
        return old;
    }
  }
  std::unique_ptr<StoreHandle> copy =
      createContainer(name.c_str(), old->formatVersion, replacing, replacing);
  if (!copy) {
    // Made by another rebuild since the look above (create has said it
    // cannot make it, or that the other holds it).
    if (replacing && platform::files().exists(name)) {
      refuseInUse(name, *old);
    } else {
      failNotice(kStatusFileFailed);
    }
    return old;
  }
  // Between its making and its lock another rebuild may have taken the new
  // file for a left-over and made its own: that one is not ours to fill.
  if (replacing && !namesFile(name, *copy->file)) {
    discardContainer(std::move(copy));
    refuseInUse(name, *old);
    return old;
  }
  // The copy opens to whom the container opens, and to nobody else, from
  // before its first record: it is made for this process alone, and
  // takes the container's permission bits, owner and group here.
  if (replacing) {
    const auto made = copy->file->identity();
    if (made && !platform::files().keepOwnerAndMode(name, *made, real)) {
      (void)platform::files().remove(name);
      discardContainer(std::move(copy));
      refuse(old->path + " is kept as it is: its copy cannot take its permissions",
             kStatusFileFailed);
      return old;
    }
  }

  rebuildState = RebuildState{};
  rebuildState.target = copy.get();
  rebuildState.options = options;
  createState.copyRecordHook = copyRecordInto;
  std::int16_t result;
  {
    ProgressScope progress;
    result = walkTree(*old, old->header.rootEntry, copyCountedEntry, copy.get(), true);
  }
  createState.copyRecordHook = nullptr;
  // A walk stopped by the user or a password has not met everything; its
  // counts say nothing.
  const std::string doubt =
      result < 1 || !rebuildState.doubt.empty() ? copyDoubt(*old) : std::string();
  rebuildState = RebuildState{};

  // The copy's header is written and the file put on the disk here; a copy
  // that could not be written whole never takes the container's place.
  if (!replacing) {
    const bool written = closeContainer(std::move(copy), nullptr);
    if (result >= 1 || !written) failNotice(kStatusFileFailed);
    return old;
  }
  // The work file stays open, and locked, up to the rename: nobody removes
  // it or takes it for a left-over meanwhile.
  const bool written = saveContainer(*copy);
  if (!namesFile(name, *copy->file)) {
    discardContainer(std::move(copy));
    refuseInUse(name, *old);
    return old;
  }
  if (!doubt.empty()) {
    // The copy is of no use; it is still ours (held) to remove.
    (void)platform::files().remove(name);
    discardContainer(std::move(copy));
    refuse(old->path + " is kept as it is: " + doubt, kStatusUnreadable);
    return old;
  }
  if (result >= 1 || !written) {
    discardContainer(std::move(copy));
    failNotice(kStatusFileFailed);
    return old;
  }

  // The copy takes the old file's name while the old one is still open and
  // held.  Once it has, what the old one still had unwritten is of no use:
  // it goes without a write-back or a sync of a file that no longer has a
  // name.  Only when the rename fails is the old one closed as usual.  The
  // copy is on the disk whole already: it goes without a write.
  std::string path = old->path;
  const bool renamed = platform::files().rename(name, real);
  discardContainer(std::move(copy));
  if (!renamed) {
    closeContainer(std::move(old), nullptr);
    // The old file is still whole under its name: open it again.
    failNotice(kStatusFileFailed);
    return openContainer(path.c_str(), true);
  }
  discardContainer(std::move(old));
  // The rebuilt file is whole under its name; should it not open again
  // (another program took it in that moment), the user is told why, and
  // the command fails, instead of being left with no container in silence.
  return openContainer(path.c_str(), true);
}

}  // namespace tv
