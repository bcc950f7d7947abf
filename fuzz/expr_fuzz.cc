// libFuzzer target for the calculator's evaluator.  The input is the text
// of an expression (up to its first zero byte).  Checks what the calculator
// command relies on: no crash, an error code from the table, a text exactly
// for the codes that have one, a terminated name, the same answer twice, and
// blanks at either end that change nothing.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "console/expr.h"
#include "fuzz/target.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

bool knownCode(std::uint16_t code) {
  return code == 0 || (code >= tv::EXPR_CTG_DOMAIN && code <= tv::EXPR_DIVIDE_BY_ZERO) ||
         (code >= tv::EXPR_UNKNOWN_FUNCTION && code <= tv::EXPR_TOO_MANY_GROUPS);
}

// Evaluates text and checks the state it leaves; returns the value.
double evaluate(const std::string& text) {
  const double value = tv::evalExpression(text.c_str());
  const std::uint16_t code = tv::exprState.exprError;
  require(knownCode(code));
  const char* message = tv::exprErrorText();
  require((message == nullptr) == (code == 0));
  if (message != nullptr) require(std::strlen(message) < 128);
  require(std::memchr(tv::exprState.exprName, '\0', sizeof tv::exprState.exprName) != nullptr);
  return value;
}

bool sameResult(double a, std::uint16_t codeA, double b, std::uint16_t codeB) {
  if (codeA != codeB) return false;
  if (codeA != 0) return true;  // the value is of no use after an error
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t* end = std::find(data, data + size, 0);
  const std::string text(reinterpret_cast<const char*>(data), static_cast<std::size_t>(end - data));
  const double value = evaluate(text);
  const std::uint16_t code = tv::exprState.exprError;

  const double again = evaluate(text);
  require(sameResult(value, code, again, tv::exprState.exprError));

  // Blanks are dropped before anything else, and none of them stands right
  // after a character that looks at its neighbour when put at the ends.
  // Past the length limit nothing is evaluated, so stay below it.
  if (text.size() + 3 < 32000) {
    const double padded = evaluate(" " + text + " \t");
    require(sameResult(value, code, padded, tv::exprState.exprError));
  }
  return 0;
}
