// The console: keyboard, text screen and console stream in one seam.
//
// The program sees an 80 x 25 screen of cells (character byte and colour
// attribute) with a cursor, a stream that writes text at the cursor, and a
// keyboard that delivers PC BIOS key codes with the shift flags that went with
// them.  Back ends (terminal, batch, test) differ only in where keys come from
// and how the screen model reaches the outside; the model itself is shared
// (TextScreen).  Nothing above platform/ touches a terminal directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/screen.h"

namespace tv {

// One key press as the PC keyboard BIOS reports it: scan code in the high
// byte, character code in the low byte (0 for keys without a character).
using KeyCode = std::uint16_t;

}  // namespace tv

namespace tv::platform {

// Shift flags as the BIOS keeps them; a terminal never reports modifiers
// alone, so back ends synthesise them for each key read.
inline constexpr std::uint8_t kShiftRight = 0x01;
inline constexpr std::uint8_t kShiftLeft = 0x02;
inline constexpr std::uint8_t kShiftCtrl = 0x04;
inline constexpr std::uint8_t kShiftAlt = 0x08;

// What the program is waiting for when it reads a key.  Back ends without a
// person behind them (batch input that has ended) answer each kind
// differently: a prompt gets Alt-X, a question gets Esc, a pause returns.
enum class KeyWait {
  prompt,  // line editing
  answer,  // a y/n/Esc question
  anyKey,  // "press any key"
};

// How a line that a back end hands over whole ended.
enum class LineEnd {
  enter,       // a line end (LF, CR or CR LF), or the end of the input after some bytes
  escape,      // Esc: the line is abandoned
  inputEnded,  // the input ended before any byte of the line
};

// What Console::takeTypedRun took: count characters, then the key next.
struct TypedRun {
  std::size_t count = 0;  // characters put in out
  KeyCode next = 0;       // the key after them, or 0 when none was waiting
};

class Console {
 public:
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  virtual ~Console() = default;

  // Waits for one key and returns its KeyCode; shiftFlags() then tells the
  // shift state that went with it.  When input has ended for good, returns
  // KEY_ALT_X for a prompt, KEY_ESC for an answer and 0 for anyKey.
  virtual KeyCode readKey(KeyWait wait) = 0;
  std::uint8_t shiftFlags() const { return shiftFlags_; }

  // True for a back end whose keys are the bytes of a stream, with nobody
  // pressing them one at a time: it hands over lines whole (readWholeLine),
  // and a question reads its answer as a line.
  virtual bool readsWholeLines() const { return false; }
  // Takes the bytes up to the next line end or Esc, as they came (Backspace
  // and other control bytes included), the end itself left out; counts
  // the line among inputLinesTaken.  A last line that the input ends
  // without a line end still comes as LineEnd::enter.
  // REQUIRES: readsWholeLines().
  virtual LineEnd readWholeLine(std::string& line) {
    line.clear();
    return LineEnd::inputEnded;
  }
  // Puts the line that readWholeLine took last back in front of the input,
  // with its end, so that the next read takes it again; the count of lines
  // taken goes back with it.  Nothing happens when that line was put back
  // already or no line was taken.
  virtual void unreadLine() {}
  // Wipes what the back end still keeps of the line just read (by
  // readWholeLine, or key by key): its copy for unreadLine, the input bytes
  // already taken, the room its buffers had them in.  Input not yet taken
  // stays.  Asked after a password is read; that line can then not be put
  // back.  Nothing to do by default.
  virtual void forgetLastLine() {}

  // Takes keys that are already waiting in one step instead of a readKey
  // each: as long as the next key types a character of 0x20 or above and
  // comes with no shift flags, it is taken and its character put in out, up
  // to limit keys.  The key after that run is taken too when it is already
  // waiting, whatever it is, and handed back as next (its shift flags are
  // then what shiftFlags() tells); next is 0 when no key was left waiting.
  // It never waits and never reads further input.  The keys taken are gone
  // from the input just as if readKey had returned them one by one, and
  // shiftFlags() is 0 after a run with no next key.  out is written only
  // where a taken character goes.  The default takes nothing: a back end
  // that does not override it delivers every key through readKey.
  // REQUIRES: out holds limit bytes.
  virtual TypedRun takeTypedRun(char* /*out*/, std::size_t /*limit*/) { return {}; }

  // The cursor, 1-based column and row.
  CursorPos cursor() const { return screen_.cursor(); }
  void setCursor(CursorPos pos) { screen_.setCursor(pos); }

  // Writes cells straight into the screen without moving the cursor.
  // column is 0-based, row 1-based.  A run longer than the rest of the row
  // continues on the next row (in batch mode the row grows instead).
  void putCells(int column, int row, std::span<const Cell> cells) {
    screen_.putCells(column, row, cells);
  }
  // The same as putCells with a run of cells that show the characters of
  // text in attribute, followed by fillCount copies of fill.
  void putText(int column, int row, std::string_view text, std::uint8_t attribute,
               std::size_t fillCount, Cell fill) {
    screen_.putText(column, row, text, attribute, fillCount, fill);
  }
  Cell cellAt(int column, int row) const { return screen_.cellAt(column, row); }

  // Writes text at the cursor.  Each character takes the attribute that its
  // cell already has.  '\n' starts the next row.
  void write(std::string_view text) { screen_.write(text); }
  // Writes PC line-drawing characters (code page 437 bytes: 0xB3 a bar,
  // 0xC0 a corner, 0xC3 a branch, 0xC4 a dash) as write does where the
  // back end can show them, and as their ASCII stand-ins ('|', '`', '|',
  // '-') elsewhere: in batch, and at a terminal that is not UTF-8.
  void writeLineDrawing(std::string_view pcBytes);
  // True when writeLineDrawing shows the PC characters themselves.
  virtual bool showsLineDrawing() const { return false; }
  void newline() { screen_.newline(); }
  // Sounds the bell: a key that has no meaning where it was pressed.  The
  // screen model does not change.  A back end without a person in front of
  // it does nothing.
  virtual void bell() {}

  // Brings what the screen shows so far to the outside (terminal, pipe).  The
  // back ends call it themselves before they wait for input; the program
  // calls it before it ends.
  virtual void flush() {}

  // True when a key can be read without waiting: it has been read ahead
  // already, or the input holds bytes, or the input has ended (a read then
  // returns at once).  False by default, when the back end cannot tell.
  virtual bool inputPending() { return false; }

  // True when the person at the keyboard has typed Ctrl-C since the program
  // last waited for a key (readKey): asked between the steps of work that
  // reads no keys meanwhile (platform::stopRequested), which then stops.
  // That Ctrl-C is no key: it is taken out of the input, and every other
  // key typed meanwhile stays there, in its order, for the reads to come.
  // The answer stays true until the next readKey.  False by default: in
  // batch a Ctrl-C byte is a key like any other.
  virtual bool interruptTyped() { return false; }

  // Writes text to the diagnostic stream (standard error), after what the
  // screen shows so far has gone out, so that the two keep their order when
  // they go to the same place.  A back end with a person in front of it has
  // no such stream and drops the text.
  virtual void writeDiagnostic(std::string_view /*text*/) {}

  // The input lines taken so far: the Enter keys read.  0 for a back end
  // that does not count them.
  virtual std::int64_t inputLinesTaken() const { return 0; }

  const TextScreen& screen() const { return screen_; }

 protected:
  explicit Console(TextScreen::Mode mode) : screen_(mode) {}
  TextScreen screen_;
  std::uint8_t shiftFlags_ = 0;
};

}  // namespace tv::platform
