// Tests of opening, creating and closing containers: the exact bytes of new
// containers in every format, hand-built files of every format and kind
// (tests/store/fixtures, made by make_fixtures.py), damaged heads, the
// name tries, the write-back at close and the rebuild decision; then the
// container commands through the dispatcher.
#include "store/container.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "store/format.h"
#include "store/records.h"
#include "tests/fakes/bytes.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tree/create.h"
#include "tree/node.h"
#include "tree/paths.h"

namespace tv {
namespace {

constexpr std::int64_t kNow = 1'700'000'000;  // 2023-11-14 22:13:20 UTC

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(TV_FIXTURE_DIR) + "/" + name, std::ios::binary);
  EXPECT_TRUE(in.good()) << name;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

using testing::le16;
using testing::le32;
using testing::printed;
using testing::printedLines;

// What the open-failure hook saw.
std::string hookName;
std::string hookHead;
void recordHook(const char* name, std::span<const std::uint8_t> header, bool&) {
  hookName = name;
  hookHead.assign(reinterpret_cast<const char*>(header.data()), header.size());
}

class ContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console, &files, &clock, &environment});
    resetMessageState();
    resetSearchPath();
    resetCommandState();
    hookName.clear();
    hookHead.clear();
    testing::captureMessages();
    for (std::size_t i = 0; i < kMessageCount; ++i) {
      messageState.messageTable.entries[i] = "M" + std::to_string(i) + " %s";
    }
    messageState.messageTable.loadedCount = kMessageCount;
  }
  void TearDown() override {
    resetMessageState();
    resetSearchPath();
    resetCommandState();
    platform::install(previous_);
  }

  testing::TestConsole console;
  testing::MemFileSystem files;
  testing::FixedClock clock{kNow};
  testing::FakeEnvironment environment{"/prog/tessaravault", {}};

 private:
  platform::Platform previous_;
};

// ---- New containers, byte for byte ----

// A new container is a whole, empty one on the disk at once (its header
// rest not yet stamped with a close); the close writes the header.
TEST_F(ContainerTest, NewContainersHoldTheirHeadThenTheirHeaderAtClose) {
  struct Case {
    int format;
    std::string head;
    std::string rest;  // after the first close
  };
  auto magic = [](std::string text) {
    text.resize(24, '\0');
    return text;
  };
  std::string common = le32(0) + le32(0) + le32(0) + le32(0) + le16(0);
  const Case cases[] = {
      {0, magic("rIrizedoz Adidud V1.1") + std::string("\x00\x12\x37", 3), common},
      {1, magic("rIrizedoz Adidud V1.2") + std::string("\x01\x18\x3c", 3),
       common + le16(10240) + le32(kNow)},
      {2, magic("rIrizedoz Adidud V1.3") + std::string("\x02\x22\x4a", 3),
       common + le16(10240) + le32(kNow) + le32(kNow) + le32(0) + le16(0)},
      {3, magic("ZoradiVavovev Lib V2.0") + std::string("\x03\x22\x4a", 3),
       common + le16(10240) + le32(kNow) + le32(kNow) + le32(0) + le16(0)},
      {7, magic("ZoradiVavovev Lib V2.0") + std::string("\x03\x22\x4a", 3),
       common + le16(10240) + le32(kNow) + le32(kNow) + le32(0) + le16(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string& expectedHead = c.head;
    auto store = createContainer("new.zoz", c.format);
    ASSERT_NE(store, nullptr);
    std::string unstamped = c.rest;
    if (unstamped.size() > common.size() + 2) unstamped.replace(common.size() + 2, 4, le32(0));
    EXPECT_EQ(files.contents("new.zoz"), expectedHead + unstamped);
    EXPECT_EQ(store->fileEnd, static_cast<std::int32_t>(27 + c.rest.size()));
    EXPECT_TRUE(store->secondsStamps());
    closeContainer(std::move(store), nullptr);
    EXPECT_EQ(files.contents("new.zoz"), expectedHead + c.rest);
  }
}

// A journal a killed session left beside the old file would put the old
// bytes into the new container at its next open: new removes it, but
// never a file of that name that is no journal.
TEST_F(ContainerTest, NewDropsAJournalLeftBesideTheOldFile) {
  files.put("j.zoz", "old contents");
  files.put("j.zoz-journal", std::string("TVJRNL1\n") + std::string(40, '\x01'));
  files.put("k.zoz-journal", "my notes");
  auto j = createContainer("j.zoz", 3);
  ASSERT_NE(j, nullptr);
  EXPECT_FALSE(files.exists("j.zoz-journal"));
  auto k = createContainer("k.zoz", 3);
  ASSERT_NE(k, nullptr);
  EXPECT_EQ(files.contents("k.zoz-journal"), "my notes");
  EXPECT_TRUE(closeContainer(std::move(j), nullptr));
  // k cannot keep a journal beside it while that name holds somebody's
  // file, so nothing is written over what it holds.
  (void)closeContainer(std::move(k), nullptr);
  EXPECT_EQ(files.contents("k.zoz-journal"), "my notes");
}

// A new container that cannot be put on the disk, or whose directory
// cannot, is not made: the failure is said and no file is left.
TEST_F(ContainerTest, NewFailsWhenItsFileOrDirectoryCannotBeSynced) {
  for (bool directory : {false, true}) {
    SCOPED_TRACE(directory);
    testing::captureMessages();
    files.failSyncs(!directory, directory);
    EXPECT_EQ(createContainer("n.zoz", 3), nullptr);
    files.failSyncs(false);
    EXPECT_EQ(statusCode, 3);
    EXPECT_FALSE(files.exists("n.zoz"));
    ASSERT_EQ(printedLines().size(), 2u);
    EXPECT_EQ(printedLines()[0], "|M3 n.zoz");
    EXPECT_EQ(printedLines()[1],
              directory ? "n.zoz|cannot be written (its directory cannot be put on the disk)."
                        : "n.zoz|cannot be written (the system reported an input/output error).");
  }
}

TEST_F(ContainerTest, CreateFailureShowsMessageThree) {
  EXPECT_EQ(createContainer("", 3), nullptr);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printedLines()[0], "|M3 ");
}

// ---- Files built by hand ----

TEST_F(ContainerTest, OpensHandBuiltFilesOfEveryKind) {
  struct Case {
    const char* file;
    int format;
    int rest;
    int node;
    bool seconds;
    const char* version;
    std::int32_t root;
    std::int32_t total;
    std::int32_t current;  // the entry the header keeps as current
  };
  const Case cases[] = {
      {"format0.zoz", 0, 18, 55, true, "V1.1", 45, 1, 0},
      {"format1.zoz", 1, 24, 60, true, "V1.2", 51, 0, 111},
      {"format2.zoz", 2, 34, 74, true, "V1.3", 61, 1, 0},
      {"format3.zoz", 3, 34, 74, true, "V2.0", 61, 1, 0},
      {"legacy.voz", 0, 18, 55, false, "VeZe V2.0", 45, 0, 0},  // the first " V" is " VeZe"
      {"oldstyle.zoz", 2, 34, 74, false, "V1.3", 61, 0, 0},
      {"byte24.zoz", 0, 18, 55, true, "V1.1", 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::string bytes = fixture(c.file);
    files.put(c.file, bytes);
    auto store = openContainer(c.file, true);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->formatVersion, c.format);
    EXPECT_EQ(store->restLength, c.rest);
    EXPECT_EQ(store->nodeSize, c.node);
    EXPECT_EQ(store->secondsStamps(), c.seconds);
    EXPECT_STREQ(store->versionText, c.version);
    EXPECT_EQ(store->header.rootEntry, c.root);
    EXPECT_EQ(store->header.totalRecords, c.total);
    EXPECT_EQ(store->header.currentEntryPos, c.current);
    EXPECT_EQ(store->fileEnd, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(store->path, c.file);
    EXPECT_FALSE(store->headerDirty());
    // Opening and closing at the top level without a change writes nothing,
    // unless the header kept an entry as current: then it comes to keep the
    // top level (0), stamped (format1.zoz has seconds stamps).
    std::string expected = bytes;
    if (c.current != 0) {
      expected.replace(27 + 4, 4, le32(0));
      expected.replace(27 + 20, 4, le32(kNow));
    }
    closeContainer(std::move(store), nullptr);
    EXPECT_EQ(files.contents(c.file), expected);
  }
  EXPECT_TRUE(printed().empty());
}

TEST_F(ContainerTest, KeepsTheReservedFieldAndTheRestOfTheHeader) {
  std::string bytes = fixture("format2.zoz");
  files.put("f.zoz", bytes);
  auto store = openContainer("f.zoz", true);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->header.reserved, 0x1234);
  EXPECT_EQ(store->header.topLevelCount, 2);
  store->markHeaderDirty();
  closeContainer(std::move(store), nullptr);
  std::string after = files.contents("f.zoz");
  // Only currentEntryPos (still 0) and lastWritten change.
  std::string expected = bytes;
  expected.replace(27 + 20, 4, le32(kNow));
  EXPECT_EQ(after, expected);
}

TEST_F(ContainerTest, RefusesDamagedHeads) {
  // Each gives message 5 with the name, and no further tries.
  for (const char* file :
       {"head_only.zoz", "short_rest.zoz", "negative_total.zoz", "rest_too_long.zoz",
        "node_too_big.zoz", "node_too_small.zoz", "format_nine.zoz"}) {
    SCOPED_TRACE(file);
    printed().clear();
    std::string bytes = fixture(file);
    files.put(file, bytes);
    messageState.openFailureHook = recordHook;
    EXPECT_EQ(openContainer(file, true), nullptr);
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printedLines()[0], std::string("|M5 ") + file);
    EXPECT_EQ(hookName, "");  // the hook is not asked
    EXPECT_EQ(files.contents(file), bytes);
  }
}

// A descriptor whose header rest or node is too small for its format's
// fields is a damaged head too: with the rest length 0 the container would
// open as an empty one, and a rebuild would make it so.
TEST_F(ContainerTest, ADescriptorTooSmallForItsFormatIsADamagedHead) {
  struct Case {
    const char* file;
    std::size_t offset;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"format3.zoz", 25, 0},  {"format3.zoz", 25, 28}, {"format2.zoz", 25, 24},
      {"format1.zoz", 25, 18}, {"format0.zoz", 25, 17}, {"format1.zoz", 26, 55},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " byte " + std::to_string(c.offset));
    printed().clear();
    std::string bytes = fixture(c.file);
    bytes[c.offset] = static_cast<char>(c.value);
    files.put("d.zoz", bytes);
    EXPECT_EQ(openContainer("d.zoz", true), nullptr);
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printedLines()[0], "|M5 d.zoz");
    EXPECT_EQ(files.contents("d.zoz"), bytes);
  }
}

// The header keeps where the user was when the container was closed.  A
// saved entry that no open lands in (a position that is no live node, or
// one behind a password) leaves the user at the top level, and a close
// there without a change writes nothing; a close at the top level after
// leaving the saved entry writes 0.
TEST_F(ContainerTest, TheSavedEntryIsWrittenOnlyWhenTheUserLeftIt) {
  auto store = createContainer("s.zoz", 3);
  ASSERT_NE(store, nullptr);
  EntryNode* a = createEntry(*store, "\\a", 1, 0, 0);
  ASSERT_NE(a, nullptr);
  const std::int32_t aPos = a->selfPos;
  flushNode(*store, a);
  EntryNode* safe = createEntry(*store, "\\safe", 1, 0, 0);
  ASSERT_NE(safe, nullptr);
  const std::int32_t safePos = safe->selfPos;
  safe->passHash = 1234;  // a password; the check values do not matter here
  safe->dirty |= kNodeDirty;
  flushNode(*store, safe);
  closeContainer(std::move(store), nullptr);
  const std::string sound = files.contents("s.zoz");
  const std::int32_t end = static_cast<std::int32_t>(sound.size());
  for (std::int32_t saved : {end + 100, -5, aPos + 1, safePos, aPos}) {
    SCOPED_TRACE(saved);
    std::string bytes = sound;
    bytes.replace(31, 4, le32(static_cast<std::uint32_t>(saved)));
    files.put("s.zoz", bytes);
    store = openContainerAt("s.zoz", true);
    ASSERT_NE(store, nullptr);
    if (saved == aPos) {
      ASSERT_NE(store->currentEntry, nullptr);
      // The user goes to the top level.
      flushNode(*store, store->currentEntry);
      store->currentEntry = nullptr;
      bytes.replace(31, 4, le32(0));
      bytes.replace(47, 4, le32(kNow));
    } else {
      EXPECT_EQ(store->currentEntry, nullptr);
    }
    closeContainer(std::move(store), nullptr);
    EXPECT_EQ(files.contents("s.zoz"), bytes);
  }
}

TEST_F(ContainerTest, NameTriesAndTheFailureMessages) {
  messageState.openFailureHook = recordHook;
  files.put("data.voz", fixture("format3.zoz"));
  auto store = openContainer("data", true);
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->path, "data.voz");
  store.reset();

  // data.zoz is tried, then data.zoz.voz, never data.zoz.zoz.
  files.put("data.zoz.zoz", fixture("format3.zoz"));
  EXPECT_EQ(openContainer("data.zoz", true), nullptr);
  EXPECT_EQ(printedLines(), std::vector<std::string>{"|M0 data.zoz"});
  EXPECT_EQ(hookName, "data.zoz");
  EXPECT_EQ(hookHead, std::string(27, '\0'));

  // A file that is no container: message 1, and the hook sees its head.
  printed().clear();
  std::string zip = fixture("not_container.zoz");
  files.put("x.zip", zip);
  EXPECT_EQ(openContainer("x.zip", true), nullptr);
  EXPECT_EQ(printedLines(), std::vector<std::string>{"|M1 x.zip"});
  EXPECT_EQ(hookName, "x.zip");
  EXPECT_EQ(hookHead, zip.substr(0, 27));

  // Without report nothing is shown.
  printed().clear();
  EXPECT_EQ(openContainer("nothing", false), nullptr);
  EXPECT_TRUE(printed().empty());
}

TEST_F(ContainerTest, HookMayTakeOverTheReport) {
  messageState.openFailureHook = [](const char*, std::span<const std::uint8_t>, bool& report) {
    report = false;
  };
  files.put("x.zip", fixture("not_container.zoz"));
  EXPECT_EQ(openContainer("x.zip", true), nullptr);
  EXPECT_TRUE(printed().empty());
}

TEST_F(ContainerTest, NegativeByte24UsesTheStoredDescriptor) {
  std::string bytes = fixture("format3.zoz");
  bytes[24] = static_cast<char>(0x80);  // -128: not an old head; format 128 is refused
  files.put("f.zoz", bytes);
  EXPECT_EQ(openContainer("f.zoz", true), nullptr);
  EXPECT_EQ(printedLines(), std::vector<std::string>{"|M5 f.zoz"});
}

// A name may find any file through the search path (as "dd" finds the
// system's program); only a container is ever opened for writing.
TEST_F(ContainerTest, OnlyAContainerIsOpenedForWriting) {
  searchPath.searchDirs = {"/bin", "/data"};
  files.put("/bin/dd", "\177ELF" + std::string(44, '\0'));  // a program
  files.put("/data/box.zoz", fixture("format3.zoz"));
  // The names opened for anything but reading by the open of name.
  auto writableOpens = [&](const char* name) {
    const std::size_t before = files.opens().size();
    auto store = openContainer(name, true);
    std::vector<std::string> names;
    for (std::size_t i = before; i < files.opens().size(); ++i) {
      if (files.opens()[i].mode != platform::OpenMode::readBinary) {
        names.push_back(files.opens()[i].name);
      }
    }
    return std::make_pair(std::move(store), names);
  };

  auto [none, ddOpens] = writableOpens("dd");
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(printedLines(), std::vector<std::string>{"|M1 dd"});
  EXPECT_TRUE(ddOpens.empty());

  auto [store, boxOpens] = writableOpens("box");
  ASSERT_NE(store, nullptr);
  EXPECT_EQ(store->path, "/data/box.zoz");
  EXPECT_EQ(boxOpens, std::vector<std::string>{"/data/box.zoz"});
}

// ---- One writer ----

TEST_F(ContainerTest, AFileAnotherProgramHoldsIsNeitherOpenedNorEmptied) {
  std::string bytes = fixture("format3.zoz");
  files.put("a.zoz", bytes);
  auto other = files.open("a.zoz", platform::OpenMode::readWrite);
  ASSERT_TRUE(other->lockExclusive());  // as another process would hold it
  EXPECT_EQ(openContainer("a.zoz", true), nullptr);
  EXPECT_EQ(createContainer("a.zoz", 3), nullptr);
  EXPECT_EQ(printedLines(),
            (std::vector<std::string>{"a.zoz|is open in another program; it is left alone.",
                                      "a.zoz|is open in another program; it is left alone."}));
  EXPECT_EQ(files.contents("a.zoz"), bytes);
  other.reset();  // the other program ends
  auto store = openContainer("a.zoz", true);
  ASSERT_NE(store, nullptr);
  // This process may read its own container back (the open command does).
  auto again = openContainer("a.zoz", true);
  EXPECT_NE(again, nullptr);
}

// ---- Write failures ----

TEST_F(ContainerTest, AFailedWriteStopsAllWritesAndKeepsTheLastSavedState) {
  auto store = createContainer("w.zoz", 3);
  ASSERT_NE(store, nullptr);
  EntryNode* entry = createEntry(*store, "\\a", 1, 0, 0);
  ASSERT_NE(entry, nullptr);
  store->currentEntry = entry;
  unpackNode(*store, *entry);
  auto put = [&](std::int32_t key, const char* text) {
    std::vector<Value> values(1);
    values[0].data = text;
    return putRecord(*store, *entry, key, values, false);
  };
  ASSERT_TRUE(put(1, "one"));
  ASSERT_TRUE(checkpointContainer(*store));
  const std::string saved = files.contents("w.zoz");

  files.failWrite(1, true, platform::FileError::noSpace);  // the disk is full from now on
  ASSERT_TRUE(put(2, "two"));                              // into the cache
  EXPECT_FALSE(checkpointContainer(*store));
  EXPECT_TRUE(noteWriteFailure(*store));
  EXPECT_EQ(statusCode, 3);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printedLines()[0].substr(0, 6), "w.zoz|");
  EXPECT_TRUE(noteWriteFailure(*store));  // said once
  EXPECT_EQ(printed().size(), 1u);
  put(3, "three");
  EXPECT_FALSE(closeContainer(std::move(store), nullptr));
  files.failWrite(0, false);
  EXPECT_EQ(files.contents("w.zoz"), saved);

  auto reopened = openContainer("w.zoz", true);
  ASSERT_NE(reopened, nullptr);
  EntryNode* a = readNode(*reopened, reopened->header.rootEntry);
  ASSERT_NE(a, nullptr);
  unpackNode(*reopened, *a);
  std::vector<Value> values(1);
  EXPECT_TRUE(getRecord(*reopened, *a, 1, values, false));
  EXPECT_FALSE(getRecord(*reopened, *a, 2, values, false));
  freeValues(values);
  releaseNode(*reopened, a);
}

// ---- Damaged positions are never written through ----

// The message of a failed write says what the system said: a full disk
// only when it is full; a file at the journal's name that is no journal
// is named.  A close whose sync fails says so too.
TEST_F(ContainerTest, AFailedWriteSaysWhy) {
  struct Case {
    const char* name;
    platform::FileError error;  // none: somebody's file at the journal's name
    std::string reason;
  };
  const Case cases[] = {
      {"full", platform::FileError::noSpace, "(is the disk full?)"},
      {"read-only", platform::FileError::accessDenied,
       "(no right to write there, or the disk is read-only)"},
      {"failing", platform::FileError::io, "(the system reported an input/output error)"},
      {"foreign", platform::FileError::none, "(w.zoz-journal is another file, not its journal)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.remove("w.zoz-journal");
    auto store = createContainer("w.zoz", 3);
    ASSERT_NE(store, nullptr);
    testing::captureMessages();
    if (c.error == platform::FileError::none) {
      files.put("w.zoz-journal", "my notes");
    } else {
      files.failWrite(1, true, c.error);
    }
    store->header.wasteLimit = 999;  // the header rest goes back in place
    store->flags |= kHeaderDirty;
    EXPECT_FALSE(checkpointContainer(*store));
    EXPECT_TRUE(noteWriteFailure(*store));
    files.failWrite(0, false);
    ASSERT_EQ(printedLines().size(), 1u);
    EXPECT_EQ(printedLines()[0], "w.zoz|cannot be written " + c.reason +
                                     ".  Nothing more is written to it: it keeps what was saved "
                                     "before; close it.");
    EXPECT_FALSE(closeContainer(std::move(store), nullptr));
  }
  EXPECT_EQ(files.contents("w.zoz-journal"), "my notes");

  // A close that cannot put the file on the disk.
  files.remove("w.zoz-journal");
  auto store = createContainer("w.zoz", 3);
  ASSERT_NE(store, nullptr);
  testing::captureMessages();
  statusCode = 0;
  files.failSyncs(true);
  EXPECT_FALSE(closeContainer(std::move(store), nullptr));
  files.failSyncs(false);
  EXPECT_EQ(statusCode, 3);
  ASSERT_EQ(printedLines().size(), 1u);
  EXPECT_NE(printedLines()[0].find("input/output error"), std::string::npos) << printedLines()[0];
}

TEST_F(ContainerTest, DamagedPositionsAreNeverWrittenThrough) {
  std::string bytes = fixture("format3.zoz");
  // docs (at 61) claims to lie far away, and its record -5 claims an extent
  // over the file's head that would hold the new value.
  bytes.replace(61 + 28, 4, le32(0x40000000));
  const std::size_t block = 61 + 2 * 74;
  bytes.replace(block + 9, 4, le32(0));  // value 0's extent: position 0
  files.put("d.zoz", bytes);
  auto store = openContainer("d.zoz", true);
  ASSERT_NE(store, nullptr);
  EntryNode* docs = readNode(*store, 61);
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(docs->readPos, 61);
  unpackNode(*store, *docs);
  std::vector<Value> values(3);
  values[0].data = "z";
  ASSERT_TRUE(putRecord(*store, *docs, -5, values, false));
  releaseNode(*store, docs);
  closeContainer(std::move(store), nullptr);
  std::string after = files.contents("d.zoz");
  EXPECT_EQ(after.substr(0, 27), bytes.substr(0, 27));    // the head is untouched
  EXPECT_LT(after.size(), 4096u);                         // nothing far past the end
  EXPECT_EQ(after.substr(61 + 28, 4), le32(0x40000000));  // the damaged node is not written
  EXPECT_EQ(after.back(), 'z');                           // the value got a new extent
}

// ---- Close ----

int rebuildCalls = 0;
std::unique_ptr<StoreHandle> countRebuild(std::unique_ptr<StoreHandle> store, const char*) {
  ++rebuildCalls;
  return store;
}

TEST_F(ContainerTest, RebuildOnCloseOnlyForFormatsTwoAndThreeAboveTheLimit) {
  struct Case {
    int format;
    std::int32_t fileEnd;
    std::int32_t used;
    std::uint16_t limit;
    int calls;
  };
  const Case cases[] = {
      {3, 50000, 30000, 10240, 1}, {3, 50000, 40000, 10240, 0},
      {3, 50000, 39760, 10240, 0},  // equality does not rebuild
      {2, 1000, 0, 0, 1},           // a limit below 512 counts as 512
      {2, 400, 0, 0, 0},           {1, 50000, 0, 0, 0},
      {0, 50000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format * 100000 + c.fileEnd);
    rebuildCalls = 0;
    auto store = createContainer("w.zoz", c.format);
    ASSERT_NE(store, nullptr);
    store->fileEnd = c.fileEnd;
    store->header.usedBytes = c.used;
    store->header.wasteLimit = c.limit;
    closeContainer(std::move(store), countRebuild);
    EXPECT_EQ(rebuildCalls, c.calls);
  }
}

}  // namespace
}  // namespace tv
