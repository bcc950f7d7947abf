// libFuzzer target for the program's own text files.  The input is the
// bytes of one file.  It is read as an entry file with the entry counts the
// program asks for (the message file's 14, the command file's 26, the
// pattern file's 102), used as the message table (every text a format), as
// the pattern file that explains a file that is no container, and as the
// command file whose list becomes the command table; then every name of
// that table, and every line of the input, is looked up.  Checks what the
// shell relies on: always the requested number of entries, placeholders
// exactly past the file's end, entries that do not depend on how many are
// asked for, a table whose codes end with 0, and each name finding its own
// code (the first of its spellings, in any letter case).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "fuzz/fake_program.h"
#include "fuzz/target.h"
#include "platform/platform.h"
#include "shell/commands.h"
#include "shell/files.h"
#include "shell/messages.h"
#include "tests/fakes/fake_platform.h"
#include "tests/fakes/test_console.h"

namespace {

constexpr char kFileName[] = "e.txt";
constexpr std::size_t kPatternCount = 102;  // as the message file sets it
constexpr std::size_t kCommandWordLength = 36;

tv::EntryFile checkedLoad(std::size_t n, std::size_t fileSize) {
  tv::EntryFile file = tv::loadEntryFile(kFileName, n);
  TV_FUZZ_REQUIRE(file.size() == n);
  TV_FUZZ_REQUIRE(file.loaded());  // the file is there, so entry 0 is
  TV_FUZZ_REQUIRE(file.loadedCount <= n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& entry = file.entries[i];
    TV_FUZZ_REQUIRE(std::strlen(entry.c_str()) == entry.size());
    TV_FUZZ_REQUIRE(file.text(i) == entry.c_str());
    if (file.isPlaceholder(i)) {
      TV_FUZZ_REQUIRE(entry == tv::kPlaceholderText);
    } else {
      // Entries may share bytes (three line feeds make two blank lines),
      // but none is longer than the file.
      TV_FUZZ_REQUIRE(entry.size() <= fileSize);
    }
  }
  TV_FUZZ_REQUIRE(std::string_view(file.text(n)) == tv::kPlaceholderText);
  return file;
}

// Asking for more entries only splits the last one further.  Not so where
// three line feeds stand in a row: they make two blank lines, and the
// entry between them ends only where a later one is cut off.
void checkSameStart(const tv::EntryFile& fewer, const tv::EntryFile& more) {
  const bool fileEnded = fewer.loadedCount < fewer.size();
  TV_FUZZ_REQUIRE(fileEnded ? more.loadedCount == fewer.loadedCount
                            : more.loadedCount >= fewer.loadedCount);
  const std::size_t same = fileEnded ? fewer.loadedCount : fewer.loadedCount - 1;
  for (std::size_t i = 0; i < same; ++i) TV_FUZZ_REQUIRE(fewer.entries[i] == more.entries[i]);
}

bool isListSeparator(char ch) { return ch == ',' || ch == ';' || ch == '\r' || ch == '\n'; }

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

void checkCommandTable() {
  TV_FUZZ_REQUIRE(tv::commandState.commandTable.has_value());
  const tv::CommandTable& table = *tv::commandState.commandTable;
  TV_FUZZ_REQUIRE(table.codes.size() == table.count + 1);
  TV_FUZZ_REQUIRE(table.codes.back() == 0);
  TV_FUZZ_REQUIRE(std::is_sorted(table.nameStarts.begin(), table.nameStarts.end()));

  // The first position of each spelling (letters folded) is what a lookup
  // of that name gives.
  std::map<std::string, std::size_t> first;
  for (std::size_t position = 0; position < table.nameStarts.size(); ++position) {
    const std::size_t at = table.nameStarts[position];
    TV_FUZZ_REQUIRE(at <= table.names.size());
    std::size_t end = at;
    while (end < table.names.size() && !isListSeparator(table.names[end])) ++end;
    std::string name = table.names.substr(at, end - at);
    std::string folded = name;
    std::transform(folded.begin(), folded.end(), folded.begin(), fold);
    auto [it, isNew] = first.emplace(folded, position);
    // A word ends at a blank, '\' or '.', and only its first characters
    // count: such names cannot be typed whole.
    if (!isNew || name.empty() || name.size() > kCommandWordLength ||
        name.find_first_of(" \\.") != std::string::npos) {
      continue;
    }
    const tv::CommandCode expected =
        position < table.codes.size() ? table.codes[position] : tv::kNoCommand;
    TV_FUZZ_REQUIRE(tv::lookupCommand(name.c_str()) == expected);
    if (name.size() < kCommandWordLength) {
      const std::string typed = name + ".Ld arguments";
      TV_FUZZ_REQUIRE(tv::lookupCommand(typed.c_str()) == expected);
      TV_FUZZ_REQUIRE(std::string_view(tv::commandState.typeString) == "Ld arguments");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tv::testing::MemFileSystem files;
  const tv::fuzz::FakeProgram program(files);

  const std::string bytes(reinterpret_cast<const char*>(data), size);
  files.put(kFileName, bytes);

  const tv::EntryFile messages = checkedLoad(tv::kMessageCount, size);
  const tv::EntryFile texts = checkedLoad(tv::kCommandTextCount, size);
  const tv::EntryFile patterns = checkedLoad(kPatternCount, size);
  std::string plain = bytes;
  plain.resize(tv::dropCarriageReturns(plain.data(), plain.size()));
  if (plain.find("\n\n\n") == std::string::npos) {
    checkSameStart(messages, texts);
    checkSameStart(texts, patterns);
  }

  // As the message table: every text is a format, filled with both kinds
  // of argument; entry 12 names a pattern file, which may be anything.
  tv::messageState.messageTable = messages;
  for (std::size_t i = 0; i < tv::kMessageCount; ++i) {
    (void)tv::showMessage("f.zoz", tv::messageText(i), tv::MSG_NEWLINE);
    (void)tv::showMessage(-7, tv::messageText(i), 0);
  }
  // The first bytes stand for the header of a file that failed to open.
  const std::span<const std::uint8_t> header(data, std::min<std::size_t>(size, 27));
  bool report = true;
  tv::diagnoseOpenFailure("f.zoz", header, report);
  // As the pattern file itself.
  tv::messageState.messageTable.entries[tv::MSG_PATTERN_FILE] =
      std::string(kFileName) + " " + std::to_string(kPatternCount);
  report = true;
  tv::diagnoseOpenFailure("f.zoz", header, report);

  // As the command file: its list becomes the table.
  const bool loaded = tv::loadCommandFile(kFileName);
  TV_FUZZ_REQUIRE(loaded);
  TV_FUZZ_REQUIRE(tv::commandState.commandTexts.entries == texts.entries);
  checkCommandTable();
  for (std::size_t i = 0; i <= tv::kCommandTextCount; ++i)
    TV_FUZZ_REQUIRE(tv::commandText(i) != nullptr);
  // Every line of the input as a typed line.
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = std::min(bytes.find('\n', start), bytes.size());
    const std::string line = bytes.substr(start, end - start);
    (void)tv::lookupCommand(line.c_str());
    TV_FUZZ_REQUIRE(tv::commandState.typeString[sizeof tv::commandState.typeString - 1] == '\0');
    start = end + 1;
  }

  return 0;
}
