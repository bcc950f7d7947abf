// Commands by number: the command file's texts (CommandTexts), the table of
// command names and codes built from its first entry (CommandTable), and
// the recognition of a typed command word (lookupCommand), which also keeps
// the type letters written after a '.' (typeString).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "shell/files.h"

namespace tv {

using CommandCode = std::int16_t;
// What lookupCommand gives for an empty word or one that is not in the list.
inline constexpr CommandCode kNoCommand = -400;
// Codes from here on run without an open container.
inline constexpr CommandCode kFirstFreeCommand = 800;

// Entries of the command file.
inline constexpr std::size_t kCommandTextCount = 29;
inline constexpr std::size_t TXT_USAGE_CREATE = 1;  // 819, 820 without a name
inline constexpr std::size_t TXT_KEYS = 3;          // 831
inline constexpr std::size_t TXT_USAGE_RECORD = 4;  // 13, 19, 22, 30, 31, 32 without arguments
inline constexpr std::size_t TXT_USAGE_ENTRY = 5;   // 522, 527, 528, 529 without arguments
inline constexpr std::size_t TXT_USAGE_RENAME = 6;  // 527 with one argument
inline constexpr std::size_t TXT_MOVE_ONTO_SELF = 7;
inline constexpr std::size_t TXT_USAGE_WASTE = 8;      // 515 with an argument that is no number
inline constexpr std::size_t TXT_USAGE_MOVE = 9;       // 529 with one argument
inline constexpr std::size_t TXT_USAGE_TWO_KEYS = 10;  // 19, 22 with one argument
inline constexpr std::size_t TXT_REVIVED = 11;         // one 32-bit number
inline constexpr std::size_t TXT_RESTORED = 12;        // one text
inline constexpr std::size_t TXT_ENTRY_LINE = 13;      // from index 4: text, 32-bit, 32-bit
inline constexpr std::size_t TXT_ENTRY_RECORDS = 14;   // one 32-bit number
inline constexpr std::size_t TXT_MOVE_REFUSED = 15;    // into its own subtree, a protected entry
inline constexpr std::size_t TXT_NO_OUTPUT_FILE = 16;  // one text: the file name
inline constexpr std::size_t TXT_CURRENT_IN_PATH = 17;
inline constexpr std::size_t TXT_USAGE_FILE = 18;  // 802, 824 without a name
inline constexpr std::size_t TXT_RECORD_PROMPT = 19;
inline constexpr std::size_t TXT_PAUSE = 20;
inline constexpr std::size_t TXT_UNKNOWN = 21;  // one text: the line
inline constexpr std::size_t TXT_NO_PASSWORD = 22;
inline constexpr std::size_t TXT_HELP_FILE = 23;     // a file name
inline constexpr std::size_t TXT_STATUS_LINE = 24;   // 32-bit, 32-bit, 16-bit, text
inline constexpr std::size_t TXT_FILE_EXISTS = 25;   // question, one text
inline constexpr std::size_t TXT_TREE_LINE = 26;     // a drawn entry: text, 32-bit, 32-bit
inline constexpr std::size_t TXT_TREE_HIDDEN = 27;   // the same for a protected entry
inline constexpr std::size_t TXT_USAGE_BACKUP = 28;  // backup without a file name

// The command list cut into its two halves.  Both keep the separator that
// ended each item; the last item is followed by the end of the text.
struct CommandListParts {
  std::string codeText;   // the code of each item, e.g. "509,807"
  std::string namesText;  // the name of each item, e.g. "cd,quit"
};

// Cuts the command list (entry 0 of the command file).  Separators are ',',
// ';', CR, LF; leading blanks are skipped; of a run of separators the last
// one is kept.
[[nodiscard]] CommandListParts splitCommandList(const char* entry);

// The names and codes of one loaded command file.  Name number i (counted
// by the separators before it in names) has codes[i].
struct CommandTable {
  std::string names;                // names text, separators included
  std::vector<std::int16_t> codes;  // count codes and a closing 0
  std::size_t count = 0;
  // Where each name starts in names: name i follows exactly i separators.
  std::vector<std::uint32_t> nameStarts;
  // The length of each name as a command word can spell it: up to the next
  // separator or NUL.
  std::vector<std::uint32_t> nameLengths;
  // names with its letters folded, for comparing a folded word with a name.
  std::string foldedNames;
  // A hash table over the names (letters folded): each bucket holds 0 or a
  // name number + 1, the lowest number of its spelling.  Its size is a
  // power of two, at least twice the number of names.
  std::vector<std::uint32_t> nameBuckets;

  // The last word lookupCommand looked up in nameBuckets, as typed, and what
  // it gave: commands mostly come line after line with the same word, which
  // is then known at once.  It belongs to the table, so a table made anew
  // starts without one; a table changed in place must set lastWordLength
  // to 0.
  std::array<char, 36> lastWord{};    // the word's bytes (36: all that count)
  std::size_t lastWordLength = 0;     // 0: no word kept
  CommandCode lastCode = kNoCommand;  // its code, or kNoCommand
};

// Builds the table from the command list.  Name i pairs with code i; every
// separator of the list, ';' included, parts the codes as it parts the names.
[[nodiscard]] CommandTable buildCommandTable(const char* entry);

// Module state, one instance for the whole run.
struct CommandState {
  EntryFile commandTexts = placeholderEntries(kCommandTextCount);
  std::optional<CommandTable> commandTable;  // none until a command file loads
  // The text after the first '.' of the last non-empty command word, up to
  // 32 bytes, zero-filled.
  char typeString[33] = {};
};

extern CommandState commandState;

// Puts commandState back to its start-of-run value (for tests).
void resetCommandState();

// Command file text i, or the placeholder.
[[nodiscard]] const char* commandText(std::size_t i);

// Loads the command file name into commandState.commandTexts.  When its
// entry 0 is there, builds commandState.commandTable from it and returns
// true; otherwise the texts are placeholders, the table is dropped and the
// result is false (the failure to open was already reported).
bool loadCommandFile(const char* name);

// The code of the command word at the start of text, or kNoCommand.  The
// word ends at NUL, blank or '\', or at '.' (then typeString gets the text
// after it); only its first 36 characters count; letters match in any case.
// A non-empty text rewrites typeString.  Without a table every word is
// kNoCommand, and so is a name whose position lies past the closing 0 of
// the codes (a list with more than one item lacking a code).  A word found
// through the hash table is kept in the table's lastWord.
[[nodiscard]] CommandCode lookupCommand(const char* text);

}  // namespace tv
