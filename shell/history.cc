// The lasting command history: the file's place, its lines, and the merge
// of a run's lines into what the file holds when the run ends.
#include "shell/history.h"

#include "console/editor.h"
#include "platform/platform.h"
#include "platform/private_file.h"

namespace tv {

HistoryState historyState;

void resetHistoryState() { historyState = HistoryState{}; }

namespace {

// A file of kHistoryFileLines lines of a whole input line each is below
// this; a larger one (not ours) is read only this far.
constexpr std::size_t kHistoryFileLimit = 1 << 20;

bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

}  // namespace

std::optional<std::string> historyPath(const std::optional<std::string>& override_,
                                       const std::optional<std::string>& stateHome,
                                       const std::optional<std::string>& home) {
  if (override_) {
    if (override_->empty()) return std::nullopt;
    return *override_;
  }
  // Only an absolute XDG_STATE_HOME counts; a relative one is to be ignored.
  if (stateHome && stateHome->starts_with("/")) return *stateHome + "/tessaravault/history";
  if (home && home->starts_with("/")) return *home + "/.local/state/tessaravault/history";
  return std::nullopt;
}

std::vector<std::string> historyLines(std::string_view bytes) {
  std::vector<std::string> lines;
  while (!bytes.empty()) {
    const std::size_t end = bytes.find('\n');
    std::string_view line = bytes.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!isBlankLine(line)) lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
  return lines;
}

std::string mergedHistory(std::string_view oldBytes, const std::vector<std::string>& added) {
  std::vector<std::string> lines = historyLines(oldBytes);
  for (const std::string& line : added) {
    if (lines.empty() || lines.back() != line) lines.push_back(line);
  }
  const std::size_t first = lines.size() > kHistoryFileLines ? lines.size() - kHistoryFileLines : 0;
  std::string bytes;
  for (std::size_t i = first; i < lines.size(); ++i) {
    bytes += lines[i];
    bytes += '\n';
  }
  return bytes;
}

void loadHistory() {
  platform::Environment& environment = platform::environment();
  historyState.path =
      historyPath(environment.variable("TESSARAVAULT_HISTORY"),
                  environment.variable("XDG_STATE_HOME"), environment.variable("HOME"));
  if (!historyState.path) return;
  std::optional<std::string> bytes =
      platform::readPrivateFile(*historyState.path, kHistoryFileLimit);
  if (!bytes) return;
  for (const std::string& line : historyLines(*bytes)) {
    rememberLine(line.c_str(), line.size());
    historyState.lastLine = line;
  }
}

void noteEnteredLine(std::string_view line) {
  if (!historyState.path || isBlankLine(line)) return;
  if (line.find_first_of("\r\n") != std::string_view::npos) return;
  if (line == historyState.lastLine) return;
  historyState.added.emplace_back(line);
  historyState.lastLine = line;
}

void saveHistory() {
  if (!historyState.path || historyState.added.empty()) return;
  std::optional<std::string> old = platform::readPrivateFile(*historyState.path, kHistoryFileLimit);
  (void)platform::writePrivateFile(*historyState.path,
                                   mergedHistory(old ? *old : std::string(), historyState.added));
  historyState.added.clear();
}

}  // namespace tv
