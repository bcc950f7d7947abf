// Tests of the dispatcher: what reaches the status word, the no-container
// rule, the usage notices, the field limits, the unknown-word text and the
// record-line hook, the argument lists of nested lines, and the output
// commands.
#include "shell/dispatch.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

class DispatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console, &files, &clock, &environment});
    resetCommandState();
    resetMessageState();
    dispatchState = DispatchState{};
    commandState.commandTable = buildCommandTable(
        "13del,40put,509cd,523dir,802open,807quit,808calc,809pause,818cmds,819new,824run,827ver,"
        "829help,831keys,920date,922echo,950endscript");
    commandState.commandTexts = placeholderEntries(kCommandTextCount);
    for (std::size_t i = 0; i < kCommandTextCount; ++i) {
      commandState.commandTexts.entries[i] = "T" + std::to_string(i);
    }
    commandState.commandTexts.loadedCount = kCommandTextCount;
    commandState.commandTexts.entries[TXT_UNKNOWN] = "[%s] is no command\n";
    commandState.commandTexts.entries[TXT_PAUSE] = "press a key";
    commandState.commandTexts.entries[TXT_HELP_FILE] = "help.txt";
    messageState.messageTable.entries[MSG_NO_CONTAINER] = "no container";
    messageState.messageTable.loadedCount = kMessageCount;
    files.put("help.txt", "line 1\r\nline 2 100%\r\n");
  }
  void TearDown() override {
    resetCommandState();
    resetMessageState();
    dispatchState = DispatchState{};
    platform::install(previous_);
  }

  // Dispatches text with the given container; returns what it printed.
  std::string run(const std::string& text, std::unique_ptr<StoreHandle> container = nullptr) {
    std::size_t before = console.transcript().size();
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    container = dispatchCommand(std::move(container), line.data(), status);
    last = std::move(container);
    return console.transcript().substr(before);
  }

  testing::TestConsole console;
  testing::MemFileSystem files;
  testing::FixedClock clock{1'700'000'000};  // 2023-11-14 22:13:20 UTC
  testing::FakeEnvironment environment{"/prog/tessaravault", {}};
  CommandStatus status = 1;
  std::unique_ptr<StoreHandle> last;

 private:
  platform::Platform previous_;
};

TEST_F(DispatchTest, OutputCommands) {
  struct Case {
    const char* line;
    const char* output;
  };
  const Case cases[] = {
      {"ver", "Tessaravault kern 1.09\n"},
      {"VER and more", "Tessaravault kern 1.09\n"},
      {"calc 1 + 2*3", "7.000000\n"},  // the whole rest of the line
      {"calc (1+2", "Expression lost  )\n"},
      {"calc 1/0", "Error: mod 0\n"},
      {"calc", "0.000000\n"},
      {"echo a  \tb   c", "a       b   c\n"},  // inner blanks and tabs stay (tab to column 9)
      {"echo", ""},
      {"echo 100% %s %n", "100% %s %n\n"},
      {"keys", "T3\n"},
      {"date", "2023-11-14 22:13:20\n"},
      {"help", "line 1\nline 2 100%\n"},
      // The names with their separators; the row wraps at column 80.
      {"cmds",
       "del,put,cd,dir,open,quit,calc,pause,cmds,new,run,ver,help,keys,date,echo,endscri\n"
       "pt\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line), c.output);
  }
}

TEST_F(DispatchTest, StatusWord) {
  run("ver");
  EXPECT_EQ(status, 827);
  run("quit");
  EXPECT_EQ(status, 807);
  run("endscript");
  EXPECT_EQ(status, 950);
  // Lines that run nothing leave the status alone.
  status = 1;
  for (const char* line : {"", "nosuch word", "del 5", "dir", "open", "run", "new"}) {
    SCOPED_TRACE(line);
    run(line);
    EXPECT_EQ(status, 1);
  }
}

TEST_F(DispatchTest, PauseWaitsForOneKey) {
  console.type("xy");
  EXPECT_EQ(run("pause"), "press a key");
  EXPECT_EQ(console.pendingKeys(), 1u);
  EXPECT_EQ(status, 809);
}

TEST_F(DispatchTest, ContainerCommandsNeedAContainer) {
  // Whatever the arguments, a command below 800 is refused with message 2.
  for (const char* line : {"del", "del 5", "dir -t", "cd\\a", "put 1 a b"}) {
    SCOPED_TRACE(line);
    EXPECT_EQ(run(line), "  ** no container");
    EXPECT_EQ(console.attrAt(2, console.cursor().row), 0x04);
    console.newline();
  }
}

TEST_F(DispatchTest, UsageNotices) {
  struct Case {
    const char* line;
    const char* notice;
  };
  const Case cases[] = {
      {"open", "  ** T18"},
      {"run", "  ** T18"},
      {"new", "  ** T1"},
      {"del", "  ** T4"},  // with a container
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(run(c.line, std::make_unique<StoreHandle>()), c.notice);
    EXPECT_NE(last, nullptr);  // the container comes back
    console.newline();
  }
}

TEST_F(DispatchTest, UnknownWords) {
  EXPECT_EQ(run("frob 50% %s"), "[frob 50% %s] is no command\n");
  EXPECT_EQ(run("ve"), "[ve] is no command\n");  // a prefix is no name
  EXPECT_EQ(run("vers"), "[vers] is no command\n");
}

TEST_F(DispatchTest, RecordLineHookTakesUnknownLinesOnlyWithAContainer) {
  static std::string seen;
  seen.clear();
  dispatchState.recordLineHook = [](StoreHandle&, char* line) {
    seen = line;
    return seen == "5 = x";
  };
  EXPECT_EQ(run("5 = x", std::make_unique<StoreHandle>()), "");
  EXPECT_EQ(seen, "5 = x");
  EXPECT_EQ(run("6 = y", std::make_unique<StoreHandle>()), "[6 = y] is no command\n");
  seen.clear();
  EXPECT_EQ(run("5 = x"), "[5 = x] is no command\n");
  EXPECT_EQ(seen, "");
}

// The lines of a script are split while the run line's command is still
// running: each has arguments of its own, and the lines after the script
// split as before.
TEST_F(DispatchTest, ScriptLinesHaveArgumentsOfTheirOwn) {
  files.put("inner.vor", "echo in  a\necho\necho b\n");
  files.put("outer.vor", "echo out\nrun inner.vor\necho  after  all\n");
  EXPECT_EQ(run("run outer.vor"), "out\nin  a\nb\nafter  all\n");
  EXPECT_EQ(run("echo next line"), "next line\n");
  EXPECT_EQ(run("echo"), "");
  EXPECT_EQ(run("run"), "  ** T18");  // no argument left from the lines before
}

// A calculation that gives no value, and an open that opens nothing, fail
// the line: it counts in failures and leaves a failure in statusCode.  The
// container open before an open that failed stays, and the line says so.
TEST_F(DispatchTest, CalculationsAndOpensThatFail) {
  messageState.messageTable.entries[MSG_FILE_NOT_FOUND] = "cannot find %s";
  files.put("notes.txt", "plain words");
  messageState.messageTable.entries[MSG_NOT_CONTAINER] = "%s is none";
  auto open = [] {
    auto store = std::make_unique<StoreHandle>();
    store->path = "books.zoz";
    return store;
  };
  struct Case {
    const char* line;
    bool withContainer;
    const char* output;
    bool fails;
  };
  const Case cases[] = {
      {"calc 6*7", false, "42.000000\n", false},
      {"calc", false, "0.000000\n", false},
      {"calc 1/0", false, "Error: mod 0\n", true},
      {"calc 2+", false, "2.000000\n", false},
      {"calc foo(", false, "Expression lost  )\n", true},
      {"calc sqrt(4)", false, "Invalid function: sqrt\n", true},
      {"open nothere", false, "cannot find nothere", true},
      {"open nothere", true, "cannot find nothere\nbooks.zoz stays open.\n", true},
      {"open notes.txt", true, "notes.txt is none\nbooks.zoz stays open.\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const std::int64_t before = dispatchState.failures;
    statusCode = kStatusOk;
    EXPECT_EQ(run(c.line, c.withContainer ? open() : nullptr), c.output);
    EXPECT_EQ(dispatchState.failures - before, c.fails ? 1 : 0);
    EXPECT_EQ(succeeded(statusCode), !c.fails);
    if (c.withContainer) {
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->path, "books.zoz");
    }
    console.newline();
  }
}

TEST_F(DispatchTest, WithoutACommandListEveryWordIsUnknown) {
  commandState.commandTable.reset();
  EXPECT_EQ(run("ver"), "[ver] is no command\n");
}

}  // namespace
}  // namespace tv
