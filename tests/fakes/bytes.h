// Little-endian numbers in byte strings, for tests that build file images by
// hand or read them back by the layout.  Written here apart from the
// program's own getU32/putU32 (store/format.h), so that a fault there cannot
// hide behind the test that checks it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv::testing {

// value as size bytes (at most 8), least significant first.
inline std::string le(std::uint64_t value, int size) {
  std::string out;
  for (int i = 0; i < size; ++i) out += static_cast<char>(value >> (8 * i));
  return out;
}
inline std::string le16(std::uint16_t value) { return le(value, 2); }
inline std::string le32(std::uint32_t value) { return le(value, 4); }

// Writes value's 4 bytes at `at`, least significant first.  Bytes that
// would lie past the end of the string are left out, so that one image can
// be written for every node size and cut to the size afterwards.
inline void put32(std::string& bytes, std::size_t at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
    bytes[at + i] = static_cast<char>(value >> (8 * i));
  }
}

// The byte at `at`; 0 outside the string.
inline std::uint8_t byteAt(std::string_view bytes, std::int64_t at) {
  if (at < 0 || at >= static_cast<std::int64_t>(bytes.size())) return 0;
  return static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(at)]);
}

// The 4-byte field at `at`, least significant byte first; 0 when the field
// does not lie wholly inside the string (a file cut short reads as zeros).
inline std::uint32_t u32At(std::string_view bytes, std::int64_t at) {
  if (at < 0 || at + 4 > static_cast<std::int64_t>(bytes.size())) return 0;
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | byteAt(bytes, at + i);
  return value;
}
inline std::int32_t i32At(std::string_view bytes, std::int64_t at) {
  return static_cast<std::int32_t>(u32At(bytes, at));
}

}  // namespace tv::testing
