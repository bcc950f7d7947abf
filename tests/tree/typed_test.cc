// Tests of typed records: words turned into value bytes by type letters and
// prefixes, values taken from files, the prompts for the address and the
// values (and their cancel keys), and the record-line hook's assignment and
// display lines with the statuses that count as handled.
#include "tree/typed.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "console/editor.h"
#include "console/format.h"
#include "console/keys.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "store/records.h"
#include "tests/fakes/bytes.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/node.h"

namespace tv {
namespace {

using testing::le;
using testing::messageCapture;
using testing::printed;

class Typed : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetMessageState();
    resetCommandState();
    resetRecordState();
    resetSearchPath();
    resetLineHistory();
    testing::captureMessages();
    messageCapture().questionAnswer = 'y';
    std::vector<std::string>& messages = messageState.messageTable.entries;
    messages[4] = "no record %ld";
    messages[6] = "no entry";
    messages[MSG_OVERWRITE] = "overwrite %ld?";
    messages[11] = "no number";
    commandState.commandTexts.entries[TXT_RECORD_PROMPT] = "Value:";
    store_ = testing::makeStore(files_, "t.zoz", 3);
  }
  void TearDown() override {
    store_.reset();
    resetRecordState();
    resetCommandState();
    resetMessageState();
    platform::install(before_);
  }

  // A top-level entry with dau values per record, made the current entry.
  void currentEntry(std::uint8_t dau, const char* name = "a") {
    const std::int32_t pos = testing::addEntry(*store_, 0, name, {.widthCode = dau});
    EntryNode* node = readNode(*store_, pos);
    unpackNode(*store_, *node);
    store_->currentEntry = node;
  }
  void typeLetters(const char* letters) {
    std::memset(commandState.typeString, 0, sizeof commandState.typeString);
    std::strncpy(commandState.typeString, letters, sizeof commandState.typeString - 1);
  }

  // The values of record key of node (the current entry when null), or
  // none when the record is missing; an empty value reads as "".
  std::optional<std::vector<std::string>> record(std::int32_t key, EntryNode* node = nullptr) {
    if (node == nullptr) node = store_->currentEntry;
    std::vector<Value> values(static_cast<std::size_t>(node->dau));
    if (!getRecord(*store_, *node, key, values, false)) return std::nullopt;
    std::vector<std::string> out;
    for (const Value& value : values) {
      out.emplace_back(value.data != nullptr ? std::string(value.data, value.length) : "");
    }
    freeValues(values);
    return out;
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  testing::FixedClock clock_{1'700'000'000};
  testing::FakeEnvironment env_{"/prog/tessarav", {}};
  platform::Platform before_;
  std::unique_ptr<StoreHandle> store_;
};

using Values = std::vector<std::string>;

TEST_F(Typed, TypeNumbers) {
  const std::string letters = "cilbwdCILBWDoOpP";
  for (std::size_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(typeNumber(letters[i]), static_cast<int>(i)) << letters[i];
  }
  for (char other : {'\0', 'x', ';', '\\', '5', 'Q'}) EXPECT_EQ(typeNumber(other), -1) << other;
}

TEST_F(Typed, WordsBecomeValuesByLetterOrPrefix) {
  struct Case {
    const char* letters;
    std::uint8_t dau;
    const char* text;
    Values expected;
  };
  const Case cases[] = {
      // No letters: a prefix makes numbers, anything else is the text.
      {"", 1, "int:1,2,3", {le(1, 2) + le(2, 2) + le(3, 2)}},
      {"", 1, "Hex8:ff/10", {"\xff\x10"}},
      {"", 1, "hello", {"hello"}},
      {"", 1, "long:-1", {le(0xFFFFFFFF, 4)}},
      {"", 1, "BYTE:300", {"\x2c"}},  // cut to the element
      {"", 1, "WORD:65535", {le(0xFFFF, 2)}},
      {"", 1, "DWORD:4000000000", {le(4000000000u, 4)}},
      {"", 1, "Hex16:beef", {le(0xBEEF, 2)}},
      {"", 1, "Hex32:12345678", {le(0x12345678, 4)}},
      {"", 1, "uH8:7f", {"\x7f"}},
      {"", 1, "uH16:100", {le(0x100, 2)}},
      {"", 1, "uH32:abc", {le(0xABC, 4)}},
      {"", 1, "INT:1", {"INT:1"}},  // prefixes match in case
      {"", 1, "x int:1", {"x"}},
      // Letters.
      {"lo;", 2, "100000 a;b;;c;", {le(100000, 4), std::string("a\0b\0c", 5)}},
      {"o;i", 2, "a;b 5", {std::string("a\0b", 3), le(5, 2)}},  // "o" takes the ';'
      {"o", 1, ";a;b;", {";a;b;"}},                             // no separator
      {"i", 1, "7,x,9", {le(7, 2) + le(7, 2) + le(9, 2)}},      // x repeats the 7
      {"cc", 2, "-1\t200", {"\xff", "\xc8"}},                   // tabs separate words
      {"p", 1, "plain", {""}},                                  // not a file: empty
      // Word count against the record's values.
      {"", 1, "a b c", {"a"}},
      {"", 3, "x", {"x", "", ""}},
      {"", 2, "   ", {"", ""}},
  };
  std::int32_t key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (store_->currentEntry == nullptr || store_->currentEntry->dau != c.dau) {
      store_.reset();
      store_ = testing::makeStore(files_, "t.zoz", 3);
      currentEntry(c.dau);
    }
    typeLetters(c.letters);
    ++key;
    EXPECT_EQ(storeRecordCommand(*store_, std::to_string(key).c_str(), c.text, 40), 0);
    EXPECT_EQ(record(key), c.expected);
  }
}

TEST_F(Typed, ValuesFromFiles) {
  files_.put("data.bin", "PK\3\4xyz");
  files_.put("nums.txt", "int:1,2");
  files_.put("list.txt", "5,6");
  files_.put("crlf.txt", "a\r\nb");
  files_.put("one.bin", "P");
  struct Case {
    const char* letters;
    std::int16_t code;
    const char* word;
    std::string expected;
  };
  const Case cases[] = {
      {"p", 40, "#include:data.bin", "\3\4xyz"},
      {"P", 40, "#include:data.bin", "\3\4xyz"},
      {"", 40, "#include:data.bin", "PK\3\4xyz"},
      {"", 40, "#include:nums.txt", le(1, 2) + le(2, 2)},  // a prefix in the file
      {"", 40, "#include:crlf.txt", "a\r\nb"},             // carriage returns kept
      {"p", 40, "#include:one.bin", ""},
      {"", 40, "data.bin", "data.bin"},  // 40 reads only #include: words
      {"", 41, "data.bin", "PK\3\4xyz"},
      {"P", 41, "data.bin", "\3\4xyz"},
      {"w", 41, "list.txt", le(5, 2) + le(6, 2)},
  };
  currentEntry(1);
  std::int32_t key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    printed().clear();
    typeLetters(c.letters);
    ++key;
    const char* words[] = {c.word};
    storeTypedRecord(*store_, *store_->currentEntry, key, words, c.code);
    EXPECT_EQ(record(key), Values{c.expected});
    EXPECT_EQ(printed().size(), 0u);
    EXPECT_TRUE(succeeded(statusCode));
  }
}

// A value file that cannot be read stores nothing, not its name in its
// place, not the other values, not over an existing record: the command
// fails and says so, in the language of the message file.
TEST_F(Typed, AValueFileThatCannotBeReadStoresNothing) {
  files_.put("ok.txt", "fine");
  files_.put("big.bin", std::string(kMaxFileImage + 1, 'b'));
  struct Case {
    const char* letters;
    std::int16_t code;
    std::vector<const char*> words;
    const char* shown;
  };
  const Case cases[] = {
      {"", 40, {"#include:nope.bin"}, "Cannot read nope.bin: nothing is stored."},
      {"p", 40, {"#include:nope.bin"}, "Cannot read nope.bin: nothing is stored."},
      {"", 41, {"nope.bin"}, "Cannot read nope.bin: nothing is stored."},
      {"", 41, {"ok.txt", "nope.bin"}, "Cannot read nope.bin: nothing is stored."},
      {"", 40, {"x", "#include:"}, "Cannot read : nothing is stored."},
      {"", 41, {"big.bin"}, "big.bin > 64k,\nabort to proccess !"},
  };
  currentEntry(2);
  ASSERT_EQ(storeRecordCommand(*store_, "9", "old one", 40), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    for (const bool existing : {false, true}) {
      printed().clear();
      statusCode = kStatusOk;
      typeLetters(c.letters);
      const std::int32_t key = existing ? 9 : 1;
      storeTypedRecord(*store_, *store_->currentEntry, key, c.words, c.code);
      EXPECT_EQ(statusCode, kStatusFileFailed);
      ASSERT_EQ(printed().size(), 1u);
      EXPECT_EQ(printed()[0].text, c.shown);
      if (existing) {
        EXPECT_EQ(record(9), (Values{"old", "one"}));
      } else {
        EXPECT_EQ(record(1), std::nullopt);
      }
    }
  }

  // A Chinese run keeps the reader's own text.
  messageState.chinese = true;
  printed().clear();
  const char* words[] = {"nope.bin"};
  storeTypedRecord(*store_, *store_->currentEntry, 1, words, 41);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, formatText(kCannotOpenFormat, {FormatArg::text("nope.bin")}));
  EXPECT_EQ(record(1), std::nullopt);

  // An assignment line that names such a file is a record line all the same.
  messageState.chinese = false;
  char line[] = "3=#include:nope.bin";
  EXPECT_TRUE(assignmentLine(*store_, line));
  EXPECT_EQ(statusCode, kStatusFileFailed);
  EXPECT_EQ(record(3), std::nullopt);
}

// Words beyond the record's values: what fits is stored, and the command
// fails naming the others (a long list shortened).  A load names files it
// does not read.
TEST_F(Typed, WordsBeyondTheRecordsValuesFail) {
  const std::string longWord(70, 'x');
  const std::string manyWords = [] {
    std::string text = "a";
    for (int i = 0; i < 40; ++i) text += " w" + std::to_string(i);
    return text;
  }();
  struct Case {
    std::uint8_t dau;
    std::int16_t code;
    std::string text;
    Values stored;
    std::string shown;
  };
  files_.put("one.txt", "1");
  const Case cases[] = {
      {1, 40, "Alice 30", {"Alice"}, "Not stored, the record holds 1 value: 30"},
      {2, 40, "a b c\td", {"a", "b"}, "Not stored, the record holds 2 values: c d"},
      {1, 40, "a 100%s%d", {"a"}, "Not stored, the record holds 1 value: 100%s%d"},
      {1, 41, "one.txt nope.bin", {"1"}, "Not stored, the record holds 1 value: nope.bin"},
      {1,
       40,
       "a " + longWord + " y",
       {"a"},
       "Not stored, the record holds 1 value: " + longWord.substr(0, 60) + "... (and 1 more)"},
      {1,
       40,
       manyWords,
       {"a"},
       "Not stored, the record holds 1 value: w0 w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 "
       "w15 w16 (and 23 more)"},
  };
  std::int32_t key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    store_.reset();
    store_ = testing::makeStore(files_, "t.zoz", 3);
    currentEntry(c.dau);
    printed().clear();
    typeLetters("");
    ++key;
    EXPECT_EQ(storeRecordCommand(*store_, std::to_string(key).c_str(), c.text.c_str(), c.code), 0);
    EXPECT_EQ(statusCode, kStatusTooManyValues);
    ASSERT_EQ(printed().size(), 1u);
    EXPECT_EQ(printed()[0].text, c.shown);
    EXPECT_EQ(record(key), c.stored);
  }

  // The assignment line is taken as a record line, and fails the same way.
  printed().clear();
  char line[] = "5=a b c";
  EXPECT_TRUE(assignmentLine(*store_, line));
  EXPECT_EQ(statusCode, kStatusTooManyValues);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "Not stored, the record holds 1 value: b c");
  EXPECT_EQ(record(5), (Values{"a"}));

  // As many words as values is no failure.
  printed().clear();
  statusCode = kStatusOk;
  EXPECT_EQ(storeRecordCommand(*store_, "7", "one", 40), 0);
  EXPECT_TRUE(succeeded(statusCode));
  EXPECT_TRUE(printed().empty());
}

// A file of more numbers than a value holds keeps the whole elements that
// fit in 65,535 bytes.
TEST_F(Typed, LongNumberListIsCut) {
  std::string text;
  for (int i = 0; i < 20000; ++i) text += "7,";
  files_.put("many.txt", text);
  currentEntry(1);
  typeLetters("l");
  const char* words[] = {"many.txt"};
  storeTypedRecord(*store_, *store_->currentEntry, 1, words, 41);
  const std::optional<Values> got = record(1);
  ASSERT_TRUE(got);
  ASSERT_EQ((*got)[0].size(), 65532u);
  EXPECT_EQ((*got)[0].substr(65528), le(7, 4));
}

// A typed word whose value a record cannot hold stores nothing at all, and
// the command says so; a word that just fits is stored whole.
TEST_F(Typed, TypedValueTooLongStoresNothing) {
  struct Case {
    const char* label;
    const char* letters;
    std::string word;
    bool stored;
  };
  std::string numbers;
  for (int i = 0; i < 16384; ++i) numbers += "7,";  // 65,536 bytes as l
  const Case cases[] = {
      {"text that fits", "", std::string(65535, 'x'), true},
      {"text one byte over", "", std::string(65536, 'x'), false},
      {"a number list over", "ll", numbers, false},
      {"a prefixed list over", "", "long:" + numbers, false},
  };
  currentEntry(2);
  std::int32_t key = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ++key;
    typeLetters(c.letters);
    testing::resetMessageCapture();
    statusCode = kStatusOk;
    const char* words[] = {"first", c.word.c_str()};
    if (c.letters[0] != '\0') words[0] = "1";
    storeTypedRecord(*store_, *store_->currentEntry, key, words, 40);
    EXPECT_EQ(record(key).has_value(), c.stored);
    EXPECT_EQ(succeeded(statusCode), c.stored);
    ASSERT_EQ(printed().size(), c.stored ? 0u : 1u);
    if (!c.stored) {
      EXPECT_NE(printed()[0].text.find("Value 2 would be"), std::string::npos);
    }
  }
}

TEST_F(Typed, ExistingRecordIsClearedOnlyAfterYes) {
  currentEntry(3);
  ASSERT_EQ(storeRecordCommand(*store_, "4", "a b c", 40), 0);
  messageCapture().questionAnswer = 'n';
  storeRecordCommand(*store_, "4", "x", 40);
  EXPECT_EQ(record(4), (Values{"a", "b", "c"}));
  ASSERT_FALSE(printed().empty());
  EXPECT_EQ(printed().back().text, "overwrite 4?");
  messageCapture().questionAnswer = 'y';
  storeRecordCommand(*store_, "4", "x", 40);
  EXPECT_EQ(record(4), (Values{"x", "", ""}));
}

// ---- The prompts ----

TEST_F(Typed, PromptsForAddressAndValues) {
  currentEntry(3);
  console_.type("5\r");
  console_.type("a b\r");  // one word, as typed
  console_.type("c\r");
  console_.type("\r");  // an empty line ends the questions
  EXPECT_EQ(storeRecordCommand(*store_, nullptr, nullptr, 40), 0);
  EXPECT_EQ(record(5), (Values{"a b", "c", ""}));
  EXPECT_EQ(console_.pendingKeys(), 0u);
  const std::string screen = console_.transcript();
  EXPECT_NE(screen.find("Numb:5"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Value:a b"), std::string::npos) << screen;
}

TEST_F(Typed, ValuePromptsStopAtTheRecordsValues) {
  currentEntry(2);
  console_.type("x\r");
  console_.type("y\r");
  EXPECT_EQ(storeRecordCommand(*store_, "6", nullptr, 40), 0);
  EXPECT_EQ(record(6), (Values{"x", "y"}));
  EXPECT_EQ(console_.readsPastEnd(), 0);
}

TEST_F(Typed, CancelKeysStoreNothingAndComeBack) {
  struct Case {
    const char* address;  // null: the address is asked first
    const char* typed;    // typed before the cancel key
    KeyCode key;
  };
  const Case cases[] = {
      {nullptr, "", KEY_ESC},
      {nullptr, "7", KEY_ALT_X},
      {"7", "", KEY_ESC},
      {"7", "v\r", KEY_ALT_X},  // after one value
  };
  currentEntry(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    console_.type(c.typed);
    console_.pressKey(c.key);
    EXPECT_EQ(storeRecordCommand(*store_, c.address, nullptr, 40), c.key);
    EXPECT_FALSE(record(7));
  }
}

TEST_F(Typed, UnresolvedAddressStoresNothing) {
  currentEntry(1);
  EXPECT_EQ(storeRecordCommand(*store_, "nope\\3", "x", 40), 0);
  EXPECT_EQ(statusCode, 6);
  EXPECT_EQ(storeRecordCommand(*store_, "x7", "x", 40), 0);
  EXPECT_EQ(statusCode, 21);
  EXPECT_EQ(store_->header.totalRecords, 0);
}

TEST_F(Typed, RootHoldsNoRecords) {
  EXPECT_EQ(storeRecordCommand(*store_, "3", "x", 40), 0);
  EXPECT_EQ(statusCode, 4);
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "no record 3");
  EXPECT_EQ(store_->header.totalRecords, 0);
}

// ---- Assignment and display lines ----

TEST_F(Typed, AssignmentLineStores) {
  currentEntry(2);
  char line[] = "  7=12 abc ";
  EXPECT_TRUE(assignmentLine(*store_, line));
  EXPECT_EQ(record(7), (Values{"12", "abc"}));
}

TEST_F(Typed, EmptyAssignmentClearsTheRecord) {
  currentEntry(2);
  ASSERT_EQ(storeRecordCommand(*store_, "5", "p q", 40), 0);
  char line[] = "5=";
  EXPECT_TRUE(assignmentLine(*store_, line));
  EXPECT_EQ(record(5), (Values{"", ""}));
  EXPECT_EQ(console_.transcript(), "5 is Empty");
}

// An entry whose name ends in type letters types its records.
TEST_F(Typed, EntryNameGivesTheTypes) {
  const std::int32_t pos = testing::addEntry(*store_, 0, "prices.ll", {.widthCode = 2});
  char line[] = "prices.ll\\5=100 200";
  (void)lookupCommand(line);
  EXPECT_TRUE(assignmentLine(*store_, line));
  EntryNode* node = readNode(*store_, pos);
  unpackNode(*store_, *node);
  EXPECT_EQ(record(5, node), (Values{le(100, 4), le(200, 4)}));
  flushNode(*store_, node);
}

TEST_F(Typed, RecordLineHandledStatuses) {
  struct Case {
    const char* line;
    bool handled;
    StatusCode status;
  };
  const Case cases[] = {
      {"1", true, kStatusOk},      // shown
      {"99", true, 4},             // missing record, reported
      {"nope\\1", true, 6},        // no such entry, reported
      {"\\a\\x7", true, 11},       // no number after the backslash
      {"hello world", false, 21},  // no record line at all
      {"x7=3", false, 21},
  };
  currentEntry(1);
  ASSERT_EQ(storeRecordCommand(*store_, "1", "one", 40), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    char line[32];
    std::strcpy(line, c.line);
    EXPECT_EQ(assignmentLine(*store_, line), c.handled);
    EXPECT_EQ(statusCode, c.status);
  }
  EXPECT_NE(console_.transcript().find("one"), std::string::npos);
}

}  // namespace
}  // namespace tv
