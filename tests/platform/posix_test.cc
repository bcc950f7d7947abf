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

class PosixFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/tv-posix-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override {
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
    texts.emplace_back(static_cast<std::size_t>(i % 7), static_cast<char>('a' + i % 26));
  }
  std::vector<std::span<const char>> pieces;
  for (const std::string& text : texts) {
    pieces.emplace_back(text.data(), text.size());
    all += text;
  }
  ASSERT_TRUE(file->seek(4));
  ASSERT_TRUE(file->writeGathered(pieces));
  EXPECT_EQ(file->tell(), 4 + static_cast<std::int64_t>(all.size()));
  ASSERT_TRUE(file->seek(0));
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
  EXPECT_EQ(packDosDate(t), ((2025 - 1980) << 9) | (12 << 5) | 22);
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
  EXPECT_NE(self.find("posix_test"), std::string::npos);
  ::setenv("TV_PROBE", "a=b", 1);
  EXPECT_EQ(environment.variable("TV_PROBE"), "a=b");
  EXPECT_EQ(environment.variable("TV_PROB"), std::nullopt);
}

}  // namespace
}  // namespace tv::platform
