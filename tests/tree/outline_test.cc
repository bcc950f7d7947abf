// The drawn tree on a hand-built container: branches and corners, the
// counts, a protected entry drawn without what lies below it, deleted
// entries left out, a start below the top level, and links that lead back
// up the tree.
#include "tree/outline.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/node.h"

namespace tv {
namespace {

using testing::addEntry;
using testing::makeStore;
using testing::pokeI32;
using testing::protectEntry;

// The fixture builds one small tree: a, p and z at the top, b and e below a, d below b, q below
// the protected p. Each test draws it and compares the text.
class Outline : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetMessageState();
    resetCommandState();
    // The texts are set here so that the expected lines below can be compared exactly, whatever
    // wording the program ships.
    commandState.commandTexts.entries[TXT_TREE_LINE] = "%s (%ld, %ld)";
    commandState.commandTexts.entries[TXT_TREE_HIDDEN] = "%s (%ld, %ld, hidden)";
    commandState.commandTexts.loadedCount = kCommandTextCount;
    store_ = makeStore(files_, "t.zoz", 3);
    StoreHandle& s = *store_;
    // Each call returns the position that later calls take as parent, so parents come first; 0
    // stands for the top level.
    a_ = addEntry(s, 0, "a", {.recordCount = 2});
    b_ = addEntry(s, a_, "b", {.recordCount = 1});
    (void)addEntry(s, a_, "gone", {.status = kNodeDeleted, .stamp = 5});
    d_ = addEntry(s, b_, "d");
    e_ = addEntry(s, a_, "e");
    p_ = addEntry(s, 0, "p", {.recordCount = 4});
    (void)addEntry(s, p_, "q");
    (void)addEntry(s, 0, "z");
    protectEntry(s, p_, "pw");
  }
  void TearDown() override {
    // The store is closed while the platform it was made on is still installed; the previous one
    // comes back last.
    store_.reset();
    resetMessageState();
    resetCommandState();
    platform::install(before_);
  }

  // Returns only what this call added to the transcript, so one test can draw several times.
  std::string draw(const char* path) {
    const std::size_t before = console_.transcript().size();
    drawTreeCommand(*store_, path);
    return console_.transcript().substr(before);
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  testing::FixedClock clock_{1276609531};
  testing::FakeEnvironment env_{"/bin/tessaravault", {}};
  std::unique_ptr<StoreHandle> store_;
  std::int32_t a_ = 0, b_ = 0, d_ = 0, e_ = 0, p_ = 0;

 private:
  platform::Platform before_;
};

// The numbers are records, then children: a shows 2 children because the deleted one is not
// counted, and p still counts q, which is not drawn.
TEST_F(Outline, DrawsEveryLiveEntryWithItsCountsInAscii) {
  EXPECT_EQ(draw(nullptr),
            "\\\n"
            "|-- a (2, 2)\n"
            "|   |-- b (1, 1)\n"
            "|   |   `-- d (0, 0)\n"
            "|   `-- e (0, 0)\n"
            "|-- p (4, 1, hidden)\n"
            "`-- z (0, 0)\n");
  // The starting entry appears only as the heading, without counts.
  EXPECT_EQ(draw("a\\b"),
            "\\a\\b\n"
            "`-- d (0, 0)\n");
}

// The drawing only reads: a Ctrl-C (or a quit signal) stops it before the
// next line.
TEST_F(Outline, StopsBeforeTheLineWhereAStopIsAsked) {
  console_.typeCtrlCAtAsk(3);
  EXPECT_EQ(draw(nullptr),
            "\\\n"
            "|-- a (2, 2)\n"
            "|   |-- b (1, 1)\n");
}

TEST_F(Outline, ALinkBackUpTheTreeDrawsEachEntryOnce) {
  // Making a the child of d closes the loop a, b, d, a.
  pokeI32(*store_, d_ + testing::kNodeChildAt, a_);
  const std::string drawn = draw(nullptr);
  for (const char* name : {"-- a ", "-- b ", "-- d ", "-- e ", "-- p ", "-- z "}) {
    const std::size_t at = drawn.find(name);
    EXPECT_NE(at, std::string::npos) << name << drawn;
    // First and last match coincide only if the name occurs once; the check above rules out both
    // being npos.
    EXPECT_EQ(at, drawn.rfind(name)) << name << drawn;
  }
}

TEST_F(Outline, APathThatIsNoEntryIsReported) {
  // Cleared first, so that the failure seen below comes from this draw.
  statusCode = kStatusOk;
  EXPECT_EQ(draw("nothere").find("-- "), std::string::npos);
  EXPECT_FALSE(succeeded(statusCode));
}

}  // namespace
}  // namespace tv
