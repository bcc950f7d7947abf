// The keyboard tables: the BIOS key code of every byte (worked out once by
// the compiler), its scan code, and the key that Alt gives with it.
#include "platform/keyboard.h"

#include <array>
#include <cstddef>

namespace tv::platform {

namespace {

// Scan codes of the letter keys a..z.
constexpr std::uint8_t kLetterScan[26] = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,
};

constexpr KeyCode code(std::uint8_t scan, std::uint8_t ch) {
  return static_cast<KeyCode>((scan << 8) | ch);
}

constexpr std::uint8_t scanCodeFor(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return kLetterScan[byte - 'a'];
  if (byte >= 'A' && byte <= 'Z') return kLetterScan[byte - 'A'];
  if (byte >= '1' && byte <= '9') return static_cast<std::uint8_t>(byte - '1' + 0x02);
  switch (byte) {
    case '0':
    case ')': return 0x0B;
    case '!': return 0x02;
    case '@': return 0x03;
    case '#': return 0x04;
    case '$': return 0x05;
    case '%': return 0x06;
    case '^': return 0x07;
    case '&': return 0x08;
    case '*': return 0x09;
    case '(': return 0x0A;
    case '-':
    case '_': return 0x0C;
    case '=':
    case '+': return 0x0D;
    case '[':
    case '{': return 0x1A;
    case ']':
    case '}': return 0x1B;
    case ';':
    case ':': return 0x27;
    case '\'':
    case '"': return 0x28;
    case '`':
    case '~': return 0x29;
    case '\\':
    case '|': return 0x2B;
    case ',':
    case '<': return 0x33;
    case '.':
    case '>': return 0x34;
    case '/':
    case '?': return 0x35;
    case ' ': return 0x39;
    default: return 0;
  }
}

constexpr KeyCode keyFor(std::uint8_t byte) {
  switch (byte) {
    case 0x00: return 0x0300;  // Ctrl+2 (Ctrl+Space on terminals)
    case 0x08: return 0x0E08;  // Backspace (also sent as ^H)
    case 0x09: return 0x0F09;  // Tab
    case 0x0A: return 0x1C0D;  // LF: Enter
    case 0x0D: return 0x1C0D;  // CR: Enter
    case 0x1B: return 0x011B;  // Esc
    case 0x1C: return 0x2B1C;  // Ctrl+backslash
    case 0x1D: return 0x1B1D;  // Ctrl+]
    case 0x1E: return 0x071E;  // Ctrl+6
    case 0x1F: return 0x0C1F;  // Ctrl+-
    case 0x7F: return 0x0E08;  // DEL: what terminals send for Backspace
    default: break;
  }
  if (byte < 0x1B) return code(kLetterScan[byte - 1], byte);  // Ctrl+letter
  if (byte >= 0x80) return byte;                              // no scan code
  return code(scanCodeFor(byte), byte);
}

// Every byte's key, worked out once by the compiler: batch input asks for
// one per byte.
constexpr std::array<KeyCode, 256> kKeyOfByte = [] {
  std::array<KeyCode, 256> keys{};
  for (std::size_t b = 0; b < keys.size(); ++b) keys[b] = keyFor(static_cast<std::uint8_t>(b));
  return keys;
}();

}  // namespace

std::uint8_t scanCodeOf(std::uint8_t byte) { return scanCodeFor(byte); }

KeyCode keyForByte(std::uint8_t byte) { return kKeyOfByte[byte]; }

KeyCode altKeyForByte(std::uint8_t byte) {
  if (byte >= 'a' && byte <= 'z') return code(kLetterScan[byte - 'a'], 0);
  if (byte >= 'A' && byte <= 'Z') return code(kLetterScan[byte - 'A'], 0);
  switch (byte) {
    case 0x0D:
    case 0x0A: return 0x1C00;  // Alt+Enter
    case 0x7F:
    case 0x08: return 0x0E00;  // Alt+Backspace
    case 0x09: return 0xA500;  // Alt+Tab
    case 0x1B: return 0x0100;  // Alt+Esc
    case ' ': return 0x3920;   // the BIOS keeps Space as it is
    default: break;
  }
  if (byte >= 0x80) return 0;
  if (byte < 0x20) return keyForByte(byte);  // Alt with a Ctrl key: the Ctrl key
  std::uint8_t scan = scanCodeOf(byte);
  // Alt with the digit row, '-' and '=' gives codes of their own, 0x78 for
  // the 1 key on to 0x83 for '='.
  if (scan >= 0x02 && scan <= 0x0D) return code(static_cast<std::uint8_t>(0x76 + scan), 0);
  return code(scan, 0);
}

}  // namespace tv::platform
