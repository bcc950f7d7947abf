// Progress of long work at a terminal: a percentage on the cursor's row,
// after the text before the cursor, in the status line's colour, shown at most ten times a second
// and cleared when the work is done.  In batch nothing is ever drawn, so what a run prints stays
// the same.
//
// The work opens a ProgressScope for as long as it runs and reports its
// steps with showProgress; outside a scope showProgress costs one test.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/screen.h"

namespace tv {

struct ProgressState {
  bool active = false;                // a scope is open at a terminal
  int row = 0;                        // the row drawn on (1-based)
  bool drawn = false;                 // the row shows a percentage
  int shownPercent = -1;              // the percentage it shows
  std::int64_t shownAt = 0;           // when it was drawn, in milliseconds
  std::vector<platform::Cell> saved;  // the row's cells while the percentage is drawn
  // Milliseconds of a steady clock; replaceable in tests.
  std::int64_t (*nowMs)() = nullptr;
  // Draw as at a terminal whatever the console is (for tests).
  bool forceTerminal = false;
};
extern ProgressState progressState;

// The shortest time between two drawings of the row, in milliseconds.
inline constexpr std::int64_t kProgressIntervalMs = 100;

void drawProgress(const char* label, std::int64_t done, std::int64_t total);

// Shows "label NN%" for done of total steps (" NN%" after text already on
// the row); drawn only inside a scope at a
// terminal, when the percentage changed and the last drawing is at least
// kProgressIntervalMs old.  A total of 0 or less shows nothing.
inline void showProgress(const char* label, std::int64_t done, std::int64_t total) {
  if (progressState.active) drawProgress(label, done, total);
}

// Opens the progress of one piece of work (at a terminal).  It is drawn on
// the cursor's row from the cursor on, so no text of the row is covered;
// closing the scope shows the row as it was.
// A scope opened inside another (a rebuild run by a long script) shows its
// own work, and the outer one's shows again after it.
class ProgressScope {
 public:
  ProgressScope();
  ~ProgressScope();
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  bool outerActive_ = false;  // the scope this one is inside was drawing
};

}  // namespace tv
