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
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "console/expr.h"
#include "console/format.h"
#include "console/text.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "tree/stamps.h"

namespace tv {

DispatchState dispatchState;

namespace {

// What a handler gets: the container (may be null), the arguments after the
// command word (no end mark; a missing one reads as none), the code.
struct Command {
  StoreHandle* container;
  std::vector<char*>& args;
  CommandCode code;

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

void showVersion(Command&) { write("Tessaravault kern 1.09\n"); }

void showHelp(Command&) {
  if (auto image = loadFileImage(commandText(TXT_HELP_FILE), true)) {
    // The help text ends at its first NUL, as any text would.
    write(std::string_view(image->text.c_str()));
  }
}

void showKeys(Command&) {
  write(commandText(TXT_KEYS));
  write("\n");
}

void showDate(Command&) {
  write(formatStamp(nowStamp(kSecondsStamps), kSecondsStamps));
  write("\n");
}

void echo(Command& command) {
  if (const char* text = command.arg(0)) {
    write(text);
    write("\n");
  }
}

// ---- Tables ----

struct CommandRow {
  CommandCode code;
  Handler handler;  // null: the command has no action of its own
};

// The commands carried out here.  Codes without a row (or whose layer is
// not in place) do nothing but set the status.
constexpr std::array kCommandRows{
    CommandRow{807, nullptr},      CommandRow{808, calculate},   CommandRow{809, pause},
    CommandRow{818, listCommands}, CommandRow{827, showVersion}, CommandRow{829, showHelp},
    CommandRow{831, showKeys},     CommandRow{920, showDate},    CommandRow{922, echo},
    CommandRow{950, nullptr},
};

Handler handlerFor(CommandCode code) {
  for (const auto& row : kCommandRows) {
    if (row.code == code) return row.handler;
  }
  return nullptr;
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

}  // namespace

std::unique_ptr<StoreHandle> dispatchCommand(std::unique_ptr<StoreHandle> container, char* line,
                                             CommandStatus& status) {
  CommandCode code = lookupCommand(line);
  if (code == kNoCommand) {
    if (line[0] == '\0') return container;
    if (container && dispatchState.recordLineHook != nullptr &&
        dispatchState.recordLineHook(*container, line)) {
      return container;
    }
    write(formatText(commandText(TXT_UNKNOWN), {FormatArg::text(line)}));
    return container;
  }
  if (code < kFirstFreeCommand && !container) {
    showNotice(messageText(MSG_NO_CONTAINER));
    return container;
  }
  // A two-letter change-directory word written straight before a path
  // ("cd\x" or "cd..") is split from it here; the path keeps its first
  // character.
  if (code == 509 && line[1] != '\0' && (line[2] == '\\' || line[2] == '.')) line[1] = ' ';

  int count = fieldLimit(code);
  std::vector<char*> fields = splitFields(line, &count, " \t");
  std::vector<char*> args;
  if (fields.size() > 1) args.assign(fields.begin() + 1, fields.end());

  if (args.empty()) {
    if (std::size_t usage = usageText(code)) {
      showNotice(commandText(usage));
      return container;
    }
  }

  Command command{container.get(), args, code};
  if (Handler handler = handlerFor(code)) handler(command);
  status = static_cast<CommandStatus>(code);
  return container;
}

}  // namespace tv
