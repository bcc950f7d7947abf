// The command dispatcher and the commands that consist of output alone.
//
// One dispatch: look the word up; an unknown word is offered to the record
// line hook and otherwise echoed in the "unknown" text; a command that needs
// a container is refused without one; the line is split into fields (the
// field limit keeps the rest of the line whole for the commands that take
// free text); a command from the usage table given no argument shows its
// usage notice; otherwise the command's handler runs and its code becomes
// the status.
#include "shell/dispatch.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/expr.h"
#include "console/format.h"
#include "console/options.h"
#include "console/text.h"
#include "console/writer.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/help.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "shell/scripts.h"
#include "shell/status.h"
#include "store/stamps.h"
#include "tree/create.h"
#include "tree/display.h"
#include "tree/entry_commands.h"
#include "tree/listing.h"
#include "tree/password.h"
#include "tree/paths.h"
#include "tree/rebuild.h"
#include "tree/record_commands.h"
#include "tree/typed.h"

namespace tv {

DispatchState dispatchState;

namespace {

constexpr std::size_t kStatusLineMax = 199;
constexpr std::uint8_t kStatusLineAttribute = 3;  // cyan on black
constexpr std::uint8_t kPlainAttribute = 7;       // light grey on black

// What a handler gets: the container (may be null), the arguments after the
// command word (no end mark; a missing one reads as none), the code.
struct Command {
  std::unique_ptr<StoreHandle>& container;  // may be replaced or released
  std::vector<char*>& args;
  CommandCode code;
  CommandStatus& status;                // the caller's status word, which scripts run with
  bool keepStatus = false;              // set by a command that leaves the status word alone
  std::optional<CommandStatus> result;  // what the status word gets instead of the code

  const char* arg(std::size_t i) const { return i < args.size() ? args[i] : nullptr; }
};

using Handler = void (*)(Command& command);

void write(std::string_view text) { platform::console().write(text); }

// ---- The output commands ----

void calculate(Command& command) {
  double value = evalExpression(command.arg(0));
  if (exprState.exprError != 0) {
    const char* text = exprErrorText();
    write(text != nullptr ? text : "");
    write("\n");
    return;
  }
  // Six decimals, as "%lf" shows a double; the format is ours, never a file's.
  int needed = std::snprintf(nullptr, 0, "%f\n", value);
  if (needed <= 0) return;
  std::string text(static_cast<std::size_t>(needed), '\0');
  std::snprintf(text.data(), text.size() + 1, "%f\n", value);
  write(text);
}

void pause(Command&) {
  write(commandText(TXT_PAUSE));
  (void)platform::console().readKey(platform::KeyWait::anyKey);
}

void listCommands(Command&) {
  if (commandState.commandTable) write(commandState.commandTable->names);
  write("\n");
}

void showVersion(Command&) {
  write(kVersionText);
  write("\n");
}

// help: the whole help file, or with a name the section of that command
// ("Not a command" for a name that is none); at a terminal a page at a time.
void showHelp(Command& command) {
  const char* name = command.arg(0);
  if (name != nullptr && lookupCommand(name) == kNoCommand) {
    write(formatText(commandText(TXT_UNKNOWN), {FormatArg::text(name)}));
    return;
  }
  if (auto image = loadFileImage(commandText(TXT_HELP_FILE), true)) {
    // The help text ends at its first NUL, as any text would.
    const std::string_view text(image->text.c_str());
    if (name == nullptr) {
      showLongText(text);
      return;
    }
    // A command the help does not describe gets the whole text.
    const std::optional<std::string> section = helpSection(text, name);
    showLongText(section ? std::string_view(*section) : text);
  }
}

void showKeys(Command&) {
  write(commandText(TXT_KEYS));
  write("\n");
}

void showDate(Command&) {
  write(formatStamp(nowStamp(kSecondsStampsFlag), kSecondsStampsFlag));
  write("\n");
}

void echo(Command& command) {
  if (const char* text = command.arg(0)) {
    write(text);
    write("\n");
  }
}

// ---- Container commands ----

// The name part of a container's path: after its last '\' or '/'.
const char* baseName(const std::string& path) {
  std::size_t cut = path.find_last_of("\\/");
  return path.c_str() + (cut == std::string::npos ? 0 : cut + 1);
}

// Makes opened the current container: the old one is closed (compacted
// when it wastes too much) and the status line of the new one follows.
void replaceContainer(Command& command, std::unique_ptr<StoreHandle> opened) {
  closeContainer(std::move(command.container), dispatchState.rebuild);
  command.container = std::move(opened);
  if (command.container) showContainerLine(*command.container);
}

bool sameFile(const StoreHandle& a, const StoreHandle& b) {
  if (!a.file || !b.file) return false;
  auto x = a.file->identity();
  auto y = b.file->identity();
  return x && y && *x == *y;
}

void openCommand(Command& command) {
  auto opened = openContainerAt(command.arg(0), true);
  if (!opened) return;
  if (command.container && sameFile(*command.container, *opened)) {
    // The open container again: what it holds in memory (header image,
    // current entry) is newer than its file, so it is closed first and
    // then read back, instead of being overwritten by a stale copy later.
    opened.reset();
    closeContainer(std::move(command.container), dispatchState.rebuild);
    opened = openContainerAt(command.arg(0), true);
    if (!opened) return;
  }
  replaceContainer(command, std::move(opened));
}

void createCommand(Command& command) {
  std::array<OptionValue, 1> format{};
  format[0].number = command.code == 819 ? 3 : 0;
  parseOptions(command.args, format, {}, "-v", {}, FIND_FIRST,
               [](const char* text) { activePrinter()(text, nullptr, 0); });
  const char* name = command.arg(0);
  // A format that is no number ("-v=abc") is refused, not taken as 0.
  if (name == nullptr || !format[0].numeric) {
    if (!format[0].numeric) statusCode = kStatusNotANumber;
    showNotice(commandText(TXT_USAGE_CREATE));
    command.keepStatus = true;
    return;
  }
  if (platform::files().exists(name)) {
    char answer = showMessage(name, commandText(TXT_FILE_EXISTS), MSG_QUESTION);
    if (answer != 'y') {
      // Not made: the command failed, so that a script that goes on to
      // fill the new container stops here instead of running every later
      // line against no container.
      statusCode = kStatusFileFailed;
      return;
    }
  }
  closeContainer(std::move(command.container), dispatchState.rebuild);
  command.container = createContainer(name, format[0].number);
  if (command.container) showContainerLine(*command.container);
}

void closeCommand(Command& command) {
  closeContainer(std::move(command.container), dispatchState.rebuild);
  command.keepStatus = true;
}

void statCommand(Command& command) {
  StoreHandle& store = *command.container;
  showContainerLine(store);
  write(formatText("File Path : %s   ID = %d",
                   {FormatArg::text(store.path.c_str()),
                    FormatArg::number16(static_cast<std::int16_t>(store.formatVersion))}));
}

void wasteCommand(Command& command) {
  StoreHandle& store = *command.container;
  if (const char* value = command.arg(0)) {
    // A limit that is no number leaves the limit as it was.
    if (!isDecimalNumber(value)) {
      statusCode = kStatusNotANumber;
      showNotice(commandText(TXT_USAGE_WASTE));
      command.keepStatus = true;
      return;
    }
    store.header.wasteLimit = static_cast<std::uint16_t>(std::strtol(value, nullptr, 10));
    return;
  }
  write(formatText("Waste Limit : %u",
                   {FormatArg::number16(static_cast<std::int16_t>(store.header.wasteLimit))}));
}

void changeDirectoryCommand(Command& command) {
  changeDirectory(command.container.get(), command.arg(0));
}

void passwordCommand(Command& command) { setPasswordCommand(*command.container); }

// ---- Record and entry commands ----

// A command that needs a second argument shows text when given only one.
bool needsSecond(Command& command, std::size_t text) {
  if (command.args.size() >= 2) return true;
  showNotice(commandText(text));
  return false;
}

void deleteRecordRow(Command& c) { deleteRecordCommand(*c.container, c.arg(0)); }
void reviveRow(Command& c) { reviveCommand(*c.container, c.arg(0), c.code); }
void rekeyRow(Command& c) {
  if (needsSecond(c, TXT_USAGE_TWO_KEYS)) rekeyCommand(*c.container, c.arg(0), c.arg(1));
}
void copyRecordRow(Command& c) {
  if (needsSecond(c, TXT_USAGE_TWO_KEYS)) copyRecordCommand(*c.container, c.arg(0), c.arg(1));
}
void showRow(Command& c) { showRecord(*c.container, c.arg(0), c.arg(1), c.code); }
void storeRow(Command& c) {
  c.result = storeRecordCommand(*c.container, c.arg(0), c.arg(1), c.code);
}
void makeEntryRow(Command& c) { makeEntryCommand(*c.container, c.args); }
void listRow(Command& c) { showCommand(*c.container, c.args); }
void renameRow(Command& c) {
  if (needsSecond(c, TXT_USAGE_RENAME)) renameCommand(*c.container, c.arg(0), c.arg(1));
}
void removeEntryRow(Command& c) { deleteEntryCommand(*c.container, c.arg(0)); }
void moveRow(Command& c) {
  if (needsSecond(c, TXT_USAGE_MOVE)) moveCommand(*c.container, c.arg(0), c.arg(1));
}
void restoreRow(Command& c) { restoreCommand(*c.container, c.arg(0)); }
// Scripts run with the caller's status word and leave in it what their
// last command left; a script that does not run leaves the code itself.
void runScriptRow(Command& c) {
  c.status = static_cast<CommandStatus>(c.code);
  c.container = runScriptFile(std::move(c.container), c.arg(0), c.status);
  c.result = c.status;
}
void entryScriptsRow(Command& c) {
  c.status = static_cast<CommandStatus>(c.code);
  c.container = runEntryScripts(std::move(c.container), c.code == 561, c.status);
  c.result = c.status;
}
void rebuildRow(Command& c) {
  c.container = rebuildContainer(std::move(c.container), nullptr);
  if (c.container) showContainerLine(*c.container);
}
void spaceRow(Command& c) { spaceCommand(*c.container, c.arg(0)); }

// ---- Tables ----

struct CommandRow {
  CommandCode code;
  Handler handler;  // null: the command has no action of its own
};

// The commands carried out here.  Codes without a row (or whose layer is
// not in place) do nothing but set the status.
constexpr std::array kCommandRows{
    CommandRow{13, deleteRecordRow},
    CommandRow{14, reviveRow},
    CommandRow{15, reviveRow},
    CommandRow{19, rekeyRow},
    CommandRow{22, copyRecordRow},
    CommandRow{30, showRow},
    CommandRow{31, showRow},
    CommandRow{32, showRow},
    CommandRow{40, storeRow},
    CommandRow{41, storeRow},
    CommandRow{522, makeEntryRow},
    CommandRow{523, listRow},
    CommandRow{527, renameRow},
    CommandRow{528, removeEntryRow},
    CommandRow{529, moveRow},
    CommandRow{530, restoreRow},
    CommandRow{510, rebuildRow},
    CommandRow{532, spaceRow},
    CommandRow{533, restoreRow},
    CommandRow{560, entryScriptsRow},
    CommandRow{561, entryScriptsRow},
    CommandRow{824, runScriptRow},
    CommandRow{2, passwordCommand},
    CommandRow{508, statCommand},
    CommandRow{509, changeDirectoryCommand},
    CommandRow{515, wasteCommand},
    CommandRow{531, closeCommand},
    CommandRow{802, openCommand},
    CommandRow{819, createCommand},
    CommandRow{820, createCommand},
    CommandRow{807, nullptr},
    CommandRow{808, calculate},
    CommandRow{809, pause},
    CommandRow{818, listCommands},
    CommandRow{827, showVersion},
    CommandRow{829, showHelp},
    CommandRow{831, showKeys},
    CommandRow{920, showDate},
    CommandRow{922, echo},
    CommandRow{950, nullptr},
};

// The codes of the rows run from 0 to kLastRowCode.
constexpr CommandCode kLastRowCode = 950;

// For each code up to kLastRowCode, 0 or the number + 1 of its first row.
constexpr auto kRowOfCode = [] {
  std::array<std::uint8_t, kLastRowCode + 1> rows{};
  for (std::size_t i = kCommandRows.size(); i-- > 0;) {
    rows[static_cast<std::size_t>(kCommandRows[i].code)] = static_cast<std::uint8_t>(i + 1);
  }
  return rows;
}();
static_assert(kCommandRows.size() < 256);

Handler handlerFor(CommandCode code) {
  if (code < 0 || code > kLastRowCode) return nullptr;
  const std::uint8_t row = kRowOfCode[static_cast<std::size_t>(code)];
  return row != 0 ? kCommandRows[row - 1u].handler : nullptr;
}

// Blanks and tabs part the fields of a command line.
constexpr SeparatorSet kFieldSeparators(" \t");

// The argument list of one line: dispatchState.arguments, or a list of its
// own when that is in use by a line whose command is still running.
class ArgumentList {
 public:
  ArgumentList() : shared_(!dispatchState.argumentsInUse) {
    if (shared_) dispatchState.argumentsInUse = true;
  }
  ~ArgumentList() {
    if (!shared_) return;
    dispatchState.arguments.clear();
    dispatchState.argumentsInUse = false;
  }
  ArgumentList(const ArgumentList&) = delete;
  ArgumentList& operator=(const ArgumentList&) = delete;

  std::vector<char*>& fields() { return shared_ ? dispatchState.arguments : own_; }

 private:
  bool shared_;
  std::vector<char*> own_;
};

// Splits line into at most limit fields at blanks and tabs (as splitFields
// does) and gives args the fields after the command word.  When the room
// for them cannot be had, args stays empty and line untouched, as
// splitFields leaves them.
void splitArguments(char* line, int limit, std::vector<char*>& args) {
  // Room for the limit (at most 20) is made once and kept.
  if (args.capacity() < static_cast<std::size_t>(limit)) {
    try {
      args.reserve(static_cast<std::size_t>(limit));
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  bool commandWord = true;
  (void)forEachField(line, limit, kFieldSeparators, [&](char* field) {
    if (!commandWord) args.push_back(field);
    commandWord = false;
  });
}

// The most fields a line of this command is split into; the last one keeps
// the rest of the line.
int fieldLimit(CommandCode code) {
  switch (code) {
    case 40:
    case 41: return 3;
    case 808:
    case 922: return 2;
    default: return 20;
  }
}

// True for a command that changes the container (waste only when it sets
// the limit).  A container that takes no more writes refuses them.
bool changesContainer(CommandCode code, bool hasArguments) {
  switch (code) {
    case 2:
    case 13:
    case 14:
    case 15:
    case 19:
    case 22:
    case 40:
    case 41:
    case 510:
    case 522:
    case 527:
    case 528:
    case 529:
    case 530:
    case 533: return true;
    case 515: return hasArguments;
    default: return false;
  }
}

// True for a command that shows what the container holds.
bool showsContents(CommandCode code) {
  return code == 30 || code == 508 || code == 523 || code == 532;
}

// After a failed write what a listing shows may not be what the file holds.
void warnIfNotOnDisk(const StoreHandle* store) {
  if (store != nullptr && store->writeFailed) {
    showNotice("What is shown may not be on the disk: a write to the container failed.");
  }
}

// The command file text shown when the command is given no argument, or 0
// when it runs without arguments too.
std::size_t usageText(CommandCode code) {
  switch (code) {
    case 13:
    case 19:
    case 22:
    case 30:
    case 31:
    case 32: return TXT_USAGE_RECORD;
    case 522:
    case 527:
    case 528:
    case 529: return TXT_USAGE_ENTRY;
    case 819:
    case 820: return TXT_USAGE_CREATE;
    case 802:
    case 824: return TXT_USAGE_FILE;
    default: return 0;
  }
}

// Tells a line that reported a failure from one that reported nothing:
// statusCode holds kStatusUntouched while the line runs, and a line that
// leaves it there gets back the value it had before, as if it had never
// been touched.  Holds the copies of the line's messages until its end.
class FailureWatch {
 public:
  FailureWatch() : before_(statusCode), mark_(holdCopies()) { statusCode = kStatusUntouched; }
  ~FailureWatch() {
    if (statusCode == kStatusUntouched) {
      statusCode = before_;
    } else if (!succeeded(statusCode)) {
      failed_ = true;
    }
    if (failed_) ++dispatchState.failures;
    endHold(mark_, failed_);
  }
  FailureWatch(const FailureWatch&) = delete;
  FailureWatch& operator=(const FailureWatch&) = delete;

  void fail() { failed_ = true; }

 private:
  StatusCode before_;
  std::size_t mark_;
  bool failed_ = false;
};

}  // namespace

void showContainerLine(StoreHandle& store) {
  const HeaderRest& header = store.header;
  std::string line = formatText(
      "[%s %s]  ", {FormatArg::text(baseName(store.path)), FormatArg::text(store.versionText)});
  if (store.formatVersion > 1) {
    line += formatText("%ld  ", {FormatArg::number32(header.usedBytes)});
  }
  // The creation stamp is written in seconds whatever form the container's
  // other stamps take (legacy and old-style heads pack theirs).
  std::string stamp = store.formatVersion > 1 ? formatStamp(header.created, kSecondsStampsFlag)
                                              : formatStamp(header.lastWritten, store.flags);
  line +=
      formatText(commandText(TXT_STATUS_LINE),
                 {FormatArg::number32(header.totalRecords), FormatArg::number32(header.entryCount),
                  FormatArg::number16(static_cast<std::int16_t>(header.topLevelCount)),
                  FormatArg::text(stamp.c_str())});
  if (line.size() > kStatusLineMax) line.resize(kStatusLineMax);
  // The line may end at a NUL that a file text carried.
  line.resize(std::strlen(line.c_str()));

  auto& console = platform::console();
  freshLine();
  drawField(0, console.cursor().row, static_cast<int>(line.size()), kStatusLineAttribute,
            line.c_str());
  console.newline();
  drawField(0, console.cursor().row, 80, kPlainAttribute, nullptr);
  printEntryLine(store, store.currentEntry, 4);
}

std::unique_ptr<StoreHandle> dispatchCommand(std::unique_ptr<StoreHandle> container, char* line,
                                             CommandStatus& status) {
  CommandCode code = lookupCommand(line);
  if (code == kNoCommand && line[0] == '\0') return container;
  FailureWatch watch;
  if (code == kNoCommand) {
    if (container && dispatchState.recordLineHook != nullptr &&
        dispatchState.recordLineHook(*container, line)) {
      warnIfNotOnDisk(container.get());
      return container;
    }
    const std::string unknown = formatText(commandText(TXT_UNKNOWN), {FormatArg::text(line)});
    write(unknown);
    copyFailure(nullptr, unknown, false);
    watch.fail();
    return container;
  }
  if (code < kFirstFreeCommand && !container) {
    showNotice(messageText(MSG_NO_CONTAINER));
    watch.fail();
    return container;
  }
  // A two-letter change-directory word written straight before a path
  // ("cd\x" or "cd..") is split from it here; the path keeps its first
  // character.
  if (code == 509 && line[1] != '\0' && (line[2] == '\\' || line[2] == '.')) line[1] = ' ';

  // The fields after the command word are its arguments.
  ArgumentList arguments;
  std::vector<char*>& args = arguments.fields();
  splitArguments(line, fieldLimit(code), args);

  if (args.empty()) {
    if (std::size_t usage = usageText(code)) {
      showNotice(commandText(usage));
      watch.fail();
      return container;
    }
  }

  if (container && changesContainer(code, !args.empty()) && !acceptsChanges(*container)) {
    watch.fail();
    status = static_cast<CommandStatus>(code);
    return container;
  }

  Command command{container, args, code, status, false, std::nullopt};
  if (Handler handler = handlerFor(code)) handler(command);
  if (showsContents(code)) warnIfNotOnDisk(container.get());
  // A write that failed during the command makes it fail.
  if (container) (void)noteWriteFailure(*container);
  if (command.result) {
    status = *command.result;
  } else if (!command.keepStatus) {
    status = static_cast<CommandStatus>(code);
  }
  return container;
}

}  // namespace tv
