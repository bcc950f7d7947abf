// Text search and tokenizing utilities: findText and its whole-match flag,
// separator normalising and field splitting, comment removal and the number
// and character scanners.  All routines work on raw bytes; none of them
// depends on the locale.
#include "console/text.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

namespace tv {

FindState findState;

void resetFindState() { findState = FindState{}; }

namespace {

using text_internal::joinFields;
using text_internal::kDefaultFieldLimit;

// True when text byte t matches pattern byte p.  Folding goes by bit 0x20
// alone, and only for an ASCII letter in the text: '[' and '{' differ by that
// bit too, and so do the GB2312 bytes 0xC1 and 0xE1, yet neither pair is a
// letter.
bool bytesMatch(unsigned char t, unsigned char p, bool exactCase) {
  if (t == p) return true;
  if (exactCase) return false;
  const unsigned folded = t | 0x20u;
  return folded >= 'a' && folded <= 'z' && folded == (p | 0x20u);
}

bool isIn(char ch, const char* set) { return set != nullptr && ch != '\0' && std::strchr(set, ch); }

int fieldLimit(const int* count) {
  return count != nullptr && *count >= 1 ? *count : kDefaultFieldLimit;
}

}  // namespace

std::optional<std::size_t> findText(const char* text, std::size_t textLength, const char* pattern,
                                    std::size_t patternLength, FindFlags flags) {
  findState.lastFindWhole = false;
  if (text == nullptr || pattern == nullptr) return std::nullopt;
  const std::size_t n = textLength != 0 ? textLength : std::strlen(text);
  const std::size_t m = patternLength != 0 ? patternLength : std::strlen(pattern);
  if (m > n) return std::nullopt;

  const bool exactCase = (flags & FIND_CASE) != 0;
  std::optional<std::size_t> found;
  // Where the search stopped and how many bytes matched there: the
  // whole-match flag is read from these, as the scan leaves them.
  std::size_t j = 0;
  std::size_t k = 0;
  for (; j < n; ++j) {
    for (k = 0; k < m && j + k < n; ++k) {
      if (!bytesMatch(static_cast<unsigned char>(text[j + k]),
                      static_cast<unsigned char>(pattern[k]), exactCase)) {
        break;
      }
    }
    if (k == m) {
      found = j;
      if (flags & FIND_FIRST) break;
    } else if (n - j < m) {
      break;
    }
  }
  findState.lastFindWhole = j == 0 && k == n;
  return found;
}

std::size_t normalizeFields(char* text, int* count, const char* separators, char joiner) {
  if (text == nullptr) return 0;
  int fields = 0;
  const std::size_t length =
      joinFields(text, fieldLimit(count), SeparatorSet(separators), joiner, fields, [](char*) {});
  if (count != nullptr) *count = fields;
  return length;
}

std::vector<char*> splitFields(char* text, int* count, const char* separators) {
  std::vector<char*> fields;
  if (text == nullptr) {
    if (count != nullptr) *count = 0;
    return fields;
  }
  // Every field but the last needs a byte of its own and a separator after
  // it, so a text of n bytes has at most (n + 1) / 2 fields.  Reserving that
  // before the text is touched leaves it whole when the list cannot be had.
  const int limit = fieldLimit(count);
  const std::size_t most = std::min<std::size_t>(
      static_cast<std::size_t>(limit), std::max<std::size_t>(1, (std::strlen(text) + 1) / 2));
  try {
    fields.reserve(most);
  } catch (const std::bad_alloc&) {
    if (count != nullptr) *count = 0;
    return {};
  }

  const int made = forEachField(text, limit, SeparatorSet(separators),
                                [&fields](char* field) { fields.push_back(field); });
  assert(fields.size() == static_cast<std::size_t>(made) && fields.size() <= most);
  if (count != nullptr) *count = made;
  return fields;
}

std::optional<std::size_t> findAnyOf(const char* text, const char* set) {
  if (text == nullptr) return std::nullopt;
  for (std::size_t i = 0; text[i] != '\0'; ++i) {
    if (isIn(text[i], set)) return i;
  }
  return std::nullopt;
}

bool stripComment(char* line) {
  if (line == nullptr || line[0] == '\0') return true;
  std::optional<std::size_t> start;
  if (const auto rem = findText(line, 0, "rem ", 0, FIND_FIRST)) {
    if (*rem == 0 || line[*rem - 1] == ' ' || line[*rem - 1] == '=') start = rem;
  }
  // Text after "//" is comment even when a "rem " follows inside it.
  if (const auto slashes = findText(line, 0, "//", 0, FIND_FIRST)) {
    if (!start || *slashes < *start) start = slashes;
  }
  if (!start) return false;
  line[*start] = '\0';
  return *start == 0;
}

std::optional<std::size_t> skipNumber(const char* text, bool acceptAny) {
  if (text == nullptr) return std::nullopt;
  std::size_t i = 0;
  while (text[i] == '+' || text[i] == '-' || (text[i] >= '0' && text[i] <= '9')) ++i;
  if (text[i] == '\0' || text[i] == ' ' || acceptAny) return i;
  return std::nullopt;
}

int indexOfChar(char ch, const char* text) {
  if (text == nullptr || ch == '\0') return -1;
  const char* hit = std::strchr(text, ch);
  return hit != nullptr ? static_cast<int>(hit - text) : -1;
}

std::size_t charLengthAt(const char* text, std::size_t length, std::size_t index) {
  const auto at = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  return index + 1 < length && isGbByte(at(index)) && isGbByte(at(index + 1)) ? 2 : 1;
}

namespace {

// Where the run of GB2312 bytes that ends right before index begins.
std::size_t gbRunStart(const char* text, std::size_t index) {
  std::size_t start = index;
  while (start > 0 && isGbByte(static_cast<unsigned char>(text[start - 1]))) --start;
  return start;
}

}  // namespace

std::size_t previousCharStart(const char* text, std::size_t index) {
  // An even run before a boundary ends with a whole pair; an odd one ends
  // with a byte of its own (at a boundary it pairs with nothing after it).
  const std::size_t run = index - gbRunStart(text, index);
  return run >= 2 && run % 2 == 0 ? index - 2 : index - 1;
}

std::size_t charBoundaryAtOrBefore(const char* text, std::size_t length, std::size_t index) {
  if (index >= length) return length;
  const std::size_t run = index - gbRunStart(text, index);
  if (run % 2 == 0) return index;
  // index - 1 starts a character: a pair when index's byte completes it.
  return isGbByte(static_cast<unsigned char>(text[index])) ? index - 1 : index;
}

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    lines.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

namespace {

// Removes from text + at up to, not including, the next line feed; without
// one the text ends at at.
void cutToLineEnd(char* text, std::size_t at) {
  char* lineFeed = std::strchr(text + at, '\n');
  if (lineFeed == nullptr) {
    text[at] = '\0';
    return;
  }
  std::memmove(text + at, lineFeed, std::strlen(lineFeed) + 1);
}

}  // namespace

// --- Comments ---

std::size_t removeComments(char* text) {
  if (text == nullptr) return 0;
  // "//" first, so that a "rem " inside such a comment goes with it.
  for (char* from = text; (from = std::strstr(from, "//")) != nullptr;) {
    cutToLineEnd(text, static_cast<std::size_t>(from - text));
  }
  std::size_t from = 0;
  while (const std::optional<std::size_t> hit = findText(text + from, 0, "rem ", 0, FIND_FIRST)) {
    const std::size_t at = from + *hit;
    const char before = at > 0 ? text[at - 1] : '\0';
    if (at == 0 || before == '\r' || before == '\n' || before == '\t' || before == ' ' ||
        before == '=') {
      cutToLineEnd(text, at);
      from = at;
    } else {
      from = at + 1;
    }
  }
  return std::strlen(text);
}

}  // namespace tv
