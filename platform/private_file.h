// Small files that belong to the user alone (the command history): read
// whole, and written whole in one step with mode 0600 in directories of
// mode 0700 made as needed.  Names are host paths.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tv::platform {

// The file's bytes, at most limit of them (the first ones); none when it
// cannot be read (a missing file included).
[[nodiscard]] std::optional<std::string> readPrivateFile(const std::string& path,
                                                         std::size_t limit);

// Puts contents in place of the file at path: written to a new file beside
// it (mode 0600) that is then renamed over it, so a reader sees the old
// bytes or the new ones, never a part.  The directories on the way are made
// (mode 0700) when missing.  Returns false when anything failed; the old
// file then stays as it was.
bool writePrivateFile(const std::string& path, std::string_view contents);

}  // namespace tv::platform
