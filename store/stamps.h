// Time stamps of a container: 32 bits, in one of two forms chosen per
// container by its secondsStamps flag.
//   set:   seconds since 1970-01-01 00:00 UTC, shown in local time;
//   clear: packed local date and time, base year 2004:
//          upper 16 bits (year - 2004) * 512 + month * 32 + day,
//          lower 16 bits hour * 2048 + minute * 32 + second / 2.
// A stamp of 0 means that no time is recorded.  Both forms show as the
// program's own "2026-12-25 19:07:47" and, for other programs, as ISO 8601
// local time with its offset from UTC.
#pragma once

#include <cstdint>
#include <string>

#include "store/format.h"

namespace tv {

using Stamp = std::uint32_t;

// The secondsStamps bit of a container's flags byte is kSecondsStampsFlag
// (store/format.h).

// The current moment in the form that flags chooses.  Seconds past what 32
// bits hold wrap.  The packed form drops an odd second.
// REQUIRES: a clock is installed.
[[nodiscard]] Stamp nowStamp(std::uint8_t flags);

// The stamp as "%d-%02d-%02d %02d:%02d:%02d" (year, month, day, hour,
// minute, second), or "" for stamp 0.
// REQUIRES: a clock is installed (for the local time of the seconds form).
[[nodiscard]] std::string formatStamp(Stamp stamp, std::uint8_t flags);

// The stamp as ISO 8601 local time with the offset from UTC that held at
// that moment: "2026-12-25T19:07:47+01:00".  The packed form keeps no
// offset: it gets the local zone's at that local time (an hour that the
// clocks pass twice, or skip, gets the offset of one side of the change).
// "" for stamp 0 and for a packed stamp that names no calendar time
// (month 0, April 31, hour 31, ...).
// REQUIRES: a clock is installed.
[[nodiscard]] std::string isoStamp(Stamp stamp, std::uint8_t flags);

}  // namespace tv
