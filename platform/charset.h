// The program's code page on the way out: its texts, and the names and
// values users store, are ASCII or GB2312 (two bytes of 0xA1..0xFE for each
// Chinese character); a UTF-8 locale wants them in UTF-8.  Every console
// converts through here, and so does the text handed to a pager.
//
// The conversion never loses the text around a byte that is no character:
// ASCII bytes go through as they are, each pair of GB2312 bytes becomes its
// character, a pair that GB2312 does not assign becomes "??" and any other
// byte of 0x80 and above a '?', and the conversion goes on after it.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace tv::platform {

// Whether the locale's character set is UTF-8: the first of LC_ALL,
// LC_CTYPE and LANG that is set and not empty names UTF-8 (in any letter
// case, with or without the dash).  Unset, C or POSIX: false.
bool localeIsUtf8();

// GB2312 <-> UTF-8 through one pair of iconv descriptors kept for many
// calls.  Without iconv's GB2312 nothing converts: the single characters
// come back empty and GB2312 text as '?'s where it is not ASCII.
class GbCodec {
 public:
  GbCodec();
  ~GbCodec();
  GbCodec(const GbCodec&) = delete;
  GbCodec& operator=(const GbCodec&) = delete;

  // The GB2312 bytes of one UTF-8 character, empty when GB2312 lacks it.
  std::string toGb(std::string_view utf8);
  // Appends the UTF-8 form of text to out, as the head of this file says.
  void appendUtf8(std::string& out, std::string_view text);

 private:
  iconv_t toGb_;
  iconv_t fromGb_;
};

// The UTF-8 form of text, through a codec of its own.
std::string gbToUtf8(std::string_view text);

// GB2312 text made UTF-8 for a stream that goes out in pieces (a console's
// rows, written as far as they are shown before each wait for input): a
// piece that ends in the first byte of a character holds that byte back and
// converts it with the next piece, so the character is not cut in two.
class Utf8Output {
 public:
  // The UTF-8 form of text on its own; nothing is held back.  The view
  // stays valid until the next call.
  std::string_view whole(std::string_view text);
  // The UTF-8 form of the stream's next piece, after the byte held back
  // from the piece before it.  The view stays valid until the next call.
  std::string_view piece(std::string_view text);
  // What the byte still held back shows as, '?', or nothing; the stream then
  // starts afresh.
  std::string_view end();

 private:
  GbCodec codec_;
  std::string out_;
  std::string held_;  // the first byte of a character whose second is to come
};

}  // namespace tv::platform
