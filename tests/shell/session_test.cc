// Whole sessions through the dispatcher with the real command and message
// files: after every command of a long sequence the container is closed,
// its bytes are walked by an independent reader (counters in the header
// and in every live node must agree with what the walk finds), and it is
// reopened; the tree and records must come back the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "console/editor.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "store/container.h"
#include "store/records.h"
#include "store/typed.h"
#include "tests/fakes/container_check.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/session_fixture.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

class SessionTest : public testing::SessionFixture {
 protected:
  // Closes, checks the file and reopens it; returns the walk.
  testing::ContainerCheck closeCheckReopen(const std::string& name) {
    run("close");
    testing::ContainerCheck check = testing::checkContainer(files.contents(name));
    run("open " + name);
    return check;
  }
};

TEST_F(SessionTest, BuildAndChangeATreeInEveryFormat) {
  // Paths are absolute: creating the first entry at the top level makes it
  // the current entry.
  const char* steps[] = {
      "md docs",
      "cd \\",
      "md \\docs\\drafts",
      "md \\docs\\old 21 4",
      "md \\music -&=2 -y",
      "cd \\docs",
      "put 1 hello",
      "put 2 a b",
      "put.l 3 100 200",
      "cd \\",
      "put \\docs\\drafts\\7 text",
      "cd \\docs",
      "7=seven",
      "cd \\",
      "del \\docs\\2",
      "undel \\docs",
      "del \\docs\\2",
      "rekey \\docs\\3 30",
      "copy \\docs\\1 \\music",
      "ren \\music songs",
      "move \\docs\\old \\songs",
      // Restoring works within one session only: these run before a close.
      "rd \\docs\\drafts|restore \\docs",
      "cd \\|rd \\songs|md \\songs|cd \\|rd \\songs|restore \\",
      "cd \\docs",
  };

  for (int format = 0; format <= 3; ++format) {
    SCOPED_TRACE(format);
    std::string name = "f" + std::to_string(format) + ".zoz";
    run("new " + name + " -v=" + std::to_string(format));
    ASSERT_NE(container, nullptr);
    for (const char* step : steps) {
      SCOPED_TRACE(step);
      std::string commands = step;
      for (std::size_t from = 0; from <= commands.size();) {
        std::size_t bar = std::min(commands.find('|', from), commands.size());
        clock.set(clock.now() + 1);
        run(commands.substr(from, bar - from));
        from = bar + 1;
      }
      ASSERT_NE(container, nullptr);
      testing::ContainerCheck before = closeCheckReopen(name);
      EXPECT_EQ(before.problems, std::vector<std::string>{});
      ASSERT_NE(container, nullptr);
      // Closing again right away writes the same tree.
      testing::ContainerCheck again = closeCheckReopen(name);
      EXPECT_EQ(again.tree, before.tree);
    }
    // The tree the steps leave, as the independent walk reads it.
    testing::ContainerCheck last = closeCheckReopen(name);
    // The paths and keys, without the value lengths.
    std::string keys = std::regex_replace(last.tree, std::regex("=[0-9,]*"), "");
    EXPECT_EQ(keys, "\\docs 1 30 7\n\\docs\\drafts 7\n\\songs 1\n\\songs\\old\n") << last.tree;
  }
}

// A session in which each write, in turn, fails once (an I/O error) while
// a checkpoint runs after every command, as before the prompt waits: the
// failure is reported, the command fails, and the file stays byte for byte
// what the checkpoint before that command left, through the rest of the
// session and the close.  Every checkpoint of the session without a fault
// is itself a sound container (what a kill at the prompt would leave).
TEST_F(SessionTest, EveryFailedWriteLeavesTheLastCheckpoint) {
  const std::vector<std::string> steps = {
      "md docs",
      "put 1 hello",
      "load 7 big.txt",
      "put 2 a b",
      "cd \\",
      "md \\music -y",
      "load \\music\\8 big.txt big.txt",
      "put \\music\\5 x",
      "cd \\docs",
      "11=one",
      "load 17 big.txt",
      "del 2",
      "undel \\docs",
      "rekey 2 20",
      "cd \\",
      "ren \\music songs",
      "md \\docs\\old",
      "cd \\",
      "move \\docs\\old \\songs",
      "rd \\songs\\old",
      "restore \\songs",
      "copy \\docs\\1 \\songs",
      "del \\docs\\1",
      "cd \\songs",
  };
  const std::string name = "w.zoz";
  // Values of several cache pages, so that checkpoints both extend the
  // file and rewrite it in place.
  files.put("big.txt", std::string(9000, 'b'));
  const std::int64_t start = clock.now();
  // Runs the session; with failing > 0 that write from the first step on
  // fails.  Returns the step during which the failure was seen, or -1.
  auto session = [&](int failing, std::vector<std::string>* snapshots) {
    closeContainer(std::move(container), nullptr);
    (void)files.remove(name);
    clock.set(start);
    run("new " + name + " -v=3");
    EXPECT_NE(container, nullptr);
    EXPECT_TRUE(checkpointContainer(*container));
    if (snapshots != nullptr) snapshots->push_back(files.contents(name));
    if (failing > 0) files.failWrite(failing, false);
    int failedAt = -1;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      clock.set(start + 1 + static_cast<std::int64_t>(i));
      run(steps[i]);
      if (!checkpointContainer(*container)) (void)noteWriteFailure(*container);
      if (failedAt < 0 && container->writeFailed) {
        failedAt = static_cast<int>(i);
        EXPECT_NE(console.transcript().find("cannot be written"), std::string::npos);
        EXPECT_EQ(statusCode, 3);
      }
      if (snapshots != nullptr) snapshots->push_back(files.contents(name));
    }
    closeContainer(std::move(container), nullptr);
    files.failWrite(0, false);
    return failedAt;
  };

  std::vector<std::string> snapshots;
  ASSERT_EQ(session(0, &snapshots), -1);
  for (std::size_t i = 0; i < snapshots.size(); ++i) {
    SCOPED_TRACE("checkpoint " + std::to_string(i));
    EXPECT_EQ(testing::checkContainer(snapshots[i]).problems, std::vector<std::string>{});
  }

  int failures = 0;
  for (int failing = 1;; ++failing) {
    SCOPED_TRACE("failing write " + std::to_string(failing));
    int failedAt = session(failing, nullptr);
    if (failedAt < 0) break;  // the session has fewer writes
    ++failures;
    EXPECT_EQ(files.contents(name), snapshots[static_cast<std::size_t>(failedAt)])
        << "failed during " << steps[static_cast<std::size_t>(failedAt)];
    run("open " + name);
    ASSERT_NE(container, nullptr);
    closeContainer(std::move(container), nullptr);
  }
  EXPECT_GT(failures, static_cast<int>(steps.size()));
}

TEST_F(SessionTest, RandomSequencesKeepTheCountersTrue) {
  const std::vector<std::string> names = {"a", "b", "a\\c", "b\\d", "a\\c\\e"};
  std::mt19937 random(20261222);
  auto pick = [&](const std::vector<std::string>& from) {
    return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
  };
  for (int format = 0; format <= 3; ++format) {
    SCOPED_TRACE(format);
    std::string name = "r" + std::to_string(format) + ".zoz";
    run("new " + name + " -v=" + std::to_string(format));
    for (int i = 0; i < 150; ++i) {
      std::string entry = pick(names);
      std::string key = std::to_string(std::uniform_int_distribution<int>(1, 6)(random));
      std::vector<std::string> commands = {
          "md " + entry,
          "rd " + entry,
          "restore",
          "restore " + entry,
          "put " + entry + "\\" + key + " v" + key,
          "del " + entry + "\\" + key,
          "undel " + entry,
          "move " + entry + " " + pick(names),
          "move " + entry + " \\",
          "ren " + entry + " z",
          "ren z " + pick(names),
          "cd " + entry,
          "cd \\",
          "rekey " + entry + "\\" + key + " 9",
          "copy " + entry + "\\" + key + " " + pick(names),
      };
      std::string step = pick(commands);
      SCOPED_TRACE(std::to_string(i) + ": " + step);
      // Questions (overwrite?) are answered Esc by the empty input.
      clock.set(clock.now() + 1);
      run(step);
      ASSERT_NE(container, nullptr);
      if (i % 10 == 9) {
        testing::ContainerCheck check = closeCheckReopen(name);
        ASSERT_EQ(check.problems, std::vector<std::string>{});
        ASSERT_NE(container, nullptr);
      }
    }
  }
}

}  // namespace
}  // namespace tv
