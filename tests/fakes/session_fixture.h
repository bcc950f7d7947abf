// A fixture for tests that drive whole commands through the dispatcher with
// the program's real command and message files (read from TV_DATA_DIR,
// which the test target defines) on the fakes of the platform.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "console/editor.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/scripts.h"
#include "store/container.h"
#include "store/records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tree/create.h"
#include "tree/password.h"
#include "tree/typed.h"

namespace tv::testing {

// One of the program's text files, as it is kept in the source tree.
inline std::string readDataFile(const std::string& name) {
  std::ifstream in(std::string(TV_DATA_DIR) + "/" + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class SessionFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = platform::install({&console, &files, &clock, &environment});
    resetAll();
    dispatchState.recordLineHook = assignmentLine;
    files.put("srlcmds.txt", readDataFile("srlcmds.txt"));
    files.put("tessarav.chr", readDataFile("tessarav.chr"));
    messageState.messagePrinter = standardMessagePrinter;
    messageState.messageTable = loadEntryFile("tessarav.chr", kMessageCount);
    ASSERT_TRUE(loadCommandFile("srlcmds.txt"));
  }
  void TearDown() override {
    closeContainer(std::move(container), nullptr);
    resetAll();
    platform::install(previous_);
  }

  // Runs one line as the prompt does and returns what it printed.  With
  // tick set the clock moves on a second first.
  std::string run(const std::string& text) {
    std::size_t before = console.transcript().size();
    if (tick) clock.set(clock.now() + 1);
    scriptState.scriptDepth = 0;
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    container = dispatchCommand(std::move(container), line.data(), status);
    return console.transcript().substr(before);
  }

  TestConsole console;
  MemFileSystem files;
  FixedClock clock{1'700'000'000};
  FakeEnvironment environment{"/prog/tessaravault", {}};
  std::unique_ptr<StoreHandle> container;
  CommandStatus status = 0;
  bool tick = false;

 private:
  static void resetAll() {
    resetMessageState();
    resetCommandState();
    resetSearchPath();
    resetRecordState();
    resetContainerState();
    resetLineHistory();
    resetCreateState();
    resetPasswordState();
    scriptState = ScriptState{};
    dispatchState = DispatchState{};
  }
  platform::Platform previous_;
};

}  // namespace tv::testing
