// The rebuild: copies the live contents of a container (every live entry
// and record, each value in an extent exactly as long as itself) into a new
// file, and puts that file in place of the old one.  The container file
// only grows otherwise, so this is the one way its waste is given back.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "store/container.h"
#include "store/records.h"
#include "tree/node.h"

namespace tv {

// The work file a rebuild writes, in the container's own directory, before
// it takes the container's name.
inline constexpr char kRebuildWorkName[] = "cmpr_tmp.&1~";

// How a rebuild copies.
struct RebuildOptions {
  // Whether the copy appends the records whose keys rise (the usual way),
  // or stores every record with the search (the reference the tests hold
  // the appended copy against).  The bytes are the same either way.
  bool appendsInOrder = true;
};

struct RebuildState {
  StoreHandle* target = nullptr;  // the container a running rebuild writes
  RebuildOptions options;         // those of the running rebuild
  // The values of the record being copied and the bytes they point into,
  // kept from one record to the next so that a copy allocates nothing.
  std::vector<Value> values;
  std::vector<char> valueBytes;
  // The copy's entry whose records are being stored (its node position),
  // where its next record goes and the key stored last.  While the keys
  // come in rising order none can be in the copy already, and each record
  // is appended; from the first that does not rise on, they are stored with
  // the search, which finds a key stored before.
  std::int32_t copyEntry = 0;
  AppendCursor cursor;
  std::int32_t lastKey = 0;

  // What the copy's walk met, held against what the old container counts
  // before the copy may take its place: a count the walk falls short of
  // is something the copy would lose.
  std::int64_t entriesSeen = 0;                                 // live entries
  std::int64_t topLevelSeen = 0;                                // live entries at the top level
  std::int64_t recordsSeen = 0;                                 // live records
  std::unordered_map<std::int32_t, std::int32_t> childrenSeen;  // parent position: live children
  // Node position and childCount of every live entry (formats 1 to 3).
  std::vector<std::pair<std::int32_t, std::int32_t>> childCounts;
  std::string doubt;  // the first thing the walk could not follow; empty when none
};

extern RebuildState rebuildState;

// Copies old into target (a name), or into the work file that then
// replaces old.  Without a target returns the reopened container (no current
// entry), or old unchanged after "Fail to rebuild", or none when the
// rebuilt file could not be reopened.  With a target returns old.  A
// rebuild refused or failed for any reason leaves a failure in statusCode:
// the one a step below set (5 for a wrong password), else 5 for a header
// the walk contradicts or a work file another rebuild holds, 3 for
// anything else (a foreign file at the work file's name, a write, a
// rename).
// The old file is closed only when the copy is complete and on the disk,
// and stays whole until one rename has put the copy in its place.
// The work file is locked from its creation to that rename: a rebuild
// that finds it locked stops ("Fail to rebuild: ... in use by another
// rebuild") and never removes it.  Nor does a copy replace a container
// whose header disagrees with what the copy's walk found (counts of
// entries, records or children, a used-byte count the file cannot hold,
// a tree the header does not lead to, a chain or value the walk could not
// read, a key live twice in one chain): the container stays as it is and
// the line says why.  So it is when platform::stopRequested stops the walk
// (a quit signal, a Ctrl-C).
[[nodiscard]] std::unique_ptr<StoreHandle> rebuildContainer(std::unique_ptr<StoreHandle> old,
                                                            const char* target,
                                                            const RebuildOptions& options);
// The same, copied the usual way (a RebuildRoutine).
[[nodiscard]] std::unique_ptr<StoreHandle> rebuildContainer(std::unique_ptr<StoreHandle> old,
                                                            const char* target);

// The record callback of the copy: stores the record (a copy of its slot)
// of entry in the rebuild target's current entry.
void copyRecordInto(StoreHandle& old, EntryNode& entry, const std::uint8_t* record);

}  // namespace tv
