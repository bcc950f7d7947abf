/*
 * Plays a queue of keys to the program and collects the rows it prints. Keys leave the queue one
 * at a time through readKey() or up to a line end through readWholeLine(). As the screen's
 * listener, the console receives each row as it ends, and transcript() adds the row the cursor is
 * on.
 */
#include "tests/fakes/test_console.h"

#include "platform/keyboard.h"

namespace tv::testing {

TestConsole::TestConsole() : Console(platform::TextScreen::Mode::wrap) {
  screen_.setListener(this);
}

void TestConsole::pressKey(KeyCode key, std::uint8_t shift) {
  // A pause belongs to the one key queued after it, so the flag is used up here.
  keys_.push_back({key, shift, nextAfterPause_});
  nextAfterPause_ = false;
}

void TestConsole::type(std::string_view text) {
  for (char c : text) pressKey(platform::keyForByte(static_cast<std::uint8_t>(c)));
}

KeyCode TestConsole::readKey(platform::KeyWait wait) {
  // Reading a key ends a Ctrl-C that interruptTyped() was reporting.
  interrupted_ = false;
  if (keys_.empty()) {
    ++readsPastEnd_;
    shiftFlags_ = 0;
    switch (wait) {
      case platform::KeyWait::prompt: return 0x2D00;  // Alt-X
      case platform::KeyWait::answer: return 0x011B;  // Esc
      case platform::KeyWait::anyKey: return 0;
    }
    return 0;
  }
  QueuedKey next = keys_.front();
  keys_.pop_front();
  shiftFlags_ = next.shift;
  return next.key;
}

platform::LineEnd TestConsole::readWholeLine(std::string& line) {
  line.clear();
  lastLine_.clear();
  if (keys_.empty()) return platform::LineEnd::inputEnded;
  while (!keys_.empty()) {
    const QueuedKey next = keys_.front();
    keys_.pop_front();
    lastLine_.push_back(next);
    if (next.key == 0x1C0D) return platform::LineEnd::enter;
    if (next.key == 0x011B) return platform::LineEnd::escape;
    line += static_cast<char>(next.key & 0xFF);
  }
  // Keys that run out in mid-line count as a finished line; only a queue empty from the start
  // reports inputEnded.
  return platform::LineEnd::enter;
}

void TestConsole::unreadLine() {
  // The keys go back in front in their old order, the ending Enter or Esc included.
  keys_.insert(keys_.begin(), lastLine_.begin(), lastLine_.end());
  lastLine_.clear();
}

// After 5 asks, typeCtrlCAtAsk(2) sets interruptAt_ to 7: the seventh ask turns true and clears
// the plan, and interrupted_ keeps later asks true.
bool TestConsole::interruptTyped() {
  ++interruptAsks_;
  if (interruptAt_ != 0 && interruptAsks_ >= interruptAt_) {
    interruptAt_ = 0;
    interrupted_ = true;
  }
  return interrupted_;
}

void TestConsole::rowEnded(const platform::Row& row) {
  ended_ += platform::TextScreen::rowText(row);
  ended_ += '\n';
}

std::string TestConsole::transcript() const {
  return ended_ + platform::TextScreen::rowText(screen_.row(cursor().row));
}

std::string TestConsole::rowText(int row) const {
  return platform::TextScreen::rowText(screen_.row(row));
}

}  // namespace tv::testing
