// Record chains: finding, storing, reading, deleting and reviving the
// records of one entry in its chain of index blocks, allocation by
// appending at the end of the file, and the counters that the header and
// the entry nodes keep (fileEnd, usedBytes, totalRecords, byteCount,
// recordCount).  Every outcome is reported through statusCode: 2 no
// container, 4 no such entry or record, 5 a block could not be read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "store/container.h"
#include "tree/node.h"

namespace tv {

// One record value in memory.  A value to store points at the caller's
// bytes; a value read owns its buffer (length + 2 bytes, a NUL after the
// last one, so text values are strings).
struct Value {
  const char* data = nullptr;     // null: no data (an empty value)
  std::uint16_t length = 0;       // 0 with data set: the data is a NUL-ended text
  std::unique_ptr<char[]> owned;  // the buffer data points into, when read
};

// Modes of findRecord.
enum class FindMode : std::int32_t {
  findOrAllocate = -1,
  find = -3,
  remove = -4,
  nextDeleted = -6,
};
// The result of findRecord when there is no container, no node, or (find,
// remove, nextDeleted) no block yet.
inline constexpr std::int32_t kNoChain = -2;

// Module state, one instance for the whole run.
struct RecordState {
  // The copy of the slot found by the last successful search; empty when
  // released.  findOrAllocate leaves it holding the slot's bytes (zeros for
  // a fresh slot).
  std::vector<std::uint8_t> recordBuffer;
};

extern RecordState recordState;

// Puts recordState back to its start-of-run value (for tests).
void resetRecordState();

// Appends a zero-filled index block of preAlloc * recSize + 4 bytes at
// fileEnd and counts it in fileEnd, usedBytes and the node's byteCount.
// REQUIRES: the caller has linked the new block (old fileEnd) already.
void appendBlock(StoreHandle& store, EntryNode& node);

// Searches the node's chain for key in one of the modes (nextDeleted takes
// a position in key).  Results as the modes give them: a slot position, 0,
// the mode's own code when nothing fits, or kNoChain.
[[nodiscard]] std::int32_t findRecord(StoreHandle* store, EntryNode* node, std::int32_t key,
                                      FindMode mode);

// The next index block of an iteration (slots and link) from the node's
// chainCursor, which moves to the block's link; nullopt at the end
// (chainCursor 0) or when the block cannot be read (statusCode 5).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> nextBlock(StoreHandle& store,
                                                                 EntryNode& node);

// True when the node's record chain reads as one that this format's writers
// make: its blocks lie inside the file, each slot's state is never-used
// (then the whole slot is zero), live or deleted, each extent of a used slot
// lies inside the file, and a node that counts records has a live slot.
// The first block is looked at, and the next ones only until a live slot
// is met.  A chain head decoded with the wrong link key points into the
// middle of other data and fails this.  An empty chain is sound.
// REQUIRES: node is unpacked.
[[nodiscard]] bool chainLooksSound(StoreHandle& store, const EntryNode& node);

// Stores values (count of them; at most dau are used) as the record key.
// With ask set, an existing record is overwritten only when the overwrite
// question is answered y or a.  Returns true when stored.
bool putRecord(StoreHandle& store, EntryNode& node, std::int32_t key, std::span<Value> values,
               bool ask);

// Where the next record of a chain filled by appendRecord goes.
struct AppendCursor {
  std::int32_t block = 0;  // the chain's last block; 0: none yet, -1: append no more
  std::size_t next = 0;    // the first free slot of that block
};

// Stores values as the record key in the next free slot of a chain that
// has no free slot before it (a new chain filled in order, as a rebuild's
// copy is), or in a new block linked after its last one: the bytes
// putRecord would write for a key that is not live in such a chain, with
// no search.  The first record of the empty chain, and every record once
// the chain is found unfit for appending, is stored by putRecord.
// Returns true when stored.
// REQUIRES: key is not live in node's chain; since cursor was fresh only
// appendRecord, and putRecord overwriting a live record, wrote to the chain.
bool appendRecord(StoreHandle& store, EntryNode& node, AppendCursor& cursor, std::int32_t key,
                  std::span<Value> values);

// appendRecord for a record being copied from another container: its
// values are read from source as getRecord would read them from the slot
// copy sourceSlot of sourceNode (through bytes, a buffer kept by the
// caller) and stored as appendRecord stores them, the same bytes.  Returns
// false, with nothing written, when the chain has no last block to append
// to (its first record, or cursor.block -1); the caller then stores the
// record with appendRecord or putRecord.
// REQUIRES: as appendRecord.
bool appendCopiedRecord(StoreHandle& store, EntryNode& node, AppendCursor& cursor, std::int32_t key,
                        StoreHandle& source, const EntryNode& sourceNode,
                        const std::uint8_t* sourceSlot, std::vector<char>& bytes);

// Reads the values of the record key (at most dau of them) into values.
// Returns false (after the message when report is set) when not found.
bool getRecord(StoreHandle& store, EntryNode& node, std::int32_t key, std::span<Value> values,
               bool report);

// Deletes (delta -1) or revives (+1) the record at pos, given a copy of its
// slot, with the counters.  justRead tells that the copy was read from pos
// during this operation, with nothing written over the slot since, so its
// key is the one in the file.
void changeRecordState(StoreHandle& store, EntryNode& node, std::span<std::uint8_t> record,
                       int delta, std::int32_t pos, bool justRead = false);

// changeRecordState(store, node, record, -1, pos, true) for a chain whose
// index the caller keeps in step itself: the same counters and bytes, but
// no note to the chain indexes.  Returns the stamp written into the slot
// (0 in an entry without stamps).
// REQUIRES: node's geometry can hold records; record holds recSize bytes,
// read from pos just now, of a live slot.
std::uint32_t deleteSlotUnnoted(StoreHandle& store, EntryNode& node, std::span<std::uint8_t> record,
                                std::int32_t pos);

// Writes newKey as the key of the slot at slotPos of node's chain; the
// slot's stamp, state and values stay as they are.
void rekeySlot(StoreHandle& store, EntryNode& node, std::int32_t slotPos, std::int32_t newKey);

// Releases the data of every value read.
void freeValues(std::span<Value> values);

}  // namespace tv
