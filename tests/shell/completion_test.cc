// Tab completion at the command prompt against a real container on the
// fakes: command words, entry names along a path, help's command names, and
// a protected entry that never shows what is below it.
#include "shell/completion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/keys.h"
#include "shell/messages.h"
#include "tests/fakes/session_fixture.h"

namespace tv {
namespace {

class CompletionTest : public testing::SessionFixture {
 protected:
  // \notes (with kid and kin below it), \nothing, \safe (protected, with
  // inner below it); the root is current.
  void SetUp() override {
    SessionFixture::SetUp();
    for (const char* line : {"new c.zoz", "md notes", "md kid", "md kin", "cd \\", "md nothing",
                             "cd \\", "md safe", "md inner", "cd \\safe"}) {
      run(line);
    }
    console.type("pw");
    console.pressKey(KEY_ENTER);
    run("pass");
    run("cd \\");
  }
  std::vector<std::string> complete(const std::string& text) {
    return completeLine(container.get(), text, text.size()).candidates;
  }
};

using Names = std::vector<std::string>;

TEST_F(CompletionTest, WordsCompleteByWhereTheyStand) {
  struct Case {
    const char* text;
    Names candidates;
  };
  const Case cases[] = {
      {"ec", {"echo"}},
      {"  RE", {"rebuild", "rekey", "ren", "rename", "restore", "revive"}},
      {"cd no", {"notes", "nothing"}},
      {"cd NOTES\\k", {"NOTES\\kid", "NOTES\\kin"}},
      {"cd \\notes\\", {"\\notes\\kid", "\\notes\\kin"}},
      {"dir \\", {"\\notes", "\\nothing", "\\safe"}},
      {"md notes\\kid\\..\\k", {}},  // ".." is not completed into
      {"help mk", {"mkdir"}},
      {"echo no", {}},                             // echo takes text, not paths
      {"dir -", {}},                               // options
      {"cd nowhere\\", {}},                        // no such entry
      {"notes\\k", {"notes\\kid", "notes\\kin"}},  // a record line's address
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(complete(c.text), c.candidates);
  }
  EXPECT_TRUE(completeLine(container.get(), "ec", 2).closeWord);
  EXPECT_FALSE(completeLine(container.get(), "cd no", 5).closeWord);
}

TEST_F(CompletionTest, AProtectedEntryIsOfferedButNotWhatIsBelowIt) {
  EXPECT_EQ(complete("cd sa"), Names{"safe"});
  EXPECT_EQ(complete("cd safe\\"), Names{});
  EXPECT_EQ(complete("dir \\safe\\i"), Names{});
  EXPECT_EQ(console.pendingKeys(), 0u);  // no password was asked
  // Inside it, with its password given, its children are there.
  console.type("pw");
  console.pressKey(KEY_ENTER);
  run("cd safe");
  EXPECT_EQ(complete("cd i"), Names{"inner"});
  EXPECT_EQ(complete("cd ..\\s"), Names{"..\\safe"});
  // A path back to the current entry reaches it with its password given.
  EXPECT_EQ(complete("cd ..\\safe\\"), Names{"..\\safe\\inner"});
  // One level further down, the protected entry above, reached by "..", is
  // a copy without the password: nothing below it is listed through it.
  run("cd inner");
  EXPECT_EQ(complete("cd ..\\"), Names{});
  EXPECT_EQ(console.pendingKeys(), 0u);
}

TEST_F(CompletionTest, CompletionLeavesTheStatusAndWorksWithoutAContainer) {
  statusCode = 3;
  (void)complete("cd nowhere\\x");
  EXPECT_EQ(statusCode, 3);
  EXPECT_EQ(completeLine(nullptr, "cd no", 5).candidates, Names{});
  EXPECT_EQ(completeLine(nullptr, "ver", 3).candidates, (Names{"ver", "version"}));
}

}  // namespace
}  // namespace tv
