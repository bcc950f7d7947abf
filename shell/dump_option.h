// tessaravault --dump CONTAINER: the container written to standard output
// as a script of commands (tree/dump.h), with the messages and the
// password prompt on the console, which is then on standard error.  Only
// the parts of the start-up that the dump needs run: the program's files
// and search path, the message file and the message hooks.
#pragma once

#include <string>

namespace tv {

// Opens the container (the names tried as the open command tries them),
// reading it only, and writes its script to standard output, with the
// Chinese message file when chinese ("-chi" was given).
// With askPasswords the password of every protected entry is asked;
// otherwise its contents are left out.  Returns the exit status: 0 when
// the script makes everything the container holds, 1 when the container
// does not open, the output cannot be written (the error noted for the
// program's end, platform/standard_output.h, which says it), or the script
// leaves something out (each other said on the console after
// "tessaravault: ").
// REQUIRES: a platform is installed whose console does not write to
// standard output.
[[nodiscard]] int runDumpOption(const std::string& container, bool chinese, bool askPasswords);

}  // namespace tv
