// Typed secrets (entry passwords) kept from where they could be read later:
// memory wiped so that the stores cannot be dropped as dead, and no core
// dump of a process that has held one.  What the back ends keep of a typed
// line is wiped by them (Console::forgetLastLine).
#pragma once

#include <cstddef>
#include <string>

namespace tv::platform {

// Zeroes size bytes at data; the compiler may not leave the stores out.
void wipeBytes(void* data, std::size_t size);

// Zeroes every byte text holds, the room behind its end included, and
// leaves it empty (its buffer stays as large as it was).
void wipeString(std::string& text);

// From now on the process writes no core dump, and a debugger of the same
// user cannot attach to it and read its memory.  Asked before a password
// is read.  False when the system refused part of it.
bool forbidCoreDumps();

}  // namespace tv::platform
