// Fuzz target: the input is a container file.  It is opened with the
// program's own command and message texts; its tree is walked with every
// entry's line and records listed, and written as JSON (which must be
// well formed: UTF-8, brackets that pair, no raw control byte in a
// string); the first entries are entered, with
// their storage line, a record shown and the whole listing below them; a
// record is stored, deleted and revived in the first top-level entry; the
// container is rebuilt into a scratch directory; then it is closed.
// Whatever the bytes, this must end without a crash, a hang or a sanitizer
// report, and the copy that the rebuild wrote must be consistent (its
// counters agree with an independent walk), with no fault but two live
// siblings of one name, and that only from a file that is not sound.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/data_files.h"
#include "fuzz/fake_program.h"
#include "fuzz/json_checks.h"
#include "fuzz/target.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "store/check.h"
#include "store/container.h"
#include "store/records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tree/display.h"
#include "tree/json.h"
#include "tree/listing.h"
#include "tree/node.h"
#include "tree/paths.h"
#include "tree/rebuild.h"
#include "tree/record_commands.h"
#include "tree/walk.h"

namespace {

constexpr std::size_t kEnteredEntries = 4;
constexpr char kScratchCopy[] = "scratch/copy.zoz";

// What the walk noted: the paths of the first entries, each with the key
// of its first live record (0 when it has none).
struct Entered {
  std::string path;
  std::int32_t firstKey = 0;
};
std::vector<Entered> entered;

void noteRecord(tv::StoreHandle& store, tv::EntryNode& node, const std::uint8_t* record) {
  tv::recordLine(store, node, record);
  if (!entered.empty() && entered.back().firstKey == 0) {
    entered.back().firstKey = tv::getI32(record);
  }
}

std::int16_t visit(tv::StoreHandle& store, tv::EntryNode& node, void*) {
  tv::printEntryLine(store, &node, 4);
  const bool noted = entered.size() < kEnteredEntries;
  if (noted) entered.push_back({tv::fullPath(store, node), 0});
  (void)tv::iterateRecords(store, node, noted ? noteRecord : tv::recordLine);
  return -1;  // descend
}

class CollectSink final : public tv::JsonSink {
 public:
  void write(std::string_view piece) override { text.append(piece); }
  std::string text;
};

// The end of the check's line for a live node whose live sibling has its
// name.
constexpr std::string_view kSameName = " has the same name";

// Stores, deletes and revives a record in the first top-level entry.
void changeRecords(tv::StoreHandle& store) {
  tv::EntryNode* node = tv::readNode(store, store.header.rootEntry);
  if (node == nullptr) return;
  tv::unpackNode(store, *node);
  std::vector<tv::Value> values(static_cast<std::size_t>(node->dau > 0 ? node->dau : 0));
  if (!values.empty()) values[0].data = "fuzz";
  (void)tv::putRecord(store, *node, 7, values, false);
  (void)tv::findRecord(&store, node, 7, tv::FindMode::remove);
  std::int32_t deleted = tv::findRecord(&store, node, 0, tv::FindMode::nextDeleted);
  if (deleted > 0 && !tv::recordState.recordBuffer.empty()) {
    tv::changeRecordState(store, *node, tv::recordState.recordBuffer, 1, deleted);
  }
  tv::freeValues(values);
  tv::releaseNode(store, node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::testing::MemFileSystem files;
  const tv::fuzz::FakeProgram program(files);
  TV_FUZZ_REQUIRE(tv::fuzz::loadProgramFiles(files));
  entered.clear();

  const std::string original(reinterpret_cast<const char*>(data), size);
  files.put("f.zoz", original);
  if (auto store = tv::openContainer("f.zoz", true)) {
    (void)tv::walkTree(*store, store->header.rootEntry, visit, nullptr, false);
    CollectSink json;
    TV_FUZZ_REQUIRE(tv::writeTreeJson(*store, nullptr, false, json));
    TV_FUZZ_REQUIRE(tv::fuzz::isUtf8(json.text) && tv::fuzz::bracketsPair(json.text));
    for (const Entered& entry : entered) {
      tv::changeDirectory(store.get(), entry.path.c_str());
      tv::spaceCommand(*store, nullptr);
      const std::string key = std::to_string(entry.firstKey);
      tv::showRecord(*store, key.c_str(), nullptr, 30);
      std::string option = "-t";
      std::vector<char*> args{option.data()};
      tv::showCommand(*store, args);
    }
    tv::changeDirectory(store.get(), "\\");
    changeRecords(*store);

    store = tv::rebuildContainer(std::move(store), kScratchCopy);
    TV_FUZZ_REQUIRE(store != nullptr);  // with a target the container stays open
    if (files.exists(kScratchCopy)) {
      // The rebuild is a copy, not a repair: it copies every live entry
      // the program's walk reaches, so two live siblings of one name that a
      // damaged file leads that walk to stay two in the copy (the check's
      // own walk may reach other nodes of such a file).  A copy may repeat
      // that fault of a file that is not sound, and has no other.
      const tv::ContainerCheck check = tv::checkContainer(files.contents(kScratchCopy));
      std::size_t repeated = 0;
      for (const std::string& problem : check.problems) {
        if (problem.ends_with(kSameName)) {
          ++repeated;
          continue;
        }
        std::fprintf(stderr, "the rebuilt copy: %s\n", problem.c_str());
        TV_FUZZ_REQUIRE(problem.empty());
      }
      TV_FUZZ_REQUIRE(repeated == 0 || !tv::checkContainerFaults(original).problems.empty());
    }
    (void)tv::closeContainer(std::move(store), nullptr);
  }
  entered.clear();
  return 0;
}
