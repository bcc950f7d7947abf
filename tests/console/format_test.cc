// Tests of the formatter for file texts: what each conversion prints, which
// argument it takes, and that everything it cannot fill, including the '%'s
// inside arguments, comes out exactly as it stood.
#include "console/format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tv {
namespace {

FormatArg s(const char* value) { return FormatArg::text(value); }
FormatArg n32(std::int32_t value) { return FormatArg::number32(value); }
FormatArg n16(std::int16_t value) { return FormatArg::number16(value); }

struct FormatCase {
  std::string_view format;
  std::initializer_list<FormatArg> args;
  std::string expected;
};

void checkTable(std::initializer_list<FormatCase> cases) {
  for (const FormatCase& c : cases) {
    SCOPED_TRACE(std::string(c.format));
    EXPECT_EQ(formatText(c.format, c.args), c.expected);
  }
}

TEST(Format, FillsConversionsOfEveryKind) {
  checkTable({
      {"", {}, ""},
      {"plain text", {}, "plain text"},
      {"100%%", {}, "100%"},
      {"%%s", {s("x")}, "%s"},
      // text
      {"<%s>", {s("abc")}, "<abc>"},
      {"<%s>", {s(nullptr)}, "<>"},
      {"<%s|%s>", {s("a"), s("b")}, "<a|b>"},
      {"<%5s>", {s("ab")}, "<   ab>"},
      {"<%-5s>", {s("ab")}, "<ab   >"},
      {"<%1s>", {s("abc")}, "<abc>"},
      {"<%.2s>", {s("abcdef")}, "<ab>"},
      {"<%.0s>", {s("abc")}, "<>"},
      {"<%.s>", {s("abc")}, "<>"},
      {"<%5.1s>", {s("abc")}, "<    a>"},
      {"<%-4.2s>", {s("abc")}, "<ab  >"},
      {"<%.9s>", {s("abc")}, "<abc>"},
      // 32-bit numbers and their extremes
      {"%ld", {n32(-2147483647 - 1)}, "-2147483648"},
      {"%li", {n32(2147483647)}, "2147483647"},
      {"%lu", {n32(-1)}, "4294967295"},
      {"%lu", {n32(-2147483647 - 1)}, "2147483648"},
      {"%lx", {n32(-1)}, "ffffffff"},
      {"%lX", {n32(0xABCDEF)}, "ABCDEF"},
      // counts beyond 32 bits show as the nearest 32-bit value
      {"%ld", {FormatArg::count(70000)}, "70000"},
      {"%ld", {FormatArg::count(std::int64_t{1} << 40)}, "2147483647"},
      {"%ld", {FormatArg::count(-(std::int64_t{1} << 40))}, "-2147483648"},
      {"%lo", {n32(-1)}, "37777777777"},
      {"%ld", {n32(0)}, "0"},
      // 16-bit numbers and their extremes, with and without 'h'
      {"%d", {n16(-32768)}, "-32768"},
      {"%i", {n16(32767)}, "32767"},
      {"%u", {n16(-1)}, "65535"},
      {"%u", {n16(-32768)}, "32768"},
      {"%x", {n16(-1)}, "ffff"},
      {"%X", {n16(0x7ABC)}, "7ABC"},
      {"%o", {n16(-1)}, "177777"},
      {"%hd", {n16(-5)}, "-5"},
      {"%hi", {n16(6)}, "6"},
      {"%hu", {n16(-1)}, "65535"},
      {"%hx %hX %ho", {n16(255), n16(255), n16(8)}, "ff FF 10"},
      {"%c", {n16('A')}, "A"},
      {"%hc", {n16('B')}, "B"},
      {"%c", {n16(0x141)}, "A"},
      {"%c", {n16(-191)}, "A"},  // 0xFF41: the low byte
      {"%c", {n16(0xC4)}, "\xC4"},
      {"<%3c|%-3c>", {n16('x'), n16('y')}, "<  x|y  >"},
      // flags, width and precision
      {"%+d|%+d|% d|% d", {n16(5), n16(-5), n16(5), n16(-5)}, "+5|-5| 5|-5"},
      {"%+u|% lu", {n16(5), n32(5)}, "5|5"},
      {"<%05d>", {n16(-42)}, "<-0042>"},
      {"<%+05d>", {n16(42)}, "<+0042>"},
      {"<%-5d>", {n16(42)}, "<42   >"},
      {"<%-05d>", {n16(42)}, "<42   >"},
      {"<%5.3d>", {n16(7)}, "<  007>"},
      {"<%05.3d>", {n16(7)}, "<  007>"},
      {"<%.0d>", {n16(0)}, "<>"},
      {"<%3.0d>", {n16(0)}, "<   >"},
      {"<%.0d>", {n16(1)}, "<1>"},
      {"%#x|%#X|%#x", {n16(255), n16(255), n16(0)}, "0xff|0XFF|0"},
      {"<%#08lx>", {n32(255)}, "<0x0000ff>"},
      {"<%#8lx>", {n32(255)}, "<    0xff>"},
      {"%#o|%#o|%#.0o|%#.3o", {n16(8), n16(0), n16(0), n16(8)}, "010|0|0|010"},
      {"<%0-+ #5d>", {n16(1)}, "<+1   >"},
      {"<%0005d>", {n16(3)}, "<00003>"},
      {"<%.005d>", {n16(3)}, "<00003>"},
      {"<%12ld>", {n32(-2147483647 - 1)}, "< -2147483648>"},
      // GB2312 bytes pass through, in the format and in arguments
      {"\xC4\xE3%s\xBA\xC3", {s("\xD6\xD0")}, "\xC4\xE3\xD6\xD0\xBA\xC3"},
      {"\xA1\xA3%d\xFF",
       {n16(1)},
       "\xA1\xA3"
       "1\xFF"},
  });
}

TEST(Format, CutsWidthAndPrecisionToTheLimit) {
  const std::string padded(kFormatMaxWidth - 1, ' ');
  const std::string zeros(kFormatMaxWidth - 1, '0');
  checkTable({
      {"%1023d", {n16(1)}, padded + "1"},
      {"%1024d", {n16(1)}, padded + "1"},
      {"%2000d", {n16(1)}, padded + "1"},
      {"%99999999999999999999999d", {n16(1)}, padded + "1"},
      {"%.1024d", {n16(1)}, zeros + "1"},
      {"%-4000s|", {s("a")}, "a" + padded + "|"},
      {"%.99999999999999999999s", {s("abc")}, "abc"},
      {"%1022d", {n16(1)}, padded.substr(1) + "1"},
  });
  // Width and precision together stay within the limit for the digits, and
  // the sign comes on top of them.
  EXPECT_EQ(formatText("%9999.9999ld", {n32(-1)}).size(), kFormatMaxWidth + 1u);
}

TEST(Format, TakesOnlyArgumentsOfTheMatchingKind) {
  checkTable({
      // a conversion of another kind is copied and leaves the argument for the next
      {"%d", {s("x")}, "%d"},
      {"%s %d", {n16(5)}, "%s 5"},
      {"%ld %d", {n16(5)}, "%ld 5"},
      {"%d %ld", {n32(5)}, "%d 5"},
      {"%c", {n32(65)}, "%c"},
      {"%s", {n32(1)}, "%s"},
      {"%5.2ld|%-3s", {s("t")}, "%5.2ld|t  "},
      // the arguments run out; arguments left over are ignored
      {"%d %d", {n16(1)}, "1 %d"},
      {"%d|%s|%ld", {}, "%d|%s|%ld"},
      {"%d", {n16(1), n16(2)}, "1"},
      {"50% off", {}, "50% off"},
  });
}

TEST(Format, CopiesWhatItCannotFillAsItStands) {
  checkTable({
      // '*' widths and precisions
      {"%*d %d", {n16(3)}, "%*d 3"},
      {"%.*d|%d", {n16(3)}, "%.*d|3"},
      {"%-*s|%s", {s("a")}, "%-*s|a"},
      // lengths and letters of other kinds
      {"%lld %ld", {n32(7)}, "%lld 7"},
      {"%hhd %d", {n16(7)}, "%hhd 7"},
      {"%lc|%ls|%hs|%c", {n16('z')}, "%lc|%ls|%hs|z"},
      {"%f %e %g %a %p %n %q %Lf %zd %jd %td %d",
       {n16(4)},
       "%f %e %g %a %p %n %q %Lf %zd %jd %td 4"},
      {"%5.2f%s", {s("x")}, "%5.2fx"},
      {"%y%", {n16(1)}, "%y%"},
      {"%\x01"
       "d",
       {n16(1)},
       "%\x01"
       "d"},
      {"%\xC4\xE3%d",
       {n16(1)},
       "%\xC4\xE3"
       "1"},
      // a conversion broken off by '%': the '%' starts the next one
      {"%5%d", {n16(1)}, "%51"},
      {"%-%%", {}, "%-%"},
      {"%l%s", {s("x")}, "%lx"},
      // the format ends inside a conversion
      {"%", {n16(1)}, "%"},
      {"abc%", {s("x")}, "abc%"},
      {"%d%", {n16(1)}, "1%"},
      {"%-5", {n16(1)}, "%-5"},
      {"%5.", {n16(1)}, "%5."},
      {"%5.2l", {n32(1)}, "%5.2l"},
      {"%h", {n16(1)}, "%h"},
      {"%#", {n16(1)}, "%#"},
  });
}

TEST(Format, NeverInterpretsTheArgumentsOwnPercents) {
  checkTable({
      {"Cannot open %s.", {s("100%d%n%s.txt")}, "Cannot open 100%d%n%s.txt."},
      {"%s: %d", {s("a%d"), n16(3)}, "a%d: 3"},
      {"%s %s", {s("%s"), s("%%")}, "%s %%"},
      {"%.3s|%ld", {s("%ld%ld"), n32(9)}, "%ld|9"},
      {"[%s]", {s("%")}, "[%]"},
  });
}

TEST(Format, NeverReadsPastTheView) {
  // The view ends inside a conversion; the bytes after it would complete it.
  const char buffer[] = "ab%ld and %s";
  EXPECT_EQ(formatText(std::string_view(buffer, 4), {n32(1)}), "ab%l");
  EXPECT_EQ(formatText(std::string_view(buffer, 5), {n32(1)}), "ab1");
  EXPECT_EQ(formatText(std::string_view(buffer, 3), {n32(1)}), "ab%");
  EXPECT_EQ(formatText(std::string_view(buffer, 0), {n32(1)}), "");

  // A heap block of exactly the view's size, with no terminator anywhere, so
  // that the sanitizer build catches a read of one byte more.
  for (std::string_view text : {"%-12", "%5.3", "x%%%", "%ld%", "%s%d"}) {
    SCOPED_TRACE(std::string(text));
    const std::vector<char> exact(text.begin(), text.end());
    const std::string result =
        formatText(std::string_view(exact.data(), exact.size()), {n16(1), s("t")});
    EXPECT_EQ(result, text == "x%%%" ? "x%%" : text == "%s%d" ? "%s1" : std::string(text));
  }

  // Bytes 0 inside the view are ordinary bytes.
  EXPECT_EQ(formatText(std::string_view("a\0%d\0", 5), {n16(2)}), std::string("a\0"
                                                                              "2\0",
                                                                              4));
  EXPECT_EQ(formatText(std::string_view("%\0d", 3), {n16(2)}), std::string("%\0d", 3));
}

// ---- the same results as the C library ----
//
// For every combination of flags, width and precision whose meaning the C
// standard defines, the formatter prints what snprintf prints.  The formats
// here are the test's own, built from known pieces; this is the one place
// where one is handed to snprintf, with an argument of exactly its type.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"

std::string libraryInteger(const std::string& conversion, char length, char letter,
                           std::int32_t value) {
  char buffer[2 * kFormatMaxWidth];
  const bool isSigned = letter == 'd' || letter == 'i';
  if (length == 'l') {
    if (isSigned) {
      std::snprintf(buffer, sizeof buffer, conversion.c_str(), static_cast<long>(value));
    } else {
      std::snprintf(buffer, sizeof buffer, conversion.c_str(),
                    static_cast<unsigned long>(static_cast<std::uint32_t>(value)));
    }
  } else if (isSigned) {
    std::snprintf(buffer, sizeof buffer, conversion.c_str(), static_cast<int>(value));
  } else {
    std::snprintf(buffer, sizeof buffer, conversion.c_str(),
                  static_cast<unsigned>(static_cast<std::uint16_t>(value)));
  }
  return buffer;
}

std::string libraryText(const std::string& conversion, const char* text) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, conversion.c_str(), text);
  return buffer;
}

#pragma GCC diagnostic pop

TEST(Format, MatchesTheLibraryWhereItsMeaningIsDefined) {
  const char* const widths[] = {"", "1", "6", "12"};
  const char* const precisions[] = {"", ".", ".0", ".1", ".3", ".8"};
  const std::int32_t values32[] = {0, 1, -1, 7, 255, 0x1234ABCD, 2147483647, -2147483647 - 1};
  const std::int16_t values16[] = {0, 1, -1, 8, 255, 0x7ABC, 32767, -32768};
  int compared = 0;
  for (unsigned flags = 0; flags < 32; ++flags) {
    for (const char* width : widths) {
      for (const char* precision : precisions) {
        for (char length : {'l', 'h', '\0'}) {
          for (char letter : {'d', 'i', 'u', 'x', 'X', 'o'}) {
            // '#' is defined for x, X and o only.
            if ((flags & 8) != 0 && (letter == 'd' || letter == 'i' || letter == 'u')) continue;
            std::string conversion = "%";
            for (unsigned bit = 0; bit < 5; ++bit) {
              if ((flags & (1u << bit)) != 0) conversion += "-+ #0"[bit];
            }
            conversion += width;
            conversion += precision;
            if (length != '\0') conversion += length;
            conversion += letter;
            SCOPED_TRACE(conversion);
            if (length == 'l') {
              for (std::int32_t v : values32) {
                ASSERT_EQ(formatText(conversion, {n32(v)}),
                          libraryInteger(conversion, length, letter, v))
                    << v;
                ++compared;
              }
            } else {
              for (std::int16_t v : values16) {
                ASSERT_EQ(formatText(conversion, {n16(v)}),
                          libraryInteger(conversion, length, letter, v))
                    << v;
                ++compared;
              }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(compared, 0);

  for (const char* conversion :
       {"%s", "%-s", "%4s", "%-4s", "%.0s", "%.2s", "%6.2s", "%-6.2s", "%.s", "%1.9s"}) {
    for (const char* text : {"", "a", "abc", "\xC4\xE3\xBA\xC3"}) {
      SCOPED_TRACE(conversion);
      EXPECT_EQ(formatText(conversion, {s(text)}), libraryText(conversion, text)) << text;
    }
  }
}

}  // namespace
}  // namespace tv
