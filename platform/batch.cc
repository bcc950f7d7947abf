// BatchConsole: input bytes read in chunks and taken one key each, runs of
// typed characters taken in one step; rows go out as they end, without
// their trailing blanks, gathered in one buffer that is written whole.
#include "platform/batch.h"

#include "platform/posix.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/charset.h"
#include "platform/keyboard.h"
#include "platform/secret.h"
#include "platform/standard_output.h"

namespace tv::platform {

namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr std::size_t kOutputHigh = 64 * 1024;

bool inputWaiting(int fd) {
  struct pollfd probe {
    fd, POLLIN, 0
  };
  return ::poll(&probe, 1, 0) > 0;
}

static_assert(std::is_trivially_copyable_v<Cell>);

// The end of row's text from column from on, looking no further than end:
// the cells after it, trailing blanks, are left out.  Blanks are tested
// eight cells at a time where the cells' bytes allow it.
// REQUIRES: every cell of row from end on shows as blank.
std::size_t trimmedEnd(const Row& row, std::size_t from, std::size_t end) {
  end = std::max(end, from);
  if constexpr (sizeof(Cell) == 2 && std::endian::native == std::endian::little) {
    // Each cell is one 16-bit lane with its character in the low byte.
    constexpr std::uint64_t kCharBits = 0x00DF00DF00DF00DFu;
    while (end >= from + 8) {
      std::uint64_t lanes[2];
      std::memcpy(lanes, row.data() + (end - 8), sizeof lanes);
      if (((lanes[0] | lanes[1]) & kCharBits) != 0) break;
      end -= 8;
    }
  }
  while (end > from && showsBlank(row[end - 1])) --end;
  return end;
}

// The character bytes of four cells (one 64-bit lane, the first cell in the
// low bits) side by side in the low 32 bits.
std::uint64_t packChars(std::uint64_t lane) {
  std::uint64_t chars = lane & 0x00FF00FF00FF00FFu;
  chars = (chars | chars >> 8) & 0x0000FFFF0000FFFFu;
  return (chars | chars >> 16) & 0x00000000FFFFFFFFu;
}

// Bit 7 of every byte of word that is 0, nothing else.  No byte can carry
// into the next one: (byte & 0x7F) + 0x7F is at most 0xFE.
std::uint64_t zeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
  return ~(((word & kLow7) + kLow7) | word) & ~kLow7;
}

// Whether a byte is a key that types itself: every byte of 0x20 and above
// but 0x7F, which is Backspace.
bool typesItself(std::uint8_t byte) { return byte >= 0x20 && byte != 0x7F; }

// Whether all eight bytes of word type themselves.  The lowest byte that is
// below 0x20, or is 0x7F, sets its high bit in control or in del (borrows
// may set bits above it as well, never in a word without such a byte).
bool allTypeThemselves(std::uint64_t word) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHigh = 0x8080808080808080u;
  const std::uint64_t control = (word - 0x20 * kOnes) & ~word & kHigh;
  const std::uint64_t notDel = word ^ (0x7F * kOnes);
  const std::uint64_t del = (notDel - kOnes) & ~notDel & kHigh;
  return (control | del) == 0;
}

// Appends [start, stop) to line.  A line that must grow for it leaves no
// copy of its bytes in the buffer it gives up: the line may be a password.
void appendWiping(std::string& line, const char* start, const char* stop) {
  const std::size_t needed = line.size() + static_cast<std::size_t>(stop - start);
  if (needed > line.capacity()) {
    std::string grown;
    grown.reserve(std::max(needed, 2 * line.capacity()));
    grown = line;
    wipeString(line);
    line.swap(grown);
  }
  line.append(start, stop);
}

}  // namespace

BatchOptions batchOptionsFromEnvironment(int outFd) {
  return BatchOptions{localeIsUtf8(), ::isatty(outFd) != 0};
}

BatchConsole::BatchConsole(int inFd, int outFd, int errFd)
    : BatchConsole(inFd, outFd, errFd, batchOptionsFromEnvironment(outFd)) {}

BatchConsole::BatchConsole(int inFd, int outFd, int errFd, const BatchOptions& options)
    : Console(TextScreen::Mode::endless),
      inFd_(inFd),
      outFd_(outFd),
      errFd_(errFd),
      utf8_(options.utf8 ? std::make_unique<Utf8Output>() : nullptr),
      utf8Transcript_(options.utf8 && (options.outputIsTerminal || outFd == errFd)) {
  screen_.setListener(this);
}

BatchConsole::~BatchConsole() {
  const Row& current = screen_.row(screen_.cursor().row);
  bool hasText = !TextScreen::rowText(current).empty();
  emitRest(current, false);
  if (hasText) {
    *outputEnd(1) = '\n';
    ++outputLength_;
  }
  writeOut();
  endTranscript();
}

KeyCode BatchConsole::readKey(KeyWait wait) {
  for (;;) {
    if (quitRequested()) endInput();
    if (inputPos_ == input_.size() && !fillInput()) {
      shiftFlags_ = 0;
      switch (wait) {
        case KeyWait::prompt: return 0x2D00;  // Alt-X: the program ends as on Alt-X
        case KeyWait::answer: return 0x011B;  // Esc
        case KeyWait::anyKey: return 0;
      }
      return 0;
    }
    KeyCode key = 0;
    if (takeBufferedByte(key)) return key;
  }
}

LineEnd BatchConsole::readWholeLine(std::string& line) {
  line.clear();
  // The LF of a CR LF whose CR ended the last line or key is no line of its own.
  bool skipLf = lastWasCr_;
  lastWasCr_ = false;
  for (;;) {
    if (quitRequested()) endInput();
    if (inputPos_ == input_.size() && !fillInput()) {
      // A line cut short by a failed write is not run: nobody would see it.
      // No line taken, none to put back.
      if (line.empty() || outputError_ != 0) {
        lastLineBack_ = true;
        return LineEnd::inputEnded;
      }
      lastLine_ = line;
      lastLineEnd_ = 0;
      lastLineBack_ = false;
      ++linesTaken_;
      return LineEnd::enter;
    }
    if (skipLf) {
      skipLf = false;
      if (input_[inputPos_] == '\n') ++inputPos_;
      continue;
    }
    const char* start = input_.data() + inputPos_;
    const char* end = input_.data() + input_.size();
    const char* stop = std::find_if(start, end, [](char c) {
      return c == '\n' || c == '\r' || c == static_cast<char>(0x1B);
    });
    appendWiping(line, start, stop);
    inputPos_ += static_cast<std::size_t>(stop - start);
    if (stop == end) continue;
    const char ended = *stop;
    ++inputPos_;
    lastLine_ = line;
    lastLineEnd_ = ended;
    lastLineBack_ = false;
    if (ended == static_cast<char>(0x1B)) return LineEnd::escape;
    ++linesTaken_;
    lastWasCr_ = ended == '\r';
    return LineEnd::enter;
  }
}

void BatchConsole::unreadLine() {
  if (lastLineBack_) return;
  lastLineBack_ = true;
  std::string again = std::move(lastLine_);
  lastLine_.clear();
  if (lastLineEnd_ != 0) again += lastLineEnd_;
  if (lastLineEnd_ != static_cast<char>(0x1B)) --linesTaken_;
  // A CR that was the line's end comes back with the line, and the LF that
  // may follow it is skipped after it again.
  lastWasCr_ = false;
  again.append(input_, inputPos_, std::string::npos);
  wipeString(input_);
  input_ = std::move(again);
  inputPos_ = 0;
}

void BatchConsole::forgetLastLine() {
  wipeString(lastLine_);
  lastLineEnd_ = 0;
  lastLineBack_ = true;
  // The bytes taken so far, the line's among them; a line begun in an
  // earlier read was wiped when that read's buffer was emptied for the next.
  wipeBytes(input_.data(), inputPos_);
}

bool BatchConsole::takeBufferedByte(KeyCode& key) {
  auto byte = static_cast<std::uint8_t>(input_[inputPos_++]);
  bool afterCr = lastWasCr_;
  lastWasCr_ = byte == '\r';
  if (byte == '\n' && afterCr) return false;
  shiftFlags_ = 0;
  key = keyForByte(byte);
  if (byte == '\n' || byte == '\r') ++linesTaken_;
  return true;
}

TypedRun BatchConsole::takeTypedRun(char* out, std::size_t limit) {
  // A quit that was asked for drops the input at the next readKey.
  if (quitRequested()) return {};
  // The LF of a CR LF whose CR was the last key is no key of its own.
  if (lastWasCr_ && inputPos_ < input_.size() && input_[inputPos_] == '\n') {
    ++inputPos_;
    lastWasCr_ = false;
  }
  const std::size_t available = std::min(limit, input_.size() - inputPos_);
  const char* bytes = input_.data() + inputPos_;
  std::size_t taken = 0;
  if constexpr (std::endian::native == std::endian::little) {
    // Eight bytes at a time while all of them type themselves.
    while (taken + 8 <= available) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes + taken, sizeof word);
      if (!allTypeThemselves(word)) break;
      std::memcpy(out + taken, &word, sizeof word);
      taken += 8;
    }
  }
  while (taken < available && typesItself(static_cast<std::uint8_t>(bytes[taken]))) {
    out[taken] = bytes[taken];
    ++taken;
  }
  TypedRun run;
  run.count = taken;
  if (taken > 0) {
    inputPos_ += taken;
    lastWasCr_ = false;
    shiftFlags_ = 0;
  }
  while (inputPos_ < input_.size()) {
    if (takeBufferedByte(run.next)) break;
  }
  return run;
}

bool BatchConsole::fillInput() {
  if (inputEnded_) return false;
  // The bytes of the last read are wiped, not only dropped: a password may
  // be among them.
  wipeString(input_);
  inputPos_ = 0;
  // Nothing buffered: show the row so far before we may wait, and wait so
  // that a quit signal ends the wait even when it comes just before it.
  if (!inputWaiting(inFd_)) {
    flush();
    if (inputEnded_) return false;  // the output failed
    struct pollfd wanted = {inFd_, POLLIN, 0};
    while (pollUnlessQuit(&wanted, 1, -1) < 0) {
      if (errno != EINTR || quitRequested()) break;
    }
    if (quitRequested()) {
      endInput();
      return false;
    }
  }
  input_.resize(kReadChunk);
  for (;;) {
    ssize_t n = ::read(inFd_, input_.data(), input_.size());
    if (n < 0 && errno == EINTR && !quitRequested()) continue;
    if (n <= 0) {
      input_.clear();
      inputEnded_ = true;
      return false;
    }
    input_.resize(static_cast<std::size_t>(n));
    return true;
  }
}

void BatchConsole::endInput() {
  wipeString(input_);
  inputPos_ = 0;
  inputEnded_ = true;
}

bool BatchConsole::inputPending() {
  return inputPos_ < input_.size() || inputEnded_ || inputWaiting(inFd_);
}

void BatchConsole::rowEnded(const Row& row) {
  emitRest(row, true);
  shown_ = 0;
  if (outputLength_ >= kOutputHigh) writeOut();
}

char* BatchConsole::outputEnd(std::size_t room) {
  if (output_.size() - outputLength_ < room) growOutput(room);
  return output_.data() + outputLength_;
}

void BatchConsole::growOutput(std::size_t room) {
  output_.resize(std::max({outputLength_ + room, 2 * output_.size(),
                           kOutputHigh + static_cast<std::size_t>(kScreenColumns)}));
}

void BatchConsole::emitRest(const Row& row, bool ended) {
  const std::size_t end = trimmedEnd(row, shown_, std::min(row.size(), screen_.inkEnd(row)));
  if (end == shown_ && !ended) return;
  // Room for the text, for what a last block of eight may write past it,
  // and for the newline.
  char* out = outputEnd(end - shown_ + 9);
  const Cell* cells = row.data();
  const std::size_t size = row.size();
  std::size_t i = shown_;
  if constexpr (sizeof(Cell) == 2 && std::endian::native == std::endian::little) {
    // Eight cells at a time, their characters side by side and each 0 made
    // a blank (0x80 >> 2 is 0x20).  The last block may reach past the
    // text's end as long as the row has the cells: what it writes there is
    // taken back.
    for (; i < end && i + 8 <= size; i += 8) {
      std::uint64_t lanes[2];
      std::memcpy(lanes, cells + i, sizeof lanes);
      std::uint64_t text = packChars(lanes[0]) | packChars(lanes[1]) << 32;
      text |= zeroBytes(text) >> 2;
      std::memcpy(out, &text, sizeof text);
      out += sizeof text;
    }
    if (i > end) {
      out -= i - end;
      i = end;
    }
  }
  for (; i < end; ++i) *out++ = cells[i].ch == 0 ? ' ' : static_cast<char>(cells[i].ch);
  if (ended) *out++ = '\n';
  outputLength_ = static_cast<std::size_t>(out - output_.data());
  shown_ = end;
}

void BatchConsole::flush() {
  emitRest(screen_.row(screen_.cursor().row), false);
  writeOut();
}

namespace {

// Writes all of text to fd.  Returns 0, or the errno of the write that
// failed (EIO for one that took nothing); the rest is then not written.
int writeAll(int fd, const char* text, std::size_t length) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t n = ::write(fd, text + done, length - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno != 0 ? errno : EIO;
    if (n == 0) return EIO;
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

}  // namespace

void BatchConsole::writeOut() {
  // After a failed write nothing more is written: the reader has gone or
  // the disk is full, and a transcript with holes in it helps no one.  The
  // input ends with it, so that the program ends as at the end of its
  // input, closing the container, instead of running commands whose
  // output nobody sees.
  if (outputError_ == 0 && outputLength_ > 0) {
    std::string_view text(output_.data(), outputLength_);
    if (utf8Transcript_) text = utf8_->piece(text);
    outputError_ = writeAll(outFd_, text.data(), text.size());
    if (outputError_ != 0) {
      if (outFd_ == STDOUT_FILENO) noteOutputError(outputError_);
      endInput();
    }
  }
  outputLength_ = 0;
}

void BatchConsole::endTranscript() {
  if (!utf8Transcript_ || outputError_ != 0) return;
  const std::string_view rest = utf8_->end();
  outputError_ = writeAll(outFd_, rest.data(), rest.size());
  if (outputError_ != 0 && outFd_ == STDOUT_FILENO) noteOutputError(outputError_);
}

void BatchConsole::writeDiagnostic(std::string_view text) {
  flush();
  if (utf8_ != nullptr) text = utf8_->whole(text);
  (void)writeAll(errFd_, text.data(), text.size());
}

}  // namespace tv::platform
