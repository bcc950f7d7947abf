// The fakes themselves: later tests lean on their faults being exact.
#include "tests/fakes/fake_platform.h"

#include <gtest/gtest.h>

namespace tv::testing {
namespace {

using platform::FileError;
using platform::OpenMode;

// The second write fails in both rounds; the third tells the two kinds of failure apart. A failed
// write must leave the position alone too: the once-only case ends as "13", with no gap where "2"
// would have gone.
TEST(MemFileSystem, FailsTheNthWriteOnceOrForGood) {
  for (bool persistent : {false, true}) {
    SCOPED_TRACE(persistent);
    MemFileSystem files;
    auto file = files.open("a", OpenMode::create);
    files.failWrite(2, persistent, FileError::noSpace);
    EXPECT_TRUE(file->write("1", 1));
    EXPECT_FALSE(file->write("2", 1));
    EXPECT_EQ(file->error(), FileError::noSpace);
    EXPECT_EQ(file->write("3", 1), !persistent);
    EXPECT_EQ(files.contents("a"), persistent ? "1" : "13");
  }
}

// Opens the file with a backslash and looks it up with a slash, so it also checks that both
// spellings reach the same node.
TEST(MemFileSystem, CrashKeepsOnlyWhatWasSynced) {
  MemFileSystem files;
  auto file = files.open("c\\d.bin", OpenMode::create);
  ASSERT_TRUE(file->write("kept", 4));
  ASSERT_TRUE(file->sync());
  ASSERT_TRUE(file->write(" lost", 5));
  EXPECT_EQ(files.contents("c/d.bin"), "kept lost");
  files.crash();
  EXPECT_EQ(files.contents("c/d.bin"), "kept");
}

TEST(MemFileSystem, ModesBehaveLikeTheRealOnes) {
  MemFileSystem files;
  FileError error = FileError::none;
  EXPECT_EQ(files.open("none", OpenMode::readWrite, &error), nullptr);
  EXPECT_EQ(error, FileError::notFound);
  files.put("x", "abc");
  auto append = files.open("x", OpenMode::append);
  // The seek to 0 succeeds, yet "d" must land after "abc", since append mode ignores the position.
  ASSERT_TRUE(append->seek(0));
  ASSERT_TRUE(append->write("d", 1));
  EXPECT_EQ(files.contents("x"), "abcd");
  auto reader = files.open("x", OpenMode::readBinary);
  EXPECT_FALSE(reader->write("z", 1));
  ASSERT_TRUE(files.rename("x", "y"));
  EXPECT_FALSE(files.exists("x"));
  // The name exists by now, so this checks that create empties an existing file.
  EXPECT_EQ(files.open("y", OpenMode::create)->length(), 0);
}

}  // namespace
}  // namespace tv::testing
