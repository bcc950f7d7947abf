// The one formatter for texts that come from the program's files.
//
// The message and command files hold printf-style texts that users may edit.
// They are never handed to printf: formatText fills each conversion only
// with an argument of the matching kind that the caller supplied, and prints
// every other conversion as it stands.  Built-in texts that take no
// arguments are written unchanged and never formatted at all.
#pragma once

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tv {

// One argument of formatText, tagged with the kind of conversion it fills.
struct FormatArg {
  enum class Kind : std::uint8_t { text, number32, number16 };

  // A zero-terminated text for %s (null prints as the empty text).  The
  // text must stay live until formatText returns.
  static FormatArg text(const char* value) { return {Kind::text, value, 0}; }
  // A 32-bit number for %ld, %li, %lu, %lx, %lX, %lo.
  static FormatArg number32(std::int32_t value) { return {Kind::number32, nullptr, value}; }
  // A count or a length for %ld: one past the 32-bit range shows as its
  // largest value.
  static FormatArg count(std::int64_t value) {
    return number32(static_cast<std::int32_t>(
        value > INT32_MAX ? INT32_MAX : (value < INT32_MIN ? INT32_MIN : value)));
  }
  // A 16-bit number for %d, %i, %u, %x, %X, %o, %c (and their h forms).
  static FormatArg number16(std::int16_t value) { return {Kind::number16, nullptr, value}; }

  Kind kind;
  const char* textValue;
  std::int32_t numberValue;
};

// Widths and precisions above this are cut to it, so that a file cannot
// make one message arbitrarily long.
inline constexpr int kFormatMaxWidth = 1023;

// Fills format with args and returns the result.
// A conversion is '%', flags from "-+ #0", an optional width, an optional
// '.' precision, an optional length ('l' for 32-bit, 'h' or none for 16-bit)
// and a conversion character.  The conversions are taken in order; each one
// whose kind matches the next unused argument takes that argument.  A
// conversion of another kind, one with '*', an unknown conversion character,
// and every conversion after the arguments are used up are copied to the
// result as they stand.  "%%" gives '%'.  Arguments left over are ignored.
// Never fails and never reads past format.
[[nodiscard]] std::string formatText(std::string_view format,
                                     std::initializer_list<FormatArg> args);

}  // namespace tv
