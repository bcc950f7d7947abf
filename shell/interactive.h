// What the shell adds for a person at a terminal: Tab completion at the
// command prompt, the line keys at every prompt, a new password asked for
// twice, the help a page at a time, the lasting command history, and a line
// that says what to do while no container is open.  In batch none of it
// applies: every byte written stays as it was.
#pragma once

namespace tv {

// The line shown at start while no container is open, in the two
// languages (the Chinese one in GB2312).
extern const char kNoContainerHint[];
extern const char kNoContainerHintChinese[];

// Installs the terminal's additions when the console is a terminal and
// reads the lasting history.  Returns whether it did.
bool startAtTerminal();

// When the console is a terminal: the line keys at the prompts that ask
// for an answer, for a run that has no command prompt (the password
// prompts of --dump and --json).  Returns whether it did.
bool startAnswerPromptsAtTerminal();

// At a terminal, while no container is open: the line that says what to
// do, in the language of the message file.
void showStartHint();

// At a terminal: adds the lines entered to the lasting history.
void endAtTerminal();

}  // namespace tv
