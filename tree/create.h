// Creating entries: the receiving directory and the name, the record
// geometry the entry will use, the place of the new node (over an old
// enough deleted node of the same chain, or at the end of the file), its
// link into the sibling chain and the counters of the parent and of the
// container.  Also the create command (md) and the per-entry copy
// with which the rebuild re-creates every live entry in a fresh container.
// Moving, renaming and deleting entries live in tree/entry_commands.
#pragma once

#include <cstdint>
#include <vector>

#include "store/container.h"
#include "tree/node.h"
#include "tree/walk.h"

namespace tv {

// The text shown when the create command is given a geometry the record
// layer cannot hold.
inline constexpr const char* kGeometryTooLargeText =
    "Entry geometry too large: at most 127 values, and pre-alloc x record size + 4 <= 65535 "
    "bytes.";

// The widthCode that a requested width w is stored as in a container of
// the format: 0 counts as 1; format 3 keeps it (the value count); formats
// 1 and 2 keep 13, 17, 21 and 25, format 0 keeps 17 and 25, and every other
// width becomes 17 up to 17, else 25.
[[nodiscard]] std::uint8_t storedWidth(int formatVersion, std::uint8_t width);

// True when an entry of that widthCode (as stored), pre-allocation (0 for
// the default 8) and time flag fits the record layer: at most 127 values
// per record in format 3, and one index block (preAlloc records and the
// link) of at most 65,535 bytes.
[[nodiscard]] bool entryGeometryFits(int formatVersion, std::uint8_t widthCode,
                                     std::uint8_t preAlloc, std::uint16_t timeFlag);

// Creates the entry path (the name is the text after its last backslash)
// with the record width, pre-allocation (0: 8) and time flag asked for.
// The new node is written to the file at once and given back not dirty;
// the caller owns it and releases it with flushNode (or keeps it as the
// current entry).  The receiving directory's changes are written when it
// is released here; the container's counters change in the header image.
// Gives null with statusCode set, nothing written: 9 for a missing or
// invalid name or a geometry that entryGeometryFits refuses; 6 for a
// missing directory on the way or a receiving directory that is protected
// and not the current entry (its children are hidden); 7 for a name already
// live in the directory.
[[nodiscard]] EntryNode* createEntry(StoreHandle& store, const char* path, std::uint8_t width,
                                     std::uint8_t preAlloc, std::uint16_t timeFlag);

// The create command (md).  args are the arguments after the command
// word; the options "-&" "-u" (width), "-n" "-pre" (pre-allocation) and
// "-y" (time-stamped records) are taken out of it, and a width and a
// pre-allocation may also follow the name as plain numbers.  At the root
// the new entry becomes the current entry.  Prints nothing on success; on
// failure shows the message of statusCode (or the geometry text) after the
// path.
void makeEntryCommand(StoreHandle& store, std::vector<char*>& args);

// One entry on the path the per-entry copy is in.
struct CopiedEntry {
  std::int32_t oldPos;      // in the container being copied
  std::int32_t newPos;      // in the target
  std::uint32_t passAccum;  // the target node's link accumulator (0: plain links)
};

// What the creation module keeps between calls, one instance for the whole
// run.
struct CreateState {
  // The record callback the per-entry copy passes to iterateRecords: the
  // rebuild installs its record copy here.  Null: records are not copied.
  RecordCallback copyRecordHook = nullptr;
  // What the per-entry copy remembers between its calls: the container
  // the path belongs to, and the path from a top-level entry down to the
  // last entry it made.
  const StoreHandle* copyTarget = nullptr;
  std::vector<CopiedEntry> copyPath;
};

extern CreateState createState;

// The walk callback of the rebuild: re-creates node (a live entry of
// oldStore, unpacked, its password accepted) in the container newStore (a
// StoreHandle*) with the same geometry and password protection, and copies
// its records through createState.copyRecordHook.  Gives a result below 0
// (descend) when that worked; otherwise asks "Continue? y/n/Esc" after the
// message of statusCode and gives below 0 for y, 1 (stop) for anything else.
// REQUIRES: the walk goes depth first, parents before their children, and
// newStore has no current entry between calls.
std::int16_t copyEntryInto(StoreHandle& oldStore, EntryNode& node, void* newStore);

// Puts createState back to its start-of-run value: no record callback, and
// nothing remembered of the entries the per-entry copy made (for tests).
void resetCreateState();

}  // namespace tv
