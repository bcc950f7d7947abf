// The shell proper: start-up in its fixed order, the command-file prompt,
// the prompt loop and the exit step.  The loop is the program's only loop;
// every line it reads goes to the dispatcher.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "console/keys.h"
#include "shell/dispatch.h"
#include "store/container.h"

namespace tv {

// The shell's state, one instance for the whole run.
struct ShellState {
  std::string programDir;  // where the program and its files are
  std::string messageFileName = "tessarav.chr";
  std::string commandFileName = "srlcmds.txt";  // after a failed load: the name typed
  std::optional<std::string> startupArgument;   // first argument not starting with '-'
  std::unique_ptr<StoreHandle> container;       // the current container, or none
  CommandStatus commandStatus = 0;
  KeyCode lastKey = 0;  // the key that ended the last input
};

extern ShellState shellState;

// Puts shellState back to its start-of-run value (for tests).
void resetShellState();

// Runs the program: start-up, the prompt loop until the user or a command
// ends it, and the exit step.  args are the command-line arguments after
// the program name.  Returns the exit status: 1 when a write to a container
// failed during the run, 0 otherwise.
// REQUIRES: a platform is installed.
int runShell(int argc, const char* const* argv);

}  // namespace tv
