// Checks the program's own text files where they are kept (data/): both
// command files, both message files, and the help and pattern files they
// name.  They are read with the program's own readers, and every text is
// held to the arguments the program passes to it, because a text with a
// conversion too many or too few shows garbage on the screen.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/posix.h"
#include "shell/command_codes.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

std::string dataPath(std::string_view name) {
  return std::string(TV_DATA_DIR) + "/" + std::string(name);
}

struct Language {
  const char* commandFile;
  const char* messageFile;
  bool chinese;
};
constexpr Language kLanguages[] = {
    {"srlcmds.txt", "tessarav.chr", false},
    {"srlcmds.chi", "tessarav.chi", true},
};

// The names the program types itself (F1, F10, F9) and the English names
// every command file keeps, so that scripts run under both.
struct NamedCode {
  const char* name;
  CommandCode code;
};
// clang-format off
constexpr NamedCode kRequiredNames[] = {
    {"pass", kCmdPass}, {"password", kCmdPass}, {"del", kCmdDel}, {"undel", kCmdUndel},
    {"revive", kCmdRevive}, {"rekey", kCmdRekey}, {"copy", kCmdCopy},
    {"type", kCmdType}, {"cat", kCmdType}, {"export", kCmdExport}, {"dump", kCmdDump},
    {"put", kCmdPut}, {"set", kCmdPut}, {"load", kCmdLoad}, {"stat", kCmdStat}, {"info", kCmdStat},
    {"cd", kCmdCd}, {"rebuild", kCmdRebuild}, {"waste", kCmdWaste},
    {"md", kCmdMd}, {"mkdir", kCmdMd}, {"dir", kCmdDir}, {"ls", kCmdDir}, {"show", kCmdDir},
    {"ren", kCmdRen}, {"rename", kCmdRen}, {"rd", kCmdRd}, {"rmdir", kCmdRd},
    {"move", kCmdMove}, {"mv", kCmdMove}, {"restore", kCmdRestore}, {"close", kCmdClose},
    {"space", kCmdSpace}, {"undelete", kCmdUndelete}, {"autorun", kCmdAutorun}, {"boot", kCmdBoot},
    {"open", kCmdOpen}, {"quit", kCmdQuit}, {"exit", kCmdQuit}, {"calc", kCmdCalc},
    {"pause", kCmdPause}, {"cmds", kCmdCmds}, {"commands", kCmdCmds},
    {"new", kCmdNew}, {"create", kCmdNew}, {"new0", kCmdNew0}, {"run", kCmdRun},
    {"ver", kCmdVer}, {"version", kCmdVer}, {"help", kCmdHelp},
    {"fastkey", kCmdFastkey}, {"keys", kCmdFastkey}, {"date", kCmdDate}, {"echo", kCmdEcho},
    {"endscript", kCmdEndscript},
};
// clang-format on

// The arguments the program passes to each command text, as conversions
// (see conversions() below); entries not listed take none.
const std::map<std::size_t, std::string> kCommandTextArguments = {
    {TXT_REVIVED, "ld"},          {TXT_RESTORED, "s"},       {TXT_ENTRY_LINE, "s ld ld"},
    {TXT_ENTRY_RECORDS, "ld"},    {TXT_UNKNOWN, "s"},        {TXT_STATUS_LINE, "ld ld d s"},
    {TXT_FILE_EXISTS, "s"},       {TXT_NO_OUTPUT_FILE, "s"}, {TXT_TREE_LINE, "s ld ld"},
    {TXT_TREE_HIDDEN, "s ld ld"},
};
// Command texts that are printed as they are and must end the line
// themselves: the program writes no newline after them.
const std::set<std::size_t> kTextsEndingTheLine = {TXT_RESTORED, TXT_PAUSE, TXT_UNKNOWN};

// The argument of each message as its callers pass it.  Messages that some
// caller writes unchanged after a subject line take no conversion at all,
// even where another caller hands them a number or a name.
const std::map<std::size_t, std::string> kMessageArguments = {
    {MSG_FILE_NOT_FOUND, "s"},
    {MSG_NOT_CONTAINER, "s"},
    {MSG_NO_RECORD, "ld"},
    {MSG_OVERWRITE, "ld"},
};

// The conversions of a text as the formatter reads them, in order and
// joined by blanks: "s" for a text, "ld" for a 32-bit number, "d" for a
// 16-bit one, and "?" for any other '%' ("%%" included), so that a stray
// '%' shows.
std::string conversions(std::string_view text) {
  constexpr std::string_view kFlags = "-+ #0";
  constexpr std::string_view kNumberLetters = "diuxXoc";
  auto isDigit = [](char ch) { return ch >= '0' && ch <= '9'; };
  std::string kinds;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') continue;
    std::size_t j = i + 1;
    while (j < text.size() && kFlags.find(text[j]) != std::string_view::npos) ++j;
    while (j < text.size() && isDigit(text[j])) ++j;
    if (j < text.size() && text[j] == '.') {
      ++j;
      while (j < text.size() && isDigit(text[j])) ++j;
    }
    char length = '\0';
    if (j < text.size() && (text[j] == 'l' || text[j] == 'h')) length = text[j++];
    std::string kind = "?";
    if (j < text.size()) {
      if (text[j] == 's' && length == '\0') {
        kind = "s";
      } else if (text[j] != 's' && kNumberLetters.find(text[j]) != std::string_view::npos) {
        kind = length == 'l' ? "ld" : "d";
      }
    }
    if (!kinds.empty()) kinds += ' ';
    kinds += kind;
    i = j;
  }
  return kinds;
}

std::vector<std::string_view> linesOf(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return lines;
    start = end + 1;
  }
}

// Every line fits an 80-column row, the first one with room for lead
// columns in front of it (the "  ** " of a notice).  A GB2312 character
// takes two bytes and two columns.
void expectFitsTheScreen(std::string_view text, std::size_t lead) {
  for (std::string_view line : linesOf(text)) {
    EXPECT_LT(lead + line.size(), 80u) << line;
    lead = 0;
  }
}

// The text in UTF-8, or nothing when some byte of it is not GB2312.
std::optional<std::string> fromGb2312(std::string_view bytes) {
  iconv_t cd = iconv_open("UTF-8", "GB2312");
  if (cd == reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1))) return std::nullopt;
  std::string in(bytes);
  std::string out(in.size() * 2 + 4, '\0');  // two bytes become at most three
  char* inPtr = in.data();
  std::size_t inLeft = in.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  const std::size_t result = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (result == static_cast<std::size_t>(-1) || inLeft != 0) return std::nullopt;
  out.resize(out.size() - outLeft);
  return out;
}

// How many CJK ideographs (U+4E00 to U+9FFF) a UTF-8 text holds: each
// starts with one of the lead bytes 0xE4 to 0xE9.
std::size_t hanziCount(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char ch) {
    const auto byte = static_cast<unsigned char>(ch);
    return byte >= 0xE4 && byte <= 0xE9;
  }));
}

// True when the bytes are GB2312 and hold Chinese text.
::testing::AssertionResult isChineseGb2312(std::string_view bytes) {
  const std::optional<std::string> utf8 = fromGb2312(bytes);
  if (!utf8) return ::testing::AssertionFailure() << "not GB2312: " << bytes;
  if (hanziCount(*utf8) == 0) return ::testing::AssertionFailure() << "no Chinese: " << *utf8;
  return ::testing::AssertionSuccess();
}

bool isPrintableAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return ch == '\n' || (ch >= ' ' && ch <= '~'); });
}

bool isAsciiName(std::string_view name) {
  return std::all_of(name.begin(), name.end(), [](char ch) { return ch > ' ' && ch <= '~'; });
}

// The names of a command table, in order, without their separators.
std::vector<std::string> namesOf(const CommandTable& table) {
  std::vector<std::string> names(1);
  for (char ch : table.names) {
    if (ch == ',' || ch == ';' || ch == '\n' || ch == '\r') {
      names.emplace_back();
    } else {
      names.back() += ch;
    }
  }
  return names;
}

// The names that head the sections of a help text in UTF-8.  A heading
// line starts in the first column with the name of a command (of
// commands), alone on the line or followed by two blanks or by a blank and
// its arguments ('<' or '['); a sentence that starts with a command's name
// ("rebuild asks for every password") is none.  Its "(also: ...)" list,
// which may go on over the lines below it up to its ')', names the others.
std::set<std::string> headingNames(std::string_view text, const std::set<std::string>& commands) {
  // "(also:" and "（也可：", the closing ")" and "）", and what parts the
  // names: blanks, ",", ";", "、", "，", "；".
  constexpr std::string_view kAlso[] = {"(also:",
                                        "\xef\xbc\x88\xe4\xb9\x9f\xe5\x8f\xaf\xef\xbc\x9a"};
  constexpr std::string_view kClose[] = {")", "\xef\xbc\x89"};
  constexpr std::string_view kApart[] = {",", ";", "\xe3\x80\x81", "\xef\xbc\x8c", "\xef\xbc\x9b"};
  const std::vector<std::string_view> lines = linesOf(text);
  std::set<std::string> headed;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const std::string word(line.substr(0, line.find(' ')));
    const std::string_view after = line.substr(word.size());
    if (!commands.contains(word)) continue;
    if (!after.empty() && !after.starts_with("  ") && !after.starts_with(" <") &&
        !after.starts_with(" [")) {
      continue;
    }
    headed.insert(word);

    std::optional<std::string> also;
    for (std::string_view marker : kAlso) {
      const std::size_t at = line.find(marker);
      if (at != std::string_view::npos) also = std::string(line.substr(at + marker.size()));
    }
    if (!also) continue;
    auto closeAt = [&](const std::string& list) {
      std::size_t at = std::string::npos;
      for (std::string_view close : kClose) at = std::min(at, list.find(close));
      return at;
    };
    for (std::size_t next = i + 1; closeAt(*also) == std::string::npos && next < lines.size();
         ++next) {
      *also += ' ';
      *also += lines[next];
    }
    std::string list = also->substr(0, closeAt(*also));
    for (std::string_view apart : kApart) {
      for (std::size_t at = list.find(apart); at != std::string::npos; at = list.find(apart)) {
        list.replace(at, apart.size(), " ");
      }
    }
    std::size_t start = 0;
    while (start < list.size()) {
      const std::size_t end = std::min(list.find(' ', start), list.size());
      if (end > start) headed.insert(list.substr(start, end - start));
      start = end + 1;
    }
  }
  return headed;
}

// A 27-byte file head: text, then zeros.
std::string head(std::string_view text) {
  std::string bytes(text.substr(0, 27));
  bytes.resize(27, '\0');
  return bytes;
}

// The head of a real container: magic text, zeros up to byte 23, then the
// format descriptor.
std::string containerHead(std::string_view magic, char format, char restLength, char nodeSize) {
  std::string bytes(magic);
  bytes.resize(24, '\0');
  bytes += format;
  bytes += restLength;
  bytes += nodeSize;
  return bytes;
}

using testing::printed;
using testing::printedLines;

class DataFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console_, &files_, &clock_, &environment_});
    resetSearchPath();
    searchPath.searchDirs = {TV_DATA_DIR};
    resetMessageState();
    testing::captureMessages();
    resetCommandState();
  }
  void TearDown() override {
    EXPECT_TRUE(printed().empty()) << printedLines().front();
    resetCommandState();
    resetMessageState();
    resetSearchPath();
    platform::install(previous_);
  }

  // Loads a file of data/ as an entry file of n entries and checks that the
  // file holds exactly that many: no entry left at the placeholder, and no
  // empty line in the last one (which would be an entry too many).
  EntryFile loadEntries(std::string_view name, std::size_t n) {
    EntryFile file = loadEntryFile(dataPath(name).c_str(), n);
    EXPECT_EQ(file.loadedCount, n) << name;
    if (file.loaded()) {
      EXPECT_EQ(file.entries.back().find("\n\n"), std::string::npos) << name;
    }
    return file;
  }

  // The whole file of data/, as its bytes.
  std::string readRaw(std::string_view name) {
    std::optional<FileImage> image = loadFileImage(dataPath(name).c_str(), false);
    return image ? image->text : std::string();
  }

  // The file named by an entry: a plain name of a file kept in data/.
  void expectPlainName(std::string_view name) {
    EXPECT_FALSE(name.empty());
    EXPECT_TRUE(isAsciiName(name)) << name;
    EXPECT_EQ(name.find_first_of("/\\"), std::string_view::npos) << name;
  }

 private:
  testing::TestConsole console_;
  platform::PosixFileSystem files_;
  testing::FixedClock clock_;
  testing::FakeEnvironment environment_{"/opt/tv/tessaravault", {}};
  platform::Platform previous_;
};

TEST_F(DataFiles, EveryNameSelectsItsCode) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.commandFile);
    EntryFile texts = loadEntries(language.commandFile, kCommandTextCount);
    commandState.commandTable = buildCommandTable(texts.text(0));
    const CommandTable& table = *commandState.commandTable;

    for (const NamedCode& required : kRequiredNames) {
      EXPECT_EQ(lookupCommand(required.name), required.code) << required.name;
    }
    // What F1, F10 and F9 type, and a command word with type letters.
    EXPECT_EQ(lookupCommand("help"), kCmdHelp);
    EXPECT_EQ(lookupCommand("ver"), kCmdVer);
    EXPECT_EQ(lookupCommand("fastkey"), kCmdFastkey);
    EXPECT_EQ(lookupCommand("PUT.lo; 7 1 a;b"), kCmdPut);
    EXPECT_STREQ(commandState.typeString, "lo; 7 1 a;b");

    // One name for every code, no name without a code, and no name shadowed
    // by an earlier one with another code.  Every code is one the dispatcher
    // knows, and every command it knows has a name.
    const std::vector<std::string> names = namesOf(table);
    ASSERT_EQ(names.size(), table.count);
    ASSERT_EQ(table.codes.size(), table.count + 1);
    const std::span<const CommandCode> registered = registeredCommands();
    const std::set<CommandCode> knownCodes(registered.begin(), registered.end());
    ASSERT_EQ(knownCodes.size(), registered.size());
    std::set<CommandCode> namedCodes;
    std::size_t otherNames = 0;
    for (std::size_t i = 0; i < names.size(); ++i) {
      SCOPED_TRACE(names[i]);
      EXPECT_FALSE(names[i].empty());
      EXPECT_TRUE(knownCodes.contains(table.codes[i])) << table.codes[i];
      namedCodes.insert(table.codes[i]);
      EXPECT_EQ(lookupCommand(names[i].c_str()), table.codes[i]);
      if (!isAsciiName(names[i])) {
        ++otherNames;
        EXPECT_TRUE(language.chinese);
        EXPECT_TRUE(isChineseGb2312(names[i]));
      }
    }
    EXPECT_EQ(namedCodes, knownCodes);
    if (language.chinese) {
      EXPECT_GT(otherNames, 0u) << "no Chinese names";
    }

    // cmds prints the names with their separators: one code a line.
    expectFitsTheScreen(table.names, 0);
  }
}

TEST_F(DataFiles, CommandTextsTakeExactlyTheArgumentsTheProgramPasses) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.commandFile);
    EntryFile texts = loadEntries(language.commandFile, kCommandTextCount);
    for (std::size_t i = 1; i < kCommandTextCount; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      const std::string& text = texts.entries[i];
      ASSERT_FALSE(texts.isPlaceholder(i));
      ASSERT_FALSE(text.empty());
      auto expected = kCommandTextArguments.find(i);
      EXPECT_EQ(conversions(text), expected != kCommandTextArguments.end() ? expected->second : "");
      // A 0x05 left over stood where it does not become a line feed.
      EXPECT_EQ(text.find('\x05'), std::string::npos);
      EXPECT_EQ(text.back() == '\n', kTextsEndingTheLine.contains(i));
      expectFitsTheScreen(text, 5);
    }

    // The entry line is printed from character 2 in listings, from 4 on the
    // status line and after cd, and from 6 by space: the name conversion
    // stands at 4 and the two counts follow it.
    const std::string& entryLine = texts.entries[TXT_ENTRY_LINE];
    ASSERT_GE(entryLine.size(), 6u);
    EXPECT_EQ(entryLine.find('%'), 4u);
    EXPECT_EQ(entryLine.substr(4, 2), "%s");
    EXPECT_EQ(conversions(entryLine.substr(6)), "ld ld");
    // The status line is painted into one row of cells.
    EXPECT_EQ(texts.entries[TXT_STATUS_LINE].find('\n'), std::string::npos);
    // The key summary names the keys of the prompt.
    for (const char* key :
         {"F1", "F10", "F9", "F8", "Esc", "Alt-X", "Ctrl-C", "Ctrl-X", "Ctrl-V"}) {
      EXPECT_NE(texts.entries[TXT_KEYS].find(key), std::string::npos) << key;
    }
  }
}

TEST_F(DataFiles, MessagesTakeExactlyTheArgumentsTheProgramPasses) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.messageFile);
    EntryFile messages = loadEntries(language.messageFile, kMessageCount);
    for (std::size_t i = 0; i < MSG_PATTERN_FILE; ++i) {
      SCOPED_TRACE("message " + std::to_string(i));
      const std::string& text = messages.entries[i];
      ASSERT_FALSE(text.empty());
      auto expected = kMessageArguments.find(i);
      EXPECT_EQ(conversions(text), expected != kMessageArguments.end() ? expected->second : "");
      EXPECT_EQ(text.find_first_of("\x05\n"), std::string::npos);
      expectFitsTheScreen(text, 5);
    }
    // The pattern file setting: a file name, one space, its entry count.
    const std::string& setting = messages.entries[MSG_PATTERN_FILE];
    const std::size_t space = setting.find(' ');
    ASSERT_NE(space, std::string::npos);
    expectPlainName(setting.substr(0, space));
    EXPECT_GT(std::stoi(setting.substr(space + 1)), 0);
    // The extra directories: none.  The last entry runs to the end of the
    // file, so the file must end right after the empty line before it.
    EXPECT_EQ(messages.entries[MSG_EXTRA_DIRS], "");
  }
}

TEST_F(DataFiles, TheChineseFilesAreGb2312Throughout) {
  const char* const wholeFiles[] = {"srlcmds.chi", "tessarav.chi"};
  for (const char* name : wholeFiles) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(isChineseGb2312(readRaw(name)));
  }
  // Every text is translated: all but the command list (English names
  // first) and the names of other files.
  EntryFile texts = loadEntries("srlcmds.chi", kCommandTextCount);
  for (std::size_t i = 1; i < kCommandTextCount; ++i) {
    if (i == TXT_HELP_FILE) continue;
    EXPECT_TRUE(isChineseGb2312(texts.entries[i])) << "entry " << i;
  }
  EntryFile messages = loadEntries("tessarav.chi", kMessageCount);
  for (std::size_t i = 0; i < MSG_PATTERN_FILE; ++i) {
    EXPECT_TRUE(isChineseGb2312(messages.entries[i])) << "message " << i;
  }
}

TEST_F(DataFiles, TheHelpFilesDescribeEveryCommandAndFitTheScreen) {
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.commandFile);
    EntryFile texts = loadEntries(language.commandFile, kCommandTextCount);
    const std::string helpName = texts.entries[TXT_HELP_FILE];
    expectPlainName(helpName);
    std::optional<FileImage> help = loadFileImage(dataPath(helpName).c_str(), true);
    ASSERT_TRUE(help.has_value()) << helpName;
    const std::string& text = help->text;
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\t\r"), std::string::npos);
    expectFitsTheScreen(text, 0);
    if (language.chinese) {
      EXPECT_TRUE(isChineseGb2312(text));
    } else {
      EXPECT_TRUE(isPrintableAscii(text));
    }

    // Every name of the command file heads a section of the help, as the
    // first word of a heading or among the other names the heading gives.
    const std::vector<std::string> names = namesOf(buildCommandTable(texts.text(0)));
    std::set<std::string> utf8Names;
    for (const std::string& name : names) utf8Names.insert(fromGb2312(name).value_or(name));
    const std::set<std::string> headed =
        headingNames(fromGb2312(text).value_or(std::string()), utf8Names);
    for (const std::string& name : utf8Names) {
      EXPECT_TRUE(headed.contains(name)) << "no heading names " << name;
    }
    for (const char* key : {"F1", "F10", "F9", "F8", "F3", "Esc", "Alt-X", "Ctrl-C", "Ctrl-X",
                            "Ctrl-V", "Shift", "Backspace", "Delete", "Home", "End"}) {
      EXPECT_NE(text.find(key), std::string::npos) << key;
    }
  }
}

// What the pattern file tells of the heads of some foreign files: a word of
// the explanation, in each language.
struct ForeignHead {
  std::string bytes;
  const char* english;
  const char* chinese;  // UTF-8
};

std::vector<ForeignHead> foreignHeads() {
  const std::string chineseText = "\xc4\xe3\xba\xc3\xa3\xac\xca\xc0\xbd\xe7";  // GB2312
  return {
      {head(std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10)), "ZIP", "ZIP"},
      {head(std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10)), "gzip", "gzip"},
      {head("%PDF-1.7\n%\xe2\xe3\xcf\xd3\n1 0 obj"), "PDF", "PDF"},
      {head(std::string("SQLite format 3\x00\x10\x00\x01\x01", 20)), "SQLite", "SQLite"},
      {head(std::string("\x7f"
                        "ELF\x02\x01\x01\x00",
                        8)),
       "ELF", "ELF"},
      {head(std::string("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16)), "PNG", "PNG"},
      {head(std::string("\xff\xd8\xff\xe0\x00\x10JFIF\x00", 11)), "JPEG", "JPEG"},
      {head("GIF89a\x01\x02"), "GIF", "GIF"},
      {head(std::string("7z\xbc\xaf\x27\x1c\x00\x04", 8)), "7z", "7z"},
      {head("BZh91AY&SY\x12\x34"), "bzip2", "bzip2"},
      {head(std::string("\xfd"
                        "7zXZ\x00\x00\x04",
                        8)),
       "xz", "xz"},
      {head("rem make the notes\nopen no"), "script", "\xe8\x84\x9a\xe6\x9c\xac"},  // 脚本
      {head("open letters.zoz\ncd \\2024\n"), "script", "\xe8\x84\x9a\xe6\x9c\xac"},
      {head("#!/bin/sh\necho hello\n"), "shell", "\xe5\xa4\x96\xe5\xa3\xb3"},      // 外壳
      {head("Dear friend,\nthanks for the"), "text", "\xe6\x96\x87\xe6\x9c\xac"},  // 文本
      {head("Prices: 12.50, 13.75, 9.90"), "text", "\xe6\x96\x87\xe6\x9c\xac"},
      {head(chineseText), "text", "\xe6\x96\x87\xe6\x9c\xac"},
  };
}

TEST_F(DataFiles, ThePatternFilesTellForeignFilesApartAndSpareContainers) {
  std::vector<std::string> patternsSeen;
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.messageFile);
    EntryFile messages = loadEntries(language.messageFile, kMessageCount);
    const std::string& setting = messages.entries[MSG_PATTERN_FILE];
    const std::size_t space = setting.find(' ');
    ASSERT_NE(space, std::string::npos);
    const std::size_t count = static_cast<std::size_t>(std::stoi(setting.substr(space + 1)));
    ASSERT_GE(count, 2u);
    ASSERT_EQ(count % 2, 0u);
    EntryFile patterns = loadEntries(setting.substr(0, space), count);
    ASSERT_TRUE(patterns.loaded());
    const std::size_t half = count / 2;

    // An empty pattern would explain every file, and a pattern that meets
    // all zeros would explain a file that does not exist.
    for (std::size_t i = 0; i < count; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      const std::string& entry = patterns.entries[i];
      EXPECT_FALSE(entry.empty());
      EXPECT_EQ(entry.find_first_of(std::string("\n\x05", 2)), std::string::npos);
      if (i < half) continue;
      expectFitsTheScreen(entry, 0);
      if (language.chinese) {
        EXPECT_TRUE(isChineseGb2312(entry));
      } else {
        EXPECT_TRUE(isPrintableAscii(entry));
      }
    }
    // The first half is the same in both languages.
    std::string allPatterns;
    for (std::size_t i = 0; i < half; ++i) allPatterns += patterns.entries[i] + '\n';
    patternsSeen.push_back(allPatterns);

    auto explain = [&](const std::string& bytes) -> std::optional<std::string> {
      for (std::size_t i = 0; i < half; ++i) {
        if (bytes.find(patterns.entries[i]) != std::string::npos) return patterns.entries[half + i];
      }
      return std::nullopt;
    };
    // A container never comes this far, but no real head may be mistaken.
    const std::string quiet[] = {
        std::string(27, '\0'),
        containerHead("rIrizedoz Adidud V1.1", 0, 18, 55),
        containerHead("rIrizedoz Adidud V1.2", 1, 24, 60),
        containerHead("rIrizedoz Adidud V1.3", 2, 34, 74),
        containerHead("ZoradiVavovev Lib V2.0", 3, 34, 74),
        containerHead("Quorvantide VeZe V2.0", 0, 18, 55),
    };
    for (const std::string& bytes : quiet) {
      EXPECT_EQ(explain(bytes), std::nullopt) << bytes;
    }
    for (const ForeignHead& foreign : foreignHeads()) {
      SCOPED_TRACE(foreign.english);
      ASSERT_EQ(foreign.bytes.size(), 27u);
      std::optional<std::string> explanation = explain(foreign.bytes);
      ASSERT_TRUE(explanation.has_value());
      if (language.chinese) {
        std::optional<std::string> utf8 = fromGb2312(*explanation);
        ASSERT_TRUE(utf8.has_value());
        EXPECT_NE(utf8->find(foreign.chinese), std::string::npos) << *utf8;
      } else {
        EXPECT_NE(explanation->find(foreign.english), std::string::npos) << *explanation;
      }
    }
  }
  ASSERT_EQ(patternsSeen.size(), 2u);
  EXPECT_EQ(patternsSeen[0], patternsSeen[1]);
}

TEST_F(DataFiles, AnOpenFailureIsExplainedThroughTheMessageFile) {
  // As the program does it: the message file names the pattern file, which
  // is found on the search path.
  for (const Language& language : kLanguages) {
    SCOPED_TRACE(language.messageFile);
    messageState.messageTable = loadEntries(language.messageFile, kMessageCount);
    const std::string zip = head(std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10));
    bool report = true;
    diagnoseOpenFailure("letters.zip",
                        std::span(reinterpret_cast<const std::uint8_t*>(zip.data()), zip.size()),
                        report);
    EXPECT_FALSE(report);
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printedLines()[0].rfind("letters.zip|", 0), 0u) << printedLines()[0];
    EXPECT_NE(printedLines()[0].find("ZIP"), std::string::npos) << printedLines()[0];
    printed().clear();

    report = true;
    const std::string container = containerHead("ZoradiVavovev Lib V2.0", 3, 34, 74);
    diagnoseOpenFailure(
        "data.zoz",
        std::span(reinterpret_cast<const std::uint8_t*>(container.data()), container.size()),
        report);
    EXPECT_TRUE(report);
    EXPECT_TRUE(printed().empty());
    printed().clear();
  }
}

}  // namespace
}  // namespace tv
