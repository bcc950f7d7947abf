// Wiping memory with explicit_bzero, and no core dumps through prctl and
// the core size limit.
#include "platform/secret.h"

#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace tv::platform {

void wipeBytes(void* data, std::size_t size) {
  if (data != nullptr && size > 0) ::explicit_bzero(data, size);
}

void wipeString(std::string& text) {
  // Growing to the capacity takes no new buffer; it makes the bytes left
  // behind the end (a line cut shorter) part of what is wiped.
  text.resize(text.capacity());
  wipeBytes(text.data(), text.size());
  text.clear();
}

bool forbidCoreDumps() {
  // Not dumpable: no core file, whatever the limit says, and no ptrace by
  // another process of the same user.  The limit is for the programs the
  // process starts (a pager): they are dumpable again, but get no core.
  bool done = ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
  const struct rlimit none {0, 0};
  done = ::setrlimit(RLIMIT_CORE, &none) == 0 && done;
  return done;
}

}  // namespace tv::platform
