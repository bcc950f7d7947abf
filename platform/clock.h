// The clock: seconds since 1970 and their local calendar time.
#pragma once

#include <cstdint>

namespace tv::platform {

struct CalendarTime {
  int year = 1970;  // full year, e.g. 2026
  int month = 1;    // 1..12
  int day = 1;      // 1..31
  int hour = 0;     // 0..23
  int minute = 0;   // 0..59
  int second = 0;   // 0..59 (60 for a leap second)
};

class Clock {
 public:
  Clock() = default;
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;
  virtual ~Clock() = default;

  // Seconds since 1970-01-01 00:00 UTC.
  virtual std::int64_t now() = 0;
  // The local calendar time of a moment given in seconds since 1970.
  virtual CalendarTime localTime(std::int64_t seconds) = 0;
};

// The DOS packed date (bits 15-9 year - 1980, 8-5 month, 4-0 day) and time
// (bits 15-11 hour, 10-5 minute, 4-0 seconds / 2) of a calendar time.
std::uint16_t packDosDate(const CalendarTime& time);
std::uint16_t packDosTime(const CalendarTime& time);

}  // namespace tv::platform
