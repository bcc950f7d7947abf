// Tests of the record chains on an in-memory container: the exact bytes of
// blocks, slots and extents after each kind of store, delete and revive,
// every counter that goes with them, the choice of slots (never-used,
// reusable deleted in both stamp forms, a new block), the overwrite
// question, and damaged chains, blocks, geometries and values.
#include "store/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/platform.h"
#include "shell/messages.h"
#include "store/format.h"
#include "tests/fakes/bytes.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tree/node.h"

namespace tv {
namespace {

constexpr std::int32_t kFirstNode = 61;  // a format-3 header: 27 + 34
constexpr std::int32_t kStartUsed = 1000;
constexpr std::int32_t kStartRecords = 10;
constexpr std::int32_t kStartNodeBytes = 500;
constexpr std::int32_t kStartNodeRecords = 5;

// ---- Expected bytes, from the layout ----

using testing::le;
std::string zeros(std::size_t n) { return std::string(n, '\0'); }
std::string ref(std::int32_t pos, std::uint16_t capacity, std::uint16_t length) {
  return le(static_cast<std::uint32_t>(pos), 4) + le(capacity, 2) + le(length, 2);
}
std::string link(std::int32_t next) { return le(static_cast<std::uint32_t>(next), 4); }
// A slot without a stamp: key, state, value cells.
std::string slot(std::int32_t key, char state, std::initializer_list<std::string> refs) {
  std::string out = le(static_cast<std::uint32_t>(key), 4) + state;
  for (const std::string& r : refs) out += r;
  return out;
}
// A slot with a stamp: key, stamp, state, value cells.
std::string stampedSlot(std::int32_t key, std::uint32_t stamp, char state,
                        std::initializer_list<std::string> refs) {
  std::string out = le(static_cast<std::uint32_t>(key), 4) + le(stamp, 4) + state;
  for (const std::string& r : refs) out += r;
  return out;
}
const std::string kHead(kFirstNode, 'H');

// A value to store: the caller's bytes and a length (0: a NUL-ended text).
Value valueOf(const char* data, std::uint16_t length) {
  Value value;
  value.data = data;
  value.length = length;
  return value;
}  // whatever lies before the first block

// A packed stamp: upper 16 bits (year - 2004) * 512 + month * 32 + day,
// lower 16 bits hour * 2048 + minute * 32 + second / 2.
std::uint32_t packed(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<std::uint32_t>((year - 2004) * 512 + month * 32 + day);
  const auto time = static_cast<std::uint32_t>(hour * 2048 + minute * 32 + second / 2);
  return date << 16 | time;
}

// ---- The fixture: one open format-3 container with 61 head bytes ----

class Records : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    fresh();
  }
  void TearDown() override {
    resetRecordState();
    resetMessageState();
    platform::install(before_);
  }

  // A new, empty container: the 61 head bytes and the start counters.
  void fresh() {
    resetMessageState();
    resetRecordState();
    std::vector<std::string>& texts = messageState.messageTable.entries;
    texts[3] = "value read short";
    texts[4] = "no record %ld";
    texts[5] = "read error at %ld";
    texts[MSG_OVERWRITE] = "overwrite %ld?";
    store_.file = files_.open("c.zoz", platform::OpenMode::create);
    store_.formatVersion = 3;
    store_.restLength = 34;
    store_.nodeSize = 74;
    store_.flags = kSecondsStampsFlag;
    store_.header = HeaderRest{};
    store_.header.usedBytes = kStartUsed;
    store_.header.totalRecords = kStartRecords;
    lay(0, kHead);
    store_.fileEnd = kFirstNode;
  }

  // An entry node with the geometry that unpacking derives: format 3 counts
  // values in widthCode, the other formats give the record size there.
  EntryNode node(std::uint8_t widthCode, std::uint8_t preAlloc, bool stamp = false) {
    EntryNode n;
    n.selfPos = 10;
    n.widthCode = widthCode;
    n.preAlloc = preAlloc;
    n.byteCount = kStartNodeBytes;
    n.recordCount = kStartNodeRecords;
    if (store_.formatVersion == 3) {
      n.timeFlag = stamp ? 1 : 0;
      n.dau = static_cast<std::int8_t>(widthCode);
      n.recHeaderSize = stamp ? 9 : 5;
      n.recSize = static_cast<std::uint16_t>(n.recHeaderSize + 8 * widthCode);
    } else {
      n.recSize = widthCode;
      n.dau = widthCode <= 17 ? 1 : 2;
      n.timeFlag = (widthCode - 5) % 8 != 0 ? 4 : 0;
      n.recHeaderSize = n.timeFlag != 0 ? 9 : 5;
    }
    return n;
  }

  // Raw bytes into the container, as another program left them.
  void lay(std::int64_t pos, const std::string& bytes) {
    writeAt(store_, bytes.data(), bytes.size(), pos);
  }
  std::string contents() const { return files_.contents("c.zoz"); }

  bool put(EntryNode& n, std::int32_t key, std::initializer_list<const char*> texts,
           bool ask = false) {
    std::vector<Value> values;
    for (const char* t : texts) {
      values.push_back(valueOf(t, static_cast<std::uint16_t>(t != nullptr ? std::strlen(t) : 0)));
    }
    return putRecord(store_, n, key, values, ask);
  }
  // The values of the record as texts ("<none>" for no data), or nullopt.
  std::optional<std::vector<std::string>> get(EntryNode& n, std::int32_t key, std::size_t room) {
    std::vector<Value> values(room);
    if (!getRecord(store_, n, key, values, false)) return std::nullopt;
    std::vector<std::string> out;
    for (const Value& v : values) {
      out.push_back(v.data != nullptr ? std::string(v.data, v.length) : "<none>");
    }
    freeValues(values);
    return out;
  }
  bool remove(EntryNode& n, std::int32_t key) {
    return findRecord(&store_, &n, key, FindMode::remove) == 0 && succeeded(statusCode);
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  testing::FixedClock clock_{1'700'000'000};
  testing::FakeEnvironment env_{"/bin/tv", {}};
  platform::Platform before_;
  StoreHandle store_;
};

using Texts = std::vector<std::string>;

// ---- Storing, reading and the counters ----

TEST_F(Records, FirstRecordCreatesTheFirstBlockAtTheEndOfTheFile) {
  EntryNode n = node(2, 2);  // two values, no stamp: 21-byte slots, 46-byte blocks
  // A length of 0 with data set stores the text up to its NUL.
  std::vector<Value> values;
  values.push_back(valueOf("abc", 3));
  values.push_back(valueOf("hello\0junk", 0));
  ASSERT_TRUE(putRecord(store_, n, 7, values, true));

  EXPECT_EQ(contents(), kHead + slot(7, 1, {ref(107, 3, 3), ref(110, 5, 5)}) + zeros(21) + link(0) +
                            "abc" + "hello");
  EXPECT_EQ(n.dataPos, 61);
  EXPECT_NE(n.dirty & kNodeDirty, 0);
  EXPECT_TRUE(store_.headerDirty());
  EXPECT_EQ(store_.fileEnd, 115);
  EXPECT_EQ(store_.header.usedBytes, kStartUsed + 46 + 8);
  EXPECT_EQ(n.byteCount, kStartNodeBytes + 46 + 8);
  EXPECT_EQ(store_.header.totalRecords, kStartRecords + 1);
  EXPECT_EQ(n.recordCount, kStartNodeRecords + 1);
  EXPECT_TRUE(recordState.recordBuffer.empty());
  EXPECT_EQ(console_.pendingKeys(), 0u);  // a new key asks nothing

  // Read back: a NUL after each value; reading writes nothing.
  const std::string before = contents();
  std::vector<Value> back(2);
  ASSERT_TRUE(getRecord(store_, n, 7, back, true));
  EXPECT_EQ(std::string(back[0].data, back[0].length), "abc");
  EXPECT_EQ(std::string(back[1].data, back[1].length), "hello");
  EXPECT_EQ(back[1].data[5], '\0');
  EXPECT_TRUE(recordState.recordBuffer.empty());
  freeValues(back);
  EXPECT_EQ(back[0].data, nullptr);
  EXPECT_EQ(contents(), before);
}

TEST_F(Records, FullChainGetsANewBlockLinkedFromTheLast) {
  EntryNode n = node(1, 2);  // 13-byte slots, 30-byte blocks
  ASSERT_TRUE(put(n, 1, {"a"}));
  ASSERT_TRUE(put(n, 2, {"b"}));
  ASSERT_TRUE(put(n, 3, {"c"}));
  const std::string blockA = slot(1, 1, {ref(91, 1, 1)}) + slot(2, 1, {ref(92, 1, 1)});
  EXPECT_EQ(contents(), kHead + blockA + link(93) + "a" + "b" + slot(3, 1, {ref(123, 1, 1)}) +
                            zeros(13) + link(0) + "c");
  EXPECT_EQ(store_.fileEnd, 124);
  EXPECT_EQ(store_.header.usedBytes, kStartUsed + 30 + 1 + 1 + 30 + 1);
  EXPECT_EQ(n.byteCount, kStartNodeBytes + 63);
  EXPECT_EQ(store_.header.totalRecords, kStartRecords + 3);

  // A free slot earlier in the chain does not make a key live twice: the
  // store walks on and overwrites key 3 where it is.
  ASSERT_TRUE(remove(n, 1));
  ASSERT_TRUE(put(n, 3, {"d"}));
  EXPECT_EQ(contents(), kHead + slot(1, 2, {ref(91, 1, 1)}) + slot(2, 1, {ref(92, 1, 1)}) +
                            link(93) + "a" + "b" + slot(3, 1, {ref(123, 1, 1)}) + zeros(13) +
                            link(0) + "d");
  EXPECT_EQ(store_.header.totalRecords, kStartRecords + 2);
  EXPECT_EQ(n.recordCount, kStartNodeRecords + 2);
  // An unstamped entry reuses the deleted slot at once, with its bytes.
  EXPECT_EQ(findRecord(&store_, &n, 4, FindMode::findOrAllocate), 61);
  const std::string file = contents();
  EXPECT_EQ(recordState.recordBuffer,
            std::vector<std::uint8_t>(file.begin() + 61, file.begin() + 74));
}

TEST_F(Records, ShorterValueKeepsItsExtentLongerMovesEmptyKeepsAll) {
  EntryNode n = node(1, 2);
  ASSERT_TRUE(put(n, 1, {"hello"}));  // block 61..91, extent 91..96
  ASSERT_TRUE(put(n, 1, {"hi"}));
  EXPECT_EQ(contents(), kHead + slot(1, 1, {ref(91, 5, 2)}) + zeros(13) + link(0) + "hillo");
  EXPECT_EQ(store_.header.usedBytes, kStartUsed + 30 + 2);
  EXPECT_EQ(n.byteCount, kStartNodeBytes + 30 + 2);

  ASSERT_TRUE(put(n, 1, {"longer"}));  // a new extent at the end; the old one is waste
  EXPECT_EQ(store_.fileEnd, 102);
  EXPECT_EQ(store_.header.usedBytes, kStartUsed + 30 + 6);

  // No data: the value becomes empty, its extent stays, no counter moves.
  ASSERT_TRUE(put(n, 1, {nullptr}));
  EXPECT_EQ(contents(),
            kHead + slot(1, 1, {ref(96, 6, 0)}) + zeros(13) + link(0) + "hillo" + "longer");
  EXPECT_EQ(store_.fileEnd, 102);
  EXPECT_EQ(store_.header.usedBytes, kStartUsed + 30 + 6);
  EXPECT_EQ(n.byteCount, kStartNodeBytes + 30 + 6);
  EXPECT_EQ(store_.header.totalRecords, kStartRecords + 1);  // overwrites count nothing
  EXPECT_EQ(get(n, 1, 1), (Texts{"<none>"}));
}

TEST_F(Records, DeleteAndReviveCountCapacitiesAndKeepTheSlot) {
  EntryNode n = node(1, 2);
  ASSERT_TRUE(put(n, 1, {"hello"}));
  ASSERT_TRUE(put(n, 1, {"hi"}));  // capacity 5, length 2
  const std::int32_t used = store_.header.usedBytes;
  const std::int32_t bytes = n.byteCount;
  n.dirty = 0;  // as after a write-back
  store_.flags = kSecondsStampsFlag;

  ASSERT_TRUE(remove(n, 1));
  EXPECT_NE(n.dirty & kNodeDirty, 0);
  EXPECT_TRUE(store_.headerDirty());
  EXPECT_EQ(contents(), kHead + slot(1, 2, {ref(91, 5, 2)}) + zeros(13) + link(0) + "hillo");
  EXPECT_EQ(store_.header.usedBytes, used - 5);
  EXPECT_EQ(n.byteCount, bytes - 5);
  EXPECT_EQ(store_.header.totalRecords, kStartRecords);
  EXPECT_EQ(n.recordCount, kStartNodeRecords);
  EXPECT_EQ(findRecord(&store_, &n, 1, FindMode::find), -3);
  EXPECT_EQ(statusCode, 4);

  // Deleting a key that is not live changes nothing.
  const std::string before = contents();
  for (std::int32_t key : {1, 99}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(findRecord(&store_, &n, key, FindMode::remove), 0);
    EXPECT_EQ(statusCode, 4);
  }
  EXPECT_EQ(contents(), before);
  EXPECT_EQ(store_.header.usedBytes, used - 5);
  EXPECT_EQ(store_.header.totalRecords, kStartRecords);

  // Revived from the copy that nextDeleted found.
  const std::int32_t pos = findRecord(&store_, &n, 0, FindMode::nextDeleted);
  ASSERT_EQ(pos, 61);
  changeRecordState(store_, n, recordState.recordBuffer, 1, pos);
  EXPECT_EQ(contents(), kHead + slot(1, 1, {ref(91, 5, 2)}) + zeros(13) + link(0) + "hillo");
  EXPECT_EQ(store_.header.usedBytes, used);
  EXPECT_EQ(n.byteCount, bytes);
  EXPECT_EQ(store_.header.totalRecords, kStartRecords + 1);
  EXPECT_EQ(n.recordCount, kStartNodeRecords + 1);
  EXPECT_EQ(get(n, 1, 1), (Texts{"hi"}));
}

TEST_F(Records, ReusedSlotKeepsTheOldExtents) {
  EntryNode n = node(2, 2);
  ASSERT_TRUE(put(n, 1, {"abcdef", "xyz"}));  // extents 107..113 and 113..116
  ASSERT_TRUE(remove(n, 1));
  EXPECT_EQ(store_.header.usedBytes, kStartUsed + 46 + 9 - 9);

  // One value given: it goes into the old extent; the second cell keeps
  // position, capacity and length.
  ASSERT_TRUE(put(n, 2, {"ZZ"}));
  EXPECT_EQ(contents(), kHead + slot(2, 1, {ref(107, 6, 2), ref(113, 3, 3)}) + zeros(21) + link(0) +
                            "ZZcdef" + "xyz");
  EXPECT_EQ(store_.fileEnd, 116);
  EXPECT_EQ(store_.header.usedBytes, kStartUsed + 46 + 2);
  EXPECT_EQ(store_.header.totalRecords, kStartRecords + 1);
  EXPECT_EQ(get(n, 2, 2), (Texts{"ZZ", "xyz"}));
}

TEST_F(Records, ReadingAsksForAtMostDauValues) {
  EntryNode n = node(1, 2);
  ASSERT_TRUE(put(n, 1, {"abc", "ignored"}));  // only dau values are stored
  EXPECT_EQ(contents(), kHead + slot(1, 1, {ref(91, 3, 3)}) + zeros(13) + link(0) + "abc");
  std::vector<Value> values(3);
  values[1].data = "mine";
  values[1].length = 4;
  ASSERT_TRUE(getRecord(store_, n, 1, values, false));
  EXPECT_EQ(std::string(values[0].data, values[0].length), "abc");
  EXPECT_STREQ(values[1].data, "mine");
  EXPECT_EQ(values[2].data, nullptr);
}

TEST_F(Records, CountersWrapInThirtyTwoBits) {
  EntryNode n = node(1, 2);
  store_.header.usedBytes = 0x7FFFFFF0;
  n.byteCount = 0x7FFFFFF0;
  ASSERT_TRUE(put(n, 1, {"abc"}));
  EXPECT_EQ(store_.header.usedBytes, static_cast<std::int32_t>(0x7FFFFFF0u + 33u));
  EXPECT_EQ(n.byteCount, static_cast<std::int32_t>(0x7FFFFFF0u + 33u));
}

// ---- The overwrite question ----

TEST_F(Records, OverwriteIsAskedAndOnlyYesOrAllGoOn) {
  struct Case {
    KeyCode answer;  // 0: not asked
    bool stored;
  };
  const Case cases[] = {
      {KEY_ANSWER_YES, true},
      {KEY_ANSWER_ALL, true},
      {KEY_ANSWER_NO, false},
      {KEY_ESC, false},
      {0, true},
  };
  EntryNode n = node(1, 8);
  std::int32_t key = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(put(n, key, {"old"}));
    const std::int32_t records = store_.header.totalRecords;
    const std::int32_t end = store_.fileEnd;
    if (c.answer != 0) console_.pressKey(c.answer);
    EXPECT_EQ(put(n, key, {"new"}, c.answer != 0), c.stored);
    EXPECT_EQ(console_.pendingKeys(), 0u);
    EXPECT_EQ(contents().substr(static_cast<std::size_t>(end) - 3), c.stored ? "new" : "old");
    EXPECT_EQ(store_.header.totalRecords, records);
    EXPECT_TRUE(recordState.recordBuffer.empty());
    const bool asked =
        console_.transcript().find("overwrite " + std::to_string(key) + "?") != std::string::npos;
    EXPECT_EQ(asked, c.answer != 0);
    ++key;
  }
}

// ---- Choosing a slot ----

TEST_F(Records, DeletedSlotOfAStampedEntryIsReusedOnlyWhenOldEnough) {
  // Seconds since 1970 of UTC moments (the fake clock's local time is UTC).
  constexpr std::int64_t kSecondsBase = 1'000'000'000;
  constexpr std::int64_t k2010_06_15_100000 = 1276596000;
  struct Case {
    const char* name;
    std::uint8_t flags;
    std::int64_t deletedAt, storedAt;
    bool reused;
    std::uint32_t storedStamp;
  };
  const Case cases[] = {
      {"seconds, 65,534 later", kSecondsStampsFlag, kSecondsBase, kSecondsBase + 65534, false,
       static_cast<std::uint32_t>(kSecondsBase + 65534)},
      {"seconds, 65,535 later", kSecondsStampsFlag, kSecondsBase, kSecondsBase + 65535, true,
       static_cast<std::uint32_t>(kSecondsBase + 65535)},
      {"seconds, clock set back", kSecondsStampsFlag, kSecondsBase, kSecondsBase - 1, true,
       static_cast<std::uint32_t>(kSecondsBase - 1)},
      {"packed, same day", 0, k2010_06_15_100000, k2010_06_15_100000 + 50398, false,
       packed(2010, 6, 15, 23, 59, 58)},
      {"packed, next day earlier", 0, k2010_06_15_100000, k2010_06_15_100000 + 82800, false,
       packed(2010, 6, 16, 9, 0, 0)},
      {"packed, next day same time", 0, k2010_06_15_100000, k2010_06_15_100000 + 86400, true,
       packed(2010, 6, 16, 10, 0, 0)},
      {"packed, two days on", 0, k2010_06_15_100000, k2010_06_15_100000 + 136800, true,
       packed(2010, 6, 17, 0, 0, 0)},
  };
  // The chain's index answers first; without it the walk makes the choice.
  for (bool indexed : {true, false}) {
    SCOPED_TRACE(indexed ? "indexed" : "walked");
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      fresh();
      store_.useChainIndexes = indexed;
      store_.formatVersion = 2;
      store_.flags = c.flags;
      EntryNode n = node(17, 2);  // one value with a stamp: 17-byte slots, 38-byte blocks
      ASSERT_NE(n.timeFlag, 0);
      clock_.set(c.deletedAt);
      ASSERT_TRUE(put(n, 1, {"x"}));  // slot 61, extent 99
      ASSERT_TRUE(remove(n, 1));
      const std::uint32_t deletedStamp =
          c.flags != 0 ? static_cast<std::uint32_t>(c.deletedAt) : packed(2010, 6, 15, 10, 0, 0);
      const std::string deleted = stampedSlot(1, deletedStamp, 2, {ref(99, 1, 1)});
      ASSERT_EQ(contents(), kHead + deleted + zeros(17) + link(0) + "x");

      clock_.set(c.storedAt);
      ASSERT_TRUE(put(n, 2, {"y"}));
      const std::string stored = stampedSlot(2, c.storedStamp, 1, {ref(c.reused ? 99 : 100, 1, 1)});
      if (c.reused) {
        EXPECT_EQ(contents(), kHead + stored + zeros(17) + link(0) + "y");
      } else {
        EXPECT_EQ(contents(), kHead + deleted + stored + link(0) + "x" + "y");
      }
    }
  }
}

TEST_F(Records, YoungDeletedSlotsGiveWayToANewBlock) {
  EntryNode n = node(1, 1, true);  // one stamped slot per block
  ASSERT_TRUE(put(n, 1, {"a"}));   // block 61..82, extent 82
  ASSERT_TRUE(remove(n, 1));
  ASSERT_TRUE(put(n, 2, {"b"}));
  const auto now = static_cast<std::uint32_t>(1'700'000'000);
  EXPECT_EQ(contents(), kHead + stampedSlot(1, now, 2, {ref(82, 1, 1)}) + link(83) + "a" +
                            stampedSlot(2, now, 1, {ref(104, 1, 1)}) + link(0) + "b");
}

TEST_F(Records, NextDeletedWalksDeletedSlotsInChainOrder) {
  EntryNode n = node(1, 2);
  for (std::int32_t key = 1; key <= 5; ++key) ASSERT_TRUE(put(n, key, {"a"}));
  // Slots: 61 (1), 74 (2) | 93 (3), 106 (4) | 125 (5).
  ASSERT_TRUE(remove(n, 4));
  ASSERT_TRUE(remove(n, 2));
  const std::string before = contents();

  struct Case {
    std::int32_t after, found, key;
  };
  const Case cases[] = {{0, 74, 2}, {73, 74, 2}, {74, 106, 4}, {106, -6, 0}, {-100, 74, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.after);
    EXPECT_EQ(findRecord(&store_, &n, c.after, FindMode::nextDeleted), c.found);
    EXPECT_EQ(statusCode, kStatusOk);
    if (c.found > 0) {
      ASSERT_EQ(recordState.recordBuffer.size(), 13u);
      EXPECT_EQ(getI32(recordState.recordBuffer.data()), c.key);
    } else {
      EXPECT_TRUE(recordState.recordBuffer.empty());
    }
  }
  EXPECT_EQ(contents(), before);
}

TEST_F(Records, IterationHandsOutEachBlockOnce) {
  EntryNode n = node(1, 2);
  for (std::int32_t key = 1; key <= 3; ++key) ASSERT_TRUE(put(n, key, {"a"}));
  const std::string file = contents();
  n.chainCursor = n.dataPos;
  std::vector<std::int32_t> seen;
  while (true) {
    const std::int32_t at = n.chainCursor;
    std::optional<std::vector<std::uint8_t>> block = nextBlock(store_, n);
    if (!block) break;
    seen.push_back(at);
    EXPECT_EQ(std::string(block->begin(), block->end()),
              file.substr(static_cast<std::size_t>(at), 30));
  }
  EXPECT_EQ(seen, (std::vector<std::int32_t>{61, 93}));
  EXPECT_EQ(statusCode, kStatusOk);
  EXPECT_EQ(contents(), file);
}

// ---- Failures ----

TEST_F(Records, NoContainerNoNodeNoChain) {
  EntryNode n = node(1, 2);
  struct Case {
    StoreHandle* store;
    EntryNode* node;
    FindMode mode;
    int status;
  };
  const Case cases[] = {
      {nullptr, &n, FindMode::find, 2},        {nullptr, &n, FindMode::findOrAllocate, 2},
      {&store_, nullptr, FindMode::find, 4},   {&store_, nullptr, FindMode::findOrAllocate, 4},
      {&store_, &n, FindMode::find, 4},        {&store_, &n, FindMode::remove, 4},
      {&store_, &n, FindMode::nextDeleted, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    statusCode = kStatusOk;
    EXPECT_EQ(findRecord(c.store, c.node, 1, c.mode), kNoChain);
    EXPECT_EQ(statusCode, c.status);
  }
  EXPECT_EQ(contents(), kHead);
  EXPECT_EQ(n.dataPos, 0);

  EXPECT_FALSE(nextBlock(store_, n));
  EXPECT_EQ(statusCode, kStatusOk);
  std::vector<Value> values(1);
  EXPECT_FALSE(getRecord(store_, n, 12, values, true));
  EXPECT_EQ(statusCode, 4);
  EXPECT_EQ(console_.transcript(), "no record 12");
}

TEST_F(Records, LinkThatDoesNotLeadForwardEndsTheChain) {
  // Two full blocks (13-byte slots, two per block) at 61 and 91; the second
  // block's link points at itself, back at the first block, or below 0.
  for (std::int32_t badLink : {91, 61, 70, -1000}) {
    SCOPED_TRACE(badLink);
    fresh();
    EntryNode n = node(1, 2);
    n.dataPos = 61;
    const std::string blocks = slot(1, 1, {ref(0, 0, 0)}) + slot(2, 1, {ref(0, 0, 0)}) + link(91) +
                               slot(3, 1, {ref(0, 0, 0)}) + slot(4, 1, {ref(0, 0, 0)});
    lay(61, blocks + link(badLink));
    store_.fileEnd = 121;
    const std::string file = contents();

    EXPECT_GT(findRecord(&store_, &n, 3, FindMode::find), 0);
    EXPECT_EQ(findRecord(&store_, &n, 9, FindMode::find), -3);
    EXPECT_EQ(statusCode, 4);
    EXPECT_EQ(findRecord(&store_, &n, 0, FindMode::nextDeleted), -6);
    EXPECT_EQ(findRecord(&store_, &n, 9, FindMode::remove), 0);
    EXPECT_EQ(statusCode, 4);
    n.chainCursor = 61;
    int blocksSeen = 0;
    while (nextBlock(store_, n)) ASSERT_LE(++blocksSeen, 2);
    EXPECT_EQ(blocksSeen, 2);
    EXPECT_EQ(contents(), file);  // searching and walking write nothing

    // A store appends a block and links it over the bad link.
    ASSERT_TRUE(put(n, 9, {"z"}));
    EXPECT_EQ(contents(), kHead + blocks + link(121) + slot(9, 1, {ref(151, 1, 1)}) + zeros(13) +
                              link(0) + "z");
  }
}

TEST_F(Records, BlockThatCannotBeReadWholeIsStatusFive) {
  EntryNode n = node(1, 2);
  n.dataPos = 61;
  lay(61, slot(1, 1, {ref(0, 0, 0)}) + zeros(7));  // 20 of the block's 30 bytes
  store_.fileEnd = 81;
  const std::string file = contents();

  struct Case {
    FindMode mode;
    std::int32_t result;
  };
  const Case cases[] = {{FindMode::find, -3},
                        {FindMode::remove, 0},
                        {FindMode::nextDeleted, -6},
                        {FindMode::findOrAllocate, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(findRecord(&store_, &n, 1, c.mode), c.result);
    EXPECT_EQ(statusCode, 5);
    EXPECT_TRUE(recordState.recordBuffer.empty());
  }
  n.chainCursor = 61;
  EXPECT_FALSE(nextBlock(store_, n));
  EXPECT_EQ(statusCode, 5);
  EXPECT_EQ(n.chainCursor, 0);

  std::vector<Value> values(1);
  EXPECT_FALSE(getRecord(store_, n, 1, values, false));
  EXPECT_EQ(console_.transcript(), "");
  EXPECT_FALSE(put(n, 2, {"b"}));
  EXPECT_EQ(console_.transcript(), "read error at 2");
  EXPECT_EQ(contents(), file);
  EXPECT_EQ(store_.fileEnd, 81);
  EXPECT_EQ(store_.header.usedBytes, kStartUsed);
  EXPECT_FALSE(store_.headerDirty());
}

TEST_F(Records, SlotChosenBeforeAnUnreadableBlockIsNotStoredInto) {
  EntryNode n = node(1, 2);
  n.dataPos = 61;
  // A first block with a free slot, linked to a block cut short.
  lay(61, slot(1, 1, {ref(0, 0, 0)}) + zeros(13) + link(91) + zeros(10));
  store_.fileEnd = 101;
  const std::string file = contents();
  EXPECT_EQ(findRecord(&store_, &n, 2, FindMode::findOrAllocate), 74);
  EXPECT_EQ(statusCode, 5);
  resetRecordState();
  EXPECT_FALSE(put(n, 2, {"b"}));
  EXPECT_EQ(statusCode, 5);
  EXPECT_EQ(contents(), file);
  EXPECT_TRUE(recordState.recordBuffer.empty());
}

TEST_F(Records, GeometryThatCannotHoldRecordsIsRefused) {
  struct Case {
    const char* name;
    int format;
    std::uint8_t widthCode, preAlloc;
    bool stamp;
  };
  const Case cases[] = {
      {"no slots per block", 3, 1, 0, false},
      {"block above 65,535 bytes", 3, 127, 64, true},
      {"record too small for its cells", 2, 3, 8, false},
      {"record size 0", 2, 0, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (std::int32_t dataPos : {0, 61}) {
      SCOPED_TRACE(dataPos);
      fresh();
      store_.formatVersion = static_cast<std::uint8_t>(c.format);
      EntryNode n = node(c.widthCode, c.preAlloc, c.stamp);
      n.dataPos = dataPos;
      if (dataPos != 0) lay(61, zeros(100));
      store_.fileEnd = static_cast<std::int32_t>(contents().size());
      const std::string file = contents();

      EXPECT_FALSE(put(n, 1, {"a"}));
      EXPECT_EQ(statusCode, 5);
      if (dataPos != 0) {
        EXPECT_EQ(findRecord(&store_, &n, 1, FindMode::find), -3);
        EXPECT_EQ(statusCode, 5);
        n.chainCursor = dataPos;
        EXPECT_FALSE(nextBlock(store_, n));
        EXPECT_EQ(statusCode, 5);
      }
      EXPECT_EQ(contents(), file);
      EXPECT_EQ(n.dataPos, dataPos);
    }
  }
}

TEST_F(Records, LargestBlockThatFitsIsUsed) {
  EntryNode n = node(127, 63, true);  // 1,025-byte slots, 64,579-byte blocks
  std::vector<Value> values(127);
  values[126] = valueOf("last", 4);
  ASSERT_TRUE(putRecord(store_, n, 1, values, false));
  EXPECT_EQ(store_.fileEnd, 61 + 64579 + 4);
  std::vector<Value> back(127);
  ASSERT_TRUE(getRecord(store_, n, 1, back, false));
  EXPECT_EQ(back[0].data, nullptr);
  EXPECT_STREQ(back[126].data, "last");
}

TEST_F(Records, DamagedValueLengthIsReadShortAndSaidSo) {
  EntryNode n = node(2, 1);
  n.dataPos = 61;
  // Lengths beyond the capacities and beyond the file's end.
  lay(61, slot(5, 1, {ref(86, 2, 50), ref(5000, 1, 7)}) + link(0) + "abcde");
  std::vector<Value> values(2);
  ASSERT_TRUE(getRecord(store_, n, 5, values, true));
  EXPECT_EQ(values[0].length, 5);
  EXPECT_STREQ(values[0].data, "abcde");
  EXPECT_EQ(values[1].length, 0);
  EXPECT_STREQ(values[1].data, "");
  EXPECT_EQ(console_.transcript(), "value read short\nvalue read short\n");
}

// ---- Whether a chain head leads to a chain ----

// A head shifted by a few bytes (what a wrong link key gives) lands in the
// middle of blocks and values: the slot states, the zeros of never-used
// slots or the extents give it away.
TEST_F(Records, AChainHeadThatLeadsIntoOtherDataIsNoChain) {
  EntryNode n = node(2, 2);
  ASSERT_TRUE(put(n, 7, {"abc", "hello"}));
  ASSERT_TRUE(put(n, 8, {"x", "y"}));
  n.recordCount = 2;
  EXPECT_TRUE(chainLooksSound(store_, n));
  EntryNode empty = node(2, 2);
  EXPECT_TRUE(chainLooksSound(store_, empty));  // no chain at all

  const std::int32_t head = n.dataPos;
  for (std::int32_t shift : {-40, -5, -1, 1, 4, 5, 21, 46}) {
    SCOPED_TRACE(shift);
    EntryNode shifted = n;
    shifted.dataPos = head + shift;
    EXPECT_FALSE(chainLooksSound(store_, shifted));
  }
  // A head into zeros (say, a fresh block's free slots) reads as an empty
  // block: sound for an entry without records, not for one that counts some.
  const std::int32_t zeros = store_.fileEnd;
  lay(zeros, std::string(46, '\0'));
  store_.fileEnd += 46;
  EntryNode other = node(2, 2);
  other.dataPos = zeros;
  other.recordCount = 0;
  EXPECT_TRUE(chainLooksSound(store_, other));
  other.recordCount = 1;
  EXPECT_FALSE(chainLooksSound(store_, other));
}

}  // namespace
}  // namespace tv
