// Tests of scripts: files, nesting, the commands that end them, comments,
// record 2005 scripts, and a failing command ending every script.
#include "shell/scripts.h"

#include <gtest/gtest.h>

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
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/session_fixture.h"
#include "tests/fakes/test_console.h"
#include "tree/typed.h"

namespace tv {
namespace {

class ScriptsTest : public testing::SessionFixture {};

TEST_F(ScriptsTest, LinesCommentsAndTheLastLineWithoutLineEnd) {
  files.put("a.vor",
            "echo one\r\n"
            "rem echo skipped\n"
            "// echo skipped too\n"
            "\n"
            "echo two // a note\r"
            "REM echo skipped\n"
            "echo three");
  EXPECT_EQ(run("run a.vor"), "one\ntwo\nthree\n");
  EXPECT_EQ(status, 922);  // what the last command left
}

TEST_F(ScriptsTest, ANulEndsTheScript) {
  files.put("nul.vor", std::string("echo a\n\0echo b\n", 15));
  EXPECT_EQ(run("run nul.vor"), "a\n");
}

TEST_F(ScriptsTest, NestingStopsSilentlyAtThirtyFive) {
  files.put("self.vor", "echo x\nrun self.vor\n");
  std::string out = run("run self.vor");
  EXPECT_EQ(out, [] {
    std::string x;
    for (int i = 0; i < kMaxScriptDepth; ++i) x += "x\n";
    return x;
  }());
  EXPECT_EQ(status, 824);
  EXPECT_EQ(scriptState.scriptDepth, 0);  // every level came back
}

// A script that runs itself twice would run 2^35 times: a script refused
// at the limit ends its whole nest, every script inside the outermost one.
// The outermost goes on, and its next run starts a nest of its own.
TEST_F(ScriptsTest, AtTheLimitTheNestEndsUpToTheOutermostScript) {
  files.put("twice.vor", "echo x\nrun twice.vor\nrun twice.vor\necho y\n");
  std::string expected;
  for (int i = 0; i < kMaxScriptDepth; ++i) expected += "x\n";
  for (int i = 1; i < kMaxScriptDepth; ++i) expected += "x\n";
  expected += "y\n";
  EXPECT_EQ(run("run twice.vor"), expected);
  EXPECT_EQ(scriptState.scriptDepth, 0);
  EXPECT_FALSE(scriptState.unwinding);

  // In one outermost script: a nest that meets the limit, then an
  // independent run, which runs in full.
  files.put("self.vor", "run self.vor\necho never\n");
  files.put("once.vor", "echo again\n");
  files.put("outer.vor", "run self.vor\nrun once.vor\necho end\n");
  EXPECT_EQ(run("run outer.vor"), "again\nend\n");
  EXPECT_EQ(run("run once.vor"), "again\n");  // and at the prompt
}

// Record scripts nest to the same depth as script files, through a path
// of their own: a record script that runs its entry's scripts again ends
// its nest at the limit, every level but the outermost, which goes on
// with its next line.
TEST_F(ScriptsTest, RecordScriptsNestToThirtyFiveToo) {
  files.put("again.txt", "echo x\nautorun\necho after\n");
  run("new s.zoz");
  run("md tools");
  run("load 2005 again.txt");
  std::string expected;
  for (int i = 0; i < kMaxScriptDepth; ++i) expected += "x\n";
  expected += "after\n";
  EXPECT_EQ(run("autorun"), expected);
  EXPECT_EQ(scriptState.scriptDepth, 0);
  EXPECT_FALSE(scriptState.unwinding);
}

TEST_F(ScriptsTest, LinesAreTrimmedAsTypedLinesAre) {
  files.put("indent.vor", "  echo one\n\t rem echo skipped\n   // skipped\n\techo two  \n");
  EXPECT_EQ(run("run indent.vor"), "one\ntwo\n");
}

TEST_F(ScriptsTest, EndScriptEndsOnlyItsOwnScript) {
  files.put("outer.vor", "run inner.vor\necho after\n");
  files.put("inner.vor", "echo in\nendscript\necho never\n");
  EXPECT_EQ(run("run outer.vor"), "in\nafter\n");
  EXPECT_EQ(status, 922);
  files.put("end.vor", "echo in\nendscript\necho never\n");
  EXPECT_EQ(run("run end.vor"), "in\n");
  EXPECT_EQ(status, 0);
}

TEST_F(ScriptsTest, QuitEndsEveryScript) {
  files.put("outer.vor", "run inner.vor\necho never\n");
  files.put("inner.vor", "echo in\nquit\necho never\n");
  EXPECT_EQ(run("run outer.vor"), "in\n");
  EXPECT_EQ(status, 807);
}

// A quit ends every script and the program also from a record script, with
// values still to run, and from a script file that a record script runs; so
// does Alt-X at a record prompt inside a script.
TEST_F(ScriptsTest, QuitAndAltXAtARecordPromptEndEveryScriptOfARecord) {
  files.put("first.txt", "echo first\nquit\necho never");
  files.put("second.txt", "echo never");
  files.put("file.txt", "run inner.vor\necho never");
  files.put("inner.vor", "echo inner\nquit\necho never\n");
  files.put("prompt.txt", "echo asks\nput 5\necho never");
  run("new s.zoz");
  // Each in an entry of its own, two values a record, made current.
  auto storeScripts = [&](const std::string& entry, const std::string& values) {
    run("cd \\");
    run("md " + entry + " 2");
    run("load 2005 " + values);
  };
  storeScripts("a", "first.txt second.txt");
  EXPECT_EQ(run("autorun"), "first\n");
  EXPECT_EQ(status, 807);
  storeScripts("b", "file.txt second.txt");
  EXPECT_EQ(run("autorun"), "inner\n");
  EXPECT_EQ(status, 807);
  storeScripts("c", "prompt.txt second.txt");
  console.pressKey(KEY_ALT_X);
  std::string out = run("autorun");
  EXPECT_EQ(out.find("never"), std::string::npos) << out;
  EXPECT_EQ(status, kStatusPromptQuit);
}

// A revive that brought a record back succeeded: the script goes on.
TEST_F(ScriptsTest, ASuccessfulReviveLetsTheScriptGoOn) {
  files.put("revive.vor", "put 1 one\ndel 1\nundel\necho after\n");
  run("new s.zoz");
  run("md a");
  const std::string out = run("run revive.vor");
  EXPECT_NE(out.find("after"), std::string::npos) << out;
}

TEST_F(ScriptsTest, AFailingCommandEndsEveryScript) {
  files.put("outer.vor", "new s.zoz\nrun inner.vor\necho never\n");
  files.put("inner.vor", "cd nothere\necho never\n");
  std::string out = run("run outer.vor");
  EXPECT_NE(out.find("nothere\nNo such entry."), std::string::npos) << out;
  EXPECT_EQ(out.find("never"), std::string::npos) << out;
}

// A script longer than a file image (a dump of a container) is read a
// piece at a time, with the lines of the script read whole: CR, LF and
// CR LF end them, also across the end of a piece, and a NUL ends the text.
std::string placeOfLastMessage;
char notePlace(const char* text, const char* preText, std::uint16_t flags) {
  placeOfLastMessage = messageState.place;
  return standardMessagePrinter(text, preText, flags);
}

TEST_F(ScriptsTest, AScriptLongerThanAFileImageRunsLineByLine) {
  // The first piece read (64 KiB) ends between the CR and the LF of line 3.
  run("new s.zoz");
  std::string head = "echo one\r\n\n";
  head += "rem " + std::string(65535 - head.size() - 4, 'x') + "\r";
  ASSERT_EQ(head.size(), 65536u);
  files.put("big.vor", head + "\necho two\recho three\r\ncd nowhere\necho never\n");
  messageState.messagePrinter = notePlace;
  EXPECT_EQ(run("run big.vor"), "one\ntwo\nthree\nnowhere\nNo such entry.");
  EXPECT_EQ(placeOfLastMessage, "big.vor:6: ");
  EXPECT_EQ(status, 509);

  files.put("nul.vor", head + std::string("\necho two\0echo never\n", 21));
  EXPECT_EQ(run("run nul.vor"), "one\ntwo\n");
  EXPECT_EQ(scriptState.scriptDepth, 0);
}

TEST_F(ScriptsTest, AScriptCanOpenAContainerForTheCaller) {
  files.put("make.vor", "new made.zoz\nmd top\n");
  run("run make.vor");
  ASSERT_NE(container, nullptr);
  EXPECT_EQ(container->path, "made.zoz");
  EXPECT_EQ(container->header.entryCount, 1);
}

TEST_F(ScriptsTest, AMissingScriptFileIsReported) {
  std::string out = run("run none.vor");
  EXPECT_NE(out.find(": none.vor !"), std::string::npos) << out;
  EXPECT_EQ(status, 824);
}

TEST_F(ScriptsTest, RecordScriptsOfTheCurrentAndTheFirstEntry) {
  files.put("first.txt", "echo first\necho again");
  files.put("second.txt", "echo second");
  run("new s.zoz");
  run("md tools 2");  // two values a record; tools becomes the current entry
  run("load 2005 first.txt second.txt");
  EXPECT_EQ(run("autorun"), "first\nagain\nsecond\n");
  EXPECT_EQ(run("cd \\"), "");
  EXPECT_EQ(run("boot"), "first\nagain\nsecond\n");
  run("md \\empty");
  run("cd \\empty");
  console.newline();
  std::string out = run("autorun");
  EXPECT_NE(out.find("2005"), std::string::npos) << out;  // no such record
}

// Ctrl-C at the terminal stops the scripts between two lines: every script
// of the nest ends, the innermost says where, once, and the quit status is
// not left (the prompt comes back).  Until the program waits for a key
// again no script starts; after that the same script runs in full.
TEST_F(ScriptsTest, CtrlCStopsEveryScriptOfTheNestAndSaysWhereOnce) {
  files.put("outer.vor", "echo o1\nrun inner.vor\necho never\n");
  files.put("inner.vor", "echo i1\n\necho i3\necho never\n");
  // One ask before each line: outer 1 and 2, inner 1 to 3, inner 4 finds it.
  console.typeCtrlCAtAsk(6);
  messageState.place = "line 7: ";
  std::string out = run("run outer.vor");
  EXPECT_EQ(out, "o1\ni1\ni3\n  ** Stopped by Ctrl-C before line 4 of inner.vor") << out;
  EXPECT_EQ(status, 922);  // what echo left: not the quit status
  EXPECT_EQ(scriptState.scriptDepth, 0);
  EXPECT_EQ(messageState.place, "line 7: ");

  console.newline();
  out = run("run inner.vor");
  EXPECT_EQ(out, "  ** Stopped by Ctrl-C before line 1 of inner.vor") << out;
  console.newline();
  console.pressKey(KEY_ENTER);
  (void)console.readKey(platform::KeyWait::prompt);
  EXPECT_EQ(run("run inner.vor"), "i1\ni3\nnever\n");
}

// The values of a record's scripts: one stopped takes the rest with it,
// and the stop is said once.
TEST_F(ScriptsTest, CtrlCInARecordScriptEndsItsOtherValuesToo) {
  files.put("first.txt", "echo first\necho never");
  files.put("second.txt", "echo never");
  run("new s.zoz");
  run("md tools 2");
  run("load 2005 first.txt second.txt");
  console.typeCtrlCAtAsk(2);
  const std::string out = run("autorun");
  EXPECT_EQ(out, "first\n  ** Stopped by Ctrl-C before line 2 of the entry's script") << out;
  EXPECT_EQ(scriptState.scriptDepth, 0);
}

}  // namespace
}  // namespace tv
