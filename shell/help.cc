// help NAME and the paging of long texts at a terminal.
#include "shell/help.h"

#include <vector>

#include "console/pager.h"
#include "console/text.h"
#include "platform/charset.h"
#include "platform/handover.h"
#include "platform/platform.h"
#include "platform/terminal.h"
#include "shell/commands.h"

namespace tv {

HelpState helpState;

void resetHelpState() { helpState = HelpState{}; }

namespace {

bool isBlankLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool isIndented(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t') && !isBlankLine(line);
}

// The code of the command that the line names in its first column, or
// kNoCommand.
CommandCode headingCode(std::string_view line) {
  if (line.empty() || line.front() == ' ' || line.front() == '\t') return kNoCommand;
  const std::string word(line.substr(0, line.find_first_of(" \t")));
  return lookupCommand(word.c_str());
}

// "(also: " and "（也可：" in GB2312: the other names of a heading's command.
constexpr std::string_view kAlsoMarkers[] = {"(also:", "\xa3\xa8\xd2\xb2\xbf\xc9\xa3\xba"};
// What ends one of those names: blanks, ',', ';', ')', and in GB2312 "、",
// "，", "；", "）".
constexpr std::string_view kAlsoEnds[] = {" ",        ",",        ";",        ")",
                                          "\xa1\xa2", "\xa3\xac", "\xa3\xbb", "\xa3\xa9"};

// Whether the heading line names the command with the code wanted in its
// first column or among the names after "(also:".
bool headingNames(std::string_view line, CommandCode wanted) {
  if (headingCode(line) == wanted) return true;
  for (std::string_view marker : kAlsoMarkers) {
    std::size_t at = line.find(marker);
    if (at == std::string_view::npos) continue;
    std::string_view rest = line.substr(at + marker.size());
    while (!rest.empty()) {
      std::size_t end = rest.size();
      std::size_t endLength = 0;
      for (std::string_view stop : kAlsoEnds) {
        std::size_t found = rest.find(stop);
        if (found < end) {
          end = found;
          endLength = stop.size();
        }
      }
      const std::string name(rest.substr(0, end));
      if (!name.empty() && lookupCommand(name.c_str()) == wanted) return true;
      if (end == rest.size()) break;
      rest.remove_prefix(end + endLength);
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> helpSection(std::string_view text, const char* name) {
  const CommandCode wanted = lookupCommand(name);
  if (wanted == kNoCommand) return std::nullopt;
  const std::vector<std::string_view> lines = splitLines(text);
  std::string section;
  for (std::size_t i = 0; i < lines.size();) {
    if (headingCode(lines[i]) == kNoCommand) {
      ++i;
      continue;
    }
    // A run of heading lines shares the indented lines below it; without
    // any, each heading stands alone.
    std::size_t end = i;
    bool matches = false;
    while (end < lines.size() && headingCode(lines[end]) != kNoCommand) {
      matches = matches || headingNames(lines[end], wanted);
      ++end;
    }
    std::size_t body = end;
    while (body < lines.size()) {
      if (isIndented(lines[body])) {
        ++body;
        continue;
      }
      // A blank line belongs to the section when indented lines follow it.
      std::size_t next = body;
      while (next < lines.size() && isBlankLine(lines[next]) && !lines[next].empty()) ++next;
      while (next < lines.size() && lines[next].empty()) ++next;
      if (next > body && next < lines.size() && isIndented(lines[next])) {
        body = next;
        continue;
      }
      break;
    }
    if (body == end) {
      // Heading lines alone: only the ones of the command, and only those
      // that read as a heading with its text beside it ("pause   shows
      // ..."), not a sentence that happens to start with a command's name.
      for (std::size_t h = i; h < end; ++h) {
        if (!headingNames(lines[h], wanted)) continue;
        if (lines[h].find("  ") == std::string_view::npos &&
            lines[h].find('<') == std::string_view::npos)
          continue;
        section += lines[h];
        section += '\n';
      }
      i = end;
      continue;
    }
    if (matches) {
      for (std::size_t h = i; h < body; ++h) {
        section += lines[h];
        section += '\n';
      }
    }
    i = body;
  }
  if (section.empty()) return std::nullopt;
  return section;
}

void showLongText(std::string_view text) {
  if (helpState.showPaged != nullptr) {
    helpState.showPaged(text);
    return;
  }
  platform::console().write(text);
}

void pageAtTerminal(std::string_view text) {
  platform::Console& console = platform::console();
  const int rows = platform::terminalRows();
  const int pageRows = rows > 0 ? rows : platform::kScreenRows;
  std::optional<std::string> pager = platform::environment().variable("PAGER");
  if (pager && !pager->empty()) {
    // The pager starts on an empty row, and what it leaves on the screen is
    // the terminal's: our model goes on from a fresh row.
    if (console.cursor().column > 1) console.newline();
    console.flush();
    const bool utf8 = platform::terminalOptionsFromEnvironment().utf8;
    if (platform::runPager(*pager, utf8 ? platform::gbToUtf8(text) : std::string(text))) return;
  }
  pageText(text, pageRows);
}

}  // namespace tv
