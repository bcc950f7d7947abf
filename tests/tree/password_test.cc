// Tests of entry passwords: the sums and the link key against numbers
// worked out by hand, the prompt on the test console (and that the typed
// text leaves no trace), the check, and the set-password command through
// set, change and removal with the links as they land in the file.
#include "tree/password.h"

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/editor.h"
#include "console/keys.h"
#include "console/writer.h"
#include "platform/batch.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "store/container.h"
#include "store/format.h"
#include "tests/fakes/bytes.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tree/node.h"

namespace tv {
namespace {

using testing::le32;
using testing::printed;

std::size_t countOf(const std::string& text, const std::string& piece) {
  std::size_t count = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) {
    ++count;
  }
  return count;
}

constexpr const char* kNoPasswordText = "No password here";

class Password : public ::testing::Test {
 protected:
  void SetUp() override {
    before_ = platform::install({&console, &files, &clock, &env});
    resetMessageState();
    resetCommandState();
    resetLineHistory();
    resetEditorState();
    resetInputState();
    resetPasswordState();
    commandState.commandTexts.entries[TXT_NO_PASSWORD] = kNoPasswordText;
    testing::captureMessages();
    store.file = files.open("c.zoz", platform::OpenMode::create);
    ASSERT_NE(store.file, nullptr);
    useFormat(2);
  }
  void TearDown() override {
    delete store.currentEntry;
    store.currentEntry = nullptr;
    store.file.reset();
    resetMessageState();
    resetCommandState();
    resetLineHistory();
    resetEditorState();
    resetInputState();
    resetPasswordState();
    platform::install(before_);
  }

  void useFormat(int format) {
    store.formatVersion = kFormats[static_cast<std::size_t>(format)].formatVersion;
    store.restLength = kFormats[static_cast<std::size_t>(format)].restLength;
    store.nodeSize = kFormats[static_cast<std::size_t>(format)].nodeSize;
    store.flags = kSecondsStampsFlag;
  }
  // A live, unprotected 74-byte node at pos with two links, written by
  // hand: parentPos at 4, selfPos at 28, records of 13 bytes one to a block
  // at 33 and 34, status at 35, name at 36.
  void putNode(std::int32_t pos, std::int32_t dataPos, std::int32_t childPos, std::string_view name,
               std::int32_t parentPos = 0) {
    std::string image(74, '\0');
    image.replace(4, 4, le32(static_cast<std::uint32_t>(parentPos)));
    image.replace(8, 4, le32(static_cast<std::uint32_t>(dataPos)));
    image.replace(12, 4, le32(static_cast<std::uint32_t>(childPos)));
    image.replace(28, 4, le32(static_cast<std::uint32_t>(pos)));
    image[33] = 13;
    image[34] = 1;
    image[35] = static_cast<char>(kNodeLive);
    image.replace(36, name.size(), name);
    ASSERT_TRUE(store.file->seek(pos));
    ASSERT_TRUE(store.file->write(image.data(), image.size()));
  }
  std::string fileAt(std::size_t pos, std::size_t size) const {
    return files.contents("c.zoz").substr(pos, size);
  }
  void typeLine(std::string_view text, KeyCode end = KEY_ENTER) {
    console.type(text);
    console.pressKey(end);
  }
  // Makes the node at pos the current entry, as changing into it does.
  EntryNode* enter(std::int32_t pos) {
    EntryNode* node = readNode(store, pos);
    if (node != nullptr) unpackNode(store, *node);
    store.currentEntry = node;
    return node;
  }
  // The typed text is nowhere: not on screen, not in the input line, not
  // in the history.
  void expectNoTraceOf(std::string_view text) {
    EXPECT_EQ(console.transcript().find(text), std::string::npos);
    EXPECT_TRUE(std::all_of(std::begin(inputState.lineBuffer), std::end(inputState.lineBuffer),
                            [](char c) { return c == '\0'; }));
    EXPECT_EQ(lineHistory.historyCount, 0);
    const std::string_view history(lineHistory.historyText, kHistoryBytes);
    EXPECT_EQ(history.find(text), std::string_view::npos);
  }

  testing::TestConsole console;
  testing::MemFileSystem files;
  testing::FixedClock clock;
  testing::FakeEnvironment env{"/bin/tessaravault", {}};
  StoreHandle store;

 private:
  platform::Platform before_;
};

TEST_F(Password, SumsWorkedOutByHand) {
  struct Case {
    std::string text;
    std::int32_t hash;
    std::uint32_t accum;
    std::int8_t check;
  };
  const Case cases[] = {
      {"", 0, 0, 0},
      // 2 + 97 + (98 * 2 << 1); 131 * 97 + 262 * 98.
      {"ab", 491, 38383, 'b'},
      // The same hash from other characters: only the check tells them apart.
      {"ea", 491, 38645, 'a'},
      // The eighth character's shift starts again at 0.
      {"aaaaaaaa", 75377, 457452, 'a'},
      // Bytes from 128 on count as negative.
      {"\xE9", -22, 4294964283u, -23},
      {std::string(395, '\x80'), static_cast<std::int32_t>(4113862411u), 2983542016u, -128},
      // Sums past 32 bits wrap.
      {std::string(4000, '\x7F'), 1252725586, 4280255120u, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 8));
    const PasswordSums sums = passwordSums(c.text.c_str());
    EXPECT_EQ(sums.hash, c.hash);
    EXPECT_EQ(sums.accum, c.accum);
    EXPECT_EQ(sums.check, c.check);
  }
}

TEST_F(Password, LinkKeyIsSignedSixteenBits) {
  struct Case {
    std::uint32_t accum;
    std::int8_t check;
    std::int32_t key;
  };
  const Case cases[] = {
      {0, 0, 0},           {64123, -3, 120},          {5, -100, -95},
      {31999, 127, 32126}, {0xFFFFFFFF, -128, 23167},  // the accumulator taken as unsigned
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.accum);
    EntryNode node;
    node.passAccum = c.accum;
    node.passCheck = c.check;
    EXPECT_EQ(linkKey(node), c.key);
  }
}

TEST_F(Password, PromptGivesTheSumsAndLeavesNoTrace) {
  EntryNode node;
  std::strcpy(node.name, "vault");
  console.write("x");
  typeLine("hunter2");
  const std::optional<PasswordSums> sums = askPassword(node);
  ASSERT_TRUE(sums.has_value());
  EXPECT_EQ(sums->hash, 57979);
  EXPECT_EQ(sums->accum, 349901u);
  EXPECT_EQ(sums->check, '2');
  EXPECT_EQ(node.lastTyped, '2');
  EXPECT_EQ(console.transcript().rfind("x\nvault Password:", 0), 0u);
  expectNoTraceOf("hunter2");
}

// In batch the typed line passes through the console's buffers and the
// line reader's: after the prompt none of them holds it, the console can
// not put it back, the next line is read as it came, and the process makes
// no core dump from the prompt on.
TEST_F(Password, PromptInBatchLeavesTheLineNowhereAndStopsCoreDumps) {
  int in[2];
  ASSERT_EQ(::pipe(in), 0);
  const std::string input = "hunter2\nls\n";
  ASSERT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  ::close(in[1]);
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    platform::BatchConsole batch(in[0], ::fileno(out), ::fileno(out));
    platform::install({&batch, &files, &clock, &env});
    EntryNode node;
    std::strcpy(node.name, "vault");
    const std::optional<PasswordSums> sums = askPassword(node);
    ASSERT_TRUE(sums.has_value());
    EXPECT_EQ(sums->hash, 57979);
    EXPECT_EQ(batch.heldInput().find("hunter2"), std::string::npos);
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    struct rlimit core {};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);
    batch.unreadLine();
    std::string line;
    EXPECT_EQ(readWholeLine(line), KEY_ENTER);
    EXPECT_EQ(line, "ls");
    platform::install({&console, &files, &clock, &env});
  }
  ::close(in[0]);
  std::fclose(out);
}

TEST_F(Password, PromptEndedByAnotherKeyIsCancelled) {
  for (KeyCode key : {KEY_ESC, KEY_ALT_X}) {
    SCOPED_TRACE(key);
    EntryNode node;
    std::strcpy(node.name, "vault");
    node.lastTyped = 5;
    typeLine("hunter2", key);
    EXPECT_FALSE(askPassword(node).has_value());
    EXPECT_EQ(node.lastTyped, 5);
    expectNoTraceOf("hunter2");
  }
}

// At a terminal the prompt has the line keys: what Ctrl-U took back is no
// part of the password, a control key without a meaning types nothing, and
// Ctrl-D on an empty line cancels as Esc does.
TEST_F(Password, PromptAtATerminalTakesTheLineKeys) {
  static constexpr PromptKeys kTerminalKeys{nullptr, true, nullptr, KEY_ESC};
  inputState.answerPromptKeys = &kTerminalKeys;
  EntryNode node;
  std::strcpy(node.name, "vault");
  typeLine("abc\x15pw\x12" "2");
  const std::optional<PasswordSums> sums = askPassword(node);
  ASSERT_TRUE(sums.has_value());
  const PasswordSums wanted = passwordSums("pw2");
  EXPECT_EQ(sums->hash, wanted.hash);
  EXPECT_EQ(sums->accum, wanted.accum);
  EXPECT_EQ(sums->check, wanted.check);
  EXPECT_EQ(console.bells(), 1);
  EXPECT_NE(console.transcript().find("vault Password:***\n"), std::string::npos);

  typeLine("x\x08\x04", KEY_ENTER);
  EXPECT_FALSE(askPassword(node).has_value());
  EXPECT_EQ(console.pendingKeys(), 1u);  // the Enter after the cancel is left
  expectNoTraceOf("pw2");
}

TEST_F(Password, CheckAcceptsOnlyTheExactText) {
  struct Case {
    const char* password;
    const char* typed;
    KeyCode end;
    bool accepted;
  };
  const Case cases[] = {
      {"Secret", "Secret", KEY_ENTER, true},
      {"Secret", "secret", KEY_ENTER, false},  // letter case counts
      {"Secret", "Secre", KEY_ENTER, false},
      {"Secret", "", KEY_ENTER, false},
      {"Secret", "Secret", KEY_ESC, false},  // cancelled
      {"ab", "ea", KEY_ENTER, false},        // equal hashes, other last character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.password << " / " << c.typed);
    printed().clear();
    statusCode = kStatusOk;
    putNode(100, 0, 0, "locked");
    EntryNode* node = readNode(store, 100);
    ASSERT_NE(node, nullptr);
    const PasswordSums right = passwordSums(c.password);
    node->passHash = right.hash;
    node->passCheck = right.check;
    // Dirty, so that the release a rejection makes shows in the file.
    node->byteCount = 77;
    node->dirty = kNodeDirty;
    typeLine(c.typed, c.end);

    const bool accepted = verifyPassword(store, node);
    EXPECT_EQ(accepted, c.accepted);
    if (accepted) {
      EXPECT_EQ(node->passAccum, right.accum);
      EXPECT_EQ(statusCode, kStatusOk);
      EXPECT_TRUE(printed().empty());
      EXPECT_EQ(fileAt(120, 4), le32(0));
      releaseNode(store, node);
    } else {
      EXPECT_EQ(statusCode, 5);
      ASSERT_EQ(printed().size(), 1u);
      EXPECT_EQ(printed()[0].text, "Incorrect password !\n");
      EXPECT_FALSE(printed()[0].hadPreText);
      EXPECT_EQ(printed()[0].flags, 0);
      EXPECT_EQ(fileAt(120, 4), le32(77));  // released, so written back
    }
  }
}

TEST_F(Password, FailedCheckKeepsTheCurrentEntry) {
  messageState.messagePrinter = nullptr;  // the standard printer shows it
  putNode(100, 500, 0, "here");
  EntryNode* current = enter(100);
  ASSERT_NE(current, nullptr);
  current->passHash = passwordSums("zq7").hash;
  current->passCheck = '7';
  current->passAccum = 67203;
  typeLine("zq8");
  EXPECT_FALSE(verifyPassword(store, current));
  EXPECT_EQ(statusCode, 5);
  EXPECT_EQ(store.currentEntry, current);
  EXPECT_EQ(current->passAccum, 67203u);
  EXPECT_EQ(current->dataPos, 500);
  EXPECT_NE(console.transcript().find("Incorrect password !"), std::string::npos);
}

TEST_F(Password, SetCommandRefusedWithoutAPlaceForIt) {
  struct Case {
    int format;
    bool atRoot;
  };
  const Case cases[] = {{0, false}, {1, false}, {2, true}, {3, true}};
  const std::string notice = std::string("  ** ") + kNoPasswordText;
  std::size_t notices = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << (c.atRoot ? " root" : ""));
    useFormat(c.format);
    putNode(100, 500, 0, "plain");
    if (!c.atRoot) {
      ASSERT_NE(enter(100), nullptr);
    }
    typeLine("zq7");
    const std::size_t keys = console.pendingKeys();
    setPasswordCommand(store);
    EXPECT_EQ(console.pendingKeys(), keys);  // nothing was asked
    ++notices;
    EXPECT_EQ(countOf(console.transcript(), notice), notices);
    if (!c.atRoot) {
      EXPECT_EQ(store.currentEntry->passHash, 0);
      EXPECT_EQ(store.currentEntry->dirty, 0);
      flushNode(store, store.currentEntry);
    }
    EXPECT_EQ(fileAt(108, 4), le32(500));
    while (console.pendingKeys() > 0) (void)console.readKey(platform::KeyWait::prompt);
  }
}

// At a terminal the new password is asked for twice and set only when the
// two texts are the same; in batch it is asked for once.
TEST_F(Password, SetCommandAtATerminalAsksTwice) {
  struct Case {
    const char* label;
    bool terminal;
    const char* first;
    KeyCode firstEnd;
    const char* second;  // null: not typed
    KeyCode secondEnd;
    const char* set;  // the password afterwards; null: the old one stays
    bool differ;      // "The passwords differ" was shown
  };
  const Case cases[] = {
      {"the same twice", true, "zq7", KEY_ENTER, "zq7", KEY_ENTER, "zq7", false},
      {"two texts", true, "zq7", KEY_ENTER, "zq8", KEY_ENTER, nullptr, true},
      // Equal hashes, other texts: the texts are compared.
      {"same hash", true, "ab", KEY_ENTER, "ea", KEY_ENTER, nullptr, true},
      {"empty twice removes it", true, "", KEY_ENTER, "", KEY_ENTER, "", false},
      {"second cancelled", true, "zq7", KEY_ENTER, "zq7", KEY_ESC, nullptr, false},
      {"first cancelled", true, "zq7", KEY_ESC, nullptr, 0, nullptr, false},
      {"batch asks once", false, "zq7", KEY_ENTER, nullptr, 0, "zq7", false},
  };
  const PasswordSums old = passwordSums("old1");
  passwordState.noticeShown = true;  // its words would be found as typed texts
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    inputState.confirmsPasswords = c.terminal;
    printed().clear();
    statusCode = kStatusOk;
    putNode(100, 0, 0, "box");
    EntryNode* current = enter(100);
    ASSERT_NE(current, nullptr);
    current->passHash = old.hash;
    current->passCheck = old.check;
    current->passAccum = old.accum;
    typeLine(c.first, c.firstEnd);
    if (c.second != nullptr) typeLine(c.second, c.secondEnd);
    typeLine("left");  // never asked for
    const std::size_t repeatsBefore = countOf(console.transcript(), "box Password again:");

    setPasswordCommand(store);
    EXPECT_EQ(console.pendingKeys(), 5u);
    const PasswordSums now = passwordSums(c.set != nullptr ? c.set : "old1");
    EXPECT_EQ(current->passHash, now.hash);
    EXPECT_EQ(current->passCheck, now.check);
    EXPECT_EQ(current->passAccum, now.hash == 0 ? 0 : now.accum);
    EXPECT_EQ(current->dirty != 0, c.set != nullptr);
    EXPECT_EQ(statusCode, c.differ ? kStatusUnreadable : kStatusOk);
    if (c.differ) {
      ASSERT_EQ(printed().size(), 1u);
      EXPECT_EQ(printed()[0].text, "The passwords differ: nothing changed.\n");
    } else {
      EXPECT_TRUE(printed().empty());
    }
    EXPECT_EQ(countOf(console.transcript(), "box Password again:") - repeatsBefore,
              c.second != nullptr ? 1u : 0u);
    for (const char* typed : {c.first, c.second}) {
      if (typed != nullptr && *typed != '\0') expectNoTraceOf(typed);
    }
    while (console.pendingKeys() > 0) (void)console.readKey(platform::KeyWait::prompt);
    console.write("\n");
    delete store.currentEntry;
    store.currentEntry = nullptr;
  }
}

// "\xFF" hashes to 1 + (-1) = 0, which means no password, although its
// accumulator (-131) is not 0: the links must be stored plainly.
// The first use of the command in a run says what a password protects and
// what it does not, before the prompt; a refused command says nothing of
// it, and later uses do not repeat it.  In Chinese, in GB2312.
TEST_F(Password, SetCommandSaysOnceWhatAPasswordIsNot) {
  const std::string english =
      "  ** A password is a lock inside the program, not encryption: anyone with the\n"
      "     file can read its records and open the entry without it.  For secrecy\n"
      "     keep the container on an encrypted disk, or encrypt the file itself.\n";
  setPasswordCommand(store);  // at the root: refused
  EXPECT_EQ(console.transcript().find("not encryption"), std::string::npos);
  putNode(100, 0, 0, "box");
  ASSERT_NE(enter(100), nullptr);
  for (int use = 0; use < 2; ++use) {
    SCOPED_TRACE(use);
    const std::size_t before = console.transcript().size();
    typeLine("pw1");
    setPasswordCommand(store);
    const std::string shown = console.transcript().substr(before);
    EXPECT_NE(shown.find("box Password:"), std::string::npos);
    EXPECT_EQ(shown.find(english + "box Password:") != std::string::npos, use == 0) << shown;
    EXPECT_EQ(countOf(shown, "not encryption"), use == 0 ? 1u : 0u);
  }

  resetPasswordState();
  messageState.chinese = true;
  const std::size_t before = console.transcript().size();
  typeLine("pw1");
  setPasswordCommand(store);
  // "密码只是程序里的一把锁，不是加密：" at the start
  EXPECT_NE(console.transcript().substr(before).find(
                "  ** \xc3\xdc\xc2\xeb\xd6\xbb\xca\xc7\xb3\xcc\xd0\xf2\xc0\xef\xb5\xc4"
                "\xd2\xbb\xb0\xd1\xcb\xf8\xa3\xac\xb2\xbb\xca\xc7\xbc\xd3\xc3\xdc\xa3\xba"),
            std::string::npos);
}

TEST_F(Password, TextThatHashesToZeroLeavesTheEntryOpen) {
  putNode(100, 500, 800, "box");
  EntryNode* current = enter(100);
  ASSERT_NE(current, nullptr);
  typeLine("\xFF");
  setPasswordCommand(store);
  EXPECT_EQ(current->passHash, 0);
  EXPECT_EQ(current->passCheck, -1);
  EXPECT_EQ(current->passAccum, 0u);
  flushNode(store, current);
  EXPECT_EQ(fileAt(108, 8), le32(500) + le32(800));
  EXPECT_EQ(fileAt(160, 12), std::string(12, '\0'));
}

TEST_F(Password, SetChangeAndRemoveThePasswordOfTheCurrentEntry) {
  // The links lead where an entry's links lead: an empty block of one slot
  // at 500, a child at 800.
  putNode(100, 500, 800, "box");
  putNode(800, 0, 0, "kid", 100);
  store.fileEnd = 874;
  EntryNode* current = enter(100);
  ASSERT_NE(current, nullptr);

  // Cancelled: nothing changes.
  typeLine("zq7", KEY_ESC);
  setPasswordCommand(store);
  EXPECT_EQ(current->passHash, 0);
  EXPECT_EQ(current->dirty, 0);

  // Set "zq7": key 67203 % 32000 + '7' = 3258.
  typeLine("zq7");
  setPasswordCommand(store);
  EXPECT_EQ(current->passHash, 1237);
  EXPECT_EQ(current->passCheck, '7');
  EXPECT_EQ(current->passAccum, 67203u);
  EXPECT_NE(current->dirty & kNodeDirty, 0);
  flushNode(store, current);  // leaving the entry writes it back
  EXPECT_EQ(fileAt(108, 8), std::string(8, '\0'));
  EXPECT_EQ(fileAt(160, 12), le32(1237) + le32(500 + 3258) + le32(800 + 3258));
  EXPECT_EQ(fileAt(172, 1), "7");

  // Without the password the entry looks empty; a wrong one is refused.
  EntryNode* node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  unpackNode(store, *node);
  EXPECT_EQ(node->dataPos, 0);
  EXPECT_EQ(node->childPos, 0);
  typeLine("zq8");
  EXPECT_FALSE(verifyPassword(store, node));
  node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  typeLine("zq7");
  ASSERT_TRUE(verifyPassword(store, node));
  unpackNode(store, *node);
  EXPECT_EQ(node->dataPos, 500);
  EXPECT_EQ(node->childPos, 800);
  store.currentEntry = node;

  // Change to "new1": key 113315 % 32000 + '1' = 17364.  The old password
  // no longer opens it; the new one shows the same links.
  typeLine("new1");
  setPasswordCommand(store);
  flushNode(store, node);
  EXPECT_EQ(fileAt(160, 12), le32(3514) + le32(500 + 17364) + le32(800 + 17364));
  node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  typeLine("zq7");
  EXPECT_FALSE(verifyPassword(store, node));
  node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  typeLine("new1");
  ASSERT_TRUE(verifyPassword(store, node));
  unpackNode(store, *node);
  EXPECT_EQ(node->dataPos, 500);
  EXPECT_EQ(node->childPos, 800);
  store.currentEntry = node;

  // An empty password removes the protection: the links go back to plain.
  typeLine("");
  setPasswordCommand(store);
  EXPECT_EQ(node->passHash, 0);
  EXPECT_EQ(node->passCheck, 0);
  EXPECT_EQ(node->passAccum, 0u);
  flushNode(store, node);
  EXPECT_EQ(fileAt(108, 8), le32(500) + le32(800));
  EXPECT_EQ(fileAt(160, 4), le32(0));
  node = readNode(store, 100);
  ASSERT_NE(node, nullptr);
  unpackNode(store, *node);
  EXPECT_EQ(node->dataPos, 500);
  EXPECT_EQ(node->childPos, 800);
  releaseNode(store, node);

  for (const char* typed : {"zq7", "zq8", "new1"}) expectNoTraceOf(typed);
}

}  // namespace
}  // namespace tv
