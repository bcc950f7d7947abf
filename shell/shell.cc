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

// The shell's own rule for the arguments the options leave: "-chi" in any
// letter case selects the Chinese files, the first word that does not
// start with '-' is the start-up argument, other words starting with '-'
// are passed over.  After "--" every word is a name, whatever it starts
// with ("-odd.zoz", "-chi"): the first is the start-up argument, unless
// one came before.
void readArguments(int argc, const char* const* argv) {
  bool namesOnly = false;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr) continue;
    if (!namesOnly && std::string_view(arg) == "--") {
      namesOnly = true;
    } else if (!namesOnly && equalsIgnoringCase(arg, "-chi")) {
      shellState.messageFileName = "tessarav.chi";
      shellState.commandFileName = "srlcmds.chi";
    } else if ((namesOnly || arg[0] != '-') && !shellState.startupArgument) {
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
    reportRefusedLine();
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

// Whether line starts with a comment: "//", or "rem " in any letter case.
bool startsWithComment(const char* line) {
  if (line[0] == '/' && line[1] == '/') return true;
  return std::strlen(line) >= 4 && equalsIgnoringCase(std::string_view(line, 3), "rem") &&
         line[3] == ' ';
}

// Whether the lines run so far had a failure that -b ends the run at.
bool stopsHere(std::int64_t failuresBefore) {
  return scriptState.stopAtFailure && dispatchState.failures != failuresBefore;
}

// -c: runs each line as if typed, then the program ends.
void runCommandLines(const std::vector<std::string>& lines) {
  int number = 0;
  for (const std::string& text : lines) {
    ++number;
    // The line whole, whatever its length, up to a NUL it cannot hold.
    std::string line(text.c_str());
    line.resize(trimLine(line.data()));
    freshLine();
    scriptState.scriptDepth = 0;
    messageState.place = "-c " + std::to_string(number) + ": ";
    const std::int64_t failuresBefore = dispatchState.failures;
    shellState.container =
        dispatchCommand(std::move(shellState.container), line.data(), shellState.commandStatus);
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
  // Lines that come whole are read whole, whatever their length; at a
  // terminal the editor's field holds the shell's input line.
  const bool whole = linesComeWhole();
  std::string wholeLine;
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
    char* line = inputState.lineBuffer;
    KeyCode key = 0;
    if (whole) {
      key = readLineText(wholeLine, "", kInputKeys, false, !shellState.quiet);
      line = wholeLine.data();
    } else {
      key = readLine(line, kLineBufferSize, "", kInputKeys, false);
    }
    shellState.lastKey = key;
    if (key == KEY_F8) {
      if (commandFilePrompt()) return;
      continue;
    }
    trimLine(line);
    // A line from a pipe or a file that is all comment is one, as in a
    // script: a dump piped in runs as the script it is.
    if (whole && startsWithComment(line)) line[0] = '\0';
    scriptState.scriptDepth = 0;
    if (shellState.scripted) {
      messageState.place = "line " + std::to_string(platform::console().inputLinesTaken()) + ": ";
    }
    const std::int64_t failuresBefore = dispatchState.failures;
    if (runLine(key, line) || stopsHere(failuresBefore)) return;
  }
}

// Closes the current container, if any (a rebuild there that fails is a
// failure of the run); at a terminal the lines entered go to the lasting
// history.  After a quit signal the close starts no rebuild: it only
// compacts, the container is as sound without it, and whoever sent the
// signal wants the program gone now, not after a copy of the whole file.
// (A rebuild that was running when the signal came stops at its next
// entry, and the container is kept as it was.)
void exitStep() {
  closeAtEnd(std::move(shellState.container),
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
    "  --          end of the options: each word after it is a name, even one\n"
    "              that starts with '-'\n"
    "\n"
    "Single letters may go in one word (-qb, -qcLINE); a value may also follow\n"
    "'=' (--json=CONTAINER).\n"
    "\n"
    "With -c, and in batch with -q or -b, notices and failure messages also go to\n"
    "standard error after where they came from (\"script.vor:12: \", \"-c 2: \",\n"
    "\"line 7: \").  In batch and with -c the exit status is 1 when a command failed.\n"
    "Exit status: 0 when every command succeeded, 1 when one failed or a write\n"
    "to the container failed (--json: the container or PATH did not open), 2 for\n"
    "an unknown option.  A write error on standard output is said on standard\n"
    "error and makes the status 1.\n";

std::string versionLine() { return std::string(kVersionText) + "\n"; }

namespace {

// The double-dash options that take a value, as --NAME VALUE or
// --NAME=VALUE, and what the refusal says when it is missing.
struct ValueOption {
  std::string_view name;
  const char* missing;
};
constexpr ValueOption kValueOptions[] = {
    {"--check", "option --check needs a container"},
    {"--json", "option --json needs a container"},
    {"--dump", "option --dump needs a container"},
};

}  // namespace

Arguments readOptions(int argc, const char* const* argv) {
  Arguments result;
  // The first action named is the one taken; a refusal ends the reading.
  auto choose = [&result](Arguments::Action action) {
    if (result.action == Arguments::Action::run) result.action = action;
  };
  auto refuse = [&result](const std::string& why) {
    result.action = Arguments::Action::refuse;
    result.refusal = why;
  };
  // The word after argv[i], or null when there is none.
  auto nextWord = [argc, argv](int i) -> const char* {
    return i + 1 < argc ? argv[i + 1] : nullptr;
  };
  bool optionsEnded = false;
  for (int i = 0; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg == nullptr) continue;
    const std::string_view word(arg);
    if (optionsEnded) {
      result.rest.push_back(arg);
    } else if (word == "--") {
      // Kept, so that the shell's rule takes the words after it as names.
      optionsEnded = true;
      result.rest.push_back(arg);
    } else if (word.starts_with("--")) {
      const std::size_t equals = word.find('=');
      const std::string_view name = word.substr(0, equals);
      const bool attached = equals != std::string_view::npos;
      const ValueOption* option = nullptr;
      for (const ValueOption& candidate : kValueOptions) {
        if (candidate.name == name) option = &candidate;
      }
      if (name == "--help" || name == "--version") {
        if (attached) {
          refuse("option " + std::string(name) + " takes no value");
          return result;
        }
        choose(name == "--help" ? Arguments::Action::help : Arguments::Action::version);
        continue;
      }
      if (option == nullptr) {
        refuse("unknown option " + std::string(word));
        return result;
      }
      std::string value;
      if (attached) {
        value = word.substr(equals + 1);
      } else if (const char* next = nextWord(i)) {
        value = next;
        ++i;
      } else {
        refuse(option->missing);
        return result;
      }
      if (name == "--check") {
        result.checkName = value;
        choose(Arguments::Action::check);
      } else if (name == "--json") {
        result.json.container = value;
        const char* next = nextWord(i);
        if (next != nullptr && next[0] != '-') {
          result.json.path = next;
          ++i;
        }
        choose(Arguments::Action::json);
      } else {
        choose(Arguments::Action::dump);
        result.dumpName = value;
      }
    } else if (word.size() < 2 || word[0] != '-' || equalsIgnoringCase(word, "-chi")) {
      // Names, a lone '-' and "-chi" (a word of its own, never letters
      // bundled): the shell's rule takes them.
      result.rest.push_back(arg);
    } else {
      // Single letters, bundled as in -qb; -c takes the rest of the word
      // (-cLINE, -qcLINE) or else the next word.
      for (std::size_t k = 1; k < word.size(); ++k) {
        const char letter = word[k];
        if (letter == 'h') {
          choose(Arguments::Action::help);
        } else if (letter == 'q') {
          result.options.quiet = true;
        } else if (letter == 'b') {
          result.options.stopAtFailure = true;
        } else if (letter == 'c') {
          if (k + 1 < word.size()) {
            result.options.lines.emplace_back(word.substr(k + 1));
          } else if (const char* next = nextWord(i)) {
            result.options.lines.emplace_back(next);
            ++i;
          } else {
            refuse("option -c needs a command line");
            return result;
          }
          break;
        } else {
          refuse(std::string("unknown option -") + letter);
          return result;
        }
      }
    }
  }
  for (const char* word : result.rest) {
    if (std::string_view(word) == "--") break;
    result.chinese |= equalsIgnoringCase(word, "-chi");
  }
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
  // On a terminal that shows standard output too a copy would show every
  // failure twice.
  messageState.copyFailures = shellState.scripted && !platform::outputAndErrorShareTerminal();
  messageState.echoAnswers = batch && !shellState.quiet;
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
