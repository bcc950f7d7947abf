// In-memory indexes of record chains, one per entry (keyed by the entry
// node's selfPos), so that finding, allocating, deleting and reviving a
// record costs the same however long the entry's chain of index blocks is.
// An index is built by one walk of the chain, with the walk's own rules
// (a block that cannot be read, a link that does not lead forward, the
// node's geometry), and answers findRecord's four searches with exactly the
// slot the walk would choose.  The record layer tells it of every write it
// makes; a write that lands on an indexed block in any other way (damage:
// an extent or another entry's block over this chain) drops that index, and
// the next search builds it afresh.  A chain that cannot be indexed (a block
// that cannot be read, overlapping blocks, positions past 32 bits) is
// walked every time.
//
// The indexes live in the StoreHandle, so closing or rebuilding a
// container drops them all.  Writes outside the record layer (node images
// of the directory tree, the header) are not seen here: a node written over
// a block of a damaged chain leaves that chain's index stale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "store/container.h"
#include "store/records.h"
#include "tree/node.h"

namespace tv {

// Answers findRecord(store, node, key, mode) from the node's index, with
// the same result, statusCode, recordBuffer and file writes.  Returns
// nullopt (nothing done) when the chain cannot be indexed, or when the
// handle's useChainIndexes is off; the caller then walks it.
// blockSize is the size of one of the node's index blocks.
// REQUIRES: node.dataPos != 0; blockSize != 0 (a geometry that can hold
// records).
[[nodiscard]] std::optional<std::int32_t> indexedFindRecord(StoreHandle& store, EntryNode& node,
                                                            std::int32_t key, FindMode mode,
                                                            std::size_t blockSize);

// Before the record layer writes the recSize bytes of slot (a whole slot
// image) at pos for node: keeps node's index and every other one in step.
// keyInFile is the key the slot holds in the file now, when the caller has
// read the slot during this operation and written nothing over it since;
// without it the key is read from the file when the index needs it.
void noteSlotWrite(StoreHandle& store, const EntryNode& node, std::int32_t pos,
                   const std::uint8_t* slot, std::optional<std::int32_t> keyInFile = std::nullopt);

// Before 4 bytes of newKey are written at pos (the key of a slot of node).
void noteKeyWrite(StoreHandle& store, const EntryNode& node, std::int32_t pos, std::int32_t newKey);

// Before any other write of the record layer (values, new blocks): drops
// every index with a block that the size bytes at pos touch.
void noteBytesWrite(StoreHandle& store, std::int64_t pos, std::size_t size);

// Drops the index of the entry at selfPos (its node position was taken by
// a new entry, which starts with no chain).
void dropChainIndex(StoreHandle& store, std::int32_t selfPos);

// A place where the directory tree keeps its own caches of the container
// (store/sibling_index): they live and die with the record chains' indexes,
// so closing or rebuilding a container drops them too.
[[nodiscard]] std::shared_ptr<void>& treeCacheSlot(StoreHandle& store);

// The number of indexed chains (for tests).
[[nodiscard]] std::size_t chainIndexCount(const StoreHandle& store);

}  // namespace tv
