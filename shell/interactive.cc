// The terminal's additions to the shell.
#include "shell/interactive.h"

#include "console/editor.h"
#include "console/keys.h"
#include "platform/handover.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "shell/completion.h"
#include "shell/help.h"
#include "shell/history.h"
#include "shell/input.h"
#include "shell/shell.h"

namespace tv {

// Switches the shell's prompt keys, paged help and lasting history on for a terminal session.
// startAtTerminal must run first, with the platform installed: it sets shellState.atTerminal,
// which showStartHint and endAtTerminal test before doing their work. History loaded at the start
// is saved at the end.
const char kNoContainerHint[] =
    "No container is open: new NAME creates one, open NAME opens one, F1 shows help.";
// "没有打开的容器：new 名字 建立容器，open 名字 打开容器，F1 显示说明。"
const char kNoContainerHintChinese[] =
    "\xc3\xbb\xd3\xd0\xb4\xf2\xbf\xaa\xb5\xc4\xc8\xdd\xc6\xf7\xa3\xba"
    "new \xc3\xfb\xd7\xd6 \xbd\xa8\xc1\xa2\xc8\xdd\xc6\xf7\xa3\xac"
    "open \xc3\xfb\xd7\xd6 \xb4\xf2\xbf\xaa\xc8\xdd\xc6\xf7\xa3\xac"
    "F1 \xcf\xd4\xca\xbe\xcb\xb5\xc3\xf7\xa1\xa3";

namespace {

void clearTheTerminal() {
  // Without escapes in the terminal options the call does nothing.
  if (platform::terminalOptionsFromEnvironment().escapes) platform::clearTerminal();
}

const PromptKeys kTerminalPromptKeys{completeAtPrompt, true, clearTheTerminal, KEY_ALT_X};
// At the prompts that ask for an answer, Ctrl-D on an empty line cancels as
// Esc does: ending the program from the middle of a command, unseen behind
// a password's mask, would surprise.
const PromptKeys kTerminalAnswerKeys{nullptr, true, clearTheTerminal, KEY_ESC};

}  // namespace

bool startAnswerPromptsAtTerminal() {
  if (dynamic_cast<platform::TerminalConsole*>(&platform::console()) == nullptr) return false;
  inputState.answerPromptKeys = &kTerminalAnswerKeys;
  return true;
}

bool startAtTerminal() {
  shellState.atTerminal = startAnswerPromptsAtTerminal();
  if (!shellState.atTerminal) return false;
  inputState.commandPromptKeys = &kTerminalPromptKeys;
  inputState.confirmsPasswords = true;
  inputState.keepsHistory = true;
  helpState.showPaged = pageAtTerminal;
  loadHistory();
  return true;
}

void showStartHint() {
  if (!shellState.atTerminal || shellState.container) return;
  platform::Console& console = platform::console();
  // Columns count from 1: at column 5 the hint moves to a fresh line, at column 1 no blank line is
  // added.
  if (console.cursor().column > 1) console.newline();
  // Any other message file name, an empty one included, gives the English line.
  console.write(shellState.messageFileName == "tessarav.chi" ? kNoContainerHintChinese
                                                             : kNoContainerHint);
  console.newline();
}

void endAtTerminal() {
  if (shellState.atTerminal) saveHistory();
}

}  // namespace tv
