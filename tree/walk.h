// Walking the tree and the records of one entry: the depth-first walk over
// a sibling chain and the subtrees its callback asks for, the iteration
// over the live records of an entry's chain of index blocks, and the show
// command (dir) built on both.  The entry line itself is printed by
// tree/listing, a record line by tree/display.
#pragma once

#include <cstdint>
#include <vector>

#include "store/container.h"
#include "tree/node.h"

namespace tv {

// What a walk callback gives for one live entry:
//   below 0      descend: walk the entry's children now, then go on with
//                its next sibling
//   0            go on with the next sibling without descending
//   1 and above  stop the whole walk
// node is valid only during the call; context is the walk's own.
using WalkCallback = std::int16_t (*)(StoreHandle& store, EntryNode& node, void* context);

// Walks the chain that starts at startPos depth first, calling callback
// for every live entry (unpacked; the current entry as it is in memory) and
// walking the children of those it asks to descend into.  Deleted and free
// nodes are passed over.  With askPasswords every protected entry is asked
// for its password before its callback; otherwise a protected entry is
// handed over with its links hidden (0), so nothing below it is visited.
// A position met a second time (a damaged file) ends its chain.
// Gives 0 when the walk ran to its end, the callback's stopping result, or
// 1 after a refused password (reported by checkPassword).
std::int16_t walkTree(StoreHandle& store, std::int32_t startPos, WalkCallback callback,
                      void* context, bool askPasswords);

// Called with the start of one live record copy (recSize bytes; its state
// byte, 1, is the last of its header).  The copy lives only for the call.
using RecordCallback = void (*)(StoreHandle& store, EntryNode& node, const std::uint8_t* record);

// Calls callback for every live record of the node's chain, block by block
// in chain order and slot by slot within a block, one block in memory at a
// time.  Gives -1 when the chain was read to its end (at once for a node
// without records), or the statusCode left by a block read that failed.
// The node's chainCursor is 0 afterwards.
// REQUIRES: the node is unpacked (its record geometry derived).
std::int32_t iterateRecords(StoreHandle& store, EntryNode& node, RecordCallback callback);

// The show command (dir): show [path] with the options "-n" (the
// entry's records), "-d" (one entry line per entry of the next level),
// "-i" (the records of the entry and of every entry below it) and "-t"
// (the records of the entry, then entry line and records of every entry
// below it).  Without options "-n"; at the root "-d".  args are the
// arguments after the command word; the options are taken out of it.
void showCommand(StoreHandle& store, std::vector<char*>& args);

}  // namespace tv
