// The batch back end: input bytes as keys, typed runs taken as readKey would
// take them, the end of input, and the plain transcript with each row
// written when it ends.
#include "platform/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <random>
#include <string>
#include <utility>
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
  // As start, with the input in a file, which a read takes in chunks of
  // the console's buffer instead of what a pipe holds.
  void startFromFile(const std::string& input) {
    in_ = std::tmpfile();
    ASSERT_NE(in_, nullptr);
    ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), in_), input.size());
    ASSERT_EQ(std::fflush(in_), 0);
    std::rewind(in_);
    out_ = std::tmpfile();
    ASSERT_NE(out_, nullptr);
    console_ = std::make_unique<BatchConsole>(::fileno(in_), ::fileno(out_));
  }
  // Closes what start opened; a test may call it to start again.
  void TearDown() override {
    console_.reset();
    if (in_ != nullptr) std::fclose(in_);
    if (inFd_ >= 0) ::close(inFd_);
    if (out_ != nullptr) std::fclose(out_);
    in_ = nullptr;
    inFd_ = -1;
    out_ = nullptr;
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
  std::FILE* in_ = nullptr;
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

// ---- Typed runs ----

// Input bytes of every kind, the printable ones most often, with CR LF
// pairs and CR or LF alone.
std::string randomInput(std::mt19937& random, std::size_t size) {
  static const std::string kCommon = "del 12345=value\r\n\n\r\t\x7f\x08\x1b\x03\xd6 ~";
  std::string input;
  while (input.size() < size) {
    if (random() % 4 == 0) {
      input.push_back(static_cast<char>(random() % 256));
    } else {
      input.push_back(kCommon[random() % kCommon.size()]);
    }
  }
  return input;
}

// Reads all of the input key by key, as KeyCode and shift flags.
std::vector<std::pair<KeyCode, std::uint8_t>> keysOneByOne(BatchConsole& console) {
  std::vector<std::pair<KeyCode, std::uint8_t>> keys;
  for (;;) {
    KeyCode key = console.readKey(KeyWait::anyKey);
    if (key == 0) return keys;  // the input has ended: no byte gives key 0
    keys.emplace_back(key, console.shiftFlags());
  }
}

TEST_F(BatchFixture, TypedRunsTakeTheKeysReadKeyWouldReturn) {
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    // Every fourth round reads from a file large enough for several reads
    // of the console's buffer.
    const bool fromFile = round % 4 == 3;
    const std::string input = randomInput(random, fromFile ? 150000 : 1 + random() % 3000);
    fromFile ? startFromFile(input) : start(input);
    const auto expected = keysOneByOne(*console_);
    TearDown();
    fromFile ? startFromFile(input) : start(input);

    // The same input through runs of random lengths, readKey whenever a run
    // has nothing.
    std::size_t next = 0;
    std::size_t typed = 0;  // keys that came in runs
    auto expectKey = [&](KeyCode key) {
      ASSERT_LT(next, expected.size());
      EXPECT_EQ(key, expected[next].first) << next;
      EXPECT_EQ(console_->shiftFlags(), expected[next].second) << next;
      ++next;
    };
    for (;;) {
      char out[16];
      const std::size_t limit = 1 + random() % sizeof out;
      const TypedRun run = console_->takeTypedRun(out, limit);
      ASSERT_LE(run.count, limit);
      for (std::size_t j = 0; j < run.count; ++j) {
        ASSERT_LT(next, expected.size());
        const KeyCode key = expected[next].first;
        EXPECT_GE(key & 0xFF, 0x20) << next;
        EXPECT_EQ(static_cast<std::uint8_t>(out[j]), key & 0xFF) << next;
        EXPECT_EQ(expected[next].second, 0) << next;
        ++next;
      }
      if (run.count > 0 && run.next == 0) {
        EXPECT_EQ(console_->shiftFlags(), 0);
      }
      if (run.next != 0) expectKey(run.next);
      typed += run.count;
      if (run.count == 0 && run.next == 0) {
        const KeyCode key = console_->readKey(KeyWait::anyKey);
        if (key == 0) break;
        expectKey(key);
      }
      if (HasFailure()) return;
    }
    EXPECT_EQ(next, expected.size());
    EXPECT_GT(typed, expected.size() / 4);
    TearDown();
  }
}

TEST_F(BatchFixture, TypedRunTakesOnlyWhatIsBuffered) {
  start("abc\r\nd");
  char out[8];
  // Nothing has been read yet, and a run does not read.
  TypedRun run = console_->takeTypedRun(out, sizeof out);
  EXPECT_EQ(run.count, 0u);
  EXPECT_EQ(run.next, 0);
  EXPECT_EQ(console_->readKey(KeyWait::prompt), 0x1E61);  // 'a' fills the buffer
  run = console_->takeTypedRun(out, sizeof out);
  EXPECT_EQ(std::string(out, run.count), "bc");
  EXPECT_EQ(run.next, 0x1C0D);  // Enter, for CR LF together
  run = console_->takeTypedRun(out, sizeof out);
  EXPECT_EQ(std::string(out, run.count), "d");  // the LF of CR LF is no key
  EXPECT_EQ(run.next, 0);
  EXPECT_EQ(console_->readKey(KeyWait::prompt), 0x2D00);
}

TEST_F(BatchFixture, RowsAreWrittenAsTheirCellsShow) {
  start("");
  std::mt19937 random(11);
  const std::string alphabet = std::string("ab ~") + '\0' + "\xd6";
  std::string expected;
  for (int line = 0; line < 400; ++line) {
    const int row = console_->cursor().row;
    if (random() % 3 == 0) console_->write(std::string(random() % 12, 'p') + ">");
    for (int runs = static_cast<int>(random() % 4); runs > 0; --runs) {
      std::vector<Cell> cells(random() % 40);
      for (Cell& cell : cells) {
        cell = {static_cast<std::uint8_t>(alphabet[random() % alphabet.size()]), 0x71};
      }
      console_->putCells(static_cast<int>(random() % 90), row, cells);
    }
    if (random() % 2 == 0) {
      std::string text(random() % 20, 'k');
      console_->putText(static_cast<int>(random() % 90), row, text, 0x71, random() % 80,
                        Cell{0, 0x71});
    }
    expected += TextScreen::rowText(console_->screen().row(row)) + "\n";
    console_->newline();
  }
  EXPECT_EQ(output(), expected);
}

}  // namespace
}  // namespace tv::platform
