// The terminal beyond the screen model: handing it to a pager program for a
// while, clearing it, and asking its height.  Only the shell's terminal
// keys and its help use these, and only while the terminal console is the
// one installed.
#pragma once

#include <string>
#include <string_view>

namespace tv::platform {

// Runs command with /bin/sh (the user's own PAGER setting: nothing of ours
// goes into the command line) and writes text to its standard input.  The
// terminal is in its usual mode meanwhile, and the keys that send signals
// reach only the pager.  Returns false when the program could not be
// started (the shell's status 127 counts as that) or no pipe could be made.
// REQUIRES: standard input and output are the terminal.
bool runPager(const std::string& command, std::string_view text);

// The terminal's height in rows, 0 when it does not tell.
int terminalRows();

// Clears the terminal and puts its cursor in the top left corner.
void clearTerminal();

}  // namespace tv::platform
