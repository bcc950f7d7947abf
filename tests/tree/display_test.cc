// Tests of showing and exporting records: every type letter stored and
// shown again, the text of each number type, raw values, the console and
// the two kinds of output file, output files that cannot be opened or
// written, addresses that do not resolve, and the listing line of a record.
#include "tree/display.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/posix.h"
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
#include "tree/typed.h"

namespace tv {
namespace {

using testing::le;
using testing::printed;

// Fixture that runs the display code against a fake platform. A test normally calls currentEntry,
// then typeLetters if values are typed, then store, and last showRecord. The type letters live in
// the shared commandState, so they stay in force from storing to showing until the next
// typeLetters.
class Display : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetMessageState();
    resetCommandState();
    resetRecordState();
    resetSearchPath();
    testing::captureMessages();
    testing::messageCapture().questionAnswer = 'y';
    // The index is the message number. Tests that check statusCode 3 or 4 see the same number as
    // the index of the text here.
    std::vector<std::string>& messages = messageState.messageTable.entries;
    messages[3] = "cannot write";
    messages[4] = "no record %ld";
    messages[6] = "no entry";
    messages[11] = "no number";
    commandState.commandTexts.entries[TXT_NO_OUTPUT_FILE] = "Cannot open the output file %s.";
    store_ = testing::makeStore(files_, "t.zoz", 3);
  }
  void TearDown() override {
    // The store goes first, while the fakes are still the installed platform.
    store_.reset();
    resetRecordState();
    resetCommandState();
    resetMessageState();
    platform::install(before_);
  }

  // Adds entry "a" under the root and makes it current. It must run before store, which
  // dereferences currentEntry.
  void currentEntry(std::uint8_t dau, std::uint8_t timeFlag = 0) {
    const std::int32_t pos =
        testing::addEntry(*store_, 0, "a", {.widthCode = dau, .timeFlag = timeFlag});
    EntryNode* node = readNode(*store_, pos);
    unpackNode(*store_, *node);
    store_->currentEntry = node;
  }
  // At most size - 1 letters are copied over a zeroed buffer, so the string stays terminated and
  // no letter of an earlier case is left behind.
  void typeLetters(const char* letters) {
    std::memset(commandState.typeString, 0, sizeof commandState.typeString);
    std::strncpy(commandState.typeString, letters, sizeof commandState.typeString - 1);
  }
  void store(std::int32_t key, std::vector<const char*> words, std::int16_t code = 40) {
    storeTypedRecord(*store_, *store_->currentEntry, key, words, code);
  }
  // What writeValue puts into a file for bytes as type.
  std::string written(const std::string& bytes, int type) {
    // Each call creates v.out anew, so the returned contents are those of this one value.
    std::unique_ptr<platform::File> file = files_.open("v.out", platform::OpenMode::create);
    ValueOutput output(file.get());
    Value value;
    // The value only borrows the bytes of the caller's string, which must outlive the call to
    // writeValue.
    value.data = bytes.data();
    value.length = static_cast<std::uint16_t>(bytes.size());
    writeValue(value, type, output);
    EXPECT_EQ(value.data, nullptr);  // released
    EXPECT_TRUE(file->close());
    return files_.contents("v.out");
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  testing::FixedClock clock_{1'700'000'000};
  testing::FakeEnvironment env_{"/prog/tessarav", {}};
  platform::Platform before_;
  std::unique_ptr<StoreHandle> store_;
};

TEST_F(Display, EveryTypeLetterRoundTrips) {
  files_.put("arc.zip", "PKrest");
  struct Case {
    const char* letters;
    const char* word;
    // A std::string with an explicit length, because list elements are kept apart by zero bytes.
    // "x;y;;z" becomes the five bytes x 0 y 0 z: the empty piece between the two separators is
    // dropped.
    std::string shown;
  };
  const Case cases[] = {
      {"c", "-5,7", "-5,7"},
      {"i", "-300,2", "-300,2"},
      {"l", "100000,-1", "100000,-1"},
      {"b", "255,1", "255,1"},
      {"w", "65535", "65535"},
      {"d", "4000000000", "4000000000"},
      {"C", "ff,7f", "ffff,7f"},  // sign-extended, shown in 16 bits
      {"I", "ffff,10", "ffff,10"},
      {"L", "deadbeef", "deadbeef"},
      {"B", "ff,a", "ff,a"},
      {"W", "ffff", "ffff"},
      {"D", "ffffffff", "ffffffff"},
      {"o;", "x;y;;z", std::string("x\0y\0z", 5)},
      {"O,", "x,y", std::string("x\0y", 3)},
      {"p", "#include:arc.zip", "PKrest"},
      {"P", "#include:arc.zip", "rest"},
  };
  currentEntry(1);
  std::int32_t key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.letters);
    typeLetters(c.letters);
    ++key;
    store(key, {c.word});
    // Code 31 writes a record to a file by its type letters, 32 writes the bytes without types,
    // and 30 shows it on the console.
    showRecord(*store_, std::to_string(key).c_str(), "out.txt", 31);
    // Each value ends in CR LF and one more CR LF closes the record. The named file is replaced at
    // each call, so it holds this case only.
    EXPECT_EQ(files_.contents("out.txt"), c.shown + "\r\n\r\n");
  }
  EXPECT_TRUE(printed().empty());
}

TEST_F(Display, WriteValueByType) {
  struct Case {
    std::string bytes;
    int type;
    std::string expected;
  };
  // Types 0 to 11 run in groups of three with elements of 1, 2 and 4 bytes: signed decimal,
  // unsigned decimal, sign-extended hex, plain hex. Type 7, for example, is 3 * 2 + 1, so two-byte
  // sign-extended hex. Types 12 and 13 put out a list's bytes as they are, 14 puts PK in front, 15
  // does not, and -1 means no type.
  const Case cases[] = {
      {"\xff", 0, "-1"},
      {"\xff", 3, "255"},
      {"\xff", 6, "ffff"},
      {"\xff", 9, "ff"},
      {"\x80", 0, "-128"},
      {"\xff\xff", 1, "-1"},
      {"\xff\xff", 4, "65535"},
      {"\xff\xff", 7, "ffff"},
      {"\xff\xff", 10, "ffff"},
      {le(0xFFFFFFFF, 4), 2, "-1"},
      {le(0xFFFFFFFF, 4), 5, "4294967295"},
      {le(0xFFFFFFFF, 4), 8, "ffffffff"},
      {le(0xFFFFFFFF, 4), 11, "ffffffff"},
      {le(0x80000000, 4), 2, "-2147483648"},
      {le(1, 2) + le(2, 2) + "\3", 1, "1,2"},  // the fifth byte is not shown
      {"\1\0\0", 2, ""},                       // no whole element
      {std::string("a\0b", 3), 12, std::string("a\0b", 3)},
      {std::string("a\0b", 3), 13, std::string("a\0b", 3)},
      {"xyz", 14, "PKxyz"},
      {"xyz", 15, "xyz"},
      {std::string("x\0y", 3), -1, std::string("x\0y", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(written(c.bytes, c.type), c.expected + "\r\n");
  }
}

// Missing data differs from data too short for one element: the latter still gets its line end,
// while here not even CR LF is written.
TEST_F(Display, ValueWithoutDataWritesNothing) {
  std::unique_ptr<platform::File> file = files_.open("v.out", platform::OpenMode::create);
  ValueOutput output(file.get());
  Value empty;
  writeValue(empty, 0, output);
  writeValue(empty, -1, output);
  EXPECT_TRUE(file->close());
  EXPECT_EQ(files_.contents("v.out"), "");
}

TEST_F(Display, ConsoleGetsOneRowPerValue) {
  currentEntry(3);
  // Only the first value has a letter, so the third, "text", is put out as stored.
  typeLetters("i");
  store(4, {"1,-2", "", "text"});
  store(5, {"9"});
  showRecord(*store_, "4", nullptr, 30);
  showRecord(*store_, "5", nullptr, 30);
  // The empty second value writes nothing; no empty line after a record.
  EXPECT_EQ(console_.transcript(), "1,-2\ntext\n9\n");
}

TEST_F(Display, ArchiveSignatureOnlyWhenTyped) {
  files_.put("arc.zip", "PKrest");
  currentEntry(1);
  typeLetters("p");
  // Storing with p drops the leading PK of the file. Showing with p puts it back, while the raw
  // export gives just the stored "rest".
  store(1, {"#include:arc.zip"});
  showRecord(*store_, "1", nullptr, 30);
  EXPECT_EQ(console_.transcript(), "PKrest\n");
  showRecord(*store_, "1", "raw.txt", 32);
  EXPECT_EQ(files_.contents("raw.txt"), "rest\r\n\r\n");
}

TEST_F(Display, RawExportIgnoresTypes) {
  currentEntry(1);
  typeLetters("b");
  // The letter b turns the numbers into the bytes 65 and 66, which are the characters A and B.
  store(1, {"65,66"});
  showRecord(*store_, "1", "raw.txt", 32);
  EXPECT_EQ(files_.contents("raw.txt"), "AB\r\n\r\n");
}

// Storing skips the separator after a list letter; showing takes letter i,
// so a value after a list is shown by the separator's position.
TEST_F(Display, ShowingTakesLetterAtValuePosition) {
  currentEntry(2);
  typeLetters("o;i");
  store(1, {"a;b", "5"});
  showRecord(*store_, "1", "out.txt", 31);
  // Value 0 finds the letter o. Value 1 looks at index 1, which holds the separator and not i, so
  // the number 5 comes out as its two stored bytes, 05 00.
  EXPECT_EQ(files_.contents("out.txt"), std::string("a\0b\r\n", 5) + le(5, 2) + "\r\n\r\n");
}

TEST_F(Display, ExportFileIsAppendedTo) {
  currentEntry(2);
  store(1, {"one", "two"});
  // Without a file name the record goes to kExportFileName, and the second call adds to it instead
  // of replacing it.
  showRecord(*store_, "1", nullptr, 31);
  showRecord(*store_, "1", nullptr, 31);
  EXPECT_EQ(files_.contents(kExportFileName), "one\r\ntwo\r\n\r\none\r\ntwo\r\n\r\n");
}

TEST_F(Display, NamedFileIsReplaced) {
  // The old text is longer than the new, so any tail left by writing over it in place would show
  // up.
  files_.put("out.txt", "old contents that are longer");
  currentEntry(1);
  store(1, {"new"});
  showRecord(*store_, "1", "out.txt", 31);
  EXPECT_EQ(files_.contents("out.txt"), "new\r\n\r\n");
}

TEST_F(Display, MissingRecordStillOpensTheFile) {
  files_.put("out.txt", "old");
  files_.put(kExportFileName, "kept\r\n");
  currentEntry(1);
  // The file is opened before the record is looked up, so a named file is already emptied when the
  // record turns out to be missing. The export file is opened for appending and keeps its
  // contents.
  showRecord(*store_, "9", "out.txt", 31);
  EXPECT_TRUE(files_.exists("out.txt"));
  EXPECT_EQ(files_.contents("out.txt"), "");
  showRecord(*store_, "9", nullptr, 32);
  EXPECT_EQ(files_.contents(kExportFileName), "kept\r\n");
  ASSERT_EQ(printed().size(), 2u);
  EXPECT_EQ(printed()[0].text, "no record 9");
}

// ---- Failures ----

TEST_F(Display, OutputFileThatCannotBeOpened) {
  currentEntry(1);
  store(1, {"value"});
  showRecord(*store_, "1", "", 31);
  ASSERT_EQ(printed().size(), 1u);
  // The text comes from the command texts, not from message 3, although the status is 3.
  EXPECT_EQ(printed()[0].text, "Cannot open the output file .");
  EXPECT_EQ(printed()[0].flags, MSG_NEWLINE);
  EXPECT_EQ(statusCode, 3);
  EXPECT_EQ(console_.transcript(), "");

  // A directory, on the real file system; a missing record shows that the
  // record is not even read.
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() /
      ("tv_display_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::create_directory(dir);
  platform::PosixFileSystem disk;
  platform::install({&console_, &disk, &clock_, &env_});
  // Drops the message of the first half, so that the count below covers the directory case alone.
  printed().clear();
  showRecord(*store_, "9", dir.c_str(), 32);
  // The fakes go back before the checks, because a failed ASSERT leaves the test at once and disk
  // is a local that the installed platform must not outlive.
  platform::install({&console_, &files_, &clock_, &env_});
  std::filesystem::remove(dir);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "Cannot open the output file " + dir.string() + ".");
  EXPECT_EQ(console_.transcript(), "");
}

TEST_F(Display, TheOpenContainerIsNeverAnOutputFile) {
  currentEntry(1);
  store(1, {"value"});
  const std::string before = files_.contents("t.zoz");
  // Code 31 would replace a named file, so the container's own name has to be refused before
  // anything is opened for writing. The bytes compared below prove it.
  showRecord(*store_, "1", "t.zoz", 31);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "Cannot open the output file t.zoz.");
  EXPECT_EQ(files_.contents("t.zoz"), before);
}

TEST_F(Display, FailedWriteIsReported) {
  currentEntry(1);
  store(1, {"value"});
  // Set after store, so that the failure hits the export and not the storing of the record.
  files_.failWrite(1, true);
  showRecord(*store_, "1", "out.txt", 31);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "cannot write");
  EXPECT_EQ(printed()[0].preText, "out.txt");
  EXPECT_EQ(statusCode, 3);
}

TEST_F(Display, UnresolvedAddressTouchesNoFile) {
  currentEntry(1);
  // The address is resolved before a file is opened, unlike the lookup of the record. Entry a
  // exists, but x7 is no record number. The two calls below fail on an unknown entry and on a bare
  // word that is no number, and no file is made in any of the three cases.
  showRecord(*store_, "\\a\\x7", "out.txt", 31);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "no number");
  EXPECT_EQ(printed()[0].preText, "\\a\\x7");
  EXPECT_EQ(printed()[0].flags, 0);
  showRecord(*store_, "nope\\1", "out.txt", 31);
  EXPECT_EQ(statusCode, 6);
  showRecord(*store_, "x7", nullptr, 31);
  EXPECT_EQ(statusCode, 21);
  EXPECT_FALSE(files_.exists("out.txt"));
  EXPECT_FALSE(files_.exists(kExportFileName));
}

TEST_F(Display, RootHoldsNoRecords) {
  // No entry was made current, so the address falls on the root. It counts as a missing record,
  // and the named file is still created and left empty.
  showRecord(*store_, "1", "out.txt", 31);
  EXPECT_EQ(statusCode, 4);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "no record 1");
  EXPECT_EQ(files_.contents("out.txt"), "");
}

// ---- The listing line ----

TEST_F(Display, RecordLine) {
  struct Case {
    std::uint8_t timeFlag;
    std::int32_t key;
    std::uint32_t stamp;
    std::string expected;
  };
  // The second column is the sum of the cell capacities, 10 + 20 = 30. The stamp 86400 + 3661 is
  // one day, one hour, one minute and one second after the epoch, hence 1970-01-02 01:01:01.
  const Case cases[] = {
      {0, 7, 0, "7              30"},
      {0, -5, 0, "-5             30"},
      {1, 12, 86400 + 3661, "12             30             1970-01-02 01:01:01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // Assigning alone would make the new store on t.zoz while the old one still existed, since the
    // right side is evaluated first.
    store_.reset();
    store_ = testing::makeStore(files_, "t.zoz", 3);
    currentEntry(2, c.timeFlag);
    EntryNode& node = *store_->currentEntry;
    // key, stamp (stamped entries), state, two value cells of capacity 10
    // and 20 (lengths do not count).
    std::string slot = le(static_cast<std::uint32_t>(c.key), 4);
    if (c.timeFlag != 0) slot += le(c.stamp, 4);
    slot += '\1';
    slot += le(100, 4) + le(10, 2) + le(3, 2) + le(200, 4) + le(20, 2) + le(0, 2);
    // The slot must match the layout that the entry's geometry gives: 4 + 1 + 2 * 8 = 21 bytes, or
    // 25 with a stamp. A wrong size would make recordLine read the fields at the wrong places.
    ASSERT_EQ(slot.size(), node.recSize);
    // The console keeps its transcript across the cases, so only what is added after this point is
    // compared.
    const std::string before = console_.transcript();
    recordLine(*store_, node, reinterpret_cast<const std::uint8_t*>(slot.data()));
    EXPECT_EQ(console_.transcript().substr(before.size()), c.expected + "\n");
  }
}

}  // namespace
}  // namespace tv
