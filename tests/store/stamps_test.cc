// Tests of the time stamps in both forms, on a fixed clock whose local time
// is UTC: the current moment as a stamp, stamps shown as text, and the
// packed form shown for any 32-bit value without a clock.
#include "store/stamps.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "tests/fakes/fake_platform.h"

namespace tv {
namespace {

// Seconds since 1970 of a few UTC moments.
constexpr std::int64_t k2010_06_15_134531 = 1276609531;
constexpr std::int64_t k2004_01_01_000000 = 1072915200;
constexpr std::int64_t k2004_02_29_120001 = 1078056001;
constexpr std::int64_t k2131_12_31_235959 = 5112201599;

constexpr std::uint8_t kPacked = 0;

class Stamps : public ::testing::Test {
 protected:
  void SetUp() override { before_ = platform::install({nullptr, nullptr, &clock_, nullptr}); }
  void TearDown() override { platform::install(before_); }

  testing::FixedClock clock_;
  platform::Platform before_;
};

TEST_F(Stamps, PackedFormDropsTheOddSecond) {
  clock_.set(k2010_06_15_134531);
  const Stamp stamp = nowStamp(kPacked);
  // (2010 - 2004) * 512 + 6 * 32 + 15 and 13 * 2048 + 45 * 32 + 31 / 2.
  EXPECT_EQ(stamp, (3279u << 16) | 28079u);
  EXPECT_EQ(formatStamp(stamp, kPacked), "2010-06-15 13:45:30");
  // Other bits of the flags byte do not matter.
  EXPECT_EQ(nowStamp(0x7F), stamp);
}

TEST_F(Stamps, PackedFormCoversItsYears) {
  struct Case {
    std::int64_t seconds;
    Stamp stamp;
    const char* text;
  };
  const Case cases[] = {
      {k2004_01_01_000000, 33u << 16, "2004-01-01 00:00:00"},
      {k2004_02_29_120001, (93u << 16) | 24576u, "2004-02-29 12:00:00"},
      {k2131_12_31_235959, (65439u << 16) | 49021u, "2131-12-31 23:59:58"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    clock_.set(c.seconds);
    EXPECT_EQ(nowStamp(kPacked), c.stamp);
    EXPECT_EQ(formatStamp(c.stamp, kPacked), c.text);
  }
}

TEST_F(Stamps, SecondsFormIsTheClocksCountShownInLocalTime) {
  clock_.set(k2010_06_15_134531);
  const Stamp stamp = nowStamp(kSecondsStampsFlag);
  EXPECT_EQ(stamp, 1276609531u);
  EXPECT_EQ(formatStamp(stamp, kSecondsStampsFlag), "2010-06-15 13:45:31");
  EXPECT_EQ(formatStamp(stamp, 0xFF), "2010-06-15 13:45:31");
  EXPECT_EQ(formatStamp(1, kSecondsStampsFlag), "1970-01-01 00:00:01");
  // The stamp is unsigned: its top bit is a date after 2038, not before 1970.
  EXPECT_EQ(formatStamp(0xFFFFFFFFu, kSecondsStampsFlag), "2106-02-07 06:28:15");
}

TEST_F(Stamps, SecondsPastThirtyTwoBitsWrap) {
  clock_.set((std::int64_t{1} << 32) + 5);
  EXPECT_EQ(nowStamp(kSecondsStampsFlag), 5u);
}

TEST_F(Stamps, ZeroIsNoTime) {
  EXPECT_EQ(formatStamp(0, kPacked), "");
  EXPECT_EQ(formatStamp(0, kSecondsStampsFlag), "");
}

TEST_F(Stamps, PackedFormShowsAnyValueWithoutClock) {
  platform::install({});
  struct Case {
    Stamp stamp;
    const char* text;
  };
  const Case cases[] = {
      {1u, "2004-00-00 00:00:02"},
      {1u << 16, "2004-00-01 00:00:00"},
      {(15u * 32) << 16, "2004-15-00 00:00:00"},
      {0xFFFFFFFFu, "2131-15-31 31:63:62"},
      {0x8000FFFFu, "2068-00-00 31:63:62"},
      {0x0000F800u, "2004-00-00 31:00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(formatStamp(c.stamp, kPacked), c.text);
  }
}

}  // namespace
}  // namespace tv
