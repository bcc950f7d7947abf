// The shell proper: start-up in its fixed order, the command-file prompt,
// the prompt loop and the exit step.  The loop is the program's only loop;
// every line it reads goes to the dispatcher.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/keys.h"
#include "shell/dispatch.h"
#include "shell/json_action.h"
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
  bool quiet = false;   // -q or -c in batch: no banner, prompt, echo or start-up status line
  bool scripted =
      false;  // -c, or batch with -q or -b: failures count and are copied to standard error
  // The console is a terminal, and the terminal's additions are installed
  // (shell/interactive).
  bool atTerminal = false;
};

extern ShellState shellState;

// What the options for scripts ask for.  Without any of them the program
// runs as it always has.
struct ShellOptions {
  std::vector<std::string> lines;  // -c LINE, in order: run them, then end
  bool quiet = false;              // -q: no banner, no prompt, no echo of the input
  bool stopAtFailure = false;      // -b: end at the first failing command
};

// What the command line asks for.
struct Arguments {
  enum class Action { run, help, version, refuse, check, json, dump };
  Action action = Action::run;
  ShellOptions options;
  JsonRequest json;      // Action::json: --json CONTAINER [PATH]
  std::string dumpName;  // Action::dump: the container to write out as commands
  bool chinese = false;  // "-chi" is among the words left before "--": the Chinese files
  // The arguments the options leave, for the shell's own rule (the first
  // word without '-' is the container or script, "-chi" the Chinese files),
  // with the "--" that ended the options, if any, before the words after it.
  std::vector<const char*> rest;
  std::string refusal;  // Action::refuse: what is wrong, one line
  // Action::check: the container to check, as --check names it.
  std::string checkName;
};

// Reads the options out of the arguments (after the program name), as
// getopt and getopt_long read them, anywhere among the other words:
// --help and -h, --version, --check NAME, --json CONTAINER [PATH] (PATH:
// the next word, unless it starts with '-'), --dump CONTAINER, -c LINE
// (repeatable), -q, -b.  Single letters bundle (-qb is -q -b); -c takes
// the rest of its word or else the next word (-cLINE, -qc LINE,
// -bqcLINE).  A double-dash option's value is the next word or follows
// '=' (--json=CONTAINER, with PATH still the next word).  "-chi" in any
// letter case is a word of its own, no bundle; it, a lone '-' and the
// words that do not start with '-' are left for the shell's rule.  "--"
// ends the options and is left too, with every word after it.  Refused
// (Action::refuse, the first fault met): an unknown option, single-dash
// or double-dash; a value given to --help or --version; an option whose
// value is missing.
[[nodiscard]] Arguments readOptions(int argc, const char* const* argv);

// The usage text of --help, and the line of --version.
extern const char kUsageText[];
[[nodiscard]] std::string versionLine();

// Puts shellState back to its start-of-run value (for tests).
void resetShellState();

// Runs the program: start-up, the prompt loop until the user or a command
// ends it, and the exit step.  args are the words the options leave
// (Arguments::rest), for the shell's rule.  Returns the exit status: 1 when a write to a container
// failed during the run, or (with -c, or in batch with -q or -b) when a
// command failed;
// 0 otherwise.
// REQUIRES: a platform is installed.
int runShell(int argc, const char* const* argv, const ShellOptions& options = {});

}  // namespace tv
