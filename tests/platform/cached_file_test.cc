// Tests of the page cache in front of a file: every sequence of accesses
// gives what the plain file gives, dirty pages go back in position order
// with neighbours coalesced, eviction stays within the bound, write-back
// failures are reported and lose nothing; batch input tells when it is
// pending, and the prompt loop hands a container's writes to the system
// before it waits for the user.
#include "platform/cached_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "console/editor.h"
#include "console/keys.h"
#include "console/writer.h"
#include "platform/batch.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

using platform::CachedFile;
using platform::FileError;
using platform::OpenMode;

// Forwards to a file and logs the writes and reads that reach it.
class LoggingFile final : public platform::File {
 public:
  struct Write {
    std::int64_t pos;
    std::size_t size;
    bool operator==(const Write&) const = default;
  };
  LoggingFile(std::unique_ptr<platform::File> base, std::vector<Write>* writes, int* reads,
              const bool* dead = nullptr)
      : base_(std::move(base)), writes_(writes), reads_(reads), dead_(dead) {}
  std::size_t read(void* buffer, std::size_t size) override {
    ++*reads_;
    return base_->read(buffer, size);
  }
  bool write(const void* data, std::size_t size) override {
    if (isDead()) return false;
    writes_->push_back({base_->tell(), size});
    bool ok = base_->write(data, size);
    if (!ok) noteError(base_->error());
    return ok;
  }
  // A gathered write is one write here, as it is one system call.
  bool writeGathered(std::span<const std::span<const char>> pieces) override {
    if (isDead()) return false;
    std::size_t size = 0;
    for (std::span<const char> piece : pieces) size += piece.size();
    writes_->push_back({base_->tell(), size});
    bool ok = base_->writeGathered(pieces);
    if (!ok) noteError(base_->error());
    return ok;
  }
  bool seek(std::int64_t offset) override { return base_->seek(offset); }
  std::int64_t tell() const override { return base_->tell(); }
  std::int64_t length() override { return base_->length(); }
  bool truncate(std::int64_t length) override { return !isDead() && base_->truncate(length); }
  bool flush() override { return base_->flush(); }
  bool sync() override { return !isDead() && base_->sync(); }
  bool close() override { return base_->close() && error() == FileError::none; }
  std::optional<platform::FileIdentity> identity() const override { return base_->identity(); }
  std::optional<platform::FileStatus> status() const override { return base_->status(); }

 private:
  // While *dead_ is set nothing reaches the file, as after a kill.
  bool isDead() const { return dead_ != nullptr && *dead_; }

  std::unique_ptr<platform::File> base_;
  std::vector<Write>* writes_;
  int* reads_;
  const bool* dead_;
};

class CachedFileTest : public ::testing::Test {
 protected:
  // A cache of pages of 16 bytes over the file "c", which starts as initial.
  std::unique_ptr<CachedFile> cached(std::size_t maxPages, std::string initial = "") {
    files.put("c", std::move(initial));
    auto base =
        std::make_unique<LoggingFile>(files.open("c", OpenMode::readWrite), &writes, &reads, &dead);
    return std::make_unique<CachedFile>(std::move(base), 16, maxPages);
  }
  static void put(platform::File& file, std::int64_t pos, const std::string& text) {
    ASSERT_TRUE(file.seek(pos));
    ASSERT_TRUE(file.write(text.data(), text.size()));
  }
  static std::string get(platform::File& file, std::int64_t pos, std::size_t size) {
    std::string text(size, '?');
    EXPECT_TRUE(file.seek(pos));
    text.resize(file.read(text.data(), size));
    return text;
  }

  testing::MemFileSystem files;
  std::vector<LoggingFile::Write> writes;
  int reads = 0;
  bool dead = false;
};

// Random reads, writes, seeks and flushes at positions and sizes around the
// page boundaries, on the plain file and on a cache over a copy of it.
TEST_F(CachedFileTest, BehavesExactlyLikeThePlainFile) {
  struct Case {
    std::size_t pageSize, maxPages, initialLength;
  };
  const Case cases[] = {{16, 1, 0}, {16, 3, 40}, {7, 5, 100}, {64, 64, 500}, {4096, 4, 10000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pageSize) + "/" + std::to_string(c.maxPages));
    std::mt19937 random(static_cast<unsigned>(c.pageSize * 31 + c.maxPages));
    std::string initial(c.initialLength, '\0');
    for (char& ch : initial) ch = static_cast<char>('a' + random() % 26);
    files.put("plain", initial);
    files.put("copy", initial);
    auto plain = files.open("plain", OpenMode::readWrite);
    CachedFile cache(files.open("copy", OpenMode::readWrite), c.pageSize, c.maxPages);
    // Positions near a page boundary, up to a few pages past the end.
    auto position = [&] {
      auto pages = static_cast<std::uint64_t>(plain->length()) / c.pageSize + 4;
      auto page = static_cast<std::int64_t>(random() % pages);
      std::int64_t near = static_cast<std::int64_t>(random() % 5) - 2;
      return std::max<std::int64_t>(0, page * static_cast<std::int64_t>(c.pageSize) + near);
    };
    auto size = [&] { return 1 + random() % (3 * c.pageSize + 2); };
    for (int step = 0; step < 3000; ++step) {
      switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
          std::int64_t pos = position();
          ASSERT_TRUE(plain->seek(pos));
          ASSERT_TRUE(cache.seek(pos));
          break;
        }
        case 3:
        case 4: {
          std::size_t n = size();
          std::string a(n, '?'), b(n, '?');
          ASSERT_EQ(plain->read(a.data(), n), cache.read(b.data(), n));
          ASSERT_EQ(a, b);
          break;
        }
        case 5:
        case 6: {
          std::string text(size(), '\0');
          for (char& ch : text) ch = static_cast<char>('A' + random() % 26);
          ASSERT_TRUE(plain->write(text.data(), text.size()));
          ASSERT_TRUE(cache.write(text.data(), text.size()));
          break;
        }
        case 7:
          ASSERT_TRUE(cache.flush());
          ASSERT_EQ(files.contents("copy"), files.contents("plain"));
          break;
      }
      ASSERT_EQ(cache.tell(), plain->tell());
      ASSERT_EQ(cache.length(), plain->length());
      ASSERT_LE(cache.cachedPages(), c.maxPages);
    }
    EXPECT_TRUE(cache.close());
    EXPECT_TRUE(plain->close());
    EXPECT_EQ(files.contents("copy"), files.contents("plain"));
  }
}

TEST_F(CachedFileTest, WritesGoBackInOrderCoalescedAndOnlyAtFlush) {
  auto file = cached(16, std::string(40, 'x'));
  for (int i = 0; i < 20; ++i) put(*file, 70 - i, "a");  // pages 3 and 4, backwards
  put(*file, 2, "bb");                                   // page 0
  put(*file, 31, "cc");                                  // pages 1 and 2
  EXPECT_EQ(get(*file, 30, 3), "xcc");
  EXPECT_EQ(file->length(), 71);
  EXPECT_TRUE(writes.empty());
  EXPECT_EQ(files.contents("c"), std::string(40, 'x'));

  ASSERT_TRUE(file->checkpoint());
  // What extends the file goes first, then what lies in place; dirty
  // neighbours go in one write.
  EXPECT_EQ(writes, (std::vector<LoggingFile::Write>{{48, 23}, {0, 48}}));
  std::string expected = "xxbb" + std::string(27, 'x') + "cc" + std::string(7, 'x') +
                         std::string(11, '\0') + std::string(20, 'a');
  EXPECT_EQ(files.contents("c"), expected);

  // A clean cache writes nothing; what extends the file goes first, then
  // separate pages in place from the end back.
  writes.clear();
  ASSERT_TRUE(file->flush());
  EXPECT_TRUE(writes.empty());
  put(*file, 68, "z");
  put(*file, 1, "y");
  put(*file, 0, std::string(16, 'w'));  // a whole page: no read needed
  put(*file, 90, "e");                  // past the checkpoint's end
  put(*file, 33, "q");
  ASSERT_TRUE(file->sync());
  EXPECT_EQ(writes, (std::vector<LoggingFile::Write>{{80, 11}, {64, 16}, {32, 16}, {0, 16}}));
  expected = std::string(16, 'w') + expected.substr(16, 17) + "q" + expected.substr(34, 34) + "z" +
             expected.substr(69) + std::string(19, '\0') + "e";
  EXPECT_EQ(files.contents("c"), expected);
  EXPECT_TRUE(file->close());
}

TEST_F(CachedFileTest, EvictionWritesDirtyPagesBackWithinTheBound) {
  auto file = cached(2, std::string(100, 'x'));
  int readsBefore = reads;
  EXPECT_EQ(get(*file, 0, 20), std::string(20, 'x'));  // pages 0 and 1
  EXPECT_EQ(get(*file, 5, 10), std::string(10, 'x'));  // cached: no read
  EXPECT_EQ(reads - readsBefore, 2);
  put(*file, 16, "dd");  // page 1 dirty, most recent
  put(*file, 40, "e");   // page 2 evicts page 0, which is clean
  EXPECT_TRUE(writes.empty());
  put(*file, 70, "f");  // page 4 evicts page 1: it and page 2 written back
  EXPECT_EQ(writes, (std::vector<LoggingFile::Write>{{16, 32}}));
  EXPECT_EQ(file->cachedPages(), 2u);
  EXPECT_EQ(get(*file, 15, 3), "xdd");  // page 1 read again, from the file
  ASSERT_TRUE(file->close());
  std::string expected(100, 'x');
  expected.replace(16, 2, "dd");
  expected[40] = 'e';
  expected[70] = 'f';
  EXPECT_EQ(files.contents("c"), expected);
}

// ---- Write-back failures ----

// After a failed write-back the file is as the last checkpoint left it,
// whichever of the writes failed, and nothing more is written to it.
TEST_F(CachedFileTest, AFailedWriteBackPutsTheFileBackAsAtTheCheckpoint) {
  const std::string start = std::string(16, 'o') + "0123456789";
  for (int failing = 1; failing <= 2; ++failing) {  // the end, then pages 1 and 0
    SCOPED_TRACE(failing);
    auto file = cached(8, start);
    put(*file, 0, "AB");
    ASSERT_TRUE(file->checkpoint());
    const std::string kept = "AB" + start.substr(2);
    ASSERT_EQ(files.contents("c"), kept);

    put(*file, 1, "x");     // page 0, in place
    put(*file, 20, "y");    // page 1, in place up to the old end
    put(*file, 40, "end");  // page 2, past it
    files.failWrite(failing, false, FileError::noSpace);
    EXPECT_FALSE(file->checkpoint());
    EXPECT_EQ(file->error(), FileError::noSpace);
    EXPECT_EQ(files.contents("c"), kept);
    EXPECT_EQ(get(*file, 40, 3), "end");  // what the program wrote still reads back
    writes.clear();
    EXPECT_FALSE(file->flush());
    EXPECT_FALSE(file->close());
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(files.contents("c"), kept);
  }
}

TEST_F(CachedFileTest, APageThatCannotBeEvictedIsKept) {
  auto file = cached(1);
  put(*file, 0, "a");
  files.failWrite(1, true);
  put(*file, 20, "b");  // cannot write page 0 back: both stay
  EXPECT_EQ(file->cachedPages(), 2u);
  EXPECT_EQ(file->error(), FileError::io);
  EXPECT_EQ(get(*file, 0, 1), "a");
  EXPECT_FALSE(file->sync());
  files.failWrite(0, false);
  EXPECT_FALSE(file->close());
  EXPECT_EQ(files.contents("c"), "");  // as it was opened
}

// ---- The rollback journal ----

// A file of pages 0 to 3 (the last one short).
constexpr char kJournalStart[] = "oooooooooooooooooooooooooooooooooooooooo0123456789";
static_assert(sizeof kJournalStart - 1 == 50);

// The cache over "c" with a journal "c-journal", both on the fake file
// system, which is installed for the journal's sake.
class JournalTest : public CachedFileTest {
 protected:
  void SetUp() override {
    platform::Platform fakes = platform::installed();
    fakes.files = &files;
    previous_ = platform::install(fakes);
  }
  void TearDown() override { platform::install(previous_); }
  std::unique_ptr<CachedFile> journaled(std::size_t maxPages, std::string initial) {
    auto file = cached(maxPages, std::move(initial));
    file->useJournal("c-journal");
    return file;
  }
  platform::JournalRecovery recover() {
    auto file = files.open("c", OpenMode::readWrite);
    return platform::recoverJournal(*file, files, "c-journal");
  }
  // Makes "c" hold bytes, as the same file.
  void rewrite(const std::string& bytes) {
    auto file = files.open("c", OpenMode::readWrite);
    ASSERT_TRUE(file->truncate(0));
    ASSERT_TRUE(file->write(bytes.data(), bytes.size()));
  }
  // Writes over pages 0 to 3 and past the end, in an order that makes a
  // cache of two pages write back in place (after a failure the writes
  // may be refused: that is what the tests look at).
  static void scatter(platform::File& file) {
    for (std::int64_t pos : {1, 17, 33, 20, 60, 2, 45}) (void)file.writeAt(pos, "xy", 2);
  }
  // A kill: nothing more reaches the file (the cache's last write-backs
  // fail), and the journal stays as it is.
  void kill(std::unique_ptr<CachedFile>& file) {
    dead = true;
    file.reset();
    dead = false;
  }

  const std::string kStart{kJournalStart};

 private:
  platform::Platform previous_;
};

// Pages overwritten in place between checkpoints (the cache makes room in
// a long run of writes) have their checkpoint images in the journal before
// they are overwritten; a kill then leaves a file that the recovery puts
// back exactly as the checkpoint left it.  A checkpoint empties the
// journal; the close removes it.
TEST_F(JournalTest, AKillBetweenCheckpointsIsRolledBackWhole) {
  auto file = journaled(2, kStart);
  put(*file, 3, "A");
  ASSERT_TRUE(file->checkpoint());
  const std::string kept = files.contents("c");
  EXPECT_EQ(files.contents("c-journal"), "");
  scatter(*file);                        // makes room as it goes
  ASSERT_NE(files.contents("c"), kept);  // part of it is on the file already
  kill(file);
  EXPECT_EQ(recover(), platform::JournalRecovery::rolledBack);
  EXPECT_EQ(files.contents("c"), kept);
  EXPECT_FALSE(files.exists("c-journal"));

  file = journaled(2, kept);
  scatter(*file);
  ASSERT_TRUE(file->checkpoint());
  EXPECT_EQ(files.contents("c-journal"), "");
  ASSERT_TRUE(file->close());
  EXPECT_FALSE(files.exists("c-journal"));
}

// A kill at any write of a run of writes and its checkpoint (every write
// from the failing one on is lost) falls back to the last checkpoint or
// lands on the new one; the recovery never leaves a mix.
TEST_F(JournalTest, AKillAtAnyWriteGivesOneCheckpointOrTheOther) {
  std::string next;
  {
    auto file = journaled(2, kStart);
    scatter(*file);
    ASSERT_TRUE(file->checkpoint());
    next = files.contents("c");
  }
  bool reached = false;
  for (int failing = 1; failing < 60 && !reached; ++failing) {
    SCOPED_TRACE(failing);
    files.remove("c-journal");
    auto file = journaled(2, kStart);
    files.failWrite(failing, true);
    scatter(*file);
    reached = file->checkpoint();
    kill(file);
    files.failWrite(0, false);
    (void)recover();
    const std::string after = files.contents("c");
    EXPECT_TRUE(after == kStart || (reached && after == next)) << after;
    EXPECT_FALSE(files.exists("c-journal"));
  }
  EXPECT_TRUE(reached);
}

// A journal that is damaged or not this file's never keeps the file from
// opening and never puts wrong bytes in it: its whole entries go back, up
// to the first that is not, and a journal that cannot be trusted at all
// puts nothing back; somebody's file of that name is left alone.
TEST_F(JournalTest, ADamagedOrForeignJournalPutsNothingWrongBack) {
  auto file = journaled(8, kStart);
  put(*file, 1, "xy");   // page 0
  put(*file, 17, "xy");  // page 1
  put(*file, 70, "z");   // past the end
  ASSERT_TRUE(file->flush());
  kill(file);
  const std::string journal = files.contents("c-journal");
  const std::string written = files.contents("c");
  ASSERT_EQ(journal.size(), platform::kJournalHeaderSize + 2 * (16 + 16));
  const std::size_t second = platform::kJournalHeaderSize + 32;  // the second entry
  std::string damagedHeader = journal;
  damagedHeader[20] ^= 1;  // the checkpoint length
  std::string damagedEntry = journal;
  damagedEntry[second + 20] ^= 1;  // the second image
  // A torn entry was being written when the power went: by rule 1 its page
  // was not overwritten yet.  Page 0 goes back; page 1 stays, as it was.
  const std::string pageOneUntouched =
      written.substr(0, 16) + kStart.substr(16, 16) + written.substr(32);
  struct Case {
    const char* name;
    std::string journal;
    platform::JournalRecovery result;
    std::string file;  // what the file holds afterwards
    std::string before = "";  // what it holds before, when not what was written
  };
  const std::vector<Case> cases = {
      {"whole", journal, platform::JournalRecovery::rolledBack, kStart},
      {"torn in its last entry", journal.substr(0, journal.size() - 5),
       platform::JournalRecovery::rolledBack, kStart, pageOneUntouched},
      {"a bad checksum in its last entry", damagedEntry, platform::JournalRecovery::rolledBack,
       kStart, pageOneUntouched},
      {"a damaged header", damagedHeader, platform::JournalRecovery::removed, written},
      {"only part of its header", journal.substr(0, 30), platform::JournalRecovery::removed,
       written},
      {"empty", "", platform::JournalRecovery::removed, written},
      {"zeros", std::string(600, '\0'), platform::JournalRecovery::removed, written},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rewrite(c.before.empty() ? written : c.before);
    files.put("c-journal", c.journal);
    EXPECT_EQ(recover(), c.result);
    EXPECT_EQ(files.contents("c"), c.file);
    EXPECT_FALSE(files.exists("c-journal"));
  }
  // The same bytes in a new file (the device renumbered after a power
  // cut, the container restored from a copy): the journal is still its.
  files.put("c", written);
  files.put("c-journal", journal);
  EXPECT_EQ(recover(), platform::JournalRecovery::rolledBack);
  EXPECT_EQ(files.contents("c"), kStart);
  // Somebody's file by that name.
  files.put("c-journal", "my notes");
  EXPECT_EQ(recover(), platform::JournalRecovery::none);
  EXPECT_EQ(files.contents("c-journal"), "my notes");
  EXPECT_EQ(files.contents("c"), kStart);
}

// A whole journal that is not its file's is never applied and never
// removed: it goes aside under a numbered name.  Another file copied over
// the crashed one: it differs in a page the session did not touch, or it
// is shorter than the checkpoint.
TEST_F(JournalTest, AJournalForAnotherFileIsKeptAsideNotApplied) {
  auto file = journaled(8, kStart);
  put(*file, 1, "xy");   // page 0
  put(*file, 17, "xy");  // page 1
  ASSERT_TRUE(file->flush());
  kill(file);
  const std::string journal = files.contents("c-journal");
  const std::string other = std::string(50, 'q');
  struct Case {
    const char* name;
    std::string file;
    std::string journal;
  };
  const std::vector<Case> cases = {
      {"another file of the same length", other, journal},
      {"another file, shorter than the checkpoint", "short", journal},
      {"the first page as the checkpoint left it, but shorter", kStart.substr(0, 40), journal},
  };
  int aside = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.put("c", c.file);
    files.put("c-journal", c.journal);
    std::string keptAs;
    auto opened = files.open("c", OpenMode::readWrite);
    EXPECT_EQ(platform::recoverJournal(*opened, files, "c-journal", &keptAs),
              platform::JournalRecovery::keptAside);
    EXPECT_EQ(keptAs, "c-journal.unmatched-" + std::to_string(++aside));
    EXPECT_EQ(files.contents(keptAs), c.journal);
    EXPECT_EQ(files.contents("c"), c.file);
    EXPECT_FALSE(files.exists("c-journal"));
  }
  // Where it cannot be renamed it stays under its name, still not applied.
  files.put("c", other);
  files.put("c-journal", journal);
  files.failRenames(true);
  EXPECT_EQ(recover(), platform::JournalRecovery::unmatched);
  EXPECT_EQ(files.contents("c-journal"), journal);
  EXPECT_EQ(files.contents("c"), other);
}

// Only a journal of the program's user or of the file's owner is applied;
// one of another user, or a link or a FIFO at its name, is left alone and
// nothing is written to the file.  The check's outlook says the same.
TEST_F(JournalTest, AJournalOfAnotherUserOrKindIsLeftAlone) {
  auto file = journaled(8, kStart);
  put(*file, 1, "xy");
  ASSERT_TRUE(file->flush());
  kill(file);
  const std::string journal = files.contents("c-journal");
  const std::string written = files.contents("c");
  files.setUser(1000);
  struct Case {
    const char* name;
    std::uint32_t journalOwner, fileOwner;
    bool regular;
    platform::JournalRecovery result;
    platform::JournalOutlook::Kind outlook;
  };
  using Kind = platform::JournalOutlook::Kind;
  const Case cases[] = {
      {"the user's", 1000, 1000, true, platform::JournalRecovery::rolledBack, Kind::rollBack},
      {"the file owner's", 1001, 1001, true, platform::JournalRecovery::rolledBack, Kind::rollBack},
      {"another user's", 1002, 1000, true, platform::JournalRecovery::otherOwner, Kind::otherOwner},
      {"root's, beside a user's file", 0, 1000, true, platform::JournalRecovery::otherOwner,
       Kind::otherOwner},
      {"a FIFO or a link", 1000, 1000, false, platform::JournalRecovery::notRegular,
       Kind::notRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    files.put("c", written);
    files.node("c")->ownerId = c.fileOwner;
    files.put("c-journal", journal);
    files.node("c-journal")->ownerId = c.journalOwner;
    files.node("c-journal")->regular = c.regular;
    {
      auto opened = files.open("c", OpenMode::readBinary);
      EXPECT_EQ(platform::outlookOfJournal(*opened, files, "c-journal").kind, c.outlook);
    }
    EXPECT_EQ(platform::isJournalFile(files, "c-journal"), c.journalOwner == 1000 && c.regular);
    EXPECT_EQ(recover(), c.result);
    const bool applied = c.result == platform::JournalRecovery::rolledBack;
    EXPECT_EQ(files.contents("c"), applied ? kStart : written);
    EXPECT_EQ(files.exists("c-journal"), !applied);
  }
}

// The journal is made with the file's permission bits (and, by root, for
// the file's owner); a name that holds
// another user's file or one that is no regular file (planted after the
// open) is never written: the write-back fails and the file stays as its
// last checkpoint left it.
TEST_F(JournalTest, TheJournalHasTheFilesModeAndNeverGoesThroughAPlantedName) {
  files.setUser(1000);
  auto file = journaled(2, kStart);
  files.node("c")->ownerId = 1000;
  files.node("c")->permissions = 0600;
  scatter(*file);
  ASSERT_TRUE(file->checkpoint());
  ASSERT_TRUE(files.exists("c-journal"));
  EXPECT_EQ(files.node("c-journal")->permissions, 0600u);
  EXPECT_EQ(files.node("c-journal")->ownerId, 1000u);
  ASSERT_TRUE(file->close());

  // Made by root beside a user's file, it is the user's, so that the
  // user's next open may apply it.
  files.setUser(0);
  file = journaled(2, kStart);
  files.node("c")->ownerId = 1000;
  scatter(*file);
  ASSERT_TRUE(file->flush());
  EXPECT_EQ(files.node("c-journal")->ownerId, 1000u);
  kill(file);
  files.setUser(1000);
  EXPECT_EQ(recover(), platform::JournalRecovery::rolledBack);
  EXPECT_EQ(files.contents("c"), kStart);

  for (int planted = 0; planted < 2; ++planted) {
    SCOPED_TRACE(planted);
    auto opened = journaled(2, kStart);
    files.node("c")->ownerId = 1000;
    files.put("c-journal", "");
    if (planted == 0) files.node("c-journal")->regular = false;
    if (planted == 1) files.node("c-journal")->ownerId = 1002;
    scatter(*opened);
    EXPECT_FALSE(opened->checkpoint());
    EXPECT_EQ(files.contents("c"), kStart);
    EXPECT_EQ(files.contents("c-journal"), "");
    (void)opened->close();
    EXPECT_TRUE(files.exists("c-journal"));
  }
}

// A reader that may not write the file sees it as its last checkpoint left
// it: the journal's images over the file's bytes, cut to the checkpoint
// length; neither file changes.
TEST_F(JournalTest, AReaderSeesTheCheckpointWithNothingWritten) {
  auto file = journaled(2, kStart);
  put(*file, 3, "A");
  ASSERT_TRUE(file->checkpoint());
  const std::string kept = files.contents("c");
  scatter(*file);
  kill(file);
  const std::string torn = files.contents("c");
  const std::string journal = files.contents("c-journal");
  ASSERT_NE(torn, kept);
  auto reader = files.open("c", OpenMode::readBinary);
  std::vector<platform::JournalImage> pages;
  const platform::JournalOutlook outlook =
      platform::outlookOfJournal(*reader, files, "c-journal", &pages);
  ASSERT_EQ(outlook.kind, platform::JournalOutlook::Kind::rollBack);
  EXPECT_EQ(outlook.images, static_cast<int>(pages.size()));
  auto view = platform::viewAtCheckpoint(std::move(reader), outlook.checkpointLength, pages);
  EXPECT_EQ(view->length(), static_cast<std::int64_t>(kept.size()));
  EXPECT_EQ(get(*view, 0, 100), kept);
  for (std::int64_t at = 0; at < 50; at += 7) {  // reads across the images' edges
    SCOPED_TRACE(at);
    EXPECT_EQ(get(*view, at, 11), kept.substr(static_cast<std::size_t>(at), 11));
  }
  EXPECT_FALSE(view->writeAt(0, "z", 1));
  EXPECT_EQ(view->error(), FileError::accessDenied);
  (void)view->close();
  EXPECT_EQ(files.contents("c"), torn);
  EXPECT_EQ(files.contents("c-journal"), journal);
}

// A checkpoint on a real file meets a file size limit: the file is put
// back from the journal and the journal goes.
TEST(CachedFileOnDisk, AFailedCheckpointIsRolledBackFromTheJournal) {
  char dir[] = "/tmp/tv_cached_XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  std::string name = std::string(dir) + "/c";
  platform::PosixFileSystem system;
  platform::Platform real = platform::installed();
  real.files = &system;
  const platform::Platform previous = platform::install(real);
  auto created = system.open(name, OpenMode::create);
  ASSERT_TRUE(created);
  CachedFile file(std::move(created), 4096, 4);
  file.useJournal(name + "-journal");
  ASSERT_TRUE(file.seek(0));
  ASSERT_TRUE(file.write("head", 4));
  ASSERT_TRUE(file.checkpoint());
  auto contents = [&] {
    std::string text(100000, '\0');
    int fd = ::open(name.c_str(), O_RDONLY);
    text.resize(
        static_cast<std::size_t>(std::max<ssize_t>(::read(fd, text.data(), text.size()), 0)));
    ::close(fd);
    return text;
  };
  EXPECT_EQ(contents(), "head");

  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 8192;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  ASSERT_TRUE(file.seek(1));
  ASSERT_TRUE(file.write("EA", 2));
  ASSERT_TRUE(file.seek(10000));  // past the limit
  ASSERT_TRUE(file.write("tail", 4));
  bool ok = file.checkpoint();
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &old), 0);
  ::signal(SIGXFSZ, previousHandler);
  EXPECT_FALSE(ok);
  EXPECT_EQ(file.error(), FileError::noSpace);
  EXPECT_EQ(contents(), "head");
  EXPECT_FALSE(file.close());
  EXPECT_FALSE(std::filesystem::exists(name + "-journal"));
  platform::install(previous);
  std::filesystem::remove_all(dir);
}

// ---- The prompt loop ----

// Batch input is pending while bytes are read ahead or waiting in the pipe,
// and at its end, where a read returns at once.
TEST(InputPending, BatchConsoleOnAPipe) {
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(sink, 0);
  {
    platform::BatchConsole console(pipeFds[0], sink);
    EXPECT_FALSE(console.inputPending());
    ASSERT_EQ(::write(pipeFds[1], "ab", 2), 2);
    EXPECT_TRUE(console.inputPending());  // in the pipe
    EXPECT_EQ(console.readKey(platform::KeyWait::prompt) & 0xff, 'a');
    EXPECT_TRUE(console.inputPending());  // read ahead
    EXPECT_EQ(console.readKey(platform::KeyWait::prompt) & 0xff, 'b');
    EXPECT_FALSE(console.inputPending());
    ::close(pipeFds[1]);
    EXPECT_TRUE(console.inputPending());  // the end
  }
  ::close(pipeFds[0]);
  ::close(sink);
}

// Types the next batch of lines each time the queue runs dry, which is
// where a person would make the loop wait, and looks there (and whenever
// the loop asks whether input is pending) at whether the system holds
// every write made to the container so far.
class BatchesConsole : public testing::TestConsole {
 public:
  BatchesConsole(testing::MemFileSystem& files, std::vector<std::vector<std::string>> batches)
      : files_(files), batches_(std::move(batches)) {}
  KeyCode readKey(platform::KeyWait wait) override {
    if (pendingKeys() == 0) {
      if (shellState.container) waitsOnSystem.push_back(onSystem());
      if (next_ < batches_.size()) {
        for (const std::string& line : batches_[next_]) {
          type(line);
          pressKey(KEY_ENTER);
        }
        ++next_;
      }
    }
    return TestConsole::readKey(wait);
  }
  bool inputPending() override {
    bool pending = TestConsole::inputPending();
    if (pending && shellState.container && !onSystem()) ++deferred;
    return pending;
  }

  std::vector<bool> waitsOnSystem;  // one look at each wait
  int deferred = 0;                 // looks with lines queued and writes held back

 private:
  bool onSystem() {
    platform::File& file = *shellState.container->file;
    std::string seen(static_cast<std::size_t>(file.length()), '\0');
    EXPECT_TRUE(file.seek(0));
    seen.resize(file.read(seen.data(), seen.size()));
    return seen == files_.contents("c.zoz");
  }

  testing::MemFileSystem& files_;
  std::vector<std::vector<std::string>> batches_;
  std::size_t next_ = 0;
};

// A program file of entries, as the shell reads its command and message
// files.
std::string entryFile(const std::vector<std::string>& entries) {
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += "\n\n";
    text += entries[i];
  }
  return text;
}

void resetShell() {
  resetShellState();
  resetCommandState();
  resetMessageState();
  resetSearchPath();
  resetEditorState();
  resetLineHistory();
}

TEST(PromptLoopFlush, WritesReachTheSystemBeforeTheLoopWaits) {
  testing::MemFileSystem files;
  BatchesConsole console(files, {{"new c.zoz", "md a", "md b"}, {"put 1 one"}});
  testing::FixedClock clock{1'700'000'000};
  testing::FakeEnvironment environment{"/prog/tessaravault", {"PATH=/usr/bin"}};
  auto previous = platform::install({&console, &files, &clock, &environment});
  resetShell();
  std::vector<std::string> commands(kCommandTextCount);
  for (std::size_t i = 1; i < commands.size(); ++i) commands[i] = "T" + std::to_string(i);
  commands[0] = "819new,522md,509cd,40put";
  commands[TXT_UNKNOWN] = "what is %s?\x05";
  commands[TXT_HELP_FILE] = "help.txt";
  files.put("/prog/srlcmds.txt", entryFile(commands));
  std::vector<std::string> messages(kMessageCount);
  for (std::size_t i = 0; i < messages.size(); ++i) messages[i] = "M" + std::to_string(i);
  messages[MSG_PATTERN_FILE] = "none.pat 0";
  messages[MSG_EXTRA_DIRS] = "";
  files.put("/prog/tessarav.chr", entryFile(messages));
  runShell(0, nullptr);
  resetShell();
  platform::install(previous);

  EXPECT_EQ(console.waitsOnSystem, (std::vector<bool>{true, true}));  // after each batch
  EXPECT_GT(console.deferred, 0);  // no flush while lines were queued
  EXPECT_NE(files.contents("c.zoz").find("one"), std::string::npos);
}

}  // namespace
}  // namespace tv
