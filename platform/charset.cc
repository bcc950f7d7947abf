// GB2312 and UTF-8: the locale's choice, iconv kept open, whole runs of
// Chinese characters converted in one call, and a character cut between two
// pieces of a stream joined again.
#include "platform/charset.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>

namespace tv::platform {

namespace {

bool usable(iconv_t cd) { return cd != reinterpret_cast<iconv_t>(-1); }

bool isGbByte(char byte) {
  const auto value = static_cast<std::uint8_t>(byte);
  return value >= 0xA1 && value <= 0xFE;
}

// One character through cd: its converted bytes, or nothing when cd cannot
// take it whole.
std::string convertOne(iconv_t cd, std::string_view in) {
  if (!usable(cd)) return {};
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string input(in);
  char out[16];
  char* inPtr = input.data();
  std::size_t inLeft = input.size();
  char* outPtr = out;
  std::size_t outLeft = sizeof out;
  if (::iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) ||
      inLeft != 0) {
    return {};
  }
  return std::string(out, static_cast<std::size_t>(outPtr - out));
}

// Appends the UTF-8 form of pairs, a run of whole pairs of GB2312 bytes,
// through cd: a pair without a character becomes "??" and the run goes on.
void appendPairs(iconv_t cd, std::string& out, std::string_view pairs) {
  if (!usable(cd)) {
    out.append(pairs.size(), '?');
    return;
  }
  ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  std::string input(pairs);
  char* in = input.data();
  std::size_t inLeft = input.size();
  char buffer[1024];
  while (inLeft > 0) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    const std::size_t done = ::iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (done != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // Every character of the run is two bytes, so iconv stopped at the
    // first byte of the pair it could not take.
    const std::size_t skip = inLeft < 2 ? inLeft : 2;
    out.append(skip, '?');
    in += skip;
    inLeft -= skip;
    ::iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
}

}  // namespace

bool localeIsUtf8() {
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') continue;
    std::string lower(value);
    for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
  }
  return false;
}

// ==== GbCodec ====

GbCodec::GbCodec()
    : toGb_(::iconv_open("GB2312", "UTF-8")), fromGb_(::iconv_open("UTF-8", "GB2312")) {}

GbCodec::~GbCodec() {
  if (usable(toGb_)) ::iconv_close(toGb_);
  if (usable(fromGb_)) ::iconv_close(fromGb_);
}

std::string GbCodec::toGb(std::string_view utf8) { return convertOne(toGb_, utf8); }

void GbCodec::appendUtf8(std::string& out, std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t from = i;
    while (i < text.size() && static_cast<std::uint8_t>(text[i]) < 0x80) ++i;
    out.append(text.substr(from, i - from));
    from = i;
    while (i + 1 < text.size() && isGbByte(text[i]) && isGbByte(text[i + 1])) i += 2;
    if (i > from) {
      appendPairs(fromGb_, out, text.substr(from, i - from));
    } else if (i < text.size()) {
      // A byte of 0x80 and above that starts no pair.
      out += '?';
      ++i;
    }
  }
}

std::string gbToUtf8(std::string_view text) {
  GbCodec codec;
  std::string out;
  codec.appendUtf8(out, text);
  return out;
}

// ==== Utf8Output ====

std::string_view Utf8Output::whole(std::string_view text) {
  out_.clear();
  codec_.appendUtf8(out_, text);
  return out_;
}

std::string_view Utf8Output::piece(std::string_view text) {
  out_.clear();
  if (text.empty()) return out_;
  if (!held_.empty()) {
    if (isGbByte(text.front())) {
      held_ += text.front();
      text.remove_prefix(1);
    }
    codec_.appendUtf8(out_, held_);
    held_.clear();
  }
  // The GB2312 bytes at the end pair up from the first of them; an odd one
  // out is the first byte of a character that the next piece ends.
  std::size_t run = 0;
  while (run < text.size() && isGbByte(text[text.size() - 1 - run])) ++run;
  if (run % 2 == 1) {
    held_.assign(1, text.back());
    text.remove_suffix(1);
  }
  codec_.appendUtf8(out_, text);
  return out_;
}

std::string_view Utf8Output::end() {
  out_.clear();
  if (!held_.empty()) out_ = "?";
  held_.clear();
  return out_;
}

}  // namespace tv::platform
