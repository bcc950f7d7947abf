// The terminal key decoder: single bytes through the keyboard tables, Esc
// sequences of xterm, tmux/screen, the Linux console and rxvt through one
// table of sequence forms, and UTF-8 characters delimited for the caller.
// Modified keys pick their BIOS column Alt > Ctrl > Shift, as the keyboard
// BIOS does, and report the modifiers in the shift flags.
#include "platform/keydecode.h"

#include <cassert>
#include <string_view>

#include "platform/keyboard.h"

namespace tv::platform {

namespace {

constexpr std::uint8_t kEsc = 0x1B;

// ---------------------------------------------------------------------------
// The keys that arrive as sequences, with their BIOS codes by column.

// clang-format off
enum Key : std::uint8_t {
  kUp, kDown, kRight, kLeft, kHome, kEnd, kPageUp, kPageDown, kInsert, kDelete,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12,
  kTab, kEnter,
  // The keypad in application mode.  A terminal seldom reports modifiers
  // with these, so every column holds the key's plain code.
  kPadStar, kPadPlus, kPadComma, kPadMinus, kPadPoint, kPadSlash,
  kPad0, kPad1, kPad2, kPad3, kPad4, kPad5, kPad6, kPad7, kPad8, kPad9,
};
// clang-format on

struct Columns {
  KeyCode normal, shift, ctrl, alt;
};

constexpr Columns same(KeyCode code) { return {code, code, code, code}; }

// Indexed by Key.  The grey cursor keys keep their code with Shift; the
// program reads the shift flags to tell them apart.
constexpr Columns kColumns[] = {
    {0x4800, 0x4800, 0x8D00, 0x9800},  // Up
    {0x5000, 0x5000, 0x9100, 0xA000},  // Down
    {0x4D00, 0x4D00, 0x7400, 0x9D00},  // Right
    {0x4B00, 0x4B00, 0x7300, 0x9B00},  // Left
    {0x4700, 0x4700, 0x7700, 0x9700},  // Home
    {0x4F00, 0x4F00, 0x7500, 0x9F00},  // End
    {0x4900, 0x4900, 0x8400, 0x9900},  // PgUp
    {0x5100, 0x5100, 0x7600, 0xA100},  // PgDn
    {0x5200, 0x5200, 0x9200, 0xA200},  // Ins
    {0x5300, 0x5300, 0x9300, 0xA300},  // Del
    {0x3B00, 0x5400, 0x5E00, 0x6800},  // F1
    {0x3C00, 0x5500, 0x5F00, 0x6900},  // F2
    {0x3D00, 0x5600, 0x6000, 0x6A00},  // F3
    {0x3E00, 0x5700, 0x6100, 0x6B00},  // F4
    {0x3F00, 0x5800, 0x6200, 0x6C00},  // F5
    {0x4000, 0x5900, 0x6300, 0x6D00},  // F6
    {0x4100, 0x5A00, 0x6400, 0x6E00},  // F7
    {0x4200, 0x5B00, 0x6500, 0x6F00},  // F8
    {0x4300, 0x5C00, 0x6600, 0x7000},  // F9
    {0x4400, 0x5D00, 0x6700, 0x7100},  // F10
    {0x8500, 0x8700, 0x8900, 0x8B00},  // F11
    {0x8600, 0x8800, 0x8A00, 0x8C00},  // F12
    {0x0F09, 0x0F00, 0x9400, 0xA500},  // Tab
    {0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},  // Enter
    same(0x372A),                      // keypad *
    same(0x4E2B),                      // keypad +
    same(0x332C),                      // keypad , (typed as the comma key)
    same(0x4A2D),                      // keypad -
    same(0x532E),                      // keypad .
    same(0x352F),                      // keypad /
    same(0x5230),                      // keypad 0
    same(0x4F31),                      // keypad 1
    same(0x5032),                      // keypad 2
    same(0x5133),                      // keypad 3
    same(0x4B34),                      // keypad 4
    same(0x4C35),                      // keypad 5
    same(0x4D36),                      // keypad 6
    same(0x4737),                      // keypad 7
    same(0x4838),                      // keypad 8
    same(0x4939),                      // keypad 9
};
static_assert(sizeof(kColumns) / sizeof(kColumns[0]) == kPad9 + 1);

KeyCode columnFor(Key key, std::uint8_t mods) {
  const Columns& c = kColumns[key];
  if (mods & kShiftAlt) return c.alt;
  if (mods & kShiftCtrl) return c.ctrl;
  if (mods & kShiftLeft) return c.shift;
  return c.normal;
}

// ---------------------------------------------------------------------------
// The sequence forms terminals send for those keys.
//
//   csi          := ESC '[' params final    final: a letter
//   ss3          := ESC 'O' params final
//   tilde        := ESC '[' number (';' mod)? '~'   rxvt also ends it with '$' '^' '@'
//   linuxConsole := ESC '[' '[' final       the Linux console's F1-F5
//
// A modifier parameter (`ESC [ 1;5D`, `ESC [ 3;2~`, the old `ESC O 2P`) adds
// to the modifiers a form implies (rxvt's shifted arrows `ESC [ a`).

enum class Form : std::uint8_t { csi, ss3, tilde, linuxConsole };

struct Sequence {
  Form form;
  std::uint8_t code;  // the final byte, or for tilde the number
  Key key;
  std::uint8_t mods;  // modifiers the form itself implies
};

constexpr Sequence kSequences[] = {
    // Cursor keys: xterm normal mode, tmux, screen, Linux console, rxvt.
    {Form::csi, 'A', kUp, 0},
    {Form::csi, 'B', kDown, 0},
    {Form::csi, 'C', kRight, 0},
    {Form::csi, 'D', kLeft, 0},
    {Form::csi, 'H', kHome, 0},
    {Form::csi, 'F', kEnd, 0},
    // xterm application cursor mode, rxvt.
    {Form::ss3, 'A', kUp, 0},
    {Form::ss3, 'B', kDown, 0},
    {Form::ss3, 'C', kRight, 0},
    {Form::ss3, 'D', kLeft, 0},
    {Form::ss3, 'H', kHome, 0},
    {Form::ss3, 'F', kEnd, 0},
    // rxvt: Shift arrows on CSI, Ctrl arrows on SS3.
    {Form::csi, 'a', kUp, kShiftLeft},
    {Form::csi, 'b', kDown, kShiftLeft},
    {Form::csi, 'c', kRight, kShiftLeft},
    {Form::csi, 'd', kLeft, kShiftLeft},
    {Form::ss3, 'a', kUp, kShiftCtrl},
    {Form::ss3, 'b', kDown, kShiftCtrl},
    {Form::ss3, 'c', kRight, kShiftCtrl},
    {Form::ss3, 'd', kLeft, kShiftCtrl},
    // F1-F4: SS3 unmodified, CSI 1;m with a modifier.
    {Form::ss3, 'P', kF1, 0},
    {Form::ss3, 'Q', kF2, 0},
    {Form::ss3, 'R', kF3, 0},
    {Form::ss3, 'S', kF4, 0},
    {Form::csi, 'P', kF1, 0},
    {Form::csi, 'Q', kF2, 0},
    {Form::csi, 'R', kF3, 0},
    {Form::csi, 'S', kF4, 0},
    {Form::csi, 'Z', kTab, kShiftLeft},  // back tab
    // The Linux console's F1-F5.
    {Form::linuxConsole, 'A', kF1, 0},
    {Form::linuxConsole, 'B', kF2, 0},
    {Form::linuxConsole, 'C', kF3, 0},
    {Form::linuxConsole, 'D', kF4, 0},
    {Form::linuxConsole, 'E', kF5, 0},
    // Editing keys and function keys by number; 7 and 8 are rxvt's Home and
    // End, 11-14 rxvt's F1-F4.
    {Form::tilde, 1, kHome, 0},
    {Form::tilde, 2, kInsert, 0},
    {Form::tilde, 3, kDelete, 0},
    {Form::tilde, 4, kEnd, 0},
    {Form::tilde, 5, kPageUp, 0},
    {Form::tilde, 6, kPageDown, 0},
    {Form::tilde, 7, kHome, 0},
    {Form::tilde, 8, kEnd, 0},
    {Form::tilde, 11, kF1, 0},
    {Form::tilde, 12, kF2, 0},
    {Form::tilde, 13, kF3, 0},
    {Form::tilde, 14, kF4, 0},
    {Form::tilde, 15, kF5, 0},
    {Form::tilde, 17, kF6, 0},
    {Form::tilde, 18, kF7, 0},
    {Form::tilde, 19, kF8, 0},
    {Form::tilde, 20, kF9, 0},
    {Form::tilde, 21, kF10, 0},
    {Form::tilde, 23, kF11, 0},
    {Form::tilde, 24, kF12, 0},
    // The keypad in application mode.
    {Form::ss3, 'M', kEnter, 0},
    {Form::ss3, 'j', kPadStar, 0},
    {Form::ss3, 'k', kPadPlus, 0},
    {Form::ss3, 'l', kPadComma, 0},
    {Form::ss3, 'm', kPadMinus, 0},
    {Form::ss3, 'n', kPadPoint, 0},
    {Form::ss3, 'o', kPadSlash, 0},
    {Form::ss3, 'p', kPad0, 0},
    {Form::ss3, 'q', kPad1, 0},
    {Form::ss3, 'r', kPad2, 0},
    {Form::ss3, 's', kPad3, 0},
    {Form::ss3, 't', kPad4, 0},
    {Form::ss3, 'u', kPad5, 0},
    {Form::ss3, 'v', kPad6, 0},
    {Form::ss3, 'w', kPad7, 0},
    {Form::ss3, 'x', kPad8, 0},
    {Form::ss3, 'y', kPad9, 0},
};

const Sequence* findSequence(Form form, int code) {
  for (const Sequence& s : kSequences) {
    if (s.form == form && s.code == code) return &s;
  }
  return nullptr;
}

// The modifier parameter m = 1 + (Shift 1, Alt 2, Ctrl 4, Meta 8); Meta
// counts as Alt, higher bits are ignored.  0 and 1 mean none.
std::uint8_t modifiersOf(int m) {
  if (m <= 1) return 0;
  int bits = m - 1;
  std::uint8_t mods = 0;
  if (bits & 1) mods |= kShiftLeft;
  if (bits & (2 | 8)) mods |= kShiftAlt;
  if (bits & 4) mods |= kShiftCtrl;
  return mods;
}

// ---------------------------------------------------------------------------
// Results.

DecodedKey keyResult(KeyCode key, std::uint8_t shift, std::size_t consumed) {
  return {DecodedKey::Kind::key, consumed, key, shift};
}
DecodedKey needMore() { return {DecodedKey::Kind::needMore, 0, 0, 0}; }
DecodedKey swallow(std::size_t consumed) { return {DecodedKey::Kind::none, consumed, 0, 0}; }

// ---------------------------------------------------------------------------
// Single bytes.

// The characters a US keyboard types with Shift held.
bool isShiftedChar(std::uint8_t byte) {
  if (byte >= 'A' && byte <= 'Z') return true;
  constexpr std::string_view kShifted = "!@#$%^&*()_+{}|:\"<>?~";
  return byte != 0 && kShifted.find(static_cast<char>(byte)) != std::string_view::npos;
}

// Control bytes that keyForByte reads as Ctrl keys (not Backspace, Tab,
// Enter or Esc).
bool isCtrlByte(std::uint8_t byte) {
  if (byte >= 0x20) return false;
  return byte != 0x08 && byte != 0x09 && byte != 0x0A && byte != 0x0D && byte != kEsc;
}

// The key a control byte is typed with Ctrl: 01-1A the letters, 00 the 2
// key (Ctrl+@), 1C-1F the keys \ ] 6 and - (Ctrl+\ ] ^ _).
std::uint8_t keyOfCtrlByte(std::uint8_t byte) {
  if (byte >= 0x01 && byte <= 0x1A) return static_cast<std::uint8_t>('a' + byte - 1);
  switch (byte) {
    case 0x00: return '2';
    case 0x1C: return '\\';
    case 0x1D: return ']';
    case 0x1E: return '6';
    case 0x1F: return '-';
    default: return byte;
  }
}

std::uint8_t flagsOfByte(std::uint8_t byte) {
  if (isShiftedChar(byte)) return kShiftLeft;
  if (isCtrlByte(byte)) return kShiftCtrl;
  return 0;
}

// ---------------------------------------------------------------------------
// Esc sequences.

// What one ESC [ / ESC O sequence turned out to be.
struct SequenceResult {
  enum class Kind {
    key,       // key with mods
    needMore,  // cut short, more may come
    swallow,   // unknown or broken: drop `consumed` bytes
    prefix,    // ESC [ or ESC O followed by nothing that continues them
  };
  Kind kind;
  std::size_t consumed;
  Key key;
  std::uint8_t mods;
};

SequenceResult seqKey(Key key, std::uint8_t mods, std::size_t consumed) {
  return {SequenceResult::Kind::key, consumed, key, mods};
}
SequenceResult seqSwallow(std::size_t consumed) {
  return {SequenceResult::Kind::swallow, consumed, kUp, 0};
}
SequenceResult seqCut(bool settled, std::size_t have) {
  if (settled) return seqSwallow(have);
  return {SequenceResult::Kind::needMore, 0, kUp, 0};
}

// The numeric parameters of a sequence: up to two, separated by ';', each
// possibly empty.  Anything else (private markers, sub-parameters, a third
// parameter) makes the sequence one we do not know.
struct Params {
  bool valid = true;
  int count = 0;            // parameters written, empty ones included
  int value[2] = {-1, -1};  // -1: empty
};

Params parseParams(std::span<const std::uint8_t> text) {
  Params p;
  if (text.empty()) return p;
  p.count = 1;
  for (std::uint8_t byte : text) {
    if (byte == ';') {
      if (p.count == 2) {
        p.valid = false;
        return p;
      }
      ++p.count;
    } else if (byte >= '0' && byte <= '9') {
      int& v = p.value[p.count - 1];
      if (v < 0) v = 0;
      if (v < 10000) v = v * 10 + (byte - '0');  // larger numbers are unknown anyway
    } else {
      p.valid = false;
      return p;
    }
  }
  return p;
}

// A leading parameter that may only be absent or 1 (`ESC [ 1;5D`).
bool isOneOrEmpty(int value) { return value < 0 || value == 1; }

// Interprets a complete sequence: intro '[' or 'O', its parameter bytes and
// its final byte.  total is the length of the whole sequence from the ESC.
SequenceResult interpret(std::uint8_t intro, std::span<const std::uint8_t> paramText,
                         std::uint8_t final, std::size_t total) {
  Params p = parseParams(paramText);
  if (!p.valid) return seqSwallow(total);

  if (intro == '[' && (final == '~' || final == '$' || final == '^' || final == '@')) {
    if (p.count == 0 || p.value[0] < 0) return seqSwallow(total);
    const Sequence* s = findSequence(Form::tilde, p.value[0]);
    if (s == nullptr) return seqSwallow(total);
    std::uint8_t mods = s->mods;
    if (final == '~') {
      if (p.count == 2) mods |= modifiersOf(p.value[1]);
    } else {
      if (p.count != 1) return seqSwallow(total);
      if (final == '$') mods |= kShiftLeft;
      if (final == '^') mods |= kShiftCtrl;
      if (final == '@') mods |= kShiftCtrl | kShiftLeft;
    }
    return seqKey(s->key, mods, total);
  }

  const Sequence* s = findSequence(intro == '[' ? Form::csi : Form::ss3, final);
  if (s == nullptr) return seqSwallow(total);
  int modifier = -1;
  if (p.count == 2) {
    if (!isOneOrEmpty(p.value[0])) return seqSwallow(total);
    modifier = p.value[1];
  } else if (p.count == 1) {
    if (intro == 'O') {
      modifier = p.value[0];  // the old form ESC O 2 P
    } else if (!isOneOrEmpty(p.value[0])) {
      return seqSwallow(total);
    }
  }
  return seqKey(s->key, static_cast<std::uint8_t>(s->mods | modifiersOf(modifier)), total);
}

//   sequence := ESC ('[' | 'O') param* intermediate* final
//   param := 30-3F   intermediate := 20-2F except '$'   final := 40-7E | '$'
// seq starts at the ESC, seq[1] is '[' or 'O'.  A sequence longer than limit
// bytes is swallowed as broken.
SequenceResult parseSequence(std::span<const std::uint8_t> seq, bool settled, std::size_t limit) {
  std::uint8_t intro = seq[1];
  if (seq.size() == 2) {
    if (settled) return {SequenceResult::Kind::prefix, 2, kUp, 0};
    return {SequenceResult::Kind::needMore, 0, kUp, 0};
  }
  std::uint8_t first = seq[2];
  // A control byte or a non-ASCII byte cannot continue a sequence: the user
  // typed Alt+[ or Alt+O and then that byte.
  if (first < 0x20 || first >= 0x7F) return {SequenceResult::Kind::prefix, 2, kUp, 0};

  if (intro == '[' && first == '[') {
    if (seq.size() == 3) return seqCut(settled, 3);
    std::uint8_t final = seq[3];
    if (final < 0x40 || final > 0x7E) return seqSwallow(3);
    const Sequence* s = findSequence(Form::linuxConsole, final);
    if (s == nullptr) return seqSwallow(4);
    return seqKey(s->key, s->mods, 4);
  }

  std::size_t end = seq.size() < limit ? seq.size() : limit;
  std::size_t i = 2;
  while (i < end && seq[i] >= 0x30 && seq[i] <= 0x3F) ++i;
  std::size_t paramEnd = i;
  while (i < end && seq[i] >= 0x20 && seq[i] <= 0x2F && seq[i] != '$') ++i;
  if (i == end) {
    if (end == limit) return seqSwallow(limit);
    return seqCut(settled, i);
  }
  std::uint8_t final = seq[i];
  if (final != '$' && (final < 0x40 || final > 0x7E)) return seqSwallow(i);  // broken
  if (i != paramEnd) return seqSwallow(i + 1);  // intermediates: not a key
  return interpret(intro, seq.subspan(2, paramEnd - 2), final, i + 1);
}

DecodedKey decodeEscape(std::span<const std::uint8_t> input, bool settled) {
  const DecodedKey esc = keyResult(keyForByte(kEsc), 0, 1);
  if (input.size() == 1) return settled ? esc : needMore();
  std::uint8_t next = input[1];

  if (next == '[' || next == 'O') {
    SequenceResult r = parseSequence(input, settled, kMaxSequenceBytes);
    switch (r.kind) {
      case SequenceResult::Kind::key:
        return keyResult(columnFor(r.key, r.mods), r.mods, r.consumed);
      case SequenceResult::Kind::needMore: return needMore();
      case SequenceResult::Kind::swallow: return swallow(r.consumed);
      case SequenceResult::Kind::prefix: return keyResult(altKeyForByte(next), kShiftAlt, 2);
    }
    return swallow(1);
  }

  if (next == kEsc) {
    // ESC ESC then a sequence is Alt with that key (rxvt's Alt+Left is
    // ESC ESC [ D); otherwise the first Esc is a key of its own.
    if (input.size() == 2) return settled ? esc : needMore();
    if (input[2] != '[' && input[2] != 'O') return esc;
    SequenceResult r = parseSequence(input.subspan(1), settled, kMaxSequenceBytes - 1);
    if (r.kind == SequenceResult::Kind::needMore) return needMore();
    if (r.kind != SequenceResult::Kind::key) return esc;
    auto mods = static_cast<std::uint8_t>(r.mods | kShiftAlt);
    return keyResult(columnFor(r.key, mods), mods, r.consumed + 1);
  }

  // The Linux console sends ESC Tab for Shift+Tab.
  if (next == 0x09) return keyResult(kColumns[kTab].shift, kShiftLeft, 2);
  // A non-ASCII byte has no Alt key: the Esc stands alone and the byte
  // follows as a key or character of its own.
  if (next >= 0x80) return esc;
  if (isCtrlByte(next)) {
    // Ctrl+Alt with a key: the key's Alt code, Alt ranking above Ctrl as with
    // the modified sequences (ESC 0x18 is Alt-X, not Ctrl-X).
    return keyResult(altKeyForByte(keyOfCtrlByte(next)), kShiftAlt | kShiftCtrl, 2);
  }
  return keyResult(altKeyForByte(next), kShiftAlt, 2);
}

// ---------------------------------------------------------------------------
// Bytes of 0x80 and above.

//   char := C2-DF cont | E0 A0-BF cont | E1-EC cont cont | ED 80-9F cont
//         | EE-EF cont cont | F0 90-BF cont cont | F1-F3 cont cont cont
//         | F4 80-8F cont cont          cont := 80-BF
// Overlong forms, surrogates and code points above 10FFFF are not characters.
DecodedKey decodeUtf8(std::span<const std::uint8_t> input, bool settled) {
  std::uint8_t lead = input[0];
  std::size_t length = 0;
  std::uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return swallow(1);
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (k == input.size()) return settled ? swallow(k) : needMore();
    std::uint8_t byte = input[k];
    std::uint8_t lo = k == 1 ? low : 0x80;
    std::uint8_t hi = k == 1 ? high : 0xBF;
    if (byte < lo || byte > hi) return swallow(k);  // the byte starts the next key
  }
  return {DecodedKey::Kind::utf8, length, 0, 0};
}

}  // namespace

DecodedKey decodeKey(std::span<const std::uint8_t> input, bool settled, bool utf8) {
  assert(!input.empty());
  if (input.empty()) return needMore();
  std::uint8_t byte = input[0];
  if (byte == kEsc) return decodeEscape(input, settled);
  if (byte >= 0x80) {
    if (utf8) return decodeUtf8(input, settled);
    return keyResult(keyForByte(byte), 0, 1);
  }
  return keyResult(keyForByte(byte), flagsOfByte(byte), 1);
}

}  // namespace tv::platform
