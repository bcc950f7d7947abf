// The number-list reader: lists of numbers in decimal or hexadecimal, cut
// into little-endian elements of one, two or four bytes.
#include "console/number_list.h"

#include <cassert>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "console/text.h"

namespace tv {

namespace {

// The most fields a number list is cut into.
constexpr int kNumberFieldLimit = 32766;
// Fields of a number list are separated by runs of these.
constexpr char kNumberSeparators[] = "\r\n ,\t\\/";

// --- Reading one number field the way "%d", "%u" and "%x" read it ---

bool isScanSpace(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

int digitValue(char ch, unsigned base) {
  int value = -1;
  if (ch >= '0' && ch <= '9') {
    value = ch - '0';
  } else if (ch >= 'a' && ch <= 'f') {
    value = ch - 'a' + 10;
  } else if (ch >= 'A' && ch <= 'F') {
    value = ch - 'A' + 10;
  }
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// field := space* sign? ("0x" | "0X")? digit+   (the prefix only in base 16)
// Reads the number at the start of field, up to its first non-digit, in
// base 10 or 16; the value wraps modulo 2^32 and a '-' negates it there.
// Returns nullopt when no digit comes.  A "0x" without a hex digit after it
// reads as the 0 in front of the x.
std::optional<std::uint32_t> readNumber(const char* field, unsigned base) {
  std::size_t i = 0;
  while (isScanSpace(field[i])) ++i;
  bool negative = false;
  if (field[i] == '+' || field[i] == '-') {
    negative = field[i] == '-';
    ++i;
  }
  if (base == 16 && field[i] == '0' && (field[i + 1] == 'x' || field[i + 1] == 'X') &&
      digitValue(field[i + 2], base) >= 0) {
    i += 2;
  }
  if (digitValue(field[i], base) < 0) return std::nullopt;
  std::uint32_t value = 0;
  for (int digit; (digit = digitValue(field[i], base)) >= 0; ++i) {
    value = value * base + static_cast<std::uint32_t>(digit);
  }
  return negative ? 0u - value : value;
}

bool isSignedType(int type) { return type >= 0 && type <= 2; }

unsigned baseOfType(int type) { return type >= 6 ? 16 : 10; }

}  // namespace

// --- Number lists ---

std::size_t numberElementSize(int type) {
  if (type < 0 || type > 11) return 0;
  switch (type % 3) {
    case 0: return 1;
    case 1: return 2;
    default: return 4;
  }
}

std::int32_t NumberList::at(std::size_t i, int type) const {
  if (elementSize == 0 || elementSize > 4 || (i + 1) * elementSize > bytes.size()) return 0;
  std::uint32_t value = 0;
  for (std::size_t b = 0; b < elementSize; ++b) {
    value |= static_cast<std::uint32_t>(bytes[i * elementSize + b]) << (8 * b);
  }
  if (isSignedType(type) && elementSize < 4) {
    const std::uint32_t signBit = 1u << (8 * elementSize - 1);
    if (value & signBit) value |= ~((signBit << 1) - 1);
  }
  return static_cast<std::int32_t>(value);
}

NumberList parseNumberList(const char* text, int type) {
  NumberList list;
  const std::size_t size = numberElementSize(type);
  if (size == 0) return list;
  list.elementSize = size;

  std::string copy;
  try {
    copy = text != nullptr ? text : "";
  } catch (const std::bad_alloc&) {
    return list;
  }
  removeComments(copy.data());
  int count = kNumberFieldLimit;
  normalizeFields(copy.data(), &count, kNumberSeparators, ',');
  assert(count >= 1);
  const auto fields = static_cast<std::size_t>(count);
  try {
    list.bytes.assign((fields + 1) * size, 0);
  } catch (const std::bad_alloc&) {
    return list;
  }

  const unsigned base = baseOfType(type);
  const char* field = copy.c_str();
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < fields; ++i) {
    // A field that is no number repeats the one before it.
    if (const std::optional<std::uint32_t> read = readNumber(field, base)) value = *read;
    for (std::size_t b = 0; b < size; ++b) {
      list.bytes[i * size + b] = static_cast<std::uint8_t>(value >> (8 * b));
    }
    if (const char* joiner = std::strchr(field, ',')) field = joiner + 1;
  }
  list.count = fields;
  return list;
}

}  // namespace tv
