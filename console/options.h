// The option parser: picks options such as -y, -u=5, -pre>=10 or -n:abc out
// of a command's argument list into the caller's slots.  What an option
// means belongs to the command; this module only recognises and removes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "console/text.h"

namespace tv {

// One cell of the value table.  A numeric value (or 1 for an option given
// bare) goes into number with text null; a ':' option whose value does not
// start with a digit, '+' or '-' leaves a reference to the value inside its
// argument in text (number 0).  Cells of options that are not given keep
// what the caller put there.
struct OptionValue {
  std::int32_t number = 0;
  const char* text = nullptr;  // points into the argument; lives as long as the command line
  // False when the value given was meant as a number and is none ("-v=abc",
  // "-n=4x") or is one beyond the 16 bits of a cell, -32768 to 32767
  // ("-n=40000"): number then holds the low 16 bits of what its leading
  // digits read as, and the command refuses it.
  bool numeric = true;
};

// True for a text that is one decimal number: an optional sign, then
// digits to its end.
[[nodiscard]] bool isDecimalNumber(const char* text);

// The value of text when it is one decimal number (as isDecimalNumber says)
// from low to high; nullopt for any other text, however long its digits.
[[nodiscard]] std::optional<std::int32_t> decimalInRange(const char* text, std::int32_t low,
                                                         std::int32_t high);

// One cell of the operator table: the operator of the option, zero-ended
// (">=", "<=", "!=", ">", "<", "=" or ":").
struct OptionOperator {
  char text[4] = {};
};

// Shows the one message the parser has ("Lost val for ..."), as plain text.
using OptionReporter = void (*)(const char* text);

// Recognises the options named in optionList (names separated by ',' or
// ';') among args and removes them, the other arguments keeping their
// order.  The slot of a name is slotMap[its position] or, with an empty
// slotMap, its position.  values (and operators, unless empty) need a cell
// for every slot used.  A name matches an argument found at its start with
// findText and flags.  report receives the message for an option with an
// operator but no value; it may be null (no message).
// Returns the number of arguments left in args.
// REQUIRES: every element of args is a zero-terminated text.
std::uint16_t parseOptions(std::vector<char*>& args, std::span<OptionValue> values,
                           std::span<OptionOperator> operators, const char* optionList,
                           std::span<const std::uint16_t> slotMap, FindFlags flags,
                           OptionReporter report);

}  // namespace tv
