// The check of a container file: containers that the program made, in
// every format, are sound; the same containers damaged in one field are
// not, and the check says what and where; a protected entry is checked
// as far as its node goes; a journal beside the file is described, never
// applied, and the check opens nothing for writing.
#include "store/check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/cached_file.h"
#include "store/format.h"
#include "tests/fakes/session_fixture.h"

namespace tv {
namespace {

std::int32_t at(const std::string& bytes, std::int64_t pos) {
  return getI32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + pos);
}
void set(std::string& bytes, std::int64_t pos, std::int32_t value) {
  putI32(reinterpret_cast<std::uint8_t*>(bytes.data()) + pos, value);
}
std::uint8_t byteAt(const std::string& bytes, std::int64_t pos) {
  return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(pos)]);
}
int u16At(const std::string& bytes, std::int64_t pos) {
  return byteAt(bytes, pos) | byteAt(bytes, pos + 1) << 8;
}
void setU16(std::string& bytes, std::int64_t pos, int value) {
  bytes[static_cast<std::size_t>(pos)] = static_cast<char>(value & 0xff);
  bytes[static_cast<std::size_t>(pos) + 1] = static_cast<char>(value >> 8 & 0xff);
}

// Node fields, from the node's position.
constexpr int kData = 8;
constexpr int kChild = 12;
constexpr int kRecords = 16;
constexpr int kNext = 24;
constexpr int kSelf = 28;
constexpr int kName = 36;
constexpr int kChildCount = 56;
constexpr int kHiddenChild = 68;
// Value reference fields, from the reference's position.
constexpr int kCapacity = 4;
constexpr int kLength = 6;

// The position of the top-level node named name.  A chain that ends, leads
// out of the file or runs longer than the file has nodes (a layout that
// changed under the test) throws, so the test fails instead of hanging.
std::int32_t topLevelNode(const std::string& bytes, const std::string& name) {
  std::int32_t pos = at(bytes, 27);
  for (std::size_t steps = 0;; ++steps) {
    if (pos <= 0 || static_cast<std::size_t>(pos) + kName + name.size() + 1 > bytes.size() ||
        steps > bytes.size() / kName) {
      throw std::runtime_error("no top-level node named " + name);
    }
    if (bytes.compare(static_cast<std::size_t>(pos) + kName, name.size() + 1, name.c_str(),
                      name.size() + 1) == 0) {
      return pos;
    }
    pos = at(bytes, pos + kNext);
  }
}

// The bytes of a record slot of the node at node.
int recordSize(const std::string& bytes, std::int32_t node) {
  const int width = byteAt(bytes, node + 33);
  if (bytes[24] != 3) return width;
  return (byteAt(bytes, node + 73) != 0 ? 9 : 5) + 8 * width;
}

// The first value reference of \a's first record (record 1).
std::int32_t firstValueRef(const std::string& bytes) {
  const std::int32_t a = at(bytes, 27);
  const std::int32_t block = at(bytes, a + kData);
  const int width = byteAt(bytes, a + 33);
  const bool stamped = bytes[24] == 3 ? byteAt(bytes, a + 73) != 0 : (width - 5) % 8 != 0;
  return block + (stamped ? 9 : 5);
}

std::string lines(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) out += text + "\n";
  return out;
}

class CheckTest : public testing::SessionFixture {
 protected:
  void TearDown() override {
    SessionFixture::TearDown();
    containerState.cache = ContainerCache{};
  }

  void typeLine(const std::string& text) {
    console.type(text);
    console.pressKey(KEY_ENTER);
  }

  // A closed container of the format, as the program makes it: \a with
  // records 1 and 2 (record 3 deleted) and a child \a\b with record 5,
  // a deleted entry \gone, an empty \c; in formats 2 and 3 also \safe,
  // protected, with a record.
  std::string made(int format) {
    const std::string name = "c" + std::to_string(format) + ".zoz";
    run("new " + name + " -v=" + std::to_string(format));
    for (const char* line :
         {"md a", "put 1 one", "put 2 two", "put 3 three", "del 3", "cd \\", "md \\a\\b", "cd \\",
          "put \\a\\b\\5 five", "md \\gone", "cd \\", "rd \\gone", "md \\c", "cd \\"}) {
      run(line);
    }
    if (format >= 2) {
      run("md \\safe");
      run("put 1 hidden");
      typeLine("pw");
      run("pass");
      run("cd \\");
    }
    run("close");
    EXPECT_EQ(container, nullptr);
    return files.contents(name);
  }
};

TEST_F(CheckTest, ContainersOfEveryFormatAreSound) {
  for (int format = 0; format <= 3; ++format) {
    SCOPED_TRACE(format);
    const std::string bytes = made(format);
    const ContainerCheck check = checkContainer(bytes);
    EXPECT_TRUE(check.container);
    EXPECT_EQ(check.format, format);
    EXPECT_EQ(check.problems, std::vector<std::string>{});
    const std::string visible = "\\a 1=3 2=3\n\\a\\b 5=4\n\\c\n";
    if (format < 2) {
      EXPECT_EQ(check.tree, visible);
      EXPECT_EQ(check.notes, std::vector<std::string>{});
      continue;
    }
    EXPECT_EQ(check.tree, visible + "\\safe\n");
    EXPECT_EQ(check.hidden, "\\safe records=1 children=0\n");
    ASSERT_EQ(check.notes.size(), 1u);
    EXPECT_NE(check.notes[0].find("\\safe is protected"), std::string::npos) << check.notes[0];
  }
}

// One field damaged at a time, in every format; each case names the line
// the check must give (among others that follow from it).
TEST_F(CheckTest, FindsEachFaultWithItsPosition) {
  struct Case {
    const char* what;
    int fromFormat;
    // Damages bytes; returns the line the check must report.
    std::function<std::string(std::string& bytes)> damage;
  };
  const std::vector<Case> cases = {
      {"a sibling loop", 0,
       [](std::string& b) {
         const std::int32_t a = at(b, 27);
         const std::int32_t c = at(b, at(b, a + kNext) + kNext);  // \a, \gone, \c
         set(b, c + kNext, a);
         return "at " + std::to_string(c + kNext) + ": \\c: nextPos " + std::to_string(a) +
                " comes again: the sibling chain loops";
       }},
      {"a child chain that leads back up", 0,
       [](std::string& b) {
         const std::int32_t a = at(b, 27);
         const std::int32_t child = at(b, a + kChild);
         set(b, child + kNext, a);
         return "at " + std::to_string(child + kNext) + ": \\a\\b: nextPos " + std::to_string(a) +
                " lies in another sibling chain too";
       }},
      {"a node whose self position is wrong", 0,
       [](std::string& b) {
         const std::int32_t child = at(b, at(b, 27) + kChild);
         set(b, child + kSelf, child + 1);
         return "at " + std::to_string(child + kSelf) + ": \\a\\b: selfPos " +
                std::to_string(child + 1) + ", but the node lies at " + std::to_string(child);
       }},
      {"a record block outside the file", 0,
       [](std::string& b) {
         const std::int32_t a = at(b, 27);
         const auto outside = static_cast<std::int32_t>(b.size()) + 100;
         set(b, a + kData, outside);
         return "at " + std::to_string(a + kData) + ": \\a: record block " +
                std::to_string(outside) + " lies outside the file";
       }},
      {"a value extent outside the file", 0,
       [](std::string& b) {
         const std::int32_t ref = firstValueRef(b);
         const auto outside = static_cast<std::int32_t>(b.size()) - 1;
         set(b, ref, outside);
         return "at " + std::to_string(ref) + ": \\a: record 1, value 1: the extent at " +
                std::to_string(outside) + " lies outside the file";
       }},
      {"a value longer than its extent", 0,
       [](std::string& b) {
         const std::int32_t ref = firstValueRef(b);
         const int capacity = u16At(b, ref + kCapacity);
         setU16(b, ref + kLength, capacity + 1);
         return "at " + std::to_string(ref) + ": \\a: record 1, value 1: length " +
                std::to_string(capacity + 1) + " exceeds the extent's capacity " +
                std::to_string(capacity);
       }},
      // An extent that starts inside the file and ends one byte past it;
      // then one whose capacity reaches far past it, its value short.
      {"a value extent one byte past the end", 0,
       [](std::string& b) {
         const std::int32_t ref = firstValueRef(b);
         const int capacity = u16At(b, ref + kCapacity);
         const auto size = static_cast<std::int32_t>(b.size());
         set(b, ref, size - capacity + 1);
         return "at " + std::to_string(ref) + ": \\a: record 1, value 1: the extent at " +
                std::to_string(size - capacity + 1) + " lies outside the file: its " +
                std::to_string(capacity) + " bytes would end at " + std::to_string(size + 1) +
                ", the file at " + std::to_string(size);
       }},
      {"a value extent far past the end", 0,
       [](std::string& b) {
         const std::int32_t ref = firstValueRef(b);
         const auto size = static_cast<std::int32_t>(b.size());
         const std::int32_t start = at(b, ref);
         setU16(b, ref + kCapacity, 0xffff);
         return "at " + std::to_string(ref) + ": \\a: record 1, value 1: the extent at " +
                std::to_string(start) + " lies outside the file: its 65535 bytes would end at " +
                std::to_string(start + 0xffff) + ", the file at " + std::to_string(size);
       }},
      // Record 2 given record 1's key: both slots live.
      {"a key live twice in one chain", 0,
       [](std::string& b) {
         const std::int32_t a = at(b, 27);
         const std::int32_t first = at(b, a + kData);
         const std::int32_t second = first + recordSize(b, a);
         set(b, second, 1);
         return "at " + std::to_string(second) + ": \\a: record 1 is live twice (also at " +
                std::to_string(first) + ")";
       }},
      // \c's name fills its field (19 bytes in format 0, else 20).
      {"a name with no end in its field", 0,
       [](std::string& b) {
         const std::int32_t c = topLevelNode(b, "c");
         const std::size_t field = b[24] == 0 || b[24] > 10 ? 19 : 20;
         b.replace(static_cast<std::size_t>(c) + kName, field, std::string(field, 'c'));
         return "at " + std::to_string(c + kName) + ": \\" + std::string(field, 'c') +
                ": the name has no end within its " + std::to_string(field) + " bytes";
       }},
      // A node in the unused slots of a record block reads as a free node
      // (zeros), which every walk passes over, until a put fills the slots.
      {"a node inside a record block", 0,
       [](std::string& b) {
         const std::int32_t a = at(b, 27);
         const std::int32_t block = at(b, a + kData);
         const std::int32_t c = at(b, at(b, a + kNext) + kNext);  // \a, \gone, \c
         const std::int32_t inside = block + 3 * recordSize(b, a);  // after records 1 to 3
         set(b, c + kNext, inside);
         return "at " + std::to_string(c + kNext) + ": \\c: nextPos " + std::to_string(inside) +
                ": its node of " + std::to_string(b[24] == 0 || b[24] > 10 ? 55 : b[24] == 1 ? 60 : 74) +
                " bytes overlaps the record block at " + std::to_string(block) + " of the node at " +
                std::to_string(a);
       }},
      {"a record block over a node met before it", 0,
       [](std::string& b) {
         const std::int32_t a = at(b, 27);
         const std::int32_t child = at(b, a + kChild);  // \a\b, walked before \c
         const std::int32_t c = at(b, at(b, a + kNext) + kNext);
         set(b, c + kData, child + 8);
         return "at " + std::to_string(c + kData) + ": \\c: record block " +
                std::to_string(child + 8) + " of " +
                std::to_string(8 * recordSize(b, c) + 4) + " bytes overlaps the node at " +
                std::to_string(child);
       }},
      {"a header count that disagrees", 0,
       [](std::string& b) {
         const std::int32_t entries = at(b, 39);
         set(b, 39, entries + 1);
         return "at 39: header: entryCount " + std::to_string(entries + 1) + ", the walk finds " +
                std::to_string(entries);
       }},
      {"a record count that disagrees", 0,
       [](std::string& b) {
         const std::int32_t a = at(b, 27);
         set(b, a + kRecords, 7);
         return "at " + std::to_string(a + kRecords) + ": \\a: recordCount 7, the walk finds 2";
       }},
      {"a child count that disagrees", 1,
       [](std::string& b) {
         const std::int32_t a = at(b, 27);
         set(b, a + kChildCount, 0);
         return "at " + std::to_string(a + kChildCount) + ": \\a: childCount 0, the walk finds 1";
       }},
      {"a hidden child link no password can bring into the file", 2,
       [](std::string& b) {
         const std::int32_t safe = topLevelNode(b, "safe");
         set(b, safe + kHiddenChild, static_cast<std::int32_t>(b.size()) + 40000);
         return "at " + std::to_string(safe + kHiddenChild) + ": \\safe: the hidden child link " +
                std::to_string(b.size() + 40000) + " leads outside the file under any password";
       }},
  };
  for (int format = 0; format <= 3; ++format) {
    const std::string sound = made(format);
    for (const Case& c : cases) {
      if (format < c.fromFormat) continue;
      SCOPED_TRACE(std::string(c.what) + ", format " + std::to_string(format));
      std::string bytes = sound;
      const std::string expected = c.damage(bytes);
      const ContainerCheck check = checkContainer(bytes);
      const bool found = std::any_of(check.problems.begin(), check.problems.end(),
                                     [&](const std::string& p) { return p.starts_with(expected); });
      EXPECT_TRUE(found) << "expected " << expected << "\ngot:\n" << lines(check.problems);
    }
  }
}

TEST_F(CheckTest, HeadsThatAreNoContainerOrCannotBeWalked) {
  const std::string sound = made(3);
  EXPECT_FALSE(checkContainer("PK\3\4 a zip file, not ours").container);
  EXPECT_FALSE(checkContainer("").container);
  EXPECT_EQ(checkContainer(sound.substr(0, 40)).problems,
            std::vector<std::string>{
                "at 27: header: the file ends at 40, inside the header rest of 34 bytes"});
  std::string format9 = sound;
  format9[24] = 9;
  EXPECT_EQ(checkContainer(format9).problems,
            std::vector<std::string>{"at 24: head: format 9 is none of 0 to 3"});
  std::string negative = sound;
  set(negative, 35, -1);
  EXPECT_EQ(checkContainer(negative).problems,
            std::vector<std::string>{"at 35: header: totalRecords -1 is negative: the header is "
                                     "damaged"});
}

// Below a protected entry with children the header's totals can only be
// bounded: a total above what is seen may be what the password hides, one
// below it cannot be.
TEST_F(CheckTest, TotalsBelowAProtectedEntryAreBounds) {
  for (const char* line : {"new p.zoz", "md vault", "put 1 a", "md \\vault\\inner", "cd inner",
                           "put 1 b", "put 2 c", "cd \\vault"}) {
    run(line);
  }
  typeLine("pw");
  run("pass");
  run("close");
  const std::string sound = files.contents("p.zoz");
  EXPECT_EQ(checkContainer(sound).problems, std::vector<std::string>{});
  // The walk sees \vault's own record and child; the header holds more.
  EXPECT_EQ(at(sound, 35), 3);
  EXPECT_EQ(at(sound, 39), 2);
  EXPECT_EQ(checkContainer(sound, HiddenContents{3, 1}).problems, std::vector<std::string>{});
  EXPECT_EQ(checkContainer(sound, HiddenContents{2, 1}).problems,
            std::vector<std::string>{"at 35: header: totalRecords 3, the walk finds 2"});
  std::string fewer = sound;
  set(fewer, 35, 0);
  EXPECT_EQ(checkContainer(fewer).problems,
            std::vector<std::string>{"at 35: header: totalRecords 0, fewer than the 1 the walk "
                                     "finds"});
}

TEST_F(CheckTest, TheReportOfAFile) {
  made(3);
  const FileCheck sound = checkContainerFile(files, "c3");  // c3.zoz, as the open finds it
  EXPECT_EQ(sound.outcome, FileCheck::Outcome::sound);
  EXPECT_EQ(sound.exitStatus(), 0);
  EXPECT_EQ(sound.name, "c3.zoz");
  const std::string size = std::to_string(files.contents("c3.zoz").size());
  const std::string c3 = files.contents("c3.zoz");
  const std::int32_t safe = topLevelNode(c3, "safe");
  EXPECT_TRUE(sound.report.starts_with("note at " + std::to_string(safe) +
                                       ": \\safe is protected: its records and the entries "
                                       "below it are hidden, not checked\n"))
      << sound.report;
  EXPECT_TRUE(sound.report.ends_with("c3.zoz: sound: format 3, " + size +
                                     " bytes, 4 entries, 3 records; what lies below 1 "
                                     "protected entry is not checked\n"))
      << sound.report;

  std::string bytes = files.contents("c3.zoz");
  const std::int32_t a = at(bytes, 27);
  set(bytes, a + kSelf, 99);
  files.put("bad.zoz", bytes);
  const FileCheck faulty = checkContainerFile(files, "bad.zoz");
  EXPECT_EQ(faulty.outcome, FileCheck::Outcome::faulty);
  EXPECT_EQ(faulty.exitStatus(), 1);
  EXPECT_TRUE(faulty.report.starts_with("fault at " + std::to_string(a + kSelf) +
                                        ": \\a: selfPos 99, but the node lies at " +
                                        std::to_string(a) + "\n"))
      << faulty.report;
  EXPECT_NE(faulty.report.find("bad.zoz: 1 fault: format 3"), std::string::npos);

  files.put("pic.png", "\x89PNG\r\n\x1a\n....");
  const FileCheck png = checkContainerFile(files, "pic.png");
  EXPECT_EQ(png.exitStatus(), 2);
  EXPECT_EQ(png.failure, "pic.png is not a container");
  EXPECT_EQ(png.report, "");
  const FileCheck missing = checkContainerFile(files, "nothere");
  EXPECT_EQ(missing.exitStatus(), 2);
  EXPECT_EQ(missing.failure, "cannot find nothere (also tried .zoz and .voz)");
}

// While a session has the container open, with pages written back in
// place since its last checkpoint, its journal is live: the check says
// so and changes neither file, opening each for reading only.
TEST_F(CheckTest, AJournalIsReportedNotApplied) {
  containerState.cache = ContainerCache{512, 4};  // a few records make it write pages back
  run("new k.zoz");
  run("md a");
  for (int key = 1; key <= 24; ++key)
    run("put " + std::to_string(key) + " " + std::string(200, 'v'));
  ASSERT_TRUE(checkpointContainer(*container));
  const std::string journal = platform::journalNameFor("k.zoz");
  ASSERT_TRUE(files.exists(journal));
  EXPECT_EQ(files.contents(journal), "");
  const std::size_t before = files.opens().size();
  FileCheck check = checkContainerFile(files, "k.zoz");
  EXPECT_NE(check.report.find("note: k.zoz-journal lies beside it, empty: the container is open "
                              "now, or was not closed; it puts nothing back"),
            std::string::npos)
      << check.report;

  // Rewritten in place, more than the cache holds: pages go back to the
  // file, their checkpoint images to the journal.
  for (int key = 1; key <= 24; ++key) {
    console.type("y");  // the answer to "Record exists. Replace it?"
    run("put " + std::to_string(key) + " " + std::string(150, 'w'));
  }
  ASSERT_EQ(console.pendingKeys(), 0u);
  const std::string containerBytes = files.contents("k.zoz");
  const std::string journalBytes = files.contents(journal);
  ASSERT_GT(journalBytes.size(), platform::kJournalHeaderSize);
  check = checkContainerFile(files, "k.zoz");
  EXPECT_NE(check.report.find("note: k.zoz-journal lies beside it with "), std::string::npos)
      << check.report;
  EXPECT_NE(check.report.find("the next open rolls the container back to its last checkpoint"),
            std::string::npos)
      << check.report;
  EXPECT_EQ(files.contents("k.zoz"), containerBytes);
  EXPECT_EQ(files.contents(journal), journalBytes);
  for (std::size_t i = before; i < files.opens().size(); ++i) {
    EXPECT_EQ(files.opens()[i].mode, platform::OpenMode::readBinary) << files.opens()[i].name;
  }
}

}  // namespace
}  // namespace tv
