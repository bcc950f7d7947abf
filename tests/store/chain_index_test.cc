// A differential test of the chain indexes: random sequences of record
// operations (store, overwrite, delete, revive, re-key), entry creation,
// clock moves and close/reopen run through the record layer on two
// containers, one answered by the chain indexes and one with them switched
// off (StoreHandle::useChainIndexes), where every search walks the chain;
// the two files must stay equal byte for byte, with equal results,
// statuses and slot copies.  Every format, both stamp forms, short
// pre-allocations so that chains get long, and damaged chains (a link back
// to its own block, a link to a block cut short by the end of the file).
#include "store/chain_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/messages.h"
#include "store/container.h"
#include "store/records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/create.h"
#include "tree/node.h"

namespace tv {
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
    plain_.store->useChainIndexes = false;
    for (Side* side : {&indexed_, &plain_}) {
      if (!seconds) side->store->flags &= static_cast<std::uint8_t>(~kSecondsStampsFlag);
      side->entries.clear();
    }
    format_ = format;
    seconds_ = seconds;
    names_ = 0;
  }

  // Runs op on both sides (the indexed one first) and compares.  The
  // plain side never indexes a chain.
  template <typename Op>
  void both(const Op& op, const std::string& what) {
    const Outcome a = op(indexed_);
    const Outcome b = op(plain_);
    ASSERT_EQ(a, b) << what;
    ASSERT_EQ(files_.contents("a.zoz"), files_.contents("b.zoz")) << what;
    if (indexed_.store != nullptr) {
      mostIndexes_ = std::max(mostIndexes_, chainIndexCount(*indexed_.store));
    }
    if (plain_.store != nullptr) {
      ASSERT_EQ(chainIndexCount(*plain_.store), 0u) << what;
    }
  }

  static Outcome outcome(std::int32_t result) {
    return {result, static_cast<int>(statusCode), recordState.recordBuffer};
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
        [&](Side& side) {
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
        [&](Side& side) {
          if (ask) console_.pressKey(kAnswerYes);
          return withEntry(side, entry, [&](EntryNode* node) {
            std::vector<Value> values(2);
            values[0].data = text.c_str();
            values[0].length = static_cast<std::uint16_t>(text.size());
            values[1].data = text.empty() ? nullptr : text.c_str() + 1;
            return outcome(putRecord(*side.store, *node, key, values, ask) ? 1 : 0);
          });
        },
        "put " + std::to_string(key));
  }

  void findOrRemove(std::size_t entry, std::int32_t key, FindMode mode) {
    both(
        [&](Side& side) {
          return withEntry(side, entry, [&](EntryNode* node) {
            return outcome(findRecord(side.store.get(), node, key, mode));
          });
        },
        "find " + std::to_string(key) + " mode " + std::to_string(static_cast<int>(mode)));
  }

  void revive(std::size_t entry, std::int32_t after) {
    both(
        [&](Side& side) {
          return withEntry(side, entry, [&](EntryNode* node) {
            const std::int32_t pos =
                findRecord(side.store.get(), node, after, FindMode::nextDeleted);
            Outcome out = outcome(pos);
            if (pos > 0 && succeeded(statusCode)) {
              std::vector<std::uint8_t> kept = recordState.recordBuffer;
              changeRecordState(*side.store, *node, kept, +1, pos);
            }
            return out;
          });
        },
        "revive after " + std::to_string(after));
  }

  void rekey(std::size_t entry, std::int32_t from, std::int32_t to) {
    both(
        [&](Side& side) {
          return withEntry(side, entry, [&](EntryNode* node) {
            const std::int32_t pos = findRecord(side.store.get(), node, from, FindMode::find);
            if (pos <= 0 || !succeeded(statusCode)) return outcome(pos);
            const std::int32_t taken = findRecord(side.store.get(), node, to, FindMode::find);
            if (statusCode == 4) rekeySlot(*side.store, *node, pos, to);
            return outcome(taken);
          });
        },
        "rekey " + std::to_string(from) + " to " + std::to_string(to));
  }

  void reopen() {
    both(
        [&](Side& side) {
          const std::string path = side.store->path;
          const bool closed = closeContainer(std::move(side.store), nullptr);
          side.store = openContainer(path.c_str(), false);
          // A new handle indexes again: the plain side is switched off anew.
          if (side.store != nullptr && &side == &plain_) side.store->useChainIndexes = false;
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
        [&](Side& side) {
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
