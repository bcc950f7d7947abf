// A small program for the terminal tests: it runs the terminal console on
// its standard input and output (a pseudo-terminal the test made), paints a
// notice mark, tells the test on descriptor 3 that it is ready, then reports
// every key it reads as "KKKK SS" (key code and shift flags in hex) on
// descriptor 3 until it reads 'q'.  After 'i' it runs as work that reads no
// keys does: it asks interruptTyped until a Ctrl-C comes (five seconds at
// most) and reports "interrupted", then reads keys again.
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "platform/posix.h"
#include "platform/terminal.h"

int main() {
  tv::platform::TerminalOptions options = tv::platform::terminalOptionsFromEnvironment();
  tv::platform::TerminalConsole console(0, 1, options);
  std::vector<tv::platform::Cell> red(2, tv::platform::Cell{' ', 0x04});
  console.putCells(2, console.cursor().row, red);
  console.write("  ** note");
  console.newline();
  console.flush();
  dprintf(3, "ready\n");
  for (;;) {
    tv::KeyCode key = console.readKey(tv::platform::KeyWait::prompt);
    dprintf(3, "%04x %02x\n", key, console.shiftFlags());
    if (key == 0x1071) break;                                   // 'q'
    if (key == 0x2D00 && tv::platform::quitRequested()) break;  // asked to end
    if (key == 0x1769) {                                        // 'i'
      for (int waited = 0; waited < 5000 && !console.interruptTyped(); ++waited) ::usleep(1000);
      if (console.interruptTyped()) dprintf(3, "interrupted\n");
    }
  }
  return 0;
}
