// Tests of paths and names on hand-built containers: resolution with "."
// and "..", create mode, letter case, the name rules, record references,
// protected entries met on a path, the change of directory, the reopening
// at the saved entry, damaged chains that link back on themselves, and the
// entry line.
#include "tree/paths.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "store/sibling_index.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/listing.h"

namespace tv {
namespace {

using testing::addEntry;
using testing::EntryOptions;
using testing::makeStore;
using testing::peekI32;
using testing::pokeI32;
using testing::printed;
using testing::protectEntry;
using testing::writeHeaderRest;

constexpr const char* kFileName = "tree.zoz";
constexpr const char* kPassword = "pw";
constexpr const char* kWrongPassword = "pW";
constexpr std::uint32_t kStamp = 1276609531;  // 2010-06-15 13:45:31 UTC
constexpr const char* kStampText = "2010-06-15 13:45:31";

// Ten GB2312 characters (20 bytes), the first nine of them, and the name an
// older version stored of the ten: cut at byte 19, inside the tenth.
constexpr const char kTenGb[] =
    "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE";
constexpr const char kNineGb[] =
    "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5";
constexpr const char kSplitGb[] =
    "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA";

// The tree most tests walk:
//   \old     deleted
//   \ABC
//   \a \a\b \a\b\c \a\d
//   \p       protected by kPassword (formats 2 and 3), holding \p\q
//   \<one GB2312 character>
struct Tree {
  std::int32_t old = 0, abc = 0, a = 0, b = 0, c = 0, d = 0, p = 0, q = 0, gb = 0;
};

class Paths : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetMessageState();
    resetCommandState();
    resetSearchPath();
    testing::captureMessages();
    for (std::size_t i = 0; i < kMessageCount; ++i) {
      messageState.messageTable.entries[i] = "M" + std::to_string(i);
    }
    messageState.messageTable.loadedCount = kMessageCount;
    commandState.commandTexts.entries[TXT_ENTRY_LINE] = "--  %s r%ld b%ld ";
    commandState.commandTexts.entries[TXT_ENTRY_RECORDS] = "c%ld ";
    commandState.commandTexts.loadedCount = kCommandTextCount;
  }

  void TearDown() override {
    store_.reset();
    resetMessageState();
    resetCommandState();
    resetSearchPath();
    platform::install(before_);
  }

  void build(int format) {
    store_ = makeStore(files_, kFileName, format);
    StoreHandle& s = *store_;
    tree_.old = addEntry(s, 0, "old", {.status = kNodeDeleted, .stamp = 100});
    tree_.abc = addEntry(s, 0, "ABC");
    tree_.a = addEntry(s, 0, "a");
    tree_.b = addEntry(s, tree_.a, "b");
    tree_.c = addEntry(s, tree_.b, "c");
    tree_.d = addEntry(s, tree_.a, "d");
    tree_.p = addEntry(s, 0, "p");
    tree_.q = addEntry(s, tree_.p, "q");
    tree_.gb = addEntry(s, 0, "\xC1\xA1");
    if (format >= 2) protectEntry(s, tree_.p, kPassword);
  }

  // Makes the entry at pos current (0: the root), writing back the one
  // that was current.
  void enter(std::int32_t pos) {
    EntryNode* previous = store_->currentEntry;
    store_->currentEntry = nullptr;
    flushNode(*store_, previous);
    if (pos == 0) return;
    EntryNode* node = readNode(*store_, pos);
    ASSERT_NE(node, nullptr);
    unpackNode(*store_, *node);
    store_->currentEntry = node;
  }

  // The full path of a result, "(root)" for the root with success and
  // "(none)" after a failure; releases the node.
  std::string describe(EntryNode* node) {
    if (node == nullptr) return succeeded(statusCode) ? "(root)" : "(none)";
    std::string path = fullPath(*store_, *node);
    releaseNode(*store_, node);
    return path;
  }

  void typePassword(const char* text) {
    console_.type(text);
    console_.pressKey(KEY_ENTER);
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  testing::FixedClock clock_{kStamp};
  testing::FakeEnvironment env_{"/bin/tessaravault", {}};
  platform::Platform before_;
  std::unique_ptr<StoreHandle> store_;
  Tree tree_;
};

// ---- Resolution ----

TEST_F(Paths, ResolvesPathsFromTheCurrentEntry) {
  build(3);
  struct Case {
    std::int32_t Tree::*current;  // null: at the root
    const char* path;
    const char* result;
    StatusCode status;
  };
  const Case cases[] = {
      {&Tree::b, nullptr, "\\a\\b", kStatusOk},
      {&Tree::b, "", "\\a\\b", kStatusOk},
      {&Tree::b, ".", "\\a\\b", kStatusOk},
      {&Tree::b, ".\\c", "\\a\\b\\c", kStatusOk},
      {&Tree::b, "./c", "\\a\\b\\c", kStatusOk},
      {&Tree::b, "C", "\\a\\b\\c", kStatusOk},
      {&Tree::b, "/A/B\\c", "\\a\\b\\c", kStatusOk},
      {&Tree::b, "\\abc", "\\ABC", kStatusOk},
      {&Tree::b, "..", "\\a", kStatusOk},
      {&Tree::b, "..\\d", "\\a\\d", kStatusOk},
      {&Tree::b, "../d", "\\a\\d", kStatusOk},
      {&Tree::b, "...", "(root)", kStatusOk},
      {&Tree::b, "...\\ABC", "\\ABC", kStatusOk},
      {&Tree::b, "....", "(none)", 6},
      {&Tree::b, "..x", "(none)", 6},
      {&Tree::a, "..", "(root)", kStatusOk},
      {nullptr, "..", "(none)", 6},
      {nullptr, "..x", "(none)", 6},
      {nullptr, ".", "(root)", kStatusOk},
      {nullptr, "a", "\\a", kStatusOk},
      // A lone separator and a separator at the end end at the root.
      {&Tree::b, "\\", "(root)", kStatusOk},
      {&Tree::b, "/", "(root)", kStatusOk},
      {&Tree::b, "\\\\", "(root)", kStatusOk},
      {&Tree::b, "c\\", "(root)", kStatusOk},
      {&Tree::b, "c\\/", "(root)", kStatusOk},
      // A run of separators counts as one, after the dots too.
      {&Tree::b, "\\a\\\\b", "\\a\\b", kStatusOk},
      {&Tree::b, "\\\\a", "\\a", kStatusOk},
      {&Tree::b, "/\\a//b\\\\\\c", "\\a\\b\\c", kStatusOk},
      {&Tree::b, "..\\\\d", "\\a\\d", kStatusOk},
      {&Tree::b, ".//c", "\\a\\b\\c", kStatusOk},
      {&Tree::b, "..\\\\", "\\a", kStatusOk},
      {&Tree::b, "\\\\x", "(none)", 6},
      // Names that are not there; "." and ".." inside a path are names.
      {&Tree::b, "x", "(none)", 6},
      {&Tree::b, "b", "(none)", 6},
      {&Tree::b, ".x", "(none)", 6},
      {&Tree::b, "\\a\\x\\b", "(none)", 6},
      {&Tree::b, "\\a\\..", "(none)", 6},
      {&Tree::b, "\\a\\.\\b", "(none)", 6},
      {nullptr, "old", "(none)", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path != nullptr ? c.path : "(null)");
    enter(c.current != nullptr ? tree_.*c.current : 0);
    EntryNode* node = resolvePath(store_.get(), c.path, false);
    EXPECT_EQ(statusCode, c.status);
    EXPECT_EQ(describe(node), c.result);
  }
  EXPECT_TRUE(printed().empty());
}

TEST_F(Paths, ResolvesTheDirectoryForANewName) {
  build(3);
  struct Case {
    std::int32_t Tree::*current;
    const char* path;
    const char* result;
    StatusCode status;
  };
  const Case cases[] = {
      // One absolute component goes to the top level, whatever is current.
      {&Tree::b, "\\x", "(root)", kStatusOk},
      {&Tree::b, "/x", "(root)", kStatusOk},
      {&Tree::b, "x", "\\a\\b", kStatusOk},
      {&Tree::b, "\\a\\x", "\\a", kStatusOk},
      {&Tree::b, "..\\x", "\\a", kStatusOk},
      {nullptr, "x", "(root)", kStatusOk},
      // A slash separates too; the name after the last backslash ("a/x")
      // is refused later by the name check.
      {nullptr, "a/x", "\\a", kStatusOk},
      // A run of separators counts as one: the name is checked where it
      // is made.  An empty last component gives the directory reached.
      {&Tree::b, "\\a\\\\x", "\\a", kStatusOk},
      {&Tree::b, "\\\\x", "(root)", kStatusOk},
      {&Tree::b, "..\\\\x", "\\a", kStatusOk},
      {&Tree::b, "\\\\a", "(none)", 7},
      {&Tree::b, "\\a\\\\b", "(none)", 7},
      {&Tree::b, "\\a//d", "(none)", 7},
      {&Tree::b, "c\\", "\\a\\b\\c", kStatusOk},
      {&Tree::b, "c\\\\", "\\a\\b\\c", kStatusOk},
      {&Tree::b, "c", "(none)", 7},
      {&Tree::b, "\\abc", "(none)", 7},
      {&Tree::b, "..", "\\a", kStatusOk},  // nothing left after the dots
      {&Tree::b, "x\\y", "(none)", 6},
      {nullptr, "..\\x", "(none)", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    enter(c.current != nullptr ? tree_.*c.current : 0);
    EntryNode* node = resolvePath(store_.get(), c.path, true);
    EXPECT_EQ(statusCode, c.status);
    EXPECT_EQ(describe(node), c.result);
  }
  EXPECT_TRUE(printed().empty());
}

TEST_F(Paths, NeedsAnOpenContainer) {
  EXPECT_EQ(resolvePath(nullptr, "a", false), nullptr);
  EXPECT_EQ(statusCode, 2);
  EXPECT_EQ(openPath(nullptr, "a"), nullptr);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "M2");
  EXPECT_EQ(printed()[0].preText, "a");
}

TEST_F(Paths, OpenPathReportsAFailureWithThePath) {
  build(3);
  EXPECT_EQ(openPath(store_.get(), "\\a\\zz"), nullptr);
  EXPECT_EQ(statusCode, 6);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "M6");
  EXPECT_EQ(printed()[0].preText, "\\a\\zz");

  // The root is no failure.
  printed().clear();
  EXPECT_EQ(openPath(store_.get(), "\\"), nullptr);
  EXPECT_EQ(statusCode, kStatusOk);
  EXPECT_TRUE(printed().empty());

  // The node comes back unpacked.
  EntryNode* node = openPath(store_.get(), "a\\b");
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->recSize, 13);
  releaseNode(*store_, node);
}

// ---- Sibling chains and names ----

TEST_F(Paths, ChainSearchSeesLiveEntriesOnly) {
  build(3);
  StoreHandle& s = *store_;
  // A lone separator takes the first live node, passing over "old".
  EntryNode* first = findInChain(s, "\\", s.header.rootEntry);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->selfPos, tree_.abc);
  releaseNode(s, first);
  EXPECT_EQ(findInChain(s, "old", s.header.rootEntry), nullptr);
  EXPECT_EQ(findInChain(s, "a", 0), nullptr);

  // Only ASCII letters fold: 0xC1 and 0xE1 differ like 'A' and 'a'.
  EXPECT_EQ(describe(resolvePath(&s, "\\\xC1\xA1", false)), "\\\xC1\xA1");
  EXPECT_EQ(resolvePath(&s, "\\\xE1\xA1", false), nullptr);
  EXPECT_EQ(statusCode, 6);
}

// A name typed longer than the format keeps finds the entry md made of it,
// and a name an older version stored cut inside a character is found by
// the name it was made from.
TEST_F(Paths, LooksNamesUpCutAsTheyAreStored) {
  for (int format : {0, 3}) {
    SCOPED_TRACE(format);
    store_ = makeStore(files_, kFileName, format);
    StoreHandle& s = *store_;
    const std::size_t capacity = nameCapacity(format);
    const std::string letters = "abcdefghijklmnopqrstuvwxyz";
    const std::int32_t longName = addEntry(s, 0, letters.substr(0, capacity).c_str());
    const std::int32_t split = addEntry(s, 0, std::string(kSplitGb, capacity).c_str());
    const std::string typed = "\\" + letters;
    const std::string typedGb = std::string("\\") + kTenGb;

    EntryNode* node = resolvePath(&s, typed.c_str(), false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->selfPos, longName);
    releaseNode(s, node);
    EXPECT_EQ(resolvePath(&s, typed.c_str(), true), nullptr);
    EXPECT_EQ(statusCode, 7);

    // Format 3 keeps 19 bytes: the tenth character is split there, so the
    // stored name is found by the byte cut.  Format 0 keeps 18: the name
    // is the nine characters whole, found either way.
    node = resolvePath(&s, typedGb.c_str(), false);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->selfPos, split);
    releaseNode(s, node);
    EXPECT_EQ(resolvePath(&s, typedGb.c_str(), true), nullptr);
    EXPECT_EQ(statusCode, 7);
    if (format == 3) {
      // The name as it is stored now is found first.
      const std::int32_t whole = addEntry(s, 0, kNineGb);
      dropSiblingIndex(s, s.header.rootEntry);  // written past it
      node = resolvePath(&s, typedGb.c_str(), false);
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(node->selfPos, whole);
      releaseNode(s, node);
    }
    // A name that differs within what is kept is another name.
    EXPECT_EQ(resolvePath(&s, "\\abcdefghijklmnopqXstuvwxyz", false), nullptr);
    EXPECT_EQ(statusCode, 6);
  }
}

TEST_F(Paths, FindsOnlyEntriesDeletedSinceTheOpen) {
  build(3);
  StoreHandle& s = *store_;
  // "old" was deleted before the container was opened: its stamp, later
  // than the last write or not, does not make it this session's.
  for (std::uint32_t lastWritten : {0u, 99u, 100u, 0x80000000u}) {
    s.header.lastWritten = lastWritten;
    EXPECT_EQ(findDeleted(s, s.header.rootEntry), nullptr);
  }
  // Deleted here, in the second of the last write: found.
  s.header.lastWritten = 100;
  s.deletedHere.note(tree_.old, 100);
  EntryNode* node = findDeleted(s, s.header.rootEntry);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->selfPos, tree_.old);
  releaseNode(s, node);
  // A live entry at a position deleted here is not offered.
  s.deletedHere.note(tree_.abc, 100);
  s.deletedHere.forget(tree_.old);
  EXPECT_EQ(findDeleted(s, s.header.rootEntry), nullptr);
}

TEST_F(Paths, ChecksNames) {
  struct Case {
    const char* text;
    std::size_t capacity;
    const char* stored;  // null: refused with 9
  };
  const Case cases[] = {
      {"abc", 19, "abc"},
      {"a.b-c", 19, "a.b-c"},
      {"a.", 19, "a."},
      {"\xD6\xD0\xCE\xC4", 19, "\xD6\xD0\xCE\xC4"},
      {"abcdefghijklmnopqrstuvwxy", 19, "abcdefghijklmnopqrs"},
      {"abcdefghijklmnopqrstuvwxy", 18, "abcdefghijklmnopqr"},
      // A two-byte character that does not fit whole is left out.
      {kTenGb, 19, kNineGb},
      {kTenGb, 18, kNineGb},
      {"a\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE", 19,
       "a\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5"},
      {"abcdefghijklmnopqr\xCA\xAE", 19, "abcdefghijklmnopqr"},
      {"abcdefghijklmnopq\xCA\xAE", 19, "abcdefghijklmnopq\xCA\xAE"},
      {"", 19, nullptr},
      {nullptr, 19, nullptr},
      {"-a", 19, nullptr},
      {".a", 19, nullptr},
      {"a..b", 19, nullptr},
      {"ab..", 19, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    char field[21] = "keep";
    statusCode = kStatusOk;
    EXPECT_EQ(checkName(field, c.text, c.capacity), c.stored != nullptr);
    EXPECT_STREQ(field, c.stored != nullptr ? c.stored : "keep");
    EXPECT_EQ(statusCode, c.stored != nullptr ? kStatusOk : 9);
  }
  // Every listed character is refused anywhere in a name.
  const char forbidden[] = "\\/;,*\t\n\r\x1A ?:\"'[]=<>";
  ASSERT_EQ(std::strlen(forbidden), 19u);
  for (char ch : std::string(forbidden)) {
    SCOPED_TRACE(static_cast<int>(ch));
    char field[21] = "keep";
    const char text[] = {'a', ch, 'b', '\0'};
    EXPECT_FALSE(checkName(field, text, 19));
    EXPECT_STREQ(field, "keep");
  }
}

// ---- Record references ----

TEST_F(Paths, ParsesRecordReferences) {
  build(3);
  struct Case {
    std::int32_t Tree::*current;
    const char* text;
    const char* entry;
    std::int32_t number;  // kUnchanged: not set
    StatusCode status;
  };
  constexpr std::int32_t kUnchanged = -999;
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const Case cases[] = {
      {&Tree::a, "7", "\\a", 7, kStatusOk},
      {&Tree::a, "-12", "\\a", -12, kStatusOk},
      {&Tree::a, "+5", "\\a", 5, kStatusOk},
      {&Tree::a, "5-3", "\\a", 5, kStatusOk},
      {&Tree::a, "7 x", "\\a", 7, kStatusOk},
      // a key beyond 32 bits is refused, never held at the limit: one below,
      // at and one above each 32-bit limit, and digits past any width
      {&Tree::a, "99999999999", "\\a", kUnchanged, kStatusKeyRange},
      {&Tree::a, "-99999999999", "\\a", kUnchanged, kStatusKeyRange},
      {&Tree::a, "2147483646", "\\a", kMax - 1, kStatusOk},
      {&Tree::a, "2147483647", "\\a", kMax, kStatusOk},
      {&Tree::a, "2147483648", "\\a", kUnchanged, kStatusKeyRange},
      {&Tree::a, "-2147483647", "\\a", kMin + 1, kStatusOk},
      {&Tree::a, "-2147483648", "\\a", kMin, kStatusOk},
      {&Tree::a, "-2147483649", "\\a", kUnchanged, kStatusKeyRange},
      {&Tree::a, "123456789012345678901234567890", "\\a", kUnchanged, kStatusKeyRange},
      {&Tree::a, "2147483648 x", "\\a", kUnchanged, kStatusKeyRange},
      {nullptr, "a\\b\\-2147483648", "\\a\\b", kMin, kStatusOk},
      {nullptr, "a\\b\\-2147483649", "\\a\\b", kUnchanged, kStatusKeyRange},
      {&Tree::a, "0000000000000000000000000042", "\\a", 42, kStatusOk},
      {&Tree::a, "-", "\\a", 0, kStatusOk},  // a sign alone reads as 0
      {&Tree::a, "+", "\\a", 0, kStatusOk},
      {&Tree::a, "", "\\a", kUnchanged, kStatusOk},
      {&Tree::a, nullptr, "\\a", kUnchanged, kStatusOk},
      {nullptr, "a\\", "\\a", 0, kStatusOk},  // an empty number part reads as 0
      {nullptr, "7", "(root)", 7, kStatusOk},
      {nullptr, "a\\b\\7", "\\a\\b", 7, kStatusOk},
      {&Tree::a, "b\\7", "\\a\\b", 7, kStatusOk},
      {&Tree::a, "\\ABC\\7", "\\ABC", 7, kStatusOk},
      {&Tree::a, "\\7", "\\a", 7, kStatusOk},  // an empty entry part is the current entry
      {nullptr, "a\\b\\x7", "\\a\\b", kUnchanged, 11},
      {&Tree::a, "x7", "\\a", kUnchanged, 21},
      {&Tree::a, "b/7", "\\a", kUnchanged, 21},  // a slash does not separate the number
      {&Tree::a, "\\a\\zz\\7", "(none)", kUnchanged, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    enter(c.current != nullptr ? tree_.*c.current : 0);
    std::int32_t number = kUnchanged;
    EntryNode* entry = parseRecordRef(store_.get(), c.text, number);
    EXPECT_EQ(statusCode, c.status);
    EXPECT_EQ(number, c.number);
    if (entry == nullptr) {
      EXPECT_STREQ(c.entry, succeeded(statusCode) ? "(root)" : "(none)");
    } else {
      EXPECT_EQ(fullPath(*store_, *entry), c.entry);
      releaseNode(*store_, entry);
    }
  }
  // Only the unresolved path was reported, with the entry part as subject.
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].preText, "\\a\\zz");
}

// ---- Protected entries ----

TEST_F(Paths, ChildrenOfAProtectedEntryAreHiddenOnAPath) {
  build(3);
  EXPECT_EQ(resolvePath(store_.get(), "\\p\\q", false), nullptr);
  EXPECT_EQ(statusCode, 6);
  EXPECT_EQ(openPath(store_.get(), "p\\q"), nullptr);
  EXPECT_EQ(statusCode, 6);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "M6");
  EXPECT_EQ(console_.pendingKeys(), 0u);
  EXPECT_EQ(console_.readsPastEnd(), 0);  // nothing was asked
}

TEST_F(Paths, OpenPathAsksThePasswordOfTheNamedEntry) {
  build(3);
  struct Case {
    const char* label;
    const char* typed;  // null: Esc
    bool opens;
  };
  const Case cases[] = {
      {"right", kPassword, true},
      {"wrong", kWrongPassword, false},
      {"escape", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    printed().clear();
    if (c.typed != nullptr) {
      typePassword(c.typed);
    } else {
      console_.pressKey(KEY_ESC);
    }
    EntryNode* node = openPath(store_.get(), "\\p");
    EXPECT_EQ(console_.pendingKeys(), 0u);
    if (c.opens) {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(statusCode, kStatusOk);
      EXPECT_EQ(node->childPos, tree_.q);  // the link was decoded
      EXPECT_TRUE(printed().empty());
      releaseNode(*store_, node);
    } else {
      EXPECT_EQ(node, nullptr);
      EXPECT_EQ(statusCode, 5);
      // The check's own message, nothing after it.
      ASSERT_EQ(printed().size(), 1u);
      EXPECT_EQ(printed()[0].text, "Incorrect password !\n");
    }
  }
  // A protected entry passed by in the middle of a path is not asked for.
  EXPECT_EQ(openPath(store_.get(), "\\p\\q"), nullptr);
  EXPECT_EQ(console_.readsPastEnd(), 0);
}

TEST_F(Paths, TheUnlockedCurrentEntryShowsItsChildren) {
  build(3);
  typePassword(kPassword);
  changeDirectory(store_.get(), "\\p");
  ASSERT_NE(store_->currentEntry, nullptr);
  EXPECT_EQ(store_->currentEntry->selfPos, tree_.p);

  // Relative and absolute paths now pass through it without asking.
  EXPECT_EQ(describe(resolvePath(store_.get(), "q", false)), "\\p\\q");
  EXPECT_EQ(describe(openPath(store_.get(), "\\p\\q")), "\\p\\q");
  EXPECT_EQ(describe(openPath(store_.get(), "\\p")), "\\p");
  EXPECT_EQ(console_.readsPastEnd(), 0);

  // Leaving it drops the password: coming back by ".." asks again (here
  // the input has ended, which cancels the prompt).
  changeDirectory(store_.get(), "q");
  ASSERT_NE(store_->currentEntry, nullptr);
  EXPECT_EQ(store_->currentEntry->selfPos, tree_.q);
  changeDirectory(store_.get(), "..");
  EXPECT_EQ(statusCode, 5);
  EXPECT_GT(console_.readsPastEnd(), 0);
  ASSERT_NE(store_->currentEntry, nullptr);
  EXPECT_EQ(store_->currentEntry->selfPos, tree_.q);
}

// ---- Change of directory ----

TEST_F(Paths, ChangeDirectoryShowsTheNewEntry) {
  build(3);
  changeDirectory(store_.get(), "\\a\\b");
  ASSERT_NE(store_->currentEntry, nullptr);
  EXPECT_EQ(store_->currentEntry->selfPos, tree_.b);
  EXPECT_EQ(console_.transcript(), "\\a\\b r0 b74 c1\n");

  // Without a path the same entry's line is shown again.
  EntryNode* current = store_->currentEntry;
  changeDirectory(store_.get(), nullptr);
  EXPECT_EQ(store_->currentEntry, current);
  changeDirectory(store_.get(), ".");
  EXPECT_EQ(store_->currentEntry, current);
  EXPECT_EQ(console_.transcript(), "\\a\\b r0 b74 c1\n\\a\\b r0 b74 c1\n\\a\\b r0 b74 c1\n");

  // The root shows nothing.
  changeDirectory(store_.get(), "\\");
  EXPECT_EQ(store_->currentEntry, nullptr);
  EXPECT_EQ(console_.transcript(), "\\a\\b r0 b74 c1\n\\a\\b r0 b74 c1\n\\a\\b r0 b74 c1\n");
}

TEST_F(Paths, ChangeDirectoryWritesBackTheEntryItLeaves) {
  build(3);
  changeDirectory(store_.get(), "\\a");
  ASSERT_NE(store_->currentEntry, nullptr);
  store_->currentEntry->recordCount = 5;
  store_->currentEntry->dirty |= kNodeDirty;
  EXPECT_EQ(peekI32(*store_, tree_.a + testing::kNodeRecordCountAt), 0);

  // A failed change keeps it as it is.
  changeDirectory(store_.get(), "\\zz");
  EXPECT_EQ(statusCode, 6);
  ASSERT_NE(store_->currentEntry, nullptr);
  EXPECT_EQ(store_->currentEntry->selfPos, tree_.a);
  EXPECT_EQ(peekI32(*store_, tree_.a + testing::kNodeRecordCountAt), 0);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].preText, "\\zz");

  changeDirectory(store_.get(), "\\ABC");
  ASSERT_NE(store_->currentEntry, nullptr);
  EXPECT_EQ(store_->currentEntry->selfPos, tree_.abc);
  EXPECT_EQ(peekI32(*store_, tree_.a + testing::kNodeRecordCountAt), 5);
}

// ---- Ancestors ----

TEST_F(Paths, WalksAncestors) {
  build(3);
  StoreHandle& s = *store_;
  enter(tree_.b);  // an ancestor that is the current entry is read in place
  EntryNode* c = readNode(s, tree_.c);
  EntryNode* a = readNode(s, tree_.a);
  EntryNode* abc = readNode(s, tree_.abc);
  EntryNode* q = readNode(s, tree_.q);
  EntryNode* p = readNode(s, tree_.p);
  ASSERT_TRUE(c && a && abc && q && p);

  EXPECT_EQ(fullPath(s, *c), "\\a\\b\\c");
  EXPECT_EQ(fullPath(s, *abc), "\\ABC");
  // Into a text kept from before: whatever it held goes.
  std::string path = "a text longer than any path here";
  fullPath(s, *c, path);
  EXPECT_EQ(path, "\\a\\b\\c");
  fullPath(s, *abc, path);
  EXPECT_EQ(path, "\\ABC");
  fullPath(s, *s.currentEntry, path);
  EXPECT_EQ(path, "\\a\\b");
  EXPECT_TRUE(pathIsName(*abc));
  EXPECT_TRUE(pathIsName(*a));
  EXPECT_FALSE(pathIsName(*c));
  EXPECT_FALSE(pathIsName(*q));
  EXPECT_TRUE(pathIsOpen(s, *c));
  EXPECT_FALSE(pathIsOpen(s, *p));
  EXPECT_FALSE(pathIsOpen(s, *q));

  EXPECT_TRUE(isAncestorOrSelf(s, a, c));
  EXPECT_TRUE(isAncestorOrSelf(s, s.currentEntry, c));
  EXPECT_TRUE(isAncestorOrSelf(s, c, c));
  EXPECT_FALSE(isAncestorOrSelf(s, c, a));
  EXPECT_FALSE(isAncestorOrSelf(s, abc, c));
  EXPECT_FALSE(isAncestorOrSelf(s, nullptr, c));
  EXPECT_FALSE(isAncestorOrSelf(s, a, nullptr));
  for (EntryNode* node : {c, a, abc, q, p}) releaseNode(s, node);
}

// ---- Damaged files ----

TEST_F(Paths, ACyclicSiblingChainEnds) {
  build(3);
  StoreHandle& s = *store_;
  // The last top-level node links back to the first, a\d to itself.
  pokeI32(s, tree_.gb + testing::kNodeNextAt, tree_.old);
  pokeI32(s, tree_.d + testing::kNodeNextAt, tree_.d);
  s.header.lastWritten = 1000;  // "old" is no longer restorable
  EXPECT_EQ(findInChain(s, "zz", s.header.rootEntry), nullptr);
  EXPECT_EQ(findDeleted(s, tree_.abc), nullptr);
  EXPECT_EQ(resolvePath(&s, "\\zz", false), nullptr);
  EXPECT_EQ(statusCode, 6);
  EXPECT_EQ(resolvePath(&s, "\\a\\zz", false), nullptr);
  EXPECT_EQ(statusCode, 6);
  EXPECT_EQ(describe(resolvePath(&s, "\\a\\zz", true)), "\\a");
  EXPECT_EQ(describe(resolvePath(&s, "\\a\\d", false)), "\\a\\d");
}

TEST_F(Paths, ACyclicParentChainEnds) {
  build(3);
  StoreHandle& s = *store_;
  // a's parent is c, c's is b, b's is a; p is its own parent.
  pokeI32(s, tree_.a + testing::kNodeParentAt, tree_.c);
  pokeI32(s, tree_.p + testing::kNodeParentAt, tree_.p);
  EntryNode* c = readNode(s, tree_.c);
  EntryNode* abc = readNode(s, tree_.abc);
  EntryNode* q = readNode(s, tree_.q);
  ASSERT_TRUE(c && abc && q);
  EXPECT_EQ(fullPath(s, *c), "\\a\\b\\c");
  EXPECT_EQ(fullPath(s, *q), "\\p\\q");
  EntryNode* p = readNode(s, tree_.p);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(pathIsName(*p));  // its own parent: the walk stops at once
  EXPECT_EQ(fullPath(s, *p), "\\p");
  releaseNode(s, p);
  EXPECT_TRUE(pathIsOpen(s, *c));
  EXPECT_FALSE(pathIsOpen(s, *q));
  EXPECT_FALSE(isAncestorOrSelf(s, abc, c));
  EXPECT_FALSE(isAncestorOrSelf(s, abc, q));
  for (EntryNode* node : {c, abc, q}) releaseNode(s, node);
}

// ---- Reopening ----

TEST_F(Paths, ReopensAtTheSavedEntryUnlessItIsProtected) {
  struct Case {
    const char* label;
    std::int32_t Tree::*saved;  // null: a position past the end of the file
    bool restored;
  };
  const Case cases[] = {
      {"open entry", &Tree::c, true},
      {"protected entry", &Tree::p, false},
      {"inside a protected entry", &Tree::q, false},
      {"deleted entry", &Tree::old, false},
      {"past the end", nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    build(3);
    const std::int32_t saved = c.saved != nullptr ? tree_.*c.saved : store_->fileEnd + 100;
    store_->header.currentEntryPos = saved;
    writeHeaderRest(*store_);
    store_.reset();
    store_ = openContainerAt(kFileName, true);
    ASSERT_NE(store_, nullptr);
    if (c.restored) {
      ASSERT_NE(store_->currentEntry, nullptr);
      EXPECT_EQ(store_->currentEntry->selfPos, saved);
      EXPECT_EQ(store_->currentEntry->recSize, 13);  // unpacked
    } else {
      EXPECT_EQ(store_->currentEntry, nullptr);
    }
  }
  EXPECT_EQ(console_.readsPastEnd(), 0);  // no password was asked

  store_.reset();
  EXPECT_EQ(openContainerAt("missing.zoz", false), nullptr);
}

// ---- The entry line ----

using Listing = Paths;

TEST_F(Listing, PrintsTheEntryLine) {
  struct Case {
    int format;
    std::size_t skip;
    const char* line;
  };
  const std::string stamp = kStampText;
  const Case cases[] = {
      {0, 4, "\\dir\\leaf r3 b120 "},
      {0, 2, "  \\dir\\leaf r3 b120 "},
      {0, 0, "--  leaf r3 b120 "},
      {3, 4, "\\dir\\leaf r3 b120 c0 "},
      {3, 2, "  \\dir\\leaf r3 b120 c0 "},
      {3, 40, "c0 "},  // a skip past the text prints none of it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.skip));
    store_ = makeStore(files_, kFileName, c.format);
    const std::int32_t dir = addEntry(*store_, 0, "dir");
    const std::int32_t leaf =
        addEntry(*store_, dir, "leaf", {.stamp = kStamp, .recordCount = 3, .byteCount = 120});
    EntryNode* node = readNode(*store_, leaf);
    ASSERT_NE(node, nullptr);
    const std::size_t before = console_.transcript().size();
    console_.write("x");
    printEntryLine(*store_, node, c.skip);
    EXPECT_EQ(console_.transcript().substr(before), "x\n" + std::string(c.line) + stamp + "\n");
    releaseNode(*store_, node);
  }
}

TEST_F(Listing, PrintsNothingForTheRootOrAnEntryThatIsNotLive) {
  build(3);
  EntryNode* old = readNode(*store_, tree_.old);
  ASSERT_NE(old, nullptr);
  console_.write("x");
  printEntryLine(*store_, nullptr, 4);
  printEntryLine(*store_, old, 4);
  EXPECT_EQ(console_.transcript(), "x");
  releaseNode(*store_, old);
}

}  // namespace
}  // namespace tv
