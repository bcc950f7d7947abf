// Tests of the dump: the words that carry values, the put lines, a dump
// run back through the dispatcher (the typed-record rules themselves read
// every word), protected entries, and what a dump cannot carry.
#include "tree/dump.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "shell/dispatch.h"
#include "shell/messages.h"
#include "shell/scripts.h"
#include "store/check.h"
#include "store/records.h"
#include "tests/fakes/session_fixture.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/node.h"
#include "tree/paths.h"

namespace tv {
namespace {

class StringSink final : public DumpSink {
 public:
  bool write(std::string_view bytes) override {
    text += bytes;
    return true;
  }
  std::string text;
};

TEST(DumpWords, TextWhereTheTypedRulesKeepItAndHexOtherwise) {
  struct Case {
    std::string bytes;
    std::optional<std::string> word;
  };
  const Case cases[] = {
      {"hello", "hello"},
      {"theorem", "theorem"},                    // "rem" after a letter starts no comment
      {"\"quoted", "\"quoted"},                  // a quote is taken only at the end of a line
      {"\xb0\xa1\xb0\xa2", "\xb0\xa1\xb0\xa2"},  // two GB2312 characters
      {"rem", "uH8:72,65,6d"},                   // a blank after it would start a comment
      {"REM", "uH8:52,45,4d"},
      {"x=rem", "uH8:78,3d,72,65,6d"},
      {"a//b", "uH8:61,2f,2f,62"},
      {"say\"", "uH8:73,61,79,22"},
      {"int:5", "uH8:69,6e,74,3a,35"},  // would be read as a number list
      {"uH8:1", "uH8:75,48,38,3a,31"},
      {"#include:x", "uH8:23,69,6e,63,6c,75,64,65,3a,78"},  // would name a file
      {"a b", "uH8:61,20,62"},
      {std::string("\0", 1), "uH8:00"},
      {"\x1b\x7f\xff", "uH8:1b,7f,ff"},
      {"\xb0", "uH8:b0"},  // half a character
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(valueWord(c.bytes), c.word);
  }
}

TEST(DumpWords, LongValuesUpToWhatANumberListHolds) {
  const std::string most8(32766, '\x01');
  const std::optional<std::string> word8 = valueWord(most8);
  ASSERT_TRUE(word8);
  EXPECT_EQ(word8->size(), 4 + 3 * 32766 - 1);
  EXPECT_TRUE(word8->starts_with("uH8:01,01,"));

  // Longer ones go as 16-bit numbers, low byte first, while the length is even.
  std::string even(65532, '\0');
  even[0] = '\x34';
  even[1] = '\x12';
  const std::optional<std::string> word16 = valueWord(even);
  ASSERT_TRUE(word16);
  EXPECT_TRUE(word16->starts_with("uH16:1234,0000,")) << word16->substr(0, 20);

  EXPECT_EQ(valueWord(std::string(32767, '\x01')), std::nullopt);
  EXPECT_EQ(valueWord(std::string(65534, '\x01')), std::nullopt);
  EXPECT_EQ(valueWord(std::string(65535, 'x')), std::string(65535, 'x'));  // text has no limit
}

TEST(DumpLines, EmptyValuesAreTypedPUpToTheLastFilledOne) {
  std::string why;
  const std::vector<std::string> none = {"", ""};
  EXPECT_EQ(putLine("\\a\\1", none, why), "put.P \\a\\1 -");
  const std::vector<std::string> trailing = {"x", "", ""};
  EXPECT_EQ(putLine("\\a\\1", trailing, why), "put \\a\\1 x");
  const std::vector<std::string> between = {"x", "", "rem"};
  // Every value up to the last word is typed, so that no letter of the
  // address behind the type letters types a value.
  EXPECT_EQ(putLine("\\a\\-7", between, why), "put.-P- \\a\\-7 x - uH8:72,65,6d");

  // Type letters reach the first 32 values only.
  std::vector<std::string> wide(40, "v");
  wide[31] = "";
  const std::optional<std::string> line = putLine("\\w\\2", wide, why);
  ASSERT_TRUE(line);
  EXPECT_TRUE(line->starts_with("put." + std::string(31, '-') + "P \\w\\2 v")) << *line;
  wide[32] = "";
  EXPECT_EQ(putLine("\\w\\2", wide, why), std::nullopt);
  EXPECT_EQ(why, "value 33 is empty, and only the first 32 values of a record can be typed empty");
}

class DumpTest : public testing::SessionFixture {
 protected:
  // Stores values (raw bytes, "" for empty) as record key of the entry at
  // path, through the record layer.
  void store(const std::string& path, std::int32_t key, const std::vector<std::string>& values) {
    NodeRef node(*container, resolvePath(container.get(), path.c_str(), false));
    ASSERT_TRUE(node);
    unpackNode(*container, *node);
    std::vector<Value> cells(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (values[i].empty()) continue;
      cells[i].data = values[i].data();
      cells[i].length = static_cast<std::uint16_t>(values[i].size());
    }
    ASSERT_TRUE(putRecord(*container, *node, key, cells, false));
  }

  std::string dump(DumpResult& result, bool askPasswords = false) {
    StringSink sink;
    EXPECT_TRUE(dumpContainer(*container, sink, DumpOptions{askPasswords}, result));
    return sink.text;
  }

  // Closes the container, removes its file and runs script as the
  // start-up argument would, in the emptied directory.
  void runScript(const std::string& name, const std::string& script) {
    closeContainer(std::move(container), nullptr);
    ASSERT_TRUE(files.remove(name));
    scriptState.scriptDepth = 0;
    container = runScriptText(nullptr, script, status);
    ASSERT_NE(container, nullptr);
    ASSERT_TRUE(succeeded(statusCode)) << console.transcript();
  }
};

// Every byte value and the words that are no text: stored raw, dumped,
// the dump run through the dispatcher, and the values read back.
TEST_F(DumpTest, EveryValueComesBackByteForByte) {
  run("new d.zoz");
  run("md \\w -&=40 -n=3");
  run("md \\w\\b -&=3 -y");
  run("cd \\");
  std::vector<std::string> bytes;
  for (int b = 0; b < 256; ++b) bytes.emplace_back(1, static_cast<char>(b));
  for (std::size_t first = 0; first < bytes.size(); first += 40) {
    std::vector<std::string> some(
        bytes.begin() + static_cast<std::ptrdiff_t>(first),
        bytes.begin() + static_cast<std::ptrdiff_t>(std::min(first + 40, bytes.size())));
    store("\\w", static_cast<std::int32_t>(first), some);
  }
  std::vector<std::string> tricky = {"rem",        "x=rem", "a//b", "",        "say\"",  "int:5",
                                     "#include:x", "a b",   "\"q",  "Hex8:ff", "theorem"};
  tricky.resize(40, "v");
  tricky[31] = "";  // the last value that a type letter reaches
  tricky[39] = "";
  store("\\w", 1000, tricky);
  store("\\w", -5, {"", "", ""});
  std::string binary(65532, '\0');  // the most 16-bit numbers a list holds
  for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  store("\\w\\b", 2147483647, {std::string(65535, 'x'), binary, std::string(32766, '\xfe')});
  run("cd \\w\\b");

  DumpResult first;
  const std::string script = dump(first);
  EXPECT_TRUE(first.complete());
  EXPECT_EQ(first.entries, 2);
  EXPECT_EQ(first.records, 10);
  ASSERT_TRUE(checkpointContainer(*container));
  const std::string before = checkContainer(files.contents("d.zoz")).contents;

  runScript("d.zoz", script);
  ASSERT_NE(container->currentEntry, nullptr);  // the last cd
  EXPECT_EQ(fullPath(*container, *container->currentEntry), "\\w\\b");
  DumpResult second;
  EXPECT_EQ(dump(second), script);
  closeContainer(std::move(container), nullptr);
  const ContainerCheck after = checkContainer(files.contents("d.zoz"));
  EXPECT_TRUE(after.problems.empty());
  EXPECT_EQ(after.contents, before);
}

TEST_F(DumpTest, FormatNameAndWasteLimitComeFirstAndTheCountLast) {
  run("new old.voz -v=1");
  run("waste 700");
  run("md \\a 21 3");
  DumpResult result;
  const std::string script = dump(result);
  EXPECT_EQ(script,
            "// old.voz, a container of format 1 (V1.2), as commands.\n"
            "// Run in an empty directory, it makes the container again; the stamps are those "
            "of the run.\n"
            "new old.voz -v=1\n"
            "waste 700\n"
            "md \\a 21 3\n"
            "cd \\a\n"
            "// End of the dump: 1 entry, 0 records.\n");
}

TEST_F(DumpTest, AFileNameThatIsNoWordOfALineIsReplaced) {
  for (const char* name : {"a b.zoz", "rem", "-x.zoz"}) {
    SCOPED_TRACE(name);
    container = createContainer(name, 2);
    ASSERT_NE(container, nullptr);
    DumpResult result;
    const std::string script = dump(result);
    EXPECT_NE(script.find("// Its name is not one word of a command line: it is made as "
                          "rebuilt.zoz.\nnew rebuilt.zoz -v=2\n"),
              std::string::npos)
        << script;
    EXPECT_TRUE(result.complete());
    closeContainer(std::move(container), nullptr);
  }
}

TEST_F(DumpTest, AStopCutsTheDumpShortWithoutItsLastLine) {
  run("new s.zoz");
  run("md \\a");
  run("md \\b");
  static int asked = 0;
  DumpOptions options;
  options.stopRequested = [] { return ++asked > 1; };
  StringSink sink;
  DumpResult result;
  EXPECT_FALSE(dumpContainer(*container, sink, options, result));
  EXPECT_TRUE(result.stopped);
  EXPECT_NE(sink.text.find("md \\a "), std::string::npos);
  EXPECT_EQ(sink.text.find("md \\b "), std::string::npos);
  EXPECT_EQ(sink.text.find("// End of the dump"), std::string::npos);
}

TEST_F(DumpTest, ProtectedEntriesAreMadeEmptyUnlessThePasswordIsTyped) {
  run("new p.zoz");
  run("md \\safe");
  run("put \\safe\\1 secret");
  run("md \\safe\\inner");
  run("cd \\safe");
  console.type("pw");
  console.pressKey(KEY_ENTER);
  run("pass");
  run("cd \\");

  DumpResult without;
  const std::string closed = dump(without);
  EXPECT_EQ(without.protectedLeftOut, std::vector<std::string>{"\\safe"});
  EXPECT_NE(closed.find("// \\safe has a password that was not given"), std::string::npos);
  EXPECT_NE(closed.find("md \\safe -&=1 -n=8\n"), std::string::npos);
  EXPECT_EQ(closed.find("secret"), std::string::npos);

  console.type("pw");
  console.pressKey(KEY_ENTER);
  DumpResult with;
  const std::string open = dump(with, true);
  EXPECT_TRUE(with.complete());
  EXPECT_NE(open.find("put \\safe\\1 secret\nmd \\safe\\inner"), std::string::npos) << open;
  EXPECT_NE(open.find("// \\safe has a password: it is made here without one."), std::string::npos);
  EXPECT_EQ(open.find("pw"), std::string::npos);
  EXPECT_TRUE(succeeded(statusCode));

  // The current entry is open already: nothing is asked.
  console.type("pw");
  console.pressKey(KEY_ENTER);
  run("cd \\safe");
  const std::size_t keysBefore = console.pendingKeys();
  DumpResult current;
  EXPECT_NE(dump(current, true).find("put \\safe\\1 secret"), std::string::npos);
  EXPECT_EQ(console.pendingKeys(), keysBefore);
}

TEST_F(DumpTest, TheCommandWritesTheFileAndSaysWhatItLeftOut) {
  run("new c.zoz");
  run("md \\safe");
  run("put \\safe\\1 secret");
  run("cd \\safe");
  console.type("pw");
  console.pressKey(KEY_ENTER);
  run("pass");
  run("cd \\");

  console.type("pw");
  console.pressKey(KEY_ENTER);
  dumpToFileCommand(*container, "c.vor");
  EXPECT_TRUE(succeeded(statusCode));
  EXPECT_NE(files.contents("c.vor").find("put \\safe\\1 secret\n"), std::string::npos);

  console.type("nope");
  console.pressKey(KEY_ENTER);
  const std::size_t before = console.transcript().size();
  dumpToFileCommand(*container, "c.vor");
  EXPECT_EQ(statusCode, 5);
  EXPECT_NE(console.transcript().find("Incorrect password !", before), std::string::npos);
  EXPECT_NE(
      console.transcript().find("\\safe: its contents are not in the dump (no password).", before),
      std::string::npos);
  EXPECT_EQ(files.contents("c.vor").find("secret"), std::string::npos);

  // Never over the open container, and never a file cut short.
  const std::string containerBytes = files.contents("c.zoz");
  dumpToFileCommand(*container, "c.zoz");
  EXPECT_EQ(statusCode, 3);
  EXPECT_EQ(files.contents("c.zoz"), containerBytes);
  files.failWrite(1, true);
  console.type("pw");
  console.pressKey(KEY_ENTER);
  dumpToFileCommand(*container, "cut.vor");
  files.failWrite(0, false);
  EXPECT_EQ(statusCode, 3);
  EXPECT_FALSE(files.exists("cut.vor"));
}

// A file that another program wrote, or damaged: what md and put cannot
// make as it is, is left out and said so; the rest is carried.
TEST_F(DumpTest, WhatTheCommandsCannotMakeIsLeftOut) {
  auto made = testing::makeStore(files, "x.zoz", 1);
  StoreHandle& raw = *made;
  (void)testing::addEntry(raw, 0, "good");
  (void)testing::addEntry(raw, 0, "GOOD");  // a second of that name, letters folded
  const std::int32_t blank = testing::addEntry(raw, 0, "a b");
  (void)testing::addEntry(raw, blank, "below");
  // A line end in a name would end the md line there, and the rest would
  // run as a command: md takes no carriage return, but an escape.
  (void)testing::addEntry(raw, 0, "x\rquit");
  (void)testing::addEntry(raw, 0, "y\x1bz");
  testing::EntryOptions odd;
  odd.widthCode = 15;  // no record size md makes
  (void)testing::addEntry(raw, 0, "odd", odd);
  testing::writeHeaderRest(raw);
  closeContainer(std::move(made), nullptr);
  container = openContainer("x.zoz", true);
  ASSERT_NE(container, nullptr);

  DumpResult result;
  const std::string script = dump(result);
  EXPECT_EQ(result.notCarried,
            (std::vector<std::string>{
                "\\GOOD and what is below it: an entry before it there has that name",
                "\\a b and what is below it: md does not take that name",
                "\\x?quit and what is below it: md does not take that name",
                "\\y?z and what is below it: its name holds a byte that ends a line",
                "\\odd and what is below it: md cannot make an entry of its geometry"}));
  EXPECT_NE(script.find("md \\good 17 8\n"), std::string::npos);
  EXPECT_NE(script.find("// Left out: \\a b and what is below it"), std::string::npos);
  EXPECT_EQ(script.find("\\a b\\below"), std::string::npos);
  EXPECT_EQ(script.find_first_of("\r\x1b"), std::string::npos);
  EXPECT_NE(script.find("// Left out, as said above: 5 things.\n"), std::string::npos);
}

}  // namespace
}  // namespace tv
