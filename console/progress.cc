// The percentage is drawn into the cursor's row only for as long as it takes
// to bring the row to the terminal: the row's cells are put back at once, so
// whatever is written next (a question asked on the way, the container line
// at the end) finds the row as it was, and the next bringing-out of the row
// shows it without the percentage.
#include "console/progress.h"

#include <algorithm>
#include <chrono>
#include <string>

#include "platform/platform.h"
#include "platform/terminal.h"

namespace tv {

ProgressState progressState;

namespace {

// The status line's colour.
constexpr std::uint8_t kProgressAttribute = 3;

std::int64_t steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::int64_t nowMs() { return progressState.nowMs != nullptr ? progressState.nowMs() : steadyMs(); }

}  // namespace

void drawProgress(const char* label, std::int64_t done, std::int64_t total) {
  ProgressState& state = progressState;
  if (total <= 0) return;
  const auto percent = static_cast<int>(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
  if (percent == state.shownPercent) return;
  const std::int64_t now = nowMs();
  if (state.drawn && now - state.shownAt < kProgressIntervalMs) return;
  platform::Console& console = platform::console();
  // From the cursor on, so that no text of the row is covered: after what
  // the work has said of itself ("Rebuild ..."), or with the label on a row
  // of its own.
  const int row = console.cursor().row;
  const int column = console.cursor().column - 1;
  const std::string text =
      (column == 0 ? std::string(label) : std::string()) + " " + std::to_string(percent) + "%";
  if (column + static_cast<int>(text.size()) > platform::kScreenColumns) return;
  state.saved.clear();
  for (std::size_t j = 0; j < text.size(); ++j) {
    state.saved.push_back(console.cellAt(column + static_cast<int>(j), row));
  }
  console.putText(column, row, text, kProgressAttribute, 0, platform::Cell{});
  console.flush();
  console.putCells(column, row, state.saved);
  state.drawn = true;
  state.shownPercent = percent;
  state.shownAt = now;
}

ProgressScope::ProgressScope() {
  ProgressState& state = progressState;
  outerActive_ = state.active;
  const bool atTerminal = state.forceTerminal ||
                          dynamic_cast<platform::TerminalConsole*>(&platform::console()) != nullptr;
  state.active = atTerminal;
  state.drawn = false;
  state.shownPercent = -1;
}

ProgressScope::~ProgressScope() {
  ProgressState& state = progressState;
  // The row without the percentage.
  if (state.active && state.drawn) platform::console().flush();
  state.active = outerActive_;
  state.drawn = false;
  state.shownPercent = -1;
  state.saved.clear();
}

}  // namespace tv
