// Tab completion at the command prompt.  The word before the cursor is the
// first word of the line (a command name) or an argument; the arguments of
// commands below kFirstFreeCommand are paths, whose last part is completed
// from the live entries of the directory the rest of the path reaches.
#include "shell/completion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "shell/command_codes.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/shell.h"
#include "tree/node.h"
#include "tree/paths.h"
#include "tree/walk.h"

namespace tv {

namespace {

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }
char folded(char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch; }

bool startsWithFolded(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (folded(text[i]) != folded(prefix[i])) return false;
  }
  return true;
}

bool lessFolded(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return folded(x) < folded(y); });
}

void sortCandidates(std::vector<std::string>& names) {
  std::sort(names.begin(), names.end(), lessFolded);
  names.erase(std::unique(names.begin(), names.end()), names.end());
}

// The command names that start with prefix.
std::vector<std::string> commandNames(std::string_view prefix) {
  std::vector<std::string> names;
  if (!commandState.commandTable) return names;
  const CommandTable& table = *commandState.commandTable;
  for (std::size_t i = 0; i < table.nameStarts.size(); ++i) {
    std::string_view name =
        std::string_view(table.names).substr(table.nameStarts[i], table.nameLengths[i]);
    if (!name.empty() && startsWithFolded(name, prefix)) names.emplace_back(name);
  }
  sortCandidates(names);
  return names;
}

struct ChildNames {
  std::string_view prefix;
  std::string_view directory;  // the path up to the part completed, separator included
  std::vector<std::string>* names;
};

std::int16_t collectChild(StoreHandle&, EntryNode& node, void* context) {
  auto& wanted = *static_cast<ChildNames*>(context);
  std::string_view name(node.name);
  if (startsWithFolded(name, wanted.prefix)) {
    std::string word(wanted.directory);
    word += name;
    wanted.names->push_back(std::move(word));
  }
  return 0;  // the next sibling; never the entries below
}

// The entries whose path word starts with word: the live children of the
// directory that word's part before its last separator reaches.
std::vector<std::string> entryNames(StoreHandle& store, std::string_view word) {
  std::vector<std::string> names;
  const std::size_t cut = word.find_last_of("\\/");
  const std::string_view directory =
      cut == std::string_view::npos ? std::string_view() : word.substr(0, cut + 1);
  const std::string_view prefix = word.substr(directory.size());
  if (!prefix.empty() && prefix.front() == '.') return names;  // no name starts with '.'

  NodeRef node;
  bool atRoot = false;
  if (directory.size() == 1) {
    atRoot = true;  // "\" alone
  } else {
    // The directory without its last separator: a path that ends in one
    // would end at the top level.
    const std::string path(directory.empty() ? std::string_view()
                                             : directory.substr(0, directory.size() - 1));
    node = NodeRef(store, resolvePath(&store, directory.empty() ? nullptr : path.c_str(), false));
    if (!succeeded(statusCode)) return names;
    atRoot = !node;
  }
  std::int32_t chain = store.header.rootEntry;
  if (!atRoot) {
    // A protected entry shows what is below it only while it is the current
    // entry, whose password was given; any other copy keeps its links hidden.
    const bool open = node.get() == store.currentEntry || node->passHash == 0;
    chain = open ? node->childPos : 0;
    node.reset();
  }
  if (chain == 0) return names;
  ChildNames wanted{prefix, directory, &names};
  (void)walkTree(store, chain, collectChild, &wanted, false);
  sortCandidates(names);
  return names;
}

}  // namespace

Completion completeLine(StoreHandle* store, std::string_view text, std::size_t cursor) {
  Completion result;
  const StatusCode savedStatus = statusCode;
  std::size_t wordStart = cursor;
  while (wordStart > 0 && !isBlank(text[wordStart - 1])) --wordStart;
  result.wordStart = wordStart;
  const std::string_view word = text.substr(wordStart, cursor - wordStart);
  std::size_t lineStart = 0;
  while (lineStart < text.size() && isBlank(text[lineStart])) ++lineStart;

  if (wordStart <= lineStart) {
    // The first word: a command name, or the address of a record line.
    if (word.find_first_of("\\/") == std::string_view::npos) {
      result.candidates = commandNames(word);
      result.closeWord = true;
    } else if (store != nullptr) {
      result.candidates = entryNames(*store, word);
    }
  } else {
    const std::string command(
        text.substr(lineStart, text.find_first_of(" \t", lineStart) - lineStart));
    const CommandCode code = lookupCommand(command.c_str());
    if (code == kCmdHelp) {
      result.candidates = commandNames(word);
    } else if (code != kNoCommand && code < kFirstFreeCommand && store != nullptr &&
               !word.starts_with("-")) {
      result.candidates = entryNames(*store, word);
    }
  }
  statusCode = savedStatus;
  return result;
}

Completion completeAtPrompt(std::string_view text, std::size_t cursor) {
  return completeLine(shellState.container.get(), text, cursor);
}

}  // namespace tv
