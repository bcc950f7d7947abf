// Time stamps: taking the current moment in a container's form and showing
// a stamp of either form.  The clock is the installed platform clock; the
// packed form is read without it, so any 32-bit value shows as some text.
#include "store/stamps.h"

#include <cstdio>

#include "platform/platform.h"

namespace tv {

namespace {

constexpr int kPackedBaseYear = 2004;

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
  const unsigned date = stamp >> 16;
  const unsigned time = stamp & 0xFFFFu;
  return formatParts(static_cast<int>(date / 512) + kPackedBaseYear,
                     static_cast<int>(date / 32 % 16), static_cast<int>(date % 32),
                     static_cast<int>(time / 2048), static_cast<int>(time / 32 % 64),
                     static_cast<int>(time % 32 * 2));
}

}  // namespace tv
