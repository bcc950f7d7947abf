// Tests of the progress row: drawn only at a terminal, on the cursor's row,
// at most once per interval and only for a new percentage, and the row shown
// as it was when the work ends; what is written meanwhile never meets the
// percentage in the screen.
#include "console/progress.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

std::int64_t fakeNow = 0;
std::int64_t fakeMs() { return fakeNow; }

// Keeps the cursor's row as each flush brings it out.
class FlushingConsole : public testing::TestConsole {
 public:
  void flush() override { flushed.push_back(rowText(cursor().row)); }
  std::vector<std::string> flushed;
};

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console, nullptr, nullptr, nullptr});
    progressState = ProgressState{};
    progressState.nowMs = fakeMs;
    fakeNow = 1000;
  }
  void TearDown() override {
    progressState = ProgressState{};
    platform::install(previous_);
  }
  std::string lastShown() const { return console.flushed.empty() ? "" : console.flushed.back(); }

  FlushingConsole console;
  platform::Platform previous_{};
};

TEST_F(ProgressTest, ShowsAPercentageAtMostTenTimesASecondAndClearsIt) {
  progressState.forceTerminal = true;
  console.write("above\n");
  {
    ProgressScope scope;
    showProgress("Rebuilding", 1, 4);
    EXPECT_EQ(lastShown(), "Rebuilding 25%");
    struct Step {
      std::int64_t at, done;
      std::size_t flushes;
    };
    const Step steps[] = {
        {1050, 2, 1},  // too soon after the last drawing
        {1100, 2, 2},  // the interval has passed: 50%
        {1300, 2, 2},  // the same percentage: nothing to draw
        {1301, 4, 3},  // a new one long after the last drawing: 100%
    };
    for (const Step& step : steps) {
      fakeNow = step.at;
      showProgress("Rebuilding", step.done, 4);
      EXPECT_EQ(console.flushed.size(), step.flushes) << step.at;
    }
    EXPECT_EQ(console.flushed[1], "Rebuilding 50%");
    EXPECT_EQ(lastShown(), "Rebuilding 100%");
    // The screen itself never keeps the percentage.
    EXPECT_EQ(console.rowText(console.cursor().row), "");
    EXPECT_EQ(console.cursor().column, 1);
  }
  EXPECT_EQ(console.flushed.size(), 4u);  // the row brought out once more
  EXPECT_EQ(lastShown(), "");
  EXPECT_EQ(console.rowText(console.cursor().row - 1), "above");
}

// A rebuild inside a long script: the inner work shows its own
// percentage, and the script's shows again once it is done.
TEST_F(ProgressTest, AnInnerScopeGivesTheRowBackToTheOuterOne) {
  progressState.forceTerminal = true;
  ProgressScope script;
  showProgress("Script", 1, 10);
  EXPECT_EQ(lastShown(), "Script 10%");
  {
    ProgressScope rebuild;
    fakeNow += 1000;
    showProgress("Rebuilding", 1, 2);
    EXPECT_EQ(lastShown(), "Rebuilding 50%");
  }
  fakeNow += 1000;
  showProgress("Script", 2, 10);
  EXPECT_EQ(lastShown(), "Script 20%");
}

TEST_F(ProgressTest, DrawsNothingInBatchOrOverText) {
  {
    ProgressScope scope;  // the test console is no terminal
    showProgress("Rebuilding", 1, 2);
  }
  progressState.forceTerminal = true;
  {
    ProgressScope scope;
    showProgress("Rebuilding", 0, 0);  // nothing to count
  }
  EXPECT_TRUE(console.flushed.empty());
  {
    ProgressScope scope;
    showProgress("Rebuilding", 1, 2);
    EXPECT_EQ(lastShown(), "Rebuilding 50%");
    // A question takes the row on the way: it is written on a clean row,
    // and the percentage then follows its text.
    console.write("Password: ");
    EXPECT_EQ(console.rowText(console.cursor().row), "Password:");
    fakeNow += 1000;
    showProgress("Rebuilding", 2, 2);
    EXPECT_EQ(lastShown(), "Password:  100%");
    EXPECT_EQ(console.cursor().column, 11);
    // No room left on the row: nothing.
    console.write(std::string(68, 'x'));
    fakeNow += 1000;
    showProgress("Rebuilding", 1, 100);
    EXPECT_EQ(console.flushed.size(), 2u);
  }
  EXPECT_EQ(lastShown(), "Password: " + std::string(68, 'x'));
}

}  // namespace
}  // namespace tv
