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
#include "console/keys.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "store/check.h"
#include "store/container.h"
#include "store/records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/session_fixture.h"
#include "tests/fakes/test_console.h"
#include "tree/password.h"
#include "tree/typed.h"

namespace tv {
namespace {

class SessionTest : public testing::SessionFixture {
 protected:
  // Closes, checks the file and reopens it; returns the walk.
  ContainerCheck closeCheckReopen(const std::string& name) {
    run("close");
    ContainerCheck check = checkContainer(files.contents(name));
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
      ContainerCheck before = closeCheckReopen(name);
      EXPECT_EQ(before.problems, std::vector<std::string>{});
      ASSERT_NE(container, nullptr);
      // Closing again right away writes the same tree.
      ContainerCheck again = closeCheckReopen(name);
      EXPECT_EQ(again.tree, before.tree);
    }
    // The tree the steps leave, as the independent walk reads it.
    ContainerCheck last = closeCheckReopen(name);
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
    EXPECT_EQ(checkContainer(snapshots[i]).problems, std::vector<std::string>{});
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
        ContainerCheck check = closeCheckReopen(name);
        ASSERT_EQ(check.problems, std::vector<std::string>{});
        ASSERT_NE(container, nullptr);
      }
    }
  }
}

// A container that takes no more writes, because a write failed or because
// the user may only read it, refuses every change with a message (the
// command fails), still shows what it holds, and keeps its bytes.
TEST_F(SessionTest, AContainerThatTakesNoWritesRefusesEveryChange) {
  const std::vector<std::string> changes = {
      "md b",        "put 2 x",   "3=y",           "load 4 f.txt", "del 1",  "undel \\a",
      "revive \\a",  "rekey 1 9", "copy 1 \\a\\5", "ren \\a z",    "rd \\a", "restore",
      "move \\a \\", "waste 600", "rebuild",       "pass",
  };
  files.put("f.txt", "text");
  for (const bool readOnly : {false, true}) {
    SCOPED_TRACE(readOnly ? "read-only file" : "after a failed write");
    files.remove("w.zoz");
    run("new w.zoz");
    run("md a");
    run("put 1 one");
    run("close");
    const std::string before = files.contents("w.zoz");
    if (readOnly) {
      files.makeReadOnly("w.zoz");
      EXPECT_NE(run("open w.zoz").find("reading only"), std::string::npos);
      run("cd \\a");
    } else {
      run("open w.zoz");
      run("cd \\a");
      files.failWrite(1, true);
      run("put 6 lost");
      ASSERT_NE(container, nullptr);
      // The prompt's checkpoint meets the failure.
      if (!checkpointContainer(*container)) (void)noteWriteFailure(*container);
      ASSERT_TRUE(container->writeFailed);
    }
    for (const std::string& change : changes) {
      SCOPED_TRACE(change);
      const std::string out = run(change);
      EXPECT_NE(out.find("nothing can be changed"), std::string::npos) << out;
      EXPECT_EQ(statusCode, 3);
    }
    // Listings still show; after a failed write they say what they may not be.
    const std::string shown = run("type 1");
    EXPECT_NE(shown.find("one"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("may not be on the disk") != std::string::npos, !readOnly) << shown;
    run("close");
    files.failWrite(0, false);
    EXPECT_EQ(files.contents("w.zoz"), before);
  }
  EXPECT_TRUE(writeFailureSeen());
}

// Every command that names a protected entry other than the current one
// asks its password.  After the right password the command runs exactly as
// typed; after a wrong one or Esc it ends with nothing changed and nothing
// written anywhere.  The tree is read back with the password removed, so
// that the independent walk sees the protected entry's records and
// children too.
class ProtectedEntryTest : public SessionTest {
 protected:
  static constexpr const char* kPassword = "pw";

  // \src (records 7, 3), \safe (records 1 and 5, 3 deleted; a child kid,
  // a deleted child gone; protected), \other; the root is current.
  void build(const std::string& password = kPassword) {
    files.put("f.txt", "from a file");
    for (const char* line :
         {"new p.zoz", "md src", "7=seven", "3=three", "cd \\", "md safe", "1=one", "5=five",
          "3=three", "del 3", "md kid", "md gone", "rd gone", "cd \\", "md other", "cd \\safe"}) {
      run(line);
    }
    typeLine(password);
    run("pass");
    run("cd \\");
    ASSERT_EQ(console.pendingKeys(), 0u);
  }
  void typeLine(const std::string& text, KeyCode end = KEY_ENTER) {
    console.type(text);
    console.pressKey(end);
  }
  void drainKeys() {
    while (console.pendingKeys() > 0) (void)console.readKey(platform::KeyWait::prompt);
  }
  // The whole tree: the protected entry (wherever it went, by whatever
  // name) loses its password first; then the file is closed and walked.
  std::string tree() {
    drainKeys();
    for (const char* path : {"\\safe", "\\vault", "\\other\\safe"}) {
      run("cd \\");
      typeLine(kPassword);
      if (run(std::string("cd ") + path).find("No such entry") == std::string::npos) {
        typeLine("");
        run("pass");
        break;
      }
      drainKeys();
    }
    run("close");
    ContainerCheck check = checkContainer(files.contents("p.zoz"));
    EXPECT_EQ(check.problems, std::vector<std::string>{});
    return check.tree;
  }
};

TEST_F(ProtectedEntryTest, CommandsRunAsTypedAfterThePasswordAndNotAtAllWithout) {
  struct Case {
    const char* command;
    const char* shows;         // in the tree or the output after the right password
    const char* answers = "";  // typed after the password, for its questions
  };
  const Case cases[] = {
      {"del \\safe\\1", "\\safe 5=4\n"},
      {"undel \\safe", "\\safe 1=3 5=4 3=5\n"},
      {"revive \\safe", "\\safe 1=3 5=4 3=5\n", "y"},
      {"rekey \\safe\\1 9", "\\safe 9=3 5=4\n"},
      {"type \\safe\\5", "five"},
      {"\\safe\\5", "five"},
      {"export \\safe\\5 out.txt", "file out.txt: five"},
      {"dump \\safe\\5 out.txt", "file out.txt: five"},
      {"copy \\src\\7 \\safe", "\\safe 1=3 5=4 7=5\n"},
      {"copy \\src\\7 \\safe\\8", "\\safe 1=3 5=4 8=5\n"},
      {"copy \\safe\\5 \\other", "\\other 5=4\n"},
      {"put \\safe\\6 hello", "\\safe 1=3 5=4 6=5\n"},
      {"load \\safe\\6 f.txt", "\\safe 1=3 5=4 6=11\n"},
      {"\\safe\\6=hello", "\\safe 1=3 5=4 6=5\n"},
      {"ren \\safe vault", "\\vault 1=3 5=4\n"},
      {"rd \\safe", "\\other\n"},
      {"restore \\safe", "\\safe\\gone\n"},
      {"move \\safe \\other", "\\other\\safe 1=3 5=4\n"},
      {"move \\other \\safe", "\\safe\\other\n"},
      {"md \\safe\\new", "\\safe\\new\n"},
      {"cd \\safe", "\\safe  records: 2"},
      {"space \\safe", "DAU:1"},
  };
  build();
  const std::string untouched = tree();
  files.remove("p.zoz");
  for (const Case& c : cases) {
    for (const char* answer : {kPassword, "wrong", "\x1b"}) {
      SCOPED_TRACE(std::string(c.command) + " answered " + answer);
      files.remove("out.txt");
      files.remove("p.zoz");
      build();
      if (answer[0] == '\x1b') {
        console.pressKey(KEY_ESC);
      } else {
        typeLine(answer);
        if (answer == kPassword) console.type(c.answers);
      }
      std::string shown = run(c.command);
      if (files.exists("out.txt")) shown += "file out.txt: " + files.contents("out.txt");
      EXPECT_EQ(console.pendingKeys(), 0u) << "the password was not asked";
      const std::string after = tree();
      if (answer == kPassword) {
        EXPECT_NE((after + shown).find(c.shows), std::string::npos) << after << shown;
      } else {
        EXPECT_EQ(after, untouched) << shown;
        EXPECT_EQ(shown.find(c.shows), std::string::npos) << shown;
        EXPECT_FALSE(files.exists("out.txt"));
      }
    }
  }
}

// The password check is weak: "abb" passes for "eab".  Its link key is
// another one, so the links would decode into other data; the entry stays
// closed as after a wrong password, and no command writes through it.
TEST_F(ProtectedEntryTest, ATextThatPassesTheCheckButGivesOtherLinksIsRefused) {
  const PasswordSums right = passwordSums("eab");
  const PasswordSums other = passwordSums("abb");
  ASSERT_EQ(right.hash, other.hash);
  ASSERT_EQ(right.check, other.check);
  ASSERT_NE(right.accum, other.accum);
  build("eab");
  run("close");
  const std::string before = files.contents("p.zoz");
  run("open p.zoz");
  for (const char* command :
       {"cd \\safe", "md \\safe\\newkid", "put \\safe\\9 x", "rd \\safe", "type \\safe\\1"}) {
    SCOPED_TRACE(command);
    typeLine("abb");
    EXPECT_NE(run(command).find("Incorrect password !"), std::string::npos);
  }
  run("close");
  EXPECT_EQ(files.contents("p.zoz").substr(0, 25), before.substr(0, 25));
  EXPECT_EQ(files.contents("p.zoz").substr(61), before.substr(61));
}

}  // namespace
}  // namespace tv
