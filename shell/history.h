// The command history that lasts from one run to the next.  Lines entered
// with Enter at the command prompt (never a secret line, an empty or an
// abandoned one, nor the line entered just before) are noted during the run
// and added to the history file when the program ends; the file's lines go
// into the line editor's history at start, so Up and F3 bring them back.
// The file: $TESSARAVAULT_HISTORY when set (empty: no history kept), else
// $XDG_STATE_HOME/tessaravault/history, else
// $HOME/.local/state/tessaravault/history.  One line per entry, oldest
// first, at most kHistoryFileLines of them, mode 0600.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

// The most lines the history file keeps: the newest ones.
inline constexpr std::size_t kHistoryFileLines = 1000;

// The lasting history, one instance for the whole run.
struct HistoryState {
  std::optional<std::string> path;  // the history file; none: nothing is kept
  std::vector<std::string> added;   // lines entered during this run, in order
  std::string lastLine;             // the line noted or read last
};

extern HistoryState historyState;

// Puts historyState back to its start-of-run value (for tests).
void resetHistoryState();

// Where the history file is for the environment variables (each as its
// value, none when not set); none when no history is to be kept.
[[nodiscard]] std::optional<std::string> historyPath(const std::optional<std::string>& override_,
                                                     const std::optional<std::string>& stateHome,
                                                     const std::optional<std::string>& home);

// The lines of a history file's bytes, empty ones left out.
[[nodiscard]] std::vector<std::string> historyLines(std::string_view bytes);

// The file's bytes after the lines added: the newest kHistoryFileLines of
// the old lines and the added ones, a line equal to the one before it left
// out.
[[nodiscard]] std::string mergedHistory(std::string_view oldBytes,
                                        const std::vector<std::string>& added);

// Chooses the file from the installed environment and reads it into the
// line editor's history.
void loadHistory();

// Notes a line entered with Enter at the command prompt, unless it is
// empty (blanks only), holds a line end, or equals the line before.
void noteEnteredLine(std::string_view line);

// Adds the lines noted to the file (read again first: another run may have
// added lines meanwhile).  Nothing happens without a file or new lines.
void saveHistory();

}  // namespace tv
