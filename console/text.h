// Text utilities shared by the whole program: substring search with a
// first-or-last and a letter-case switch, normalising separator runs and
// cutting a text into fields, comment removal for script lines, and small
// scanners for numbers and characters.
// Texts are zero-terminated byte strings (ASCII or GB2312).  Only the ASCII
// letters fold case; bytes of 0x80 and above are never letters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace tv {

// Search flags of findText.
using FindFlags = std::uint16_t;
inline constexpr FindFlags FIND_FIRST = 0x0001;  // stop at the first match, else take the last
inline constexpr FindFlags FIND_CASE = 0x0002;   // letters must match in case

// Module state of findText.  Every findText call rewrites it, so it is valid
// only right after the call whose result it describes: read it before the
// next search (stripComment searches too).
struct FindState {
  // Set when the last findText call ended on a match at position 0 that
  // covers the whole searched text, i.e. a FIND_FIRST search found the
  // pattern equal to the whole text.  A search without FIND_FIRST goes on
  // past position 0, so it leaves the flag cleared unless text and pattern
  // are both empty.
  bool lastFindWhole = false;
};

extern FindState findState;

// Clears findState (for tests).
void resetFindState();

// Finds pattern in text.  textLength and patternLength give the number of
// bytes to use; 0 means up to the terminator.  Two bytes match when equal or,
// without FIND_CASE, when the text byte is an ASCII letter and the pattern
// byte is the same letter in the other case.  Positions are byte offsets
// from the start of text.
// Returns the position of the first match (FIND_FIRST) or of the last one,
// or nullopt when there is none, when text or pattern is null or when the
// pattern is longer than the text.  Two empty texts give nullopt (no start
// position exists) but set lastFindWhole.  Always rewrites
// findState.lastFindWhole.
// REQUIRES: a non-zero length does not exceed the bytes readable there.
[[nodiscard]] std::optional<std::size_t> findText(const char* text, std::size_t textLength,
                                                  const char* pattern, std::size_t patternLength,
                                                  FindFlags flags);

// The separators of a split (normalizeFields, splitFields, forEachField) as
// a table of all 256 byte values, so that the split tests each byte with one
// look-up.  '\0' is never a separator.  A caller that splits with the same
// separators line after line builds the set once (it can be a constexpr
// constant).
class SeparatorSet {
 public:
  // The bytes of separators up to its terminator; null gives an empty set.
  constexpr explicit SeparatorSet(const char* separators) {
    kinds_[0] = kTerminator;
    if (separators == nullptr) return;
    for (; *separators != '\0'; ++separators) {
      kinds_[static_cast<unsigned char>(*separators)] = kSeparator;
    }
  }
  // True for a separator.
  constexpr bool holds(char ch) const { return kindOf(ch) == kSeparator; }
  // True for a byte of a field: neither a separator nor the terminator.
  constexpr bool inField(char ch) const { return kindOf(ch) == kFieldByte; }

 private:
  static constexpr std::uint8_t kFieldByte = 0;
  static constexpr std::uint8_t kSeparator = 1;
  static constexpr std::uint8_t kTerminator = 2;

  constexpr std::uint8_t kindOf(char ch) const { return kinds_[static_cast<unsigned char>(ch)]; }

  std::array<std::uint8_t, 256> kinds_{};  // kFieldByte, kSeparator or kTerminator per byte
};

// Rewrites text in place as fields joined by joiner: separators before the
// first field and after the last one vanish, and each run of separators
// between two fields becomes one joiner.  The joiner may be '\0', which
// leaves the fields as consecutive zero-terminated strings.
// count is optional (null when not given).  In: the most fields to make,
// used when it is at least 1 (else the limit is 32766); once the limit is
// reached the last field takes the rest of the text unchanged, separators
// included.  Out: the number of fields, which is 1 for a text that is empty
// or holds only separators.  A null separators means no separators.
// Returns the new length of the text (joiners counted); the byte after it is
// a terminator.  A null text gives 0 and leaves count alone.  Never
// allocates, so it cannot fail halfway.
std::size_t normalizeFields(char* text, int* count, const char* separators, char joiner);

// Cuts text in place into fields at runs of separators, as normalizeFields
// does with the same count, and ends each field but the last with a zero
// byte.  Returns the fields in order, one entry per field (size() is the
// field count; there is no end mark), each pointing into text: they live
// as long as the caller's buffer.  count is in and out as for
// normalizeFields.
// A null text gives no fields and a count of 0.  When the list cannot be
// allocated the result is empty, count becomes 0 and text is left untouched.
[[nodiscard]] std::vector<char*> splitFields(char* text, int* count, const char* separators);

// Cuts text in place as splitFields does, with limit as splitFields' count
// (used when at least 1, else 32766), and calls onField(field) with each
// field in order, a char* to the field, ended, in text: for a caller that
// splits a line on every call and keeps the fields where it likes, without
// a list made for them.  Returns the number of fields, 1 for a text that is
// empty or holds only separators.  Never allocates.
// REQUIRES: text is not null.
template <typename OnField>
int forEachField(char* text, int limit, const SeparatorSet& separators, OnField onField);

// Returns the position of the first byte of text that occurs in set (the
// terminators do not count), or nullopt when none does or text is null.
[[nodiscard]] std::optional<std::size_t> findAnyOf(const char* text, const char* set);

// Cuts the comment off a script line by writing a zero byte where it starts.
// A comment starts at the first "//", or at the first "rem " (any letter
// case) when that stands at the start of the line or right after a blank or
// '=', whichever comes first.  Only the first "rem " is considered: in
// "prem x rem y" neither starts a comment.
// Returns true when nothing remains to run (the line was empty or null, or
// the comment started at its beginning), false otherwise.  Rewrites
// findState.
bool stripComment(char* line);

// Passes over a run of '+', '-' and digits at the start of text.  Returns
// the position reached when its byte is the terminator or a blank, or
// whatever it is when acceptAny is set; otherwise (the word does not end
// after its number) nullopt.  A null text gives nullopt.
[[nodiscard]] std::optional<std::size_t> skipNumber(const char* text, bool acceptAny);

// Returns the index of the first byte of text equal to ch before the
// terminator, or -1 when there is none (always for ch '\0' or a null text).
[[nodiscard]] int indexOfChar(char ch, const char* text);

// ---- Chinese characters ----
//
// A GB2312 character is two bytes of 0xA1..0xFE.  The bytes of a run of
// such bytes pair up from the run's first byte on; the last byte of a run
// of odd length stands alone.  This is how the terminal pairs them for
// showing, so an editor that moves by these characters never shows half of
// one.  Indices are byte offsets; a boundary is an index where a character
// starts (or the text's length).

// True for a byte that can be half of a GB2312 character.
constexpr bool isGbByte(unsigned char byte) { return byte >= 0xA1 && byte <= 0xFE; }

// The number of bytes (1 or 2) of the character that starts at index.
// REQUIRES: index < length and index is a boundary.
[[nodiscard]] std::size_t charLengthAt(const char* text, std::size_t length, std::size_t index);

// The start of the character that ends at index.
// REQUIRES: 0 < index <= length and index is a boundary.
[[nodiscard]] std::size_t previousCharStart(const char* text, std::size_t index);

// The largest boundary at or below index (the length for an index past it).
[[nodiscard]] std::size_t charBoundaryAtOrBefore(const char* text, std::size_t length,
                                                 std::size_t index);

// ---- Internals ----

namespace text_internal {

inline constexpr int kDefaultFieldLimit = 32766;

// The one pass behind normalizeFields, splitFields and forEachField.
// Rewrites text as the fields joined by joiner, as normalizeFields
// describes, with at most limit fields (limit >= 1), and calls onField with
// where each field begins in the rewritten text, in order, once the field
// is complete (its joiner, or the terminator after the last, written).
// Returns the new length; fields gets the number of fields.
//
// Each byte is read once: the separators before a field are skipped, the
// field is moved down when separators were dropped before it, and the
// joiner goes in only once a further field is seen, so nothing is ever
// taken back.  The writing never gets ahead of the reading (a joiner
// replaces at least one separator), so the text is rewritten in place.
template <typename OnField>
std::size_t joinFields(char* text, int limit, const SeparatorSet& separators, char joiner,
                       int& fields, OnField onField) {
  char* in = text;
  char* out = text;
  char* field = text;  // where the field being made starts
  fields = 1;
  while (separators.holds(*in)) ++in;
  while (*in != '\0') {
    if (fields >= limit) {
      // The last field takes the rest unchanged, separators included.
      const std::size_t rest = std::strlen(in);
      if (out != in) std::memmove(out, in, rest);
      out += rest;
      break;
    }
    if (out == in) {
      // Nothing dropped so far (every separator run was one byte, which
      // the joiner took): the field stays where it is.
      while (separators.inField(*in)) ++in;
      out = in;
    } else {
      while (separators.inField(*in)) *out++ = *in++;
    }
    while (separators.holds(*in)) ++in;
    if (*in == '\0') break;
    *out++ = joiner;
    onField(field);
    field = out;
    ++fields;
  }
  *out = '\0';
  onField(field);
  return static_cast<std::size_t>(out - text);
}

}  // namespace text_internal

template <typename OnField>
int forEachField(char* text, int limit, const SeparatorSet& separators, OnField onField) {
  int fields = 0;
  text_internal::joinFields(text, limit >= 1 ? limit : text_internal::kDefaultFieldLimit,
                            separators, '\0', fields, onField);
  return fields;
}

// The lines of text, split at each '\n' (not kept); a text that ends with
// one has no empty line after it.  The views point into text.
[[nodiscard]] std::vector<std::string_view> splitLines(std::string_view text);

// Removes comments in place: each "//" up to its line feed (not included),
// then each "rem " (any case) that stands at the start or after CR, LF,
// TAB, blank or '=' up to its line feed.  A comment without a following
// line feed runs to the end.  Returns the new length.
std::size_t removeComments(char* text);

}  // namespace tv
