// Tests of the tree as JSON on a hand-built container: the whole document
// of a small tree, byte for byte; each value in the form that keeps it
// whole; the escapes of strings; protected entries closed, opened by their
// password or kept closed after a wrong one; a path naming the entry
// written; and damaged chains, blocks and values marked as such.
#include "tree/json.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tests/fakes/tree_fixture.h"
#include "tree/typed.h"

namespace tv {
namespace {

using testing::addEntry;
using testing::makeStore;
using testing::peekI32;
using testing::pokeI32;
using testing::protectEntry;

// Runs writeTreeJson, and the helpers valueJson, jsonString and textOf beneath it, on a container
// held in an in-memory file system. Before each test the fixture installs a fake platform, resets
// the process-wide message, command and record state, and stores the same entries; most tests then
// call document(), which gathers the sink's pieces into one string to search or compare. Prompts
// take their keys from the fake console, so keys must be queued before the call that asks.
// Messages land in the namespace-level vector printed, and the damage tests overwrite links
// directly in the stored nodes.
constexpr const char* kPassword = "pw";
constexpr std::uint32_t kStamp = 1276609531;  // 2010-06-15 13:45:31 UTC

// Shared with capturePrinter, a free function with no fixture to write to. SetUp clears it, so a
// test sees its own messages and none of an earlier test's.
std::vector<std::string> printed;

char capturePrinter(const char* text, const char* preText, std::uint16_t /*flags*/) {
  // Prefix and text are joined into one element, a null part counting as empty, so one call to the
  // printer is one element of printed.
  printed.push_back(std::string(preText != nullptr ? preText : "") + (text != nullptr ? text : ""));
  return kAnswerNone;
}

class CollectSink final : public JsonSink {
 public:
  void write(std::string_view piece) override {
    text.append(piece);
    // Counts calls, not bytes: 0 shows that nothing reached the sink, and more than 1 that a
    // document came in parts.
    ++pieces;
  }
  std::string text;
  int pieces = 0;
};

// The tree of every test (format 3):
//   \a.ll   two values a record, stamped; records 1 ("hi", 7 as a 32-bit
//           number) and 2 (both empty)
//   \a.ll\b
//   \p      protected by kPassword; record 3 ("secret"); holds \p\q
//   \z
struct Tree {
  // Positions of the nodes in the container. Adding a field offset such as kNodeNextAt gives the
  // place of a stored field, and 0 as a parent means the top level.
  std::int32_t a = 0, b = 0, p = 0, q = 0, z = 0;
};

class Json : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fakes are members of the fixture, so the platform that was active before is kept and put
    // back in TearDown; otherwise the installed pointers would outlive the objects.
    before_ = platform::install({&console_, &files_, &clock_, &env_});
    resetMessageState();
    resetCommandState();
    resetRecordState();
    printed.clear();
    messageState.messagePrinter = capturePrinter;
    messageState.messageTable.entries[6] = "No such entry.";
    store_ = makeStore(files_, "j.zoz", 3);
    StoreHandle& s = *store_;
    tree_.a = addEntry(s, 0, "a.ll", {.stamp = kStamp, .widthCode = 2, .timeFlag = 1});
    tree_.b = addEntry(s, tree_.a, "b", {.stamp = kStamp, .widthCode = 1});
    tree_.p = addEntry(s, 0, "p", {.stamp = kStamp, .widthCode = 1});
    tree_.q = addEntry(s, tree_.p, "q", {.stamp = kStamp, .widthCode = 1});
    tree_.z = addEntry(s, 0, "z", {.widthCode = 1});
    // The explicit length keeps the three zero bytes, which a plain C string would lose. The four
    // bytes are the number 7, low byte first.
    const std::string seven("\x07\0\0\0", 4);
    put(tree_.a, 1, {"hi", seven});
    put(tree_.a, 2, {"", ""});
    put(tree_.p, 3, {"secret"});
    // Protection comes last: once an entry is protected, its links read as 0 until the password is
    // supplied, and put() supplies none, so record 3 and the child q have to be in place before.
    protectEntry(s, tree_.p, kPassword);
  }

  void TearDown() override {
    // The store goes while the fake platform is still installed, since its file belongs to the
    // fake file system.
    store_.reset();
    resetRecordState();
    resetMessageState();
    resetCommandState();
    platform::install(before_);
  }

  // Stores the record with the record layer, at the clock's moment.
  void put(std::int32_t pos, std::int32_t key, const std::vector<std::string>& texts) {
    NodeRef node = readNodeRef(*store_, pos);
    // A node fresh from the file has no record geometry yet; unpackNode derives the record and
    // header sizes from the width code, so it must run before putRecord. The NodeRef writes a
    // changed node back when it leaves scope.
    unpackNode(*store_, *node);
    std::vector<Value> values(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
      // The values point into the caller's strings, which live until putRecord returns. An empty
      // text becomes a null pointer with length 0.
      values[i].data = texts[i].empty() ? nullptr : texts[i].data();
      values[i].length = static_cast<std::uint16_t>(texts[i].size());
    }
    ASSERT_TRUE(putRecord(*store_, *node, key, values, false));
  }

  // A null path means the whole tree, and ask decides whether protected entries may prompt for a
  // password. A failed write is recorded as a test failure, yet whatever was collected is still
  // returned.
  std::string document(const char* path = nullptr, bool ask = false) {
    CollectSink sink;
    EXPECT_TRUE(writeTreeJson(*store_, path, ask, sink));
    return sink.text;
  }

  // Queues the keys ahead of time; they wait in the console until a prompt reads them.
  void typePassword(const char* text) {
    console_.type(text);
    console_.pressKey(KEY_ENTER);
  }

  testing::TestConsole console_;
  testing::MemFileSystem files_;
  // The clock stands still at the same moment the entries are stamped with, so the stamps of
  // records stored by put() are known in advance.
  testing::FixedClock clock_{kStamp};
  testing::FakeEnvironment env_{"/bin/tessaravault", {}};
  platform::Platform before_;
  std::unique_ptr<StoreHandle> store_;
  Tree tree_;
};

TEST_F(Json, WritesTheWholeTreeAsOneDocument) {
  // In a.ll both values have type l, but "hi" is two bytes, not a whole 32-bit element, and so
  // falls back to text, while the four bytes of 7 are shown as a number. The protected entry keeps
  // its counts and stamp but has no records or children members at all, unlike z, whose lists are
  // present and empty. An entry without a stamp gets null.
  EXPECT_EQ(document(),
            R"({
  "format": 3,
  "version": "V2.0",
  "path": "\\",
  "entries": [
    {
      "name": "a.ll",
      "path": "\\a.ll",
      "counts": {"records": 2, "children": 1, "bytes": 284},
      "stamp": "2010-06-15T13:45:31+00:00",
      "protected": false,
      "records": [
        {"key": 1, "stamp": "2010-06-15T13:45:31+00:00", "values": [{"length": 2, "form": "text", "type": "l", "text": "hi"}, {"length": 4, "form": "typed", "type": "l", "text": "7"}]},
        {"key": 2, "stamp": "2010-06-15T13:45:31+00:00", "values": [{"length": 0, "form": "text", "type": "l", "text": ""}, {"length": 0, "form": "text", "type": "l", "text": ""}]}
      ],
      "children": [
        {
          "name": "b",
          "path": "\\a.ll\\b",
          "counts": {"records": 0, "children": 0, "bytes": 0},
          "stamp": "2010-06-15T13:45:31+00:00",
          "protected": false,
          "records": [],
          "children": []
        }
      ]
    },
    {
      "name": "p",
      "path": "\\p",
      "counts": {"records": 1, "children": 1, "bytes": 188},
      "stamp": "2010-06-15T13:45:31+00:00",
      "protected": true
    },
    {
      "name": "z",
      "path": "\\z",
      "counts": {"records": 0, "children": 0, "bytes": 0},
      "stamp": null,
      "protected": false,
      "records": [],
      "children": []
    }
  ]
}
)");
  // Nothing was asked, printed or written.
  EXPECT_EQ(console_.pendingKeys(), 0u);
  EXPECT_TRUE(printed.empty());
}

TEST_F(Json, EachValueTakesTheFormThatKeepsItWhole) {
  struct Case {
    const char* what;
    std::string bytes;
    // With -1 the value has no type, and the type member is left out of the JSON.
    int type;
    const char* json;
  };
  // Length counts stored bytes, not characters: 你好! is five bytes of GB2312. One byte that cannot
  // be shown as text turns the whole value into base64, and for a list too: the bytes 61 00 01
  // become YQAB instead of one good item and one bad. Lists split at each NUL, so "x\0" has a
  // second, empty item. Literals holding a NUL carry an explicit length, because the string would
  // otherwise end there.
  const Case cases[] = {
      {"ASCII", "Emma", -1, R"({"length": 4, "form": "text", "text": "Emma"})"},
      {"empty", "", -1, R"({"length": 0, "form": "text", "text": ""})"},
      {"quotes and backslashes", R"(a"b\c)", -1,
       R"({"length": 5, "form": "text", "text": "a\"b\\c"})"},
      {"tab and line ends", "a\tb\r\n", -1, R"({"length": 5, "form": "text", "text": "a\tb\r\n"})"},
      {"GB2312", "\xc4\xe3\xba\xc3!", -1, R"({"length": 5, "form": "text", "text": "你好!"})"},
      {"a control character", "a\x01", -1, R"({"length": 2, "form": "base64", "base64": "YQE="})"},
      {"a NUL", std::string("\0", 1), -1, R"({"length": 1, "form": "base64", "base64": "AA=="})"},
      {"DEL", "\x7f", -1, R"({"length": 1, "form": "base64", "base64": "fw=="})"},
      {"a byte that starts no character", "\x80z", -1,
       R"({"length": 2, "form": "base64", "base64": "gHo="})"},
      {"a character cut off", "ab\xd6", -1, R"({"length": 3, "form": "base64", "base64": "YWLW"})"},
      {"an empty GB2312 row", "\xaa\xa1", -1,
       R"({"length": 2, "form": "base64", "base64": "qqE="})"},
      {"32-bit numbers", std::string("\xff\xff\xff\xff\x02\0\0\0", 8), typeNumber('l'),
       R"({"length": 8, "form": "typed", "type": "l", "text": "-1,2"})"},
      {"16-bit hexadecimal", std::string("\xff\x00", 2), typeNumber('W'),
       R"({"length": 2, "form": "typed", "type": "W", "text": "ff"})"},
      {"8-bit unsigned", "\xc8", typeNumber('b'),
       R"({"length": 1, "form": "typed", "type": "b", "text": "200"})"},
      {"not whole elements", "abc", typeNumber('i'),
       R"({"length": 3, "form": "text", "type": "i", "text": "abc"})"},
      {"an empty number list", "", typeNumber('d'),
       R"({"length": 0, "form": "text", "type": "d", "text": ""})"},
      {"a list of texts", std::string("a\0\xd6\xd0", 4), typeNumber('o'),
       R"({"length": 4, "form": "list", "type": "o", "items": ["a", "中"]})"},
      {"a list ending in a NUL", std::string("x\0", 2), typeNumber('O'),
       R"({"length": 2, "form": "list", "type": "O", "items": ["x", ""]})"},
      {"a list with bytes that are no text", std::string("a\0\x01", 3), typeNumber('o'),
       R"({"length": 3, "form": "base64", "type": "o", "base64": "YQAB"})"},
      {"a file as stored", "\x03\x04", typeNumber('p'),
       R"({"length": 2, "form": "base64", "type": "p", "base64": "AwQ="})"},
      {"a file that is text", "hello", typeNumber('P'),
       R"({"length": 5, "form": "text", "type": "P", "text": "hello"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(valueJson(c.bytes, c.type), c.json);
  }
}

TEST_F(Json, StringsEscapeQuotesBackslashesAndControls) {
  EXPECT_EQ(jsonString(""), R"("")");
  EXPECT_EQ(jsonString(R"(say "a\b")"), R"("say \"a\\b\"")");
  EXPECT_EQ(jsonString("\b\f\n\r\t"), R"("\b\f\n\r\t")");
  // DEL is escaped along with the controls below 0x20, and the explicit length keeps the leading
  // NUL in the input.
  EXPECT_EQ(jsonString(std::string("\0\x01\x1f\x7f", 4)), R"("\u0000\u0001\u001f\u007f")");
  EXPECT_EQ(jsonString("中文 /"), R"("中文 /")");
  EXPECT_EQ(textOf("\xd6\xd0\xce\xc4"), std::optional<std::string>("中文"));
  // A first byte without its second yields no text at all rather than a shortened one; that is the
  // case in which a value goes to base64.
  EXPECT_EQ(textOf("\xd6"), std::nullopt);
}

TEST_F(Json, NamesThatAreNoTextKeepTheirBytesBeside) {
  // A name field patched in the file: a byte that starts no character, a
  // quote, a control character.
  const std::uint8_t name[] = {'x', 0x80, '"', 0x01, 0};
  // Goes straight to the stored name field, past the node layer. The final 0 in the array ends the
  // name after four bytes.
  writeAt(*store_, name, sizeof name, tree_.z + testing::kNodeNameAt);
  const std::string text = document();
  // The byte 0x80 appears as U+FFFD, which cannot be turned back, so nameBase64 holds the stored
  // bytes 78 80 22 01. The literal is in pieces because a raw string would not interpret the \xEF
  // escapes.
  EXPECT_NE(text.find(R"("name": "x)"
                      "\xEF\xBF\xBD"
                      R"(\"\u0001", "nameBase64": "eIAiAQ==",)"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("path": "\\x)"
                      "\xEF\xBF\xBD"
                      R"(\"\u0001",)"),
            std::string::npos);
}

TEST_F(Json, ProtectedEntriesOpenOnlyWithTheirPassword) {
  const std::string secret = R"("text": "secret")";
  const std::string q = R"("path": "\\p\\q")";
  // Without asks: closed, and nothing is read from the console.
  typePassword(kPassword);
  std::string closed = document(nullptr, false);
  EXPECT_EQ(closed.find(secret), std::string::npos);
  EXPECT_EQ(closed.find(q), std::string::npos);
  // The keys typed above are still waiting, and the next call, which does ask, uses them up.
  EXPECT_GT(console_.pendingKeys(), 0u);

  // With asks and the password: records and children.
  std::string opened = document(nullptr, true);
  EXPECT_NE(opened.find(secret), std::string::npos);
  EXPECT_NE(opened.find(q), std::string::npos);
  EXPECT_EQ(console_.pendingKeys(), 0u);
  // The prompt starts with the entry's name and echoes one star for each of the two characters of
  // the password.
  EXPECT_NE(console_.transcript().find("p Password:**"), std::string::npos);

  // A wrong password is reported and the entry stays closed; the walk
  // goes on after it.
  typePassword("wrong");
  std::string refused = document(nullptr, true);
  EXPECT_EQ(refused.find(secret), std::string::npos);
  EXPECT_NE(refused.find(R"("path": "\\z")"), std::string::npos);
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0], "Incorrect password !\n");
  // A refusal leaves no trace in the document: it equals, byte for byte, the one written without
  // asking.
  EXPECT_EQ(refused, closed);

  // Esc at the prompt is a refusal too.
  console_.pressKey(KEY_ESC);
  EXPECT_EQ(document(nullptr, true), closed);
}

TEST_F(Json, APathNamesTheEntryWritten) {
  const std::string b = document("a.ll\\b");
  EXPECT_NE(b.find(R"(  "path": "\\a.ll\\b",)"), std::string::npos) << b;
  EXPECT_NE(b.find(R"("name": "b")"), std::string::npos);
  EXPECT_EQ(b.find(R"("name": "a.ll")"), std::string::npos);
  EXPECT_EQ(b.find(R"("name": "z")"), std::string::npos);  // not its siblings
  // The entry and all below it, in any letter case.
  const std::string a = document("/A.LL");
  EXPECT_NE(a.find(R"("path": "\\a.ll\\b")"), std::string::npos) << a;
  EXPECT_EQ(a.find(R"("name": "p")"), std::string::npos);
  // The top level, named, is the whole tree.
  EXPECT_EQ(document("\\"), document());

  // The entry p\q exists, but its parent is protected and no password is queued, so it ends with
  // the same status as a missing one even though asking is allowed.
  for (const char* path : {"nowhere", "p\\q", "a.ll\\nowhere"}) {
    SCOPED_TRACE(path);
    CollectSink sink;
    EXPECT_FALSE(writeTreeJson(*store_, path, true, sink));
    EXPECT_EQ(statusCode, 6);
    // The path is settled before the first write, so a failure leaves no half document in the
    // sink.
    EXPECT_EQ(sink.pieces, 0);
  }
  EXPECT_TRUE(printed.empty());
}

TEST_F(Json, DamageIsMarkedAndTheRestWritten) {
  StoreHandle& s = *store_;
  // The chain now runs a.ll, p, z and back to a.ll; without a check for entries already met, the
  // walk would never end.
  pokeI32(s, tree_.z + testing::kNodeNextAt, tree_.a);   // the top level loops
  pokeI32(s, tree_.b + testing::kNodeChildAt, tree_.a);  // b holds its parent
  std::string looped = document();
  EXPECT_NE(looped.find("  ], \"damaged\": true\n}\n"), std::string::npos) << looped;
  EXPECT_NE(looped.find("\"children\": [], \"damaged\": true"), std::string::npos);
  // First and last occurrence coincide, so a.ll is written once although two links lead back to
  // it.
  EXPECT_EQ(looped.find("\"name\": \"a.ll\""), looped.rfind("\"name\": \"a.ll\""));

  // A record chain that leads past the end, and a value cut short by it.
  pokeI32(s, tree_.b + testing::kNodeChildAt, 0);
  pokeI32(s, tree_.b + testing::kNodeDataAt, s.fileEnd + 100);
  const std::int32_t block = peekI32(s, tree_.a + testing::kNodeDataAt);
  // A stamped record starts with a 9-byte header, and its first value cell, which begins with the
  // position of the value's bytes, follows directly.
  const std::int32_t ref = block + 9;  // record 1's first value
  // One byte is left between this position and the end of the file, so the two-byte value comes
  // out with length 1 and marked. Its form is left open below, as it depends on what that last
  // byte happens to be.
  pokeI32(s, ref, s.fileEnd - 1);
  std::string cut = document();
  EXPECT_NE(cut.find("\"records\": [],\n          \"children\": [], \"damaged\": true"),
            std::string::npos)
      << cut;
  EXPECT_NE(cut.find(R"(, "damaged": true})"), std::string::npos) << cut;
  EXPECT_NE(cut.find(R"({"length": 1, "form": )"), std::string::npos) << cut;
}

// Slots whose values all name one extent would make a document many times
// the file: the values take no more bytes than the file holds, and the
// rest are marked, with none of their bytes.
TEST_F(Json, ValuesThatShareTheirBytesTakeNoMoreThanTheFile) {
  const std::string big(2000, 'v');
  put(tree_.z, 1, {big});
  for (int key = 2; key <= 6; ++key) put(tree_.z, key, {"w"});
  StoreHandle& s = *store_;
  const std::int32_t block = peekI32(s, tree_.z + testing::kNodeDataAt);
  // \z holds one value, without stamps: slots of 13 bytes, the reference after 5.
  const std::int32_t extent = peekI32(s, block + 5);
  for (int slot = 1; slot < 6; ++slot) {
    pokeI32(s, block + 13 * slot + 5, extent);
    pokeI32(s, block + 13 * slot + 9, 2000 | 2000 << 16);  // capacity and length
  }
  ASSERT_LT(s.fileEnd, 2 * 2000);
  const std::string text = document();
  EXPECT_EQ(text.find(big), text.rfind(big));
  std::size_t marked = 0;
  const std::string none = R"({"length": 2000, "form": "base64", "base64": "", "damaged": true})";
  for (std::size_t at = text.find(none); at != std::string::npos; at = text.find(none, at + 1)) {
    ++marked;
  }
  EXPECT_EQ(marked, 5u) << text;
}

TEST_F(Json, ALargeTreeReachesTheSinkInPieces) {
  // Stores 2990 records, over 200,000 characters of JSON. Entry z was added without a time flag,
  // so its records show no stamp.
  for (int key = 10; key < 3000; ++key) put(tree_.z, key, {"value"});
  CollectSink sink;
  ASSERT_TRUE(writeTreeJson(*store_, nullptr, false, sink));
  EXPECT_GT(sink.pieces, 1);
  EXPECT_NE(sink.text.find(
                R"({"key": 2999, "values": [{"length": 5, "form": "text", "text": "value"}]})"),
            std::string::npos);
  // The closing brace must arrive too, which shows that the last, partly filled piece was handed
  // over.
  EXPECT_TRUE(sink.text.ends_with("}\n"));
}

}  // namespace
}  // namespace tv
