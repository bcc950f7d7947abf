// The calculator's expression evaluator: real numbers, e and pi, the
// operators _ ^ * / % + -, unary signs, three kinds of brackets, twelve
// functions and the degree mark @.  Bracket groups are evaluated innermost
// first and replaced in the text by a reference to their value; the rest is
// evaluated as one flat run of operands and operators.  No syntax tree.
#pragma once

#include <cstdint>

namespace tv {

// Error codes of the evaluator (0 is success).
inline constexpr std::uint16_t EXPR_CTG_DOMAIN = 5000;
inline constexpr std::uint16_t EXPR_LG_DOMAIN = 5001;
inline constexpr std::uint16_t EXPR_LN_DOMAIN = 5002;
inline constexpr std::uint16_t EXPR_LOG_DOMAIN = 5003;
inline constexpr std::uint16_t EXPR_DIVIDE_BY_ZERO = 5004;
inline constexpr std::uint16_t EXPR_UNKNOWN_FUNCTION = 5010;
// 5011 ... 5016: a bracket without its partner, in the order ( ) [ ] { }.
inline constexpr std::uint16_t EXPR_LOST_BRACKET = 5011;
// More bracket groups than the one-byte group reference can name safely: a
// group number from 37 on would read as an operator character.
inline constexpr std::uint16_t EXPR_TOO_MANY_GROUPS = 5017;

// Module state, one instance for the whole run.  Each evaluation sets
// exprError afresh; both fields keep their values until the next one.
struct ExprState {
  std::uint16_t exprError = 0;  // result of the last evaluation, 0 for success
  char exprName[35] = {};       // the last function name read, at most 34 letters
};

extern ExprState exprState;

// Puts exprState back to its start-of-run value (for tests).
void resetExprState();

// Evaluates text and returns its value.  Sets exprState.exprError (0 on
// success; the value is then of no use) and exprState.exprName.  A null or
// empty text, or one of 32,000 characters or more, gives 0 with no error.
[[nodiscard]] double evalExpression(const char* text);

// The message for the current exprError, or null when it is 0 or unknown.
// The text lives in a buffer that the next call overwrites.
[[nodiscard]] const char* exprErrorText();

}  // namespace tv
