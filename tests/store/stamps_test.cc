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

// A clock whose local time is offset seconds ahead of UTC, and from the
// moment change on offset + shift (a change of the clocks).
class ZoneClock final : public platform::Clock {
 public:
  ZoneClock(std::int64_t offset, std::int64_t change = 0, std::int64_t shift = 0)
      : offset_(offset), change_(change), shift_(shift) {}
  std::int64_t now() override { return 0; }
  platform::CalendarTime localTime(std::int64_t seconds) override {
    const std::int64_t offset = offset_ + (change_ != 0 && seconds >= change_ ? shift_ : 0);
    return utc_.localTime(seconds + offset);
  }

 private:
  testing::FixedClock utc_;
  std::int64_t offset_, change_, shift_;
};

TEST_F(Stamps, IsoFormHasTheLocalTimeAndItsOffset) {
  // 2010-06-15 13:45:31 UTC, and the same local time packed.
  const Stamp seconds = 1276609531u;
  const Stamp packed = (3279u << 16) | 28079u;  // 13:45:30 local
  struct Case {
    const char* what;
    std::int64_t offset;
    const char* fromSeconds;
    const char* fromPacked;
  };
  const Case cases[] = {
      {"UTC", 0, "2010-06-15T13:45:31+00:00", "2010-06-15T13:45:30+00:00"},
      {"two hours east", 7200, "2010-06-15T15:45:31+02:00", "2010-06-15T13:45:30+02:00"},
      {"five hours west", -18000, "2010-06-15T08:45:31-05:00", "2010-06-15T13:45:30-05:00"},
      {"half an hour", 19800, "2010-06-15T19:15:31+05:30", "2010-06-15T13:45:30+05:30"},
      {"over midnight", 12 * 3600, "2010-06-16T01:45:31+12:00", "2010-06-15T13:45:30+12:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZoneClock zone(c.offset);
    platform::install({nullptr, nullptr, &zone, nullptr});
    EXPECT_EQ(isoStamp(seconds, kSecondsStampsFlag), c.fromSeconds);
    EXPECT_EQ(isoStamp(packed, kPacked), c.fromPacked);
    EXPECT_EQ(isoStamp(0, kSecondsStampsFlag), "");
    EXPECT_EQ(isoStamp(0, kPacked), "");
  }
}

TEST_F(Stamps, IsoFormOfAPackedStampTakesTheOffsetOfItsOwnMoment) {
  // The clocks go from +01:00 to +02:00 at 2010-03-28 01:00 UTC.
  ZoneClock zone(3600, 1269738000, 3600);
  platform::install({nullptr, nullptr, &zone, nullptr});
  const auto packed = [](unsigned day, unsigned hour) {
    return static_cast<Stamp>(((2010u - 2004) * 512 + 3 * 32 + day) << 16 | hour * 2048);
  };
  EXPECT_EQ(isoStamp(packed(27, 12), kPacked), "2010-03-27T12:00:00+01:00");
  EXPECT_EQ(isoStamp(packed(28, 1), kPacked), "2010-03-28T01:00:00+01:00");
  EXPECT_EQ(isoStamp(packed(28, 4), kPacked), "2010-03-28T04:00:00+02:00");
  EXPECT_EQ(isoStamp(packed(29, 0), kPacked), "2010-03-29T00:00:00+02:00");
}

TEST_F(Stamps, IsoFormOfAPackedStampThatNamesNoTimeIsEmpty) {
  const auto packed = [](unsigned year, unsigned month, unsigned day, unsigned hour,
                         unsigned minute, unsigned twoSeconds) {
    return static_cast<Stamp>(((year - 2004) * 512 + month * 32 + day) << 16 |
                              (hour * 2048 + minute * 32 + twoSeconds));
  };
  struct Case {
    Stamp stamp;
    const char* text;
  };
  const Case cases[] = {
      {packed(2004, 0, 1, 0, 0, 0), ""},   // month 0
      {packed(2004, 13, 1, 0, 0, 0), ""},  // month 13
      {packed(2010, 4, 31, 0, 0, 0), ""},  // April 31
      {packed(2010, 2, 29, 0, 0, 0), ""},  // not a leap year
      {packed(2012, 2, 29, 0, 0, 0), "2012-02-29T00:00:00+00:00"},
      {packed(2010, 1, 0, 0, 0, 0), ""},     // day 0
      {packed(2010, 1, 1, 24, 0, 0), ""},    // hour 24
      {packed(2010, 1, 1, 23, 60, 0), ""},   // minute 60
      {packed(2010, 1, 1, 23, 59, 30), ""},  // second 60
      {packed(2010, 1, 1, 23, 59, 29), "2010-01-01T23:59:58+00:00"},
      {1u, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamp);
    EXPECT_EQ(isoStamp(c.stamp, kPacked), c.text);
  }
}

// A clock that cannot tell the local time (the system's answer when the
// conversion fails).
class BrokenClock final : public platform::Clock {
 public:
  std::int64_t now() override { return 0; }
  platform::CalendarTime localTime(std::int64_t) override { return {}; }
};

TEST_F(Stamps, IsoFormWithoutALocalTimeIsUtc) {
  BrokenClock broken;
  platform::install({nullptr, nullptr, &broken, nullptr});
  EXPECT_EQ(isoStamp(1276609531u, kSecondsStampsFlag), "2010-06-15T13:45:31+00:00");
  EXPECT_EQ(isoStamp(951782400u, kSecondsStampsFlag), "2000-02-29T00:00:00+00:00");
  EXPECT_EQ(isoStamp(0xFFFFFFFFu, kSecondsStampsFlag), "2106-02-07T06:28:15+00:00");
}

}  // namespace
}  // namespace tv
