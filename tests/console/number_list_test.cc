// The number-list reader: element sizes, wrapping, byte order and the
// field limit.
#include "console/number_list.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tv {
namespace {

TEST(NumberList, NumberElementSizeFollowsTheType) {
  const std::size_t sizes[] = {1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4};
  for (int type = 0; type < 12; ++type) {
    SCOPED_TRACE(type);
    EXPECT_EQ(numberElementSize(type), sizes[type]);
  }
  EXPECT_EQ(numberElementSize(-1), 0u);
  EXPECT_EQ(numberElementSize(12), 0u);
  EXPECT_EQ(parseNumberList("1", 12).count, 0u);
}

std::vector<std::int32_t> valuesOf(const NumberList& list, int type) {
  std::vector<std::int32_t> values;
  for (std::size_t i = 0; i < list.count; ++i) values.push_back(list.at(i, type));
  return values;
}

constexpr std::int32_t asInt32(std::uint32_t value) { return static_cast<std::int32_t>(value); }

TEST(NumberList, ParseNumberListWrapsAtTheElementSize) {
  struct Case {
    int type;
    const char* text;
    std::vector<std::int32_t> values;
  };
  const Case cases[] = {
      // One below, at and one above each end of the element's range.
      {0, "-129,-128,127,128,255,256", {127, -128, 127, -128, -1, 0}},
      {1, "-32769,-32768,32767,32768,65536", {32767, -32768, 32767, -32768, 0}},
      {2,
       "-2147483649,-2147483648,2147483647,2147483648,4294967296",
       {2147483647, asInt32(0x80000000u), 2147483647, asInt32(0x80000000u), 0}},
      {3, "-1,0,255,256", {255, 0, 255, 0}},
      {4, "-1,65535,65536", {65535, 65535, 0}},
      {5, "-1,4294967295,4294967296,+12", {asInt32(0xFFFFFFFFu), asInt32(0xFFFFFFFFu), 0, 12}},
      {6, "ff,100,0x7F,-1,0xg", {255, 0, 127, 255, 0}},
      {7, "ffff,10000,0XaBc,-1", {65535, 0, 0xABC, 65535}},
      {8, "ffffffff,100000000,0x12345678,-0x10", {asInt32(0xFFFFFFFFu), 0, 0x12345678, -16}},
      {9, "FE,1ff,0x0", {254, 255, 0}},
      {10, "fffe,1ffff", {65534, 65535}},
      {11, "7fffffff,80000000", {0x7FFFFFFF, asInt32(0x80000000u)}},
      // Decimal types stop at the first non-digit; hex digits are no digits.
      {1, "12abc,1f", {12, 1}},
      // A field that is no number repeats the value before it.
      {1, "x,5,y,-,+,7", {0, 5, 5, 5, 5, 7}},
      {8, "zz,a,zz", {0, 10, 10}},
      // Fields part at runs of CR, LF, blanks, ',', TAB, '\' and '/'.
      {4, " 1\\2/3 4\t5\r\n6,,7//8\n9 rem 10\n11, ", {1, 2, 3, 4, 5, 6, 7, 9, 11}},
      {4, "1;2 \v3", {1, 3}},
      {1, "", {0}},
      {1, " ,\r\n", {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + ": " + c.text);
    const NumberList list = parseNumberList(c.text, c.type);
    EXPECT_EQ(valuesOf(list, c.type), c.values);
    const std::size_t size = numberElementSize(c.type);
    EXPECT_EQ(list.elementSize, size);
    ASSERT_EQ(list.bytes.size(), (list.count + 1) * size);
    EXPECT_EQ(list.at(list.count, c.type), 0);  // the closing element
  }
}

TEST(NumberList, ParseNumberListStoresLittleEndianElements) {
  const NumberList words = parseNumberList("0x1234 abcd", 7);
  EXPECT_EQ(words.bytes, (std::vector<std::uint8_t>{0x34, 0x12, 0xCD, 0xAB, 0, 0}));
  const NumberList longs = parseNumberList("-2", 2);
  EXPECT_EQ(longs.bytes, (std::vector<std::uint8_t>{0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0}));
  EXPECT_EQ(longs.at(0, 5), -2);  // as unsigned, still all 32 bits
  const NumberList bytes = parseNumberList("200", 0);
  EXPECT_EQ(bytes.at(0, 0), -56);
  EXPECT_EQ(bytes.at(0, 3), 200);
  EXPECT_EQ(bytes.at(5, 0), 0);  // past the end
}

TEST(NumberList, ParseNumberListStopsAt32766Fields) {
  std::string text;
  for (int i = 1; i <= 32768; ++i) text += std::to_string(i) + " ";
  const NumberList list = parseNumberList(text.c_str(), 2);
  ASSERT_EQ(list.count, 32766u);
  EXPECT_EQ(list.at(32764, 2), 32765);
  EXPECT_EQ(list.at(32765, 2), 32766);  // the last field holds the rest of the text
  EXPECT_EQ(list.at(32766, 2), 0);
}

}  // namespace
}  // namespace tv
