// The --dump action: the start-up it needs, the dump, and its outcome as
// an exit status.
#include "shell/dump_option.h"

#include <memory>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/standard_output.h"
#include "shell/files.h"
#include "shell/interactive.h"
#include "shell/messages.h"
#include "store/container.h"
#include "tree/dump.h"
#include "tree/paths.h"

namespace tv {

namespace {

constexpr char kPlace[] = "tessaravault: ";

// Standard output through the C library's buffer, which a dump of many
// short lines needs.  A failure is noted for the program's end, which
// says it.
class StandardOutputSink final : public DumpSink {
 public:
  bool write(std::string_view bytes) override { return platform::writeStandardOutput(bytes); }
  // Hands on what is buffered; false when any of the output was lost.
  bool finish() { return platform::flushStandardOutput(); }
};

void say(const std::string& text) {
  (void)activePrinter()((kPlace + text).c_str(), nullptr, MSG_NEWLINE);
}

}  // namespace

int runDumpOption(const std::string& container, bool chinese, bool askPasswords) {
  // The program's files and the search path, as the shell's start-up
  // makes them: a container is found where the open command finds it.
  loadMessagesAndSearchPath(startProgramFiles(), chinese ? "tessarav.chi" : "tessarav.chr");

  // Opened for reading only: a container that was not closed is shown as
  // its last checkpoint left it, and nothing is written to it.
  containerState.readingOnly = true;
  std::unique_ptr<StoreHandle> store = openContainerAt(container.c_str(), true);
  if (!store) return 1;
  // The dump only reads: the close writes nothing, not even where the
  // user was, and never rebuilds.
  store->readOnly = true;

  StandardOutputSink out;
  DumpResult result;
  DumpOptions options;
  options.askPasswords = askPasswords;
  if (askPasswords) (void)startAnswerPromptsAtTerminal();
  // SIGTERM, SIGHUP and SIGINT end the dump where it is; so does Ctrl-C
  // typed at the terminal.
  options.stopRequested = platform::stopRequested;
  bool written = dumpContainer(*store, out, options, result);
  (void)closeContainer(std::move(store), nullptr);
  written = out.finish() && written;

  if (result.stopped) {
    say("the dump was stopped before its end.");
    return 1;
  }
  // Standard output's error is said at the program's end.
  if (!written) return 1;
  for (const std::string& path : result.protectedLeftOut) {
    say(path +
        " has a password that was not given: its records and the entries below it are "
        "not in the dump.");
  }
  for (const std::string& what : result.notCarried) say("not in the dump: " + what);
  return result.complete() ? 0 : 1;
}

}  // namespace tv
