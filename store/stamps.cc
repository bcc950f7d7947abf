// Time stamps: taking the current moment in a container's form and showing
// a stamp of either form.  The clock is the installed platform clock; the
// packed form is read without it, so any 32-bit value shows as some text.
#include "store/stamps.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "platform/platform.h"

namespace tv {

namespace {

constexpr int kPackedBaseYear = 2004;
constexpr std::int64_t kSecondsPerDay = 86400;
// No zone is this far from UTC; a larger difference means that the clock
// could not tell the local time.
constexpr std::int64_t kMostOffset = 18 * 3600;

// The calendar time of a packed stamp, whatever its fields hold.
platform::CalendarTime packedParts(Stamp stamp) {
  const unsigned date = stamp >> 16;
  const unsigned time = stamp & 0xFFFFu;
  return {static_cast<int>(date / 512) + kPackedBaseYear,
          static_cast<int>(date / 32 % 16),
          static_cast<int>(date % 32),
          static_cast<int>(time / 2048),
          static_cast<int>(time / 32 % 64),
          static_cast<int>(time % 32 * 2)};
}

bool isLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int daysInMonth(int year, int month) {
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

bool namesCalendarTime(const platform::CalendarTime& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= daysInMonth(t.year, t.month) &&
         t.hour < 24 && t.minute < 60 && t.second < 60;
}

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar.
std::int64_t daysFromCivil(int year, int month, int day) {
  const std::int64_t y = month <= 2 ? year - 1 : year;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + dayOfEra - 719468;
}

// The calendar time read as if it were UTC, in seconds since 1970.
std::int64_t civilSeconds(const platform::CalendarTime& t) {
  return daysFromCivil(t.year, t.month, t.day) * kSecondsPerDay + t.hour * 3600 + t.minute * 60 +
         t.second;
}

// How far local time is ahead of UTC at the moment, or none when the clock
// gives no believable local time for it.
std::optional<std::int64_t> localOffset(std::int64_t moment) {
  const std::int64_t offset = civilSeconds(platform::clock().localTime(moment)) - moment;
  if (std::llabs(offset) > kMostOffset) return std::nullopt;
  return offset;
}

// "2026-12-25T19:07:47+01:00"; offsets are whole minutes.
std::string isoParts(const platform::CalendarTime& t, std::int64_t offset) {
  const std::int64_t minutes = std::llabs(offset) / 60;
  const char sign = offset < 0 && minutes != 0 ? '-' : '+';
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month,
                t.day, t.hour, t.minute, t.second, sign, static_cast<int>(minutes / 60),
                static_cast<int>(minutes % 60));
  return buffer;
}

std::string formatParts(int year, int month, int day, int hour, int minute, int second) {
  // Enough for six numbers of any int value and the separators.
  char buffer[80];
  std::snprintf(buffer, sizeof buffer, "%d-%02d-%02d %02d:%02d:%02d", year, month, day, hour,
                minute, second);
  return buffer;
}

}  // namespace

Stamp nowStamp(std::uint8_t flags) {
  platform::Clock& clock = platform::clock();
  const std::int64_t seconds = clock.now();
  if ((flags & kSecondsStampsFlag) != 0) {
    return static_cast<Stamp>(seconds);  // wraps past 2106, as 32 bits must
  }
  // The lower half is exactly the DOS packed time (the odd second dropped);
  // the upper half is the DOS date layout with its own base year.  A year
  // outside 2004 to 2131 keeps only the low 16 bits of its date word.
  const platform::CalendarTime local = clock.localTime(seconds);
  const auto date = static_cast<std::uint16_t>(
      static_cast<unsigned>((local.year - kPackedBaseYear) * 512 + local.month * 32 + local.day));
  const std::uint16_t time = platform::packDosTime(local);
  return static_cast<Stamp>(date) << 16 | time;
}

std::string formatStamp(Stamp stamp, std::uint8_t flags) {
  if (stamp == 0) return "";
  if ((flags & kSecondsStampsFlag) != 0) {
    const platform::CalendarTime t = platform::clock().localTime(static_cast<std::int64_t>(stamp));
    return formatParts(t.year, t.month, t.day, t.hour, t.minute, t.second);
  }
  const platform::CalendarTime t = packedParts(stamp);
  return formatParts(t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string isoStamp(Stamp stamp, std::uint8_t flags) {
  if (stamp == 0) return "";
  if ((flags & kSecondsStampsFlag) != 0) {
    const auto moment = static_cast<std::int64_t>(stamp);
    const platform::CalendarTime local = platform::clock().localTime(moment);
    const std::int64_t offset = civilSeconds(local) - moment;
    if (std::llabs(offset) <= kMostOffset) return isoParts(local, offset);
    // A clock that cannot tell the local time: the moment in UTC.
    const std::int64_t days = moment / kSecondsPerDay;
    platform::CalendarTime utc{1970, 1, 1, 0, 0, 0};
    // Walk the years and months from 1970: at most 136 years of them.
    std::int64_t left = days;
    while (left >= (isLeapYear(utc.year) ? 366 : 365)) left -= isLeapYear(utc.year++) ? 366 : 365;
    while (left >= daysInMonth(utc.year, utc.month)) left -= daysInMonth(utc.year, utc.month++);
    utc.day = static_cast<int>(left) + 1;
    const std::int64_t rest = moment % kSecondsPerDay;
    utc.hour = static_cast<int>(rest / 3600);
    utc.minute = static_cast<int>(rest / 60 % 60);
    utc.second = static_cast<int>(rest % 60);
    return isoParts(utc, 0);
  }
  const platform::CalendarTime local = packedParts(stamp);
  if (!namesCalendarTime(local)) return "";
  // The moment whose local time this is: the local time read as UTC, moved
  // back by the offset there, and again by the offset at that moment (the
  // two differ near a change of the clocks).
  const std::int64_t asUtc = civilSeconds(local);
  std::int64_t offset = localOffset(asUtc).value_or(0);
  offset = localOffset(asUtc - offset).value_or(offset);
  return isoParts(local, offset);
}

}  // namespace tv
