// Tests of the message output path: the standard printer's answer wait and
// output, showMessage's formatting, the notice marks on the cell grid, and
// the diagnosis of files that fail to open as containers.
#include "shell/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/keys.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "tests/fakes/capture.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

using testing::capturePrinter;
using testing::printed;

// The fixture runs each test on a fake console, file system, clock and environment, with the
// search path and the message state reset before and after, so that no printer, table entry or
// status set by one test reaches the next.
class Messages : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console, &files, &clock, &env});
    resetSearchPath();
    resetMessageState();
    // The tests install the printer themselves; it answers every call y.
    testing::resetMessageCapture();
    testing::messageCapture().questionAnswer = 'y';
    testing::messageCapture().otherAnswer = 'y';
  }
  void TearDown() override {
    resetSearchPath();
    resetMessageState();
    // The installed platform points at members of this fixture, so the previous one has to be back
    // in place before they are destroyed.
    platform::install(previous_);
  }

  // Makes message entry 12 name the pattern file.
  void setPatternSetting(const char* setting) {
    messageState.messageTable.entries[MSG_PATTERN_FILE] = setting;
    // Entry and count are set together, so that the table stands as one with all its messages
    // read.
    messageState.messageTable.loadedCount = kMessageCount;
  }
  // Gives what diagnoseOpenFailure leaves in the report flag, which goes in as true: false once an
  // explanation was shown, true while the failure still has to be reported. The header is passed
  // with its length, so NUL bytes in it count.
  bool diagnose(std::string_view header) {
    bool report = true;
    diagnoseOpenFailure(
        "box.zoz", std::span(reinterpret_cast<const std::uint8_t*>(header.data()), header.size()),
        report);
    return report;
  }

  testing::TestConsole console;
  testing::MemFileSystem files;
  testing::FixedClock clock;
  testing::FakeEnvironment env{"/opt/tv/tessaravault", {}};

 private:
  platform::Platform previous_;
};

// The status and the printer are set first so that the reset has something to undo. Index
// kMessageCount lies just past the last message and must give the placeholder like any other index
// without a text.
TEST_F(Messages, StartsWithSuccessAndPlaceholders) {
  statusCode = 4;
  messageState.messagePrinter = capturePrinter;
  resetMessageState();
  EXPECT_EQ(statusCode, kStatusOk);
  EXPECT_TRUE(succeeded(statusCode));
  EXPECT_FALSE(succeeded(32765));
  EXPECT_EQ(messageState.messagePrinter, nullptr);
  EXPECT_FALSE(messageState.messageTable.loaded());
  EXPECT_STREQ(messageText(0), kPlaceholderText);
  EXPECT_STREQ(messageText(kMessageCount), kPlaceholderText);
}

// The keys left over show which key ended the wait. With Enter, y, n queued for a y/n/Esc
// question, Enter is skipped, y is taken and n stays, so one key is left.
TEST_F(Messages, PrinterWaitsOnlyForTheListedAnswerKeys) {
  struct Case {
    const char* label;
    std::uint16_t flags;
    std::vector<KeyCode> keys;
    char answer;
    std::size_t keysLeft;
  };
  // At the keyboard the capital letter is ignored; only in whole-line input, tested below, does
  // case not matter.
  const KeyCode upperY = 0x1559;
  const Case cases[] = {
      {"y/n/Esc ignores a and Y", MSG_QUESTION, {KEY_ANSWER_ALL, upperY, KEY_ANSWER_NO}, 'n', 0},
      {"y/n/Esc takes y", MSG_QUESTION, {KEY_ENTER, KEY_ANSWER_YES, KEY_ANSWER_NO}, 'y', 1},
      {"y/n/Esc/a takes a", 0x3000, {upperY, KEY_ANSWER_ALL}, 'a', 0},
      {"other low bits keep a", 0x3002, {KEY_ANSWER_ALL}, 'a', 0},
      {"Esc gives 27", MSG_QUESTION, {KEY_ESC, KEY_ANSWER_YES}, kAnswerEsc, 1},
      {"ended input gives Esc", MSG_QUESTION, {KEY_ANSWER_ALL}, kAnswerEsc, 0},
      {"no wait reads nothing", MSG_NEWLINE | MSG_YES_NO, {KEY_ANSWER_YES}, kAnswerNone, 1},
      {"no flags", 0, {}, kAnswerNone, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // A console of its own for each case keeps leftover keys and output out of the next one.
    testing::TestConsole fresh;
    platform::install({&fresh, &files, &clock, &env});
    for (KeyCode key : c.keys) fresh.pressKey(key);
    EXPECT_EQ(standardMessagePrinter("Go on?", nullptr, c.flags), c.answer);
    EXPECT_EQ(fresh.pendingKeys(), c.keysLeft);
    // Ignored keys are not echoed.
    EXPECT_EQ(fresh.transcript(), (c.flags & MSG_NEWLINE) != 0 ? "Go on?\n" : "Go on?");
  }
  // The last case's console is gone when the loop ends, so the fixture's own must be installed
  // again.
  platform::install({&console, &files, &clock, &env});
}

// An accepted line is used up with its Enter: after "  YES " the four letters of "next" and their
// Enter remain, 5 keys. A refused line is put to no use and stays whole: "put 1 yes" and its Enter
// are 10 keys.
TEST_F(Messages, FromAPipeTheAnswerIsAWholeLine) {
  struct Case {
    const char* label;
    std::uint16_t flags;
    std::string input;  // the keys queued, \n for Enter, \x1b for Esc
    char answer;
    std::size_t keysLeft;  // a refused line stays for the next command
    bool refused;
  };
  // Esc and a refusal both return kAnswerEsc; only the unanswered counter tells them apart. Esc
  // also discards what was typed before it on the line.
  const Case cases[] = {
      {"y", MSG_QUESTION, "y\n", 'y', 0, false},
      {"YES with blanks", MSG_QUESTION, "  YES \nnext\n", 'y', 5, false},
      {"No", MSG_QUESTION, "No\n", 'n', 0, false},
      {"all where a is allowed", MSG_ALL_QUESTION, "All\n", 'a', 0, false},
      {"a where it is not", MSG_QUESTION, "a\n", kAnswerEsc, 2, true},
      {"a command line", MSG_QUESTION, "put 1 yes\n", kAnswerEsc, 10, true},
      {"an empty line", MSG_QUESTION, "\ny\n", kAnswerEsc, 3, true},
      {"Esc", MSG_QUESTION, "y\x1b", kAnswerEsc, 0, false},
      {"the end of the input", MSG_QUESTION, "", kAnswerEsc, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TestConsole fresh;
    fresh.handOverWholeLines(true);
    platform::install({&fresh, &files, &clock, &env});
    for (char ch : c.input) {
      fresh.pressKey(ch == '\n' ? KEY_ENTER : ch == '\x1b' ? KEY_ESC : platform::keyForByte(static_cast<std::uint8_t>(ch)));
    }
    // The counter runs on over the cases, so only its difference is compared.
    const std::int64_t before = messageState.unanswered;
    EXPECT_EQ(standardMessagePrinter("Go on?", nullptr, c.flags), c.answer);
    EXPECT_EQ(fresh.pendingKeys(), c.keysLeft);
    EXPECT_EQ(messageState.unanswered - before, c.refused ? 1 : 0);
    // Once refused, the command's next question is refused unasked.
    if (c.refused) {
      EXPECT_EQ(standardMessagePrinter("Again?", nullptr, c.flags), kAnswerEsc);
      EXPECT_EQ(fresh.pendingKeys(), c.keysLeft);
    }
    // Marks the refusal as seen. Without this the next case's question would be refused unasked as
    // well.
    messageState.unansweredSeen = messageState.unanswered;
  }
  platform::install({&console, &files, &clock, &env});
}

TEST_F(Messages, AFailedCommandsCopiesAreOneLineThatQuotesIt) {
  messageState.copyFailures = true;
  messageState.place = "line 2: ";
  std::size_t mark = holdCopies();
  // The pre-text "nowhere" is part of the line "cd nowhere", so the copy does not name it a second
  // time.
  standardMessagePrinter("No such entry.", "nowhere", MSG_NEWLINE);
  endHold(mark, true, "cd nowhere");
  // A name the command line holds is left out; lines of a message are
  // joined, their indents dropped.
  messageState.place = "-c 1: ";
  mark = holdCopies();
  showNotice("Usage: md <entry>\n     rd <entry>");
  // "b" does not occur in "md a c", so here the pre-text stays in the copy, as "b: No such entry."
  standardMessagePrinter("No such entry.", "b", MSG_NEWLINE);
  endHold(mark, true, "md a c");
  // A command that did not fail copies its notices alone, each on a line.
  messageState.place = "s.vor:3: ";
  mark = holdCopies();
  showNotice("read only");
  standardMessagePrinter("not copied", nullptr, MSG_NEWLINE);
  // With false for the failure the held printer message is dropped, and the notice is copied
  // behind the place without quoting "ls".
  endHold(mark, false, "ls");
  EXPECT_EQ(console.diagnostics(),
            "line 2: cd nowhere: No such entry.\n"
            "-c 1: md a c: Usage: md <entry>; rd <entry>; b: No such entry.\n"
            "s.vor:3: read only\n");
  // Each copy starts on a row of its own.
  EXPECT_EQ(console.cursor().column, 1);
}

// Percent signs and backslashes in both texts must come out as they are, so neither may be used as
// a format. The pre-text ends its line even with flags 0, while the text gets a newline only with
// MSG_NEWLINE.
TEST_F(Messages, PrinterWritesPreTextLineThenTextUnchanged) {
  EXPECT_EQ(standardMessagePrinter("100% %s done", "C:\\tv\\a%d.zoz", MSG_NEWLINE), kAnswerNone);
  standardMessagePrinter(nullptr, "only the pre-text", 0);
  standardMessagePrinter("no newline", nullptr, 0x200);
  EXPECT_EQ(console.transcript(), "C:\\tv\\a%d.zoz\n100% %s done\nonly the pre-text\nno newline");
}

// Only the first conversion is filled: the later %d and %s stay as typed, and the "%off%s" brought
// in by the argument is not read as a format again. The message arrives as text, without a
// pre-text.
TEST_F(Messages, ShowMessageFillsTheOneArgument) {
  messageState.messagePrinter = capturePrinter;
  EXPECT_EQ(showMessage("50%off%s.zoz", "Cannot open %s, %d !", MSG_QUESTION), 'y');
  EXPECT_EQ(showMessage(-70000, "Key %ld in use (%s)", 0), 'y');
  ASSERT_EQ(printed().size(), 2u);
  EXPECT_EQ(printed()[0].text, "Cannot open 50%off%s.zoz, %d !");
  EXPECT_FALSE(printed()[0].hadPreText);
  EXPECT_EQ(printed()[0].flags, MSG_QUESTION);
  EXPECT_EQ(printed()[1].text, "Key -70000 in use (%s)");
}

// SetUp leaves no printer installed, which is what sends showMessage to the standard one.
TEST_F(Messages, ShowMessageFallsBackOnTheStandardPrinter) {
  console.pressKey(KEY_ANSWER_NO);
  EXPECT_EQ(showMessage("a%s.zoz", "Overwrite %s ?", MSG_QUESTION), 'n');
  EXPECT_EQ(console.transcript(), "Overwrite a%s.zoz ?\n");
}

TEST_F(Messages, NoticeStartsAFreshLineWithTwoRedMarks) {
  console.write("typed");
  showNotice("50% %s");
  const int row = console.cursor().row;
  EXPECT_EQ(row, 2);
  EXPECT_EQ(console.rowText(1), "typed");
  EXPECT_EQ(console.rowText(row), "  ** 50% %s");
  // Columns count from 0 here: 2 and 3 are the two stars, 1 and 4 the blanks beside them, which
  // keep another colour.
  EXPECT_EQ(console.attrAt(2, row), 4);
  EXPECT_EQ(console.attrAt(3, row), 4);
  EXPECT_NE(console.attrAt(1, row), 4);
  EXPECT_NE(console.attrAt(4, row), 4);

  // At the start of a row no newline comes first; none follows either.
  console.newline();
  showNotice("again");
  EXPECT_EQ(console.cursor().row, row + 1);
  EXPECT_EQ(console.rowText(row + 1), "  ** again");
  EXPECT_EQ(console.attrAt(2, row + 1), 4);
}

// The count 6 covers patterns and explanations together, separated by blank lines: the first three
// entries are patterns, and each has its explanation three entries later. For "PK..MZ" the first
// pattern, MZ, is tried before PK and matches, so the fourth entry, "an exe file", is shown.
TEST_F(Messages, DiagnosisShowsTheFirstMatchingPatternsExplanation) {
  messageState.messagePrinter = capturePrinter;
  setPatternSetting("pat.txt  6 ");
  // Patterns MZ, PK, MZ again; their explanations in the same order.
  files.put("pat.txt", "MZ\n\nPK\n\nMZ\n\nan exe file\n\na zip file\n\nnever shown");
  struct Case {
    const char* label;
    std::string header;
    const char* explanation;  // null: nothing shown, report kept
  };
  // The header with NULs needs its explicit length of 7, since a plain literal would end at the
  // first one.
  const Case cases[] = {
      {"pattern listed twice", "xxMZyy", "an exe file"},
      {"NULs in the header count", std::string("\0\0\0PK\3\4", 7), "a zip file"},
      {"first listed wins over first in header", "PK..MZ", "an exe file"},
      {"exact case", "mz pk", nullptr},
      {"no match", std::string(27, '\0'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    printed().clear();
    bool report = diagnose(c.header);
    if (c.explanation == nullptr) {
      EXPECT_TRUE(report);
      EXPECT_TRUE(printed().empty());
    } else {
      EXPECT_FALSE(report);
      ASSERT_EQ(printed().size(), 1u);
      EXPECT_EQ(printed()[0].text, c.explanation);
      EXPECT_EQ(printed()[0].preText, "box.zoz");
      EXPECT_EQ(printed()[0].flags, 0);
    }
  }
}

// With a count of 2 the file holds one pattern, here the empty entry before the blank line, and
// one explanation. A count of 1 leaves no whole pair.
TEST_F(Messages, DiagnosisEdgeSettings) {
  messageState.messagePrinter = capturePrinter;
  // An empty pattern matches every header.
  files.put("empty.txt", "\n\nsome file");
  setPatternSetting("empty.txt 2");
  EXPECT_FALSE(diagnose("abc"));
  ASSERT_EQ(printed().size(), 1u);
  EXPECT_EQ(printed()[0].text, "some file");

  // Fewer than two entries, or no count at all: nothing is searched.
  printed().clear();
  setPatternSetting("empty.txt 1");
  EXPECT_TRUE(diagnose("abc"));
  setPatternSetting("empty.txt");
  EXPECT_TRUE(diagnose("abc"));
  EXPECT_TRUE(printed().empty());
}

// The printed message is about the pattern file alone, so the report flag stays true and the
// container's own failure is still to be reported.
TEST_F(Messages, DiagnosisReportsAMissingPatternFile) {
  messageState.messagePrinter = capturePrinter;
  setPatternSetting("gone.txt 4");
  EXPECT_TRUE(diagnose("MZ"));
  // Without a message file entry 12 is the placeholder: pattern file "No".
  resetMessageState();
  // The reset above also removed the printer. What it captured remains, so both messages are
  // counted below.
  messageState.messagePrinter = capturePrinter;
  EXPECT_TRUE(diagnose("MZ"));

  // This prefix does not depend on the message table: it is the same with the table set and after
  // the reset.
  const std::string cannotOpen = "\xb2\xbb\xc4\xdc\xb4\xf2\xbf\xaa\xce\xc4\xbc\xfe: ";
  ASSERT_EQ(printed().size(), 2u);
  EXPECT_EQ(printed()[0].text, cannotOpen + "gone.txt !");
  EXPECT_EQ(printed()[0].flags, MSG_NEWLINE);
  EXPECT_EQ(printed()[1].text, cannotOpen + "No !");
}

}  // namespace
}  // namespace tv
