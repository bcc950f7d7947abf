// Record chains: the walk over an entry's index blocks that finds, chooses
// and deletes slots, appending blocks and extents at the end of the file,
// storing and reading values, and the space and record counters that go
// with every change.  Containers come from other programs and may be
// damaged: every block is read whole or not at all, a chain is walked at
// most once, and a node whose geometry cannot hold records is refused.
#include "store/records.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <optional>

#include "shell/messages.h"
#include "shell/status.h"
#include "store/chain_index.h"
#include "store/format.h"
#include "store/stamps.h"

namespace tv {

RecordState recordState;

namespace {

bool stamped(const EntryNode& node) { return node.timeFlag != 0; }

// The bytes of one index block of the node, or 0 when the node's geometry
// cannot hold records: no slots, a slot too small for its header and value
// cells (a damaged node), or a block beyond 65,535 bytes.
std::size_t blockSizeOf(const EntryNode& node) {
  if (node.preAlloc == 0 || node.dau < 0) return 0;
  const std::size_t header = stamped(node) ? kStampedRecordHeader : kPlainRecordHeader;
  if (node.recHeaderSize != header) return 0;
  if (node.recSize < header + kValueRefSize * static_cast<std::size_t>(node.dau)) return 0;
  const std::size_t size = std::size_t{node.preAlloc} * node.recSize + kBlockLinkSize;
  return size <= kMaxBlockSize ? size : 0;
}

std::uint8_t slotState(const std::uint8_t* slot, const EntryNode& node) {
  return slot[node.recHeaderSize - 1];
}

std::uint8_t* valueRefAt(std::uint8_t* slot, const EntryNode& node, std::size_t i) {
  return slot + node.recHeaderSize + kValueRefSize * i;
}

// The position of slot i of the block at blockPos.
std::int32_t slotPosition(std::int32_t blockPos, const EntryNode& node, std::size_t i) {
  return addWrapped(blockPos, static_cast<std::uint32_t>(i * node.recSize));
}

// The values a record operation handles: as many as given, at most dau.
std::size_t valueCount(std::size_t count, const EntryNode& node) {
  return std::min(count, static_cast<std::size_t>(std::max<std::int8_t>(node.dau, 0)));
}

void countBytes(StoreHandle& store, EntryNode& node, std::uint32_t amount) {
  store.header.usedBytes = addWrapped(store.header.usedBytes, amount);
  node.byteCount = addWrapped(node.byteCount, amount);
}

// Empties the buffer; its storage stays for the next search, which would
// otherwise allocate it again.
void releaseRecordBuffer() { recordState.recordBuffer.clear(); }

// Sets the slot's state (1 for delta 0 or more, 2 below), stamps it in a
// stamped entry, writes the recSize bytes at pos and counts delta records.
// keyInFile: the key the slot holds in the file, when the caller knows it.
// REQUIRES: record holds recSize bytes of a node with a usable geometry.
// The chain indexes are told first, unless note is false (a caller that
// keeps its index in step itself).  Returns the stamp written (0 in an
// entry without stamps).
std::uint32_t writeRecord(StoreHandle& store, EntryNode& node, std::span<std::uint8_t> record,
                          int delta, std::int32_t pos, std::optional<std::int32_t> keyInFile,
                          bool note = true) {
  assert(record.size() >= node.recSize);
  const std::uint8_t state = delta >= 0 ? kSlotLive : kSlotDeleted;
  const std::uint32_t stamp = stamped(node) ? nowStamp(store.flags) : 0;
  if (stamped(node)) putU32(record.data() + kSlotStampOffset, stamp);
  record[node.recHeaderSize - 1u] = state;
  if (note) noteSlotWrite(store, node, pos, record.data(), keyInFile);
  writeAt(store, record.data(), node.recSize, pos);
  store.markHeaderDirty();
  node.dirty |= kNodeDirty;
  store.header.totalRecords = addWrapped(store.header.totalRecords, delta);
  node.recordCount = addWrapped(node.recordCount, delta);
  return stamp;
}

// Counts the capacities of the record's extents delta times (a delete
// gives them back, a revive takes them again).
void countCapacities(StoreHandle& store, EntryNode& node, std::span<const std::uint8_t> record,
                     int delta) {
  std::uint32_t sum = 0;
  const auto cells = static_cast<std::size_t>(node.dau);
  for (std::size_t i = 0; i < cells; ++i) {
    sum += getValueRef(record.data() + node.recHeaderSize + kValueRefSize * i).capacity;
  }
  countBytes(store, node, sum * static_cast<std::uint32_t>(delta));
}

// Stores one value into the ValueRef at ref of a record copy whose state
// was old.  No data: the value becomes empty and nothing else changes.  A
// value that fits the extent's capacity is written there; a longer one gets
// a new extent at the end of the file.
void storeValue(StoreHandle& store, EntryNode& node, const Value& value, std::uint8_t* refBytes,
                std::uint8_t old) {
  ValueRef ref = getValueRef(refBytes);
  if (value.data == nullptr) {
    ref.length = 0;
    putValueRef(refBytes, ref);
    return;
  }
  std::size_t len = value.length != 0 ? value.length : std::strlen(value.data);
  // Lengths are 16 bits; callers never hand over a longer text.
  assert(len <= kMaxValueLength);
  len = std::min(len, kMaxValueLength);
  const auto len16 = static_cast<std::uint16_t>(len);

  if (old == kSlotLive)
    countBytes(store, node, static_cast<std::uint32_t>(-std::int32_t{ref.length}));
  // An extent that does not lie inside the file after its header (only a
  // damaged slot has one) is not written into: the value gets a new extent,
  // as a longer value would, instead of landing on the header or far past
  // the end of the file.
  const std::int64_t firstFree = static_cast<std::int64_t>(kHeadSize) + store.restLength;
  const bool extentInFile =
      ref.position >= firstFree &&
      std::int64_t{ref.position} + ref.capacity <= std::int64_t{store.fileEnd};
  if (ref.capacity < len16 || (len16 > 0 && !extentInFile)) {
    ref.position = store.fileEnd;
    store.fileEnd = addWrapped(store.fileEnd, std::uint32_t{len16});
    ref.capacity = len16;
  }
  ref.length = len16;
  countBytes(store, node, len16);
  putValueRef(refBytes, ref);
  noteBytesWrite(store, ref.position, len);
  writeAt(store, value.data, len, ref.position);
}

}  // namespace

void resetRecordState() { recordState = RecordState{}; }

void appendBlock(StoreHandle& store, EntryNode& node) {
  const std::size_t size = blockSizeOf(node);
  if (size == 0) {
    statusCode = kStatusUnreadable;
    return;
  }
  // One zero area serves every block: no block is larger.
  static const std::vector<std::uint8_t> zeros(kMaxBlockSize, 0);
  noteBytesWrite(store, store.fileEnd, size);
  writeAt(store, zeros.data(), size, store.fileEnd);
  const auto amount = static_cast<std::uint32_t>(size);
  store.fileEnd = addWrapped(store.fileEnd, amount);
  countBytes(store, node, amount);
  // The header's usedBytes and the node's byteCount changed.
  store.markHeaderDirty();
  node.dirty |= kNodeDirty;
}

std::int32_t findRecord(StoreHandle* store, EntryNode* node, std::int32_t key, FindMode mode) {
  if (store == nullptr) {
    statusCode = kStatusNoContainer;
    return kNoChain;
  }
  if (node == nullptr) {
    statusCode = kStatusNoRecord;
    return kNoChain;
  }
  statusCode = kStatusOk;
  const std::size_t blockSize = blockSizeOf(*node);
  std::int32_t pos = node->dataPos;

  if (pos == 0) {
    if (mode != FindMode::findOrAllocate) {
      statusCode = kStatusNoRecord;
      return kNoChain;
    }
    if (blockSize == 0) {
      statusCode = kStatusUnreadable;
      return static_cast<std::int32_t>(mode);
    }
    node->dataPos = store->fileEnd;
    node->dirty |= kNodeDirty;
    appendBlock(*store, *node);
    recordState.recordBuffer.assign(node->recSize, 0);
    return node->dataPos;
  }

  const auto code = static_cast<std::int32_t>(mode);
  std::int32_t result = 0;
  if (mode != FindMode::remove) {
    result = code;
    recordState.recordBuffer.assign(node->recSize, 0);
  }
  if (blockSize == 0) {
    statusCode = kStatusUnreadable;
    if (result == code) releaseRecordBuffer();
    return result;
  }
  // The chain's index answers as the walk below would; a chain that cannot
  // be indexed is walked.
  if (const std::optional<std::int32_t> found =
          indexedFindRecord(*store, *node, key, mode, blockSize)) {
    return *found;
  }
  if (mode != FindMode::remove) recordState.recordBuffer.assign(node->recSize, 0);

  const std::size_t slots = node->preAlloc;
  const bool ageMatters = mode == FindMode::findOrAllocate && stamped(*node);
  const Stamp now = ageMatters ? nowStamp(store->flags) : 0;
  std::vector<std::uint8_t> block(blockSize);
  std::int32_t lastBlock = 0;
  bool matched = false;
  bool readFailed = false;

  auto keep = [&](const std::uint8_t* slot) {
    std::copy_n(slot, node->recSize, recordState.recordBuffer.begin());
  };

  while (pos > 0 && !matched) {
    if (readAt(*store, block.data(), blockSize, 1, pos) != 1) {
      statusCode = kStatusUnreadable;
      readFailed = true;
      break;
    }
    lastBlock = pos;
    for (std::size_t i = 0; i < slots && !matched; ++i) {
      std::uint8_t* slot = block.data() + i * node->recSize;
      const std::int32_t at = slotPosition(pos, *node, i);
      const std::uint8_t state = slotState(slot, *node);
      if (state == kSlotNeverUsed) {
        if (mode == FindMode::findOrAllocate && result < 0) result = at;
      } else if (state == kSlotLive) {
        if (getI32(slot + kSlotKeyOffset) != key) continue;
        if (mode == FindMode::remove) {
          changeRecordState(*store, *node, std::span(slot, node->recSize), -1, at, true);
          return 0;
        }
        if (mode == FindMode::find || mode == FindMode::findOrAllocate) {
          keep(slot);
          result = at;
          matched = true;
        }
      } else if (mode == FindMode::nextDeleted) {
        if (at > key) {
          keep(slot);
          result = at;
          matched = true;
        }
      } else if (mode == FindMode::findOrAllocate && result <= 0) {
        const Stamp deletedAt = getU32(slot + kSlotStampOffset);
        if (!ageMatters || static_cast<std::uint32_t>(now - deletedAt) >= kSlotReuseAge) {
          keep(slot);
          result = at;
        }
      }
    }
    // The blocks of a sound chain lie at increasing positions, so a link
    // that does not lead forward is damage; the chain ends at that block,
    // which also keeps a link that loops back from being walked forever.
    const std::int32_t next = getI32(block.data() + slots * node->recSize);
    pos = next > pos ? next : 0;
  }

  if (!readFailed && !matched) {
    if (mode == FindMode::find || mode == FindMode::remove) statusCode = kStatusNoRecord;
    if (mode == FindMode::findOrAllocate && result == code && lastBlock == 0) {
      // A negative dataPos: no block to link a new one from.
      statusCode = kStatusUnreadable;
    } else if (mode == FindMode::findOrAllocate && result == code) {
      // No free slot anywhere: link a new block after the last one read
      // (over a link that was cut as damage, which mends the chain).
      result = store->fileEnd;
      std::uint8_t link[kBlockLinkSize];
      putI32(link, result);
      noteBytesWrite(*store, slotPosition(lastBlock, *node, slots), sizeof link);
      writeAt(*store, link, sizeof link, slotPosition(lastBlock, *node, slots));
      appendBlock(*store, *node);
    }
  }

  if (result == code) releaseRecordBuffer();
  return result;
}

std::optional<std::vector<std::uint8_t>> nextBlock(StoreHandle& store, EntryNode& node) {
  statusCode = kStatusOk;
  const std::int32_t pos = node.chainCursor;
  if (pos <= 0) {
    node.chainCursor = 0;
    return std::nullopt;
  }
  const std::size_t blockSize = blockSizeOf(node);
  std::vector<std::uint8_t> block(blockSize);
  if (blockSize == 0 || readAt(store, block.data(), blockSize, 1, pos) != 1) {
    // The iteration cannot go on past a block it cannot read.
    statusCode = kStatusUnreadable;
    node.chainCursor = 0;
    return std::nullopt;
  }
  // A link that does not lead forward is damage (see findRecord): the
  // iteration ends after this block.
  const std::int32_t next = getI32(block.data() + std::size_t{node.preAlloc} * node.recSize);
  node.chainCursor = next > pos ? next : 0;
  return block;
}

bool chainLooksSound(StoreHandle& store, const EntryNode& node) {
  if (node.dataPos == 0) return true;
  if (blockSizeOf(node) == 0 || node.dataPos < kFirstNodePosition) return false;
  // The walk goes through a copy: the node's own iteration stays where it is.
  EntryNode walker = node;
  walker.chainCursor = node.dataPos;
  const std::int64_t fileEnd = store.fileEnd;
  std::int64_t live = 0;
  // A chain head decoded with the wrong key fails at its first block; the
  // walk goes on only as far as it must to meet a live slot.
  for (bool first = true; walker.chainCursor > 0 && (first || (live == 0 && node.recordCount > 0));
       first = false) {
    const std::int32_t pos = walker.chainCursor;
    if (pos + static_cast<std::int64_t>(blockSizeOf(walker)) > fileEnd) return false;
    std::optional<std::vector<std::uint8_t>> block = nextBlock(store, walker);
    if (!block) return false;
    for (std::size_t i = 0; i < walker.preAlloc; ++i) {
      std::uint8_t* slot = block->data() + i * walker.recSize;
      const std::uint8_t state = slotState(slot, walker);
      if (state == kSlotNeverUsed) {
        if (std::any_of(slot, slot + walker.recSize, [](std::uint8_t b) { return b != 0; })) {
          return false;
        }
        continue;
      }
      if (state != kSlotLive && state != kSlotDeleted) return false;
      if (state == kSlotLive) ++live;
      for (std::size_t v = 0; v < static_cast<std::size_t>(walker.dau); ++v) {
        const ValueRef ref = getValueRef(valueRefAt(slot, walker, v));
        if (ref.position == 0) continue;
        if (ref.position < kFirstNodePosition ||
            ref.position + std::int64_t{ref.capacity} > fileEnd) {
          return false;
        }
      }
    }
  }
  statusCode = kStatusOk;
  return node.recordCount <= 0 || live > 0;
}

bool putRecord(StoreHandle& store, EntryNode& node, std::int32_t key, std::span<Value> values,
               bool ask) {
  const std::int32_t pos = findRecord(&store, &node, key, FindMode::findOrAllocate);
  // A slot chosen before a block that could not be read is not used: the
  // key may live in the unreadable part, and a second copy of it would
  // damage the entry further.
  if (pos < 0 || !succeeded(statusCode)) {
    showMessage(key, messageText(static_cast<std::size_t>(statusCode)), MSG_PLAIN);
    releaseRecordBuffer();
    return false;
  }
  std::vector<std::uint8_t>& record = recordState.recordBuffer;
  assert(record.size() == node.recSize);
  const std::uint8_t old = slotState(record.data(), node);

  if (old == kSlotLive && ask) {
    const char answer = showMessage(key, messageText(MSG_OVERWRITE), MSG_ALL_QUESTION);
    if (answer != 'y' && answer != 'a') {
      releaseRecordBuffer();
      return false;
    }
  }

  // The copy of a live slot was read by the search; a value written over
  // the slot would have dropped its chain's index, so while the index
  // lasts the key read is still the file's.
  const std::optional<std::int32_t> keyInFile =
      old == kSlotLive ? std::optional<std::int32_t>(getI32(record.data() + kSlotKeyOffset))
                       : std::nullopt;
  const std::size_t count = valueCount(values.size(), node);
  for (std::size_t i = 0; i < count; ++i) {
    storeValue(store, node, values[i], valueRefAt(record.data(), node, i), old);
  }
  putI32(record.data() + kSlotKeyOffset, key);
  writeRecord(store, node, record, old == kSlotLive ? 0 : 1, pos, keyInFile);
  releaseRecordBuffer();
  return true;
}

namespace {

// The slot the next appended record of a chain with a last block goes
// into, after a new block is linked when that one is full, as the search
// does when it finds no free slot; 0 (nothing written, cursor.block -1)
// when the file's end does not lie past the last block.
// REQUIRES: cursor.block > 0; node's geometry can hold records.
std::int32_t nextAppendSlot(StoreHandle& store, EntryNode& node, AppendCursor& cursor) {
  if (cursor.next == node.preAlloc) {
    const std::int32_t fresh = store.fileEnd;
    if (fresh <= cursor.block) {
      cursor.block = -1;
      return 0;
    }
    const std::int32_t linkPos = slotPosition(cursor.block, node, node.preAlloc);
    std::uint8_t link[kBlockLinkSize];
    putI32(link, fresh);
    noteBytesWrite(store, linkPos, sizeof link);
    writeAt(store, link, sizeof link, linkPos);
    appendBlock(store, node);
    // An index of this chain (made by a putRecord overwrite) does not know
    // the new block: the next search builds it afresh.
    dropChainIndex(store, node.selfPos);
    cursor.block = fresh;
    cursor.next = 0;
  }
  return slotPosition(cursor.block, node, cursor.next);
}

// Writes the slot image in recordBuffer, with key, as the next record.
void finishAppend(StoreHandle& store, EntryNode& node, AppendCursor& cursor, std::int32_t key,
                  std::int32_t pos) {
  std::vector<std::uint8_t>& record = recordState.recordBuffer;
  putI32(record.data() + kSlotKeyOffset, key);
  writeRecord(store, node, record, 1, pos, std::nullopt);
  releaseRecordBuffer();
  ++cursor.next;
}

}  // namespace

bool appendRecord(StoreHandle& store, EntryNode& node, AppendCursor& cursor, std::int32_t key,
                  std::span<Value> values) {
  const std::size_t blockSize = blockSizeOf(node);
  if (cursor.block == 0 && node.dataPos == 0 && blockSize != 0) {
    // The first record makes the chain's first block.
    const bool stored = putRecord(store, node, key, values, true);
    cursor.block = stored && node.dataPos > 0 ? node.dataPos : -1;
    cursor.next = 1;
    return stored;
  }
  const std::int32_t pos =
      cursor.block > 0 && blockSize != 0 ? nextAppendSlot(store, node, cursor) : 0;
  if (pos == 0) {
    cursor.block = -1;
    return putRecord(store, node, key, values, true);
  }
  std::vector<std::uint8_t>& record = recordState.recordBuffer;
  record.assign(node.recSize, 0);
  const std::size_t count = valueCount(values.size(), node);
  for (std::size_t i = 0; i < count; ++i) {
    storeValue(store, node, values[i], valueRefAt(record.data(), node, i), kSlotNeverUsed);
  }
  finishAppend(store, node, cursor, key, pos);
  return true;
}

bool appendCopiedRecord(StoreHandle& store, EntryNode& node, AppendCursor& cursor, std::int32_t key,
                        StoreHandle& source, const EntryNode& sourceNode,
                        const std::uint8_t* sourceSlot, std::vector<char>& bytes) {
  if (cursor.block <= 0 || blockSizeOf(node) == 0) return false;
  const std::int32_t pos = nextAppendSlot(store, node, cursor);
  if (pos == 0) return false;
  std::vector<std::uint8_t>& record = recordState.recordBuffer;
  record.assign(node.recSize, 0);
  const std::size_t count =
      valueCount(static_cast<std::size_t>(std::max<std::int8_t>(sourceNode.dau, 0)), node);
  for (std::size_t i = 0; i < count; ++i) {
    // The value as a read of the source record gives it (a value that
    // cannot be read at all is empty), stored as appendRecord stores it.
    const ValueRef from = getValueRef(sourceSlot + sourceNode.recHeaderSize + kValueRefSize * i);
    if (from.length == 0) continue;
    if (bytes.size() < from.length) bytes.resize(from.length);
    const std::size_t got = readAt(source, bytes.data(), 1, from.length, from.position);
    if (got == 0) continue;
    Value value;
    value.data = bytes.data();
    value.length = static_cast<std::uint16_t>(got);
    storeValue(store, node, value, valueRefAt(record.data(), node, i), kSlotNeverUsed);
  }
  finishAppend(store, node, cursor, key, pos);
  return true;
}

bool getRecord(StoreHandle& store, EntryNode& node, std::int32_t key, std::span<Value> values,
               bool report) {
  const std::int32_t pos = findRecord(&store, &node, key, FindMode::find);
  if (!succeeded(statusCode) || pos <= 0) {
    if (report) showMessage(key, messageText(static_cast<std::size_t>(statusCode)), MSG_PLAIN);
    return false;
  }
  std::uint8_t* record = recordState.recordBuffer.data();
  const std::size_t count = valueCount(values.size(), node);
  for (std::size_t i = 0; i < count; ++i) {
    Value& value = values[i];
    const ValueRef ref = getValueRef(valueRefAt(record, node, i));
    if (ref.length == 0) {
      value.owned.reset();
      value.data = nullptr;
      value.length = 0;
      continue;
    }
    auto buffer = std::make_unique<char[]>(std::size_t{ref.length} + 2);
    const std::size_t got = readAt(store, buffer.get(), 1, ref.length, ref.position);
    buffer[got] = '\0';
    value.length = static_cast<std::uint16_t>(got);
    value.owned = std::move(buffer);
    value.data = value.owned.get();
    if (got < ref.length) {
      MessagePrinter printer = activePrinter();
      printer(messageText(MSG_FILE_FAILED), nullptr, MSG_NEWLINE);
    }
  }
  releaseRecordBuffer();
  return true;
}

void changeRecordState(StoreHandle& store, EntryNode& node, std::span<std::uint8_t> record,
                       int delta, std::int32_t pos, bool justRead) {
  if (blockSizeOf(node) == 0 || record.size() < node.recSize) {
    statusCode = kStatusUnreadable;
    return;
  }
  countCapacities(store, node, record, delta);
  const std::optional<std::int32_t> keyInFile =
      justRead ? std::optional<std::int32_t>(getI32(record.data() + kSlotKeyOffset)) : std::nullopt;
  writeRecord(store, node, record, delta, pos, keyInFile);
}

std::uint32_t deleteSlotUnnoted(StoreHandle& store, EntryNode& node, std::span<std::uint8_t> record,
                                std::int32_t pos) {
  assert(blockSizeOf(node) != 0 && record.size() >= node.recSize);
  countCapacities(store, node, record, -1);
  return writeRecord(store, node, record, -1, pos, std::nullopt, false);
}

void rekeySlot(StoreHandle& store, EntryNode& node, std::int32_t slotPos, std::int32_t newKey) {
  noteKeyWrite(store, node, slotPos, newKey);
  std::uint8_t bytes[kSlotKeySize];
  putI32(bytes, newKey);
  writeAt(store, bytes, sizeof bytes, std::int64_t{slotPos} + std::int64_t{kSlotKeyOffset});
}

void freeValues(std::span<Value> values) {
  for (Value& value : values) {
    if (value.data == nullptr) continue;
    value.owned.reset();
    value.data = nullptr;
    value.length = 0;
  }
}

}  // namespace tv
