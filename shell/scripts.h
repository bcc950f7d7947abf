// Scripts: texts whose lines run one after the other as if typed at the
// prompt, from script files (".vor" by convention), from the command line,
// and from record 2005 of an entry, whose every value is one script.
// Scripts run scripts up to a fixed depth; the first command that fails,
// the quit command and the end-script command stop a script.  A script
// refused at the depth limit ends the nest it was started in: every script
// inside the outermost one ends, and the outermost goes on with its next
// line, where a run starts a new nest.  A script also stops between two
// lines when platform::stopRequested says so: for a quit signal (SIGTERM,
// SIGHUP, SIGINT), which then ends every script and the program as the quit
// command does, or for Ctrl-C at the terminal, which ends every script up
// to the prompt.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "shell/dispatch.h"
#include "store/container.h"

namespace tv {

// Scripts start only while fewer than this many run inside one another.
inline constexpr int kMaxScriptDepth = 35;
// The record of an entry that holds its scripts.
inline constexpr std::int32_t kScriptRecordKey = 2005;

struct ScriptState {
  std::int16_t scriptDepth = 0;  // scripts running inside one another; 0 at the prompt
  // Set when a script was refused at the depth limit; every script inside
  // the outermost one then ends after its line, and the flag is cleared
  // when only the outermost is left.  A script that runs itself twice would
  // otherwise run 2^35 times before the prompt came back.
  bool unwinding = false;
  // -b: a script also ends at a line that fails without a failure status
  // (a line that is no command, a command refused).
  bool stopAtFailure = false;
  // Set when a script has stopped for a quit signal or a Ctrl-C and said
  // so: the scripts outside it, and the values of a record after it, end
  // silently.  Cleared when the next outermost script starts.
  bool stopped = false;
};

extern ScriptState scriptState;

// Runs the script file name (read whole, CR before LF dropped; a file
// longer than kMaxFileImage a line at a time, its lines ending the same)
// with the container and returns the container current at its end.  Nothing runs
// (and nothing is said) at the depth limit; a file that cannot be read is
// reported by the reader, and counts as a failing line.
[[nodiscard]] std::unique_ptr<StoreHandle> runScriptFile(std::unique_ptr<StoreHandle> container,
                                                         const char* name, CommandStatus& status);

// Runs text line by line (lines end at every CR and every LF; the text
// ends at its first NUL).  Each line is trimmed as a typed line is; empty
// lines and comments are passed over.  Stops after the last line, at a
// status that ends the program (807, or a record prompt left with Alt-X)
// or 950, after a line that leaves statusCode at a failure, while the
// nest unwinds from the depth limit, or before a line when
// platform::stopRequested says so: the stop is shown as a notice that
// names the line and why, coming from where the script was started, and a
// quit signal leaves 807 in status.  A 950 that ended the script becomes
// 0.  With a name, the messages of each line are copied as coming from
// "name:line: " (messageState.place); without one, from where the script
// was started.
[[nodiscard]] std::unique_ptr<StoreHandle> runScriptText(std::unique_ptr<StoreHandle> container,
                                                         std::string text, CommandStatus& status,
                                                         const char* name = nullptr);

// Runs the scripts stored in record 2005 of the current entry (top:
// false) or of the first top-level entry (top: true), value by value while
// commands succeed, none ends the program and none was stopped.  A missing
// record is reported by the record layer.
[[nodiscard]] std::unique_ptr<StoreHandle> runEntryScripts(std::unique_ptr<StoreHandle> container,
                                                           bool top, CommandStatus& status);

}  // namespace tv
