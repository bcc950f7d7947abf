// The lasting history: where its file is, what is noted, how a run's lines
// join what the file holds, and a round trip through a real file (in a
// temporary directory, never the home directory).
#include "shell/history.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "console/editor.h"
#include "platform/private_file.h"

namespace tv {
namespace {

using Opt = std::optional<std::string>;

TEST(HistoryPath, TheVariablesInTheirOrder) {
  struct Case {
    Opt override_, stateHome, home, path;
  };
  const Case cases[] = {
      {"/h/file", "/s", "/home/u", "/h/file"},
      {"", "/s", "/home/u", std::nullopt},  // TESSARAVAULT_HISTORY= keeps none
      {std::nullopt, "/s", "/home/u", "/s/tessaravault/history"},
      {std::nullopt, "relative", "/home/u", "/home/u/.local/state/tessaravault/history"},
      {std::nullopt, std::nullopt, "/home/u", "/home/u/.local/state/tessaravault/history"},
      {std::nullopt, "", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.value_or("(none)"));
    EXPECT_EQ(historyPath(c.override_, c.stateHome, c.home), c.path);
  }
}

TEST(HistoryLines, NotedLinesAndTheMerge) {
  resetHistoryState();
  historyState.path = "/unused";
  for (const char* line : {"ls", "ls", "  ", "", "cd a", "ls", "bad\rline"}) noteEnteredLine(line);
  EXPECT_EQ(historyState.added, (std::vector<std::string>{"ls", "cd a", "ls"}));
  // The file's last line is not repeated; empty lines and CRs go.
  EXPECT_EQ(mergedHistory("old\r\n\nls\n", {"ls", "cd a"}), "old\nls\ncd a\n");
  // Only the newest lines are kept.
  std::vector<std::string> many;
  for (std::size_t i = 0; i < kHistoryFileLines + 5; ++i) many.push_back(std::to_string(i));
  const std::string merged = mergedHistory("", many);
  EXPECT_TRUE(merged.starts_with("5\n6\n"));
  EXPECT_EQ(historyLines(merged).size(), kHistoryFileLines);
  resetHistoryState();
  noteEnteredLine("ls");  // without a file nothing is noted
  EXPECT_TRUE(historyState.added.empty());
}

TEST(HistoryFile, WrittenPrivateAndReadBackIntoTheEditorsHistory) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tv-history-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  const std::string path = (dir / "a" / "history").string();
  resetHistoryState();
  historyState.path = path;
  noteEnteredLine("echo one");
  saveHistory();
  // A second run adds to what the first left.
  historyState.added.clear();
  noteEnteredLine("echo two");
  saveHistory();
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((dir / "a").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(platform::readPrivateFile(path, 1000), Opt("echo one\necho two\n"));
  // Read back: the lines become the editor's history, oldest first.
  resetLineHistory();
  std::optional<std::string> bytes = platform::readPrivateFile(path, 1000);
  for (const std::string& line : historyLines(*bytes)) rememberLine(line.c_str(), line.size());
  EXPECT_EQ(lineHistory.historyCount, 2);
  EXPECT_STREQ(lineHistory.historyText, "echo one");
  resetLineHistory();
  resetHistoryState();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tv
