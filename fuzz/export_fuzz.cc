// Fuzz target: the input is a container file, written out as --dump,
// --json, the drawn tree and "show -t" write it.  Whatever the bytes, this
// must end without a crash, a hang or a sanitizer report; the dump must be
// whole (its last line counts what it wrote, one md line for each entry
// counted and one put line for each record counted, and no carriage return
// in a line), and the JSON document well formed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/data_files.h"
#include "fuzz/fake_program.h"
#include "fuzz/json_checks.h"
#include "fuzz/target.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "store/container.h"
#include "tests/fakes/fake_platform.h"
#include "tree/dump.h"
#include "tree/json.h"
#include "tree/outline.h"
#include "tree/walk.h"

namespace {

class TextDumpSink final : public tv::DumpSink {
 public:
  bool write(std::string_view bytes) override {
    text.append(bytes);
    return true;
  }
  std::string text;
};

class TextJsonSink final : public tv::JsonSink {
 public:
  void write(std::string_view piece) override { text.append(piece); }
  std::string text;
};

void checkDump(const std::string& script, const tv::DumpResult& result) {
  std::int64_t makes = 0;
  std::int64_t puts = 0;
  std::string last;
  for (std::size_t at = 0; at < script.size();) {
    const std::size_t end = script.find('\n', at);
    TV_FUZZ_REQUIRE(end != std::string::npos);  // every line ends
    const std::string_view line(script.data() + at, end - at);
    // A carriage return would end the line for a reader of CR LF lines.
    TV_FUZZ_REQUIRE(line.find('\r') == std::string_view::npos);
    if (line.starts_with("md ")) ++makes;
    if (line.starts_with("put")) ++puts;
    last = line;
    at = end + 1;
  }
  TV_FUZZ_REQUIRE(makes == result.entries && puts == result.records);
  TV_FUZZ_REQUIRE(last.starts_with("// End of the dump: "));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::testing::MemFileSystem files;
  const tv::fuzz::FakeProgram program(files);
  TV_FUZZ_REQUIRE(tv::fuzz::loadProgramFiles(files));

  files.put("f.zoz", std::string(reinterpret_cast<const char*>(data), size));
  auto store = tv::openContainer("f.zoz", true);
  if (!store) return 0;
  store->readOnly = true;  // as --dump and --json take it

  TextDumpSink dump;
  tv::DumpResult result;
  TV_FUZZ_REQUIRE(tv::dumpContainer(*store, dump, tv::DumpOptions{}, result));
  checkDump(dump.text, result);

  TextJsonSink json;
  TV_FUZZ_REQUIRE(tv::writeTreeJson(*store, nullptr, false, json));
  TV_FUZZ_REQUIRE(tv::fuzz::isUtf8(json.text) && tv::fuzz::bracketsPair(json.text));

  tv::drawTreeCommand(*store, "\\");
  std::string option = "-t";
  std::string top = "\\";
  std::vector<char*> args{top.data(), option.data()};
  tv::showCommand(*store, args);
  (void)tv::closeContainer(std::move(store), nullptr);
  return 0;
}
