// libFuzzer target for the command dispatcher.  The input is a session:
// lines separated by LF, each run through dispatchCommand as a prompt line
// is, against a small container of format 3 (and, for the open command,
// one of each older format beside it), with the program's own command,
// message, help and pattern files, a script and a value file, all in an
// in-memory file system.  A line that starts with '!' is no command: its
// bytes are queued as keys, and the questions and prompts of later
// commands read them (Ctrl-A and the next byte give that byte's Alt key;
// a prompt finds Alt-X, a question Esc, once the keys run out).  The clock
// moves on one second per line.  After the last line, or once a line ended
// the program, the container is closed as the exit step closes it, and
// every container the session wrote is walked by an independent reader;
// unless the session wrote record bytes into files of its own choosing
// (export, dump, and scripts, which may run those) or set a password
// (the walk does not look behind one), the counters of each must agree
// with the walk.  Whatever the lines, a run must end without a
// crash, a hang or a sanitizer report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "console/editor.h"
#include "console/expr.h"
#include "console/text.h"
#include "console/writer.h"
#include "fuzz/data_files.h"
#include "fuzz/fake_program.h"
#include "fuzz/target.h"
#include "platform/keyboard.h"
#include "platform/platform.h"
#include "shell/command_codes.h"
#include "shell/commands.h"
#include "shell/dispatch.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "shell/scripts.h"
#include "store/check.h"
#include "store/container.h"
#include "store/format.h"
#include "store/records.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"
#include "tree/create.h"
#include "tree/rebuild.h"
#include "tree/typed.h"

namespace {

constexpr char kKeyLineMark = '!';
constexpr char kAltPrefix = 0x01;  // Ctrl-A: the next byte is pressed with Alt

// The in-memory file system, remembering every name that was opened for
// writing or renamed into, so that the walk after a session finds them.
class RecordingFileSystem final : public tv::platform::FileSystem {
 public:
  explicit RecordingFileSystem(tv::testing::MemFileSystem& base) : base_(base) {}

  std::unique_ptr<tv::platform::File> open(std::string_view name, tv::platform::OpenMode mode,
                                           tv::platform::FileError* error) override {
    auto file = base_.open(name, mode, error);
    if (file && mode != tv::platform::OpenMode::readText &&
        mode != tv::platform::OpenMode::readBinary) {
      written.insert(tv::platform::hostPath(name));
    }
    return file;
  }
  bool exists(std::string_view name) override { return base_.exists(name); }
  bool remove(std::string_view name) override { return base_.remove(name); }
  bool rename(std::string_view from, std::string_view to) override {
    const bool renamed = base_.rename(from, to);
    if (renamed) written.insert(tv::platform::hostPath(to));
    return renamed;
  }

  std::set<std::string> written;

 private:
  tv::testing::MemFileSystem& base_;
};

// The program's hooks, as start-up installs them.
void installHooks() {
  tv::messageState.messagePrinter = tv::standardMessagePrinter;
  tv::messageState.openFailureHook = tv::diagnoseOpenFailure;
  tv::dispatchState.recordLineHook = tv::assignmentLine;
  tv::dispatchState.rebuild = tv::rebuildContainer;
}

// Commands after which the walk of the written containers proves nothing:
// export and dump write record bytes into files the line names (even a
// container beside the open one), scripts may run those, and a password
// hides what lies in and below its entry from the walk.
bool hidesFromTheWalk(tv::CommandCode code) {
  switch (code) {
    case tv::kCmdPass:
    case tv::kCmdExport:
    case tv::kCmdDump:
    case tv::kCmdAutorun:
    case tv::kCmdBoot:
    case tv::kCmdRun: return true;
    default: return false;
  }
}

// One session on an installed platform: the container current between its
// lines and the status word they share.  Once a line has ended the program
// (quit, or Alt-X at a record prompt) no further line runs.
struct Session {
  tv::testing::TestConsole& console;
  tv::testing::FixedClock& clock;
  std::unique_ptr<tv::StoreHandle> container;
  tv::CommandStatus status = 0;
  std::int64_t lines = 0;
  bool ended = false;
  // False once the session did what the walk after it cannot follow.
  bool checkable = true;

  void queueKeys(std::string_view keys) {
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(keys[i]);
      if (byte == kAltPrefix && i + 1 < keys.size()) {
        console.pressKey(tv::platform::altKeyForByte(static_cast<std::uint8_t>(keys[++i])));
      } else {
        console.pressKey(tv::platform::keyForByte(byte));
      }
    }
  }

  void run(std::string_view text) {
    if (ended) return;
    if (!text.empty() && text[0] == kKeyLineMark) {
      queueKeys(text.substr(1));
      return;
    }
    clock.set(tv::fuzz::kFuzzStartTime + ++lines);
    std::string line(text);
    // Which command the line is, before the dispatcher splits it.
    const tv::CommandCode code = tv::lookupCommand(line.c_str());
    if (hidesFromTheWalk(code)) checkable = false;
    tv::scriptState.scriptDepth = 0;
    container = tv::dispatchCommand(std::move(container), line.data(), status);
    if (status == tv::kStatusQuit || status == tv::kStatusPromptQuit) ended = true;
  }
};

// The files every session starts with, by name.
using StartFiles = std::map<std::string, std::string>;

void putAll(tv::testing::MemFileSystem& files, const StartFiles& start) {
  for (const auto& [name, bytes] : start) files.put(name, bytes);
}

// The containers are made once, by the program's own commands, and each
// session starts from copies of their bytes.
const StartFiles& startFiles() {
  static const StartFiles start = [] {
    StartFiles made;
    made["srlcmds.txt"] = tv::fuzz::dataFile("srlcmds.txt");
    made["tessarav.chr"] = tv::fuzz::dataFile("tessarav.chr");
    made["tessarav.hlp"] = tv::fuzz::dataFile("tessarav.hlp");
    made["tessarav.pat"] = tv::fuzz::dataFile("tessarav.pat");
    made["s.vor"] = "echo from s.vor\r\ncd \\a\r\ndir\r\n// a comment\r\nver\r\n";
    made["v.bin"] = std::string("PK\x03\x04value\0bytes", 15);
    made["n.txt"] = "1,2,3 0x10 -7";

    tv::testing::MemFileSystem files;
    tv::fuzz::FakeProgram program(files);
    putAll(files, made);
    installHooks();
    tv::messageState.messageTable = tv::loadEntryFile("tessarav.chr", tv::kMessageCount);
    TV_FUZZ_REQUIRE(tv::loadCommandFile("srlcmds.txt"));

    // The tree of each: \a (three values, stamped) holding \a\b, records
    // 1-3, the script record 2005 and the deleted record 4; \c (one value)
    // holding record 9; the deleted entry \d.
    Session session{program.console, program.clock, nullptr};
    const char* const common[] = {
        "md a 3 -y",  "cd \\",  "md \\a\\b",       "cd \\",           "md \\c 1",
        "cd \\",      "cd \\a", "put 1 hello 2 3", "put.li 2 1,-5 7", "put.o, 3 x,y,z",
        "put 4 four", "del 4",  "put 2005 ver",    "cd \\",           "put c\\9 9",
        "md \\d",     "cd \\",  "rd \\d",          "close",
    };
    for (const char* name : {"t.zoz", "t0.zoz", "t1.zoz", "t2.zoz"}) {
      const std::string format = name[1] == '.' ? "3" : std::string(1, name[1]);
      session.run(std::string("new ") + name + " -v=" + format);
      TV_FUZZ_REQUIRE(session.container != nullptr);
      for (const char* line : common) session.run(line);
      TV_FUZZ_REQUIRE(session.container == nullptr && !session.ended);
      const tv::ContainerCheck check = tv::checkContainer(files.contents(name));
      TV_FUZZ_REQUIRE(check.problems.empty() && check.liveEntries == 3 && check.liveRecords == 5);
      made[name] = files.contents(name);
    }
    return made;
  }();
  return start;
}

bool isContainer(const std::string& bytes) {
  return bytes.size() >= tv::kHeadSize &&
         tv::magicKind(reinterpret_cast<const std::uint8_t*>(bytes.data())) != tv::MagicKind::none;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const StartFiles& start = startFiles();

  tv::testing::MemFileSystem memory;
  RecordingFileSystem files(memory);
  tv::fuzz::FakeProgram program(files);
  putAll(memory, start);
  installHooks();
  tv::messageState.messageTable = tv::loadEntryFile("tessarav.chr", tv::kMessageCount);
  TV_FUZZ_REQUIRE(tv::loadCommandFile("srlcmds.txt"));

  Session session{program.console, program.clock, nullptr};
  session.run("open t.zoz");
  TV_FUZZ_REQUIRE(session.container != nullptr);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t from = 0; from <= input.size() && !session.ended;) {
    std::size_t end = input.find('\n', from);
    if (end == std::string_view::npos) end = input.size();
    session.run(input.substr(from, end - from));
    from = end + 1;
  }
  // The exit step: the container is closed, compacted when it wastes much.
  (void)tv::closeContainer(std::move(session.container), tv::dispatchState.rebuild);

  if (session.checkable) {
    for (const std::string& name : files.written) {
      const std::string bytes = memory.contents(name);
      if (!memory.exists(name) || !isContainer(bytes)) continue;
      const tv::ContainerCheck check = tv::checkContainer(bytes);
      for (const std::string& problem : check.problems) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), problem.c_str());
      }
      TV_FUZZ_REQUIRE(check.problems.empty());
    }
  }
  return 0;
}
