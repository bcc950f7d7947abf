// The number-list reader, shared by the command list (its codes) and the
// typed records (their values).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tv {

// Element types of parseNumberList (also the value types of typed records).
// 0, 3, 6, 9: one byte; 1, 4, 7, 10: two bytes; 2, 5, 8, 11: four bytes.
// 0-2 signed decimal, 3-5 unsigned decimal, 6-11 hexadecimal.  Any other
// type gives 0.
[[nodiscard]] std::size_t numberElementSize(int type);

// The numbers of a list text, in little-endian elements of the type's size.
struct NumberList {
  std::vector<std::uint8_t> bytes;  // (count + 1) elements, the last one 0
  std::size_t count = 0;
  std::size_t elementSize = 1;

  // Element i widened to 32 bits (signed types with their sign).
  [[nodiscard]] std::int32_t at(std::size_t i, int type) const;
};

// Reads a list of numbers: comments removed, fields separated by runs of
// CR, LF, blank, ',', TAB, '\' and '/', at most 32766 fields; an empty text
// is one field.  A field that does not read as a number repeats the value
// before it (0 for the first).  Values are cut to the element size.
// Returns an empty list (count 0) only when memory cannot be had or the
// type is not 0-11.
[[nodiscard]] NumberList parseNumberList(const char* text, int type);

}  // namespace tv
