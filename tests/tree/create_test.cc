// Tests of entry creation on hand-built containers: the bytes of new nodes
// and of the links and counters they change, the record width per format,
// the take-over of old deleted nodes in both stamp forms, the refusals, the
// create command's options and positional numbers, and the per-entry copy
// of the rebuild, protected entries included.
#include "tree/create.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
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
#include "tests/fakes/bytes.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/password.h"
#include "tree/paths.h"
#include "tree/walk.h"

namespace tv {
namespace {

using testing::addEntry;
using testing::EntryOptions;
using testing::makeStore;
using testing::peekI32;
using testing::printed;
using testing::protectEntry;
using testing::put32;

constexpr const char* kFileName = "tree.zoz";
constexpr const char* kTargetName = "copy.zoz";
constexpr const char* kPassword = "pw";
constexpr std::uint32_t kNow = 1276609531;  // 2010-06-15 13:45:31 UTC

// ---- Expected bytes, from the node layout ----

std::uint8_t nodeSizeOf(int format) { return format == 0 ? 55 : format == 1 ? 60 : 74; }

struct NodeFields {
  std::uint32_t stamp = kNow;
  std::int32_t parentPos = 0;
  std::int32_t childPos = 0;
  std::int32_t byteCount = 0;
  std::int32_t nextPos = 0;
  std::int32_t selfPos = 0;
  std::uint8_t widthCode = 1;
  std::uint8_t preAlloc = 8;
  const char* name = "";
  std::int32_t childCount = 0;
  std::uint8_t timeFlag = 0;
};

// The stored image of a fresh node: markByte 2, status 1, no records, no
// data, no password.
std::string nodeImage(int format, const NodeFields& f) {
  std::string image(kMaxNodeSize, '\0');
  put32(image, 0, f.stamp);
  put32(image, 4, static_cast<std::uint32_t>(f.parentPos));
  put32(image, 12, static_cast<std::uint32_t>(f.childPos));
  put32(image, 20, static_cast<std::uint32_t>(f.byteCount));
  put32(image, 24, static_cast<std::uint32_t>(f.nextPos));
  put32(image, 28, static_cast<std::uint32_t>(f.selfPos));
  image[32] = 2;
  image[33] = static_cast<char>(f.widthCode);
  image[34] = static_cast<char>(f.preAlloc);
  image[35] = 1;
  std::memcpy(image.data() + 36, f.name, std::strlen(f.name));
  put32(image, 56, static_cast<std::uint32_t>(f.childCount));
  image[73] = static_cast<char>(f.timeFlag);
  image.resize(nodeSizeOf(format));
  return image;
}

// A packed stamp: (year - 2004) * 512 + month * 32 + day above,
// hour * 2048 + minute * 32 + second / 2 below.
std::uint32_t packed(int year, int month, int day, int hour, int minute, int second) {
  const auto date = static_cast<std::uint32_t>((year - 2004) * 512 + month * 32 + day);
  const auto time = static_cast<std::uint32_t>(hour * 2048 + minute * 32 + second / 2);
  return date << 16 | time;
}

// The keys the record hook of the copy was given, with the target's current entry then.
struct CopiedRecord {
  std::int32_t key;
  std::string into;
};
std::vector<CopiedRecord> copied;
StoreHandle* copyTarget = nullptr;

void recordCopyProbe(StoreHandle& /*store*/, EntryNode& /*node*/, const std::uint8_t* record) {
  const EntryNode* current = copyTarget->currentEntry;
  copied.push_back({getI32(record), current != nullptr ? current->name : "(none)"});
}

class Create : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetMessageState();
    resetCommandState();
    resetLineHistory();
    resetEditorState();
    resetRecordState();
    resetCreateState();
    testing::captureMessages();
    for (std::size_t i = 0; i < kMessageCount; ++i) {
      messageState.messageTable.entries[i] = "M" + std::to_string(i);
    }
    messageState.messageTable.loadedCount = kMessageCount;
    copied.clear();
    copyTarget = nullptr;
  }

  void TearDown() override {
    store_.reset();
    target_.reset();
    resetCreateState();
    resetRecordState();
    resetMessageState();
    resetCommandState();
    platform::install(before_);
  }

  StoreHandle& build(int format) {
    store_ = makeStore(files_, kFileName, format);
    return *store_;
  }

  // The bytes of the container file from pos on.
  std::string bytesAt(std::int32_t pos, std::size_t size) const {
    return files_.contents(kFileName).substr(static_cast<std::size_t>(pos), size);
  }

  // Makes the entry at pos current (0: the root); a protected one with its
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

  // createEntry with the default geometry; gives the new position (0 on
  // failure) and frees the node.
  std::int32_t create(const char* path) {
    EntryNode* node = createEntry(*store_, path, 0, 0, 0);
    if (node == nullptr) return 0;
    EXPECT_EQ(node->dirty, 0);
    const std::int32_t pos = node->selfPos;
    flushNode(*store_, node);
    return pos;
  }

  // The create command with the words after the command word.
  void makeEntry(std::vector<std::string> words) {
    words_ = std::move(words);
    std::vector<char*> args;
    for (std::string& word : words_) args.push_back(word.data());
    makeEntryCommand(*store_, args);
  }

  // One index block of live records (format 3, one value each, 13 bytes)
  // for the entry at pos.
  void addRecords(std::int32_t pos, std::vector<std::int32_t> keys) {
    StoreHandle& s = *store_;
    std::string block(8 * 13 + 4, '\0');
    for (std::size_t i = 0; i < keys.size(); ++i) {
      put32(block, i * 13, static_cast<std::uint32_t>(keys[i]));
      block[i * 13 + 4] = 1;
    }
    writeAt(s, block.data(), block.size(), s.fileEnd);
    testing::pokeI32(s, pos + 8, s.fileEnd);
    s.fileEnd += static_cast<std::int32_t>(block.size());
  }

  // Walks the container into a new one, answering the password prompts.
  std::int16_t copyAll() {
    target_ = makeStore(files_, kTargetName, store_->formatVersion);
    copyTarget = target_.get();
    return walkTree(*store_, store_->header.rootEntry, copyEntryInto, target_.get(), true);
  }

  std::int32_t targetPeek(std::int32_t pos) { return peekI32(*target_, pos); }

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
  std::unique_ptr<StoreHandle> target_;
  std::vector<std::string> words_;
};

// ---- Placing and linking ----

TEST_F(Create, FirstEntryBecomesTheRootAndTheNextOnesAreLinkedOnDisk) {
  StoreHandle& s = build(3);
  const std::int32_t first = s.fileEnd;  // 27 + 34
  ASSERT_EQ(first, 61);

  EXPECT_EQ(create("a"), first);
  EXPECT_EQ(s.header.rootEntry, first);
  EXPECT_EQ(bytesAt(first, 74), nodeImage(3, {.selfPos = first, .name = "a"}));

  const std::int32_t second = create("b");
  EXPECT_EQ(second, first + 74);
  EXPECT_EQ(s.header.rootEntry, first);
  EXPECT_EQ(peekI32(s, first + 24), second);  // a's nextPos rewritten in the file
  EXPECT_EQ(bytesAt(second, 74), nodeImage(3, {.selfPos = second, .name = "b"}));

  // A child: the parent's first child, child count and bytes change.
  const std::int32_t child = create("a\\c");
  EXPECT_EQ(child, second + 74);
  EXPECT_EQ(bytesAt(first, 74), nodeImage(3, {.childPos = child,
                                              .byteCount = 74,
                                              .nextPos = second,
                                              .selfPos = first,
                                              .name = "a",
                                              .childCount = 1}));
  EXPECT_EQ(bytesAt(child, 74), nodeImage(3, {.parentPos = first, .selfPos = child, .name = "c"}));
  const std::int32_t child2 = create("\\a\\d");
  EXPECT_EQ(peekI32(s, child + 24), child2);
  EXPECT_EQ(peekI32(s, first + 56), 2);
  EXPECT_EQ(peekI32(s, first + 20), 148);

  EXPECT_EQ(s.header.entryCount, 4);
  EXPECT_EQ(s.header.topLevelCount, 2);
  EXPECT_EQ(s.header.usedBytes, 4 * 74);
  EXPECT_EQ(s.fileEnd, first + 4 * 74);
  EXPECT_TRUE(s.headerDirty());
  EXPECT_EQ(files_.contents(kFileName).size(), static_cast<std::size_t>(s.fileEnd));
}

TEST_F(Create, Format0NodesHaveNoChildCount) {
  StoreHandle& s = build(0);
  const std::int32_t a = create("a");
  const std::int32_t b = create("a\\b");
  EXPECT_EQ(
      bytesAt(a, 55),
      nodeImage(0, {.childPos = b, .byteCount = 55, .selfPos = a, .widthCode = 17, .name = "a"}));
  EXPECT_EQ(bytesAt(b, 55),
            nodeImage(0, {.parentPos = a, .selfPos = b, .widthCode = 17, .name = "b"}));
  EXPECT_EQ(s.fileEnd, 27 + 18 + 2 * 55);
}

TEST_F(Create, SiblingOfTheCurrentEntryIsLinkedInMemory) {
  StoreHandle& s = build(3);
  const std::int32_t a = addEntry(s, 0, "a");
  const std::int32_t b = addEntry(s, a, "b");
  enter(b);

  const std::int32_t c = create("..\\c");
  ASSERT_NE(c, 0);
  EXPECT_EQ(s.currentEntry->selfPos, b);  // still current
  EXPECT_EQ(s.currentEntry->nextPos, c);
  EXPECT_NE(s.currentEntry->dirty & kNodeDirty, 0);
  EXPECT_EQ(peekI32(s, b + 24), 0);  // reaches the file when b is written back
  EXPECT_EQ(peekI32(s, c + 4), a);

  enter(0);
  EXPECT_EQ(peekI32(s, b + 24), c);
}

TEST_F(Create, InsideTheCurrentEntryTheCurrentEntryIsTheDirectory) {
  StoreHandle& s = build(3);
  const std::int32_t a = addEntry(s, 0, "a");
  enter(a);
  const std::int32_t x = create("x");
  EXPECT_EQ(s.currentEntry->childPos, x);
  EXPECT_EQ(s.currentEntry->childCount, 1);
  EXPECT_EQ(s.currentEntry->byteCount, 74);
  EXPECT_EQ(peekI32(s, a + 12), 0);  // not yet written
  EXPECT_EQ(s.header.topLevelCount, 1);
}

// ---- Record geometry ----

TEST_F(Create, StoresTheWidthPerFormat) {
  struct Case {
    int format;
    std::uint8_t width, preAlloc;
    std::uint16_t timeFlag;
    std::uint8_t widthCode, storedPreAlloc, storedTimeFlag;
  };
  const Case cases[] = {
      {2, 20, 0, 0, 25, 8, 0}, {2, 21, 3, 0, 21, 3, 0},      {2, 14, 0, 0, 17, 8, 0},
      {2, 13, 0, 0, 13, 8, 0}, {2, 0, 0, 0, 17, 8, 0},       {2, 200, 0, 1, 25, 8, 1},
      {1, 25, 0, 0, 25, 8, 0}, {1, 18, 0, 0, 25, 8, 0},      {0, 13, 0, 0, 17, 8, 0},
      {0, 21, 0, 0, 25, 8, 0}, {0, 17, 0, 0, 17, 8, 0},      {0, 25, 255, 0, 25, 255, 0},
      {3, 0, 0, 0, 1, 8, 0},   {3, 20, 0, 0x0102, 20, 8, 2}, {3, 127, 0, 0, 127, 8, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " width " << int{c.width});
    StoreHandle& s = build(c.format);
    EntryNode* node = createEntry(s, "e", c.width, c.preAlloc, c.timeFlag);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->widthCode, c.widthCode);
    const std::string image = bytesAt(node->selfPos, s.nodeSize);
    flushNode(s, node);
    EXPECT_EQ(static_cast<std::uint8_t>(image[33]), c.widthCode);
    EXPECT_EQ(static_cast<std::uint8_t>(image[34]), c.storedPreAlloc);
    if (c.format >= 2) {
      EXPECT_EQ(static_cast<std::uint8_t>(image[73]), c.storedTimeFlag);
    }
  }
}

TEST_F(Create, RefusesGeometriesTheRecordLayerCannotHold) {
  struct Case {
    std::uint8_t width, preAlloc;
    std::uint16_t timeFlag;
    bool fits;
  };
  // Format 3: records of 5 + 8 * width bytes (9 + with stamps).
  const Case cases[] = {
      {127, 0, 0, true},                        // 8 * 1021 + 4
      {128, 0, 0, false},                       // more than 127 values
      {255, 1, 0, false},  {127, 64, 0, true},  // 64 * 1021 + 4 = 65348
      {127, 65, 0, false},                      // 66369
      {127, 64, 1, false},                      // 64 * 1025 + 4 = 65604
      {1, 255, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.width} << " x " << int{c.preAlloc});
    StoreHandle& s = build(3);
    EntryNode* node = createEntry(s, "e", c.width, c.preAlloc, c.timeFlag);
    EXPECT_EQ(node != nullptr, c.fits);
    if (!c.fits) {
      EXPECT_EQ(statusCode, 9);
      EXPECT_EQ(s.fileEnd, 61);
      EXPECT_EQ(s.header.entryCount, 0);
      EXPECT_EQ(files_.contents(kFileName).size(), 27u);
    }
    flushNode(s, node);
  }
  // Every geometry of the older formats fits.
  EXPECT_TRUE(entryGeometryFits(2, 25, 255, 1));
}

// ---- Taking over deleted nodes ----

TEST_F(Create, TakesOverAnOldEnoughDeletedNode) {
  struct Case {
    const char* what;
    bool seconds;
    std::uint32_t deletedAt;
    bool reused;
  };
  const Case cases[] = {
      {"seconds, 65536 ago", true, kNow - 65536, true},
      {"seconds, 65535 ago", true, kNow - 65535, false},
      {"seconds, in the future", true, kNow + 10, true},
      {"packed, same date earlier", false, packed(2010, 6, 15, 0, 0, 0), false},
      {"packed, day before same time", false, packed(2010, 6, 15, 13, 45, 30) - 0x10000, true},
      {"packed, day before earlier", false, packed(2010, 6, 14, 9, 0, 0), true},
      {"packed, day before later", false, packed(2010, 6, 14, 14, 0, 0), false},
      {"packed, a month before", false, packed(2010, 5, 15, 23, 0, 0), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreHandle& s = build(2);
    if (!c.seconds) s.flags = static_cast<std::uint8_t>(s.flags & ~kSecondsStampsFlag);
    const std::int32_t x = addEntry(s, 0, "x");
    const std::int32_t old =
        addEntry(s, 0, "old", {.status = kNodeDeleted, .stamp = c.deletedAt, .widthCode = 25});
    const std::int32_t y = addEntry(s, 0, "y");
    const std::int32_t end = s.fileEnd;
    const std::int32_t used = s.header.usedBytes;
    const std::size_t length = files_.contents(kFileName).size();

    const std::int32_t n = create("n");
    const std::uint32_t stamp = c.seconds ? kNow : packed(2010, 6, 15, 13, 45, 30);
    if (c.reused) {
      EXPECT_EQ(n, old);
      EXPECT_EQ(
          bytesAt(old, 74),
          nodeImage(2,
                    {.stamp = stamp, .nextPos = y, .selfPos = old, .widthCode = 17, .name = "n"}));
      EXPECT_EQ(peekI32(s, y + 24), 0);
      // The counters grow as for an appended node; nothing is written there.
      EXPECT_EQ(files_.contents(kFileName).size(), length);
    } else {
      EXPECT_EQ(n, end);
      EXPECT_EQ(peekI32(s, y + 24), end);
      EXPECT_EQ(bytesAt(n, 74),
                nodeImage(2, {.stamp = stamp, .selfPos = n, .widthCode = 17, .name = "n"}));
    }
    EXPECT_EQ(peekI32(s, x + 24), old);
    EXPECT_EQ(s.fileEnd, end + 74);
    EXPECT_EQ(s.header.usedBytes, used + 74);
    EXPECT_EQ(s.header.entryCount, 3);
  }
}

TEST_F(Create, OnlyTheFirstReusableNodeIsTaken) {
  StoreHandle& s = build(3);
  const std::int32_t a = addEntry(s, 0, "a");
  const std::int32_t d1 = addEntry(s, a, "d1", {.status = kNodeDeleted, .stamp = 5});
  const std::int32_t d2 = addEntry(s, a, "d2", {.status = kNodeDeleted, .stamp = 5});
  EXPECT_EQ(create("a\\n"), d1);
  EXPECT_EQ(peekI32(s, d1 + 24), d2);
  EXPECT_EQ(peekI32(s, d1 + 4), a);
  EXPECT_EQ(peekI32(s, a + 56), 1);       // the deleted children were not counted
  EXPECT_EQ(peekI32(s, a + 20), 3 * 74);  // two deleted nodes and the new one
  EXPECT_EQ(create("a\\m"), d2);
}

TEST_F(Create, AChainEndsBeforeANodeThatDoesNotRecordItsPosition) {
  // A link past the end of the file reads a node of zeros (free, stamp 0,
  // position 0): taking it over would write the new node over the head,
  // linking behind it would write far beyond the end.
  StoreHandle& s = build(3);
  const std::int32_t a = addEntry(s, 0, "a");
  testing::pokeI32(s, a + 24, 100000);
  const std::string head = bytesAt(0, 27);
  const std::int32_t n = create("n");
  EXPECT_EQ(n, a + 74);
  EXPECT_EQ(bytesAt(0, 27), head);
  EXPECT_EQ(peekI32(s, a + 24), n);  // linked behind the last real node
  EXPECT_EQ(files_.contents(kFileName).size(), static_cast<std::size_t>(n + 74));
}

// ---- Failures ----

TEST_F(Create, FailuresWriteNothing) {
  StoreHandle& s = build(3);
  addEntry(s, 0, "a");
  addEntry(s, 0, "old", {.status = kNodeDeleted, .stamp = kNow});
  addEntry(s, 0, "abcdefghijklmnopqrs");
  const std::int32_t p = addEntry(s, 0, "p");
  addEntry(s, p, "q");
  protectEntry(s, p, kPassword);
  struct Case {
    const char* path;
    StatusCode status;
  };
  // "p\n" asks the password of p, and none is typed; a name longer than
  // the format keeps is compared as it would be stored, cut.
  const Case cases[] = {
      {nullptr, 9},
      {"", 9},
      {"A", 7},
      {"\\a", 7},
      {"x\\y", 6},
      {"a/b", 9},
      {"a\\", 9},
      {"a\\-x", 9},
      {"..\\x", 6},
      {"p\\n", 5},
      {"p\\q\\n", 6},
      {"a b", 9},
      {"abcdefghijklmnopqrsTUV", 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    const std::string before = files_.contents(kFileName);
    const HeaderRest header = s.header;
    EXPECT_EQ(createEntry(s, c.path, 0, 0, 0), nullptr);
    EXPECT_EQ(statusCode, c.status);
    EXPECT_EQ(files_.contents(kFileName), before);
    EXPECT_EQ(s.header.entryCount, header.entryCount);
    EXPECT_EQ(s.header.topLevelCount, header.topLevelCount);
  }
  // A deleted sibling's name is free.
  EXPECT_NE(create("OLD"), 0);
}

// A protected directory named in the path takes a new child once its
// password is given; the child joins the real chain and the links stay
// encoded.  A name taken in the hidden chain is refused.
TEST_F(Create, AProtectedDirectoryInThePathAsksItsPassword) {
  StoreHandle& s = build(3);
  const std::int32_t p = addEntry(s, 0, "p");
  const std::int32_t q = addEntry(s, p, "q");
  protectEntry(s, p, kPassword);
  for (const char* name : {"p\\q", "p\\n"}) {
    console_.type(kPassword);
    console_.pressKey(KEY_ENTER);
    EntryNode* node = createEntry(s, name, 0, 0, 0);
    if (std::string_view(name) == "p\\q") {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(statusCode, 7);
      continue;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(peekI32(s, q + 24), node->selfPos);
    EXPECT_EQ(node->parentPos, p);
    flushNode(s, node);
  }
  EXPECT_EQ(peekI32(s, p + 12), 0);
  EXPECT_NE(peekI32(s, p + 68), 0);
}

TEST_F(Create, AProtectedCurrentEntryTakesNewChildren) {
  StoreHandle& s = build(3);
  const std::int32_t p = addEntry(s, 0, "p");
  const std::int32_t q = addEntry(s, p, "q");
  protectEntry(s, p, kPassword);
  enter(p, kPassword);
  const std::int32_t n = create("n");
  ASSERT_NE(n, 0);
  EXPECT_EQ(peekI32(s, q + 24), n);
  EXPECT_EQ(peekI32(s, n + 4), p);
  enter(0);
  // Written back with its links still hidden.
  EXPECT_EQ(peekI32(s, p + 12), 0);
  EXPECT_NE(peekI32(s, p + 68), 0);
}

TEST_F(Create, AChainThatLinksBackIsCutWhereItRepeats) {
  StoreHandle& s = build(3);
  const std::int32_t a = addEntry(s, 0, "a");
  const std::int32_t b = addEntry(s, 0, "b");
  testing::pokeI32(s, b + 24, a);
  const std::int32_t n = create("n");
  ASSERT_NE(n, 0);
  EXPECT_EQ(peekI32(s, b + 24), n);
}

// ---- The create command ----

TEST_F(Create, CommandPreparesWidthPreAllocationAndTimeFlag) {
  struct Case {
    int format;
    std::vector<std::string> words;
    std::uint8_t widthCode, preAlloc, timeFlag;
  };
  const Case cases[] = {
      {2, {"e", "-&", "-y"}, 17, 8, 1},   {2, {"e", "-&=1", "-y"}, 17, 8, 1},
      {2, {"e", "-&=2"}, 21, 8, 0},       {2, {"e", "-U=5", "-y"}, 25, 8, 1},
      {2, {"e", "25", "16"}, 25, 16, 0},  {2, {"e", "20"}, 25, 8, 0},
      {2, {"e", "-u=1", "30"}, 13, 8, 0},  // the option wins over the number
      {3, {"e", "5", "3"}, 5, 3, 0},      {3, {"e", "-u=4", "-pre=2", "-y"}, 4, 2, 1},
      {3, {"e", "-y", "9"}, 9, 8, 1},      // the second word left is the width
      {3, {"e", "1", "2", "3"}, 1, 8, 0},  // more words: no numbers read
      // the ends of a byte: 0 is the default, 255 the largest
      {3, {"e", "0", "255"}, 1, 255, 0},  {3, {"e", "-&=127", "-n=63", "-y"}, 127, 63, 1},
      {2, {"e", "255", "-pre=0"}, 25, 8, 0}, {2, {"e", "-&=255"}, 21, 8, 0},
      {3, {"e", "-y=255"}, 1, 8, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << " " << c.words[1]);
    StoreHandle& s = build(c.format);
    const std::int32_t pos = s.fileEnd;
    makeEntry(c.words);
    EXPECT_TRUE(printed().empty());
    ASSERT_EQ(s.header.rootEntry, pos);
    const std::string image = bytesAt(pos, s.nodeSize);
    EXPECT_EQ(static_cast<std::uint8_t>(image[33]), c.widthCode);
    EXPECT_EQ(static_cast<std::uint8_t>(image[34]), c.preAlloc);
    EXPECT_EQ(static_cast<std::uint8_t>(image[73]), c.timeFlag);
    enter(0);
  }
}

// Every number is one byte of the node: one beyond (or a width that would
// wrap to a small one) is refused with the usage, before anything is
// written, never cut to its low byte.
TEST_F(Create, CommandRefusesNumbersBeyondAByte) {
  struct Case {
    int format;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {3, {"e", "300"}},         {3, {"e", "1", "300"}},    {3, {"e", "-n=300"}},
      {3, {"e", "-&=-1"}},       {3, {"e", "-u=256"}},      {3, {"e", "-y=256"}},
      {3, {"e", "-y=-1"}},       {3, {"e", "-pre=70000"}},  {3, {"e", "4294967297"}},
      {3, {"e", "1", "-1"}},     {3, {"e", "-n:300"}},      {2, {"e", "-&=300"}},
      {2, {"e", "300"}},         {0, {"e", "-&=2", "-y=256"}},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const std::string& word : c.words) words += word + " ";
    SCOPED_TRACE(::testing::Message() << "format " << c.format << ": " << words);
    StoreHandle& s = build(c.format);
    const std::int32_t end = s.fileEnd;
    const std::size_t shown = console_.transcript().size();
    statusCode = kStatusOk;
    makeEntry(c.words);
    EXPECT_EQ(statusCode, kStatusNotANumber);
    EXPECT_EQ(s.fileEnd, end);
    EXPECT_EQ(s.header.entryCount, 0);
    EXPECT_TRUE(printed().empty());
    EXPECT_NE(console_.transcript().find("** ", shown), std::string::npos);
  }
}

TEST_F(Create, CommandAtTheRootMakesTheEntryCurrent) {
  StoreHandle& s = build(3);
  makeEntry({"a", "-u=3", "-y"});
  ASSERT_NE(s.currentEntry, nullptr);
  EXPECT_STREQ(s.currentEntry->name, "a");
  EXPECT_EQ(s.currentEntry->recSize, 9 + 3 * 8);  // unpacked
  EXPECT_EQ(s.currentEntry->dirty, 0);

  // Elsewhere the current entry stays.
  makeEntry({"\\b"});
  EXPECT_STREQ(s.currentEntry->name, "a");
  makeEntry({"c"});
  EXPECT_STREQ(s.currentEntry->name, "a");
  EXPECT_EQ(s.currentEntry->childCount, 1);
  EXPECT_EQ(s.header.topLevelCount, 2);
  EXPECT_TRUE(printed().empty());
}

TEST_F(Create, CommandReportsFailuresAfterThePath) {
  StoreHandle& s = build(3);
  addEntry(s, 0, "a");
  makeEntry({"A"});
  makeEntry({"-y"});
  makeEntry({"x", "-u=128"});
  makeEntry({"y", "200", "100"});
  ASSERT_EQ(printed().size(), 4u);
  EXPECT_EQ(printed()[0].text, "M7");
  EXPECT_EQ(printed()[0].preText, "A");
  EXPECT_EQ(printed()[1].text, "M9");
  EXPECT_EQ(printed()[1].preText, "");
  EXPECT_EQ(printed()[2].text, kGeometryTooLargeText);
  EXPECT_EQ(printed()[2].preText, "x");
  EXPECT_EQ(printed()[2].flags, 0);
  EXPECT_EQ(printed()[3].text, kGeometryTooLargeText);
  EXPECT_EQ(statusCode, 9);
  EXPECT_EQ(s.header.entryCount, 1);
  EXPECT_EQ(s.currentEntry, nullptr);
}

// A run of separators counts as one: the name is made, and checked, at the
// level the path names however it is spelt.  A name longer than the
// format keeps is cut before a two-byte character, and checked so.
TEST_F(Create, TheNameIsCheckedWhereItIsMade) {
  StoreHandle& s = build(3);
  const std::int32_t a = addEntry(s, 0, "a");
  const std::string tenGb =
      "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE";
  struct Case {
    std::string path;
    std::int32_t parent;  // -1: refused with 7
  };
  const Case cases[] = {
      {"\\\\a", -1},
      {"//A", -1},
      {"a\\\\x", a},
      {"a\\\\x", -1},
      {"\\a\\x", -1},
      {"\\\\top", 0},
      {"\\\\top", -1},
      {"\\" + tenGb, 0},
      {"\\" + tenGb, -1},
      {"\\" + tenGb.substr(0, 18), -1},
      {"abcdefghijklmnopqrstuvwxyz", 0},
      {"\\\\abcdefghijklmnopqrsXYZ", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const std::int32_t before = s.header.entryCount;
    EntryNode* node = createEntry(s, c.path.c_str(), 0, 0, 0);
    if (c.parent < 0) {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(statusCode, 7);
      EXPECT_EQ(s.header.entryCount, before);
      continue;
    }
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->parentPos, c.parent);
    EXPECT_LE(std::strlen(node->name), 19u);
    flushNode(s, node);
  }
  EntryNode* gb = resolvePath(&s, ("\\" + tenGb).c_str(), false);
  ASSERT_NE(gb, nullptr);
  EXPECT_EQ(std::string(gb->name), tenGb.substr(0, 18));
  releaseNode(s, gb);
}

// ---- The rebuild's per-entry copy ----

TEST_F(Create, RecreatesTheTreeWithItsGeometryAndPasswords) {
  StoreHandle& s = build(3);
  const std::int32_t a = addEntry(s, 0, "a", {.widthCode = 1, .preAlloc = 8});
  addEntry(s, a, "b", {.widthCode = 4, .preAlloc = 3, .timeFlag = 1});
  addEntry(s, 0, "gone", {.status = kNodeDeleted, .stamp = 5});
  const std::int32_t p = addEntry(s, 0, "p", {.widthCode = 1});
  const std::int32_t q = addEntry(s, p, "q", {.widthCode = 1});
  addEntry(s, q, "r", {.widthCode = 1});
  addEntry(s, p, "t", {.widthCode = 1});
  addRecords(a, {7, 9});
  addRecords(q, {1});
  protectEntry(s, p, kPassword);
  createState.copyRecordHook = recordCopyProbe;
  typePassword(kPassword);

  EXPECT_EQ(copyAll(), 0);
  EXPECT_TRUE(printed().empty());
  StoreHandle& t = *target_;
  EXPECT_EQ(t.currentEntry, nullptr);
  EXPECT_EQ(t.header.entryCount, 6);
  EXPECT_EQ(t.header.topLevelCount, 2);
  ASSERT_EQ(copied.size(), 3u);
  EXPECT_EQ(copied[0].key, 7);
  EXPECT_EQ(copied[0].into, "a");
  EXPECT_EQ(copied[2].key, 1);
  EXPECT_EQ(copied[2].into, "q");

  // Copy order: a, b, p, q, r, t, from the end of the new header on.
  const std::int32_t na = 61, nb = na + 74, np = nb + 74, nq = np + 74, nr = nq + 74, nt = nr + 74;
  EXPECT_EQ(t.fileEnd, nt + 74);
  EXPECT_EQ(targetPeek(nb + 4), na);
  EXPECT_EQ(static_cast<std::uint8_t>(files_.contents(kTargetName)[nb + 33]), 4);
  EXPECT_EQ(static_cast<std::uint8_t>(files_.contents(kTargetName)[nb + 34]), 3);
  EXPECT_EQ(static_cast<std::uint8_t>(files_.contents(kTargetName)[nb + 73]), 1);

  // p keeps its password, and its first child is stored hidden under the
  // same key, although it was made after p.
  const PasswordSums sums = passwordSums(kPassword);
  EXPECT_EQ(targetPeek(np + 60), sums.hash);
  EXPECT_EQ(targetPeek(np + 12), 0);
  EXPECT_EQ(targetPeek(np + 8), 0);
  EntryNode key;
  key.passAccum = sums.accum;
  key.passCheck = sums.check;
  EXPECT_EQ(targetPeek(np + 68), nq + linkKey(key));
  EXPECT_EQ(targetPeek(nq + 4), np);
  EXPECT_EQ(targetPeek(nq + 12), nr);  // q itself is not protected
  EXPECT_EQ(targetPeek(nq + 24), nt);
  EXPECT_EQ(targetPeek(nr + 4), nq);
  EXPECT_EQ(targetPeek(np + 56), 2);
  EXPECT_EQ(targetPeek(na + 24), np);
  (void)p;
}

TEST_F(Create, AsksWhetherToGoOnWhenAnEntryCannotBeMade) {
  struct Case {
    char answer;
    std::int16_t result;
  };
  const Case cases[] = {{'y', 0}, {'n', 1}, {'a', 1}, {kAnswerEsc, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    printed().clear();
    StoreHandle& s = build(3);
    const std::int32_t a = addEntry(s, 0, "a");
    const std::int32_t b = addEntry(s, a, "b");
    addEntry(s, a, "c");
    // A name no entry may have, as a damaged file may hold one.
    testing::pokeI32(s, b + 36, 0x00782F78);  // "x/x"
    testing::messageCapture().questionAnswer = c.answer;
    EXPECT_EQ(copyAll(), c.result);
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0].text, "Continue? y/n/Esc");
    EXPECT_EQ(printed()[0].preText, "M9");
    EXPECT_EQ(printed()[0].flags, MSG_WAIT | MSG_NEWLINE);
    // y goes on with c; anything else ends the walk there.
    EXPECT_EQ(target_->header.entryCount, c.answer == 'y' ? 2 : 1);
  }
}

}  // namespace
}  // namespace tv
