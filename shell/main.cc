// The program's entry point: builds the real platform back ends, installs
// them and runs the shell.  This is the only place that makes them.
#include "platform/platform.h"
#include "platform/posix.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  tv::platform::prepareProcess();
  auto console = tv::platform::makeStandardConsole();
  tv::platform::PosixFileSystem files;
  tv::platform::SystemClock clock;
  tv::platform::ProcessEnvironment environment(argv[0]);
  tv::platform::install({console.get(), &files, &clock, &environment});

  int status = tv::runShell(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0));

  console->flush();
  tv::platform::install({});
  return status;
}
