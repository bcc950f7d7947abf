// Command recognition: cutting the command list, looking up typed words and
// their type letters, loading the command file, and the number-list reader
// and comment remover shared with the typed records.
#include "shell/commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "shell/messages.h"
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
    printed().clear();
    messageState.messagePrinter = &capture;
  }
  void TearDown() override {
    resetCommandState();
    resetMessageState();
    resetSearchPath();
    platform::install(previous_);
  }

  static void useList(const char* list) { commandState.commandTable = buildCommandTable(list); }
  static std::string typeString() { return commandState.typeString; }

  static std::string& printed() {
    static std::string text;
    return text;
  }
  static char capture(const char* text, const char* preText, std::uint16_t) {
    if (preText != nullptr) printed() += preText;
    if (text != nullptr) printed() += text;
    return kAnswerNone;
  }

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
  EXPECT_EQ(printed(), "");
}

TEST_F(Commands, LoadCommandFileWithoutAFileDropsTheTable) {
  files_.put("cmds.txt", "509cd");
  ASSERT_TRUE(loadCommandFile("cmds.txt"));
  EXPECT_FALSE(loadCommandFile("gone.txt"));
  EXPECT_FALSE(commandState.commandTable.has_value());
  EXPECT_EQ(lookupCommand("cd"), kNoCommand);
  EXPECT_STREQ(commandText(0), kPlaceholderText);
  EXPECT_NE(printed().find("gone.txt"), std::string::npos);
}

TEST_F(Commands, LoadCommandFileOfAnEmptyFileHasNoCommands) {
  files_.put("cmds.txt", "");
  ASSERT_TRUE(loadCommandFile("cmds.txt"));
  ASSERT_TRUE(commandState.commandTable.has_value());
  EXPECT_STREQ(commandText(0), "");
  EXPECT_EQ(lookupCommand("cd"), kNoCommand);
}

// --- Number lists ---

TEST_F(Commands, NumberElementSizeFollowsTheType) {
  const std::size_t sizes[] = {1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4};
  for (int type = 0; type < 12; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(numberElementSize(type), sizes[type]);
  }
  EXPECT_EQ(numberElementSize(-1), 0u);
  EXPECT_EQ(numberElementSize(12), 0u);
  EXPECT_EQ(parseNumberList("1", 12).count, 0u);
}

std::vector<std::int32_t> valuesOf(const NumberList& list, int type) {
  std::vector<std::int32_t> values;
  for (std::size_t i = 0; i < list.count; ++i) values.push_back(list.at(i, type));
  return values;
}

constexpr std::int32_t asInt32(std::uint32_t value) { return static_cast<std::int32_t>(value); }

TEST_F(Commands, ParseNumberListWrapsAtTheElementSize) {
  struct Case {
    int type;
    const char* text;
    std::vector<std::int32_t> values;
  };
  const Case cases[] = {
      // One below, at and one above each end of the element's range.
      {0, "-129,-128,127,128,255,256", {127, -128, 127, -128, -1, 0}},
      {1, "-32769,-32768,32767,32768,65536", {32767, -32768, 32767, -32768, 0}},
      {2,
       "-2147483649,-2147483648,2147483647,2147483648,4294967296",
       {2147483647, asInt32(0x80000000u), 2147483647, asInt32(0x80000000u), 0}},
      {3, "-1,0,255,256", {255, 0, 255, 0}},
      {4, "-1,65535,65536", {65535, 65535, 0}},
      {5, "-1,4294967295,4294967296,+12", {asInt32(0xFFFFFFFFu), asInt32(0xFFFFFFFFu), 0, 12}},
      {6, "ff,100,0x7F,-1,0xg", {255, 0, 127, 255, 0}},
      {7, "ffff,10000,0XaBc,-1", {65535, 0, 0xABC, 65535}},
      {8, "ffffffff,100000000,0x12345678,-0x10", {asInt32(0xFFFFFFFFu), 0, 0x12345678, -16}},
      {9, "FE,1ff,0x0", {254, 255, 0}},
      {10, "fffe,1ffff", {65534, 65535}},
      {11, "7fffffff,80000000", {0x7FFFFFFF, asInt32(0x80000000u)}},
      // Decimal types stop at the first non-digit; hex digits are no digits.
      {1, "12abc,1f", {12, 1}},
      // A field that is no number repeats the value before it.
      {1, "x,5,y,-,+,7", {0, 5, 5, 5, 5, 7}},
      {8, "zz,a,zz", {0, 10, 10}},
      // Fields part at runs of CR, LF, blanks, ',', TAB, '\' and '/'.
      {4, " 1\\2/3 4\t5\r\n6,,7//8\n9 rem 10\n11, ", {1, 2, 3, 4, 5, 6, 7, 9, 11}},
      {4, "1;2 \v3", {1, 3}},
      {1, "", {0}},
      {1, " ,\r\n", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + ": " + c.text);
    const NumberList list = parseNumberList(c.text, c.type);
    EXPECT_EQ(valuesOf(list, c.type), c.values);
    const std::size_t size = numberElementSize(c.type);
    EXPECT_EQ(list.elementSize, size);
    ASSERT_EQ(list.bytes.size(), (list.count + 1) * size);
    EXPECT_EQ(list.at(list.count, c.type), 0);  // the closing element
  }
}

TEST_F(Commands, ParseNumberListStoresLittleEndianElements) {
  const NumberList words = parseNumberList("0x1234 abcd", 7);
  EXPECT_EQ(words.bytes, (std::vector<std::uint8_t>{0x34, 0x12, 0xCD, 0xAB, 0, 0}));
  const NumberList longs = parseNumberList("-2", 2);
  EXPECT_EQ(longs.bytes, (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(longs.at(0, 5), -2);  // as unsigned, still all 32 bits
  const NumberList bytes = parseNumberList("200", 0);
  EXPECT_EQ(bytes.at(0, 0), -56);
  EXPECT_EQ(bytes.at(0, 3), 200);
  EXPECT_EQ(bytes.at(5, 0), 0);  // past the end
}

TEST_F(Commands, ParseNumberListStopsAt32766Fields) {
  std::string text;
  for (int i = 1; i <= 32768; ++i) text += std::to_string(i) + " ";
  const NumberList list = parseNumberList(text.c_str(), 2);
  ASSERT_EQ(list.count, 32766u);
  EXPECT_EQ(list.at(32764, 2), 32765);
  EXPECT_EQ(list.at(32765, 2), 32766);  // the last field holds the rest of the text
  EXPECT_EQ(list.at(32766, 2), 0);
}

// --- Comments ---

TEST_F(Commands, RemoveCommentsTakesSlashesFirstThenRem) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"a // b\nc", "a \nc"},
      {"a // b", "a "},
      {"a//b//c\nd//e", "a\nd"},
      {"rem x\ny", "\ny"},
      {"REM x\nrEm y\r\nz\trem w", "\n\nz\t"},
      {"a=rem x\nb", "a=\nb"},
      {"prem x\n", "prem x\n"},            // after a letter it is no comment
      {"prem rem x\ny", "prem \ny"},       // the search goes on past one that does not count
      {"rem\nremx rem", "rem\nremx rem"},  // the blank belongs to it
      // The "rem " inside a "//" comment goes with it; the "//" inside a
      // "rem " line was already taken out.
      {"// rem x\nrem // y\nz", "\n\nz"},
      {"1,2 rem x // y\n3", "1,2 \n3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    const std::size_t length = removeComments(text.data());
    EXPECT_STREQ(text.c_str(), c.result);
    EXPECT_EQ(length, std::strlen(c.result));
  }
  EXPECT_EQ(removeComments(nullptr), 0u);
}

}  // namespace
}  // namespace tv
