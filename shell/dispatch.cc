// The command dispatcher and the commands that consist of output alone.
//
// One dispatch: look the word up; an unknown word is offered to the record
// line hook and otherwise echoed in the "unknown" text.  A known word's row
// in the registry (kCommandRows, one row per command) says the rest: a
// command that needs a container is refused without one; the line is split
// into fields (the field limit keeps the rest of the line whole for the
// commands that take free text); a command with a usage text given no
// argument shows it as a notice; a command that changes the container is
// refused by one that takes no more writes; otherwise the row's handler
// runs and the code becomes the status.
#include "shell/dispatch.h"

#include <algorithm>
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
#include "shell/command_codes.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/help.h"
#include "shell/input.h"
#include "shell/messages.h"
#include "shell/scripts.h"
#include "shell/status.h"
#include "store/format.h"
#include "store/stamps.h"
#include "tree/create.h"
#include "tree/display.h"
#include "tree/dump.h"
#include "tree/entry_commands.h"
#include "tree/listing.h"
#include "tree/outline.h"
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

// The waste limit is 16 bits of the header.
constexpr std::int32_t kLargestWasteLimit = 65535;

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
    // The error text in place of a value; the command fails, as one that
    // gives no number should in a script.
    statusCode = kStatusNotANumber;
    const char* text = exprErrorText();
    activePrinter()(text != nullptr ? text : "", nullptr, MSG_NEWLINE);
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
  if (!linesComeWhole()) {
    (void)platform::console().readKey(platform::KeyWait::anyKey);
    return;
  }
  // From a pipe an empty line is the key; any other line is left for the
  // next command.
  std::string line;
  if (readWholeLine(line) == KEY_ENTER) {
    line.resize(trimLine(line.data()));
    if (!line.empty()) platform::console().unreadLine();
  }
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
  if (auto image = loadFileImage(commandText(TXT_HELP_FILE), true, kCannotOpenFormat,
                                 FileOrigin::program)) {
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

// After an open that failed: the container open before stays open, and the
// lines that follow go to it, so the failure says which one it is.
void sayWhatStaysOpen(const Command& command) {
  if (!command.container) return;
  freshLine();
  showMessage(command.container->path.c_str(), "%s stays open.", MSG_NEWLINE);
}

void openCommand(Command& command) {
  auto opened = openContainerAt(command.arg(0), true);
  if (!opened) {
    sayWhatStaysOpen(command);
    return;
  }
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
  format[0].number = command.code == kCmdNew ? 3 : 0;
  parseOptions(command.args, format, {}, "-v", {}, FIND_FIRST,
               [](const char* text) { activePrinter()(text, nullptr, 0); });
  const char* name = command.arg(0);
  // A format that is no number ("-v=abc") or none of the four is refused,
  // not taken as 0 or as the nearest format.
  const bool known =
      format[0].numeric && format[0].number >= 0 && format[0].number <= kStructuredFormat;
  if (name == nullptr || !known) {
    if (!known) statusCode = kStatusNotANumber;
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
    // A limit that is no number, or one beyond the header's 16 bits,
    // leaves the limit as it was.
    const std::optional<std::int32_t> limit = decimalInRange(value, 0, kLargestWasteLimit);
    if (!limit) {
      statusCode = kStatusNotANumber;
      showNotice(commandText(TXT_USAGE_WASTE));
      command.keepStatus = true;
      return;
    }
    store.header.wasteLimit = static_cast<std::uint16_t>(*limit);
    return;
  }
  write(formatText("Waste Limit : %u",
                   {FormatArg::number16(static_cast<std::int16_t>(store.header.wasteLimit))}));
}

void changeDirectoryRow(Command& command) {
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
  c.container = runEntryScripts(std::move(c.container), c.code == kCmdBoot, c.status);
  c.result = c.status;
}
void rebuildRow(Command& c) {
  c.container = rebuildContainer(std::move(c.container), nullptr);
  if (c.container) showContainerLine(*c.container);
}
void spaceRow(Command& c) { spaceCommand(*c.container, c.arg(0)); }
void treeRow(Command& c) { drawTreeCommand(*c.container, c.arg(0)); }
void backupRow(Command& c) { dumpToFileCommand(*c.container, c.arg(0)); }

// ---- The registry: one row per command ----

// What the dispatcher does around a command's handler.
enum RowFlags : std::uint8_t {
  kContainer = 1,       // refused without an open container
  kChanges = 2,         // changes the container: refused when it takes no more writes
  kChangesWithArg = 4,  // the same, only when given an argument
  kShowsContents = 8,   // shows what the container holds: warned after a failed write
  kKeepsEntry = 16,     // names one entry's records: that entry may stay in memory after it
};

// The most fields a line is split into when the command takes no free text.
constexpr int kAllFields = 20;

struct CommandRow {
  CommandCode code;
  Handler handler;     // null: no action of its own (quit and endscript act through the status)
  int fieldLimit;      // the most fields of its line; the last one keeps the rest of the line
  std::size_t usage;   // the command text shown when it gets no argument; 0: it runs without
  std::uint8_t flags;  // RowFlags
};

// Every command the dispatcher knows: code, handler, field limit, usage
// text, flags.  A code of the command file without a row only sets the
// status (and needs a container below kFirstFreeCommand).
// clang-format off
constexpr auto kCommandRows = std::to_array<CommandRow>({
    {kCmdPass,      passwordCommand,    kAllFields, 0,                kContainer | kChanges},
    {kCmdDel,       deleteRecordRow,    kAllFields, TXT_USAGE_RECORD,
        kContainer | kChanges | kKeepsEntry},
    {kCmdUndel,     reviveRow,          kAllFields, 0,                kContainer | kChanges},
    {kCmdRevive,    reviveRow,          kAllFields, 0,                kContainer | kChanges},
    {kCmdRekey,     rekeyRow,           kAllFields, TXT_USAGE_RECORD, kContainer | kChanges},
    {kCmdCopy,      copyRecordRow,      kAllFields, TXT_USAGE_RECORD, kContainer | kChanges},
    {kCmdType,      showRow,            kAllFields, TXT_USAGE_RECORD,
        kContainer | kShowsContents | kKeepsEntry},
    {kCmdExport,    showRow,            kAllFields, TXT_USAGE_RECORD, kContainer},
    {kCmdDump,      showRow,            kAllFields, TXT_USAGE_RECORD, kContainer},
    {kCmdPut,       storeRow,           3,          0,
        kContainer | kChanges | kKeepsEntry},
    {kCmdLoad,      storeRow,           3,          0,                kContainer | kChanges},
    {kCmdStat,      statCommand,        kAllFields, 0,                kContainer | kShowsContents},
    {kCmdCd,        changeDirectoryRow, kAllFields, 0,                kContainer},
    {kCmdRebuild,   rebuildRow,         kAllFields, 0,                kContainer | kChanges},
    {kCmdWaste,     wasteCommand,       kAllFields, 0,                kContainer | kChangesWithArg},
    {kCmdMd,        makeEntryRow,       kAllFields, TXT_USAGE_ENTRY,  kContainer | kChanges},
    {kCmdDir,       listRow,            kAllFields, 0,                kContainer | kShowsContents},
    {kCmdRen,       renameRow,          kAllFields, TXT_USAGE_ENTRY,  kContainer | kChanges},
    {kCmdRd,        removeEntryRow,     kAllFields, TXT_USAGE_ENTRY,  kContainer | kChanges},
    {kCmdMove,      moveRow,            kAllFields, TXT_USAGE_ENTRY,  kContainer | kChanges},
    {kCmdRestore,   restoreRow,         kAllFields, 0,                kContainer | kChanges},
    {kCmdClose,     closeCommand,       kAllFields, 0,                kContainer},
    {kCmdSpace,     spaceRow,           kAllFields, 0,                kContainer | kShowsContents},
    {kCmdTree,      treeRow,            kAllFields, 0,                kContainer | kShowsContents},
    {kCmdBackup,    backupRow,          kAllFields, TXT_USAGE_BACKUP, kContainer | kShowsContents},
    {kCmdUndelete,  restoreRow,         kAllFields, 0,                kContainer | kChanges},
    {kCmdAutorun,   entryScriptsRow,    kAllFields, 0,                kContainer},
    {kCmdBoot,      entryScriptsRow,    kAllFields, 0,                kContainer},
    {kCmdOpen,      openCommand,        kAllFields, TXT_USAGE_FILE,   0},
    {kCmdQuit,      nullptr,            kAllFields, 0,                0},
    {kCmdCalc,      calculate,          2,          0,                0},
    {kCmdPause,     pause,              kAllFields, 0,                0},
    {kCmdCmds,      listCommands,       kAllFields, 0,                0},
    {kCmdNew,       createCommand,      kAllFields, TXT_USAGE_CREATE, 0},
    {kCmdNew0,      createCommand,      kAllFields, TXT_USAGE_CREATE, 0},
    {kCmdRun,       runScriptRow,       kAllFields, TXT_USAGE_FILE,   0},
    {kCmdVer,       showVersion,        kAllFields, 0,                0},
    {kCmdHelp,      showHelp,           kAllFields, 0,                0},
    {kCmdFastkey,   showKeys,           kAllFields, 0,                0},
    {kCmdDate,      showDate,           kAllFields, 0,                0},
    {kCmdEcho,      echo,               2,          0,                0},
    {kCmdEndscript, nullptr,            kAllFields, 0,                0},
});
// clang-format on

// The largest code of a row; the table below has a slot for each code up
// to it.
constexpr CommandCode kLastRowCode = [] {
  CommandCode last = 0;
  for (const CommandRow& row : kCommandRows) last = std::max(last, row.code);
  return last;
}();
static_assert(kLastRowCode < 1000, "codes stay below 1000 (see shell/command_codes.h)");
static_assert(kCommandRows.size() < 256);

// For each code up to kLastRowCode, 0 or the number + 1 of its row.
constexpr auto kRowOfCode = [] {
  std::array<std::uint8_t, kLastRowCode + 1> rows{};
  for (std::size_t i = 0; i < kCommandRows.size(); ++i) {
    rows[static_cast<std::size_t>(kCommandRows[i].code)] = static_cast<std::uint8_t>(i + 1);
  }
  return rows;
}();

// Each row is the only one of its code, and its flags keep the rules of
// codes and texts: a container is needed exactly below kFirstFreeCommand.
constexpr bool rowsAreSound() {
  for (std::size_t i = 0; i < kCommandRows.size(); ++i) {
    const CommandRow& row = kCommandRows[i];
    if (row.code <= 0 || kRowOfCode[static_cast<std::size_t>(row.code)] != i + 1) return false;
    if (((row.flags & kContainer) != 0) != (row.code < kFirstFreeCommand)) return false;
    if ((row.flags & kChanges) != 0 && (row.flags & kChangesWithArg) != 0) return false;
    if (row.fieldLimit < 2 || row.fieldLimit > kAllFields) return false;
    if (row.usage >= kCommandTextCount) return false;
  }
  return true;
}
static_assert(rowsAreSound());

// The status word that ends the loop or a script is the code of its command.
static_assert(kStatusQuit == kCmdQuit && kStatusEndScript == kCmdEndscript);

// The row of code; a code without one gets a row that does nothing.
constexpr CommandRow rowFor(CommandCode code) {
  if (code > 0 && code <= kLastRowCode) {
    if (const std::uint8_t row = kRowOfCode[static_cast<std::size_t>(code)]) {
      return kCommandRows[row - 1u];
    }
  }
  return CommandRow{code, nullptr, kAllFields, 0,
                    static_cast<std::uint8_t>(code < kFirstFreeCommand ? kContainer : 0)};
}

// True for a command that changes the container with the arguments it
// got.  A container that takes no more writes refuses them.
constexpr bool changesContainer(const CommandRow& row, bool hasArguments) {
  return (row.flags & kChanges) != 0 || ((row.flags & kChangesWithArg) != 0 && hasArguments);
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

// After a failed write what a listing shows may not be what the file holds.
void warnIfNotOnDisk(const StoreHandle* store) {
  if (store != nullptr && store->writeFailed) {
    showNotice("What is shown may not be on the disk: a write to the container failed.");
  }
}

// Tells a line that reported a failure from one that reported nothing:
// statusCode holds kStatusUntouched while the line runs, and a line that
// leaves it there gets back the value it had before, as if it had never
// been touched.  Holds the copies of the line's messages until its end.
class FailureWatch {
 public:
  // line is the command line, copied before it is split when failures
  // are copied, for the copy to quote.
  explicit FailureWatch(const char* line)
      : before_(statusCode), mark_(holdCopies()), unansweredBefore_(messageState.unanswered) {
    if (messageState.copyFailures) line_ = line;
    statusCode = kStatusUntouched;
    messageState.unansweredSeen = messageState.unanswered;
  }
  ~FailureWatch() {
    // A question the line asked that got no answer makes it fail.
    if (messageState.unanswered != unansweredBefore_) {
      failed_ = true;
      if (succeeded(statusCode)) statusCode = kStatusUnanswered;
    }
    messageState.unansweredSeen = messageState.unanswered;
    if (statusCode == kStatusUntouched) {
      statusCode = before_;
    } else if (!succeeded(statusCode)) {
      failed_ = true;
    }
    if (failed_) ++dispatchState.failures;
    endHold(mark_, failed_, line_);
  }
  FailureWatch(const FailureWatch&) = delete;
  FailureWatch& operator=(const FailureWatch&) = delete;

  void fail() { failed_ = true; }
  // The copy quotes no command line: the message does.
  void quoteNoLine() { line_.clear(); }

 private:
  StatusCode before_;
  std::size_t mark_;
  std::int64_t unansweredBefore_;
  std::string line_;
  bool failed_ = false;
};
}  // namespace

std::span<const CommandCode> registeredCommands() {
  static constexpr auto kCodes = [] {
    std::array<CommandCode, kCommandRows.size()> codes{};
    for (std::size_t i = 0; i < codes.size(); ++i) codes[i] = kCommandRows[i].code;
    return codes;
  }();
  return kCodes;
}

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

void closeAtEnd(std::unique_ptr<StoreHandle> container, RebuildRoutine rebuild) {
  if (!container) return;
  FailureWatch watch("");
  closeContainer(std::move(container), rebuild);
}

std::unique_ptr<StoreHandle> dispatchCommand(std::unique_ptr<StoreHandle> container, char* line,
                                             CommandStatus& status) {
  CommandCode code = lookupCommand(line);
  if (code == kNoCommand && line[0] == '\0') return container;
  // Only record lines and the commands that name one entry's records keep
  // that entry in memory from one line to the next (tree/node.h
  // keepEntry); any other gets the nodes as stored.
  if (container && code != kNoCommand && (rowFor(code).flags & kKeepsEntry) == 0) {
    dropKeptEntry(*container);
  }
  FailureWatch watch(line);
  if (code == kNoCommand) {
    if (container && dispatchState.recordLineHook != nullptr &&
        dispatchState.recordLineHook(*container, line)) {
      warnIfNotOnDisk(container.get());
      return container;
    }
    const std::string unknown = formatText(commandText(TXT_UNKNOWN), {FormatArg::text(line)});
    write(unknown);
    copyFailure(nullptr, unknown, false);
    watch.quoteNoLine();
    watch.fail();
    return container;
  }
  const CommandRow row = rowFor(code);
  if ((row.flags & kContainer) != 0 && !container) {
    showNotice(messageText(MSG_NO_CONTAINER));
    watch.fail();
    return container;
  }
  // A two-letter change-directory word written straight before a path
  // ("cd\x" or "cd..") is split from it here; the path keeps its first
  // character.
  if (code == kCmdCd && line[1] != '\0' && (line[2] == '\\' || line[2] == '.')) line[1] = ' ';

  // The fields after the command word are its arguments.
  ArgumentList arguments;
  std::vector<char*>& args = arguments.fields();
  splitArguments(line, row.fieldLimit, args);

  if (args.empty() && row.usage != 0) {
    showNotice(commandText(row.usage));
    watch.fail();
    return container;
  }

  if (container && changesContainer(row, !args.empty()) && !acceptsChanges(*container)) {
    watch.fail();
    status = static_cast<CommandStatus>(code);
    return container;
  }

  Command command{container, args, code, status, false, std::nullopt};
  if (row.handler != nullptr) row.handler(command);
  if ((row.flags & kShowsContents) != 0) warnIfNotOnDisk(container.get());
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
