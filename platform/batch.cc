#include "platform/batch.h"

#include "platform/posix.h"

#include <poll.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "platform/keyboard.h"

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

// A cell shows as blank when its character is ' ' or 0: the character
// byte ORed with 0x20 is 0x20.
bool blankCell(const Cell& cell) { return (cell.ch | 0x20) == 0x20; }

// The end of row's text from column from on: the cells after it, trailing
// blanks, are left out.  A row is mostly blanks, so they are tested four
// cells at a time where the cells' bytes allow it.
std::size_t trimmedEnd(const Row& row, std::size_t from) {
  std::size_t end = row.size();
  if constexpr (sizeof(Cell) == 2 && std::endian::native == std::endian::little) {
    // Each cell is one 16-bit lane with its character in the low byte.
    constexpr std::uint64_t kCharBits = 0x00DF00DF00DF00DFu;
    while (end >= from + 4) {
      std::uint64_t lanes = 0;
      std::memcpy(&lanes, row.data() + (end - 4), sizeof lanes);
      if ((lanes & kCharBits) != 0) break;
      end -= 4;
    }
  }
  while (end > from && blankCell(row[end - 1])) --end;
  return end;
}

}  // namespace

BatchConsole::BatchConsole(int inFd, int outFd)
    : Console(TextScreen::Mode::endless), inFd_(inFd), outFd_(outFd) {
  screen_.setListener(this);
}

BatchConsole::~BatchConsole() {
  const Row& current = screen_.row(screen_.cursor().row);
  bool hasText = !TextScreen::rowText(current).empty();
  emitRest(current);
  if (hasText) output_ += '\n';
  writeOut();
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
    auto byte = static_cast<std::uint8_t>(input_[inputPos_++]);
    bool afterCr = lastWasCr_;
    lastWasCr_ = byte == '\r';
    if (byte == '\n' && afterCr) continue;
    shiftFlags_ = 0;
    return keyForByte(byte);
  }
}

bool BatchConsole::fillInput() {
  if (inputEnded_) return false;
  input_.clear();
  inputPos_ = 0;
  // Nothing buffered: show the row so far before we may wait, and wait so
  // that a quit signal ends the wait even when it comes just before it.
  if (!inputWaiting(inFd_)) {
    flush();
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
  input_.clear();
  inputPos_ = 0;
  inputEnded_ = true;
}

bool BatchConsole::inputPending() {
  return inputPos_ < input_.size() || inputEnded_ || inputWaiting(inFd_);
}

void BatchConsole::rowEnded(const Row& row) {
  emitRest(row);
  output_ += '\n';
  shown_ = 0;
  if (output_.size() >= kOutputHigh) writeOut();
}

void BatchConsole::emitRest(const Row& row) {
  std::size_t end = trimmedEnd(row, shown_);
  if (end <= shown_) return;
  const std::size_t at = output_.size();
  output_.resize(at + (end - shown_));
  char* out = output_.data() + at;
  for (std::size_t i = shown_; i < end; ++i) {
    *out++ = row[i].ch == 0 ? ' ' : static_cast<char>(row[i].ch);
  }
  shown_ = end;
}

void BatchConsole::flush() {
  emitRest(screen_.row(screen_.cursor().row));
  writeOut();
}

void BatchConsole::writeOut() {
  std::size_t done = 0;
  while (done < output_.size()) {
    ssize_t n = ::write(outFd_, output_.data() + done, output_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // nowhere to write the transcript: drop it
    done += static_cast<std::size_t>(n);
  }
  output_.clear();
}

}  // namespace tv::platform
