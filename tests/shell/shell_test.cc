// Tests of start-up and the prompt loop on the test console: the banner, the
// files found beside the program, the function keys, Esc and Alt-X, the
// command-file prompt (F8, and after a failed load).  Keys that batch input
// cannot send (F1, F8, ...) are tested here; whole-output behaviour is
// pinned by the transcripts.
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/editor.h"
#include "console/writer.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

// An entry file made of the given entries.
std::string entryFile(const std::vector<std::string>& entries) {
  // A blank line separates entries and none follows the last, so an entry's index in the vector is
  // its place in the file. An empty entry keeps its place: {"a", "", "b"} gives "a\n\n\n\nb".
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (i > 0) text += "\n\n";
    text += entries[i];
  }
  return text;
}

// A command file with a few commands; text i reads "T<i>" unless set.
std::string commandFile(const std::string& list) {
  std::vector<std::string> entries(kCommandTextCount);
  entries[0] = list;
  // Starts at 1 to leave the command list in entry 0. The TXT_ entries have to be set after this
  // loop, which would otherwise overwrite them with "T<i>".
  for (std::size_t i = 1; i < entries.size(); ++i) entries[i] = "T" + std::to_string(i);
  entries[TXT_KEYS] = "KEYS";
  entries[TXT_UNKNOWN] = "what is %s?\x05";
  entries[TXT_HELP_FILE] = "help.txt";
  return entryFile(entries);
}

// Each item is a command number with its word joined on, separated by commas. The number selects
// what runs and the word is only what the user types, so another list can give 922 the word "say"
// instead of "echo".
const char kCommands[] = "827ver,829help,831fastkey,807quit,922echo,818cmds";

// Runs the whole shell on fake devices. Keys are queued first, then run() lets the shell read them
// until it quits or the input ends, and the test looks at the transcript and the state left
// behind.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The platform holds pointers to this fixture's members, so TearDown must put the previous one
    // back before they are destroyed.
    previous_ = platform::install({&console, &files, &clock, &environment});
    resetAll();
    files.put("/prog/srlcmds.txt", commandFile(kCommands));
    std::vector<std::string> messages(kMessageCount);
    // Numbered texts let a test tell which message was shown: "M2" in the output is message 2.
    for (std::size_t i = 0; i < messages.size(); ++i) messages[i] = "M" + std::to_string(i);
    messages[MSG_PATTERN_FILE] = "none.pat 0";
    messages[MSG_EXTRA_DIRS] = "";
    files.put("/prog/tessarav.chr", entryFile(messages));
    files.put("/prog/help.txt", "HELP TEXT\n");
  }
  void TearDown() override {
    resetAll();
    platform::install(previous_);
  }
  // This state lives outside the fixture and would carry over from one test to the next, so it is
  // reset both before and after each test.
  static void resetAll() {
    resetShellState();
    resetCommandState();
    resetMessageState();
    resetSearchPath();
    resetEditorState();
    resetLineHistory();
  }

  // The arguments are the words after the program name, which is not among them.
  void run(std::vector<const char*> args = {}) {
    runShell(static_cast<int>(args.size()), args.data());
  }
  // The transcript without the banner row.
  std::string output() const {
    std::string text = console.transcript();
    // Without a line break find gives npos, and npos + 1 wraps to 0, so the whole text is
    // returned.
    return text.substr(text.find('\n') + 1);
  }
  // Only queues the keys; nothing is read before run().
  void line(const std::string& text) {
    console.type(text);
    console.pressKey(KEY_ENTER);
  }

  testing::TestConsole console;
  testing::MemFileSystem files;
  testing::FixedClock clock;
  testing::FakeEnvironment environment{"/prog/tessaravault", {"PATH=/usr/bin"}};

 private:
  platform::Platform previous_;
};

TEST_F(ShellTest, BannerAndFilesFromTheProgramDirectory) {
  line("ver");
  run();
  EXPECT_EQ(console.rowText(1).substr(0, 8), std::string(8, ' '));
  EXPECT_EQ(console.attrAt(8, 1), 0x01);
  EXPECT_EQ(console.attrAt(72, 1), 0x01);                  // 65 cells from column 8
  EXPECT_EQ(output(), "ver\nTessaravault kern 1.09\n\n");  // the last, empty line: Alt-X
  EXPECT_EQ(searchPath.searchDirs,
            (std::vector<std::string>{"/prog", "/prog/tessaro", "/usr/bin"}));
  EXPECT_EQ(console.readsPastEnd(), 1);  // the loop ended at the end of input
}

TEST_F(ShellTest, FunctionKeysRunTheirCommandsAndIgnoreTheLine) {
  // No Enter follows, so the text stays on the screen but "no" is never printed. F1 then runs
  // help, F10 ver and F9 fastkey, in the order of the output below.
  console.type("echo no");
  console.pressKey(KEY_F1);
  console.pressKey(KEY_F10);
  console.pressKey(KEY_F9);
  run();
  EXPECT_EQ(output(), "echo no\nHELP TEXT\n\nTessaravault kern 1.09\n\nKEYS\n\n");
}

TEST_F(ShellTest, EscAbandonsTheLineAltXEnds) {
  console.type("echo one");
  console.pressKey(KEY_ESC);
  line("echo two");
  console.type("echo three");
  console.pressKey(KEY_ALT_X);
  line("echo four");
  run();
  EXPECT_EQ(output(), "echo one\necho two\ntwo\necho three\n");
  EXPECT_EQ(console.pendingKeys(), 10u);  // "echo four" and its Enter were never read
}

TEST_F(ShellTest, QuitEndsTheLoop) {
  line("quit");
  // Still queued when quit runs; its absence from the output shows that the loop has ended.
  line("ver");
  run();
  EXPECT_EQ(output(), "quit\n");
  EXPECT_EQ(shellState.commandStatus, 807);
}

TEST_F(ShellTest, UnknownWordAndNoContainer) {
  files.put("/prog/srlcmds.txt", commandFile(std::string(kCommands) + ",523dir"));
  line("frobnicate 1 2");
  line("dir");
  run();
  EXPECT_EQ(output(), "frobnicate 1 2\nwhat is frobnicate 1 2?\ndir\n  ** M2\n\n");
  // Row 1 is the banner and the four lines before the message fill rows 2 to 5 with it, so these
  // two cells are the stars of "** M2".
  EXPECT_EQ(console.attrAt(2, 5), 0x04);
  EXPECT_EQ(console.attrAt(3, 5), 0x04);
}

TEST_F(ShellTest, MissingMessageFileLeavesPlaceholders) {
  ASSERT_TRUE(files.remove("/prog/tessarav.chr"));
  line("ver");
  run();
  // "cannot open file" in GB2312, with the name.
  EXPECT_EQ(output().substr(0, 29),
            "\xb2\xbb\xc4\xdc\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe: tessarav.chr !\n");
  EXPECT_STREQ(messageText(2), kPlaceholderText);
  EXPECT_NE(output().find("Tessaravault kern 1.09"), std::string::npos);
}

TEST_F(ShellTest, ChiSelectsTheChineseFilesInAnyCase) {
  files.put("/prog/srlcmds.chi", commandFile("827ver"));
  files.put("/prog/tessarav.chi", "chi messages");
  // With the .txt list gone, "ver" can only be known from the .chi file.
  ASSERT_TRUE(files.remove("/prog/srlcmds.txt"));
  line("ver");
  // The first word that is not an option becomes the startup argument; "other.zoz" does not
  // replace it.
  run({"-ChI", "box.zoz", "other.zoz", "-q"});
  EXPECT_EQ(shellState.commandFileName, "srlcmds.chi");
  EXPECT_STREQ(messageText(0), "chi messages");
  EXPECT_EQ(shellState.startupArgument, "box.zoz");
  EXPECT_NE(output().find("Tessaravault kern 1.09"), std::string::npos);
}

TEST_F(ShellTest, CommandFilePromptAfterAFailedLoad) {
  ASSERT_TRUE(files.remove("/prog/srlcmds.txt"));
  files.put("/prog/mine.txt", commandFile("827ver"));
  line("nothere.txt");  // cannot be loaded: asked again
  line("mine.txt");
  line("ver");
  run();
  std::string text = output();
  EXPECT_NE(text.find("Select a file to load commands, Esc(Alt_X) to abort !\nFile:nothere.txt\n"),
            std::string::npos);
  // The failure message is followed directly by a second prompt.
  EXPECT_NE(text.find("nothere.txt !\nSelect a file"), std::string::npos);
  EXPECT_NE(text.find("File:mine.txt\nver\nTessaravault kern 1.09\n"), std::string::npos);
  EXPECT_EQ(shellState.commandFileName, "mine.txt");
}

TEST_F(ShellTest, EscAtTheCommandFilePromptWithoutCommandsEnds) {
  // With no list loaded there is nothing to fall back on, so Esc ends the shell here, while after
  // F8 it keeps the old list. The four keys left are "ver" and its Enter.
  ASSERT_TRUE(files.remove("/prog/srlcmds.txt"));
  console.type("mine.txt");
  console.pressKey(KEY_ESC);
  line("ver");
  run();
  EXPECT_EQ(output().find("Tessaravault kern"), std::string::npos);
  EXPECT_EQ(console.pendingKeys(), 4u);
}

TEST_F(ShellTest, F8ReloadsOrKeepsTheCommandList) {
  // The new list replaces the old one rather than adding to it: "ver" becomes unknown, and "say"
  // runs what "echo" ran.
  files.put("/prog/other.txt", commandFile("922say,807quit"));
  console.pressKey(KEY_F8);
  console.pressKey(KEY_ESC);  // the old list stays
  line("ver");
  console.pressKey(KEY_F8);
  line("other.txt");
  line("ver");  // no longer a command
  line("say hi");
  run();
  std::string text = output();
  EXPECT_NE(text.find("File:\nver\nTessaravault kern 1.09\n"), std::string::npos);
  EXPECT_NE(text.find("File:other.txt\nver\nwhat is ver?\nsay hi\nhi\n"), std::string::npos);
}

TEST_F(ShellTest, F1AtTheCommandFilePromptRunsHelp) {
  console.pressKey(KEY_F8);
  console.pressKey(KEY_F1);
  run();
  EXPECT_NE(output().find("File:\nHELP TEXT\n"), std::string::npos);
}

TEST_F(ShellTest, AfterTheEndOfTheOptionsEveryWordIsAName) {
  files.put("/prog/srlcmds.chi", commandFile("827ver"));
  run({"-q", "--", "-odd.zoz", "-chi", "later.zoz"});
  EXPECT_EQ(shellState.startupArgument, "-odd.zoz");
  EXPECT_EQ(shellState.commandFileName, "srlcmds.txt");  // "-chi" is a name here

  resetAll();
  run({"first.zoz", "--", "-odd.zoz"});
  EXPECT_EQ(shellState.startupArgument, "first.zoz");
}

// What readOptions made of the words, in one line: the action (with the
// refusal), the switches, the -c lines in [], the values of the double-dash
// options, the words left for the shell's rule, and "chi".
std::string describe(const Arguments& arguments) {
  using Action = Arguments::Action;
  static const char* const kActions[] = {"run",   "help", "version", "refuse",
                                         "check", "json", "dump"};
  std::string text = kActions[static_cast<int>(arguments.action)];
  if (arguments.action == Action::refuse) return text + ": " + arguments.refusal;
  if (arguments.options.quiet) text += " -q";
  if (arguments.options.stopAtFailure) text += " -b";
  for (const std::string& line : arguments.options.lines) text += " -c[" + line + "]";
  if (arguments.action == Action::check) text += " check=" + arguments.checkName;
  if (arguments.action == Action::json) {
    text += " json=" + arguments.json.container + "," + arguments.json.path;
  }
  if (arguments.action == Action::dump) text += " dump=" + arguments.dumpName;
  for (std::size_t i = 0; i < arguments.rest.size(); ++i) {
    text += (i == 0 ? " rest=" : "|") + std::string(arguments.rest[i]);
  }
  if (arguments.chinese) text += " chi";
  return text;
}

TEST(ReadOptions, ReadsTheWordsAsGetoptWould) {
  struct Case {
    std::vector<const char*> words;
    const char* expected;
  };
  const Case cases[] = {
      // Single letters, bundled or not; -c takes the rest of its word or
      // else the next word, whatever it starts with.
      {{"-qb"}, "run -q -b"},
      {{"-q", "-b", "c.zoz"}, "run -q -b rest=c.zoz"},
      {{"-qc", "ver"}, "run -q -c[ver]"},
      {{"-bqcLINE", "c.zoz"}, "run -q -b -c[LINE] rest=c.zoz"},
      {{"-cver", "-c", "calc 1", "-c", ""}, "run -c[ver] -c[calc 1] -c[]"},
      {{"-c", "-q"}, "run -c[-q]"},
      {{"-c", "--"}, "run -c[--]"},
      {{"c.zoz", "-q", "other.zoz"}, "run -q rest=c.zoz|other.zoz"},
      {{"-h"}, "help"},
      {{"-qh", "-c", "ver"}, "help -q -c[ver]"},
      // "-chi" in any letter case is a word of its own, found before the
      // letters of a bundle are.
      {{"-chi", "c.zoz"}, "run rest=-chi|c.zoz chi"},
      {{"-CHI"}, "run rest=-CHI chi"},
      {{"-chix"}, "run -c[hix]"},
      {{"-qchi"}, "run -q -c[hi]"},
      {{"-"}, "run rest=-"},
      // Double-dash options with their values as the next word or after '='.
      {{"--json=c.zoz", "a\\b"}, "json json=c.zoz,a\\b"},
      {{"--json=c.zoz", "-q"}, "json -q json=c.zoz,"},
      {{"--json=a=b.zoz"}, "json json=a=b.zoz,"},
      {{"--dump=c.zoz"}, "dump dump=c.zoz"},
      {{"--dump", "-c.zoz"}, "dump dump=-c.zoz"},
      {{"--check=c.zoz", "-q"}, "check -q check=c.zoz"},
      {{"--version", "--help"}, "version"},
      // "--" ends the options; the words after it are names, kept after it.
      {{"-q", "--", "-odd.zoz", "-chi", "-x", "--"}, "run -q rest=--|-odd.zoz|-chi|-x|--"},
      {{"--json", "c.zoz", "--", "p"}, "json json=c.zoz, rest=--|p"},
      // Refusals: the first fault met ends the reading.
      {{"-x"}, "refuse: unknown option -x"},
      {{"-qxb"}, "refuse: unknown option -x"},
      {{"-Q"}, "refuse: unknown option -Q"},
      {{"--help", "-x"}, "refuse: unknown option -x"},
      {{"-c"}, "refuse: option -c needs a command line"},
      {{"-bqc"}, "refuse: option -c needs a command line"},
      {{"--help=x"}, "refuse: option --help takes no value"},
      {{"--version="}, "refuse: option --version takes no value"},
      {{"--frob=1"}, "refuse: unknown option --frob=1"},
      {{"--jsonx=c.zoz"}, "refuse: unknown option --jsonx=c.zoz"},
      {{"--check"}, "refuse: option --check needs a container"},
      {{"c.zoz", "--dump"}, "refuse: option --dump needs a container"},
  };
  for (const Case& c : cases) {
    std::string words;
    for (const char* word : c.words) words += std::string(word) + " ";
    SCOPED_TRACE(words);
    EXPECT_EQ(describe(readOptions(static_cast<int>(c.words.size()), c.words.data())), c.expected);
  }
}

TEST(ReadOptions, JsonTakesAContainerAndAPath) {
  struct Case {
    std::vector<const char*> words;
    Arguments::Action action;
    const char* container;
    const char* path;
    bool chinese;
  };
  using Action = Arguments::Action;
  // The word after --json is taken as the container even when it starts with a dash ("-c.zoz"),
  // but a dash word after that is not taken as the path. --json is refused after a plain word and
  // no longer seen as an option after "--". With --help first the action is help, though the
  // container is still filled in.
  const Case cases[] = {
      {{"--json", "c.zoz"}, Action::json, "c.zoz", "", false},
      {{"--json", "c.zoz", "a\\b"}, Action::json, "c.zoz", "a\\b", false},
      {{"--json", "c.zoz", "-q"}, Action::json, "c.zoz", "", false},  // no path: an option
      {{"-CHI", "--json", "-c.zoz", "\\"}, Action::json, "-c.zoz", "\\", true},
      {{"--help", "--json", "c.zoz"}, Action::help, "c.zoz", "", false},
      {{"--", "--json", "c.zoz"}, Action::run, "", "", false},
      {{"c.zoz", "--json"}, Action::refuse, "", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.size() > 1 ? c.words[1] : c.words[0]);
    const Arguments arguments = readOptions(static_cast<int>(c.words.size()), c.words.data());
    EXPECT_EQ(arguments.action, c.action);
    EXPECT_EQ(arguments.json.container, c.container);
    EXPECT_EQ(arguments.json.path, c.path);
    EXPECT_EQ(arguments.json.chinese, c.chinese);
  }
}

}  // namespace
}  // namespace tv
