// The POSIX file system, clock and environment behind the platform seam.
#include "platform/posix.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

namespace tv::platform {
namespace {

// Runs the file system, clock and environment code against the real operating system. Each
// PosixFiles test gets its own temporary directory, builds names in it with path(), opens them
// through files_ and checks what the returned handles report. The directory is deleted afterwards,
// so no test sees another's files. The clock and environment tests need no fixture, but they set
// process-wide variables that stay set.
class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array, not a pointer to a
    // literal.
    char pattern[] = "/tmp/tv-posix-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
    // Removes subdirectories too, which the backslash test leaves behind.
    std::string command = "rm -rf '" + dir_ + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  std::string path(const std::string& name) const { return dir_ + "/" + name; }

  std::string dir_;
  PosixFileSystem files_;
};

TEST_F(PosixFiles, CreateWriteSeekReadAndLength) {
  auto file = files_.open(path("a.bin"), OpenMode::create);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write("hello world", 11));
  EXPECT_EQ(file->length(), 11);
  ASSERT_TRUE(file->seek(6));
  char buffer[16] = {};
  // Asking for 16 bytes at offset 6 of 11 gives the 5 that remain; the zeroed buffer then ends the
  // string.
  EXPECT_EQ(file->read(buffer, sizeof buffer), 5u);
  EXPECT_EQ(std::string(buffer), "world");
  EXPECT_EQ(file->tell(), 11);
  // Writing past the end leaves a gap of zero bytes.
  ASSERT_TRUE(file->seek(20));
  ASSERT_TRUE(file->write("!", 1));
  EXPECT_EQ(file->length(), 21);
  EXPECT_TRUE(file->sync());
  EXPECT_TRUE(file->close());
}

// More pieces than one system call takes, empty ones among them, at an
// offset inside the file: the bytes land as one write of them all would
// put them, and the position moves past them.
TEST_F(PosixFiles, GatheredWriteIsOneWriteOfAllPieces) {
  auto file = files_.open(path("g.bin"), OpenMode::create);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->write("0123456789", 10));
  std::string all;
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 6, so every seventh piece is empty; the 3000 pieces hold 8994 bytes.
    texts.emplace_back(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
  }
  std::vector<std::span<const char>> pieces;
  // The spans point into texts, so it must be complete first: growing it would move the strings.
  for (const std::string& text : texts) {
    pieces.emplace_back(text.data(), text.size());
    all += text;
  }
  ASSERT_TRUE(file->seek(4));
  ASSERT_TRUE(file->writeGathered(pieces));
  EXPECT_EQ(file->tell(), 4 + static_cast<std::int64_t>(all.size()));
  ASSERT_TRUE(file->seek(0));
  // The write began at 4, so "0123" survives and the other six digits are overwritten: 8998 bytes
  // in all.
  std::string back(all.size() + 4, '\0');
  EXPECT_EQ(file->read(back.data(), back.size()), back.size());
  EXPECT_EQ(back, "0123" + all);
  EXPECT_TRUE(file->close());
}

TEST_F(PosixFiles, ReadWriteKeepsTheContentAndCreateEmptiesIt) {
  {
    auto file = files_.open(path("b"), OpenMode::create);
    ASSERT_TRUE(file->write("abcdef", 6));
    ASSERT_TRUE(file->close());
  }
  {
    auto file = files_.open(path("b"), OpenMode::readWrite);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->seek(2));
    ASSERT_TRUE(file->write("XY", 2));
    ASSERT_TRUE(file->close());
  }
  auto file = files_.open(path("b"), OpenMode::readBinary);
  char buffer[8] = {};
  EXPECT_EQ(file->read(buffer, 8), 6u);
  EXPECT_EQ(std::string(buffer), "abXYef");
  EXPECT_FALSE(file->write("z", 1));  // opened for reading only
  EXPECT_EQ(files_.open(path("b"), OpenMode::create)->length(), 0);
}

TEST_F(PosixFiles, AppendWritesAtTheEnd) {
  for (const char* part : {"one ", "two"}) {
    auto file = files_.open(path("log"), OpenMode::append);
    ASSERT_NE(file, nullptr);
    // Append mode must ignore this seek; otherwise "two" would overwrite the start of "one ".
    ASSERT_TRUE(file->seek(0));
    ASSERT_TRUE(file->write(part, std::char_traits<char>::length(part)));
    ASSERT_TRUE(file->close());
  }
  auto file = files_.open(path("log"), OpenMode::readText);
  char buffer[16] = {};
  EXPECT_EQ(file->read(buffer, sizeof buffer), 7u);
  EXPECT_EQ(std::string(buffer), "one two");
}

TEST_F(PosixFiles, BackslashesSeparateDirectories) {
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0755), 0);
  // POSIX allows a backslash within a file name, so the lookup with slashes below succeeds only if
  // open translated the separators.
  std::string dosName = dir_ + "\\sub\\c.txt";
  auto file = files_.open(dosName, OpenMode::create);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->close());
  EXPECT_TRUE(files_.exists(path("sub/c.txt")));
  EXPECT_TRUE(files_.rename(dosName, dir_ + "\\sub\\d.txt"));
  EXPECT_FALSE(files_.exists(path("sub/c.txt")));
  EXPECT_TRUE(files_.remove(path("sub/d.txt")));
  EXPECT_FALSE(files_.exists(path("sub/d.txt")));
}

TEST_F(PosixFiles, FailuresSayWhy) {
  FileError error = FileError::none;
  EXPECT_EQ(files_.open(path("missing"), OpenMode::readBinary, &error), nullptr);
  EXPECT_EQ(error, FileError::notFound);
  // Unlike create, readWrite does not make a missing file.
  EXPECT_EQ(files_.open(path("missing"), OpenMode::readWrite, &error), nullptr);
  EXPECT_EQ(error, FileError::notFound);
  // A directory is no file, even for reading.
  EXPECT_EQ(files_.open(dir_, OpenMode::readBinary, &error), nullptr);
  EXPECT_EQ(error, FileError::accessDenied);
  EXPECT_EQ(files_.open("", OpenMode::readBinary, &error), nullptr);
  EXPECT_FALSE(files_.remove(path("missing")));
  EXPECT_FALSE(files_.rename(path("missing"), path("other")));
  EXPECT_EQ(fileErrorFromErrno(ENOSPC), FileError::noSpace);
  EXPECT_EQ(fileErrorFromErrno(EIO), FileError::io);
}

// What lies at a name is not always a file: a FIFO (whose open would wait
// for a writer), a directory, a link planted where the program writes.
// No open waits, only a regular file opens, and no open for writing goes
// through a link at the name; each kind is named.
TEST_F(PosixFiles, OnlyRegularFilesOpenAndNothingWaits) {
  ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
  ASSERT_EQ(::mkdir(path("dir").c_str(), 0700), 0);
  {
    auto real = files_.open(path("real"), OpenMode::create);
    ASSERT_NE(real, nullptr);
    ASSERT_TRUE(real->write("kept", 4));
    ASSERT_TRUE(real->close());
  }
  ASSERT_EQ(::symlink("real", path("link").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", path("dangling").c_str()), 0);
  const OpenMode all[] = {OpenMode::readText, OpenMode::readBinary, OpenMode::readWrite,
                          OpenMode::create,   OpenMode::createNew,  OpenMode::append};
  // A child does the opens: should one wait, the alarm ends it, and the
  // test fails instead of hanging.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(5);
    int refused = 0;
    for (const char* name : {"fifo", "dir", "link", "dangling"}) {
      for (OpenMode mode : all) {
        const bool reading = mode == OpenMode::readText || mode == OpenMode::readBinary;
        // Reading follows a link to a file: the user may name one.
        const bool opens = reading && std::string(name) == "link";
        if ((files_.open(path(name), mode) == nullptr) == opens) ::_exit(10 + refused);
        ++refused;
      }
    }
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "an open waited (signal " << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "case " << WEXITSTATUS(status) - 10 << " went wrong";

  // Nothing was written through the link, nor made where it leads.
  struct stat info {};
  ASSERT_EQ(::stat(path("real").c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 4);
  EXPECT_NE(::lstat(path("nowhere").c_str(), &info), 0);

  EXPECT_EQ(files_.nonFileKind(path("fifo")), "a FIFO");
  EXPECT_EQ(files_.nonFileKind(path("dir")), "a directory");
  EXPECT_EQ(files_.nonFileKind(path("link")), "a symbolic link");
  EXPECT_EQ(files_.nonFileKind(path("dangling")), "a symbolic link");
  EXPECT_EQ(files_.nonFileKind("/dev/null"), "a device");
  EXPECT_EQ(files_.nonFileKind(path("real")), "");
  EXPECT_EQ(files_.nonFileKind(path("missing")), "");

  // A FIFO opened for reading by a file that does open would block its
  // reads: the descriptor of a regular file waits as usual again.
  auto file = files_.open(path("real"), OpenMode::readBinary);
  ASSERT_NE(file, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(file->read(buffer, sizeof buffer), 4u);
}

// A link at the name leads, link after link, to the file's own name; the
// directory part stays as given, and a name that is no link is kept as it
// is.
TEST_F(PosixFiles, ResolvedPathFollowsLinksAtTheName) {
  ASSERT_EQ(::mkdir(path("sub").c_str(), 0700), 0);
  ASSERT_EQ(::symlink("sub/real.zoz", path("one").c_str()), 0);
  ASSERT_EQ(::symlink("one", path("two").c_str()), 0);
  ASSERT_EQ(::symlink((dir_ + "/sub/abs.zoz").c_str(), path("abs").c_str()), 0);
  ASSERT_EQ(::symlink("loop", path("loop").c_str()), 0);
  EXPECT_EQ(files_.resolvedPath(path("one")), path("sub/real.zoz"));
  EXPECT_EQ(files_.resolvedPath(path("two")), path("sub/real.zoz"));
  EXPECT_EQ(files_.resolvedPath(path("abs")), dir_ + "/sub/abs.zoz");
  EXPECT_EQ(files_.resolvedPath("plain.zoz"), "plain.zoz");
  EXPECT_EQ(files_.resolvedPath("sub\\x.zoz"), "sub\\x.zoz");
  // A loop ends somewhere; the open then refuses it.
  EXPECT_EQ(files_.resolvedPath(path("loop")), path("loop"));
}

// A replacement takes the original's permission bits, and its owner when
// the process runs as root; a file made anew is this user's alone.  The
// file is changed only while its name leads to the identity given.
TEST_F(PosixFiles, KeepOwnerAndModeCopiesTheOriginals) {
  auto original = files_.open(path("orig"), OpenMode::create);
  ASSERT_NE(original, nullptr);
  ASSERT_EQ(::chmod(path("orig").c_str(), 0640), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(path("orig").c_str(), 65534, 65534), 0);
  }

  auto made = files_.open(path("made"), OpenMode::createNew);
  ASSERT_NE(made, nullptr);
  struct stat info {};
  ASSERT_EQ(::stat(path("made").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  const FileIdentity identity = *made->identity();

  // Another file at the name is not the one made: left alone.
  ASSERT_TRUE(files_.rename(path("made"), path("aside")));
  auto other = files_.open(path("made"), OpenMode::createNew);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(files_.keepOwnerAndMode(path("made"), identity, path("orig")));
  ASSERT_EQ(::stat(path("made").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_TRUE(files_.remove(path("made")));
  // Nor is a link to it.
  ASSERT_EQ(::symlink("aside", path("made").c_str()), 0);
  EXPECT_FALSE(files_.keepOwnerAndMode(path("made"), identity, path("orig")));
  ASSERT_TRUE(files_.remove(path("made")));

  ASSERT_TRUE(files_.rename(path("aside"), path("made")));
  EXPECT_TRUE(files_.keepOwnerAndMode(path("made"), identity, path("orig")));
  ASSERT_EQ(::stat(path("made").c_str(), &info), 0);
  // (Not as root, the original's group is the user's own: its bits stay.)
  EXPECT_EQ(info.st_mode & 0777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
  }
  // The file written through is still the one made, and writes go on.
  EXPECT_TRUE(made->write("x", 1));
}

// Who may write a file is told of the open file itself: a file put in
// place of the name after the open changes nothing, a mode changed on the
// open file is seen.
TEST_F(PosixFiles, OwnerIsToldOfTheOpenFile) {
  auto write = [this](const std::string& name, mode_t mode) {
    auto file = files_.open(path(name), OpenMode::create);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->close());
    ASSERT_EQ(::chmod(path(name).c_str(), mode), 0);
  };
  struct Case {
    mode_t mode;
    FileOwner owner;
  };
  const Case cases[] = {
      {0644, FileOwner::userOrRoot},       {0600, FileOwner::userOrRoot},
      {0400, FileOwner::userOrRoot},       {0664, FileOwner::writableByOthers},
      {0646, FileOwner::writableByOthers}, {0666, FileOwner::writableByOthers},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    write("f.txt", c.mode);
    auto file = files_.open(path("f.txt"), OpenMode::readText);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->owner(), c.owner);
  }

  write("f.txt", 0644);
  auto file = files_.open(path("f.txt"), OpenMode::readText);
  ASSERT_NE(file, nullptr);
  write("other.txt", 0666);
  ASSERT_EQ(::rename(path("other.txt").c_str(), path("f.txt").c_str()), 0);
  EXPECT_EQ(file->owner(), FileOwner::userOrRoot);
  write("g.txt", 0644);
  auto changed = files_.open(path("g.txt"), OpenMode::readText);
  ASSERT_NE(changed, nullptr);
  ASSERT_EQ(::chmod(path("g.txt").c_str(), 0666), 0);
  EXPECT_EQ(changed->owner(), FileOwner::writableByOthers);
}

// A file of another user (root can give one away; others skip) is told as
// such whatever its mode.
TEST_F(PosixFiles, OwnerTellsAnotherUsersFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  auto file = files_.open(path("theirs.txt"), OpenMode::create);
  ASSERT_NE(file, nullptr);
  ASSERT_TRUE(file->close());
  ASSERT_EQ(::chmod(path("theirs.txt").c_str(), 0644), 0);
  ASSERT_EQ(::chown(path("theirs.txt").c_str(), 65534, 65534), 0);
  auto theirs = files_.open(path("theirs.txt"), OpenMode::readText);
  ASSERT_NE(theirs, nullptr);
  EXPECT_EQ(theirs->owner(), FileOwner::anotherUser);
  ASSERT_EQ(::chmod(path("theirs.txt").c_str(), 0666), 0);
  EXPECT_EQ(theirs->owner(), FileOwner::anotherUser);
}

TEST(PosixClock, LocalTimeFollowsTheTimeZone) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  SystemClock clock;
  CalendarTime t = clock.localTime(1766367471);  // 2025-12-22 01:37:51 UTC
  EXPECT_EQ(t.year, 2025);
  EXPECT_EQ(t.month, 12);
  EXPECT_EQ(t.day, 22);
  EXPECT_EQ(t.hour, 1);
  EXPECT_EQ(t.minute, 37);
  EXPECT_EQ(t.second, 51);
  // Year since 1980 from bit 9, month from bit 5, day lowest: 23040 + 384 + 22 = 23446.
  EXPECT_EQ(packDosDate(t), ((2025 - 1980) << 9) | (12 << 5) | 22);
  // Seconds are kept in units of two, so 51 becomes 25 and the odd second is lost.
  EXPECT_EQ(packDosTime(t), (1 << 11) | (37 << 5) | 25);
  EXPECT_GT(clock.now(), 1766367471);
}

// The quit signals, in a child of their own (the flag lasts for the
// process): the first one is the one kept, whatever comes after it, and
// from then on every safe point is told to stop.
TEST(PosixQuitSignals, TheFirstSignalIsKept) {
  for (int first : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(first);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      installQuitSignals();
      const bool quietBefore = !quitRequested() && !stopRequested() && quitSignal() == 0;
      ::raise(first);
      ::raise(first == SIGTERM ? SIGINT : SIGTERM);
      ::_exit(quietBefore && quitRequested() && stopRequested() ? quitSignal() : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), first);
  }
}

TEST(PosixEnvironment, ProgramPathAndVariables) {
  ProcessEnvironment environment("ignored");
  std::string self = environment.programPath();
  ASSERT_FALSE(self.empty());
  EXPECT_EQ(self[0], '/');
  // Ties the test to its executable's name: renaming the binary breaks this check.
  EXPECT_NE(self.find("posix_test"), std::string::npos);
  ::setenv("TV_PROBE", "a=b", 1);
  // The value itself holds an equals sign, so only the first one may separate name from value.
  EXPECT_EQ(environment.variable("TV_PROBE"), "a=b");
  // A mere prefix of a set name must not match.
  EXPECT_EQ(environment.variable("TV_PROB"), std::nullopt);
}

}  // namespace
}  // namespace tv::platform
