// Fuzz target: the input is a container file.  It is opened, its tree
// walked with every entry's records listed, the first entries entered, and
// a record stored, deleted and revived; then it is closed.  Whatever the
// bytes, this must end without a crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "store/container.h"
#include "store/display.h"
#include "store/records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tree/node.h"
#include "tree/walk.h"

namespace {

std::int16_t visit(tv::StoreHandle& store, tv::EntryNode& node, void*) {
  (void)tv::iterateRecords(store, node, tv::recordLine);
  return -1;  // descend
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::testing::TestConsole console;
  tv::testing::MemFileSystem files;
  tv::testing::FixedClock clock(1'700'000'000);
  tv::testing::FakeEnvironment environment("/prog/tessaravault", {});
  tv::platform::Platform previous = tv::platform::install({&console, &files, &clock, &environment});
  tv::resetMessageState();
  tv::resetRecordState();

  files.put("f.zoz", std::string(reinterpret_cast<const char*>(data), size));
  if (auto store = tv::openContainer("f.zoz", true)) {
    (void)tv::walkTree(*store, store->header.rootEntry, visit, nullptr, false);
    if (tv::EntryNode* node = tv::readNode(*store, store->header.rootEntry)) {
      tv::unpackNode(*store, *node);
      std::vector<tv::Value> values(static_cast<std::size_t>(node->dau > 0 ? node->dau : 0));
      if (!values.empty()) values[0].data = "fuzz";
      (void)tv::putRecord(*store, *node, 7, values, false);
      (void)tv::findRecord(store.get(), node, 7, tv::FindMode::remove);
      std::int32_t deleted = tv::findRecord(store.get(), node, 0, tv::FindMode::nextDeleted);
      if (deleted > 0 && !tv::recordState.recordBuffer.empty()) {
        tv::changeRecordState(*store, *node, tv::recordState.recordBuffer, 1, deleted);
      }
      tv::freeValues(values);
      tv::releaseNode(*store, node);
    }
    (void)tv::closeContainer(std::move(store), nullptr);
  }
  tv::resetRecordState();
  tv::platform::install(previous);
  return 0;
}
