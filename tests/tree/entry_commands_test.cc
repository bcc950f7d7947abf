// Tests of renaming, deleting, restoring and moving entries and of copying
// a record, on hand-built containers.  After every change of the tree the
// counters of the header and of every live node are checked against a walk
// of the file bytes done here by the layout alone, and the shape of the
// tree is read back the same way.
#include "tree/entry_commands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <unordered_set>
#include <vector>

#include "console/keys.h"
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
#include "tree/password.h"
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
using testing::pokeI32;
using testing::printed;
using testing::protectEntry;
using testing::writeHeaderRest;

constexpr const char* kFileName = "tree.zoz";
constexpr const char* kPassword = "pw";
constexpr std::uint32_t kStamp = 1276609531;  // 2010-06-15 13:45:31 UTC

// ---- Reading the file by the layout ----

// Header rest at 27; node fields at these offsets from the node.
constexpr int kRoot = 27, kTotalRecords = 35, kEntryCount = 39, kTopLevel = 43;
constexpr int kData = 8, kChild = 12, kRecords = 16, kNext = 24, kWidth = 33, kSlots = 34,
              kStatus = 35, kName = 36, kChildCount = 56, kPassHash = 60, kTimeFlag = 73;

// What the file holds: the shape of the tree (names, "~" before a deleted
// entry, children in brackets), and every counter that does not agree with
// the walk.  Counted are the live entries that the program reaches: live,
// with live ancestors, and not below a protected entry (whose links, like
// its records, are hidden).
struct FileState {
  std::string shape;
  std::string faults;
};

class FileReader {
 public:
  explicit FileReader(const std::string& bytes) : bytes_(bytes), format_(byteAt(bytes, 24)) {}

  FileState read() {
    FileState state;
    const int topLevel = chain(i32At(bytes_, kRoot), state.shape, true, state.faults);
    if (i32At(bytes_, kEntryCount) != entries_) state.faults += "entryCount ";
    if ((i32At(bytes_, kTopLevel) & 0xFFFF) != topLevel) state.faults += "topLevelCount ";
    if (i32At(bytes_, kTotalRecords) != records_) state.faults += "totalRecords ";
    return state;
  }

 private:
  std::string name(std::int32_t pos) const {
    std::string text;
    for (int i = 0; i < (format_ == 0 ? 18 : 19) && byteAt(bytes_, pos + kName + i) != 0; ++i) {
      text += static_cast<char>(byteAt(bytes_, pos + kName + i));
    }
    return text;
  }

  // Live slots of the node's blocks; a slot's state is the last byte of
  // its header (9 bytes when stamped, else 5).
  int liveSlots(std::int32_t pos) const {
    const int width = byteAt(bytes_, pos + kWidth);
    const int slots = byteAt(bytes_, pos + kSlots);
    const int header = format_ == 3 ? (byteAt(bytes_, pos + kTimeFlag) != 0 ? 9 : 5)
                                    : ((width - 5) % 8 != 0 ? 9 : 5);
    const int size = format_ == 3 ? header + 8 * width : width;
    int live = 0;
    for (std::int32_t block = i32At(bytes_, pos + kData); block > 0;) {
      for (int i = 0; i < slots; ++i) live += byteAt(bytes_, block + i * size + header - 1) == 1;
      const std::int32_t next = i32At(bytes_, block + std::int64_t{slots} * size);
      block = next > block ? next : 0;
    }
    return live;
  }

  // Walks one chain and what lies below it; gives its live entries.
  int chain(std::int32_t head, std::string& shape, bool reached, std::string& faults) {
    int live = 0;
    for (std::int32_t pos = head; pos > 0 && seen_.insert(pos).second;
         pos = i32At(bytes_, pos + kNext)) {
      const int status = byteAt(bytes_, pos + kStatus);
      if (status == 0) continue;
      const bool isLive = status == 1;
      const bool hidden = format_ >= 2 && i32At(bytes_, pos + kPassHash) != 0;
      if (!shape.empty() && shape.back() != '(') shape += ' ';
      shape += (isLive ? "" : "~") + name(pos);
      std::string below;
      const int children =
          hidden ? 0 : chain(i32At(bytes_, pos + kChild), below, reached && isLive, faults);
      if (!below.empty()) shape += "(" + below + ")";
      if (!isLive) continue;
      ++live;
      if (reached) ++entries_;
      if (hidden) {
        // Its records are hidden too: only its own count can tell.
        if (reached) records_ += i32At(bytes_, pos + kRecords);
        continue;
      }
      const int slots = liveSlots(pos);
      if (reached) records_ += slots;
      if (i32At(bytes_, pos + kRecords) != slots) faults += name(pos) + ".recordCount ";
      if (format_ >= 1 && i32At(bytes_, pos + kChildCount) != children) {
        faults += name(pos) + ".childCount ";
      }
    }
    return live;
  }

  const std::string& bytes_;
  int format_;
  int entries_ = 0;
  int records_ = 0;
  std::unordered_set<std::int32_t> seen_;
};

FileState readFile(const std::string& bytes) { return FileReader(bytes).read(); }

// ---- The fixture ----

// The tree most tests use (records in brackets):
//   \a [2]   \a\b [1]   \a\b\c [1]   \a\d
//   \e
//   \f
struct Tree {
  std::int32_t a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
};

const char* const kShape = "a(b(c) d) e f";

class EntryCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetMessageState();
    resetCommandState();
    resetRecordState();
    resetSearchPath();
    testing::captureMessages();
    messageCapture().questionAnswer = 'y';  // every question
    for (std::size_t i = 0; i < kMessageCount; ++i) {
      messageState.messageTable.entries[i] = "M" + std::to_string(i);
    }
    messageState.messageTable.entries[4] = "M4 %ld";
    messageState.messageTable.loadedCount = kMessageCount;
    for (std::size_t i = 0; i < kCommandTextCount; ++i) {
      commandState.commandTexts.entries[i] = "T" + std::to_string(i);
    }
    commandState.commandTexts.entries[TXT_RESTORED] = "R:%s|";
    commandState.commandTexts.loadedCount = kCommandTextCount;
  }

  void TearDown() override {
    if (store_) closeContainer(std::move(store_), nullptr);
    resetMessageState();
    resetCommandState();
    resetRecordState();
    resetSearchPath();
    platform::install(before_);
  }

  void build(int format = 3) {
    if (store_) closeContainer(std::move(store_), nullptr);
    store_ = makeStore(files_, kFileName, format);
    StoreHandle& s = *store_;
    tree_.a = addEntry(s, 0, "a");
    tree_.b = addEntry(s, tree_.a, "b");
    tree_.c = addEntry(s, tree_.b, "c");
    tree_.d = addEntry(s, tree_.a, "d");
    tree_.e = addEntry(s, 0, "e");
    tree_.f = addEntry(s, 0, "f");
    put(tree_.a, 1, "one");
    put(tree_.a, 2, "two");
    put(tree_.b, 1, "bee");
    put(tree_.c, 1, "sea");
    clock_.set(kStamp + 60);  // later than the file's last save
    (void)output();
    printed().clear();
  }

  // Stores a one-value record into the entry at pos.
  void put(std::int32_t pos, std::int32_t key, const char* text) {
    EntryNode* node = readNode(*store_, pos);
    unpackNode(*store_, *node);
    Value value;
    value.data = text;
    EXPECT_TRUE(putRecord(*store_, *node, key, std::span(&value, 1), false));
    releaseNode(*store_, node);
  }

  // Makes the entry at pos current (0: the root), with its links unlocked
  // by password when one is given.
  void enter(std::int32_t pos, const char* password = nullptr) {
    EntryNode* previous = store_->currentEntry;
    store_->currentEntry = nullptr;
    flushNode(*store_, previous);
    if (pos == 0) return;
    EntryNode* node = readNode(*store_, pos);
    if (password != nullptr) node->passAccum = passwordSums(password).accum;
    unpackNode(*store_, *node);
    store_->currentEntry = node;
  }

  void typePassword() {
    console_.type(kPassword);
    console_.pressKey(KEY_ENTER);
  }

  // The file as a close leaves it: header and current entry written.
  FileState closeAndRead() {
    closeContainer(std::move(store_), nullptr);
    return readFile(files_.contents(kFileName));
  }

  // The file now, with the header image written into it.
  // REQUIRES: no current entry with changes in memory only.
  FileState fileNow() {
    writeHeaderRest(*store_);
    return readFile(files_.contents(kFileName));
  }

  void reopen() {
    store_ = openContainerAt(kFileName, true);
    ASSERT_NE(store_, nullptr);
  }

  std::int32_t field(std::int32_t pos, std::int32_t offset) {
    return peekI32(*store_, pos + offset);
  }

  // What the console shows since the last call.
  std::string output() {
    const std::string all = console_.transcript();
    std::string fresh = all.substr(std::min(seen_, all.size()));
    seen_ = all.size();
    return fresh;
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  testing::FixedClock clock_{kStamp};
  testing::FakeEnvironment env_{"/bin/tessaravault", {}};
  platform::Platform before_;
  std::unique_ptr<StoreHandle> store_;
  Tree tree_;
  std::size_t seen_ = 0;
};

// ---- Delete and restore ----

TEST_F(EntryCommands, DeleteAndRestoreCountTheWholeSubtreeOutAndBackIn) {
  struct Case {
    int format;
    const char* path;
    std::int32_t Tree::*entry;
    const char* directory;  // where restore looks
    const char* deletedShape;
    const char* restored;
  };
  const Case cases[] = {
      {3, "\\a\\b", &Tree::b, "\\a", "a(~b(c) d) e f", "R:b|"},
      {1, "\\a\\b", &Tree::b, "\\a", "a(~b(c) d) e f", "R:b|"},
      {0, "\\a\\b", &Tree::b, "\\a", "a(~b(c) d) e f", "R:b|"},
      {3, "\\a", &Tree::a, nullptr, "~a(b(c) d) e f", "R:a|"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + c.path);
    build(c.format);
    const std::int32_t pos = tree_.*c.entry;
    const HeaderRest before = store_->header;
    const std::int32_t aBytes = field(tree_.a, 20);
    ASSERT_EQ(fileNow().faults, "");

    deleteEntryCommand(*store_, c.path);
    const FileState deleted = fileNow();
    EXPECT_EQ(deleted.shape, c.deletedShape);
    EXPECT_EQ(deleted.faults, "");
    EXPECT_EQ(static_cast<std::uint32_t>(field(pos, 0)), kStamp + 60);
    EXPECT_EQ(field(tree_.a, kRecords), 2);  // a parent counts its own records only

    clock_.set(kStamp + 90);
    restoreCommand(*store_, c.directory);
    EXPECT_EQ(output(), c.restored);
    const FileState restored = fileNow();
    EXPECT_EQ(restored.shape, kShape);
    EXPECT_EQ(restored.faults, "");
    EXPECT_EQ(static_cast<std::uint32_t>(field(pos, 0)), kStamp + 90);
    EXPECT_EQ(store_->header.entryCount, before.entryCount);
    EXPECT_EQ(store_->header.topLevelCount, before.topLevelCount);
    EXPECT_EQ(store_->header.totalRecords, before.totalRecords);
    EXPECT_EQ(store_->header.usedBytes, before.usedBytes);
    EXPECT_EQ(field(tree_.a, 20), aBytes);
    EXPECT_TRUE(printed().empty());
  }
}

TEST_F(EntryCommands, RestoresOnePerCommandInChainOrderUntilNoneIsLeft) {
  build();
  deleteEntryCommand(*store_, "\\f");
  deleteEntryCommand(*store_, "\\e");
  EXPECT_EQ(fileNow().shape, "a(b(c) d) ~e ~f");
  restoreCommand(*store_, nullptr);
  restoreCommand(*store_, "\\");
  restoreCommand(*store_, nullptr);
  restoreCommand(*store_, "\\a");  // a directory without deleted entries
  restoreCommand(*store_, "\\x");  // one that does not resolve
  EXPECT_EQ(output(), "R:e|R:f|R:< None >|R:< None >|R:< None >|");
  const FileState state = fileNow();
  EXPECT_EQ(state.shape, kShape);
  EXPECT_EQ(state.faults, "");
}

TEST_F(EntryCommands, AnEntryDeletedBeforeTheLastSaveCannotBeRestored) {
  build();
  deleteEntryCommand(*store_, "\\a\\b");
  EXPECT_EQ(closeAndRead().faults, "");
  clock_.set(kStamp + 120);
  reopen();
  restoreCommand(*store_, "\\a");
  EXPECT_EQ(output(), "R:< None >|");
  EXPECT_EQ(closeAndRead().shape, "a(~b(c) d) e f");
}

// What this session deleted comes back also in the second of the last
// close, and what was deleted before the open stays deleted also in
// format 0, which keeps no time of the last close.
TEST_F(EntryCommands, RestoresWhatThisSessionDeletedWhateverTheClockSays) {
  for (int format : {0, 3}) {
    SCOPED_TRACE(format);
    build(format);
    deleteEntryCommand(*store_, "\\a\\b");
    deleteEntryCommand(*store_, "\\f");
    EXPECT_EQ(closeAndRead().faults, "");
    reopen();  // in the same second
    deleteEntryCommand(*store_, "\\e");
    restoreCommand(*store_, "\\a");
    restoreCommand(*store_, nullptr);
    restoreCommand(*store_, nullptr);
    EXPECT_EQ(output(), "R:< None >|R:e|R:< None >|");
    // Deleted again after its restore: it can come back again.
    deleteEntryCommand(*store_, "\\e");
    restoreCommand(*store_, "\\");
    EXPECT_EQ(output(), "R:e|");
    const FileState state = closeAndRead();
    EXPECT_EQ(state.shape, "a(~b(c) d) e ~f");
    EXPECT_EQ(state.faults, "");
  }
}

TEST_F(EntryCommands, RefusesToDeleteTheCurrentEntryOrAnAncestor) {
  build();
  enter(tree_.b);
  for (const char* path : {"\\a", ".", "..", "\\a\\b"}) deleteEntryCommand(*store_, path);
  EXPECT_EQ(output(), "T17\nT17\nT17\nT17\n");
  deleteEntryCommand(*store_, "..\\d");  // a sibling
  deleteEntryCommand(*store_, "c");      // a child
  EXPECT_EQ(output(), "");
  const FileState state = closeAndRead();
  EXPECT_EQ(state.shape, "a(b(~c) ~d) e f");
  EXPECT_EQ(state.faults, "");
}

// Deleted and restored only with its password, a protected entry counts
// its whole subtree both ways; a refused password restores nothing.
TEST_F(EntryCommands, DeletesAndRestoresAProtectedEntryWithTheSameCounts) {
  build();
  protectEntry(*store_, tree_.b, kPassword);
  const HeaderRest before = store_->header;
  typePassword();
  deleteEntryCommand(*store_, "\\a\\b");
  EXPECT_EQ(store_->header.entryCount, before.entryCount - 2);  // b and c
  const HeaderRest deleted = store_->header;
  console_.type("nope");
  console_.pressKey(KEY_ENTER);
  restoreCommand(*store_, "\\a");
  EXPECT_EQ(store_->header.entryCount, deleted.entryCount);
  EXPECT_EQ(field(tree_.b, kStatus) & 0xFF, kNodeDeleted);
  typePassword();
  restoreCommand(*store_, "\\a");
  EXPECT_EQ(store_->header.entryCount, before.entryCount);
  EXPECT_EQ(store_->header.totalRecords, before.totalRecords);
  EXPECT_EQ(store_->header.usedBytes, before.usedBytes);
  EXPECT_EQ(field(tree_.b, kChild), 0);  // the links stay hidden
  EXPECT_EQ(closeAndRead().shape, "a(b d) e f");
}

// ---- Move ----

// A protected entry with children below the deleted one is asked for its
// password, so that its children are counted out and back in; a refusal
// changes nothing.
TEST_F(EntryCommands, AProtectedEntryBelowIsAskedWhenItsChildrenAreCounted) {
  build();
  protectEntry(*store_, tree_.b, kPassword);  // a(b(c) d): b holds c
  const HeaderRest before = store_->header;
  const std::string bytes = files_.contents(kFileName);
  console_.type("nope");
  console_.pressKey(KEY_ENTER);
  deleteEntryCommand(*store_, "\\a");
  EXPECT_EQ(store_->header.entryCount, before.entryCount);
  EXPECT_EQ(files_.contents(kFileName), bytes);
  typePassword();
  deleteEntryCommand(*store_, "\\a");
  EXPECT_EQ(store_->header.entryCount, before.entryCount - 4);  // a, b, c, d
  EXPECT_EQ(console_.pendingKeys(), 0u);
  typePassword();
  restoreCommand(*store_, nullptr);
  EXPECT_EQ(store_->header.entryCount, before.entryCount);
  EXPECT_EQ(store_->header.totalRecords, before.totalRecords);
}

TEST_F(EntryCommands, MovesAnEntryToTheEndOfAnotherChain) {
  struct Case {
    const char* label;
    const char* path;
    const char* destination;
    const char* shape;
  };
  const Case cases[] = {
      {"the first of a chain", "\\a\\b", "\\e", "a(d) e(b(c)) f"},
      {"the last of a chain", "\\a\\d", "\\", "a(b(c)) e f d"},
      {"the first top-level entry", "\\a", "\\f", "e f(a(b(c) d))"},
      {"into an empty directory", "\\f", "\\a\\b\\c", "a(b(c(f)) d) e"},
      {"into its own parent", "\\a\\b", "\\a", "a(d b(c)) e f"},
      {"into the entry before it", "\\e", "\\a", "a(b(c) d e) f"},
      {"up to the top level", "\\a\\b\\c", "\\", "a(b d) e f c"},
      {"up into a grandparent", "\\a\\b\\c", "\\a", "a(b d c) e f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    build();
    const HeaderRest before = store_->header;
    moveCommand(*store_, c.path, c.destination);
    EXPECT_EQ(output(), "");
    const FileState state = fileNow();
    EXPECT_EQ(state.shape, c.shape);
    EXPECT_EQ(state.faults, "");
    EXPECT_EQ(store_->header.entryCount, before.entryCount);
    EXPECT_EQ(store_->header.totalRecords, before.totalRecords);
  }
}

TEST_F(EntryCommands, MovingTheEntryAfterTheCurrentOneRelinksTheCurrentEntry) {
  build();
  enter(tree_.b);
  moveCommand(*store_, "..\\d", "\\e");
  EXPECT_EQ(store_->currentEntry->nextPos, 0);
  const FileState closed = closeAndRead();
  EXPECT_EQ(closed.shape, "a(b(c)) e(d) f");
  EXPECT_EQ(closed.faults, "");
  reopen();
  ASSERT_NE(store_->currentEntry, nullptr);
  EXPECT_EQ(store_->currentEntry->selfPos, tree_.b);
  EXPECT_EQ(store_->currentEntry->nextPos, 0);
}

TEST_F(EntryCommands, MovesOutOfTheProtectedCurrentEntry) {
  build();
  protectEntry(*store_, tree_.a, kPassword);
  enter(tree_.a, kPassword);
  moveCommand(*store_, "d", "\\e");
  EXPECT_EQ(output(), "");
  closeContainer(std::move(store_), nullptr);
  reopen();
  // \a was written back with its links hidden again.
  EXPECT_EQ(field(tree_.a, kChild), 0);
  enter(tree_.a, kPassword);
  EXPECT_EQ(store_->currentEntry->childCount, 1);
  EXPECT_EQ(store_->currentEntry->childPos, tree_.b);
  EXPECT_EQ(field(tree_.b, kNext), 0);
  EXPECT_EQ(field(tree_.e, kChild), tree_.d);
  EXPECT_EQ(field(tree_.d, 4), tree_.e);
}

TEST_F(EntryCommands, RefusesMovesThatWouldCutEntriesOffTheTree) {
  struct Case {
    const char* label;
    const char* path;
    const char* destination;
    const char* notice;
  };
  const Case cases[] = {
      {"onto itself", "\\a", "\\a", "  ** T7"},
      {"into its child", "\\a", "\\a\\b", "  ** T15"},
      {"into its grandchild", "\\a", "\\a\\b\\c", "  ** T15"},
      {"into a protected entry, its password refused", "\\e", "\\f", "  ** M9"},
      {"out of a protected entry", "\\e", "\\", "  ** T15"},
      {"a missing entry", "\\x", "\\a", "  ** M9"},
      {"to a missing entry", "\\a", "\\x", "  ** M9"},
      {"the root", "\\", "\\a", "  ** M9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    build();
    protectEntry(*store_, tree_.f, kPassword);
    if (std::strcmp(c.label, "out of a protected entry") == 0) {
      // A damaged parent link: \e claims the protected \f as its parent.
      pokeI32(*store_, tree_.e + 4, tree_.f);
    }
    if (std::strcmp(c.destination, "\\f") == 0) {
      console_.type("nope");
      console_.pressKey(KEY_ENTER);
    }
    const std::string before = files_.contents(kFileName);
    const HeaderRest header = store_->header;

    moveCommand(*store_, c.path, c.destination);

    EXPECT_NE(output().find(c.notice), std::string::npos);
    EXPECT_EQ(files_.contents(kFileName), before);
    EXPECT_EQ(store_->header.rootEntry, header.rootEntry);
    EXPECT_EQ(store_->header.topLevelCount, header.topLevelCount);
    EXPECT_EQ(console_.pendingKeys(), 0u);
  }
}

TEST_F(EntryCommands, MoveRefusesTheCurrentEntryAndItsAncestors) {
  build();
  enter(tree_.c);
  moveCommand(*store_, "\\a", "\\e");
  moveCommand(*store_, ".", "\\e");
  EXPECT_EQ(output(), "  ** T17\n  ** T17");
  EXPECT_EQ(closeAndRead().shape, kShape);
}

// ---- Rename ----

TEST_F(EntryCommands, RenamesUnlessTheNameIsTakenOrInvalid) {
  struct Case {
    int format;
    const char* path;
    const char* name;
    const char* shape;
    const char* message;  // "" when none
  };
  const Case cases[] = {
      {3, "\\a\\b", "bee", "a(bee(c) d) e f", ""},
      {3, "\\a\\b", "D", kShape, "M10"},  // a live sibling, other case
      {3, "\\a\\b", "B", kShape, "M10"},  // itself, other case
      {3, "\\e", "A", kShape, "M10"},     // at the top level
      {3, "\\a\\b", "x y", kShape, "M9"},
      {3, "\\a\\b", "..b", kShape, "M9"},
      {3, "\\a\\b", "abcdefghijklmnopqrstuvwxy", "a(abcdefghijklmnopqrs(c) d) e f", ""},
      {0, "\\a\\b", "abcdefghijklmnopqrstuvwxy", "a(abcdefghijklmnopqr(c) d) e f", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + " " + c.name);
    build(c.format);
    renameCommand(*store_, c.path, c.name);
    const FileState state = fileNow();
    EXPECT_EQ(state.shape, c.shape);
    EXPECT_EQ(state.faults, "");
    if (c.message[0] == '\0') {
      EXPECT_TRUE(printed().empty());
    } else {
      ASSERT_EQ(printed().size(), 1u);
      EXPECT_EQ(printed()[0].text, c.message);
      EXPECT_EQ(printed()[0].preText, c.name);
    }
  }
}

TEST_F(EntryCommands, RenameComparesTheNameAsItWillBeStored) {
  build(0);
  renameCommand(*store_, "\\e", "abcdefghijklmnopqr");  // 18 characters
  renameCommand(*store_, "\\f", "abcdefghijklmnopqrXYZ");
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "M10");
  EXPECT_EQ(fileNow().shape, "a(b(c) d) abcdefghijklmnopqr f");

  // A two-byte character that does not fit is left out whole, and the
  // name compared is the one stored.
  build(3);
  const std::string tenGb =
      "\xD2\xBB\xB6\xFE\xC8\xFD\xCB\xC4\xCE\xE5\xC1\xF9\xC6\xDF\xB0\xCB\xBE\xC5\xCA\xAE";
  printed().clear();
  renameCommand(*store_, "\\e", tenGb.c_str());
  renameCommand(*store_, "\\f", (tenGb.substr(0, 18) + "\xB0\xA1").c_str());
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "M10");
  EXPECT_EQ(fileNow().shape, "a(b(c) d) " + tenGb.substr(0, 18) + " f");
}

TEST_F(EntryCommands, RenamesTheCurrentEntryInMemory) {
  build();
  enter(tree_.b);
  renameCommand(*store_, ".", "bee");
  EXPECT_STREQ(store_->currentEntry->name, "bee");
  EXPECT_EQ(closeAndRead().shape, "a(bee(c) d) e f");
}

// ---- Copy a record ----

TEST_F(EntryCommands, CopiesARecordToAnEntryOrARecordReference) {
  build();
  copyRecordCommand(*store_, "\\a\\2", "\\e");
  // "\e\7" names no entry: it is a record reference, and nothing is
  // reported on the way.
  copyRecordCommand(*store_, "\\a\\1", "\\e\\7");
  EXPECT_EQ(printed().size(), 0u);
  // A key alone is a record of the current entry.
  enter(tree_.e);
  copyRecordCommand(*store_, "\\a\\2", "8");
  EXPECT_EQ(printed().size(), 0u);

  EntryNode* e = readNode(*store_, tree_.e);
  unpackNode(*store_, *e);
  Value values[1];
  ASSERT_TRUE(getRecord(*store_, *e, 2, values, false));
  EXPECT_STREQ(values[0].data, "two");
  ASSERT_TRUE(getRecord(*store_, *e, 7, values, false));
  EXPECT_STREQ(values[0].data, "one");
  ASSERT_TRUE(getRecord(*store_, *e, 8, values, false));
  EXPECT_STREQ(values[0].data, "two");
  freeValues(values);
  EXPECT_EQ(e->recordCount, 3);
  releaseNode(*store_, e);
  enter(0);  // the current entry is written back
  EXPECT_EQ(fileNow().faults, "");
}

TEST_F(EntryCommands, CopyReportsAReferenceThatCannotBeUsed) {
  build();
  enter(tree_.a);
  copyRecordCommand(*store_, "\\a\\x", "\\e");  // no number after the backslash
  copyRecordCommand(*store_, "x7", "\\e");      // no number at all
  EXPECT_EQ(output(), "  ** M11\n  ** M11");
  // A destination that is neither an entry nor a record reference is
  // reported once, as the path that was not found.
  copyRecordCommand(*store_, "1", "\\e\\x");
  EXPECT_EQ(output(), "");
  ASSERT_FALSE(printed().empty());
  EXPECT_EQ(printed().back().text, "M6");
  EXPECT_EQ(printed().back().preText, "\\e\\x");
  copyRecordCommand(*store_, "9", "\\e");  // no such record
  EXPECT_EQ(printed().back().text, "M4 9");
  EXPECT_EQ(field(tree_.e, kData), 0);  // nothing was stored
  EXPECT_EQ(closeAndRead().faults, "");
}

// Entries of one, two and three values for the copies between widths:
// unstamped, so that a deleted slot is taken again at once.
struct Widths {
  std::int32_t one = 0, two = 0, three = 0;
};

class CopyBetweenWidths : public EntryCommands {
 protected:
  void SetUp() override {
    EntryCommands::SetUp();
    build();
    StoreHandle& s = *store_;
    w_.one = addEntry(s, 0, "one", {.widthCode = 1});
    w_.two = addEntry(s, 0, "two", {.widthCode = 2});
    w_.three = addEntry(s, 0, "three", {.widthCode = 3});
    putValues(w_.one, 1, {"x"});
  }

  // Stores a record of the entry at pos; a null text is an empty value.
  void putValues(std::int32_t pos, std::int32_t key, std::vector<const char*> texts) {
    EntryNode* node = readNode(*store_, pos);
    unpackNode(*store_, *node);
    std::vector<Value> values(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) values[i].data = texts[i];
    EXPECT_TRUE(putRecord(*store_, *node, key, values, false));
    releaseNode(*store_, node);
  }

  // Every value of the record, "-" for an empty one; "(none)" when it is
  // not live.
  std::string valuesOf(std::int32_t pos, std::int32_t key) {
    EntryNode* node = readNode(*store_, pos);
    unpackNode(*store_, *node);
    std::vector<Value> values(static_cast<std::size_t>(node->dau));
    std::string text = "(none)";
    if (getRecord(*store_, *node, key, values, false)) {
      text.clear();
      for (const Value& v : values) {
        text += (text.empty() ? "" : " ") + std::string(v.data != nullptr ? v.data : "-");
      }
    }
    freeValues(values);
    releaseNode(*store_, node);
    return text;
  }

  void remove(std::int32_t pos, std::int32_t key) {
    EntryNode* node = readNode(*store_, pos);
    unpackNode(*store_, *node);
    EXPECT_EQ(findRecord(store_.get(), node, key, FindMode::remove), 0);
    releaseNode(*store_, node);
  }

  Widths w_;
};

// A copy writes every value of the record it makes: what a deleted record
// left in the slot it takes, or the record it replaces held beyond the
// source's values, is cleared, as a put clears the values it gets no word
// for.
TEST_F(CopyBetweenWidths, ClearsTheValuesBeyondTheSources) {
  putValues(w_.three, 5, {"secretA", "secretB", "secretC"});
  remove(w_.three, 5);
  copyRecordCommand(*store_, "\\one\\1", "\\three\\9");  // into the deleted slot
  EXPECT_EQ(valuesOf(w_.three, 9), "x - -");
  EXPECT_EQ(valuesOf(w_.three, 5), "(none)");

  putValues(w_.three, 7, {"a", "b", "c"});
  copyRecordCommand(*store_, "\\one\\1", "\\three\\7");  // over a live record, asked
  EXPECT_EQ(valuesOf(w_.three, 7), "x - -");
  putValues(w_.two, 1, {"p", "q"});
  copyRecordCommand(*store_, "\\one\\1", "\\two");  // the same key in an entry
  EXPECT_EQ(valuesOf(w_.two, 1), "x -");
  // A source with values of its own beyond the first keeps them in order.
  putValues(w_.two, 4, {nullptr, "q"});
  copyRecordCommand(*store_, "\\two\\4", "\\three\\7");
  EXPECT_EQ(valuesOf(w_.three, 7), "- q -");

  ASSERT_EQ(printed().size(), 3u);  // the three overwrite questions
  for (const testing::Printed& p : printed()) EXPECT_EQ(p.flags, MSG_ALL_QUESTION);
  EXPECT_EQ(output(), "");
  EXPECT_EQ(fileNow().faults, "");
}

// Values of the source that the destination's records cannot hold are not
// stored: what fits is, and the command fails naming the ones left out.
// Empty values at the end are no loss.
TEST_F(CopyBetweenWidths, SaysWhichValuesANarrowerEntryCannotHold) {
  putValues(w_.three, 1, {"a", "b", "c"});
  putValues(w_.three, 2, {"a", "b", nullptr});
  putValues(w_.three, 3, {"a", nullptr, nullptr});
  const struct {
    const char* source;
    const char* destination;
    std::int32_t at, key;
    const char* stored;
    const char* said;  // null: nothing, and the copy succeeds
  } cases[] = {
      {"\\three\\1", "\\one\\11", w_.one, 11, "a",
       "Not copied, the record holds 1 value: values 2 to 3 of the source"},
      {"\\three\\1", "\\two\\11", w_.two, 11, "a b",
       "Not copied, the record holds 2 values: value 3 of the source"},
      {"\\three\\2", "\\one\\12", w_.one, 12, "a",
       "Not copied, the record holds 1 value: value 2 of the source"},
      {"\\three\\2", "\\two\\12", w_.two, 12, "a b", nullptr},
      {"\\three\\3", "\\one\\13", w_.one, 13, "a", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.destination);
    printed().clear();
    statusCode = kStatusOk;
    copyRecordCommand(*store_, c.source, c.destination);
    const StatusCode status = statusCode;
    EXPECT_EQ(valuesOf(c.at, c.key), c.stored);
    if (c.said == nullptr) {
      EXPECT_TRUE(succeeded(status));
      EXPECT_TRUE(printed().empty());
    } else {
      EXPECT_EQ(status, kStatusTooManyValues);
      ASSERT_EQ(printed().size(), 1u);
      EXPECT_EQ(printed()[0].text, c.said);
    }
  }
  EXPECT_EQ(fileNow().faults, "");
}

// A destination that can take no copy says why, and nothing is stored or
// asked: the top level, named or as the place of a key with no entry
// current; the record itself; a key beyond 32 bits (after the entry or in
// the source).
TEST_F(CopyBetweenWidths, RefusesDestinationsThatTakeNoCopy) {
  const std::string top =
      "  ** The top level holds no records: copy to an entry, or to a record of one.";
  const std::string itself = "  ** A record cannot be copied onto itself.";
  const std::string range = std::string("  ** ") + kKeyRangeText;
  const struct {
    std::int32_t current;
    const char* source;
    const char* destination;
    std::string shown;
    StatusCode status;
  } cases[] = {
      {0, "\\one\\1", "\\", top, kStatusNoEntry},
      {0, "\\one\\1", "5", top, kStatusNoEntry},
      {0, "\\one\\1", "\\5", top, kStatusNoEntry},
      {0, "\\one\\1", "\\one", itself, kStatusTaken},
      {0, "\\one\\1", "\\ONE\\1", itself, kStatusTaken},
      {w_.one, "1", ".", itself, kStatusTaken},
      {w_.one, "1", "+1", itself, kStatusTaken},
      {0, "\\one\\1", "\\two\\2147483648", range, kStatusKeyRange},
      {0, "\\one\\4294967297", "\\two", range, kStatusKeyRange},
  };
  const std::string before = files_.contents(kFileName);
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.destination);
    enter(c.current);
    (void)output();
    copyRecordCommand(*store_, c.source, c.destination);
    EXPECT_EQ(statusCode, c.status);
    std::string shown = output();
    if (shown.starts_with("\n")) shown.erase(0, 1);  // a notice starts a line of its own
    EXPECT_EQ(shown, c.shown);
    EXPECT_TRUE(printed().empty());  // no question, no other message
  }
  enter(0);
  EXPECT_EQ(valuesOf(w_.two, 1), "(none)");
  EXPECT_EQ(valuesOf(w_.one, 1), "x");
  EXPECT_EQ(fileNow().faults, "");
}

}  // namespace
}  // namespace tv
