// The option parser: matches each argument against the option names, in
// list order, and takes out the ones that fit, with or without an operator
// and value.  It keeps no state between calls; findText's whole-match flag
// is read right after the search that set it.
#include "console/options.h"

#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace tv {

namespace {

// The two-character operators come before their one-character prefixes, so
// that -n>=3 reads as ">=" and not as ">" with the value "=3".
constexpr const char* kOperators[] = {">=", "<=", "!=", ">", "<", "=", ":"};

// The operator that text starts with, or null.
const char* operatorAt(const char* text) {
  for (const char* op : kOperators) {
    if (std::strncmp(text, op, std::strlen(op)) == 0) return op;
  }
  return nullptr;
}

bool isBlank(char ch) {
  return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// The number at the start of text as a 16-bit signed integer, as the
// program has always read it: blanks skipped, one optional sign, then
// digits; no digits give 0, and a number outside the 16-bit range keeps its
// low 16 bits, with fits false.  Counting in unsigned 16-bit arithmetic
// gives exactly those bits and cannot overflow however long the digit run
// is; the magnitude is followed only as far as it can still fit.
std::int16_t readNumber16(const char* text, bool& fits) {
  std::size_t i = 0;
  while (isBlank(text[i])) ++i;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  const std::uint32_t limit = negative ? 32768u : 32767u;
  std::uint32_t magnitude = 0;
  std::uint16_t value = 0;
  for (; text[i] >= '0' && text[i] <= '9'; ++i) {
    const auto digit = static_cast<unsigned>(text[i] - '0');
    value = static_cast<std::uint16_t>(value * 10u + digit);
    if (magnitude <= limit) magnitude = magnitude * 10u + digit;
  }
  fits = magnitude <= limit;
  if (negative) value = static_cast<std::uint16_t>(0u - value);
  return static_cast<std::int16_t>(value);
}

bool startsNumber(char ch) { return (ch >= '0' && ch <= '9') || ch == '+' || ch == '-'; }

// How one argument fits one name.
enum class Fit { none, bare, withOperator, lostValue };

}  // namespace

bool isDecimalNumber(const char* text) {
  if (text == nullptr) return false;
  if (*text == '+' || *text == '-') ++text;
  if (*text < '0' || *text > '9') return false;
  while (*text >= '0' && *text <= '9') ++text;
  return *text == '\0';
}

std::optional<std::int32_t> decimalInRange(const char* text, std::int32_t low, std::int32_t high) {
  if (!isDecimalNumber(text)) return std::nullopt;
  const bool negative = *text == '-';
  if (*text == '+' || *text == '-') ++text;
  // Past this magnitude no 32-bit bound can be met: the digits that are
  // left only pass.
  constexpr std::int64_t kBeyond = std::int64_t{1} << 32;
  std::int64_t magnitude = 0;
  for (; *text != '\0'; ++text) {
    magnitude = std::min(magnitude * 10 + (*text - '0'), kBeyond);
  }
  const std::int64_t value = negative ? -magnitude : magnitude;
  if (value < low || value > high) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

std::uint16_t parseOptions(std::vector<char*>& args, std::span<OptionValue> values,
                           std::span<OptionOperator> operators, const char* optionList,
                           std::span<const std::uint16_t> slotMap, FindFlags flags,
                           OptionReporter report) {
  // The names are cut from a copy: the caller's list stays as it was.
  std::string listCopy = optionList != nullptr ? optionList : "";
  const std::vector<char*> names =
      optionList != nullptr ? splitFields(listCopy.data(), nullptr, ",;") : std::vector<char*>{};
  assert(slotMap.empty() || slotMap.size() >= names.size());

  std::size_t r = 0;
  while (r < args.size()) {
    char* const arg = args[r];
    Fit fit = Fit::none;
    std::size_t slot = 0;
    const char* op = nullptr;     // the operator found, with fit withOperator
    const char* value = nullptr;  // the text after it
    for (std::size_t i = 0; i < names.size() && fit == Fit::none; ++i) {
      const char* const name = names[i];
      // An empty list gives one empty name; a name of no bytes names nothing.
      if (name[0] == '\0') continue;
      const std::optional<std::size_t> at = findText(arg, 0, name, 0, flags);
      const bool whole = findState.lastFindWhole;
      if (!at || *at != 0) continue;

      // The bytes matched one for one, so the name's length is where the
      // rest of the argument starts.
      const char* const rest = arg + std::strlen(name);
      op = operatorAt(rest);
      if (op != nullptr) {
        value = rest + std::strlen(op);
        fit = value[0] == '\0' ? Fit::lostValue : Fit::withOperator;
      } else if (whole) {
        fit = Fit::bare;
      } else {
        continue;  // e.g. -y5 for the name -y
      }
      slot = i < slotMap.size() ? slotMap[i] : i;
    }

    if (fit == Fit::none) {
      ++r;
      continue;
    }
    assert(slot < values.size() && (operators.empty() || slot < operators.size()));
    if (fit == Fit::lostValue) {
      if (report != nullptr) {
        const std::string message = std::string("Lost val for \"") + arg + "\", ignore this parm";
        report(message.c_str());
      }
    } else if (slot < values.size()) {
      OptionValue& cell = values[slot];
      if (fit == Fit::bare) {
        cell = OptionValue{1, nullptr};  // the operator cell is left alone
      } else {
        if (slot < operators.size()) {
          OptionOperator& opCell = operators[slot];
          opCell = OptionOperator{};
          std::memcpy(opCell.text, op, std::strlen(op));
        }
        // Only ':' can carry a text; every other value is a number.
        if (std::strcmp(op, ":") == 0 && !startsNumber(value[0])) {
          cell = OptionValue{0, value};
        } else {
          bool fits = true;
          const std::int16_t number = readNumber16(value, fits);
          cell = OptionValue{number, nullptr, fits && isDecimalNumber(value)};
        }
      }
    }
    args.erase(args.begin() + static_cast<std::ptrdiff_t>(r));
  }
  return static_cast<std::uint16_t>(r);
}

}  // namespace tv
