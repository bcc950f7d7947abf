// --json: the tree of a container (or the subtree at a path) as one JSON
// document on standard output, for scripts; tree/json writes it.  The
// console carries only what a person needs to see beside it: messages and
// the password prompts.
#pragma once

#include <string>

namespace tv {

// What --json asks for.
struct JsonRequest {
  std::string container;  // opened as the open command opens a name
  std::string path;       // "" for the whole tree
  bool chinese = false;   // -chi given too: the Chinese message file
};

// Opens the container for reading, writes the document to standard output
// and closes the container unchanged.  Protected entries ask for their
// passwords only when the console is a terminal (a person types).  Returns
// the exit status: 0 when the document was written whole, 1 when the
// container does not open, the path names no entry (said on the console)
// or standard output does not take the document (the error noted for the
// program's end, platform/standard_output.h, which says it).
// REQUIRES: a platform is installed; its console is not standard output.
[[nodiscard]] int runJsonAction(const JsonRequest& request);

}  // namespace tv
