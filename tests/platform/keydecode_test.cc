// Tests of the terminal key decoder: the bytes xterm, tmux, the Linux console
// and rxvt really send, cut and settled sequences, unknown sequences, several
// keys in one buffer, and bytes of 0x80 and above with UTF-8 on and off.
#include "platform/keydecode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace tv::platform {
namespace {

using Kind = DecodedKey::Kind;

constexpr std::uint8_t S = kShiftLeft;
constexpr std::uint8_t C = kShiftCtrl;
constexpr std::uint8_t A = kShiftAlt;

// When a case is decoded: complete keys must not depend on settled.
enum class When { any, more, settled };

struct Case {
  std::string bytes;
  When when;
  Kind kind;
  KeyCode key;
  std::uint8_t shift;
  std::size_t consumed;
};

std::string show(const std::string& bytes) {
  std::string out;
  for (char byte : bytes) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X ", static_cast<unsigned>(static_cast<std::uint8_t>(byte)));
    out += hex;
  }
  return out;
}

DecodedKey decode(const std::string& bytes, bool settled, bool utf8) {
  auto data = reinterpret_cast<const std::uint8_t*>(bytes.data());
  return decodeKey(std::span(data, bytes.size()), settled, utf8);
}

void expectCases(const std::vector<Case>& cases, bool utf8) {
  for (const Case& c : cases) {
    for (bool settled : {false, true}) {
      if (c.when == When::more && settled) continue;
      if (c.when == When::settled && !settled) continue;
      SCOPED_TRACE(show(c.bytes) + (settled ? "settled" : "unsettled"));
      DecodedKey got = decode(c.bytes, settled, utf8);
      EXPECT_EQ(got.kind, c.kind);
      EXPECT_EQ(got.consumed, c.consumed);
      if (c.kind == Kind::key) {
        EXPECT_EQ(got.key, c.key) << std::hex << got.key;
        EXPECT_EQ(got.shift, c.shift);
      }
    }
  }
}

Case key(std::string bytes, KeyCode code, std::uint8_t shift = 0) {
  std::size_t length = bytes.size();
  return {std::move(bytes), When::any, Kind::key, code, shift, length};
}

TEST(KeyDecode, SingleBytes) {
  expectCases(
      {
          key("y", 0x1579),
          key("Y", 0x1559, S),
          key("!", 0x0221, S),
          key("1", 0x0231),
          key("~", 0x297E, S),
          key("`", 0x2960),
          key(" ", 0x3920),
          key("\x03", 0x2E03, C),  // Ctrl+C
          key("\x16", 0x2F16, C),  // Ctrl+V
          key("\x18", 0x2D18, C),  // Ctrl+X
          key("\x08", 0x0E08),     // Backspace as ^H
          key("\x7F", 0x0E08),     // Backspace as DEL
          key("\t", 0x0F09),
          key("\r", 0x1C0D),
          key("\n", 0x1C0D),                     // LF: tmux's keypad Enter
          key(std::string(1, '\0'), 0x0300, C),  // Ctrl+Space
          key("\x1C", 0x2B1C, C),
          key("\x1F", 0x0C1F, C),
      },
      false);
}

TEST(KeyDecode, XtermAndTmux) {
  expectCases(
      {
          // Cursor keys, normal and application mode.
          key("\x1b[A", 0x4800),
          key("\x1b[B", 0x5000),
          key("\x1b[C", 0x4D00),
          key("\x1b[D", 0x4B00),
          key("\x1b[H", 0x4700),
          key("\x1b[F", 0x4F00),
          key("\x1bOA", 0x4800),
          key("\x1bOB", 0x5000),
          key("\x1bOC", 0x4D00),
          key("\x1bOD", 0x4B00),
          key("\x1bOH", 0x4700),
          key("\x1bOF", 0x4F00),
          // Editing keys; tmux's Home and End.
          key("\x1b[1~", 0x4700),
          key("\x1b[4~", 0x4F00),
          key("\x1b[2~", 0x5200),
          key("\x1b[3~", 0x5300),
          key("\x1b[5~", 0x4900),
          key("\x1b[6~", 0x5100),
          // Function keys.
          key("\x1bOP", 0x3B00),
          key("\x1bOQ", 0x3C00),
          key("\x1bOR", 0x3D00),
          key("\x1bOS", 0x3E00),
          key("\x1b[15~", 0x3F00),
          key("\x1b[17~", 0x4000),
          key("\x1b[18~", 0x4100),
          key("\x1b[19~", 0x4200),
          key("\x1b[20~", 0x4300),
          key("\x1b[21~", 0x4400),
          key("\x1b[23~", 0x8500),
          key("\x1b[24~", 0x8600),
          key("\x1b[Z", 0x0F00, S),  // back tab
                                     // Alt with a key: ESC and the key's bytes.
          key("\x1bx", 0x2D00, A),
          key("\x1bX", 0x2D00, A),
          key("\x1b\r", 0x1C00, A),
          key("\x1b\x7F", 0x0E00, A),
          key("\x1b"
              "1",
              0x7800, A),
          // Ctrl+Alt with a key: ESC and the control byte give the Alt
          // code, Alt ranking above Ctrl (never Ctrl-X cut, Ctrl-V paste).
          key("\x1b\x01", 0x1E00, A | C),
          key("\x1b\x18", 0x2D00, A | C),
          key("\x1b\x16", 0x2F00, A | C),
          key("\x1b\x03", 0x2E00, A | C),
          key("\x1b\x1a", 0x2C00, A | C),
          key(std::string("\x1b\0", 2), 0x7900, A | C),
          key("\x1b\x1c", 0x2B00, A | C),
          key("\x1b\x1d", 0x1B00, A | C),
          key("\x1b\x1e", 0x7D00, A | C),
          key("\x1b\x1f", 0x8200, A | C),
          // Control bytes that are keys of their own keep their Alt code.
          key("\x1b\x08", 0x0E00, A),
          key("\x1b\n", 0x1C00, A),
      },
      false);
}

TEST(KeyDecode, ModifierParameterPicksColumnAltCtrlShift) {
  expectCases(
      {
          key("\x1b[1;2D", 0x4B00, S),     key("\x1b[1;5D", 0x7300, C),
          key("\x1b[1;6D", 0x7300, S | C), key("\x1b[1;3D", 0x9B00, A),
          key("\x1b[1;7D", 0x9B00, A | C), key("\x1b[1;8A", 0x9800, S | A | C),
          key("\x1b[1;9C", 0x9D00, A),  // Meta counts as Alt
          key("\x1b[1;5B", 0x9100, C),     key("\x1b[1;2H", 0x4700, S),
          key("\x1b[1;2F", 0x4F00, S),     key("\x1b[1;5H", 0x7700, C),
          key("\x1b[1;3F", 0x9F00, A),     key("\x1b[1;2P", 0x5400, S),
          key("\x1b[1;5P", 0x5E00, C),     key("\x1b[1;3P", 0x6800, A),
          key("\x1b[1;2S", 0x5700, S),     key("\x1bO2P", 0x5400, S),  // the old form
          key("\x1bO5Q", 0x5F00, C),       key("\x1b[3;2~", 0x5300, S),
          key("\x1b[3;5~", 0x9300, C),     key("\x1b[5;5~", 0x8400, C),
          key("\x1b[6;3~", 0xA100, A),     key("\x1b[15;2~", 0x5800, S),
          key("\x1b[21;3~", 0x7100, A),    key("\x1b[24;5~", 0x8A00, C),
          key("\x1b[1;1A", 0x4800),  // 1: no modifier
          key("\x1b[1A", 0x4800),          key("\x1b[;5D", 0x7300, C),
          key("\x1b[1;5Z", 0x9400, S | C),
      },
      false);
}

TEST(KeyDecode, LinuxConsoleAndRxvt) {
  expectCases(
      {
          // Linux console F1-F5 and Shift+Tab.
          key("\x1b[[A", 0x3B00),
          key("\x1b[[B", 0x3C00),
          key("\x1b[[C", 0x3D00),
          key("\x1b[[D", 0x3E00),
          key("\x1b[[E", 0x3F00),
          key("\x1b\t", 0x0F00, S),
          // rxvt Home, End, F1-F4.
          key("\x1b[7~", 0x4700),
          key("\x1b[8~", 0x4F00),
          key("\x1b[11~", 0x3B00),
          key("\x1b[12~", 0x3C00),
          key("\x1b[13~", 0x3D00),
          key("\x1b[14~", 0x3E00),
          // rxvt Shift arrows, Ctrl arrows, $ ^ @ finals.
          key("\x1b[a", 0x4800, S),
          key("\x1b[b", 0x5000, S),
          key("\x1b[c", 0x4D00, S),
          key("\x1b[d", 0x4B00, S),
          key("\x1bOa", 0x8D00, C),
          key("\x1bOb", 0x9100, C),
          key("\x1bOc", 0x7400, C),
          key("\x1bOd", 0x7300, C),
          key("\x1b[7$", 0x4700, S),
          key("\x1b[3$", 0x5300, S),
          key("\x1b[2^", 0x9200, C),
          key("\x1b[11^", 0x5E00, C),
          key("\x1b[3@", 0x9300, S | C),
          // rxvt Alt with a sequence.
          key("\x1b\x1b[D", 0x9B00, A),
          key("\x1b\x1bOA", 0x9800, A),
          key("\x1b\x1b[1;5C", 0x9D00, A | C),
          key("\x1b\x1b[3~", 0xA300, A),
      },
      false);
}

TEST(KeyDecode, KeypadApplicationMode) {
  expectCases(
      {
          key("\x1bOM", 0x1C0D),
          key("\x1bOj", 0x372A),
          key("\x1bOk", 0x4E2B),
          key("\x1bOl", 0x332C),
          key("\x1bOm", 0x4A2D),
          key("\x1bOn", 0x532E),
          key("\x1bOo", 0x352F),
          key("\x1bOp", 0x5230),
          key("\x1bOt", 0x4B34),
          key("\x1bOy", 0x4939),
      },
      false);
}

TEST(KeyDecode, CutSequencesWaitUnlessSettled) {
  const Case need = {"", When::more, Kind::needMore, 0, 0, 0};
  auto more = [&](std::string bytes) {
    Case c = need;
    c.bytes = std::move(bytes);
    return c;
  };
  auto settled = [](std::string bytes, Kind kind, KeyCode code, std::uint8_t shift,
                    std::size_t consumed) {
    return Case{std::move(bytes), When::settled, kind, code, shift, consumed};
  };
  expectCases(
      {
          more("\x1b"),
          settled("\x1b", Kind::key, 0x011B, 0, 1),
          more("\x1b["),
          settled("\x1b[", Kind::key, 0x1A00, A, 2),
          more("\x1bO"),
          settled("\x1bO", Kind::key, 0x1800, A, 2),
          more("\x1b[1"),
          settled("\x1b[1", Kind::none, 0, 0, 3),
          more("\x1b[1;5"),
          settled("\x1b[1;5", Kind::none, 0, 0, 5),
          more("\x1b[15"),
          settled("\x1b[15", Kind::none, 0, 0, 4),
          more("\x1b[["),
          settled("\x1b[[", Kind::none, 0, 0, 3),
          more("\x1bO2"),
          settled("\x1bO2", Kind::none, 0, 0, 3),
          // ESC ESC waits for a sequence; settled, it is two Escs.
          more("\x1b\x1b"),
          settled("\x1b\x1b", Kind::key, 0x011B, 0, 1),
          more("\x1b\x1b["),
          settled("\x1b\x1b[", Kind::key, 0x011B, 0, 1),
          more("\x1b\x1b[1;"),
          settled("\x1b\x1b[1;", Kind::key, 0x011B, 0, 1),
      },
      false);
}

TEST(KeyDecode, EscBeforeSomethingElse) {
  expectCases(
      {
          // ESC ESC without a sequence: the first Esc alone.
          {"\x1b\x1bx", When::any, Kind::key, 0x011B, 0, 1},
          {"\x1b\x1b\x1b[A", When::any, Kind::key, 0x011B, 0, 1},
          {"\x1b\x1b[99~", When::any, Kind::key, 0x011B, 0, 1},
          // ESC [ / ESC O before a byte that cannot continue them: Alt+[ / Alt+O.
          {"\x1b[\x01", When::any, Kind::key, 0x1A00, A, 2},
          {"\x1bO\r", When::any, Kind::key, 0x1800, A, 2},
          {"\x1b[\x1b[A", When::any, Kind::key, 0x1A00, A, 2},
          // A non-ASCII byte has no Alt key: Esc, then the byte.
          {"\x1b\xC3\xA9", When::any, Kind::key, 0x011B, 0, 1},
      },
      true);
}

TEST(KeyDecode, UnknownAndBrokenSequencesAreSwallowed) {
  auto none = [](std::string bytes, std::size_t consumed) {
    return Case{std::move(bytes), When::any, Kind::none, 0, 0, consumed};
  };
  expectCases(
      {
          none("\x1b[99~x", 5),
          none("\x1b[16~", 5),
          none("\x1b[25~", 5),
          none("\x1b[200~paste", 6),  // bracketed paste start
          none("\x1b[E", 3),          // keypad 5
          none("\x1bOE", 3),
          none("\x1b[5A", 4),
          none("\x1b[2;5A", 6),
          none("\x1b[27;5;13~", 10),  // modifyOtherKeys
          none("\x1b[13;2u", 7),      // CSI u
          none("\x1b[?1;2c", 7),
          none("\x1b[1:2A", 6),
          none("\x1b[1 q", 5),  // an intermediate byte
          none("\x1b[[Z", 4),
          none("\x1bOX", 3),
          none("\x1b[3;2$", 6),
          // Broken: a byte that cannot be in a sequence ends it and stays.
          none("\x1b[1;\x1bx", 4),
          none("\x1b[[\x01", 3),
      },
      false);
}

TEST(KeyDecode, LongSequenceIsCutAtTheLimit) {
  std::string head = "\x1b[";
  // One byte short of the limit without a final: still waiting.
  std::string shortOne = head + std::string(kMaxSequenceBytes - 3, '1');
  EXPECT_EQ(decode(shortOne, false, false).kind, Kind::needMore);
  // At the limit without a final: swallowed, never a longer wait.
  std::string full = head + std::string(kMaxSequenceBytes - 2, '1') + "~";
  DecodedKey got = decode(full, false, false);
  EXPECT_EQ(got.kind, Kind::none);
  EXPECT_EQ(got.consumed, kMaxSequenceBytes);
  // A sequence of exactly the limit decodes.
  std::string fits = head + std::string(kMaxSequenceBytes - 6, '0') + "1;5D";
  ASSERT_EQ(fits.size(), kMaxSequenceBytes);
  got = decode(fits + "x", false, false);
  EXPECT_EQ(got.kind, Kind::key);
  EXPECT_EQ(got.key, 0x7300);
  EXPECT_EQ(got.consumed, kMaxSequenceBytes);
}

struct Decoded {
  Kind kind;
  KeyCode key;
  std::uint8_t shift;
  std::size_t consumed;
  bool operator==(const Decoded&) const = default;
};

// Decodes a whole buffer as the terminal back end does: on needMore, once
// more with settled (no further byte came).
std::vector<Decoded> decodeAll(std::string bytes, bool utf8) {
  std::vector<Decoded> out;
  while (!bytes.empty()) {
    DecodedKey got = decode(bytes, false, utf8);
    if (got.kind == Kind::needMore) got = decode(bytes, true, utf8);
    if (got.consumed == 0 || got.consumed > bytes.size()) {
      ADD_FAILURE() << "consumed " << got.consumed << " of " << bytes.size();
      break;
    }
    out.push_back({got.kind, got.kind == Kind::key ? got.key : KeyCode{0},
                   got.kind == Kind::key ? got.shift : std::uint8_t{0}, got.consumed});
    bytes.erase(0, got.consumed);
  }
  return out;
}

TEST(KeyDecode, SeveralKeysInOneBuffer) {
  std::vector<Decoded> want = {
      {Kind::key, 0x1E61, 0, 1},  // a
      {Kind::key, 0x4800, 0, 3},  // Up
      {Kind::key, 0x3B00, 0, 3},  // F1
      {Kind::key, 0x7300, C, 6},  // Ctrl+Left
      {Kind::none, 0, 0, 5},      // unknown ESC [ 99~
      {Kind::key, 0x2D00, A, 2},  // Alt-X
      {Kind::key, 0x011B, 0, 1},  // Esc (of ESC ESC)
      {Kind::key, 0x1A00, A, 2},  // Alt+[ (ESC [ then a control byte)
      {Kind::key, 0x1E01, C, 1},  // Ctrl+A
      {Kind::key, 0x1559, S, 1},  // Y
      {Kind::key, 0x011B, 0, 1},  // lone Esc at the end
  };
  EXPECT_EQ(decodeAll("a\x1b[A\x1bOP\x1b[1;5D\x1b[99~\x1bx\x1b\x1b[\x01Y\x1b", false), want);
}

TEST(KeyDecode, HighBytesWithoutUtf8AreKeysOfTheirOwn) {
  expectCases(
      {
          key("\xC3", 0x00C3),
          {"\xE4\xB8\xAD", When::any, Kind::key, 0x00E4, 0, 1},
          key("\x9B", 0x009B),  // never CSI
          {"\x9B"
           "A",
           When::any, Kind::key, 0x009B, 0, 1},
          key("\xFF", 0x00FF),
      },
      false);
}

TEST(KeyDecode, Utf8Characters) {
  auto utf8 = [](std::string bytes, std::size_t consumed) {
    return Case{std::move(bytes), When::any, Kind::utf8, 0, 0, consumed};
  };
  auto none = [](std::string bytes, std::size_t consumed, When when = When::any) {
    return Case{std::move(bytes), when, Kind::none, 0, 0, consumed};
  };
  const auto more = [](std::string bytes) {
    return Case{std::move(bytes), When::more, Kind::needMore, 0, 0, 0};
  };
  expectCases(
      {
          utf8("\xC3\xA9", 2),          // é
          utf8("\xC3\xA9z", 2),         // and the next key stays
          utf8("\xE4\xB8\xAD", 3),      // 中
          utf8("\xE0\xA0\x80", 3),      // lowest three-byte character
          utf8("\xED\x9F\xBF", 3),      // just below the surrogates
          utf8("\xF0\x9F\x98\x80", 4),  // an emoji
          utf8("\xF4\x8F\xBF\xBF", 4),  // U+10FFFF
          // Cut short: wait, or swallow what came when settled.
          more("\xC3"),
          none("\xC3", 1, When::settled),
          more("\xE4\xB8"),
          none("\xE4\xB8", 2, When::settled),
          more("\xF0\x9F\x98"),
          none("\xF0\x9F\x98", 3, When::settled),
          // Invalid: swallowed, the byte that broke it starts the next key.
          none("\x80", 1),
          none("\xBF", 1),
          none("\x9B[A", 1),
          none("\xC0\xAF", 1),  // overlong
          none("\xC1\xBF", 1),
          none("\xE0\x9F\xBF", 1),  // overlong
          none("\xED\xA0\x80", 1),  // surrogate
          none("\xF0\x8F\xBF\xBF", 1),
          none("\xF4\x90\x80\x80", 1),  // above U+10FFFF
          none("\xF5\x80\x80\x80", 1),
          none("\xFF", 1),
          none("\xC3"
               "A",
               1),
          none("\xE4\xB8"
               "A",
               2),
          none("\xE4\xB8\x1b[A", 2),
      },
      true);
  // ASCII and sequences are the same with UTF-8 on.
  expectCases({key("a", 0x1E61), key("\x1b[A", 0x4800), key("\x7F", 0x0E08)}, true);
}

}  // namespace
}  // namespace tv::platform
