// The batch back end: input bytes as keys, the end of input, and the plain
// transcript with each row written when it ends.
#include "platform/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tv::platform {
namespace {

// Runs a batch console on the given input and collects what it writes.
class BatchFixture : public ::testing::Test {
 protected:
  void start(const std::string& input) {
    int in[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    ::close(in[1]);
    inFd_ = in[0];
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    console_ = std::make_unique<BatchConsole>(inFd_, ::fileno(out_));
  }
  void TearDown() override {
    console_.reset();
    if (inFd_ >= 0) ::close(inFd_);
    if (out_ != nullptr) std::fclose(out_);
  }
  // Everything written so far (the console is flushed first).
  std::string output(bool finish = false) {
    if (finish) {
      console_.reset();
    } else {
      console_->flush();
    }
    std::string text;
    std::rewind(out_);
    int c;
    while ((c = std::fgetc(out_)) != EOF) text.push_back(static_cast<char>(c));
    return text;
  }
  std::vector<KeyCode> readAll(KeyWait wait, int count) {
    std::vector<KeyCode> keys;
    for (int i = 0; i < count; ++i) keys.push_back(console_->readKey(wait));
    return keys;
  }

  int inFd_ = -1;
  std::FILE* out_ = nullptr;
  std::unique_ptr<BatchConsole> console_;
};

TEST_F(BatchFixture, BytesAreTypedKeys) {
  start("yY\t\b\x7f\x1b\x03\x16\x18\xd6\xd0\r\n\n\r");
  std::vector<KeyCode> expected = {0x1579, 0x1559, 0x0F09, 0x0E08, 0x0E08, 0x011B, 0x2E03,
                                   0x2F16, 0x2D18, 0x00D6, 0x00D0, 0x1C0D, 0x1C0D, 0x1C0D};
  EXPECT_EQ(readAll(KeyWait::prompt, static_cast<int>(expected.size())), expected);
}

TEST_F(BatchFixture, EndOfInputAnswersEachKindOfWait) {
  start("");
  EXPECT_EQ(console_->readKey(KeyWait::prompt), 0x2D00);
  EXPECT_EQ(console_->readKey(KeyWait::answer), 0x011B);
  EXPECT_EQ(console_->readKey(KeyWait::anyKey), 0);
  EXPECT_EQ(console_->readKey(KeyWait::prompt), 0x2D00);
}

TEST_F(BatchFixture, RowsAreWrittenWhenTheyEndWithoutTrailingBlanks) {
  start("");
  console_->write("first line   \n");
  std::vector<Cell> field(20, Cell{0, 0x71});
  console_->putCells(0, console_->cursor().row, field);
  console_->write("\n");
  console_->write(std::string(90, 'w') + "\n");
  EXPECT_EQ(output(), "first line\n\n" + std::string(90, 'w') + "\n");
}

TEST_F(BatchFixture, ShowsThePromptBeforeWaitingAndWritesOnlyTheRestLater) {
  start("x");
  console_->write("\\>");
  EXPECT_EQ(console_->readKey(KeyWait::prompt), 0x2D78);
  // The prompt was shown before the read; the row ends later with the line.
  EXPECT_EQ(output(), "\\>");
  std::vector<Cell> typed = {{'d', 0x71}, {'i', 0x71}, {'r', 0x71}};
  console_->putCells(2, console_->cursor().row, typed);
  console_->newline();
  EXPECT_EQ(output(), "\\>dir\n");
}

TEST_F(BatchFixture, TheLastRowIsWrittenAtTheEnd) {
  start("");
  console_->write("bye");
  EXPECT_EQ(output(true), "bye\n");
}

}  // namespace
}  // namespace tv::platform
