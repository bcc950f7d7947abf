// Tests of the shell's input helpers: trimming, key lists, the fresh-line
// rule and the prompt's field running to the end of the row.
#include "shell/input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/editor.h"
#include "console/writer.h"
#include "platform/platform.h"
#include "tests/fakes/test_console.h"

namespace tv {
namespace {

TEST(Input, TrimLine) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"", ""},
      {" \t ", ""},
      {"ver", "ver"},
      {"  ver \t", "ver"},
      {"\"echo a\"", "echo a"},
      {"\"echo a", "echo a"},  // a leading quote alone goes
      {"echo a\"", "echo a"},  // so does a trailing one
      {"\"", ""},              // one quote is both ends
      {"\"\"", ""},
      {" \" a b \" ", " a b "},  // blanks inside the quotes stay
      {"\"\"x\"\"", "\"x\""},    // one quote at each end only
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    char text[64];
    std::strcpy(text, c.in);
    EXPECT_EQ(trimLine(text), std::strlen(c.out));
    EXPECT_STREQ(text, c.out);
  }
}

TEST(Input, KeyInList) {
  EXPECT_EQ(keyInList(KEY_ESC, kInputKeys), KEY_ESC);
  EXPECT_EQ(keyInList(KEY_F8, kInputKeys), KEY_F8);
  EXPECT_EQ(keyInList(KEY_F8, kAnswerKeys), 0);
  EXPECT_EQ(keyInList(KEY_ALT_X, kQuitKeys), KEY_ALT_X);
  EXPECT_EQ(keyInList(KEY_ENTER, kCancelKeys), 0);
  EXPECT_EQ(keyInList(0, kCancelKeys), 0);
}

class InputConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console, nullptr, nullptr, nullptr});
    resetEditorState();
    resetLineHistory();
  }
  void TearDown() override {
    resetEditorState();
    resetLineHistory();
    platform::install(previous_);
  }
  testing::TestConsole console;

 private:
  platform::Platform previous_;
};

TEST_F(InputConsoleTest, FreshLineOnlyAfterText) {
  freshLine();
  EXPECT_EQ(console.cursor().row, 1);
  console.write("abc");
  freshLine();
  EXPECT_EQ(console.cursor().row, 2);
  EXPECT_EQ(console.cursor().column, 1);
  freshLine();
  EXPECT_EQ(console.cursor().row, 2);
}

TEST_F(InputConsoleTest, ReadLineWritesPromptAndFillsTheRow) {
  char buffer[kLineBufferSize] = "left over";
  console.type("x");
  console.pressKey(KEY_ENTER);
  EXPECT_EQ(readLine(buffer, sizeof buffer, "File:", kInputKeys, false), KEY_ENTER);
  EXPECT_STREQ(buffer, "x");
  EXPECT_EQ(console.transcript(), "File:x\n");
  // The field ran from column 6 to the end of the 80-column row, so a line
  // longer than that scrolls inside it: the row shows the prompt and the
  // last 74 characters, with the cursor on the last cell, and never wraps.
  std::string longLine(80, 'a');
  console.type(longLine);
  console.pressKey(KEY_ENTER);
  EXPECT_EQ(readLine(buffer, sizeof buffer, "File:", kInputKeys, false), KEY_ENTER);
  EXPECT_EQ(std::string(buffer), longLine);
  EXPECT_EQ(console.rowText(2), "File:" + std::string(74, 'a'));
  EXPECT_EQ(console.rowText(3), "");
}

TEST_F(InputConsoleTest, ReadLineSecretKeepsTheLineOutOfHistory) {
  char buffer[kLineBufferSize];
  console.type("hunter2");
  console.pressKey(KEY_ENTER);
  EXPECT_EQ(readLine(buffer, sizeof buffer, "Password:", kAnswerKeys, true), KEY_ENTER);
  EXPECT_STREQ(buffer, "hunter2");
  EXPECT_EQ(console.transcript().find("hunter2"), std::string::npos);
  EXPECT_EQ(lineHistory.historyCount, 0);
}

TEST_F(InputConsoleTest, ReadLineEndsWithAltXWhenInputRunsOut) {
  char buffer[kLineBufferSize];
  console.type("half");
  EXPECT_EQ(readLine(buffer, sizeof buffer, "", kInputKeys, false), KEY_ALT_X);
}

}  // namespace
}  // namespace tv
