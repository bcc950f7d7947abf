// Tests of the rebuild: what the new file holds (checked by an independent
// walk of its bytes), passwords across it, the rebuild on close, and every
// way it can fail, none of which may lose or change the container.
#include "store/rebuild.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "console/editor.h"
#include "console/keys.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "store/records.h"
#include "store/typed.h"
#include "tests/fakes/container_check.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/session_fixture.h"
#include "tests/fakes/test_console.h"
#include "tree/create.h"

namespace tv {
namespace {

std::int32_t i32At(const std::string& bytes, std::size_t pos) {
  return getI32(reinterpret_cast<const std::uint8_t*>(bytes.data()) + pos);
}

class RebuildTest : public testing::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    tick = true;
    dispatchState.rebuild = rebuildContainer;
  }

  void runAll(const std::vector<std::string>& lines) {
    for (const auto& line : lines) run(line);
  }
  // A container with a small tree, some records deleted, closed.
  void buildSample(const std::string& name, int format) {
    runAll({"new " + name + " -v=" + std::to_string(format), "md a", "cd \\", "md \\a\\b 2",
            "md \\c", "cd \\a", "put 1 one", "put 2 two", "put 3 three", "put 4 four", "del 2",
            "del 4", "cd \\a\\b", "put 9 x y", "cd \\c", "put 5 gone", "del 5", "cd \\", "close"});
  }
  std::string treeOf(const std::string& name) {
    return testing::checkContainer(files.contents(name)).tree;
  }
};

TEST_F(RebuildTest, TheNewFileHoldsExactlyTheLiveContents) {
  for (int format = 0; format <= 3; ++format) {
    SCOPED_TRACE(format);
    std::string name = "s" + std::to_string(format) + ".zoz";
    buildSample(name, format);
    std::string tree = treeOf(name);
    std::string oldBytes = files.contents(name);
    run("open " + name);
    run("waste 3000");
    std::string out = run("rebuild");
    EXPECT_NE(out.find("Rebuild ..."), std::string::npos) << out;  // after a tab
    ASSERT_NE(container, nullptr);
    EXPECT_EQ(container->currentEntry, nullptr);
    run("close");
    std::string bytes = files.contents(name);
    testing::ContainerCheck check = testing::checkContainer(bytes);
    EXPECT_EQ(check.problems, std::vector<std::string>{});
    // The same entries and records, with keys and value lengths.
    EXPECT_EQ(check.tree, tree);
    EXPECT_LT(bytes.size(), oldBytes.size());
    EXPECT_FALSE(files.exists(kRebuildWorkName));
    std::size_t headerSize = 27 + kFormats[static_cast<std::size_t>(format)].restLength;
    EXPECT_EQ(i32At(bytes, 31), 0);  // no current entry saved
    if (format >= 1) {
      EXPECT_EQ(getU16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 45), 10240);
    }
    if (format >= 2) {
      EXPECT_EQ(static_cast<std::size_t>(i32At(bytes, 55)), bytes.size() - headerSize);
    }
  }
}

TEST_F(RebuildTest, AnEmptyContainerAndAnEntryWithoutRecords) {
  run("new e.zoz");
  run("rebuild");
  run("close");
  EXPECT_EQ(files.contents("e.zoz").size(), 61u);
  runAll({"open e.zoz", "md a", "put 1 x", "del 1", "rebuild", "close"});
  std::string bytes = files.contents("e.zoz");
  EXPECT_EQ(bytes.size(), 61u + 74u);
  EXPECT_EQ(i32At(bytes, 61 + 8), 0);  // no index block at all
}

// While an entry's keys rise the copy appends its records one after
// another; from the first key that does not rise on it searches.  Either
// way the file is byte for byte the one the search alone writes: records
// over several blocks, keys out of order, values of two cells and none,
// with and without stamps, in every format.
TEST_F(RebuildTest, AppendedCopyIsTheSearchedCopy) {
  for (int format = 0; format <= 3; ++format) {
    SCOPED_TRACE(format);
    runAll({"new a.zoz -v=" + std::to_string(format), "md plain -u=1 -n=3",
            "md stamped -u=2 -n=4 -y", "md \\stamped\\inner -u=2 -n=2 -y", "md mixed -u=1 -n=2"});
    run("cd \\plain");
    for (int key = 1; key <= 20; ++key)
      run("put " + std::to_string(key) + " v" + std::to_string(key));
    runAll({"del 4", "del 9", "put 30"});
    run("cd \\stamped");
    for (int key = -6; key <= 12; key += 3)
      run("put " + std::to_string(key) + " x" + std::to_string(key) + " y");
    runAll({"cd \\stamped\\inner", "put 5 a b", "put 6 c", "put 7"});
    run("cd \\mixed");
    for (int key : {3, 8, 12, 2, 15, 1, 20, 7})
      run("put " + std::to_string(key) + " m" + std::to_string(key));
    runAll({"del 12", "cd \\", "close"});
    files.put("b.zoz", files.contents("a.zoz"));

    const std::int64_t then = clock.now();  // both copies at the same times
    runAll({"open a.zoz", "rebuild", "close"});
    clock.set(then);
    rebuildAppendsInOrder = false;
    runAll({"open b.zoz", "rebuild", "close"});
    rebuildAppendsInOrder = true;
    EXPECT_EQ(testing::checkContainer(files.contents("a.zoz")).problems,
              std::vector<std::string>{});
    EXPECT_EQ(files.contents("a.zoz"), files.contents("b.zoz"));
    files.remove("a.zoz");
    files.remove("b.zoz");
  }
}

TEST_F(RebuildTest, CloseRebuildsWhenTheWasteIsOverTheLimit) {
  runAll({"new w.zoz -v=2", "md a"});
  std::string longValue(50, 'v');
  for (int i = 0; i < 40; ++i) run("put " + std::to_string(i) + " " + longValue);
  for (int i = 0; i < 40; i += 2) run("del " + std::to_string(i));
  run("waste 0");  // counts as 512
  std::string tree = [&] {
    run("close");
    return treeOf("w.zoz");
  }();
  std::string bytes = files.contents("w.zoz");
  EXPECT_EQ(testing::checkContainer(bytes).problems, std::vector<std::string>{});
  EXPECT_EQ(tree, testing::checkContainer(bytes).tree);
  EXPECT_EQ(getU16(reinterpret_cast<const std::uint8_t*>(bytes.data()) + 45), 10240);
  EXPECT_EQ(static_cast<std::size_t>(i32At(bytes, 55)), bytes.size() - 61);
}

TEST_F(RebuildTest, PasswordsSurviveAndAreAskedDuringTheCopy) {
  runAll({"new p.zoz", "md safe", "put 1 secret-record", "md \\safe\\inner", "pass"});
  console.type("pw");
  console.pressKey(KEY_ENTER);
  run("pass");  // the prompt reads the keys queued above
  console.type("pw");
  console.pressKey(KEY_ENTER);
  std::string out = run("rebuild");
  EXPECT_NE(out.find("safe Password:**"), std::string::npos) << out;
  ASSERT_NE(container, nullptr);
  run("close");
  std::string bytes = files.contents("p.zoz");
  // Without the password the walk sees the entry but nothing below it.
  EXPECT_EQ(testing::checkContainer(bytes).tree, "\\safe\n");
  run("open p.zoz");
  console.type("pw");
  console.pressKey(KEY_ENTER);
  run("cd safe");
  ASSERT_NE(container->currentEntry, nullptr);
  EXPECT_EQ(container->currentEntry->recordCount, 1);
  EXPECT_NE(run("dir -d").find("\\safe\\inner"), std::string::npos);
}

TEST_F(RebuildTest, AWrongPasswordFailsAndKeepsTheContainer) {
  runAll({"new q.zoz", "md safe", "put 1 a", "pass"});
  console.type("pw");
  console.pressKey(KEY_ENTER);
  run("pass");
  run("cd \\");
  run("close");
  std::string before = files.contents("q.zoz");
  run("open q.zoz");
  console.type("nope");
  console.pressKey(KEY_ENTER);
  std::string out = run("rebuild");
  EXPECT_NE(out.find("Incorrect password !"), std::string::npos) << out;
  EXPECT_NE(out.find("Fail to rebuild"), std::string::npos) << out;
  ASSERT_NE(container, nullptr);
  run("close");
  EXPECT_EQ(files.contents("q.zoz"), before);
  EXPECT_TRUE(files.exists(kRebuildWorkName));  // the partial copy stays
}

TEST_F(RebuildTest, ContinueQuestionAfterAnEntryThatCannotBeCopied) {
  // A damaged file with two live entries of one name: the second cannot
  // be created in the copy.  The commands never make such a pair; the
  // second entry's name is changed in the bytes.
  runAll({"new d.zoz", "md a", "cd \\", "md b", "cd \\", "close"});
  std::string before = files.contents("d.zoz");
  const std::size_t secondName = before.rfind(std::string("b\0", 2));
  ASSERT_NE(secondName, std::string::npos);
  before[secondName] = 'a';
  files.put("d.zoz", before);
  run("open d.zoz");
  console.type("n");
  std::string out = run("rebuild");
  EXPECT_NE(out.find("Continue? y/n/Esc"), std::string::npos) << out;
  EXPECT_NE(out.find("Fail to rebuild"), std::string::npos) << out;
  run("close");
  EXPECT_EQ(files.contents("d.zoz"), before);
  run("open d.zoz");
  console.type("y");
  out = run("rebuild");
  EXPECT_EQ(out.find("Fail to rebuild"), std::string::npos) << out;
}

TEST_F(RebuildTest, SomeoneElsesWorkFileIsNotOverwritten) {
  buildSample("o.zoz", 3);
  files.put(kRebuildWorkName, "my notes");
  std::string before = files.contents("o.zoz");
  run("open o.zoz");
  std::string out = run("rebuild");
  EXPECT_NE(out.find("Fail to rebuild"), std::string::npos) << out;
  EXPECT_EQ(files.contents(kRebuildWorkName), "my notes");
  run("close");
  EXPECT_EQ(files.contents("o.zoz"), before);
  // A container left there by a failed rebuild is taken over.
  files.put(kRebuildWorkName, files.contents("o.zoz"));
  run("open o.zoz");
  out = run("rebuild");
  EXPECT_EQ(out.find("Fail to rebuild"), std::string::npos) << out;
}

TEST_F(RebuildTest, TheContainerSurvivesEveryFailingStep) {
  buildSample("f.zoz", 3);
  const std::string tree = treeOf("f.zoz");
  // Fail each write of the rebuild in turn (the work file's head, every
  // node, block, extent and slot of the copy, its header), then the rename.
  int failures = 0;
  for (int nth = 1; nth <= 60; ++nth) {
    SCOPED_TRACE(nth);
    run("open f.zoz");
    ASSERT_NE(container, nullptr);
    files.failWrite(nth, false);
    std::string out = run("rebuild");
    files.failWrite(0, false);
    if (out.find("Fail to rebuild") != std::string::npos) ++failures;
    ASSERT_NE(container, nullptr) << out;  // still open, old or new
    run("close");
    EXPECT_EQ(testing::checkContainer(files.contents("f.zoz")).problems,
              std::vector<std::string>{});
    EXPECT_EQ(treeOf("f.zoz"), tree);
  }
  EXPECT_GT(failures, 5);  // the failures did reach the rebuild

  run("open f.zoz");
  files.failRenames(true);
  std::string out = run("rebuild");
  files.failRenames(false);
  EXPECT_NE(out.find("Fail to rebuild"), std::string::npos) << out;
  ASSERT_NE(container, nullptr);
  run("close");
  EXPECT_EQ(treeOf("f.zoz"), tree);
}

}  // namespace
}  // namespace tv
