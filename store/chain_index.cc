// Chain indexes: per entry, the blocks of its record chain in chain order,
// its live keys, its never-used slots and its deleted slots with their
// stamps, so that findRecord's searches are answered without a walk.
//
// Slots are numbered in chain order (block b, slot i: b * preAlloc + i);
// the blocks of an indexed chain lie at increasing, non-overlapping
// positions, so chain order is also position order.  Per slot the index
// keeps one bit (never used), one bit (deleted) and, in a stamped entry
// with deleted slots, the deletion stamp; per live key one bucket of 8
// bytes.  Slot bytes are not kept: a search that hands a slot over reads
// that one slot from the file.
#include "store/chain_index.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/large_memory.h"
#include "shell/messages.h"
#include "shell/status.h"
#include "store/format.h"
#include "store/min_max_tree.h"
#include "store/sibling_index.h"
#include "store/stamps.h"

namespace tv {

namespace {

constexpr std::size_t kNone = MinMaxTree::kNone;

// Live keys: key -> position of the first live slot with that key in chain
// order.  Open addressing with linear probing; position 0 (never a slot)
// marks an empty bucket, and erasing shifts the probe run back.  The table
// is as large as its load needs, not a power of two: a key's home is its
// hash scaled to the size.
class KeyTable {
 public:
  // The position for key, or 0.
  std::int32_t find(std::int32_t key) const {
    if (buckets_.empty()) return 0;
    for (std::size_t i = home(key);; i = next(i)) {
      if (buckets_[i].pos == 0) return 0;
      if (buckets_[i].key == key) return buckets_[i].pos;
    }
  }

  // Adds key at pos (pos != 0) when it is new and returns 0; otherwise
  // returns its position and changes nothing.
  std::int32_t add(std::int32_t key, std::int32_t pos) {
    if ((count_ + 1) * 4 > buckets_.size() * 3) grow();
    std::size_t i = home(key);
    while (buckets_[i].pos != 0) {
      if (buckets_[i].key == key) return buckets_[i].pos;
      i = next(i);
    }
    ++count_;
    buckets_[i] = {key, pos};
    return 0;
  }

  // Sets key's position (pos != 0), adding key when it is new.
  void set(std::int32_t key, std::int32_t pos) {
    if ((count_ + 1) * 4 > buckets_.size() * 3) grow();
    std::size_t i = home(key);
    while (buckets_[i].pos != 0 && buckets_[i].key != key) i = next(i);
    if (buckets_[i].pos == 0) ++count_;
    buckets_[i] = {key, pos};
  }

  // Makes room for keys keys, so that adding them does not grow the table.
  void reserve(std::size_t keys) {
    const std::size_t size = std::max<std::size_t>(16, ((keys + 1) * 4 + 2) / 3);
    if (size > buckets_.size()) rehash(size);
  }

  // Erases key, when pos is 0 or its position.
  void erase(std::int32_t key, std::int32_t pos = 0) {
    if (buckets_.empty()) return;
    std::size_t i = home(key);
    while (buckets_[i].key != key || buckets_[i].pos == 0) {
      if (buckets_[i].pos == 0) return;
      i = next(i);
    }
    if (pos != 0 && buckets_[i].pos != pos) return;
    // Move later members of the run back over the hole when their home
    // does not lie cyclically in (hole, member].
    for (std::size_t j = next(i); buckets_[j].pos != 0; j = next(j)) {
      const std::size_t k = home(buckets_[j].key);
      const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
      if (stays) continue;
      buckets_[i] = buckets_[j];
      i = j;
    }
    buckets_[i].pos = 0;
    --count_;
  }

 private:
  struct Bucket {
    std::int32_t key = 0;
    std::int32_t pos = 0;
  };

  std::size_t next(std::size_t i) const { return i + 1 == buckets_.size() ? 0 : i + 1; }
  std::size_t home(std::int32_t key) const {
    const std::uint64_t mixed =
        std::uint64_t{static_cast<std::uint32_t>(key)} * 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(((mixed >> 32) * buckets_.size()) >> 32);
  }
  void grow() { rehash(std::max<std::size_t>(16, buckets_.size() * 2)); }
  void rehash(std::size_t size) {
    std::vector<Bucket, platform::LargeAllocator<Bucket>> old = std::move(buckets_);
    buckets_.assign(size, Bucket{});
    count_ = 0;
    for (const Bucket& b : old) {
      if (b.pos != 0) set(b.key, b.pos);
    }
  }

  std::vector<Bucket, platform::LargeAllocator<Bucket>> buckets_;  // at least 16, or empty
  std::size_t count_ = 0;
};

// Deleted slots by slot number, in a MinMaxTree (store/min_max_tree.h)
// over their stamps, so that the first one whose stamp passes a test is
// found in O(log n) plus a scan of one group.  The stamp of each deleted
// slot is kept only once a stamp other than 0 is seen; until then every
// stamp is 0.  A chain with no deleted slot costs one bit per slot.
class DeletedSlots {
 public:
  // Makes room for slots 0 .. n-1 (new ones not deleted).
  void reserve(std::size_t n) {
    if (n <= slots_) return;
    slots_ = n;
    tree_.reserve(n);
    if (!stamps_.empty()) stamps_.resize(n, 0);
  }

  bool deleted(std::size_t slot) const { return tree_.has(slot); }

  void set(std::size_t slot, std::uint32_t stamp) {
    if (stamp != 0 && stamps_.empty()) stamps_.assign(slots_, 0);
    if (!stamps_.empty()) stamps_[slot] = stamp;
    if (tree_.has(slot)) {
      tree_.restamp(slot, stampReader());
    } else {
      tree_.add(slot, stamp);
    }
  }

  void clear(std::size_t slot) { tree_.remove(slot, stampReader()); }

  // The first deleted slot at from or later whose stamp passes fits, where
  // mayHold(min, max) is false only for a node all of whose deleted slots
  // fail; kNone when there is none.
  template <typename Fits, typename MayHold>
  std::size_t first(std::size_t from, const Fits& fits, const MayHold& mayHold) const {
    return tree_.first(from, slots_, stampReader(), fits, mayHold);
  }

 private:
  // The stamp of a slot, for the tree.
  struct StampReader {
    const std::vector<std::uint32_t>& stamps;
    std::uint32_t operator()(std::size_t slot) const { return stamps.empty() ? 0 : stamps[slot]; }
  };
  StampReader stampReader() const { return StampReader{stamps_}; }

  std::size_t slots_ = 0;
  std::vector<std::uint32_t> stamps_;  // per slot; empty while every stamp is 0
  MinMaxTree tree_;                    // the deleted slots
};

}  // namespace

// The index of one entry's chain.
struct ChainIndex {
  // The node fields the index was built for; a node that no longer has
  // them gets a new index.
  std::int32_t firstBlock = 0;
  std::uint16_t recSize = 0;
  std::uint8_t slots = 0;  // preAlloc
  std::uint8_t headerSize = 0;
  std::int8_t dau = 0;
  std::uint8_t timeFlag = 0;
  std::size_t blockSize = 0;

  std::vector<std::int32_t> blocks;   // in chain order, increasing
  mutable std::size_t lastFound = 0;  // the block slotAt found last
  KeyTable live;
  // Further live slots of a key that is live more than once (damage, or a
  // revive of a key stored again since), in chain order.
  std::map<std::int32_t, std::vector<std::int32_t>> moreLive;
  std::vector<std::uint64_t> neverUsed;  // one bit per slot
  std::size_t neverFrom = 0;             // no never-used slot before this
  DeletedSlots deleted;

  bool fits(const EntryNode& node, std::size_t size) const {
    return firstBlock == node.dataPos && recSize == node.recSize && slots == node.preAlloc &&
           headerSize == node.recHeaderSize && dau == node.dau && timeFlag == node.timeFlag &&
           blockSize == size;
  }
  bool stamped() const { return timeFlag != 0; }
  std::size_t slotCount() const { return blocks.size() * slots; }
  std::int64_t end() const { return std::int64_t{blocks.back()} + std::int64_t(blockSize); }

  std::int32_t positionOf(std::size_t slot) const {
    return blocks[slot / slots] + static_cast<std::int32_t>((slot % slots) * recSize);
  }
  // The number of the slot that starts at pos, or kNone.
  std::size_t slotAt(std::int64_t pos) const {
    // Record operations mostly go through the chain in order or stay at
    // its end: the block found last, or the one after it, usually holds
    // pos, and only otherwise are the blocks searched.
    std::size_t block = lastFound;
    if (!holds(block, pos)) {
      if (holds(block + 1, pos)) {
        ++block;
      } else {
        auto it = std::upper_bound(blocks.begin(), blocks.end(), pos);
        if (it == blocks.begin()) return kNone;
        block = static_cast<std::size_t>(it - blocks.begin()) - 1;
      }
    }
    lastFound = block;
    const std::int64_t offset = pos - blocks[block];
    if (offset % recSize != 0 || offset / recSize >= slots) return kNone;
    return block * slots + static_cast<std::size_t>(offset / recSize);
  }
  // Whether block is a block of the chain and pos lies in it, or between
  // it and the next block (where upper_bound would find it too).
  bool holds(std::size_t block, std::int64_t pos) const {
    if (block >= blocks.size() || pos < blocks[block]) return false;
    return block + 1 == blocks.size() || pos < blocks[block + 1];
  }
  // The first slot at a position above pos.
  std::size_t firstSlotAbove(std::int32_t pos) const {
    auto it = std::upper_bound(blocks.begin(), blocks.end(), pos);
    if (it == blocks.begin()) return 0;
    const auto block = static_cast<std::size_t>(it - blocks.begin()) - 1;
    const auto slot = static_cast<std::size_t>((std::int64_t{pos} - blocks[block]) / recSize) + 1;
    return slot >= slots ? (block + 1) * slots : block * slots + slot;
  }

  bool isNeverUsed(std::size_t slot) const {
    return (neverUsed[slot / 64] >> (slot % 64) & 1u) != 0;
  }
  std::size_t firstNeverUsed() {
    std::size_t word = neverFrom / 64;
    std::uint64_t bits =
        word < neverUsed.size() ? neverUsed[word] & (~0ull << (neverFrom % 64)) : 0;
    while (bits == 0) {
      if (++word >= neverUsed.size()) {
        neverFrom = slotCount();
        return kNone;
      }
      bits = neverUsed[word];
    }
    neverFrom = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
    return neverFrom;
  }

  // Adds a block at pos (after every other) with no slot classified yet:
  // every slot never used.
  void addBlock(std::int32_t pos) {
    blocks.push_back(pos);
    neverUsed.resize((slotCount() + 63) / 64, 0);
    for (std::size_t s = slotCount() - slots; s < slotCount(); ++s) {
      neverUsed[s / 64] |= 1ull << (s % 64);
    }
    neverFrom = std::min(neverFrom, slotCount() - slots);
    deleted.reserve(slotCount());
  }

  void addLive(std::int32_t key, std::int32_t pos) {
    const std::int32_t head = live.add(key, pos);
    if (head == 0) return;
    std::vector<std::int32_t>& more = moreLive[key];
    if (pos < head) {
      live.set(key, pos);
      more.insert(more.begin(), head);
    } else {
      more.insert(std::upper_bound(more.begin(), more.end(), pos), pos);
    }
  }
  void removeLive(std::int32_t key, std::int32_t pos) {
    // Keys live once each, the usual case: one probe of the table.
    if (moreLive.empty()) {
      live.erase(key, pos);
      return;
    }
    auto it = moreLive.find(key);
    if (live.find(key) == pos) {
      if (it == moreLive.end()) {
        live.erase(key);
        return;
      }
      live.set(key, it->second.front());
      it->second.erase(it->second.begin());
    } else if (it != moreLive.end()) {
      auto at = std::lower_bound(it->second.begin(), it->second.end(), pos);
      if (at != it->second.end() && *at == pos) it->second.erase(at);
    }
    if (it != moreLive.end() && it->second.empty()) moreLive.erase(it);
  }

  // Classifies slot (at pos) by its bytes; it must be unclassified, that
  // is never used.
  void classify(std::size_t slot, std::int32_t pos, const std::uint8_t* bytes) {
    const std::uint8_t state = bytes[headerSize - 1];
    if (state == kSlotNeverUsed) return;
    neverUsed[slot / 64] &= ~(1ull << (slot % 64));
    if (state == kSlotLive) {
      addLive(getI32(bytes + kSlotKeyOffset), pos);
    } else {
      deleted.set(slot, stamped() ? getU32(bytes + kSlotStampOffset) : 0);
    }
  }
  // Makes slot (at pos, whose live key is oldKey when it is live)
  // unclassified again.
  void unclassify(std::size_t slot, std::int32_t pos, std::int32_t oldKey) {
    if (isNeverUsed(slot)) return;
    if (deleted.deleted(slot)) {
      deleted.clear(slot);
    } else {
      removeLive(oldKey, pos);
    }
    neverUsed[slot / 64] |= 1ull << (slot % 64);
    neverFrom = std::min(neverFrom, slot);
  }
  bool isLive(std::size_t slot) const { return !isNeverUsed(slot) && !deleted.deleted(slot); }
};

struct ChainIndexes {
  std::unordered_map<std::int32_t, std::unique_ptr<ChainIndex>> chains;
  // Every indexed block, by its position and its entry: the end it reaches.
  // A write is checked only against the blocks that start within one block
  // size before it, however many chains are indexed.
  std::map<std::pair<std::int64_t, std::int32_t>, std::int64_t> blocks;
  std::size_t widestBlock = 0;        // no indexed block is larger
  std::int64_t top = 0;               // no indexed block reaches past this
  std::vector<std::uint8_t> removed;  // the copy of the slot a remove deletes
  // The index looked up last (null: none), so that the search and the
  // write notes of one record operation find it once.  Every change of
  // chains but an erase through erase() must reset it.
  std::int32_t lastPos = 0;
  ChainIndex* last = nullptr;
  std::shared_ptr<void> treeCache;  // see treeCacheSlot
  // Counts the changes of blocks (and of widestBlock).
  std::uint64_t blocksVersion = 0;
  // One indexed block that no other indexed block overlaps, as found at
  // blocksVersion loneVersion (0: none): a write within it touches that
  // block alone.  The record writes of one entry mostly land in one block
  // in a row, and each is then checked without a search of blocks.
  std::uint64_t loneVersion = 0;
  std::int64_t loneFrom = 0;
  std::int64_t loneTo = 0;
  std::int32_t loneOwner = 0;

  ChainIndex* find(std::int32_t selfPos) {
    if (last != nullptr && lastPos == selfPos) return last;
    auto it = chains.find(selfPos);
    if (it == chains.end()) return nullptr;
    lastPos = selfPos;
    last = it->second.get();
    return last;
  }
  void erase(std::int32_t selfPos) {
    if (lastPos == selfPos) last = nullptr;
    auto it = chains.find(selfPos);
    if (it == chains.end()) return;
    forgetBlocks(selfPos, *it->second);
    chains.erase(it);
  }
  void addBlock(std::int32_t selfPos, const ChainIndex& index, std::int32_t pos) {
    blocks[{pos, selfPos}] = std::int64_t{pos} + std::int64_t(index.blockSize);
    ++blocksVersion;
    widestBlock = std::max(widestBlock, index.blockSize);
    top = std::max(top, std::int64_t{pos} + std::int64_t(index.blockSize));
  }
  void forgetBlocks(std::int32_t selfPos, const ChainIndex& index) {
    for (std::int32_t pos : index.blocks) blocks.erase({pos, selfPos});
    ++blocksVersion;
  }
  // The indexed blocks (their start and entry's selfPos) that the size
  // bytes at pos touch.
  template <typename Visit>
  void touching(std::int64_t pos, std::size_t size, const Visit& visit) const {
    const std::int64_t end = pos + std::int64_t(size);
    auto it = blocks.lower_bound({end, std::numeric_limits<std::int32_t>::min()});
    while (it != blocks.begin()) {
      --it;
      if (it->first.first + std::int64_t(widestBlock) <= pos) break;
      if (it->second > pos) visit(it->first.first, it->first.second);
    }
  }
};

namespace {

ChainIndexes& indexesOf(StoreHandle& store) {
  if (store.chainIndexes == nullptr) store.chainIndexes = std::make_shared<ChainIndexes>();
  return *store.chainIndexes;
}

// Empties the buffer; its storage stays for the next search, which would
// otherwise allocate it again.
void releaseRecordBuffer() { recordState.recordBuffer.clear(); }

// Node's index when it still fits the node; an index that no longer fits
// is dropped.  Null when there is none.
ChainIndex* indexOf(ChainIndexes& all, const EntryNode& node, std::size_t blockSize) {
  ChainIndex* index = all.find(node.selfPos);
  if (index == nullptr) return nullptr;
  if (index->fits(node, blockSize)) return index;
  all.erase(node.selfPos);
  return nullptr;
}
ChainIndex* indexOf(ChainIndexes& all, const EntryNode& node) {
  ChainIndex* index = all.find(node.selfPos);
  if (index == nullptr) return nullptr;
  return indexOf(all, node, index->blockSize);
}

// Drops every index but except that has a block under the size bytes at
// pos.  Looks only at the blocks that start within one block size before
// the end of the write, so the cost does not grow with the number of
// indexes.
void dropTouched(ChainIndexes& all, std::int64_t pos, std::size_t size, const ChainIndex* except) {
  if (pos >= all.top || size == 0 || (except != nullptr && all.chains.size() == 1)) return;
  const std::int64_t end = pos + std::int64_t(size);
  if (all.loneVersion == all.blocksVersion && all.loneVersion != 0 && pos >= all.loneFrom &&
      end <= all.loneTo) {
    if (except == nullptr || all.find(all.loneOwner) != except) {
      all.erase(all.loneOwner);
      all.last = nullptr;
    }
    return;
  }
  std::vector<std::int32_t> hit;
  int touched = 0;
  std::int64_t start = 0;
  std::int32_t owner = 0;
  all.touching(pos, size, [&](std::int64_t blockStart, std::int32_t selfPos) {
    ++touched;
    start = blockStart;
    owner = selfPos;
    auto it = all.chains.find(selfPos);
    if (it != all.chains.end() && it->second.get() != except) hit.push_back(selfPos);
  });
  if (touched == 1 && hit.empty()) {
    // The one block touched is except's: remembered when no other block
    // overlaps it.
    auto it = all.blocks.find({start, owner});
    int overlapping = 0;
    if (it != all.blocks.end()) {
      all.touching(start, static_cast<std::size_t>(it->second - start),
                   [&](std::int64_t, std::int32_t) { ++overlapping; });
    }
    if (overlapping == 1) {
      all.loneVersion = all.blocksVersion;
      all.loneFrom = start;
      all.loneTo = it->second;
      all.loneOwner = owner;
    }
  }
  for (std::int32_t selfPos : hit) all.erase(selfPos);
  if (!hit.empty()) all.last = nullptr;
}

// One walk of node's chain with the walk's rules; null when a block cannot
// be read, blocks overlap or a block reaches past 32-bit positions.
std::unique_ptr<ChainIndex> buildIndex(StoreHandle& store, const EntryNode& node,
                                       std::size_t blockSize) {
  auto index = std::make_unique<ChainIndex>();
  index->firstBlock = node.dataPos;
  index->recSize = node.recSize;
  index->slots = node.preAlloc;
  index->headerSize = node.recHeaderSize;
  index->dau = node.dau;
  index->timeFlag = node.timeFlag;
  index->blockSize = blockSize;
  // The node's record count says how many keys to expect; a damaged count
  // is held to what the file could hold, so it cannot make the table huge.
  if (node.recordCount > 0 && node.recSize > 0 && store.fileEnd > 0) {
    index->live.reserve(
        std::min<std::size_t>(static_cast<std::size_t>(node.recordCount),
                              static_cast<std::size_t>(store.fileEnd) / node.recSize));
  }
  std::vector<std::uint8_t> block(blockSize);
  constexpr std::int64_t kTop = std::numeric_limits<std::int32_t>::max();
  for (std::int32_t pos = node.dataPos; pos > 0;) {
    if (readAt(store, block.data(), blockSize, 1, pos) != 1) return nullptr;
    if (std::int64_t{pos} + std::int64_t(blockSize) > kTop) return nullptr;
    if (!index->blocks.empty() && pos < index->end()) return nullptr;
    index->addBlock(pos);
    const std::size_t base = index->slotCount() - index->slots;
    for (std::size_t i = 0; i < index->slots; ++i) {
      index->classify(base + i, index->positionOf(base + i), block.data() + i * node.recSize);
    }
    const std::int32_t next = getI32(block.data() + std::size_t{node.preAlloc} * node.recSize);
    pos = next > pos ? next : 0;
  }
  return index;
}

// Reads the slot at pos into recordBuffer; false when it cannot be read.
bool readSlot(StoreHandle& store, const EntryNode& node, std::int32_t pos) {
  recordState.recordBuffer.assign(node.recSize, 0);
  return readAt(store, recordState.recordBuffer.data(), node.recSize, 1, pos) == 1;
}

// The first deleted slot of index from slot 0 that findOrAllocate may reuse.
std::size_t firstReusable(const ChainIndex& index, Stamp now) {
  auto any = [](std::uint32_t) { return true; };
  auto anyNode = [](std::uint32_t, std::uint32_t) { return true; };
  if (!index.stamped()) return index.deleted.first(0, any, anyNode);
  auto old = [now](std::uint32_t stamp) {
    return static_cast<std::uint32_t>(now - stamp) >= kSlotReuseAge;
  };
  // A node may hold a reusable slot unless both its bounds are too young
  // and, when the young window wraps past 0, they sit on one side of it.
  auto mayHold = [now, &old](std::uint32_t mn, std::uint32_t mx) {
    if (old(mn) || old(mx)) return true;
    const std::uint32_t youngFrom = now - (kSlotReuseAge - 1);
    if (youngFrom <= now) return false;  // the window [youngFrom, now] holds mn..mx
    return !(mx <= now || mn >= youngFrom);
  };
  return index.deleted.first(0, old, mayHold);
}

}  // namespace

std::optional<std::int32_t> indexedFindRecord(StoreHandle& store, EntryNode& node, std::int32_t key,
                                              FindMode mode, std::size_t blockSize) {
  if (!store.useChainIndexes) return std::nullopt;
  ChainIndexes& all = indexesOf(store);
  ChainIndex* index = indexOf(all, node, blockSize);
  if (index == nullptr) {
    std::unique_ptr<ChainIndex> built = buildIndex(store, node, blockSize);
    if (built == nullptr) return std::nullopt;
    index = built.get();
    for (std::int32_t pos : index->blocks) all.addBlock(node.selfPos, *index, pos);
    all.chains[node.selfPos] = std::move(built);
    all.last = nullptr;
  }
  const auto code = static_cast<std::int32_t>(mode);
  // A slot that was read before cannot fail now, but if the file says so
  // the walk decides.
  auto handOver = [&](std::int32_t pos) -> std::optional<std::int32_t> {
    if (readSlot(store, node, pos)) return pos;
    all.erase(node.selfPos);
    return std::nullopt;
  };

  switch (mode) {
    case FindMode::find: {
      const std::int32_t pos = index->live.find(key);
      if (pos != 0) return handOver(pos);
      statusCode = kStatusNoRecord;
      releaseRecordBuffer();
      return code;
    }
    case FindMode::remove: {
      const std::int32_t pos = index->live.find(key);
      if (pos == 0) {
        statusCode = kStatusNoRecord;
        return 0;
      }
      std::vector<std::uint8_t>& slot = all.removed;
      slot.resize(node.recSize);
      if (readAt(store, slot.data(), node.recSize, 1, pos) != 1) {
        all.erase(node.selfPos);
        return std::nullopt;
      }
      // The slot is live with key: the index learns of the delete here,
      // as noteSlotWrite would tell it, and the write goes without a note.
      const std::size_t at = index->slotAt(pos);
      if (at == kNone) {
        changeRecordState(store, node, slot, -1, pos, true);
        return 0;
      }
      noteRecordWrite(store, pos, node.recSize);
      const std::uint32_t stamp = deleteSlotUnnoted(store, node, slot, pos);
      index->removeLive(key, pos);
      index->deleted.set(at, stamp);
      dropTouched(all, pos, node.recSize, index);
      return 0;
    }
    case FindMode::nextDeleted: {
      const std::size_t slot = index->deleted.first(
          index->firstSlotAbove(key), [](std::uint32_t) { return true; },
          [](std::uint32_t, std::uint32_t) { return true; });
      if (slot != kNone) return handOver(index->positionOf(slot));
      releaseRecordBuffer();
      return code;
    }
    case FindMode::findOrAllocate: break;
  }

  if (const std::int32_t pos = index->live.find(key); pos != 0) return handOver(pos);
  const std::size_t fresh = index->firstNeverUsed();
  const std::size_t reused = firstReusable(*index, index->stamped() ? nowStamp(store.flags) : 0);
  if (fresh != kNone && (reused == kNone || fresh < reused)) {
    recordState.recordBuffer.assign(node.recSize, 0);
    return index->positionOf(fresh);
  }
  if (reused != kNone) return handOver(index->positionOf(reused));
  if (index->blocks.empty()) {
    // A negative dataPos: no block to link a new one from.
    statusCode = kStatusUnreadable;
    releaseRecordBuffer();
    return code;
  }

  // No free slot anywhere: link a new block after the last one.
  const std::int32_t lastBlock = index->blocks.back();
  const std::int32_t result = store.fileEnd;
  const std::int64_t linkPos = std::int64_t{lastBlock} + std::int64_t{node.preAlloc} * node.recSize;
  dropTouched(all, linkPos, kBlockLinkSize, index);
  std::uint8_t link[kBlockLinkSize];
  putI32(link, result);
  writeAt(store, link, sizeof link, linkPos);
  appendBlock(store, node);  // may drop this index when the new block lands on it
  index = indexOf(all, node, blockSize);
  if (index != nullptr && result > lastBlock) {
    if (std::int64_t{result} + std::int64_t(blockSize) > std::numeric_limits<std::int32_t>::max()) {
      all.erase(node.selfPos);
    } else {
      index->addBlock(result);
      all.addBlock(node.selfPos, *index, result);
    }
  }
  recordState.recordBuffer.assign(node.recSize, 0);
  return result;
}

void noteSlotWrite(StoreHandle& store, const EntryNode& node, std::int32_t pos,
                   const std::uint8_t* slot, std::optional<std::int32_t> keyInFile) {
  if (store.chainIndexes == nullptr) return;
  noteRecordWrite(store, pos, node.recSize);
  ChainIndexes& all = *store.chainIndexes;
  ChainIndex* own = indexOf(all, node);
  const std::size_t at = own != nullptr ? own->slotAt(pos) : kNone;
  if (at == kNone) {
    dropTouched(all, pos, node.recSize, nullptr);
    return;
  }
  std::int32_t oldKey = 0;
  if (own->isLive(at) && keyInFile) {
    oldKey = *keyInFile;
  } else if (own->isLive(at)) {
    std::uint8_t bytes[kSlotKeySize];
    const std::int64_t keyPos = std::int64_t{pos} + std::int64_t{kSlotKeyOffset};
    if (readAt(store, bytes, sizeof bytes, 1, keyPos) != 1) {
      all.erase(node.selfPos);
      dropTouched(all, pos, node.recSize, nullptr);
      return;
    }
    oldKey = getI32(bytes);
  }
  own->unclassify(at, pos, oldKey);
  own->classify(at, pos, slot);
  dropTouched(all, pos, node.recSize, own);
}

void noteKeyWrite(StoreHandle& store, const EntryNode& node, std::int32_t pos,
                  std::int32_t newKey) {
  if (store.chainIndexes == nullptr) return;
  noteRecordWrite(store, pos, sizeof newKey);
  ChainIndexes& all = *store.chainIndexes;
  ChainIndex* own = indexOf(all, node);
  const std::size_t at = own != nullptr ? own->slotAt(pos) : kNone;
  if (at == kNone) {
    dropTouched(all, pos, sizeof newKey, nullptr);
    return;
  }
  if (own->isLive(at)) {
    std::uint8_t bytes[kSlotKeySize];
    const std::int64_t keyPos = std::int64_t{pos} + std::int64_t{kSlotKeyOffset};
    if (readAt(store, bytes, sizeof bytes, 1, keyPos) != 1) {
      all.erase(node.selfPos);
      own = nullptr;
    } else {
      own->removeLive(getI32(bytes), pos);
      own->addLive(newKey, pos);
    }
  }
  dropTouched(all, pos, sizeof newKey, own);
}

void noteBytesWrite(StoreHandle& store, std::int64_t pos, std::size_t size) {
  if (store.chainIndexes == nullptr) return;
  noteRecordWrite(store, pos, size);
  dropTouched(*store.chainIndexes, pos, size, nullptr);
}

void dropChainIndex(StoreHandle& store, std::int32_t selfPos) {
  if (store.chainIndexes != nullptr) store.chainIndexes->erase(selfPos);
}

std::shared_ptr<void>& treeCacheSlot(StoreHandle& store) { return indexesOf(store).treeCache; }

std::size_t chainIndexCount(const StoreHandle& store) {
  return store.chainIndexes != nullptr ? store.chainIndexes->chains.size() : 0;
}

}  // namespace tv
