// Typed records: the values of one record built from words of text, each
// turned into bytes by its type letter (numbers, lists of strings, a file's
// contents, or the text itself), and the record-line hook that stores or
// shows a record from a line that names no command.  Showing a record is
// in tree/display.h.
//
// Type letters and their numbers (the position in kTypeLetters):
//   0 c  signed 8-bit     3 b  unsigned 8-bit    6 C  8-bit hex    9 B  unsigned 8-bit hex
//   1 i  signed 16-bit    4 w  unsigned 16-bit   7 I  16-bit hex  10 W  unsigned 16-bit hex
//   2 l  signed 32-bit    5 d  unsigned 32-bit   8 L  32-bit hex  11 D  unsigned 32-bit hex
//  12 o, 13 O  strings separated by the character after the letter, kept NUL-separated
//  14 p, 15 P  a file's contents without its first 2 bytes
//  -1 (none)   the text, or numbers when it starts with a prefix of kTypePrefixes
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "store/container.h"
#include "tree/node.h"

namespace tv {

inline constexpr std::string_view kTypeLetters = "cilbwdCILBWDoOpP";

// The number types 0-11, the string lists, the file types.
inline constexpr int kLastNumberType = 11;
inline constexpr int kListType = 12;       // "o"
inline constexpr int kOtherListType = 13;  // "O"
inline constexpr int kArchiveType = 14;    // "p": shown with "PK" put back
inline constexpr int kRawType = 15;        // "P"

// The texts that make an untyped word a number list, by type number
// (none for 0); compared exactly, in this order.
inline constexpr std::array<std::string_view, 12> kTypePrefixes = {
    "",      "int:",   "long:",  "BYTE:", "WORD:", "DWORD:",
    "Hex8:", "Hex16:", "Hex32:", "uH8:",  "uH16:", "uH32:",
};

// The prefix of a word of command 40 that names a file to take the value from.
inline constexpr std::string_view kIncludePrefix = "#include:";

// The type number of a letter: its position in kTypeLetters, or -1 for any
// other character, NUL included.
[[nodiscard]] int typeNumber(char letter);

// The type letter at position t of commandState.typeString; NUL past its end.
[[nodiscard]] char typeLetterAt(std::size_t t);

// put and load (code kCmdPut or kCmdLoad): store the record at address
// (null: asks for it with "Numb:") from the words of valueText (null: asks
// for each value with the record prompt, up to the entry's values per
// record; an empty line ends the questions).  A record address that does
// not resolve ends the command (statusCode as the resolution left it).
// Returns 0, or the key (KEY_ESC or KEY_ALT_X) that cancelled a prompt;
// then nothing is stored.
std::uint16_t storeRecordCommand(StoreHandle& store, const char* address, const char* valueText,
                                 std::int16_t code);

// Builds one value from each word (at most the entry's dau; values without
// a word stay empty and so clear those of an existing record) by the type
// letters of commandState.typeString, and stores them as record key with
// the overwrite question.  With kCmdLoad every word is a file name; with
// kCmdPut a word that starts with kIncludePrefix names the file after it.
// A file that cannot be loaded is reported ("Cannot read NAME: nothing is
// stored.", the reader's Chinese text in a Chinese run) and nothing is
// stored: statusCode 3.  Words beyond the entry's dau are not stored: the
// values that fit are, then "Not stored, the record holds N values: ..."
// lists the others and statusCode is 24, unless the store failed.
// Otherwise statusCode as putRecord leaves it.
void storeTypedRecord(StoreHandle& store, EntryNode& node, std::int32_t key,
                      std::span<const char* const> words, std::int16_t code);

// The record-line hook: a line that is no command.  A first word (up to the
// first blank) holding "=" stores the record named before the "=" from the
// words after it ("7=12 abc"; "5=" prints "5 is Empty" and stores all
// values empty); any other line shows the record it names on the console.
// Returns true when the line was taken as a record line: statusCode is then
// success, 11, 6, 5, 4, 3, 2, 23 or 24; otherwise the caller reports the line.
bool assignmentLine(StoreHandle& store, char* line);

}  // namespace tv
