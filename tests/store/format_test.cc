// Tests of the container head and header rest: the exact head bytes of a
// new container of each format, telling the three magics from near misses,
// the header rest image, whole and cut to each rest length, and the
// counters' wrapping 32-bit sums.
#include "store/format.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <string>

#include "tests/fakes/bytes.h"

namespace tv {
namespace {

using testing::le;

// A 24-byte magic field holding text, zero after it.
std::string magicField(const std::string& text) {
  std::string field = text;
  field.resize(kMagicSize, '\0');
  return field;
}

template <std::size_t N>
std::string asString(const std::array<std::uint8_t, N>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

TEST(Format, HeadBytesOfEachFormat) {
  struct Case {
    int format;
    std::string magic;
    char version, rest, node;
  };
  const Case cases[] = {
      {0, "rIrizedoz Adidud V1.1", 0, 18, 55},
      {1, "rIrizedoz Adidud V1.2", 1, 24, 60},
      {2, "rIrizedoz Adidud V1.3", 2, 34, 74},
      {3, "ZoradiVavovev Lib V2.0", 3, 34, 74},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::array<std::uint8_t, kHeadSize> head = headBytes(c.format);
    EXPECT_EQ(asString(head), magicField(c.magic) + c.version + c.rest + c.node);
    EXPECT_EQ(magicKind(head.data()), c.format == 3 ? MagicKind::structured : MagicKind::standard);
  }
}

TEST(Format, MagicKindLooksAtTheFirstSeventeenBytesExactly) {
  struct Case {
    std::string text;
    MagicKind kind;
  };
  const Case cases[] = {
      {"Quorvantide VeZe V2.0", MagicKind::legacy},
      {"rIrizedoz Adidud V1.3", MagicKind::standard},
      {"ZoradiVavovev Lib V2.0", MagicKind::structured},
      // Only the first 17 bytes count: whatever follows them.
      {"rIrizedoz Adidud X", MagicKind::standard},
      {"ZoradiVavovev LibV9", MagicKind::structured},
      {"Quorvantide VeZe ", MagicKind::legacy},
      // Near misses: case, a missing blank, one byte off, an early end.
      {"RIrizedoz Adidud V1.1", MagicKind::none},
      {"rIrizedoz adidud V1.1", MagicKind::none},
      {"zoradiVavovev Lib V2.0", MagicKind::none},
      {"Quorvantide VeZeV2.0", MagicKind::none},
      {"rIrizedoz Adidud", MagicKind::none},
      {"ZoradiVavovev Li", MagicKind::none},
      {"ZoradiVavovev Lic V2.0", MagicKind::none},
      {"", MagicKind::none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::string field = magicField(c.text);
    EXPECT_EQ(magicKind(reinterpret_cast<const std::uint8_t*>(field.data())), c.kind);
  }
}

HeaderRest sampleRest() {
  HeaderRest rest;
  rest.rootEntry = 0x01020304;
  rest.currentEntryPos = 0x11121314;
  rest.totalRecords = -2;
  rest.entryCount = 0x21222324;
  rest.topLevelCount = 0x3132;
  rest.wasteLimit = 0xA1A2;
  rest.lastWritten = 0xB1B2B3B4;
  rest.created = 0xC1C2C3C4;
  rest.usedBytes = 0x7FFFFFFF;
  rest.reserved = 0xD1D2;
  return rest;
}

TEST(Format, HeaderRestImageFollowsTheLayout) {
  const std::string expected = le(0x01020304, 4) + le(0x11121314, 4) + le(0xFFFFFFFE, 4) +
                               le(0x21222324, 4) + le(0x3132, 2) + le(0xA1A2, 2) +
                               le(0xB1B2B3B4, 4) + le(0xC1C2C3C4, 4) + le(0x7FFFFFFF, 4) +
                               le(0xD1D2, 2);
  EXPECT_EQ(asString(encodeHeaderRest(sampleRest())), expected);
}

TEST(Format, HeaderRestRoundTripAtEachRestLength) {
  // A format has the fields whose rest offset lies below its rest length;
  // the rest of the image reads as zero.
  const HeaderRest full = sampleRest();
  for (const FormatInfo& info : kFormats) {
    SCOPED_TRACE(static_cast<int>(info.restLength));
    const std::array<std::uint8_t, kMaxRestLength> image = encodeHeaderRest(full);
    std::array<std::uint8_t, kMaxRestLength> cut{};
    std::copy_n(image.begin(), info.restLength, cut.begin());
    const HeaderRest back = decodeHeaderRest(cut.data());
    const bool has24 = info.restLength >= 24;
    const bool has34 = info.restLength >= 34;
    EXPECT_EQ(back.rootEntry, full.rootEntry);
    EXPECT_EQ(back.currentEntryPos, full.currentEntryPos);
    EXPECT_EQ(back.totalRecords, full.totalRecords);
    EXPECT_EQ(back.entryCount, full.entryCount);
    EXPECT_EQ(back.topLevelCount, full.topLevelCount);
    EXPECT_EQ(back.wasteLimit, has24 ? full.wasteLimit : 0);
    EXPECT_EQ(back.lastWritten, has24 ? full.lastWritten : 0u);
    EXPECT_EQ(back.created, has34 ? full.created : 0u);
    EXPECT_EQ(back.usedBytes, has34 ? full.usedBytes : 0);
    EXPECT_EQ(back.reserved, has34 ? full.reserved : 0);
  }
}

// A descriptor holds its format when the rest and the node are at least
// the format's and at most the largest format's; one byte below or above
// is a damaged head.
TEST(Format, DescriptorMustHoldEveryFieldOfItsFormat) {
  struct Case {
    std::uint8_t format, rest, node;
    bool holds;
  };
  const Case cases[] = {
      {0, 18, 55, true},  {1, 24, 60, true},  {2, 34, 74, true},    {3, 34, 74, true},
      {0, 34, 74, true},  // larger than the format's, within the largest
      {3, 0, 74, false},  // the rest length 0: every header field missing
      {0, 17, 55, false}, {1, 23, 60, false}, {2, 33, 74, false},   {3, 28, 74, false},
      {0, 18, 54, false}, {1, 24, 59, false}, {3, 34, 73, false},   {0, 35, 55, false},
      {3, 34, 75, false}, {4, 34, 74, false}, {255, 34, 74, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.format) + "/" + std::to_string(c.rest) + "/" +
                 std::to_string(c.node));
    EXPECT_EQ(descriptorHoldsFormat(c.format, c.rest, c.node), c.holds);
  }
}

// Counters, links and keys of the file add in 32 bits, whatever type the
// amount comes in: a damaged count wraps instead of overflowing, and an
// amount beyond 32 bits counts by its low half.
TEST(Format, AddWrappedCountsModulo32Bits) {
  struct Case {
    std::int32_t counter;
    std::int64_t amount;
    std::int32_t sum;
  };
  constexpr std::int32_t kMax = INT32_MAX;
  constexpr std::int32_t kMin = INT32_MIN;
  const Case cases[] = {
      {5, 3, 8},
      {5, -7, -2},
      {kMax, 1, kMin},
      {kMin, -1, kMax},
      {0, std::int64_t{0xFFFFFFFFu}, -1},         // an unsigned 32-bit amount
      {100, std::int64_t{0x100000000} + 7, 107},  // only the low 32 bits count
      {1, -(std::int64_t{1} << 40), 1},
      {kMax, kMax, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.counter) + " + " + std::to_string(c.amount));
    EXPECT_EQ(addWrapped(c.counter, c.amount), c.sum);
  }
}

}  // namespace
}  // namespace tv
