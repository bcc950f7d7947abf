// The program's entry point: reads the options for scripts, builds the real
// platform back ends, installs them and runs the shell (or the action the
// options ask for), and ends as standard output's fate says.  This is the
// only place that makes the back ends.
#include <cstdio>
#include <memory>

#include "platform/batch.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/standard_output.h"
#include "platform/terminal.h"
#include "shell/dump_option.h"
#include "shell/json_action.h"
#include "shell/shell.h"
#include "store/check.h"

namespace {

// --json: the document is standard output's alone, so the console (its
// messages, a password prompt) is on standard error.
int runJson(const tv::JsonRequest& request, const char* argv0) {
  tv::platform::prepareProcess();
  std::unique_ptr<tv::platform::Console> console = tv::platform::makeStandardErrorConsole();
  tv::platform::PosixFileSystem files;
  tv::platform::SystemClock clock;
  tv::platform::ProcessEnvironment environment(argv0);
  tv::platform::install({console.get(), &files, &clock, &environment});
  const int status = tv::runJsonAction(request);
  console->flush();
  tv::platform::install({});
  return status;
}

}  // namespace

namespace {

// --dump: the script goes to standard output, so the console (messages and
// the password prompt) is on standard error: the terminal back end when a
// person is at the terminal to answer a prompt, the batch one otherwise.
int dumpAction(const tv::Arguments& arguments, const char* argv0) {
  const bool person = tv::platform::inputIsTerminal() && tv::platform::errorIsTerminal();
  std::unique_ptr<tv::platform::Console> console;
  if (person) {
    console = std::make_unique<tv::platform::TerminalConsole>(
        0, 2, tv::platform::terminalOptionsFromEnvironment());
  } else {
    console = std::make_unique<tv::platform::BatchConsole>(0, 2, 2);
  }
  tv::platform::PosixFileSystem files;
  tv::platform::SystemClock clock;
  tv::platform::ProcessEnvironment environment(argv0);
  tv::platform::install({console.get(), &files, &clock, &environment});
  int status = tv::runDumpOption(arguments.dumpName, arguments.chinese, person);
  console->flush();
  tv::platform::install({});
  return status;
}

}  // namespace

namespace {

// The shell: the console on standard input and output, or with -c lines
// the batch one (they run without a person: the output is plain text
// even on a terminal, in the terminal's encoding there).  The console is
// gone when this returns.
int shellAction(const tv::Arguments& arguments, const char* argv0) {
  tv::platform::prepareProcess();
  std::unique_ptr<tv::platform::Console> console =
      arguments.options.lines.empty() ? tv::platform::makeStandardConsole()
                                      : std::make_unique<tv::platform::BatchConsole>(0, 1, 2);
  tv::platform::PosixFileSystem files;
  tv::platform::SystemClock clock;
  tv::platform::ProcessEnvironment environment(argv0);
  tv::platform::install({console.get(), &files, &clock, &environment});
  const int status = tv::runShell(static_cast<int>(arguments.rest.size()), arguments.rest.data(),
                                  arguments.options);
  console->flush();
  tv::platform::install({});
  return status;
}

// What the command line asks for, done: the exit status before standard
// output's fate is known.
int act(const tv::Arguments& arguments, const char* argv0) {
  switch (arguments.action) {
    case tv::Arguments::Action::help:
      (void)tv::platform::writeStandardOutput(tv::kUsageText);
      return 0;
    case tv::Arguments::Action::version:
      (void)tv::platform::writeStandardOutput(tv::versionLine());
      return 0;
    case tv::Arguments::Action::refuse:
      std::fprintf(stderr, "tessaravault: %s\nTry 'tessaravault --help'.\n",
                   arguments.refusal.c_str());
      return 2;
    case tv::Arguments::Action::check: {
      // Only the file system: the check reads, and needs nothing else.
      tv::platform::PosixFileSystem files;
      const tv::FileCheck check = tv::checkContainerFile(files, arguments.checkName);
      (void)tv::platform::writeStandardOutput(check.report);
      if (!check.failure.empty()) std::fprintf(stderr, "tessaravault: %s\n", check.failure.c_str());
      return check.exitStatus();
    }
    case tv::Arguments::Action::json: return runJson(arguments.json, argv0);
    case tv::Arguments::Action::dump:
      tv::platform::prepareProcess();
      return dumpAction(arguments, argv0);
    case tv::Arguments::Action::run: break;
  }
  return shellAction(arguments, argv0);
}

}  // namespace

int main(int argc, char** argv) {
  const tv::Arguments arguments =
      tv::readOptions(argc > 0 ? argc - 1 : 0, argv + (argc > 0 ? 1 : 0));
  const int status = act(arguments, argv[0]);
  // Last, with the container closed and the console gone: a write error
  // on standard output is said, or a reader that has gone ends us as
  // SIGPIPE would have.
  return tv::platform::finishStandardOutput(status);
}
