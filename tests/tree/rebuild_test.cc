// Tests of the rebuild: what the new file holds (checked by an independent
// walk of its bytes), passwords across it, the rebuild on close, and every
// way it can fail, none of which may lose or change the container.
#include "tree/rebuild.h"

#include <gtest/gtest.h>

#include <functional>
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
#include "store/records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/session_fixture.h"
#include "tests/fakes/test_console.h"
#include "tree/create.h"
#include "tree/typed.h"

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
  // Opens name, rebuilds it as the rebuild command does but with options,
  // and closes it.
  void rebuildWith(const std::string& name, const RebuildOptions& options) {
    run("open " + name);
    container = rebuildContainer(std::move(container), nullptr, options);
    run("close");
  }
  // A container with a small tree, some records deleted, closed.
  void buildSample(const std::string& name, int format) {
    runAll({"new " + name + " -v=" + std::to_string(format), "md a", "cd \\", "md \\a\\b 2",
            "md \\c", "cd \\a", "put 1 one", "put 2 two", "put 3 three", "put 4 four", "del 2",
            "del 4", "cd \\a\\b", "put 9 x y", "cd \\c", "put 5 gone", "del 5", "cd \\", "close"});
  }
  // Adds to a closed container more waste than the smallest limit (512),
  // in records stored and deleted again in \c: nothing live changes.
  void addWaste(const std::string& name) {
    runAll({"open " + name, "cd \\c"});
    for (int key = 20; key < 30; ++key)
      run("put " + std::to_string(key) + " " + std::string(80, 'w'));
    for (int key = 20; key < 30; ++key) run("del " + std::to_string(key));
    runAll({"cd \\", "close"});
  }
  // A text without its blanks and line ends, so that the breaks of the
  // 80-column screen do not matter when a long line is looked for.
  static std::string unwrapped(std::string out) {
    std::erase_if(out, [](char c) { return c == '\n' || c == ' '; });
    return out;
  }
  std::string treeOf(const std::string& name) { return checkContainer(files.contents(name)).tree; }
  // Runs line as the prompt does; out gets what it printed.  True when the
  // line failed: it counts in dispatchState.failures.
  bool lineFails(const std::string& line, std::string& out) {
    const std::int64_t before = dispatchState.failures;
    out = run(line);
    return dispatchState.failures != before;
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
    ContainerCheck check = checkContainer(bytes);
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
    rebuildWith("a.zoz", RebuildOptions{});
    clock.set(then);
    rebuildWith("b.zoz", RebuildOptions{.appendsInOrder = false});
    EXPECT_EQ(checkContainer(files.contents("a.zoz")).problems, std::vector<std::string>{});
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
  EXPECT_EQ(checkContainer(bytes).problems, std::vector<std::string>{});
  EXPECT_EQ(tree, checkContainer(bytes).tree);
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
  EXPECT_EQ(checkContainer(bytes).tree, "\\safe\n");
  run("open p.zoz");
  console.type("pw");
  console.pressKey(KEY_ENTER);
  run("cd safe");
  ASSERT_NE(container->currentEntry, nullptr);
  EXPECT_EQ(container->currentEntry->recordCount, 1);
  EXPECT_NE(run("dir -d").find("\\safe\\inner"), std::string::npos);
}

// Inside a protected entry the rebuild asks for the password in effect for
// it now, whatever has changed since it was opened: a child moved out, the
// password changed with pass.  Any other text is refused.
TEST_F(RebuildTest, TheCurrentEntrysPasswordInEffectIsAccepted) {
  struct Step {
    std::string line;
    std::string typed;  // what its prompt reads; empty: it asks nothing
  };
  struct Case {
    const char* label;
    std::vector<Step> steps;  // run inside the entry
    const char* typed;        // at the rebuild's prompt
    bool rebuilt;
    const char* inEffect;  // the password that opens the entry afterwards
  };
  const Case cases[] = {
      {"nothing changed", {}, "pw1", true, "pw1"},
      {"a child moved out", {{"move c \\", ""}}, "pw1", true, "pw1"},
      {"the password changed", {{"pass", "pw2"}}, "pw2", true, "pw2"},
      {"the old password after a change", {{"pass", "pw2"}}, "pw1", false, "pw2"},
      {"a wrong password", {}, "nope", false, "pw1"},
  };
  auto runTyped = [this](const std::string& line, const std::string& typed) {
    if (!typed.empty()) {
      console.type(typed);
      console.pressKey(KEY_ENTER);
    }
    return run(line);
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string name = "in" + std::to_string(++n) + ".zoz";
    runAll({"new " + name, "md a", "md c", "put 1 x"});
    runTyped("pass", "pw1");
    run("cd \\");
    runTyped("cd a", "pw1");
    ASSERT_NE(container->currentEntry, nullptr);
    for (const Step& step : c.steps) runTyped(step.line, step.typed);
    console.type(c.typed);
    console.pressKey(KEY_ENTER);
    std::string out;
    EXPECT_EQ(lineFails("rebuild", out), !c.rebuilt) << out;
    EXPECT_EQ(out.find("Incorrect password !") == std::string::npos, c.rebuilt) << out;
    ASSERT_NE(container, nullptr);
    run("close");
    // The records are there, under the password in effect.
    run("open " + name);
    runTyped("cd \\a", c.inEffect);
    ASSERT_NE(container->currentEntry, nullptr);
    EXPECT_EQ(container->currentEntry->recordCount, 1);
    run("close");
  }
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
  std::string out;
  EXPECT_TRUE(lineFails("rebuild", out));
  EXPECT_EQ(statusCode, kStatusUnreadable);  // the password's, kept
  EXPECT_NE(out.find("Incorrect password !"), std::string::npos) << out;
  EXPECT_NE(out.find("Fail to rebuild"), std::string::npos) << out;
  ASSERT_NE(container, nullptr);
  run("close");
  EXPECT_EQ(files.contents("q.zoz"), before);
  EXPECT_TRUE(files.exists(kRebuildWorkName));  // the partial copy stays
}

// A Ctrl-C or a quit signal stops the copy between two entries: the copy
// goes, and the container is kept as it was, at the rebuild command and at
// the close.
TEST_F(RebuildTest, AStoppedRebuildKeepsTheContainerAsItWas) {
  buildSample("s.zoz", 3);
  const std::string tree = treeOf("s.zoz");
  run("open s.zoz");
  // Waste over the limit, so that the close rebuilds.
  runAll({"cd \\c", "put 20 " + std::string(800, 'w'), "del 20", "cd \\", "waste 0"});
  const auto size = static_cast<std::size_t>(container->fileEnd);
  console.typeCtrlCAtAsk(2);  // the walk's second entry
  const std::string out = run("rebuild");
  EXPECT_NE(unwrapped(out).find("Failtorebuild:s.zoziskeptasitis:therebuildwasstopped"),
            std::string::npos)
      << out;
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(static_cast<std::size_t>(container->fileEnd), size);
  EXPECT_FALSE(files.exists(kRebuildWorkName));
  // The Ctrl-C holds until a key is read: the close's rebuild stops too,
  // and the container is closed as it is, sound and whole.
  EXPECT_NE(run("close").find("the rebuild was stopped"), std::string::npos);
  const std::string bytes = files.contents("s.zoz");
  EXPECT_EQ(bytes.size(), size);
  EXPECT_EQ(checkContainer(bytes).problems, std::vector<std::string>{});
  EXPECT_EQ(checkContainer(bytes).tree, tree);
  EXPECT_FALSE(files.exists(kRebuildWorkName));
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

// What may lie where the work file goes.  A left-over of an ended rebuild
// (an empty file, a container) is taken over; somebody's file, and any
// file that another rebuild holds locked, stays as it is, and so does the
// container.
TEST_F(RebuildTest, WhatIsLeftInTheWorkFilesPlace) {
  buildSample("o.zoz", 3);
  const std::string sample = files.contents("o.zoz");
  struct Case {
    const char* what;
    std::string contents;
    bool locked;
    bool rebuilt;
  };
  const Case cases[] = {
      {"somebody's notes", "my notes", false, false},
      {"an empty left-over", "", false, true},
      {"a left-over copy", sample, false, true},
      {"a locked empty file", "", true, false},
      {"a locked copy being written", sample.substr(0, 100), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files.put("o.zoz", sample);
    files.put(kRebuildWorkName, c.contents);
    std::unique_ptr<platform::File> holder;
    if (c.locked) {
      holder = files.open(kRebuildWorkName, platform::OpenMode::readBinary);
      ASSERT_TRUE(holder && holder->lockExclusive());
    }
    run("open o.zoz");
    std::string out;
    EXPECT_EQ(lineFails("rebuild", out), !c.rebuilt);
    out = unwrapped(out);
    ASSERT_NE(container, nullptr);
    run("close");
    if (c.rebuilt) {
      EXPECT_EQ(out.find("Failtorebuild"), std::string::npos) << out;
      EXPECT_LT(files.contents("o.zoz").size(), sample.size());
      EXPECT_FALSE(files.exists(kRebuildWorkName));
    } else {
      const char* why = c.locked ? "is in use by another rebuild; o.zoz is kept as it is"
                                 : "exists and is not a container: it is left as it is";
      EXPECT_NE(out.find(unwrapped(std::string("** Fail to rebuild: cmpr_tmp.&1~ ") + why)),
                std::string::npos)
          << out;
      EXPECT_EQ(files.contents("o.zoz"), sample);
      EXPECT_EQ(files.contents(kRebuildWorkName), c.contents);
    }
    files.remove(kRebuildWorkName);
  }
}

// The close goes on without its rebuild while another rebuild holds the
// work file, and rebuilds at the next close once it is free.
TEST_F(RebuildTest, ALockedWorkFileLeavesTheCloseWithoutItsRebuild) {
  buildSample("c.zoz", 2);
  addWaste("c.zoz");
  const std::string sample = files.contents("c.zoz");
  const std::string tree = treeOf("c.zoz");
  files.put(kRebuildWorkName, "");
  auto holder = files.open(kRebuildWorkName, platform::OpenMode::readBinary);
  ASSERT_TRUE(holder && holder->lockExclusive());
  runAll({"open c.zoz", "waste 0"});
  std::string out;
  EXPECT_TRUE(lineFails("close", out));  // the close fails for want of its rebuild
  out = unwrapped(out);
  EXPECT_NE(out.find("Rebuild..."), std::string::npos) << out;
  EXPECT_NE(out.find(unwrapped("** Fail to rebuild: cmpr_tmp.&1~ is in use by another rebuild; "
                               "c.zoz is kept as it is")),
            std::string::npos)
      << out;
  EXPECT_EQ(container, nullptr);
  EXPECT_EQ(files.contents("c.zoz"), sample);
  holder.reset();
  runAll({"open c.zoz", "waste 0", "close"});
  EXPECT_LT(files.contents("c.zoz").size(), sample.size());
  EXPECT_EQ(treeOf("c.zoz"), tree);
}

// The close at the end of the run (quit, the end of the input) is a line
// of its own: a rebuild there that is refused fails it, and the run; one
// that works, or none, is no failure.
TEST_F(RebuildTest, TheCloseAtTheEndFailsWithItsRebuild) {
  buildSample("e.zoz", 3);
  addWaste("e.zoz");
  const std::string sample = files.contents("e.zoz");
  const std::string tree = treeOf("e.zoz");
  files.put(kRebuildWorkName, "my notes");
  runAll({"open e.zoz", "waste 0", "cd nowhere"});
  const std::int64_t before = dispatchState.failures;
  closeAtEnd(std::move(container), dispatchState.rebuild);
  EXPECT_EQ(dispatchState.failures, before + 1);
  EXPECT_EQ(files.contents("e.zoz"), sample);
  EXPECT_EQ(files.contents(kRebuildWorkName), "my notes");

  // A failure of the lines before is not the close's.
  ASSERT_TRUE(files.remove(kRebuildWorkName));
  runAll({"open e.zoz", "waste 0", "cd nowhere"});
  EXPECT_EQ(dispatchState.failures, before + 2);
  closeAtEnd(std::move(container), dispatchState.rebuild);
  EXPECT_EQ(dispatchState.failures, before + 2);
  EXPECT_LT(files.contents("e.zoz").size(), sample.size());
  EXPECT_EQ(treeOf("e.zoz"), tree);
  closeAtEnd(nullptr, dispatchState.rebuild);
  EXPECT_EQ(dispatchState.failures, before + 2);
}

// A file system that lets another rebuild look at the work file after
// every call the program makes, as a process running beside it could: a
// file system over files, whose files are the underlying ones with the
// look after each call.
class LookingFiles final : public platform::FileSystem {
 public:
  explicit LookingFiles(testing::MemFileSystem& base) : base_(base) {}

  // Called after every call on the file system or one of its files.
  std::function<void()> look = [] {};
  // Called when the program has just made name, before it gets the file.
  std::function<void(const std::string& name)> made = [](const std::string&) {};

  std::unique_ptr<platform::File> open(std::string_view name, platform::OpenMode mode,
                                       platform::FileError* error = nullptr) override {
    auto file = base_.open(name, mode, error);
    if (file && mode == platform::OpenMode::createNew) made(std::string(name));
    look();
    return file ? std::make_unique<LookedAtFile>(std::move(file), *this) : nullptr;
  }
  bool exists(std::string_view name) override { return after(base_.exists(name)); }
  bool remove(std::string_view name) override { return after(base_.remove(name)); }
  bool rename(std::string_view from, std::string_view to) override {
    return after(base_.rename(from, to));
  }

 private:
  template <typename T>
  T after(T result) {
    look();
    return result;
  }

  class LookedAtFile final : public platform::File {
   public:
    LookedAtFile(std::unique_ptr<platform::File> base, LookingFiles& owner)
        : base_(std::move(base)), owner_(owner) {}
    std::size_t read(void* buffer, std::size_t size) override {
      return after(base_->read(buffer, size));
    }
    bool write(const void* data, std::size_t size) override {
      return after(base_->write(data, size));
    }
    bool seek(std::int64_t offset) override { return after(base_->seek(offset)); }
    std::int64_t tell() const override { return base_->tell(); }
    std::int64_t length() override { return after(base_->length()); }
    bool flush() override { return after(base_->flush()); }
    bool sync() override { return after(base_->sync()); }
    bool close() override { return after(base_->close()); }
    bool truncate(std::int64_t length) override { return after(base_->truncate(length)); }
    bool lockExclusive() override { return after(base_->lockExclusive()); }
    std::optional<platform::FileIdentity> identity() const override { return base_->identity(); }

   private:
    template <typename T>
    T after(T result) {
      noteError(base_->error());
      owner_.look();
      return result;
    }
    std::unique_ptr<platform::File> base_;
    LookingFiles& owner_;
  };

  testing::MemFileSystem& base_;
};

// Installs the looking file system for one test and the plain one again
// when the test ends, however it ends.
class LookingInstalled {
 public:
  LookingInstalled(const platform::Platform& looking, const platform::Platform& plain)
      : plain_(plain) {
    platform::install(looking);
  }
  ~LookingInstalled() { platform::install(plain_); }
  LookingInstalled(const LookingInstalled&) = delete;
  LookingInstalled& operator=(const LookingInstalled&) = delete;

 private:
  platform::Platform plain_;
};

// Another rebuild may look at the work file at any moment (and take what
// it finds unlocked for a left-over of its own to remove).  So the work
// file is locked from before its first byte to the rename: no look ever
// finds bytes in it that nobody holds.  A look that takes a new work file
// before its maker locks it finds it empty, and the maker stops without
// writing a byte.
TEST_F(RebuildTest, NoLookFindsTheWorkFileWrittenAndUnlocked) {
  buildSample("w.zoz", 3);
  addWaste("w.zoz");
  const std::string sample = files.contents("w.zoz");
  const std::string tree = treeOf("w.zoz");
  LookingFiles looking(files);
  const LookingInstalled installed({&console, &looking, &clock, &environment},
                                   {&console, &files, &clock, &environment});
  std::vector<std::string> unlocked;  // what the looks found written and free
  looking.look = [&] {
    if (!files.exists(kRebuildWorkName)) return;
    const std::string bytes = files.contents(kRebuildWorkName);
    auto other = files.open(kRebuildWorkName, platform::OpenMode::readBinary);
    if (!bytes.empty() && other && other->lockExclusive()) {
      unlocked.push_back(std::to_string(bytes.size()) + " bytes");
    }
  };
  for (const char* how : {"rebuild", "close"}) {
    SCOPED_TRACE(how);
    unlocked.clear();
    runAll({"open w.zoz", "waste 0"});
    std::string out = run(how);
    EXPECT_EQ(out.find("Fail to rebuild"), std::string::npos) << out;
    EXPECT_EQ(unlocked, std::vector<std::string>{});
    run("close");
    EXPECT_LT(files.contents("w.zoz").size(), sample.size());
    EXPECT_EQ(treeOf("w.zoz"), tree);
    EXPECT_FALSE(files.exists(kRebuildWorkName));
    files.put("w.zoz", sample);
  }

  // The other rebuild takes the new work file's lock first: it finds it
  // empty, and this one keeps its container as it is.
  std::unique_ptr<platform::File> other;
  looking.made = [&](const std::string& name) {
    other = files.open(name, platform::OpenMode::readBinary);
    ASSERT_TRUE(other && other->lockExclusive());
  };
  runAll({"open w.zoz", "waste 0"});
  std::string out = unwrapped(run("close"));
  EXPECT_NE(out.find(unwrapped("** Fail to rebuild: cmpr_tmp.&1~ is in use by another rebuild; "
                               "w.zoz is kept as it is")),
            std::string::npos)
      << out;
  EXPECT_EQ(files.contents("w.zoz"), sample);
  EXPECT_TRUE(files.exists(kRebuildWorkName));
  EXPECT_EQ(files.contents(kRebuildWorkName), "");
}

// Another program that takes the container in the moment between the
// rename and the open again: the rebuilt file is whole under its name, and
// the command says why it is not open instead of leaving none in silence.
TEST_F(RebuildTest, AContainerTakenRightAfterTheRenameIsReported) {
  buildSample("w.zoz", 3);
  addWaste("w.zoz");
  const std::string sample = files.contents("w.zoz");
  const std::string tree = treeOf("w.zoz");
  LookingFiles looking(files);
  const LookingInstalled installed({&console, &looking, &clock, &environment},
                                   {&console, &files, &clock, &environment});
  runAll({"open w.zoz", "waste 0"});
  std::unique_ptr<platform::File> other;
  looking.look = [&] {
    if (other || files.exists(kRebuildWorkName) || files.contents("w.zoz").size() >= sample.size())
      return;
    auto taken = files.open("w.zoz", platform::OpenMode::readWrite);
    if (taken && taken->lockExclusive()) other = std::move(taken);
  };
  const std::string out = run("rebuild");
  ASSERT_NE(other, nullptr) << "the rebuilt file was never free to take";
  EXPECT_NE(out.find("is open in another program"), std::string::npos) << out;
  EXPECT_EQ(container, nullptr);
  EXPECT_FALSE(succeeded(statusCode));
  looking.look = [] {};
  other.reset();
  EXPECT_EQ(treeOf("w.zoz"), tree);
}

// A container whose header does not agree with what a walk of it finds is
// never replaced by a copy of what the walk found: not by the command, not
// by the close.  It stays byte for byte as it is, and the line says why.
TEST_F(RebuildTest, AHeaderTheWalkContradictsIsNeverRebuilt) {
  buildSample("h.zoz", 3);
  addWaste("h.zoz");
  const std::string sample = files.contents("h.zoz");
  // The sample's first node (\a) lies right after the header.
  const std::size_t a = 61;
  auto addTo = [](std::string& bytes, std::size_t pos, std::int32_t delta) {
    auto* p = reinterpret_cast<std::uint8_t*>(bytes.data()) + pos;
    putI32(p, getI32(p) + delta);
  };
  auto setTo = [](std::string& bytes, std::size_t pos, std::int32_t value) {
    putI32(reinterpret_cast<std::uint8_t*>(bytes.data()) + pos, value);
  };
  struct Case {
    const char* why;  // what the line says
    std::function<void(std::string&)> damage;
  };
  const std::int32_t end = static_cast<std::int32_t>(sample.size());
  const Case cases[] = {
      {"its header counts 4 entries, the walk finds 3", [&](auto& b) { addTo(b, 39, 1); }},
      {"its header counts 3 entries at the top level, the walk finds 2",
       [&](auto& b) { b[43] = 3; }},
      {"its header counts 4 records, the walk finds 3", [&](auto& b) { addTo(b, 35, 1); }},
      // The top level lost; then the whole header rest cleared, which
      // makes an empty container by its counts.
      {"its header leads to no entry, but the file holds entries",
       [&](auto& b) { setTo(b, 27, 0); }},
      {"its header leads to no entry, but the file holds entries",
       [&](auto& b) { b.replace(27, 18, std::string(18, '\0')); }},
      {"\\a counts 3 records, the walk finds 2", [&](auto& b) { addTo(b, a + 16, 1); }},
      {"counts 0 children, the walk finds 1", [&](auto& b) { addTo(b, a + 56, -1); }},
      // \a's first block past the end; then its first record's value.
      {"\\a counts 2 records, the walk finds 0", [&](auto& b) { setTo(b, a + 8, end + 100); }},
      {"has a value outside the file",
       [&](auto& b) {
         std::int32_t block = getI32(reinterpret_cast<const std::uint8_t*>(b.data()) + a + 8);
         setTo(b, static_cast<std::size_t>(block) + 5, end - 2);  // record 1: no stamp
       }},
      // Record 3 (the third slot of \a's first block) given record 1's key:
      // the copy would keep one of the two.
      {"\\a holds record 1 twice",
       [&](auto& b) {
         std::int32_t block = getI32(reinterpret_cast<const std::uint8_t*>(b.data()) + a + 8);
         setTo(b, static_cast<std::size_t>(block) + 2 * 13, 1);  // records of 13 bytes
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string damaged = sample;
    c.damage(damaged);
    files.put("h.zoz", damaged);
    run("open h.zoz");
    ASSERT_NE(container, nullptr);
    std::string out;
    EXPECT_TRUE(lineFails("rebuild", out));
    EXPECT_EQ(statusCode, kStatusUnreadable);
    out = unwrapped(out);
    EXPECT_NE(out.find(unwrapped("** Fail to rebuild: h.zoz is kept as it is: ")),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(unwrapped(c.why)), std::string::npos) << out;
    EXPECT_EQ(out.find(unwrapped("Replace it?")), std::string::npos) << out;
    ASSERT_NE(container, nullptr);
    run("waste 0");
    EXPECT_TRUE(lineFails("close", out));
    out = unwrapped(out);
    EXPECT_NE(out.find(unwrapped(c.why)), std::string::npos) << out;
    EXPECT_EQ(files.contents("h.zoz"), damaged);
    EXPECT_FALSE(files.exists(kRebuildWorkName));
  }
}

// A run that only opens a container, lists it and closes it leaves the
// file as it was, however it was damaged: the sample containers of every
// format with one to four bytes changed.  (The waste limit and the used
// bytes are left alone: a container that wastes more than its limit is
// rebuilt at close by design, losing nothing.)
TEST_F(RebuildTest, OpeningAndListingLeaveADamagedFileAsItIs) {
  std::vector<std::string> samples;
  for (int format = 0; format <= 3; ++format) {
    const std::string name = "s" + std::to_string(format) + ".zoz";
    buildSample(name, format);
    samples.push_back(files.contents(name));
  }
  // The header rest length 0 (byte 25): a damaged head, not an empty
  // container that the close would rebuild as one.
  std::string noRest = samples[3];
  noRest[25] = '\0';
  files.put("m.zoz", noRest);
  EXPECT_NE(run("open m.zoz").find("Read error, bad header or wrong password."), std::string::npos);
  EXPECT_EQ(container, nullptr);
  runAll({"dir -t", "quit"});
  EXPECT_EQ(files.contents("m.zoz"), noRest);

  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t below) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % below;
  };
  int opened = 0;
  for (int round = 0; round < 400; ++round) {
    std::string bytes = samples[next(4)];
    for (std::uint32_t n = 1 + next(4); n > 0; --n) {
      std::size_t pos = 24 + next(static_cast<std::uint32_t>(bytes.size() - 24));
      if ((pos >= 45 && pos < 47) || (pos >= 55 && pos < 59)) continue;
      const std::uint8_t values[] = {0, 0xff, 1, static_cast<std::uint8_t>(next(256))};
      bytes[pos] = static_cast<char>(values[next(4)]);
    }
    SCOPED_TRACE(round);
    files.put("m.zoz", bytes);
    run("open m.zoz");
    if (container != nullptr) ++opened;
    run("dir -t");
    run("close");
    ASSERT_EQ(files.contents("m.zoz"), bytes);
  }
  EXPECT_GT(opened, 300);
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
    std::string out;
    const bool failed = lineFails("rebuild", out);
    files.failWrite(0, false);
    if (out.find("Fail to rebuild") != std::string::npos) {
      ++failures;
      EXPECT_TRUE(failed) << out;  // whatever failed, the command did
    }
    ASSERT_NE(container, nullptr) << out;  // still open, old or new
    run("close");
    EXPECT_EQ(checkContainer(files.contents("f.zoz")).problems, std::vector<std::string>{});
    EXPECT_EQ(treeOf("f.zoz"), tree);
  }
  // The copy reaches the file in its pages' writes (the head with the
  // first): each failed once, and what each failure left (an empty work
  // file, a part of a copy) the next rebuild took over.
  EXPECT_GE(failures, 1);

  run("open f.zoz");
  files.failRenames(true);
  std::string out;
  EXPECT_TRUE(lineFails("rebuild", out));
  EXPECT_EQ(statusCode, kStatusFileFailed);
  files.failRenames(false);
  EXPECT_NE(out.find("Fail to rebuild"), std::string::npos) << out;
  ASSERT_NE(container, nullptr);
  run("close");
  EXPECT_EQ(treeOf("f.zoz"), tree);
}

}  // namespace
}  // namespace tv
