// Tab completion at the command prompt: the command word at the start of a
// line, entry names in the path arguments of the commands that work on a
// container, command names after help.  Completion only reads: it asks no
// password and never lists what lies below a protected entry whose password
// has not been given (only the current entry's was).
#pragma once

#include <cstddef>
#include <string_view>

#include "console/editor.h"
#include "store/container.h"

namespace tv {

// What the word before cursor in text can be completed to, with store as
// the open container (null: none).  Candidates are whole words, sorted,
// letters compared in any case.  statusCode is left as it was.
// REQUIRES: cursor <= text.size(); a command table may be loaded or not.
[[nodiscard]] Completion completeLine(StoreHandle* store, std::string_view text,
                                      std::size_t cursor);

// completeLine with the shell's current container: the completion routine
// of the command prompt's keys.
[[nodiscard]] Completion completeAtPrompt(std::string_view text, std::size_t cursor);

}  // namespace tv
