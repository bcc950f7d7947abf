// Start-up, the command-file prompt, the prompt loop and the exit step.
//
// States: starting -> (command-file prompt <-> loading) -> prompt loop ->
// ending.  F8 at the prompt leads back to the command-file prompt; a
// successful load returns to the loop after the start-up argument has been
// handled again; Alt-X, the quit status or abandoning the command-file
// prompt without a command list end the program.
#include "shell/shell.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "console/writer.h"
#include "platform/batch.h"
#include "platform/platform.h"
#include "platform/posix.h"
#include "platform/terminal.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/input.h"
#include "shell/interactive.h"
#include "shell/messages.h"
#include "shell/scripts.h"
#include "store/sibling_index.h"
#include "tree/paths.h"
#include "tree/rebuild.h"
#include "tree/typed.h"

namespace tv {

ShellState shellState;

void resetShellState() { shellState = ShellState{}; }

namespace {

// The program's version: the build's project version, one string for the
// program, its banner and its package.
constexpr char kVersion[] = TV_VERSION;
static_assert(std::string_view(kVersionText).ends_with(kVersion));

// The banner fills the first 57 of its 65 cells.
constexpr char kBanner[] = "Tessaravault kern 1.09  --  keyed records in a named tree";
static_assert(sizeof kBanner - 1 == 57);
static_assert(std::string_view(kBanner).starts_with(kVersionText));
constexpr int kBannerColumn = 8;
constexpr int kBannerCells = 65;
constexpr std::uint8_t kBannerAttribute = 0x01;

constexpr char kCommandFilePrompt[] =
    "Select a file to load commands, Esc(Alt_X) to abort !\nFile:";

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

void paintBanner() {
  auto& console = platform::console();
  drawField(kBannerColumn, console.cursor().row, kBannerCells, kBannerAttribute, kBanner);
  console.newline();
}

// The shell's own rule for the arguments the options leave.
void readArguments(int argc, const char* const* argv) {
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr) continue;
    if (equalsIgnoringCase(arg, "-chi")) {
      shellState.messageFileName = "tessarav.chi";
      shellState.commandFileName = "srlcmds.chi";
    } else if (arg[0] != '-' && !shellState.startupArgument) {
      shellState.startupArgument = arg;
    }
  }
}

bool isScriptName(const std::string& name) {
  std::size_t dot = name.rfind('.');
  return dot != std::string::npos && equalsIgnoringCase(std::string_view(name).substr(dot), ".vor");
}

// Opens the start-up container (or, for a ".vor" name, runs the start-up
// script).  After a reload of the command file a container that is open is
// closed first, as at the end of the program.  Returns true when a script
// asked the program to end.
bool handleStartupArgument() {
  if (!shellState.startupArgument) return false;
  closeContainer(std::move(shellState.container), dispatchState.rebuild);
  const std::string& argument = *shellState.startupArgument;
  if (isScriptName(argument)) {
    scriptState.scriptDepth = 0;
    shellState.container = runScriptFile(nullptr, argument.c_str(), shellState.commandStatus);
    return endsTheProgram(shellState.commandStatus);
  }
  // A container that does not open is a failure of the run.
  const std::size_t mark = holdCopies();
  shellState.container = openContainerAt(argument.c_str(), true);
  if (!shellState.container) ++dispatchState.failures;
  endHold(mark, !shellState.container);
  if (shellState.container && !shellState.quiet) showContainerLine(*shellState.container);
  return false;
}

// The prompt: the current entry's path and '>', or "\>" at the top level;
// nothing without a container.  The path is the one the container keeps
// for its current entry, so a prompt costs what it prints.
void writePrompt() {
  if (!shellState.container || shellState.quiet) return;
  StoreHandle& store = *shellState.container;
  auto& console = platform::console();
  if (store.currentEntry == nullptr) {
    console.write("\\>");
    return;
  }
  console.write(keptCurrentPath(store));
  console.write(">");
}

// Runs the command text of a function key (or the line) through the
// dispatcher and reports whether the program is to end.
bool runLine(KeyCode key, char* line) {
  if (!keyInList(key, kCancelKeys)) {
    char keyCommand[8] = {};
    char* text = line;
    if (key == KEY_F1) text = std::strcpy(keyCommand, "help");
    if (key == KEY_F10) text = std::strcpy(keyCommand, "ver");
    if (key == KEY_F9) text = std::strcpy(keyCommand, "fastkey");
    shellState.container =
        dispatchCommand(std::move(shellState.container), text, shellState.commandStatus);
  }
  return endsTheProgram(shellState.commandStatus) || key == KEY_ALT_X;
}

// Asks for a command file until one loads or the user gives up.  Returns
// true when the program is to end.
bool commandFilePrompt() {
  char* const line = inputState.lineBuffer;
  for (;;) {
    KeyCode key = readLine(line, kLineBufferSize, kCommandFilePrompt, kInputKeys, false);
    shellState.lastKey = key;
    if (key == KEY_ENTER && line[0] != '\0') {
      commandState.commandTable.reset();
      shellState.commandFileName = line;
      if (loadCommandFile(shellState.commandFileName.c_str())) return handleStartupArgument();
      continue;
    }
    if (!commandState.commandTable) return true;
    line[0] = '\0';
    return runLine(key, line);
  }
}

// In batch, the most commands and the most bytes written between two
// checkpoints while input keeps coming.  Each checkpoint costs three syncs
// (a millisecond on a quiet disk, several on a busy one); at these bounds
// a load of 10^6 records takes about a dozen checkpoints, and the journal
// holds at most what 16 MiB of writes overwrote in place.
constexpr int kBatchCheckpointCommands = 100000;
constexpr std::int64_t kBatchCheckpointBytes = 16 * 1024 * 1024;

// True when a person types the commands: the terminal console, or the
// batch console reading a terminal (the output goes elsewhere).
bool personTypes() {
  platform::Console* console = &platform::console();
  if (dynamic_cast<platform::TerminalConsole*>(console) != nullptr) return true;
  return dynamic_cast<platform::BatchConsole*>(console) != nullptr && platform::inputIsTerminal();
}

// -q: reads a line as readLine does, without the line editor, so that
// nothing of it shows: characters are taken, Backspace takes the last one
// back, and a key of the input keys ends the line.
KeyCode readQuietLine(char* buffer, std::size_t capacity) {
  auto& console = platform::console();
  std::size_t length = 0;
  for (;;) {
    const KeyCode key = console.readKey(platform::KeyWait::prompt);
    if (keyInList(key, kInputKeys) != 0) {
      buffer[length] = '\0';
      return key;
    }
    if (key == KEY_BACKSPACE) {
      if (length > 0) --length;
      continue;
    }
    const std::uint8_t ch = keyChar(key);
    if ((ch >= 0x20 || ch == '\t') && length + 1 < capacity)
      buffer[length++] = static_cast<char>(ch);
  }
}

// Whether the lines run so far had a failure that -b ends the run at.
bool stopsHere(std::int64_t failuresBefore) {
  return scriptState.stopAtFailure && dispatchState.failures != failuresBefore;
}

// -c: runs each line as if typed, then the program ends.
void runCommandLines(const std::vector<std::string>& lines) {
  char* const line = inputState.lineBuffer;
  int number = 0;
  for (const std::string& text : lines) {
    ++number;
    const std::size_t length = std::min(text.size(), kLineBufferSize - 1);
    std::memcpy(line, text.data(), length);
    line[length] = '\0';
    trimLine(line);
    freshLine();
    scriptState.scriptDepth = 0;
    messageState.place = "-c " + std::to_string(number) + ": ";
    const std::int64_t failuresBefore = dispatchState.failures;
    shellState.container =
        dispatchCommand(std::move(shellState.container), line, shellState.commandStatus);
    if (endsTheProgram(shellState.commandStatus) || stopsHere(failuresBefore)) return;
    // A quit signal ends the lines here, as the end of the input ends the prompt.
    if (platform::quitRequested()) return;
  }
}

// The prompt loop; returns when the program is to end.
void promptLoop() {
  // A person at a terminal gets a checkpoint at every prompt; piped input a
  // checkpoint whenever the program is about to wait, and at the latest
  // after the bounds above.
  const bool atTerminal = personTypes();
  char* const line = inputState.lineBuffer;
  int commandsSince = 0;
  for (;;) {
    freshLine();
    // What the commands so far did goes to the disk in one step, so that a
    // kill or a power cut leaves a container that opens with all of it.
    // The prompt after it is the sign that it is kept.
    if (shellState.container && shellState.container->file) {
      StoreHandle& store = *shellState.container;
      bool due = atTerminal || !platform::console().inputPending() ||
                 commandsSince >= kBatchCheckpointCommands ||
                 store.file->bytesSinceCheckpoint() >= kBatchCheckpointBytes;
      if (due) {
        commandsSince = 0;
        if (!checkpointContainer(store)) (void)noteWriteFailure(store);
      }
    }
    ++commandsSince;
    writePrompt();
    KeyCode key = shellState.quiet ? readQuietLine(line, kLineBufferSize)
                                   : readLine(line, kLineBufferSize, "", kInputKeys, false);
    shellState.lastKey = key;
    if (key == KEY_F8) {
      if (commandFilePrompt()) return;
      continue;
    }
    trimLine(line);
    scriptState.scriptDepth = 0;
    if (shellState.scripted) {
      messageState.place = "line " + std::to_string(platform::console().inputLinesTaken()) + ": ";
    }
    const std::int64_t failuresBefore = dispatchState.failures;
    if (runLine(key, line) || stopsHere(failuresBefore)) return;
  }
}

// Closes the current container, if any; at a terminal the lines entered
// go to the lasting history.  After a quit signal the close starts no
// rebuild: it only compacts, the container is as sound without it, and
// whoever sent the signal wants the program gone now, not after a copy of
// the whole file.  (A rebuild that was running when the signal came stops
// at its next entry, and the container is kept as it was.)
void exitStep() {
  closeContainer(std::move(shellState.container),
                 platform::quitRequested() ? nullptr : dispatchState.rebuild);
  endAtTerminal();
}

}  // namespace

const char kUsageText[] =
    "usage: tessaravault [options] [-chi] [container | script.vor]\n"
    "\n"
    "Opens the container (or runs the script, a name ending in .vor) and reads\n"
    "commands at the prompt; from a pipe or a file it reads them from its input.\n"
    "\n"
    "  -c LINE     run LINE as if typed, after the container or script is opened\n"
    "              or run; repeatable, in order; then end as Alt-X does\n"
    "  -q          quiet: no banner, no prompt, no echo of the input lines\n"
    "  -b          stop at the first failing command (exit status 1)\n"
    "  -chi        use the Chinese command and message files\n"
    "  --json CONTAINER [PATH]\n"
    "              print the tree of CONTAINER (or the entry at PATH and all below\n"
    "              it) as one JSON document and end; nothing in it is changed\n"
    "  --dump CONTAINER\n"
    "              write CONTAINER to standard output as a script of commands\n"
    "              that makes it again when run in an empty directory; status 1\n"
    "              when the script leaves something out\n"
    "  -h, --help  show this text and end\n"
    "  --version   show the program's name and version and end\n"
    "  --check CONTAINER\n"
    "              check the container file without changing it: one line per\n"
    "              fault, with its position; exit status 0 sound, 1 faulty,\n"
    "              2 when it cannot be read or is no container\n"
    "  --          end of the options\n"
    "\n"
    "With -c, and in batch with -q or -b, notices and failure messages also go to\n"
    "standard error after where they came from (\"script.vor:12: \", \"-c 2: \",\n"
    "\"line 7: \").  In batch and with -c the exit status is 1 when a command failed.\n"
    "Exit status: 0 when every command succeeded, 1 when one failed or a write\n"
    "to the container failed (--json: the container or PATH did not open), 2 for\n"
    "an unknown option.\n";

std::string versionLine() { return std::string(kVersionText) + "\n"; }

Arguments readOptions(int argc, const char* const* argv) {
  Arguments result;
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr) continue;
    const std::string_view word(arg);
    if (optionsEnded) {
      result.rest.push_back(arg);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (word == "--help" || word == "-h") {
      if (result.action == Arguments::Action::run) result.action = Arguments::Action::help;
    } else if (word == "--version") {
      if (result.action == Arguments::Action::run) result.action = Arguments::Action::version;
    } else if (word == "--check") {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        result.action = Arguments::Action::refuse;
        result.refusal = "option --check needs a container";
        return result;
      }
      result.checkName = argv[++i];
      if (result.action == Arguments::Action::run) result.action = Arguments::Action::check;
    } else if (word == "-c") {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        result.action = Arguments::Action::refuse;
        result.refusal = "option -c needs a command line";
        return result;
      }
      result.options.lines.emplace_back(argv[++i]);
    } else if (word == "--json") {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        result.action = Arguments::Action::refuse;
        result.refusal = "option --json needs a container";
        return result;
      }
      result.json.container = argv[++i];
      if (i + 1 < argc && argv[i + 1] != nullptr && argv[i + 1][0] != '-') {
        result.json.path = argv[++i];
      }
      if (result.action == Arguments::Action::run) result.action = Arguments::Action::json;
    } else if (word == "--dump") {
      if (i + 1 >= argc || argv[i + 1] == nullptr) {
        result.action = Arguments::Action::refuse;
        result.refusal = "option --dump needs a container";
        return result;
      }
      if (result.action == Arguments::Action::run) result.action = Arguments::Action::dump;
      result.dumpName = argv[++i];
    } else if (word == "-q") {
      result.options.quiet = true;
    } else if (word == "-b") {
      result.options.stopAtFailure = true;
    } else if (word.starts_with("--")) {
      result.action = Arguments::Action::refuse;
      result.refusal = "unknown option " + std::string(word);
      return result;
    } else {
      result.rest.push_back(arg);
    }
  }
  for (const char* word : result.rest) result.chinese |= equalsIgnoringCase(word, "-chi");
  result.json.chinese = result.chinese;
  return result;
}

int runShell(int argc, const char* const* argv, const ShellOptions& options) {
  const bool batch = dynamic_cast<platform::BatchConsole*>(&platform::console()) != nullptr;
  shellState.quiet = batch && (options.quiet || !options.lines.empty());
  // Plain batch without the options writes what it always wrote, to the
  // same streams, so that callers that merge the two streams read the same
  // transcript; only its exit status tells a failed command.
  shellState.scripted =
      !options.lines.empty() || (!personTypes() && (options.quiet || options.stopAtFailure));
  scriptState.stopAtFailure = shellState.scripted && options.stopAtFailure;
  messageState.copyFailures = shellState.scripted;
  messageState.place = "tessaravault: ";
  if (!shellState.quiet) paintBanner();

  shellState.programDir = startProgramFiles();
  dispatchState.recordLineHook = assignmentLine;
  dispatchState.rebuild = rebuildContainer;

  readArguments(argc, argv);
  (void)startAtTerminal();
  loadMessagesAndSearchPath(shellState.programDir, shellState.messageFileName.c_str());

  bool ending = false;
  if (loadCommandFile(shellState.commandFileName.c_str())) {
    ending = handleStartupArgument();
  } else {
    ending = options.lines.empty() ? commandFilePrompt() : true;
    if (!options.lines.empty()) ++dispatchState.failures;
  }
  if (!ending && !stopsHere(0)) {
    if (!options.lines.empty()) {
      runCommandLines(options.lines);
    } else {
      showStartHint();
      promptLoop();
    }
  }
  exitStep();
  // A quit signal ends the run with 128 + its number, as a shell reports a
  // command that a signal ended, whatever the commands did.
  if (const int signal = platform::quitSignal(); signal != 0) return 128 + signal;
  // A write that failed during the run makes it end in failure; so does,
  // in batch and with -c, a command that failed.
  if (writeFailureSeen()) return 1;
  const bool unattended = shellState.scripted || !personTypes();
  return unattended && dispatchState.failures > 0 ? 1 : 0;
}

}  // namespace tv
