// A differential test of the chain indexes: random sequences of record
// operations (store, overwrite, delete, revive, re-key), entry creation,
// clock moves and close/reopen run through the indexed record layer on one
// container and through a copy of the plain chain walk on another, and the
// two files must stay equal byte for byte, with equal results, statuses and
// slot copies.  Every format, both stamp forms, short pre-allocations so
// that chains get long, and damaged chains (a link back to its own block,
// a link to a block cut short by the end of the file).
#include "store/chain_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/messages.h"
#include "store/container.h"
#include "store/format.h"
#include "store/records.h"
#include "store/stamps.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/create.h"
#include "tree/node.h"

namespace tv {

// The record layer as it was before the indexes: every search walks the
// chain.  Kept verbatim as the reference the indexed layer must match.
namespace reference {
namespace {

void walkChangeRecordState(StoreHandle& store, EntryNode& node, std::span<std::uint8_t> record,
                           int delta, std::int32_t pos);

// Slot header sizes: key and state, or key, stamp and state.
constexpr std::size_t kPlainHeader = 5;
constexpr std::size_t kStampedHeader = 9;
constexpr std::size_t kKeyOffset = 0;
constexpr std::size_t kStampOffset = 4;

// A deleted slot of a stamped entry is reused only when it was deleted at
// least this many stamp units ago.
constexpr std::uint32_t kReuseAge = 0xFFFF;

// Message flags: a plain message without a newline; the overwrite question,
// answered y, n, Esc or a, ending the line.
constexpr std::uint16_t kPlainMessage = 0x0001;
constexpr std::uint16_t kOverwriteQuestion = MSG_WAIT | MSG_NEWLINE | 0x0002;

// counter + amount in 32 bits, wrapping as the file's counters do.
std::int32_t addWrapped(std::int32_t counter, std::uint32_t amount) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + amount);
}
std::int32_t addWrapped(std::int32_t counter, std::int32_t amount) {
  return addWrapped(counter, static_cast<std::uint32_t>(amount));
}

bool stamped(const EntryNode& node) { return node.timeFlag != 0; }

// The bytes of one index block of the node, or 0 when the node's geometry
// cannot hold records: no slots, a slot too small for its header and value
// cells (a damaged node), or a block beyond 65,535 bytes.
std::size_t blockSizeOf(const EntryNode& node) {
  if (node.preAlloc == 0 || node.dau < 0) return 0;
  const std::size_t header = stamped(node) ? kStampedHeader : kPlainHeader;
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

void releaseRecordBuffer() {
  recordState.recordBuffer.clear();
  recordState.recordBuffer.shrink_to_fit();
}

// Sets the slot's state (1 for delta 0 or more, 2 below), stamps it in a
// stamped entry, writes the recSize bytes at pos and counts delta records.
// REQUIRES: record holds recSize bytes of a node with a usable geometry.
void writeRecord(StoreHandle& store, EntryNode& node, std::span<std::uint8_t> record, int delta,
                 std::int32_t pos) {
  assert(record.size() >= node.recSize);
  const std::uint8_t state = delta >= 0 ? kSlotLive : kSlotDeleted;
  if (stamped(node)) putU32(record.data() + kStampOffset, nowStamp(store.flags));
  record[node.recHeaderSize - 1u] = state;
  writeAt(store, record.data(), node.recSize, pos);
  store.markHeaderDirty();
  node.dirty |= kNodeDirty;
  store.header.totalRecords = addWrapped(store.header.totalRecords, delta);
  node.recordCount = addWrapped(node.recordCount, delta);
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
  assert(len <= 0xFFFF);
  len = std::min<std::size_t>(len, 0xFFFF);
  const auto len16 = static_cast<std::uint16_t>(len);

  if (old == kSlotLive)
    countBytes(store, node, static_cast<std::uint32_t>(-std::int32_t{ref.length}));
  if (ref.capacity < len16) {
    ref.position = store.fileEnd;
    store.fileEnd = addWrapped(store.fileEnd, std::uint32_t{len16});
    ref.capacity = len16;
  }
  ref.length = len16;
  countBytes(store, node, len16);
  putValueRef(refBytes, ref);
  writeAt(store, value.data, len, ref.position);
}

void walkAppendBlock(StoreHandle& store, EntryNode& node) {
  const std::size_t size = blockSizeOf(node);
  if (size == 0) {
    statusCode = 5;
    return;
  }
  const std::vector<std::uint8_t> zeros(size, 0);
  writeAt(store, zeros.data(), size, store.fileEnd);
  const auto amount = static_cast<std::uint32_t>(size);
  store.fileEnd = addWrapped(store.fileEnd, amount);
  countBytes(store, node, amount);
  // The header's usedBytes and the node's byteCount changed.
  store.markHeaderDirty();
  node.dirty |= kNodeDirty;
}

std::int32_t walkFindRecord(StoreHandle* store, EntryNode* node, std::int32_t key, FindMode mode) {
  if (store == nullptr) {
    statusCode = 2;
    return kNoChain;
  }
  if (node == nullptr) {
    statusCode = 4;
    return kNoChain;
  }
  statusCode = kStatusOk;
  const std::size_t blockSize = blockSizeOf(*node);
  std::int32_t pos = node->dataPos;

  if (pos == 0) {
    if (mode != FindMode::findOrAllocate) {
      statusCode = 4;
      return kNoChain;
    }
    if (blockSize == 0) {
      statusCode = 5;
      return static_cast<std::int32_t>(mode);
    }
    node->dataPos = store->fileEnd;
    node->dirty |= kNodeDirty;
    walkAppendBlock(*store, *node);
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
    statusCode = 5;
    if (result == code) releaseRecordBuffer();
    return result;
  }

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
      statusCode = 5;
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
        if (getI32(slot + kKeyOffset) != key) continue;
        if (mode == FindMode::remove) {
          walkChangeRecordState(*store, *node, std::span(slot, node->recSize), -1, at);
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
        const Stamp deletedAt = getU32(slot + kStampOffset);
        if (!ageMatters || static_cast<std::uint32_t>(now - deletedAt) >= kReuseAge) {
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
    if (mode == FindMode::find || mode == FindMode::remove) statusCode = 4;
    if (mode == FindMode::findOrAllocate && result == code && lastBlock == 0) {
      // A negative dataPos: no block to link a new one from.
      statusCode = 5;
    } else if (mode == FindMode::findOrAllocate && result == code) {
      // No free slot anywhere: link a new block after the last one read
      // (over a link that was cut as damage, which mends the chain).
      result = store->fileEnd;
      std::uint8_t link[kBlockLinkSize];
      putI32(link, result);
      writeAt(*store, link, sizeof link, slotPosition(lastBlock, *node, slots));
      walkAppendBlock(*store, *node);
    }
  }

  if (result == code) releaseRecordBuffer();
  return result;
}

bool walkPutRecord(StoreHandle& store, EntryNode& node, std::int32_t key, std::span<Value> values,
                   bool ask) {
  const std::int32_t pos = walkFindRecord(&store, &node, key, FindMode::findOrAllocate);
  // A slot chosen before a block that could not be read is not used: the
  // key may live in the unreadable part, and a second copy of it would
  // damage the entry further.
  if (pos < 0 || !succeeded(statusCode)) {
    showMessage(key, messageText(static_cast<std::size_t>(statusCode)), kPlainMessage);
    releaseRecordBuffer();
    return false;
  }
  std::vector<std::uint8_t>& record = recordState.recordBuffer;
  assert(record.size() == node.recSize);
  const std::uint8_t old = slotState(record.data(), node);

  if (old == kSlotLive && ask) {
    const char answer = showMessage(key, messageText(MSG_OVERWRITE), kOverwriteQuestion);
    if (answer != 'y' && answer != 'a') {
      releaseRecordBuffer();
      return false;
    }
  }

  const std::size_t count = valueCount(values.size(), node);
  for (std::size_t i = 0; i < count; ++i) {
    storeValue(store, node, values[i], valueRefAt(record.data(), node, i), old);
  }
  putI32(record.data() + kKeyOffset, key);
  writeRecord(store, node, record, old == kSlotLive ? 0 : 1, pos);
  releaseRecordBuffer();
  return true;
}

void walkChangeRecordState(StoreHandle& store, EntryNode& node, std::span<std::uint8_t> record,
                           int delta, std::int32_t pos) {
  if (blockSizeOf(node) == 0 || record.size() < node.recSize) {
    statusCode = 5;
    return;
  }
  std::uint32_t sum = 0;
  const auto cells = static_cast<std::size_t>(node.dau);
  for (std::size_t i = 0; i < cells; ++i) {
    sum += getValueRef(valueRefAt(record.data(), node, i)).capacity;
  }
  countBytes(store, node, sum * static_cast<std::uint32_t>(delta));
  writeRecord(store, node, record, delta, pos);
}

}  // namespace
}  // namespace reference

namespace {

constexpr KeyCode kAnswerYes = 0x1579;

// One container and the positions of its entries.
struct Side {
  std::unique_ptr<StoreHandle> store;
  std::vector<std::int32_t> entries;
};

// What one operation gave: its result, statusCode and the slot copy.
struct Outcome {
  std::int32_t result = 0;
  int status = 0;
  std::vector<std::uint8_t> buffer;
  bool operator==(const Outcome&) const = default;
};

class ChainIndexDiff : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetRecordState();
    resetMessageState();
    resetCreateState();
  }
  void TearDown() override {
    indexed_.store.reset();
    plain_.store.reset();
    resetRecordState();
    resetMessageState();
    resetCreateState();
    platform::install(before_);
  }

  void start(int format, bool seconds) {
    indexed_.store = testing::makeStore(files_, "a.zoz", format);
    plain_.store = testing::makeStore(files_, "b.zoz", format);
    for (Side* side : {&indexed_, &plain_}) {
      if (!seconds) side->store->flags &= static_cast<std::uint8_t>(~kSecondsStampsFlag);
      side->entries.clear();
    }
    format_ = format;
    seconds_ = seconds;
    names_ = 0;
  }

  // Runs op on both sides (the indexed one first) and compares.
  template <typename Op>
  void both(const Op& op, const std::string& what) {
    const Outcome a = op(indexed_, true);
    const Outcome b = op(plain_, false);
    ASSERT_EQ(a, b) << what;
    ASSERT_EQ(files_.contents("a.zoz"), files_.contents("b.zoz")) << what;
    if (indexed_.store != nullptr) {
      mostIndexes_ = std::max(mostIndexes_, chainIndexCount(*indexed_.store));
    }
  }

  static Outcome outcome(std::int32_t result) {
    return {result, static_cast<int>(statusCode), recordState.recordBuffer};
  }

  static std::int32_t find(Side& side, bool indexed, EntryNode* node, std::int32_t key,
                           FindMode mode) {
    return indexed ? findRecord(side.store.get(), node, key, mode)
                   : reference::walkFindRecord(side.store.get(), node, key, mode);
  }

  // Runs body with the entry at index i read (and released after).
  template <typename Body>
  static Outcome withEntry(Side& side, std::size_t i, const Body& body) {
    EntryNode* node = readNode(*side.store, side.entries[i]);
    if (node == nullptr) return {-99, static_cast<int>(statusCode), {}};
    unpackNode(*side.store, *node);
    const Outcome out = body(node);
    releaseNode(*side.store, node);
    return out;
  }

  void createEntry(std::uint8_t preAlloc) {
    const std::string name = "e" + std::to_string(names_++);
    both(
        [&](Side& side, bool) {
          EntryNode* node =
              tv::createEntry(*side.store, name.c_str(), 1, preAlloc, seconds_ ? 1 : 0);
          if (node == nullptr) return Outcome{-1, static_cast<int>(statusCode), {}};
          side.entries.push_back(node->selfPos);
          flushNode(*side.store, node);
          return Outcome{side.entries.back(), 0, {}};
        },
        "create " + name);
  }

  void put(std::size_t entry, std::int32_t key, const std::string& text, bool ask) {
    both(
        [&](Side& side, bool indexed) {
          if (ask) console_.pressKey(kAnswerYes);
          return withEntry(side, entry, [&](EntryNode* node) {
            std::vector<Value> values(2);
            values[0].data = text.c_str();
            values[0].length = static_cast<std::uint16_t>(text.size());
            values[1].data = text.empty() ? nullptr : text.c_str() + 1;
            const bool stored =
                indexed ? putRecord(*side.store, *node, key, values, ask)
                        : reference::walkPutRecord(*side.store, *node, key, values, ask);
            return outcome(stored ? 1 : 0);
          });
        },
        "put " + std::to_string(key));
  }

  void findOrRemove(std::size_t entry, std::int32_t key, FindMode mode) {
    both(
        [&](Side& side, bool indexed) {
          return withEntry(side, entry, [&](EntryNode* node) {
            return outcome(find(side, indexed, node, key, mode));
          });
        },
        "find " + std::to_string(key) + " mode " + std::to_string(static_cast<int>(mode)));
  }

  void revive(std::size_t entry, std::int32_t after) {
    both(
        [&](Side& side, bool indexed) {
          return withEntry(side, entry, [&](EntryNode* node) {
            const std::int32_t pos = find(side, indexed, node, after, FindMode::nextDeleted);
            Outcome out = outcome(pos);
            if (pos > 0 && succeeded(statusCode)) {
              std::vector<std::uint8_t> kept = recordState.recordBuffer;
              if (indexed) {
                changeRecordState(*side.store, *node, kept, +1, pos);
              } else {
                reference::walkChangeRecordState(*side.store, *node, kept, +1, pos);
              }
            }
            return out;
          });
        },
        "revive after " + std::to_string(after));
  }

  void rekey(std::size_t entry, std::int32_t from, std::int32_t to) {
    both(
        [&](Side& side, bool indexed) {
          return withEntry(side, entry, [&](EntryNode* node) {
            const std::int32_t pos = find(side, indexed, node, from, FindMode::find);
            if (pos <= 0 || !succeeded(statusCode)) return outcome(pos);
            const std::int32_t taken = find(side, indexed, node, to, FindMode::find);
            if (statusCode == 4) {
              if (indexed) {
                rekeySlot(*side.store, *node, pos, to);
              } else {
                std::uint8_t bytes[4];
                putI32(bytes, to);
                writeAt(*side.store, bytes, sizeof bytes, pos);
              }
            }
            return outcome(taken);
          });
        },
        "rekey " + std::to_string(from) + " to " + std::to_string(to));
  }

  void reopen() {
    both(
        [&](Side& side, bool) {
          const std::string path = side.store->path;
          const bool closed = closeContainer(std::move(side.store), nullptr);
          side.store = openContainer(path.c_str(), false);
          return Outcome{closed && side.store != nullptr ? 1 : 0, 0, {}};
        },
        "reopen");
    ASSERT_NE(indexed_.store, nullptr);
    EXPECT_EQ(chainIndexCount(*indexed_.store), 0u);
  }

  // Lets an entry's node be taken over by the next create: marks it
  // deleted long ago on both sides (as a delete of the entry would).
  void abandon(std::size_t entry) {
    both(
        [&](Side& side, bool) {
          const std::int32_t pos = side.entries[entry];
          testing::pokeI32(*side.store, pos + testing::kNodeStampAt, 1);
          const std::uint8_t deleted = kNodeDeleted;
          writeAt(*side.store, &deleted, 1, pos + testing::kNodeStatusAt);
          return Outcome{};
        },
        "abandon");
  }

  // A random sequence of steps on the two sides, on keys from -5 to
  // keys - 6.
  void randomRun(unsigned seed, int steps, int keys = 60) {
    std::mt19937 rng(seed);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    for (int e = 0; e < 2; ++e) createEntry(static_cast<std::uint8_t>(1 + pick(3)));
    for (int step = 0; step < steps && !HasFatalFailure(); ++step) {
      const std::size_t entry =
          static_cast<std::size_t>(pick(static_cast<int>(indexed_.entries.size())));
      const std::int32_t key = pick(keys) - 5;
      const int op = pick(100);
      if (op < 35) {
        put(entry, key,
            std::string(static_cast<std::size_t>(pick(12)), static_cast<char>('a' + pick(26))),
            false);
      } else if (op < 45) {
        put(entry, key, "overwritten value", true);
      } else if (op < 60) {
        findOrRemove(entry, key, FindMode::remove);
      } else if (op < 70) {
        revive(entry, pick(4) == 0 ? 0 : pick(2000));
      } else if (op < 78) {
        rekey(entry, key, pick(keys * 2 / 3) - 5);
      } else if (op < 86) {
        findOrRemove(entry, key, pick(2) == 0 ? FindMode::find : FindMode::nextDeleted);
      } else if (op < 94) {
        // Past 65,535 units now and then, so that deleted slots age.
        now_ += pick(4) == 0 ? 70'000 + pick(200'000) : pick(5'000);
        clock_.set(now_);
      } else if (op < 95 && pick(4) == 0) {
        createEntry(static_cast<std::uint8_t>(1 + pick(3)));
      } else if (op < 96 && pick(3) == 0 && indexed_.entries.size() > 1) {
        abandon(entry);
        createEntry(static_cast<std::uint8_t>(1 + pick(3)));
        for (Side* side : {&indexed_, &plain_})
          side->entries.erase(side->entries.begin() + static_cast<std::ptrdiff_t>(entry));
      } else if (op < 99) {
        reopen();
      } else {
        for (std::size_t e = 0; e < indexed_.entries.size(); ++e) {
          for (std::int32_t k = -5; k < 35; ++k) findOrRemove(e, k, FindMode::find);
        }
      }
    }
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  std::int64_t now_ = 1'700'000'000;
  testing::FixedClock clock_{now_};
  testing::FakeEnvironment env_{"/bin/tv", {}};
  platform::Platform before_;
  Side indexed_;
  Side plain_;
  int format_ = 3;
  bool seconds_ = true;
  int names_ = 0;
  std::size_t mostIndexes_ = 0;  // the most chains indexed at once
};

TEST_F(ChainIndexDiff, RandomRunsMatchTheWalkInEveryFormatAndStampForm) {
  for (int format = 0; format <= 3; ++format) {
    for (bool seconds : {true, false}) {
      for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("format " + std::to_string(format) + (seconds ? " seconds" : " packed") +
                     " seed " + std::to_string(seed));
        start(format, seconds);
        randomRun(seed * 7919u + static_cast<unsigned>(format) * 31u + (seconds ? 1u : 0u), 1500);
        if (HasFatalFailure()) return;
        // The runs went through the indexes, not only the walk.
        EXPECT_GT(mostIndexes_, 0u);
        mostIndexes_ = 0;
        reopen();
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Chains of hundreds of slots, so that free and deleted slots are found
// across many blocks and groups of slots, with deletions of many ages.
TEST_F(ChainIndexDiff, LongChainsMatchTheWalk) {
  for (bool seconds : {true, false}) {
    SCOPED_TRACE(seconds ? "seconds" : "packed");
    start(3, seconds);
    randomRun(seconds ? 11u : 12u, 4000, 900);
    if (HasFatalFailure()) return;
    EXPECT_GT(mostIndexes_, 0u);
    mostIndexes_ = 0;
    reopen();
    if (HasFatalFailure()) return;
  }
}

// Damage laid into both files alike: the index must give what the walk
// gives, whether it indexes the chain (a link that loops back ends it) or
// falls back to the walk (a block that cannot be read).
TEST_F(ChainIndexDiff, DamagedChainsMatchTheWalk) {
  struct Damage {
    const char* name;
    bool selfLink;  // else a link to a block cut short by the end of the file
  };
  for (const Damage& damage : {Damage{"self-link", true}, Damage{"truncated block", false}}) {
    SCOPED_TRACE(damage.name);
    start(3, true);
    createEntry(1);
    for (std::int32_t key = 0; key < 6; ++key) put(0, key, "v", false);
    findOrRemove(0, 2, FindMode::remove);
    for (Side* side : {&indexed_, &plain_}) {
      EntryNode* node = readNode(*side->store, side->entries[0]);
      ASSERT_NE(node, nullptr);
      unpackNode(*side->store, *node);
      // The last block of the chain: follow the links from dataPos.
      std::int32_t last = node->dataPos;
      const std::int32_t linkAt = node->recSize;  // preAlloc 1: the link follows one slot
      for (std::int32_t next = testing::peekI32(*side->store, last + linkAt); next > last;
           next = testing::peekI32(*side->store, last + linkAt)) {
        last = next;
      }
      const std::int32_t end = static_cast<std::int32_t>(files_.contents(side->store->path).size());
      testing::pokeI32(*side->store, last + linkAt, damage.selfLink ? last : end - 2);
      releaseNode(*side->store, node);
    }
    ASSERT_EQ(files_.contents("a.zoz"), files_.contents("b.zoz"));
    // The damage comes with the file, as another program left it.
    reopen();
    for (std::int32_t key = 0; key < 8 && !HasFatalFailure(); ++key) {
      findOrRemove(0, key, FindMode::find);
      put(0, key + 3, "after damage", false);
      revive(0, 0);
      findOrRemove(0, key + 1, FindMode::remove);
      rekey(0, key, key + 20);
    }
    if (HasFatalFailure()) return;
  }
}

}  // namespace
}  // namespace tv
