// The program on fakes for one fuzz run: a test console, the file system
// the target hands over, a clock stopped at kFuzzStartTime and an
// environment without variables, installed for the object's lifetime with
// every module's state back at its start and the standard message printer;
// at the end the state is reset again and the platform before put back.
#pragma once

#include <cstdint>

#include "console/editor.h"
#include "console/expr.h"
#include "console/text.h"
#include "console/writer.h"
#include "fuzz/data_files.h"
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
#include "tree/rebuild.h"

namespace tv::fuzz {

inline constexpr std::int64_t kFuzzStartTime = 1'700'000'000;

// Everything the program keeps between commands back to its start.
inline void resetProgramState() {
  resetMessageState();
  resetCommandState();
  resetSearchPath();
  resetRecordState();
  resetContainerState();
  resetLineHistory();
  resetEditorState();
  resetExprState();
  resetFindState();
  resetCreateState();
  scriptState = ScriptState{};
  dispatchState = DispatchState{};
  rebuildState = RebuildState{};
}

class FakeProgram {
 public:
  explicit FakeProgram(platform::FileSystem& files) {
    previous_ = platform::install({&console, &files, &clock, &environment});
    resetProgramState();
    messageState.messagePrinter = standardMessagePrinter;
  }
  ~FakeProgram() {
    resetProgramState();
    platform::install(previous_);
  }
  FakeProgram(const FakeProgram&) = delete;
  FakeProgram& operator=(const FakeProgram&) = delete;

  testing::TestConsole console;
  testing::FixedClock clock{kFuzzStartTime};
  testing::FakeEnvironment environment{"/prog/tessaravault", {}};

 private:
  platform::Platform previous_;
};

// Puts the program's English command and message files into files and
// loads them, as start-up does; false when the command file does not load.
inline bool loadProgramFiles(testing::MemFileSystem& files) {
  files.put("srlcmds.txt", dataFile("srlcmds.txt"));
  files.put("tessarav.chr", dataFile("tessarav.chr"));
  messageState.messageTable = loadEntryFile("tessarav.chr", kMessageCount);
  return loadCommandFile("srlcmds.txt");
}

}  // namespace tv::fuzz
