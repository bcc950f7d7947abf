// Command recognition: cutting the command list, looking up typed words and
// their type letters, loading the command file.
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/messages.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

// Every test starts from the start-of-run state, with the fakes installed
// and messages captured.
class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console_, &files_, &clock_, &environment_});
    resetSearchPath();
    resetMessageState();
    resetCommandState();
    testing::captureMessages();
  }
  void TearDown() override {
    resetCommandState();
    resetMessageState();
    resetSearchPath();
    platform::install(previous_);
  }

  static void useList(const char* list) { commandState.commandTable = buildCommandTable(list); }
  static std::string typeString() { return commandState.typeString; }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  testing::FixedClock clock_;
  testing::FakeEnvironment environment_{"/bin/tessaravault", {}};
  platform::Platform previous_;
};

// --- Cutting the command list ---

TEST_F(Commands, SplitCommandListKeepsTheLastOfASeparatorRun) {
  struct Case {
    const char* entry;
    const char* codeText;
    const char* namesText;
  };
  const Case cases[] = {
      {"509cd,807quit", "509,807", "cd,quit"},
      {" \t509cd\r\n807quit\n", "509\n807", "cd\nquit"},  // the end replaces the last LF
      {",;\n509cd;;,807quit", "509,807", "cd,quit"},      // leading separators skipped
      {"509cd;807quit", "509;807", "cd;quit"},
      {"cd,+12-3x", ",+12-3", "cd,x"},      // no code; a code of signs and digits
      {"509 cd,1\tx", "509,1", " cd,\tx"},  // blanks inside an item are its name
      {"509,807quit", "509,807", ",quit"},  // an item without a name
      {"", "", ""},
      {" \t\r\n,", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    const CommandListParts parts = splitCommandList(c.entry);
    EXPECT_EQ(parts.codeText, c.codeText);
    EXPECT_EQ(parts.namesText, c.namesText);
  }
}

// --- Looking up a command word ---

TEST_F(Commands, LookupFindsWholeNamesInAnyCase) {
  useList(
      "509cd,807quit,13rec,14record\n40put\r\n-2neg,"
      "831abcdefghijklmnopqrstuvwxyzabcdefghij,900last");
  struct Case {
    const char* text;
    CommandCode code;
  };
  const Case cases[] = {
      {"cd", 509},
      {"CD", 509},
      {"QuIt", 807},
      {"qui", kNoCommand},    // a prefix of a name
      {"quitx", kNoCommand},  // a name is a prefix of the word
      {"d", kNoCommand},      // the tail of a name
      {"rec", 13},            // a name that is a prefix of another
      {"record", 14},
      {"reco", kNoCommand},
      {"put", 40},
      {"neg", -2},
      {"last", 900},  // the last name, ended by the end of the text
      {"cd\\sub", 509},
      {"cd sub dir", 509},
      {"cd\tsub", kNoCommand},  // only a blank ends the word
      {" cd", kNoCommand},
      {"abcdefghijklmnopqrstuvwxyzabcdefghij", 831},       // 36 characters
      {"abcdefghijklmnopqrstuvwxyzabcdefghijKLM x", 831},  // only 36 count
      {"abcdefghijklmnopqrstuvwxyzabcdefghi", kNoCommand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lookupCommand(c.text), c.code);
  }
}

TEST_F(Commands, LookupFoldsAsciiLettersOnly) {
  useList("509cd,807quit,12[x],13\xC1z,14a\tb");
  struct Case {
    const char* text;
    CommandCode code;
  };
  const Case cases[] = {
      {"[X]", 12},
      {"{x]", kNoCommand},  // '[' and '{' differ by the case bit, yet are no letters
      {"\xC1Z", 13},
      {"\xE1z", kNoCommand},  // nor are GB2312 bytes
      {"A\tB", 14},           // a tab is part of a word
      // A word with a list separator can only match across names, letters folded.
      {"CD,QUIT", 509},
      {"Quit,[X]", 807},
      {"d,quit", kNoCommand},  // not at a name's start
      {"cd,qui", kNoCommand},  // not at a name's end
      {"cd;quit", kNoCommand},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(lookupCommand(c.text), c.code);
  }
}

// The table keeps the last word it was asked for; a word that only starts
// like it, goes on past it or follows in another case or another table is
// looked up anew, and the type letters come as without it.
TEST_F(Commands, LookupOfTheSameWordAgain) {
  useList("509cd,13del,14delete,15de,831abcdefghijklmnopqrstuvwxyzabcdefghij");
  struct Case {
    const char* text;
    CommandCode code;
    const char* typeString;
  };
  const Case cases[] = {
      {"del 5", 13, ""},
      {"del 6", 13, ""},
      {"del", 13, ""},
      {"del.bw 7", 13, "bw 7"},
      {"del\\x", 13, ""},
      {"delete 8", 14, ""},  // goes on past the word kept
      {"del 9", 13, ""},
      {"de 1", 15, ""},  // only starts like it
      {"DEL 2", 13, ""},
      {"del,cd", kNoCommand, ""},  // a separator makes another word
      {"dex", kNoCommand, ""},
      {"dex", kNoCommand, ""},
      {"de", 15, ""},
      // Only 36 characters count: a '.' after them is never reached.
      {"abcdefghijklmnopqrstuvwxyzabcdefghij.x", 831, ""},
      {"abcdefghijklmnopqrstuvwxyzabcdefghijKLM.x", 831, ""},
      {"abcdefghijklmnopqrstuvwxyzabcdefghij", 831, ""},
      {"abcdefghijklmnopqrstuvwxyzabcdefghi.x", kNoCommand, "x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::memcpy(commandState.typeString, "old", 4);
    EXPECT_EQ(lookupCommand(c.text), c.code);
    EXPECT_EQ(typeString(), c.typeString);
  }
  ASSERT_EQ(lookupCommand("del"), 13);
  useList("7del");  // a new table knows nothing of the old one's words
  EXPECT_EQ(lookupCommand("del"), 7);
  commandState.commandTable.reset();
  EXPECT_EQ(lookupCommand("del"), kNoCommand);
}

TEST_F(Commands, LookupTakesTypeLettersAfterTheDot) {
  useList("40put,41get");
  struct Case {
    const char* text;
    CommandCode code;
    const char* typeString;
  };
  const Case cases[] = {
      {"put.ab", 40, "ab"},
      {"PUT.bw k 1 2", 40, "bw k 1 2"},  // arguments included
      {"get.", 41, ""},
      {"get.x.y\\z", 41, "x.y\\z"},
      {"put.0123456789abcdefghijklmnopqrstuvwxyz", 40, "0123456789abcdefghijklmnopqrstuv"},
      {"nope.ab", kNoCommand, "ab"},
      {".ab", kNoCommand, "ab"},
      {"put\\a.b", 40, ""},  // the word ended before the '.'
      {"put a.b", 40, ""},
      {"get", 41, ""},  // clears what the last word left
      // A '.' after the first 36 characters is never reached.
      {"abcdefghijklmnopqrstuvwxyzabcdefghijklm.x", kNoCommand, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::memcpy(commandState.typeString, "old", 4);
    EXPECT_EQ(lookupCommand(c.text), c.code);
    EXPECT_EQ(typeString(), c.typeString);
  }
}

TEST_F(Commands, LookupOfEmptyTextLeavesTheTypeLetters) {
  useList("40put");
  ASSERT_EQ(lookupCommand("put.bw"), 40);
  EXPECT_EQ(lookupCommand(""), kNoCommand);
  EXPECT_EQ(lookupCommand(nullptr), kNoCommand);
  EXPECT_EQ(typeString(), "bw");
}

TEST_F(Commands, LookupWithoutCommandsFindsNothing) {
  EXPECT_EQ(lookupCommand("put.bw"), kNoCommand);
  EXPECT_EQ(typeString(), "bw");

  useList("");
  EXPECT_EQ(commandState.commandTable->count, 1u);
  for (const char* text : {"put", ".x", "0"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(lookupCommand(text), kNoCommand);
  }
}

TEST_F(Commands, LookupPairsNamesWithCodesByPosition) {
  struct Case {
    const char* list;
    const char* word;
    CommandCode code;
  };
  const Case cases[] = {
      {"509cd,xx,807quit", "cd", 509},
      {"509cd,xx,807quit", "xx", 807},
      {"509cd,xx,807quit", "quit", 0},  // the closing 0 of the codes
      // Two names more than codes: the last one lies past the closing 0.
      {"509cd,xx,yy,807quit", "yy", 0},
      {"509cd,xx,yy,807quit", "quit", kNoCommand},
      // A ';' parts the codes as it parts the names.
      {"509cd;807quit,12x", "cd", 509},
      {"509cd;807quit,12x", "quit", 807},
      {"509cd;807quit,12x", "x", 12},
      {"827ver;808calc\n922echo,807quit", "calc", 808},
      {"827ver;808calc\n922echo,807quit", "echo", 922},
      {"827ver,;808calc", "calc", 808},  // a run of separators keeps its last
      // An item without a name still takes its place.
      {"509,807quit", "quit", 807},
      {"509,807quit", ".t", 509},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.list) + " / " + c.word);
    useList(c.list);
    EXPECT_EQ(lookupCommand(c.word), c.code);
  }
}

TEST_F(Commands, BuildCommandTableCutsCodesTo16Bits) {
  const CommandTable table = buildCommandTable("40000a,+7b,-32768c\nd");
  EXPECT_EQ(table.names, "a,b,c\nd");
  EXPECT_EQ(table.count, 3u);
  EXPECT_EQ(table.codes, (std::vector<std::int16_t>{-25536, 7, -32768, 0}));
}

// --- Loading the command file ---

TEST_F(Commands, LoadCommandFileKeepsTextsAndBuildsTheTable) {
  files_.put("cmds.txt", "509cd,807quit\r\n\r\nusage: create name\n\nkeys\x05\n\n");
  ASSERT_TRUE(loadCommandFile("cmds.txt"));
  ASSERT_TRUE(commandState.commandTable.has_value());
  EXPECT_EQ(lookupCommand("quit"), 807);
  EXPECT_STREQ(commandText(0), "509cd,807quit");
  EXPECT_STREQ(commandText(TXT_USAGE_CREATE), "usage: create name");
  EXPECT_STREQ(commandText(2), "keys\n");
  EXPECT_STREQ(commandText(TXT_FILE_EXISTS), kPlaceholderText);
  EXPECT_STREQ(commandText(kCommandTextCount), kPlaceholderText);
  EXPECT_EQ(testing::printedText(), "");
}

TEST_F(Commands, LoadCommandFileWithoutAFileDropsTheTable) {
  files_.put("cmds.txt", "509cd");
  ASSERT_TRUE(loadCommandFile("cmds.txt"));
  EXPECT_FALSE(loadCommandFile("gone.txt"));
  EXPECT_FALSE(commandState.commandTable.has_value());
  EXPECT_EQ(lookupCommand("cd"), kNoCommand);
  EXPECT_STREQ(commandText(0), kPlaceholderText);
  EXPECT_NE(testing::printedText().find("gone.txt"), std::string::npos);
}

TEST_F(Commands, LoadCommandFileOfAnEmptyFileHasNoCommands) {
  files_.put("cmds.txt", "");
  ASSERT_TRUE(loadCommandFile("cmds.txt"));
  ASSERT_TRUE(commandState.commandTable.has_value());
  EXPECT_STREQ(commandText(0), "");
  EXPECT_EQ(lookupCommand("cd"), kNoCommand);
}

}  // namespace
}  // namespace tv
