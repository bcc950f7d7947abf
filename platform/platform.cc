// The installed platform: install() and the calls that reach the back ends
// it holds, an environment variable by its name, DOS dates and times, and
// names with backslashes made host paths.
#include "platform/platform.h"

#include <cassert>
#include <cstddef>
#include <string>

namespace tv::platform {

namespace {

// The one set of back ends that the calls below reach; its pointers are null until install fills
// them.
Platform current;

}  // namespace

// Replaces all four pointers at once, null ones included; passing the returned set back restores
// the earlier state.
Platform install(const Platform& platform) {
  Platform before = current;
  current = platform;
  return before;
}

const Platform& installed() { return current; }

Console& console() {
  assert(current.console != nullptr);
  return *current.console;
}

FileSystem& files() {
  assert(current.files != nullptr);
  return *current.files;
}

Clock& clock() {
  assert(current.clock != nullptr);
  return *current.clock;
}

Environment& environment() {
  assert(current.environment != nullptr);
  return *current.environment;
}

std::optional<std::string> Environment::variable(std::string_view name) {
  for (const std::string& entry : variables()) {
    // The strict size test keeps the index of '=' in range, and the '=' stops PATH from matching
    // PATHEXT=. An entry "X=" yields an empty string, not nullopt.
    if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 &&
        entry[name.size()] == '=') {
      return entry.substr(name.size() + 1);
    }
  }
  return std::nullopt;
}

std::uint16_t packDosDate(const CalendarTime& time) {
  // Seven bits of years since 1980, four of month, five of day: 2024-03-15 gives 0x586F.
  return static_cast<std::uint16_t>(((time.year - 1980) << 9) | (time.month << 5) | time.day);
}

std::uint16_t packDosTime(const CalendarTime& time) {
  // Five bits hold the seconds, so they are halved: 13:45:31 gives 0x6DAF and reads back as
  // 13:45:30.
  return static_cast<std::uint16_t>((time.hour << 11) | (time.minute << 5) | (time.second / 2));
}

std::string hostPath(std::string_view name) {
  std::string path(name);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  return path;
}

void Console::writeLineDrawing(std::string_view pcBytes) {
  if (showsLineDrawing()) {
    screen_.writeGlyphs(pcBytes);
    return;
  }
  std::string ascii(pcBytes.size(), ' ');
  for (std::size_t i = 0; i < pcBytes.size(); ++i) {
    ascii[i] = lineDrawingStandIn(static_cast<std::uint8_t>(pcBytes[i]));
  }
  screen_.write(ascii);
}

}  // namespace tv::platform
