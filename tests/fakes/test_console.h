// TestConsole: the console back end for tests.
//
// Tests queue keys (each with the shift flags that go with it) and read back
// the cell grid, the cursor and the transcript.  The screen is the PC's 80 x
// 25 grid; the transcript holds each row as it ended, trailing blanks
// trimmed, one per line, as the batch back end would print it.  When the
// queue runs dry the console answers like batch input at its end.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "platform/console.h"

namespace tv::testing {

class TestConsole : public platform::Console, private platform::RowListener {
 public:
  TestConsole();

  // Queues one key with its shift flags.
  void pressKey(KeyCode key, std::uint8_t shift = 0);
  // Queues the keys that type a text, one byte per key, as batch input does.
  void type(std::string_view text);
  std::size_t pendingKeys() const { return keys_.size(); }

  // Hands the queued keys over as whole lines, as the batch back end does
  // (the keys' characters up to Enter or Esc), instead of key by key only.
  void handOverWholeLines(bool whole) { wholeLines_ = whole; }
  bool readsWholeLines() const override { return wholeLines_; }
  platform::LineEnd readWholeLine(std::string& line) override;
  void unreadLine() override;

  KeyCode readKey(platform::KeyWait wait) override;
  // What went to the diagnostic stream, kept in its order.
  void writeDiagnostic(std::string_view text) override { diagnostics_ += text; }
  const std::string& diagnostics() const { return diagnostics_; }
  // The next key queued comes after a pause: until it is read, no key is
  // waiting (inputPending is false), as when a person stops typing.
  void pressPause() { nextAfterPause_ = true; }
  bool inputPending() override { return !keys_.empty() && !keys_.front().afterPause; }
  // How many keys were read after the queue had run dry.
  int readsPastEnd() const { return readsPastEnd_; }
  // The bell is counted.
  void bell() override { ++bells_; }
  int bells() const { return bells_; }

  // Ctrl-C typed while the program runs work that reads no keys: from the
  // ask'th call of interruptTyped on (counting from the next), it answers
  // true, until the next readKey, as the terminal does.
  void typeCtrlCAtAsk(int ask) { interruptAt_ = interruptAsks_ + ask; }
  bool interruptTyped() override;
  // The calls of interruptTyped so far.
  int interruptAsks() const { return interruptAsks_; }

  // The rows ended so far, then the current row up to its last non-blank.
  std::string transcript() const;
  // The text of one screen row (1-based), trailing blanks trimmed.
  std::string rowText(int row) const;
  // The attribute of a cell (0-based column, 1-based row).
  std::uint8_t attrAt(int column, int row) const { return cellAt(column, row).attr; }

 private:
  struct QueuedKey {
    KeyCode key;
    std::uint8_t shift;
    bool afterPause = false;
  };
  void rowEnded(const platform::Row& row) override;

  std::deque<QueuedKey> keys_;
  bool wholeLines_ = false;
  std::string diagnostics_;
  std::deque<QueuedKey> lastLine_;  // the keys readWholeLine took last
  std::string ended_;
  int readsPastEnd_ = 0;
  int bells_ = 0;
  bool nextAfterPause_ = false;
  int interruptAsks_ = 0;
  int interruptAt_ = 0;  // the ask that finds the Ctrl-C; 0: none typed
  bool interrupted_ = false;
};

}  // namespace tv::testing
