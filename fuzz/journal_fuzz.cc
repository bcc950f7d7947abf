// Fuzz target: a container and the journal beside it, as a crash or
// another user may leave them, opened through the program's open (which
// rolls the container back when the journal says so) and closed again.
// The input's first two bytes (little-endian) give the container's length,
// taken modulo what follows; the container's bytes come next, the
// journal's after them.  The target knows nothing of the journal's layout,
// only the open, so it holds whatever the layout becomes.  Whatever the
// bytes, the open must end without a crash, a hang or a sanitizer report,
// and it must never make the container larger than the container and
// journal were together (a rollback puts back images the journal holds,
// and cuts the file to a length it had).
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/data_files.h"
#include "fuzz/fake_program.h"
#include "fuzz/target.h"
#include "platform/cached_file.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "store/container.h"
#include "tests/fakes/fake_platform.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t rest = size - 2;
  const std::size_t length = rest == 0 ? 0 : (data[0] | std::size_t{data[1]} << 8) % (rest + 1);
  const char* bytes = reinterpret_cast<const char*>(data + 2);

  tv::testing::MemFileSystem files;
  const tv::fuzz::FakeProgram program(files);
  TV_FUZZ_REQUIRE(tv::fuzz::loadProgramFiles(files));

  const std::string journal = tv::platform::journalNameFor("f.zoz");
  files.put("f.zoz", std::string(bytes, length));
  files.put(journal, std::string(bytes + length, rest - length));
  if (auto store = tv::openContainer("f.zoz", true)) {
    (void)tv::closeContainer(std::move(store), nullptr);
  }
  TV_FUZZ_REQUIRE(!files.exists("f.zoz") || files.contents("f.zoz").size() <= rest);
  return 0;
}
