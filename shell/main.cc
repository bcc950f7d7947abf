// The program's entry point.  It builds the real platform back ends, installs
// them, and runs the shell.  Until the shell proper is in place it runs the
// line editor at a plain prompt, so the console can be tried by hand: each
// line is echoed, Alt-X ends.
#include <cstring>

#include "console/editor.h"
#include "console/keys.h"
#include "console/writer.h"
#include "platform/platform.h"
#include "platform/posix.h"

int main(int argc, char** argv) {
  (void)argc;
  tv::platform::prepareProcess();
  auto console = tv::platform::makeStandardConsole();
  tv::platform::PosixFileSystem files;
  tv::platform::SystemClock clock;
  tv::platform::ProcessEnvironment environment(argv[0]);
  tv::platform::install({console.get(), &files, &clock, &environment});

  static const char kBanner[] = "Tessaravault  --  a tree of keyed records in one file";
  tv::drawField(8, console->cursor().row, 65, 0x01, kBanner);
  console->newline();

  static const tv::KeyCode kExitKeys[] = {tv::KEY_ENTER, tv::KEY_ALT_X, tv::KEY_ESC, 0};
  char line[396] = {};
  for (;;) {
    console->write(">");
    line[0] = '\0';
    int width = 81 - console->cursor().column;
    tv::KeyCode key = tv::editLine(line, sizeof line, width, kExitKeys, false);
    if (key == tv::KEY_ALT_X) break;
    if (key == tv::KEY_ENTER && line[0] != '\0') {
      console->write(line);
      console->newline();
    }
  }
  console->flush();
  tv::platform::install({});
  return 0;
}
