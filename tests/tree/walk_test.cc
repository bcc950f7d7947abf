// Tests of the tree walk, the record iteration and the show command on a
// hand-built tree with deleted entries, a protected entry and record
// chains written byte by byte: the walk order and its results, password
// asks, the current entry taken as it is in memory, chains and subtrees
// that link back on themselves, live and deleted records, unreadable
// blocks, and what each show option prints.
#include "tree/walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "console/editor.h"
#include "console/keys.h"
#include "console/writer.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/records.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/password.h"

namespace tv {
namespace {

using testing::addEntry;
using testing::makeStore;
using testing::peekI32;
using testing::pokeI32;
using testing::printed;
using testing::protectEntry;

constexpr const char* kFileName = "walk.zoz";
constexpr const char* kPassword = "pw";
constexpr std::uint32_t kNow = 1276609531;  // 2010-06-15 13:45:31 UTC

// One slot of a hand-built index block (format 3, one value, 13 bytes).
struct Slot {
  std::int32_t key;
  std::uint8_t state;  // 0 never used, 1 live, 2 deleted
  std::uint16_t capacity = 0;
};

// The tree every test walks:
//   \a      records 1 and 4 live, 2 deleted, one slot never used; two blocks
//   \a\b    record 10
//   \a\c    deleted
//   \a\d
//   \old    deleted
//   \p      protected by kPassword; record 20; holds \p\q with record 21
//   \z
struct Tree {
  std::int32_t a = 0, b = 0, c = 0, d = 0, old = 0, p = 0, q = 0, z = 0;
};

// What a walk callback saw, and what it answers.
struct Visits {
  std::vector<std::string> order;
  std::map<std::string, std::int16_t> answers;  // by name
  std::int16_t otherwise = -1;
  std::map<std::string, const EntryNode*> nodes;  // the node each call got
};

std::int16_t visit(StoreHandle& /*store*/, EntryNode& node, void* context) {
  auto& visits = *static_cast<Visits*>(context);
  visits.order.push_back(node.name);
  visits.nodes[node.name] = &node;
  const auto answer = visits.answers.find(node.name);
  return answer != visits.answers.end() ? answer->second : visits.otherwise;
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : " ") + name;
  return text;
}

std::vector<std::int32_t> keysSeen;

void collectKey(StoreHandle& /*store*/, EntryNode& /*node*/, const std::uint8_t* record) {
  keysSeen.push_back(getI32(record));
}

class Walk : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetMessageState();
    resetCommandState();
    resetLineHistory();
    resetEditorState();
    resetRecordState();
    keysSeen.clear();
    testing::captureMessages();
    for (std::size_t i = 0; i < kMessageCount; ++i) {
      messageState.messageTable.entries[i] = "M" + std::to_string(i);
    }
    messageState.messageTable.loadedCount = kMessageCount;
    commandState.commandTexts.entries[TXT_ENTRY_LINE] = "--  %s r%ld b%ld ";
    commandState.commandTexts.entries[TXT_ENTRY_RECORDS] = "c%ld ";
    commandState.commandTexts.loadedCount = kCommandTextCount;
    build();
  }

  void TearDown() override {
    store_.reset();
    resetRecordState();
    resetMessageState();
    resetCommandState();
    platform::install(before_);
  }

  void build() {
    store_ = makeStore(files_, kFileName, 3);
    StoreHandle& s = *store_;
    tree_.a = addEntry(s, 0, "a", {.preAlloc = 2, .recordCount = 2});
    tree_.b = addEntry(s, tree_.a, "b", {.recordCount = 1});
    tree_.c = addEntry(s, tree_.a, "c", {.status = kNodeDeleted, .stamp = 5});
    tree_.d = addEntry(s, tree_.a, "d");
    tree_.old = addEntry(s, 0, "old", {.status = kNodeDeleted, .stamp = 5});
    tree_.p = addEntry(s, 0, "p", {.recordCount = 1});
    tree_.q = addEntry(s, tree_.p, "q", {.recordCount = 1});
    tree_.z = addEntry(s, 0, "z");
    addChain(tree_.a, 2, {{{1, 1, 5}, {2, 2, 7}}, {{3, 0}, {4, 1}}});
    addChain(tree_.b, 8, {{{10, 1}}});
    addChain(tree_.c, 8, {{{30, 1}}});
    addChain(tree_.p, 8, {{{20, 1}}});
    addChain(tree_.q, 8, {{{21, 1}}});
    protectEntry(s, tree_.p, kPassword);
  }

  // Writes the blocks (preAlloc slots and a link each) at the end of the
  // file, each linked to the next, and makes them the entry's records.
  void addChain(std::int32_t entry, std::size_t preAlloc, std::vector<std::vector<Slot>> blocks) {
    StoreHandle& s = *store_;
    const std::size_t blockSize = preAlloc * 13 + 4;
    pokeI32(s, entry + testing::kNodeDataAt, s.fileEnd);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      std::vector<std::uint8_t> block(blockSize);
      for (std::size_t j = 0; j < blocks[i].size(); ++j) {
        std::uint8_t* slot = block.data() + j * 13;
        putI32(slot, blocks[i][j].key);
        slot[4] = blocks[i][j].state;
        putU16(slot + 5 + 4, blocks[i][j].capacity);
      }
      const std::int32_t next = s.fileEnd + static_cast<std::int32_t>(blockSize);
      if (i + 1 < blocks.size()) putI32(block.data() + preAlloc * 13, next);
      writeAt(s, block.data(), blockSize, s.fileEnd);
      s.fileEnd = next;
    }
  }

  // Makes the entry at pos current (0: the root), a protected one with its
  // password accepted.
  void enter(std::int32_t pos, const char* password = nullptr) {
    EntryNode* previous = store_->currentEntry;
    store_->currentEntry = nullptr;
    flushNode(*store_, previous);
    if (pos == 0) return;
    EntryNode* node = readNode(*store_, pos);
    ASSERT_NE(node, nullptr);
    if (password != nullptr) node->passAccum = passwordSums(password).accum;
    unpackNode(*store_, *node);
    store_->currentEntry = node;
  }

  std::int16_t walk(Visits& visits, std::int32_t start, bool askPasswords = false) {
    return walkTree(*store_, start, visit, &visits, askPasswords);
  }

  // The keys iterateRecords gives for the entry at pos, and its result.
  std::int32_t iterate(std::int32_t pos) {
    EntryNode* node = readNode(*store_, pos);
    EXPECT_NE(node, nullptr);
    unpackNode(*store_, *node);
    const std::int32_t result = iterateRecords(*store_, *node, collectKey);
    EXPECT_EQ(node->chainCursor, 0);
    releaseNode(*store_, node);
    return result;
  }

  std::string show(std::vector<std::string> words) {
    words_ = std::move(words);
    std::vector<char*> args;
    for (std::string& word : words_) args.push_back(word.data());
    const std::string before = console_.transcript();
    showCommand(*store_, args);
    return console_.transcript().substr(before.size());
  }

  void typePassword(const char* text) {
    console_.type(text);
    console_.pressKey(KEY_ENTER);
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  testing::FixedClock clock_{kNow};
  testing::FakeEnvironment env_{"/bin/tessaravault", {}};
  platform::Platform before_;
  std::unique_ptr<StoreHandle> store_;
  Tree tree_;
  std::vector<std::string> words_;
};

// ---- The walk ----

TEST_F(Walk, VisitsLiveEntriesDepthFirstAsTheCallbackAsks) {
  struct Case {
    const char* what;
    std::int16_t otherwise;
    std::map<std::string, std::int16_t> answers;
    const char* order;
    std::int16_t result;
  };
  const Case cases[] = {
      {"descend everywhere", -1, {}, "a b d p z", 0},
      {"never descend", 0, {}, "a p z", 0},
      {"descend into a only", 0, {{"a", -7}}, "a b d p z", 0},
      {"stop inside a", -1, {{"b", 5}}, "a b", 5},
      {"stop after a's subtree", 0, {{"a", -1}, {"d", 2}}, "a b d", 2},
      {"stop at once", 1, {}, "a", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Visits visits;
    visits.answers = c.answers;
    visits.otherwise = c.otherwise;
    EXPECT_EQ(walk(visits, store_->header.rootEntry), c.result);
    EXPECT_EQ(joined(visits.order), c.order);
  }
  Visits children;
  EXPECT_EQ(walk(children, tree_.b), 0);
  EXPECT_EQ(joined(children.order), "b d");
  Visits none;
  EXPECT_EQ(walk(none, 0), 0);
  EXPECT_TRUE(none.order.empty());
}

TEST_F(Walk, HandsOverProtectedEntriesWithTheirLinksHidden) {
  struct Seen {
    std::int32_t dataPos, childPos;
  };
  static Seen seen;
  seen = {-1, -1};
  auto probe = [](StoreHandle&, EntryNode& node, void*) -> std::int16_t {
    if (std::string(node.name) == "p") seen = {node.dataPos, node.childPos};
    return -1;
  };
  EXPECT_EQ(walkTree(*store_, store_->header.rootEntry, probe, nullptr, false), 0);
  EXPECT_EQ(seen.dataPos, 0);
  EXPECT_EQ(seen.childPos, 0);
  EXPECT_TRUE(printed().empty());
  EXPECT_EQ(console_.pendingKeys(), 0u);
}

TEST_F(Walk, AsksForPasswordsWhenTold) {
  typePassword(kPassword);
  Visits visits;
  EXPECT_EQ(walk(visits, store_->header.rootEntry, true), 0);
  EXPECT_EQ(joined(visits.order), "a b d p q z");

  typePassword("wrong");
  Visits refused;
  EXPECT_EQ(walk(refused, store_->header.rootEntry, true), 1);
  EXPECT_EQ(joined(refused.order), "a b d");
  EXPECT_EQ(statusCode, 5);
  ASSERT_FALSE(printed().empty());
  EXPECT_EQ(printed().back().text, "Incorrect password !\n");
}

TEST_F(Walk, TakesTheCurrentEntryAsItIsInMemory) {
  enter(tree_.p, kPassword);
  // Its links are plain in memory: its children are walked without a
  // password.
  Visits visits;
  EXPECT_EQ(walk(visits, store_->header.rootEntry), 0);
  EXPECT_EQ(joined(visits.order), "a b d p q z");
  EXPECT_EQ(visits.nodes["p"], store_->currentEntry);

  // A change not yet written back counts; the hidden link in the node is
  // not decoded again over it.
  store_->currentEntry->childPos = 0;
  typePassword(kPassword);  // the walk with asks asks the current entry too
  Visits changed;
  EXPECT_EQ(walk(changed, store_->header.rootEntry, true), 0);
  EXPECT_EQ(joined(changed.order), "a b d p z");
  EXPECT_NE(store_->currentEntry, nullptr);
}

TEST_F(Walk, ChainsThatLinkBackAreWalkedOnce) {
  StoreHandle& s = *store_;
  pokeI32(s, tree_.z + testing::kNodeNextAt, tree_.a);   // the top level loops
  pokeI32(s, tree_.d + testing::kNodeNextAt, tree_.b);   // a's children loop
  pokeI32(s, tree_.b + testing::kNodeChildAt, tree_.a);  // b holds its own parent
  Visits visits;
  EXPECT_EQ(walk(visits, s.header.rootEntry), 0);
  EXPECT_EQ(joined(visits.order), "a b d p z");
}

// ---- Records ----

TEST_F(Walk, IteratesTheLiveRecordsInChainOrder) {
  EXPECT_EQ(iterate(tree_.a), -1);
  EXPECT_EQ(keysSeen, (std::vector<std::int32_t>{1, 4}));

  keysSeen.clear();
  EXPECT_EQ(iterate(tree_.d), -1);  // no records at all
  EXPECT_TRUE(keysSeen.empty());
}

TEST_F(Walk, AnUnreadableBlockEndsTheIterationWithItsStatus) {
  StoreHandle& s = *store_;
  // The second block of a lies beyond the end of the file.
  const std::int32_t first = peekI32(s, tree_.a + testing::kNodeDataAt);
  pokeI32(s, first + 2 * 13, s.fileEnd + 1000);
  EXPECT_EQ(iterate(tree_.a), 5);
  EXPECT_EQ(keysSeen, (std::vector<std::int32_t>{1}));

  // A geometry that holds no block (no slots).
  keysSeen.clear();
  const std::uint8_t preAlloc = 0;
  writeAt(s, &preAlloc, 1, tree_.b + 34);
  EXPECT_EQ(iterate(tree_.b), 5);
  EXPECT_TRUE(keysSeen.empty());
}

// ---- The show command ----

TEST_F(Walk, ShowPrintsWhatEachOptionAsks) {
  const std::string aLine = "  \\a r2 b222 c2\n";
  const std::string aRecords = "1              5\n4              0\n";
  const std::string bLine = "  \\a\\b r1 b0 c0\n";
  const std::string bRecords = "10             0\n";
  const std::string dLine = "  \\a\\d r0 b0 c0\n";
  const std::string pLine = "  \\p r1 b74 c1\n";
  const std::string zLine = "  \\z r0 b0 c0\n";
  struct Case {
    std::int32_t Tree::*current;  // null: at the root
    std::vector<std::string> words;
    std::string output;
  };
  const Case cases[] = {
      {nullptr, {}, aLine + pLine + zLine},
      {nullptr, {"\\"}, aLine + pLine + zLine},
      {&Tree::b, {"\\", "-n"}, aLine + pLine + zLine},
      {&Tree::a, {}, aRecords},
      {nullptr, {"a"}, aRecords},
      {nullptr, {"A", "-N"}, aRecords},
      {nullptr, {"a", "-d"}, bLine + dLine},
      {nullptr, {"z", "-d"}, ""},
      {nullptr, {"a", "-i"}, aRecords + bRecords},
      {nullptr, {"a", "-n", "-d"}, aRecords + bLine + dLine},
      {nullptr, {"-t"}, aLine + aRecords + bLine + bRecords + dLine + pLine + zLine},
      {&Tree::a, {"-t"}, aRecords + bLine + bRecords + dLine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.words.size() << " words: " << joined(c.words));
    enter(c.current != nullptr ? tree_.*c.current : 0);
    EXPECT_EQ(show(c.words), c.output);
  }
  EXPECT_TRUE(printed().empty());
}

// A listing only reads: a Ctrl-C (or a quit signal) stops it before the
// next entry, and what was listed stays.
TEST_F(Walk, ShowStopsBeforeTheEntryWhereAStopIsAsked) {
  const std::string aLine = "  \\a r2 b222 c2\n";
  const std::string aRecords = "1              5\n4              0\n";
  const std::string bLine = "  \\a\\b r1 b0 c0\n";
  const std::string bRecords = "10             0\n";
  console_.typeCtrlCAtAsk(3);  // asked before a, b, then d
  EXPECT_EQ(show({"-t"}), aLine + aRecords + bLine + bRecords);
  EXPECT_TRUE(printed().empty());
}

TEST_F(Walk, ShowOfAPathThatCannotBeResolvedPrintsOnlyTheReport) {
  EXPECT_EQ(show({"nope", "-t"}), "");
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "M6");
  EXPECT_EQ(printed()[0].preText, "nope");
}

TEST_F(Walk, ShowOfAProtectedEntryAsksItsPassword) {
  typePassword(kPassword);
  const std::string output = show({"p", "-t"});
  const std::string expected = "20             0\n  \\p\\q r1 b0 c0\n21             0\n";
  ASSERT_GE(output.size(), expected.size());
  EXPECT_EQ(output.substr(output.size() - expected.size()), expected);
}

}  // namespace
}  // namespace tv
