// Command recognition: the command file's texts, the table of names and
// codes built from its command list, and the lookup of a typed command word.
// Dispatching a recognised code lives elsewhere.
#include "shell/commands.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstring>
#include <new>
#include <string_view>
#include <utility>

#include "console/number_list.h"
#include "console/text.h"

namespace tv {

CommandState commandState;

void resetCommandState() { commandState = CommandState{}; }

namespace {

// Only this many characters of a typed command word are compared.
constexpr std::size_t kCommandWordLength = 36;
static_assert(std::tuple_size_v<decltype(CommandTable::lastWord)> == kCommandWordLength);
// The room of typeString, its terminator not counted.
constexpr std::size_t kTypeStringLength = sizeof(CommandState::typeString) - 1;
// ',', ';', CR and LF as bits of the byte values below 64.
constexpr std::uint64_t kListSeparatorBits = std::uint64_t{1} << ',' | std::uint64_t{1} << ';' |
                                             std::uint64_t{1} << '\r' | std::uint64_t{1} << '\n';

bool isListSeparator(char ch) {
  const auto byte = static_cast<unsigned char>(ch);
  return byte < 64 && (kListSeparatorBits >> byte & 1u) != 0;
}

bool isCodeCharacter(char ch) { return ch == '+' || ch == '-' || (ch >= '0' && ch <= '9'); }

}  // namespace

// --- The command list ---

// list := (blank | tab)* item (separator+ item)* separator*
// item := code name, code := ('+' | '-' | digit)*
// The end of the entry counts as a separator: a run of separators at the
// end gives way to it, so only an item without a code (or a name) at the
// end can leave a separator last in a text.
CommandListParts splitCommandList(const char* entry) {
  CommandListParts parts;
  if (entry == nullptr) return parts;
  std::size_t i = 0;
  while (entry[i] == ' ' || entry[i] == '\t') ++i;

  std::size_t itemStart = i;
  bool stored = false;  // some item (and its separator) is in both texts
  for (;; ++i) {
    const char ch = entry[i];
    if (ch != '\0' && !isListSeparator(ch)) continue;
    if (i > itemStart) {
      std::size_t codeEnd = itemStart;
      while (codeEnd < i && isCodeCharacter(entry[codeEnd])) ++codeEnd;
      parts.codeText.append(entry + itemStart, codeEnd - itemStart);
      parts.namesText.append(entry + codeEnd, i - codeEnd);
      if (ch != '\0') {
        parts.codeText += ch;
        parts.namesText += ch;
      }
      stored = true;
    } else if (stored) {
      // An empty item: of the run of separators the last one stays.
      parts.codeText.pop_back();
      parts.namesText.pop_back();
      if (ch != '\0') {
        parts.codeText += ch;
        parts.namesText += ch;
      }
    }
    if (ch == '\0') break;
    itemStart = i + 1;
  }
  return parts;
}

namespace {

constexpr char foldLetter(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// foldLetter of every byte value, for the loops over a typed word.
constexpr std::array<std::uint8_t, 256> kFoldedBytes = [] {
  std::array<std::uint8_t, 256> folded{};
  for (std::size_t b = 0; b < folded.size(); ++b) {
    folded[b] = static_cast<std::uint8_t>(foldLetter(static_cast<char>(b)));
  }
  return folded;
}();

inline std::uint8_t foldedByte(char c) { return kFoldedBytes[static_cast<unsigned char>(c)]; }

// The length of the name that starts at names[at] as a command word can
// spell it: up to the next separator or NUL (a word holds neither).
std::size_t spelledLength(const std::string& names, std::size_t at) {
  std::size_t end = at;
  while (end < names.size() && names[end] != '\0' && !isListSeparator(names[end])) ++end;
  return end - at;
}

// Name number position as a command word can spell it, letters as listed.
std::string_view nameAt(const CommandTable& table, std::size_t position) {
  return std::string_view(table.names)
      .substr(table.nameStarts[position], table.nameLengths[position]);
}

// The names are hashed (FNV-1a) with their letters folded.
constexpr std::uint64_t kHashStart = 0xCBF29CE484222325u;
constexpr std::uint64_t kHashFactor = 0x100000001B3u;

// The hash of a text so far, taken one more character.
std::uint64_t hashStep(std::uint64_t hash, char c) { return (hash ^ foldedByte(c)) * kHashFactor; }

std::uint64_t foldedHash(std::string_view text) {
  std::uint64_t hash = kHashStart;
  for (char c : text) hash = hashStep(hash, c);
  return hash;
}

// True when name number position is word, letters folded.  In line: the
// lookup of every typed line ends here.
inline bool spellsName(const CommandTable& table, std::size_t position, std::string_view word) {
  if (table.nameLengths[position] != word.size()) return false;
  const char* name = table.foldedNames.data() + table.nameStarts[position];
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (static_cast<std::uint8_t>(name[i]) != foldedByte(word[i])) return false;
  }
  return true;
}

// The bucket of word in table.nameBuckets: the one holding its name, or
// the empty one where the probe for it ends.
std::size_t bucketFor(const CommandTable& table, std::string_view word, std::uint64_t hash) {
  const std::size_t mask = table.nameBuckets.size() - 1;
  for (auto i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
    const std::uint32_t held = table.nameBuckets[i];
    if (held == 0 || spellsName(table, held - 1, word)) return i;
  }
}

// Fills table.nameBuckets; names are entered in order, so a spelling that
// comes twice keeps its first number.
void indexNames(CommandTable& table) {
  table.nameBuckets.assign(std::bit_ceil(2 * table.nameStarts.size() + 2), 0);
  for (std::size_t position = 0; position < table.nameStarts.size(); ++position) {
    const std::string_view name = nameAt(table, position);
    std::uint32_t& bucket = table.nameBuckets[bucketFor(table, name, foldedHash(name))];
    if (bucket == 0) bucket = static_cast<std::uint32_t>(position + 1);
  }
}

// What a byte of a typed command word is to lookupCommand.
enum class WordByte : std::uint8_t {
  plain,          // part of the word
  listSeparator,  // part of the word, but one that can only match across names
  typeDot,        // ends the word; the type letters follow
  end,            // NUL, blank and backslash end the word
};

constexpr std::array<WordByte, 256> kWordBytes = [] {
  std::array<WordByte, 256> kinds{};
  for (char c : {',', ';', '\r', '\n'})
    kinds[static_cast<unsigned char>(c)] = WordByte::listSeparator;
  kinds['.'] = WordByte::typeDot;
  for (char c : {'\0', ' ', '\\'}) kinds[static_cast<unsigned char>(c)] = WordByte::end;
  return kinds;
}();

}  // namespace

CommandTable buildCommandTable(const char* entry) {
  CommandListParts parts = splitCommandList(entry);
  // A ';' ends an item as a ',' does, but the number reader does not part
  // fields at it: without this, "827ver;808calc" would read as one code
  // and pair every later name with the code of the item before it.
  std::replace(parts.codeText.begin(), parts.codeText.end(), ';', ',');
  const NumberList list = parseNumberList(parts.codeText.c_str(), 1);
  CommandTable table;
  table.names = std::move(parts.namesText);
  table.count = list.count;
  table.codes.reserve(list.count + 1);
  for (std::size_t i = 0; i < list.count; ++i) {
    table.codes.push_back(static_cast<std::int16_t>(list.at(i, 1)));
  }
  table.codes.push_back(0);
  for (std::size_t at = 0; at < table.names.size(); ++at) {
    if (at == 0 || isListSeparator(table.names[at - 1])) {
      table.nameStarts.push_back(static_cast<std::uint32_t>(at));
      table.nameLengths.push_back(static_cast<std::uint32_t>(spelledLength(table.names, at)));
    }
  }
  table.foldedNames = table.names;
  for (char& c : table.foldedNames) c = foldLetter(c);
  indexNames(table);
  return table;
}

// --- The command file ---

const char* commandText(std::size_t i) { return commandState.commandTexts.text(i); }

bool loadCommandFile(const char* name) {
  commandState.commandTexts = loadEntryFile(name, kCommandTextCount);
  if (commandState.commandTexts.isPlaceholder(0)) {
    commandState.commandTable.reset();
    return false;
  }
  commandState.commandTable = buildCommandTable(commandState.commandTexts.text(0));
  return true;
}

// --- Recognising a command word ---

namespace {

// The type letters after a word's '.', whatever follows it (arguments
// included), up to the room of typeString.
void keepTypeLetters(const char* rest) {
  std::size_t n = 0;
  while (n < kTypeStringLength && rest[n] != '\0') ++n;
  std::memcpy(commandState.typeString, rest, n);
}

// The code of text when its word is table.lastWord, else nullopt; takes the
// type letters as lookupCommand does.
std::optional<CommandCode> lastWordCode(const CommandTable& table, const char* text) {
  const std::size_t length = table.lastWordLength;
  if (length == 0) return std::nullopt;
  // A mismatch comes at text's terminator at the latest: a word holds no NUL.
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] != table.lastWord[i]) return std::nullopt;
  }
  if (length < kCommandWordLength) {
    const WordByte after = kWordBytes[static_cast<unsigned char>(text[length])];
    if (after == WordByte::plain || after == WordByte::listSeparator) return std::nullopt;
    if (after == WordByte::typeDot) keepTypeLetters(text + length + 1);
  }
  return table.lastCode;
}

}  // namespace

CommandCode lookupCommand(const char* text) {
  if (text == nullptr || text[0] == '\0') return kNoCommand;
  // All of it: the typed records read letters past the terminator too.
  std::memset(commandState.typeString, 0, sizeof commandState.typeString);
  if (commandState.commandTable) {
    if (const std::optional<CommandCode> code = lastWordCode(*commandState.commandTable, text)) {
      return *code;
    }
  }

  std::size_t length = 0;
  std::uint64_t hash = kHashStart;
  bool holdsSeparator = false;
  for (; length < kCommandWordLength; ++length) {
    const auto byte = static_cast<unsigned char>(text[length]);
    const WordByte kind = kWordBytes[byte];
    if (kind != WordByte::plain) {
      if (kind == WordByte::typeDot) keepTypeLetters(text + length + 1);
      if (kind != WordByte::listSeparator) break;
      holdsSeparator = true;
    }
    hash = (hash ^ kFoldedBytes[byte]) * kHashFactor;  // hashStep(hash, byte)
  }
  const std::string_view word(text, length);

  if (!commandState.commandTable) return kNoCommand;
  CommandTable& table = *commandState.commandTable;

  // An occurrence counts when it is a whole name: it starts the names text
  // or follows a separator, and a separator or the end follows it.  Only
  // name starts can hold such an occurrence; the first one that matches is
  // the first occurrence that counts.  A word without a separator can only
  // match a whole name, so the hash table finds it; one with a separator
  // could run over several names, and only the names text tells.
  if (!holdsSeparator && !table.nameBuckets.empty()) {
    // The probe of bucketFor, here in line.
    const std::size_t mask = table.nameBuckets.size() - 1;
    CommandCode code = kNoCommand;
    for (auto i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
      const std::uint32_t held = table.nameBuckets[i];
      if (held == 0) break;
      const std::size_t position = held - 1;
      if (spellsName(table, position, word)) {
        if (position < table.codes.size()) code = table.codes[position];
        break;
      }
    }
    if (length != 0) {
      std::memcpy(table.lastWord.data(), text, length);
      table.lastWordLength = length;
      table.lastCode = code;
    }
    return code;
  }
  const char* names = table.names.c_str();
  const char* folded = table.foldedNames.c_str();
  const std::size_t namesLength = table.names.size();
  for (std::size_t position = 0; position < table.nameStarts.size(); ++position) {
    const std::size_t at = table.nameStarts[position];
    if (at + length > namesLength) continue;
    std::size_t i = 0;
    while (i < length && static_cast<std::uint8_t>(folded[at + i]) == foldedByte(word[i])) ++i;
    if (i < length) continue;
    const char after = names[at + length];
    if (after == '\0' || isListSeparator(after)) {
      // A list with items that lack a code has more names than codes: the
      // first name past the codes gets the closing 0, later ones no code.
      return position < table.codes.size() ? table.codes[position] : kNoCommand;
    }
  }
  return kNoCommand;
}

}  // namespace tv
