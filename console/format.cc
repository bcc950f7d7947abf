// The formatter for texts from the program's files.  Every conversion is
// carried out here by hand: no text from a file, and no piece of one, ever
// reaches printf as a format, so a user's edit can change the wording of a
// message but can never make it read an argument the caller did not supply.
#include "console/format.h"

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

namespace {

// One parsed conversion.
//   conversion := '%' flag* width? ('.' precision?)? length? letter
//   flag       := '-' | '+' | ' ' | '#' | '0'
//   width      := digit+            precision := digit+
//   length     := 'l' | 'h'
//   letter     := 's' | 'd' | 'i' | 'u' | 'x' | 'X' | 'o' | 'c'
struct Conversion {
  bool left = false;   // '-': pad on the right
  bool plus = false;   // '+': '+' before a non-negative signed number
  bool space = false;  // ' ': ' ' before a non-negative signed number
  bool alt = false;    // '#': "0x"/"0X" before non-zero hex, a leading 0 for octal
  bool zero = false;   // '0': pad numbers with zeros after sign and prefix
  int width = 0;       // at most kFormatMaxWidth
  int precision = -1;  // -1: none; else at most kFormatMaxWidth
  char length = '\0';  // 'l', 'h' or '\0'
  char letter = '\0';
};

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Reads a run of digits at format[pos], moving pos past it, and returns its
// value cut to kFormatMaxWidth.  The cut is applied while reading, so a run
// of any length cannot overflow.
int readCount(std::string_view format, std::size_t& pos) {
  int value = 0;
  while (pos < format.size() && isDigit(format[pos])) {
    value = value * 10 + (format[pos] - '0');
    if (value > kFormatMaxWidth) value = kFormatMaxWidth;
    ++pos;
  }
  return value;
}

// The kind of argument a conversion takes, or false when the length and
// letter do not form one of the conversions this formatter knows.
bool kindOf(const Conversion& c, FormatArg::Kind& kind) {
  switch (c.letter) {
    case 's': kind = FormatArg::Kind::text; return c.length == '\0';
    case 'd':
    case 'i':
    case 'u':
    case 'x':
    case 'X':
    case 'o':
      kind = c.length == 'l' ? FormatArg::Kind::number32 : FormatArg::Kind::number16;
      return true;
    case 'c': kind = FormatArg::Kind::number16; return c.length != 'l';
    default: return false;
  }
}

// Parses the conversion that starts with the '%' at format[start].  On
// success returns true with end just past its letter.  Otherwise returns
// false with end at the first byte that cannot belong to it: just past that
// byte, or on it when it is a '%' (which starts the next conversion) or when
// the format ended.  Everything from start to end is then copied as it
// stands.
bool parseConversion(std::string_view format, std::size_t start, Conversion& c, std::size_t& end) {
  std::size_t pos = start + 1;
  for (; pos < format.size(); ++pos) {
    const char ch = format[pos];
    if (ch == '-') {
      c.left = true;
    } else if (ch == '+') {
      c.plus = true;
    } else if (ch == ' ') {
      c.space = true;
    } else if (ch == '#') {
      c.alt = true;
    } else if (ch == '0') {
      c.zero = true;
    } else {
      break;
    }
  }
  c.width = readCount(format, pos);
  if (pos < format.size() && format[pos] == '.') {
    ++pos;
    c.precision = readCount(format, pos);
  }
  if (pos < format.size() && (format[pos] == 'l' || format[pos] == 'h')) {
    c.length = format[pos++];
  }
  if (pos >= format.size()) {
    end = pos;
    return false;
  }
  c.letter = format[pos];
  FormatArg::Kind kind{};
  if (!kindOf(c, kind)) {
    end = c.letter == '%' ? pos : pos + 1;
    return false;
  }
  end = pos + 1;
  return true;
}

void pad(std::string& out, std::size_t count, char fill) { out.append(count, fill); }

// Appends body (a text or one character) padded with blanks to the width.
void appendPadded(std::string& out, const Conversion& c, std::string_view body) {
  const std::size_t width = static_cast<std::size_t>(c.width);
  const std::size_t fill = width > body.size() ? width - body.size() : 0;
  if (!c.left) pad(out, fill, ' ');
  out.append(body);
  if (c.left) pad(out, fill, ' ');
}

// %s: at most precision bytes of the text, never reading past its
// terminator.  The bytes are taken as they are, GB2312 ones included.
void appendText(std::string& out, const Conversion& c, const char* text) {
  std::size_t n = 0;
  if (text != nullptr) {
    const std::size_t limit =
        c.precision >= 0 ? static_cast<std::size_t>(c.precision) : static_cast<std::size_t>(-1);
    while (n < limit && text[n] != '\0') ++n;
  }
  appendPadded(out, c, std::string_view(text != nullptr ? text : "", n));
}

// The integer conversions, given the sign and magnitude of the value as the
// letter reads it (u, x, X and o always pass a non-negative value).
void appendInteger(std::string& out, const Conversion& c, bool negative, std::uint32_t magnitude) {
  const unsigned base = c.letter == 'x' || c.letter == 'X' ? 16u : c.letter == 'o' ? 8u : 10u;
  const char* digitSet = c.letter == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

  // At most 11 digits (octal of 2^32 - 1), written backwards.
  char reversed[16];
  std::size_t count = 0;
  for (std::uint32_t rest = magnitude; rest != 0; rest /= base)
    reversed[count++] = digitSet[rest % base];
  // A precision of 0 prints no digits for 0; no precision means at least one.
  const std::size_t minDigits = c.precision >= 0 ? static_cast<std::size_t>(c.precision) : 1;
  std::size_t zeros = minDigits > count ? minDigits - count : 0;
  if (c.letter == 'o' && c.alt && zeros == 0 && (count == 0 || reversed[count - 1] != '0')) {
    zeros = 1;  // '#' makes the first octal digit a 0
  }

  std::string_view prefix;
  if (c.letter == 'd' || c.letter == 'i') {
    prefix = negative ? "-" : c.plus ? "+" : c.space ? " " : "";
  } else if (c.alt && magnitude != 0 && base == 16) {
    prefix = c.letter == 'X' ? "0X" : "0x";
  }

  const std::size_t length = prefix.size() + zeros + count;
  const std::size_t width = static_cast<std::size_t>(c.width);
  const std::size_t fill = width > length ? width - length : 0;
  // '0' pads with zeros only when neither '-' nor a precision says otherwise.
  const bool zeroFill = c.zero && !c.left && c.precision < 0;
  if (!c.left && !zeroFill) pad(out, fill, ' ');
  out.append(prefix);
  if (zeroFill) pad(out, fill, '0');
  pad(out, zeros, '0');
  while (count > 0) out.push_back(reversed[--count]);
  if (c.left) pad(out, fill, ' ');
}

// Fills conversion c with arg, whose kind is the one c takes.
void appendConversion(std::string& out, const Conversion& c, const FormatArg& arg) {
  if (arg.kind == FormatArg::Kind::text) {
    appendText(out, c, arg.textValue);
    return;
  }
  // A 16-bit argument is cut to 16 bits even when its record was filled by
  // hand with a wider number.
  const bool wide = arg.kind == FormatArg::Kind::number32;
  const std::int32_t value = wide ? arg.numberValue : static_cast<std::int16_t>(arg.numberValue);
  if (c.letter == 'c') {
    const char ch = static_cast<char>(static_cast<unsigned char>(value & 0xFF));
    appendPadded(out, c, std::string_view(&ch, 1));
  } else if (c.letter == 'd' || c.letter == 'i') {
    // The magnitude of -2^31 is 2^31, which fits the unsigned type.
    const std::uint32_t magnitude =
        value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
    appendInteger(out, c, value < 0, magnitude);
  } else {
    const std::uint32_t bits =
        wide ? static_cast<std::uint32_t>(value) : static_cast<std::uint16_t>(value);
    appendInteger(out, c, false, bits);
  }
}

}  // namespace

std::string formatText(std::string_view format, std::initializer_list<FormatArg> args) {
  std::string out;
  out.reserve(format.size());
  const FormatArg* nextArg = args.begin();
  std::size_t pos = 0;
  while (pos < format.size()) {
    const char ch = format[pos];
    if (ch != '%') {
      out.push_back(ch);
      ++pos;
      continue;
    }
    if (pos + 1 < format.size() && format[pos + 1] == '%') {
      out.push_back('%');
      pos += 2;
      continue;
    }
    Conversion c;
    std::size_t end = pos;
    FormatArg::Kind kind{};
    if (parseConversion(format, pos, c, end) && kindOf(c, kind) && nextArg != args.end() &&
        nextArg->kind == kind) {
      appendConversion(out, c, *nextArg++);
    } else {
      out.append(format.substr(pos, end - pos));
    }
    assert(end > pos);
    pos = end;
  }
  return out;
}

}  // namespace tv
