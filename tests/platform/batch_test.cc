// The batch back end: input bytes as keys, typed runs taken as readKey would
// take them, the end of input, the plain transcript with each row written
// when it ends, the GB2312 that a UTF-8 locale gets converted, and what a
// transcript that cannot be written ends.
#include "platform/batch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// The lines of the input as readWholeLine hands them over, each with how it
// ended, until the input ends.
std::vector<std::pair<std::string, LineEnd>> wholeLines(Console& console) {
  std::vector<std::pair<std::string, LineEnd>> lines;
  std::string line;
  for (;;) {
    const LineEnd end = console.readWholeLine(line);
    if (end == LineEnd::inputEnded) return lines;
    lines.emplace_back(line, end);
  }
}

TEST_F(BatchFixture, WholeLinesEndAtEachLineEndAndAtEsc) {
  using L = std::pair<std::string, LineEnd>;
  // CR LF is one line end; control bytes stay in the line; the last line
  // needs no line end.
  start("abc\ndef\r\n\r\nab\x1b\b\x01" "cd\rlast");
  EXPECT_EQ(wholeLines(*console_),
            (std::vector<L>{{"abc", LineEnd::enter}, {"def", LineEnd::enter},
                            {"", LineEnd::enter}, {"ab", LineEnd::escape},
                            {"\b\x01" "cd", LineEnd::enter}, {"last", LineEnd::enter}}));
  EXPECT_EQ(console_->inputLinesTaken(), 5);
}

TEST_F(BatchFixture, AWholeLineIsNotCutAtAnyLength) {
  const std::string line(300 * 1024, 'v');  // several of the console's reads
  startFromFile(line + "\nnext\n");
  std::string read;
  EXPECT_EQ(console_->readWholeLine(read), LineEnd::enter);
  EXPECT_EQ(read, line);
  EXPECT_EQ(console_->readWholeLine(read), LineEnd::enter);
  EXPECT_EQ(read, "next");
}

TEST_F(BatchFixture, AnUnreadLineIsReadAgainAsLineOrAsKeys) {
  start("one\r\ntwo\nthree");
  std::string line;
  ASSERT_EQ(console_->readWholeLine(line), LineEnd::enter);
  console_->unreadLine();
  console_->unreadLine();  // once only
  EXPECT_EQ(console_->inputLinesTaken(), 0);
  // The CR comes back with the line, and the LF after it is still no line.
  EXPECT_EQ(console_->readWholeLine(line), LineEnd::enter);
  EXPECT_EQ(line, "one");
  EXPECT_EQ(console_->readWholeLine(line), LineEnd::enter);
  EXPECT_EQ(line, "two");
  console_->unreadLine();
  EXPECT_EQ(readAll(KeyWait::prompt, 4), (std::vector<KeyCode>{0x1474, 0x1177, 0x186F, 0x1C0D}));
  EXPECT_EQ(console_->inputLinesTaken(), 2);
  // A last line without its line end comes back without one.
  ASSERT_EQ(console_->readWholeLine(line), LineEnd::enter);
  console_->unreadLine();
  EXPECT_EQ(console_->inputLinesTaken(), 2);
  EXPECT_EQ(wholeLines(*console_), (std::vector<std::pair<std::string, LineEnd>>{
                                       {"three", LineEnd::enter}}));
  EXPECT_EQ(console_->readWholeLine(line), LineEnd::inputEnded);
}

// A line forgotten (a password) leaves none of its bytes in the console:
// not in the input buffer, not in the copy for unreadLine, which then puts
// nothing back; what comes after it is still read.  Lines that end with
// CR LF and with Esc, and one cut by the end of a read, alike.
TEST_F(BatchFixture, AForgottenLineLeavesNoByteBehind) {
  const std::string secret(200 * 1024, 's');  // over several reads
  const std::string inputs[] = {"hunter2\nnext\n", "hunter2\r\nnext\n", "hunter2\x1bnext\n",
                                secret + "hunter2\nnext\n"};
  for (const std::string& input : inputs) {
    SCOPED_TRACE(input.substr(0, 12));
    TearDown();
    startFromFile(input);
    std::string line;
    ASSERT_NE(console_->readWholeLine(line), LineEnd::inputEnded);
    ASSERT_EQ(line.find("hunter2"), line.size() - 7);
    ASSERT_NE(console_->heldInput().find("hunter2"), std::string::npos);
    console_->forgetLastLine();
    EXPECT_EQ(console_->heldInput().find("hunter2"), std::string::npos);
    EXPECT_EQ(console_->heldInput().find("ss"), std::string::npos);
    console_->unreadLine();
    ASSERT_EQ(console_->readWholeLine(line), LineEnd::enter);
    EXPECT_EQ(line, "next");
  }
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

// ---- Encodings ----

// What is in fd, until no writer holds it open.
std::string drain(int fd) {
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// A row of Chinese characters, one whose character is cut by a flush (as
// before a wait for input), and a failure copied to the diagnostics.
void writeChineseSession(BatchConsole& console) {
  console.write("\xD6\xD0\xCE\xC4 x\n");
  console.write("a\xD6");
  console.flush();
  console.write("\xD0\n");
  console.writeDiagnostic("line 6: \xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE: m.vor !\n");
}
const std::string kRawRows = "\xD6\xD0\xCE\xC4 x\na\xD6\xD0\n";
const std::string kUtf8Rows = "中文 x\na中\n";
const std::string kRawDiagnostic =
    "line 6: \xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE: m.vor !\n";
const std::string kUtf8Diagnostic = "line 6: 不能打开文件: m.vor !\n";

TEST(BatchEncoding, DiagnosticsFollowTheLocaleAndTheTranscriptOnlyAtATerminal) {
  struct Case {
    const char* what;
    BatchOptions options;
    bool oneStream;  // the transcript on the diagnostic stream itself
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"C locale, a pipe", {false, false}, false, kRawRows, kRawDiagnostic},
      {"C locale, a terminal", {false, true}, false, kRawRows, kRawDiagnostic},
      {"UTF-8, a pipe", {true, false}, false, kRawRows, kUtf8Diagnostic},
      {"UTF-8, a terminal", {true, true}, false, kUtf8Rows, kUtf8Diagnostic},
      {"UTF-8, all on standard error", {true, false}, true, "", kUtf8Rows + kUtf8Diagnostic},
      {"C locale, all on standard error", {false, false}, true, "", kRawRows + kRawDiagnostic},
  };
  for (const Case& c : cases) {
    int in[2], out[2], err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    ::close(in[1]);
    {
      BatchConsole console(in[0], c.oneStream ? err[1] : out[1], err[1], c.options);
      writeChineseSession(console);
    }
    ::close(out[1]);
    ::close(err[1]);
    EXPECT_EQ(drain(out[0]), c.out) << c.what;
    EXPECT_EQ(drain(err[0]), c.err) << c.what;
    for (int fd : {in[0], out[0], err[0]}) ::close(fd);
  }
}

// A pseudo-terminal in raw mode (no CR added before LF), and the locale set
// for the test and put back after it.
class BatchOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* all = std::getenv("LC_ALL");
    if (all != nullptr) savedAll_ = all;
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master_, 0);
    ASSERT_EQ(::grantpt(master_), 0);
    ASSERT_EQ(::unlockpt(master_), 0);
    terminal_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal_, 0);
    struct termios mode {};
    ASSERT_EQ(::tcgetattr(terminal_, &mode), 0);
    ::cfmakeraw(&mode);
    ASSERT_EQ(::tcsetattr(terminal_, TCSANOW, &mode), 0);
  }
  void TearDown() override {
    if (savedAll_) {
      ::setenv("LC_ALL", savedAll_->c_str(), 1);
    } else {
      ::unsetenv("LC_ALL");
    }
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
  }
  // What the terminal got, up to length bytes or until nothing more comes.
  std::string shown(std::size_t length) {
    std::string text;
    struct pollfd wanted {
      master_, POLLIN, 0
    };
    char buffer[256];
    while (text.size() < length && ::poll(&wanted, 1, 2000) > 0) {
      ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      text.append(buffer, static_cast<std::size_t>(n));
    }
    return text;
  }
  int master_ = -1;
  int terminal_ = -1;
  std::optional<std::string> savedAll_;
};

TEST_F(BatchOnTerminal, TheTranscriptIsConvertedInAUtf8Locale) {
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  for (const char* locale : {"C.UTF-8", "C"}) {
    ::setenv("LC_ALL", locale, 1);
    const bool utf8 = std::string(locale) == "C.UTF-8";
    const BatchOptions options = batchOptionsFromEnvironment(terminal_);
    EXPECT_EQ(options.utf8, utf8) << locale;
    EXPECT_TRUE(options.outputIsTerminal) << locale;
    EXPECT_FALSE(batchOptionsFromEnvironment(pipeEnds[1]).outputIsTerminal);
    {
      BatchConsole console(pipeEnds[0], terminal_);
      console.write("\xD6\xD0\xCE\xC4 x\n");
    }
    const std::string expected = utf8 ? "中文 x\n" : "\xD6\xD0\xCE\xC4 x\n";
    EXPECT_EQ(shown(expected.size()), expected) << locale;
  }
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

// ---- A transcript that cannot be written ----

// A batch console whose output is a pipe with no reader, as when the
// program's reader has gone: each write fails with EPIPE, SIGPIPE being
// ignored as the program ignores it.  The input is a pipe whose write end
// stays open, holding the given bytes.
class ReaderGone : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction ignore {};
    sigemptyset(&ignore.sa_mask);
    ignore.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous_), 0);
    int out[2];
    ASSERT_EQ(::pipe(in_), 0);
    ASSERT_EQ(::pipe(out), 0);
    ::close(out[0]);
    outFd_ = out[1];
    // A console that waited for input here would wait for ever: the alarm
    // ends the test instead.
    ::alarm(20);
  }
  void TearDown() override {
    ::alarm(0);
    console_.reset();
    for (int fd : {in_[0], in_[1], outFd_}) ::close(fd);
    ::sigaction(SIGPIPE, &previous_, nullptr);
  }
  void start(const std::string& input) {
    ASSERT_EQ(::write(in_[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
    console_ = std::make_unique<BatchConsole>(in_[0], outFd_);
  }

  int in_[2] = {-1, -1};
  int outFd_ = -1;
  struct sigaction previous_ {};
  std::unique_ptr<BatchConsole> console_;
};

TEST_F(ReaderGone, APromptThatCannotBeShownEndsTheInput) {
  start("");
  console_->write("\\>");
  // Nothing waits in the input: the prompt is written before the wait, and
  // when that fails there is no wait, the input has ended.
  EXPECT_EQ(console_->readKey(KeyWait::prompt), 0x2D00);
  EXPECT_EQ(console_->outputError(), EPIPE);
  EXPECT_EQ(console_->readKey(KeyWait::answer), 0x011B);
}

TEST_F(ReaderGone, AFullBufferThatCannotBeWrittenEndsTheInputThatWaits) {
  start("ver\n");
  EXPECT_EQ(console_->readKey(KeyWait::prompt), 0x2F76);  // 'v': the input holds "ver"
  // Rows enough to write out the buffer while a command runs.
  for (int row = 0; row < 2000; ++row) console_->write(std::string(70, 'r') + "\n");
  EXPECT_EQ(console_->outputError(), EPIPE);
  char out[8];
  EXPECT_EQ(console_->takeTypedRun(out, sizeof out).count, 0u);  // "er" is dropped
  EXPECT_EQ(console_->readKey(KeyWait::prompt), 0x2D00);
}

TEST_F(ReaderGone, ALineCutShortByAFailedWriteIsNotTaken) {
  start("put 1 hel");  // the rest of the line has not come yet
  console_->write("\\>");
  std::string line;
  EXPECT_EQ(console_->readWholeLine(line), LineEnd::inputEnded);
  EXPECT_EQ(console_->outputError(), EPIPE);
}

}  // namespace
}  // namespace tv::platform
