// Tests of the record commands on hand-built containers: deleting a
// record, reviving deleted records with both codes and every answer to
// their questions, re-keying, and the storage line.  After each change the
// record counters of the header and the nodes are checked against a count
// of live slots read straight from the file bytes.
#include "tree/record_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "store/records.h"
#include "tests/fakes/bytes.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/node.h"
#include "tree/paths.h"

namespace tv {
namespace {

using testing::addEntry;
using testing::byteAt;
using testing::EntryOptions;
using testing::i32At;
using testing::makeStore;
using testing::messageCapture;
using testing::peekI32;
using testing::Printed;
using testing::printed;
using testing::writeHeaderRest;

constexpr const char* kFileName = "rec.zoz";
constexpr std::uint32_t kStamp = 1276609531;  // 2010-06-15 13:45:31 UTC
constexpr const char* kStampText = "2010-06-15 13:45:31";
constexpr std::uint32_t kLater = kStamp + 500;

// ---- Counting live slots from the file bytes, by the layout ----

// The live slots of the node at pos: blocks of preAlloc slots and a link,
// a slot's state the last byte of its header (9 bytes stamped, else 5).
int liveSlots(const std::string& bytes, std::int32_t pos) {
  const int format = byteAt(bytes, 24);
  const int width = byteAt(bytes, pos + 33);
  const int slots = byteAt(bytes, pos + 34);
  int header = 0;
  int size = 0;
  if (format == 3) {
    header = byteAt(bytes, pos + 73) != 0 ? 9 : 5;
    size = header + 8 * width;
  } else {
    header = (width - 5) % 8 != 0 ? 9 : 5;
    size = width;
  }
  int live = 0;
  for (std::int32_t block = i32At(bytes, pos + 8); block > 0;) {
    for (int i = 0; i < slots; ++i) {
      if (byteAt(bytes, block + i * size + header - 1) == 1) ++live;
    }
    const std::int32_t next = i32At(bytes, block + std::int64_t{slots} * size);
    block = next > block ? next : 0;
  }
  return live;
}

// Every difference between the record counters (header totalRecords, each
// live top-level node's recordCount) and the live slots in the file.
std::string recordCountFaults(const std::string& bytes) {
  std::string faults;
  int total = 0;
  std::unordered_set<std::int32_t> seen;
  for (std::int32_t pos = i32At(bytes, 27); pos > 0 && seen.insert(pos).second;
       pos = i32At(bytes, pos + 24)) {
    if (byteAt(bytes, pos + 35) != 1) continue;
    const int live = liveSlots(bytes, pos);
    total += live;
    if (i32At(bytes, pos + 16) != live) faults += "node " + std::to_string(pos) + "; ";
  }
  if (i32At(bytes, 35) != total) faults += "totalRecords; ";
  return faults;
}

// ---- The fixture ----

class RecordCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetMessageState();
    resetCommandState();
    resetRecordState();
    // A question nobody expected is answered Esc, which ends the command.
    testing::captureMessages();
    messageCapture().questionAnswer = kAnswerEsc;
    std::vector<std::string>& messages = messageState.messageTable.entries;
    for (std::size_t i = 0; i < kMessageCount; ++i) messages[i] = "M" + std::to_string(i);
    messages[4] = "no record %ld";
    messages[MSG_OVERWRITE] = "overwrite %ld?";
    messages[10] = "key %ld taken";
    messages[11] = "no number";
    messageState.messageTable.loadedCount = kMessageCount;
    commandState.commandTexts.entries[TXT_REVIVED] = "revived %ld";
    commandState.commandTexts.entries[TXT_ENTRY_LINE] = "--  %s r%ld b%ld ";
    commandState.commandTexts.entries[TXT_ENTRY_RECORDS] = "c%ld ";
    commandState.commandTexts.loadedCount = kCommandTextCount;
  }

  void TearDown() override {
    if (store_) closeContainer(std::move(store_), nullptr);
    resetMessageState();
    resetCommandState();
    resetRecordState();
    platform::install(before_);
  }

  // A container with the entry \r (stamped, one value, 4 slots a block, so
  // that a second block is met) and the empty entry \e; \r is current.
  void build(int format = 3) {
    store_ = makeStore(files_, kFileName, format);
    r_ = addEntry(*store_, 0, "r",
                  {.stamp = kStamp,
                   .widthCode = std::uint8_t(format == 3 ? 1 : 17),
                   .preAlloc = 4,
                   .timeFlag = 1});
    e_ = addEntry(*store_, 0, "e");
    EntryNode* node = readNode(*store_, r_);
    unpackNode(*store_, *node);
    store_->currentEntry = node;
  }

  EntryNode& current() { return *store_->currentEntry; }

  void put(std::int32_t key, const char* text) {
    Value value;
    value.data = text;
    ASSERT_TRUE(putRecord(*store_, current(), key, std::span(&value, 1), false));
  }

  // The slot position of key, live (state 1) or deleted (2); 0 when none.
  std::int32_t slotOf(std::int32_t key, std::uint8_t state) {
    const std::string bytes = files_.contents(kFileName);
    for (std::int32_t block = current().dataPos; block > 0;) {
      for (int i = 0; i < current().preAlloc; ++i) {
        const std::int32_t at = block + i * current().recSize;
        if (i32At(bytes, at) == key && byteAt(bytes, at + 8) == state) return at;
      }
      block = i32At(bytes, block + current().preAlloc * current().recSize);
    }
    return 0;
  }

  // The keys of the live slots in chain order.
  std::string liveKeys() {
    const std::string bytes = files_.contents(kFileName);
    std::string keys;
    for (std::int32_t block = current().dataPos; block > 0;) {
      for (int i = 0; i < current().preAlloc; ++i) {
        const std::int32_t at = block + i * current().recSize;
        if (byteAt(bytes, at + 8) == 1) keys += std::to_string(i32At(bytes, at)) + " ";
      }
      block = i32At(bytes, block + current().preAlloc * current().recSize);
    }
    return keys;
  }

  // The counters checked against the file; the current entry's counters
  // are written back without giving it up.
  std::string countFaults() {
    EntryNode* node = store_->currentEntry;
    store_->currentEntry = nullptr;
    EntryNode* copy = new EntryNode(*node);
    flushNode(*store_, copy);
    node->dirty = 0;
    store_->currentEntry = node;
    writeHeaderRest(*store_);
    return recordCountFaults(files_.contents(kFileName));
  }

  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Printed& p : printed()) out.push_back(p.text);
    return out;
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  testing::FixedClock clock_{kStamp};
  testing::FakeEnvironment env_{"/bin/tessaravault", {}};
  platform::Platform before_;
  std::unique_ptr<StoreHandle> store_;
  std::int32_t r_ = 0;
  std::int32_t e_ = 0;
};

using Texts = std::vector<std::string>;

// ---- Delete ----

TEST_F(RecordCommands, DeletesARecordAndReportsWhatCannotBeDeleted) {
  build();
  put(1, "one");
  put(2, "two");
  const std::int32_t totalBefore = store_->header.totalRecords;

  deleteRecordCommand(*store_, "1");
  deleteRecordCommand(*store_, "\\r\\2");
  EXPECT_EQ(liveKeys(), "");
  EXPECT_EQ(current().recordCount, 0);
  EXPECT_EQ(store_->header.totalRecords, totalBefore - 2);
  EXPECT_EQ(countFaults(), "");
  EXPECT_TRUE(printed().empty());

  deleteRecordCommand(*store_, "1");        // no longer live
  deleteRecordCommand(*store_, "\\e\\3");   // an entry without records
  deleteRecordCommand(*store_, "\\r\\x7");  // no number after the backslash
  deleteRecordCommand(*store_, "x7");       // no number at all
  EXPECT_EQ(texts(), (Texts{"no record 1", "no record 3", "no number", "no number"}));
  for (const Printed& p : printed()) EXPECT_EQ(p.flags, MSG_NEWLINE);
  EXPECT_EQ(countFaults(), "");
}

// ---- Revive ----

TEST_F(RecordCommands, DeleteThenReviveBringsTheCountsBackWithAFreshStamp) {
  build();
  put(1, "one");
  put(2, "two");
  const std::int32_t total = store_->header.totalRecords;
  const std::int32_t bytes = store_->header.usedBytes;
  const std::int32_t nodeBytes = current().byteCount;

  deleteRecordCommand(*store_, "2");
  clock_.set(kLater);
  reviveCommand(*store_, nullptr, 14);

  EXPECT_EQ(texts(), Texts{"revived 2"});
  EXPECT_EQ(liveKeys(), "1 2 ");
  EXPECT_EQ(store_->header.totalRecords, total);
  EXPECT_EQ(store_->header.usedBytes, bytes);
  EXPECT_EQ(current().byteCount, nodeBytes);
  EXPECT_EQ(current().recordCount, 2);
  EXPECT_EQ(static_cast<std::uint32_t>(peekI32(*store_, slotOf(2, 1) + 4)), kLater);
  EXPECT_EQ(countFaults(), "");
}

TEST_F(RecordCommands, ReviveFirstAsksBeforeALiveRecordOfTheSameKeyGivesWay) {
  struct Case {
    char answer;
    const char* live;  // keys of the live slots afterwards, chain order
    Texts shown;
  };
  const Case cases[] = {
      {'n', "5 ", {"overwrite 5?"}},
      {kAnswerEsc, "5 ", {"overwrite 5?"}},
      {'y', "5 ", {"overwrite 5?", "revived 5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    build();
    put(5, "old");
    put(6, "six");
    deleteRecordCommand(*store_, "5");
    deleteRecordCommand(*store_, "6");  // free, but code 14 never gets to it
    put(5, "new");                      // a stamped entry does not reuse a slot deleted just now
    const std::int32_t oldSlot = slotOf(5, 2);
    const std::int32_t newSlot = slotOf(5, 1);
    ASSERT_NE(oldSlot, 0);
    ASSERT_NE(newSlot, 0);
    printed().clear();
    messageCapture().answers = {c.answer};

    reviveCommand(*store_, "\\r", 14);

    EXPECT_EQ(texts(), c.shown);
    EXPECT_EQ(printed().front().flags, 0x3002);
    EXPECT_EQ(liveKeys(), c.live);
    // y: the old record is back, the new one deleted; otherwise as before.
    EXPECT_EQ(slotOf(5, 1), c.answer == 'y' ? oldSlot : newSlot);
    EXPECT_EQ(countFaults(), "");
    closeContainer(std::move(store_), nullptr);
  }
}

TEST_F(RecordCommands, ReviveEachAsksForEveryDeletedRecordInChainOrder) {
  // Deleted: 1, 2, 3, 4 in chain order; 2 is live again in a later slot.
  struct Case {
    const char* label;
    std::deque<char> answers;
    Texts shown;
    const char* live;
  };
  const Case cases[] = {
      {"all at the first reuse question",
       {'a', 'n'},
       {"reuse 1 ? [y/n/Esc/all]", "revived 1", "overwrite 2?", "revived 3", "revived 4"},
       "1 3 4 2 "},
      {"all at both questions",
       {'a', 'a'},
       // The live 2 gave way and, lying further on, is offered again.
       {"reuse 1 ? [y/n/Esc/all]", "revived 1", "overwrite 2?", "revived 2", "revived 3",
        "revived 4", "revived 2"},
       "1 3 4 2 "},
      {"Esc stops at once",
       {'y', 'n', kAnswerEsc},
       {"reuse 1 ? [y/n/Esc/all]", "revived 1", "overwrite 2?", "reuse 3 ? [y/n/Esc/all]"},
       "1 2 "},
      {"n passes over, Esc at the overwrite question goes on",
       {'n', kAnswerEsc, 'n', 'y'},
       {"reuse 1 ? [y/n/Esc/all]", "overwrite 2?", "reuse 3 ? [y/n/Esc/all]",
        "reuse 4 ? [y/n/Esc/all]", "revived 4"},
       "4 2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    build();
    for (std::int32_t key = 1; key <= 4; ++key) put(key, "v");
    for (const char* key : {"1", "2", "3", "4"}) deleteRecordCommand(*store_, key);
    put(2, "again");
    printed().clear();
    messageCapture().answers = c.answers;

    reviveCommand(*store_, nullptr, 15);

    EXPECT_EQ(texts(), c.shown);
    EXPECT_TRUE(messageCapture().answers.empty());
    EXPECT_EQ(liveKeys(), c.live);
    EXPECT_EQ(countFaults(), "");
    closeContainer(std::move(store_), nullptr);
  }
}

TEST_F(RecordCommands, ReviveWithNothingDeletedPrintsNone) {
  build();
  put(1, "one");
  reviveCommand(*store_, nullptr, 14);  // records, none deleted
  reviveCommand(*store_, "\\e", 15);    // no records at all
  reviveCommand(*store_, "\\", 14);     // the root holds none
  reviveCommand(*store_, "\\x", 14);    // no such entry: reported by the path
  EXPECT_EQ(console_.transcript(), "< None >\n< None >\n< None >\n");
  EXPECT_EQ(texts(), Texts{"M6"});
}

// ---- Re-key ----

TEST_F(RecordCommands, RekeyChangesOnlyTheKeyAndRefusesTakenOrMissingKeys) {
  build();
  put(1, "one");
  put(2, "two");
  const std::int32_t slot = slotOf(1, 1);
  // Everything of the slot after its key: stamp, state, value cell.
  auto afterKey = [&] {
    return files_.contents(kFileName).substr(static_cast<std::size_t>(slot) + 4,
                                             current().recSize - 4u);
  };
  const std::string before = afterKey();
  clock_.set(kLater);

  rekeyCommand(*store_, "1", "-9");
  EXPECT_EQ(slotOf(-9, 1), slot);
  EXPECT_EQ(afterKey(), before);
  EXPECT_TRUE(printed().empty());

  rekeyCommand(*store_, "-9", "2");      // taken
  rekeyCommand(*store_, "\\r\\7", "8");  // not live
  rekeyCommand(*store_, "-9", "-9");     // its own key is taken too
  EXPECT_EQ(texts(), (Texts{"key 2 taken", "no record 7", "key -9 taken"}));
  EXPECT_EQ(liveKeys(), "-9 2 ");
  EXPECT_EQ(countFaults(), "");
}

// A key is 32 bits: one beyond is refused with the range of keys, never
// held at the limit (which would name another, live, record); a new key
// that names another entry says that rekey stays in the entry.
TEST_F(RecordCommands, KeysBeyond32BitsAndNewKeysElsewhereAreRefused) {
  build();
  put(2147483647, "max");
  put(-2147483647 - 1, "min");
  put(1, "one");

  deleteRecordCommand(*store_, "2147483648");
  deleteRecordCommand(*store_, "\\r\\-2147483649");
  rekeyCommand(*store_, "99999999999", "5");
  rekeyCommand(*store_, "1", "4294967297");  // 1 in its low 32 bits
  rekeyCommand(*store_, "1", "\\e\\5");
  rekeyCommand(*store_, "1", "\\5");
  EXPECT_EQ(texts(), (Texts{kKeyRangeText, kKeyRangeText, kKeyRangeText, kKeyRangeText,
                            "A new key is a number: rekey keeps the record in its entry (copy it "
                            "to another).",
                            "A new key is a number: rekey keeps the record in its entry (copy it "
                            "to another)."}));
  EXPECT_EQ(liveKeys(), "2147483647 -2147483648 1 ");
  EXPECT_EQ(countFaults(), "");

  // The limits themselves are keys.
  printed().clear();
  rekeyCommand(*store_, "2147483647", "-2147483648");
  deleteRecordCommand(*store_, "-2147483648");
  rekeyCommand(*store_, "2147483647", "7");
  EXPECT_EQ(texts(), (Texts{"key -2147483648 taken"}));
  EXPECT_EQ(liveKeys(), "7 1 ");
}

// ---- The storage line ----

TEST_F(RecordCommands, PrintsTheStorageLine) {
  struct Case {
    int format;
    EntryOptions options;
    const char* path;
    const char* counts;  // the second line
  };
  const Case cases[] = {
      // Format 0 has no child count; a record size of 17 is stamped.
      {0,
       {.stamp = kStamp, .widthCode = 17, .preAlloc = 8},
       "\\s",
       " r0 b55 DAU:1(tm)  Pre-alloc:8"},
      {3,
       {.stamp = kStamp, .widthCode = 1, .preAlloc = 8, .timeFlag = 1},
       "s",
       " r0 b74 c1 DAU:1(tm)  Pre-alloc:8"},
      {2,
       {.stamp = kStamp, .widthCode = 21, .preAlloc = 3},
       "\\s",
       " r0 b74 c1 DAU:2  Pre-alloc:3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    testing::TestConsole console;
    platform::install({&console, &files_, &clock_, &env_});
    store_ = makeStore(files_, kFileName, c.format);
    const std::int32_t s = addEntry(*store_, 0, "s", c.options);
    (void)addEntry(*store_, s, "child");

    spaceCommand(*store_, c.path);
    spaceCommand(*store_, "\\");     // the root: nothing
    spaceCommand(*store_, nullptr);  // no current entry: nothing
    EXPECT_EQ(console.transcript(), std::string("  \\s    ") + kStampText + "\n" + c.counts + "\n");

    closeContainer(std::move(store_), nullptr);
    platform::install({&console_, &files_, &clock_, &env_});
  }
}

}  // namespace
}  // namespace tv
