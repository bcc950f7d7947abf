// The command dispatcher: runs one line, typed or read from a script,
// against the current container.  It recognises the command word, keeps
// commands that need a container from running without one, splits the
// arguments, shows the usage notice of a command given none, runs the
// command and leaves its code in the caller's status word.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "shell/commands.h"
#include "store/container.h"

namespace tv {

// The loop's status word: the code of the last command run, or what a
// handler left instead.
using CommandStatus = std::uint16_t;
inline constexpr CommandStatus kStatusQuit = 807;          // ends the program and every script
inline constexpr CommandStatus kStatusEndScript = 950;     // ends the running script
inline constexpr CommandStatus kStatusPromptQuit = 11520;  // a record prompt ended with Alt-X

// True for a status word that ends every script and then the program.
constexpr bool endsTheProgram(CommandStatus status) {
  return status == kStatusQuit || status == kStatusPromptQuit;
}

// What the version command writes: the program's name and version.
inline constexpr char kVersionText[] = "Tessaravault kern 1.09";

// Offered a line that is no command while a container is open; returns true
// when it took the line as a record line.
using RecordLineHook = bool (*)(StoreHandle& container, char* line);

// Module state, one instance for the whole run.
struct DispatchState {
  RecordLineHook recordLineHook = nullptr;  // assignment and display lines
  RebuildRoutine rebuild = nullptr;         // compaction on close; none until it exists
  // The argument list of the running line, kept from line to line for its
  // storage, so that splitting a line allocates nothing.  A line run while
  // another line's command runs (a script's) finds it in use and makes a
  // list of its own.
  std::vector<char*> arguments;
  bool argumentsInUse = false;
  // Lines that failed so far, at every depth: a failure status left in
  // statusCode, a line that is no command, or a command refused for want
  // of a container or of arguments; and a close at the end of the run
  // that failed (closeAtEnd).
  std::int64_t failures = 0;
};

extern DispatchState dispatchState;

// The container's status line (name, version, used bytes, counts, stamp)
// in cyan, then the entry line of its current entry.
void showContainerLine(StoreHandle& store);

// The codes of the dispatcher's registry, one for each command it knows
// (shell/command_codes.h names them).
[[nodiscard]] std::span<const CommandCode> registeredCommands();

// Closes container as the run ends (quit, Alt-X, the end of the input),
// rebuilding it first with rebuild (none: no rebuild) when it wastes too
// much, as the close command does.  A failure on the way (a rebuild
// refused or failed) counts as a failed line, as it would in the close
// command, and its messages are copied as a failure's.
void closeAtEnd(std::unique_ptr<StoreHandle> container, RebuildRoutine rebuild);

// Runs line (modified in place: it is split into fields) against container
// and returns the container that is current afterwards.  status receives the
// command's code, except for an empty or unknown line, a command refused for
// want of a container or of arguments, and the close command, which leave it
// alone.
// REQUIRES: line is a writable zero-terminated text; a command table may be
// absent (every word is then unknown).
[[nodiscard]] std::unique_ptr<StoreHandle> dispatchCommand(std::unique_ptr<StoreHandle> container,
                                                           char* line, CommandStatus& status);

}  // namespace tv
