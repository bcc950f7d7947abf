// The calculator's expression evaluator.  The input becomes a token text in
// which e, pi and every bracket group already evaluated are one- or two-byte
// tokens; groups are resolved innermost first, kind by kind, and the text
// left over is one flat run of operands and operators.  There is no syntax
// tree and no recursion, so the nesting depth costs no stack.
#include "console/expr.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>
#include <vector>

namespace tv {

ExprState exprState;

void resetExprState() { exprState = ExprState{}; }

namespace {

// Bytes of the token text that stand for something else than themselves.
constexpr unsigned char kETok = 0xFF;      // the constant e
constexpr unsigned char kPiTok = 0xFE;     // the constant pi
constexpr unsigned char kGroupTok = 0x7F;  // followed by a group number, 1 to kMaxGroups

constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;

constexpr std::size_t kMaxLength = 32000;  // texts this long or longer are not evaluated
// Group numbers are one byte that the flat walk passes over; from 37 ('%')
// on they would read as operator characters.
constexpr std::size_t kMaxGroups = 36;
constexpr std::size_t kMaxName = sizeof exprState.exprName - 1;

constexpr std::string_view kOperators = "_^*/%+-";

// Binary operators and their levels, applied from level 1 down, each level
// left to right.
struct OperatorLevel {
  char op;
  int level;
};
constexpr OperatorLevel kPriority[] = {{'_', 1}, {'^', 1}, {'*', 2}, {'/', 2},
                                       {'%', 2}, {'+', 3}, {'-', 3}};
constexpr int kLevels = 3;

enum Function { SIN, COS, TAG, CTG, LG, LN, ASIN, ACOS, ATAG, ACTG, EXP, ABS };
constexpr std::string_view kFunctions[] = {"sin",  "cos",  "tag",  "ctg",  "lg",  "ln",
                                           "asin", "acos", "atag", "actg", "exp", "abs"};

// The working areas of one evaluation.  operands and operators belong to the
// flat evaluation running at the moment; flat evaluations never nest, so one
// pair serves them all.
struct Work {
  std::vector<unsigned char> text;  // token text, zero-terminated at length
  std::size_t length = 0;
  std::vector<double> operands;
  std::vector<char> operators;
  std::vector<std::size_t> open;                // positions of unclosed brackets
  std::array<double, kMaxGroups + 1> groups{};  // group values; index 0 is unused
  std::size_t groupCount = 0;
  std::uint16_t error = 0;
};

bool isLetter(unsigned char ch) {
  const unsigned folded = ch | 0x20u;
  return folded >= 'a' && folded <= 'z';
}
bool isDigit(unsigned char ch) { return ch >= '0' && ch <= '9'; }
bool isOperator(unsigned char ch) {
  return ch != '\0' && kOperators.find(static_cast<char>(ch)) != std::string_view::npos;
}
unsigned char lower(unsigned char ch) {
  return isLetter(ch) ? static_cast<unsigned char>(ch | 0x20u) : ch;
}

int levelOf(char op) {
  for (const OperatorLevel& entry : kPriority) {
    if (entry.op == op) return entry.level;
  }
  return 0;
}

// The number a DOS atof reads:  number := [+-]? digit* ('.' digit*)?  with
// at least one digit.  Exponents, hex and "inf"/"nan" are not numbers here.
// Returns the end of the number, or begin when none stands there (value 0).
std::size_t readNumber(const Work& w, std::size_t begin, std::size_t end, double& value) {
  value = 0;
  std::size_t pos = begin;
  bool negative = false;
  if (pos < end && (w.text[pos] == '+' || w.text[pos] == '-')) negative = w.text[pos++] == '-';
  const std::size_t first = pos;
  std::size_t digits = 0;
  for (; pos < end && isDigit(w.text[pos]); ++pos) ++digits;
  if (pos < end && w.text[pos] == '.') {
    for (++pos; pos < end && isDigit(w.text[pos]); ++pos) ++digits;
  }
  if (digits == 0) return begin;

  const char* from = reinterpret_cast<const char*>(w.text.data() + first);
  const char* to = reinterpret_cast<const char*>(w.text.data() + pos);
  const std::from_chars_result got = std::from_chars(from, to, value, std::chars_format::fixed);
  if (got.ec == std::errc::result_out_of_range) {
    // Too many digits for a double: huge when a digit before the point is
    // not 0, else too small to tell from 0.
    bool huge = false;
    for (const char* p = from; p < to && *p != '.'; ++p) huge = huge || *p != '0';
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  }
  if (negative) value = -value;
  return pos;
}

// One operand read by readOperand: its value, the position after its own
// characters, and whether anything but a degree mark stood there.
struct Operand {
  double value = 0;
  std::size_t end = 0;
  bool found = false;
};

//   operand := '@'? (e-token | pi-token | group-ref | number)
// A degree mark makes the value count in degrees.  Where nothing of that
// stands the value is 0 and found is false.
Operand readOperand(const Work& w, std::size_t pos, std::size_t end) {
  Operand o;
  bool degrees = false;
  if (pos < end && w.text[pos] == '@') {
    degrees = true;
    ++pos;
  }
  const unsigned char ch = pos < end ? w.text[pos] : '\0';
  o.found = true;
  if (ch == kETok) {
    o.value = kE;
    o.end = pos + 1;
  } else if (ch == kPiTok) {
    o.value = kPi;
    o.end = pos + 1;
  } else if (ch == kGroupTok) {
    // A 0x7F typed by the user may be followed by anything: a number that
    // names no resolved group reads as 0.
    const std::size_t s = pos + 1 < end ? w.text[pos + 1] : 0;
    o.value = s >= 1 && s <= w.groupCount ? w.groups[s] : 0.0;
    o.end = pos + 1 < end ? pos + 2 : pos + 1;
  } else {
    o.end = readNumber(w, pos, end, o.value);
    o.found = o.end != pos;
  }
  if (degrees) o.value = o.value * kPi / 180;
  return o;
}

// A run of '+' and '-' at pos, moving pos past it: -1 for an odd number of
// '-', else +1.
double readSigns(const Work& w, std::size_t& pos, std::size_t end) {
  double sign = 1;
  for (; pos < end && (w.text[pos] == '+' || w.text[pos] == '-'); ++pos) {
    if (w.text[pos] == '-') sign = -sign;
  }
  return sign;
}

// Truncates toward zero and keeps the low 32 bits, as a two's complement
// number.  fmod is exact, so this holds for every finite magnitude; NaN and
// the infinities have no bits to keep and give 0.
std::int32_t toInt32(double x) {
  if (!std::isfinite(x)) return 0;
  double low = std::fmod(std::trunc(x), 4294967296.0);
  if (low < 0) low += 4294967296.0;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(low));
}

// a op b, or an error code in w.error.
double combine(Work& w, char op, double a, double b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    case '^': return std::pow(a, b);
    case '/':
      if (b == 0) w.error = EXPR_DIVIDE_BY_ZERO;
      return w.error != 0 ? 0 : a / b;
    case '%': {
      const std::int32_t x = toInt32(a);
      const std::int32_t y = toInt32(b);
      if (y == 0) {
        w.error = EXPR_DIVIDE_BY_ZERO;
        return 0;
      }
      // INT32_MIN % -1 overflows in C++; its remainder is 0.
      return y == -1 ? 0.0 : static_cast<double>(x % y);
    }
    case '_':
      if (!(a > 0) || a == 1 || !(b > 0)) {
        w.error = EXPR_LOG_DOMAIN;
        return 0;
      }
      return std::log10(b) / std::log10(a);
    default: return 0;
  }
}

// Applies the operator list to the operand list, level by level.  Each pass
// folds the operators of its level into the operand to their left and keeps
// the others in order, which is the left-to-right scan done in one sweep.
double applyOperators(Work& w) {
  std::vector<double>& vals = w.operands;
  std::vector<char>& ops = w.operators;
  for (int level = 1; level <= kLevels && w.error == 0; ++level) {
    std::size_t kept = 0;  // operators kept so far; operands kept is one more
    for (std::size_t k = 0; k < ops.size(); ++k) {
      if (levelOf(ops[k]) == level) {
        vals[kept] = combine(w, ops[k], vals[kept], vals[k + 1]);
        if (w.error != 0) return 0;
      } else {
        ops[kept] = ops[k];
        vals[++kept] = vals[k + 1];
      }
    }
    ops.resize(kept);
    vals.resize(kept + 1);
  }
  return w.error != 0 ? 0 : vals[0];
}

// The function named by the letters at pos, applied to the operand after
// them; the result, times sign, replaces the last operand.  Returns the
// position after the argument, or sets w.error.
//   call := letter{1,} operand
std::size_t applyFunction(Work& w, std::size_t pos, std::size_t end, double sign) {
  std::size_t run = 0;
  while (pos + run < end && isLetter(w.text[pos + run])) ++run;
  const std::size_t kept = run < kMaxName ? run : kMaxName;
  std::memcpy(exprState.exprName, w.text.data() + pos, kept);
  exprState.exprName[kept] = '\0';

  int function = -1;
  for (int i = 0; i < static_cast<int>(std::size(kFunctions)) && function < 0; ++i) {
    const std::string_view name = kFunctions[i];
    bool same = name.size() == run;
    for (std::size_t j = 0; same && j < run; ++j) {
      same = lower(w.text[pos + j]) == static_cast<unsigned char>(name[j]);
    }
    if (same) function = i;
  }
  if (function < 0) {
    w.error = EXPR_UNKNOWN_FUNCTION;
    return end;
  }
  const Operand arg = readOperand(w, pos + run, end);
  const double x = arg.value;
  if ((function == CTG || function == LG || function == LN) && !(x > 0)) {
    w.error = function == CTG ? EXPR_CTG_DOMAIN : function == LG ? EXPR_LG_DOMAIN : EXPR_LN_DOMAIN;
    return end;
  }
  double y = 0;
  switch (function) {
    case SIN: y = std::sin(x); break;
    case COS: y = std::cos(x); break;
    case TAG: y = std::tan(x); break;
    case CTG: y = 1 / std::tan(x); break;
    case LG: y = std::log10(x); break;
    case LN: y = std::log10(x) / std::log10(kE); break;
    case ASIN: y = std::asin(x); break;
    case ACOS: y = std::acos(x); break;
    case ATAG: y = std::atan(x); break;
    case ACTG: y = kPi / 2 - std::atan(x); break;
    case EXP: y = std::exp(x); break;
    case ABS: y = std::fabs(x); break;
    default: break;
  }
  w.operands.back() = y * sign;
  return arg.end;
}

// Evaluates the bracket-free token text from begin to end.
//   flat := sign* operand (operator sign* operand | adjacent)*
// where a name stands for a call, and an e, pi or group token right after an
// operand (as in 2pi) takes that operand's place, with the leading sign.
double evalFlat(Work& w, std::size_t begin, std::size_t end) {
  w.operands.clear();
  w.operators.clear();
  std::size_t pos = begin;
  const double lead = readSigns(w, pos, end);
  Operand first = readOperand(w, pos, end);
  w.operands.push_back(first.value * lead);
  pos = first.end;
  if (!first.found && pos < end && isLetter(w.text[pos])) pos = applyFunction(w, pos, end, lead);

  while (pos < end && w.error == 0) {
    const unsigned char ch = w.text[pos];
    if (isOperator(ch)) {
      w.operators.push_back(static_cast<char>(ch));
      ++pos;
      const double sign = readSigns(w, pos, end);
      const Operand next = readOperand(w, pos, end);
      w.operands.push_back(next.value * sign);
      pos = next.end;
      if (!next.found && pos < end && isLetter(w.text[pos])) {
        pos = applyFunction(w, pos, end, sign);
      }
    } else if (isLetter(ch)) {
      pos = applyFunction(w, pos, end, 1);
    } else if (ch == kETok || ch == kPiTok || ch == kGroupTok) {
      const Operand again = readOperand(w, pos, end);
      w.operands.back() = again.value * lead;
      pos = again.end;
    } else {
      ++pos;  // the digits of a number already read, or a byte of no meaning
    }
  }
  return w.error != 0 ? 0 : applyOperators(w);
}

// Resolves every group of one bracket kind, innermost first, replacing each
// with a group reference.  Sets w.error on a bracket without its partner or
// on one group too many.
void resolveGroups(Work& w, unsigned char open, unsigned char close, std::uint16_t lostOpen,
                   std::uint16_t lostClose) {
  w.open.clear();
  std::size_t pos = 0;
  while (pos < w.length) {
    const unsigned char ch = w.text[pos];
    if (ch == open) {
      w.open.push_back(pos++);
      continue;
    }
    if (ch != close) {
      ++pos;
      continue;
    }
    if (w.open.empty()) {
      w.error = lostOpen;
      return;
    }
    if (w.groupCount == kMaxGroups) {
      w.error = EXPR_TOO_MANY_GROUPS;
      return;
    }
    const std::size_t start = w.open.back();
    w.open.pop_back();
    const double value = evalFlat(w, start + 1, pos);
    if (w.error != 0) return;
    w.groups[++w.groupCount] = value;
    // The reference takes at most as much room as "()" did, so the text
    // only shrinks.
    w.text[start] = kGroupTok;
    w.text[start + 1] = static_cast<unsigned char>(w.groupCount);
    const std::size_t tail = w.length + 1 - (pos + 1);  // the terminator included
    std::memmove(w.text.data() + start + 2, w.text.data() + pos + 1, tail);
    w.length -= pos + 1 - (start + 2);
    pos = start + 2;
  }
  if (!w.open.empty()) w.error = lostClose;
}

// Builds the token text of input (length bytes), dropping blanks, and sizes
// the other work areas from what it saw: no flat run has more operators than
// the input, and no more brackets can be open than it has.
//   e-token  := [eE] when no letter follows (before blanks are dropped)
//   pi-token := [pP][iI]
void tokenize(Work& w, const char* input, std::size_t length) {
  w.text.resize(length + 1);
  std::size_t out = 0;
  std::size_t operators = 0;
  std::size_t opens = 0;
  for (std::size_t in = 0; in < length; ++in) {
    const auto ch = static_cast<unsigned char>(input[in]);
    const auto after = static_cast<unsigned char>(input[in + 1]);  // at worst the terminator
    if (ch == ' ' || ch == '\t') continue;
    if ((ch | 0x20u) == 'e' && !isLetter(after)) {
      w.text[out++] = kETok;
    } else if ((ch | 0x20u) == 'p' && (after | 0x20u) == 'i') {
      w.text[out++] = kPiTok;
      ++in;
    } else {
      if (isOperator(ch)) ++operators;
      if (ch == '(' || ch == '[' || ch == '{') ++opens;
      w.text[out++] = ch;
    }
  }
  w.text[out] = '\0';
  w.length = out;
  w.operands.reserve(operators + 1);
  w.operators.reserve(operators);
  w.open.reserve(opens);
}

}  // namespace

double evalExpression(const char* text) {
  exprState.exprError = 0;
  // Counting stops at the limit, so an over-long text is not read to its end.
  std::size_t length = 0;
  while (text != nullptr && length < kMaxLength && text[length] != '\0') ++length;
  if (length == 0 || length >= kMaxLength) return 0;

  Work w;
  tokenize(w, text, length);

  static constexpr struct {
    unsigned char open, close;
  } kKinds[] = {{'(', ')'}, {'[', ']'}, {'{', '}'}};
  for (std::size_t k = 0; k < std::size(kKinds) && w.error == 0; ++k) {
    const auto lostOpen = static_cast<std::uint16_t>(EXPR_LOST_BRACKET + 2 * k);
    resolveGroups(w, kKinds[k].open, kKinds[k].close, lostOpen,
                  static_cast<std::uint16_t>(lostOpen + 1));
  }
  const double value = w.error == 0 ? evalFlat(w, 0, w.length) : 0;
  exprState.exprError = w.error;
  return value;
}

const char* exprErrorText() {
  // Room for the longest prefix and a whole name.
  static char buffer[64 + sizeof exprState.exprName];
  const auto compose = [](std::string_view prefix, std::string_view tail) {
    std::memcpy(buffer, prefix.data(), prefix.size());
    std::memcpy(buffer + prefix.size(), tail.data(), tail.size());
    buffer[prefix.size() + tail.size()] = '\0';
    return static_cast<const char*>(buffer);
  };
  const char* name = exprState.exprName;
  const std::string_view nameText(
      name, static_cast<std::size_t>(std::find(name, name + kMaxName, '\0') - name));

  const std::uint16_t code = exprState.exprError;
  switch (code) {
    case EXPR_CTG_DOMAIN:
    case EXPR_LG_DOMAIN:
    case EXPR_LN_DOMAIN: return compose("Wrong Parameter for Function(0): ", nameText);
    case EXPR_UNKNOWN_FUNCTION: return compose("Invalid function: ", nameText);
    case EXPR_LOG_DOMAIN: return "Error: (In log) such as: a_b, a must !=1 and >0; b must >0";
    case EXPR_DIVIDE_BY_ZERO: return "Error: mod 0";
    case EXPR_TOO_MANY_GROUPS: return "Expression too complex: more than 36 bracket groups";
    default:
      if (code >= EXPR_LOST_BRACKET && code < EXPR_LOST_BRACKET + 6) {
        return compose("Expression lost  ",
                       std::string_view("()[]{}").substr(code - EXPR_LOST_BRACKET, 1));
      }
      return nullptr;
  }
}

}  // namespace tv
