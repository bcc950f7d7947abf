// Tests of the calculator's evaluator: values of expressions, the error codes
// and their texts, the number reader, the 32-bit remainder, and the limits on
// bracket groups and text length.
#include "console/expr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tv {
namespace {

constexpr double kE = 2.718281828459045;
constexpr double kPi = 3.141592653589793;

class Expr : public ::testing::Test {
 protected:
  void SetUp() override { resetExprState(); }

  // Evaluates text and checks that it succeeds with a value equal to
  // expected within four units in the last place.
  void expectValue(const std::string& text, double expected) {
    SCOPED_TRACE("expression \"" + text + "\"");
    const double got = evalExpression(text.c_str());
    EXPECT_EQ(exprState.exprError, 0);
    EXPECT_EQ(exprErrorText(), nullptr);
    EXPECT_DOUBLE_EQ(got, expected);
  }

  // Evaluates text and checks its error code and the text for it.
  void expectError(const std::string& text, std::uint16_t code, const std::string& message) {
    SCOPED_TRACE("expression \"" + text + "\"");
    (void)evalExpression(text.c_str());
    EXPECT_EQ(exprState.exprError, code);
    const char* got = exprErrorText();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(got), message);
  }
};

struct ValueCase {
  const char* text;
  double value;
};

struct ErrorCase {
  const char* text;
  std::uint16_t code;
  const char* message;
};

TEST_F(Expr, EvaluatesOperatorsSignsAndBrackets) {
  const ValueCase cases[] = {
      {"1+2*3", 7},
      {"(1+2)*3", 9},
      {"{[(1+2)*3]^2}", 81},
      {"2+3*4^2", 50},
      // each level runs left to right
      {"2^3^2", 64},
      {"8/4/2", 1},
      {"10-2-3", 5},
      {"2*3%4", 2},
      {"2_8^2", 9},
      // signs: the leading run belongs to the first operand, a run after an
      // operator to the next one
      {"-2^2", 4},
      {"2^-1", 0.5},
      {"2--3", 5},
      {"--+-3", -3},
      {"2*+-+3", -6},
      // the logarithm a_b
      {"2_8", 3},
      {"10_0.001", -3},
      // the remainder truncates both sides and keeps the sign of a
      {"7%3", 1},
      {"-7%3", -1},
      {"7%-3", 1},
      {"7.9%3", 1},
      // a missing operand reads as 0
      {"2*", 0},
      {"2+", 2},
      {"*3", 0},
      {"-", 0},
      {"()", 0},
      {"()+1", 1},
      // blanks anywhere
      {"1 + 2", 3},
      {" \t( 1 +\t2 ) * 3 ", 9},
      // the only nesting that resolves is {[( )]}: a later kind inside an
      // earlier one is passed over
      {"[(1)+2]", 3},
      {"{[1]}+{2}", 3},
      {"([1])", 0},
      {"[{1}]", 0},
      {"((((2))))", 2},
  };
  for (const ValueCase& c : cases) expectValue(c.text, c.value);
}

TEST_F(Expr, EvaluatesConstantsDegreesAndFunctions) {
  const ValueCase cases[] = {
      {"e", kE},
      {"E", kE},
      {"pi", kPi},
      {"PI", kPi},
      {"-pI", -kPi},
      {"2*e", 2 * kE},
      {"e+1", kE + 1},
      // an e, pi or group right after an operand takes its place, with the
      // leading sign; numbers have no exponent
      {"1e3", kE},
      {"2pi", kPi},
      {"-2pi", -kPi},
      {"2(3)", 3},
      {"(2)(3)", 3},
      {"-1+2pi", -1 - kPi},
      // degrees
      {"@180", kPi},
      {"@(90)", kPi / 2},
      {"@-90", -kPi / 2},
      {"sin@30", 0.5},
      {"sin(@30)", 0.5},
      {"sin(pi/6)", 0.5},
      {"-sin(@30)", -0.5},
      {"sin@90", 1},
      // every function, names in any letter case
      {"cos0", 1},
      {"tag(pi/4)", 1},
      {"ctg(pi/4)", 1},
      {"lg1000", 3},
      {"LN(E)", 1},
      {"ln(e^2)", 2},
      {"asin1", kPi / 2},
      {"acos(-1)", kPi},
      {"atag1", kPi / 4},
      {"actg1", kPi / 4},
      {"exp1", kE},
      {"Exp(0)", 1},
      {"abs-3", 3},
      {"ABS(2-5)", 3},
      {"sin(sin0)", 0},
      // the sign before a name: the leading run, the run after an operator,
      // or + when the name follows an operand directly
      {"-cos0", -1},
      {"2*-cos0", -2},
      {"1-cos0", 0},
      {"-2cos0", 1},
  };
  for (const ValueCase& c : cases) expectValue(c.text, c.value);
}

TEST_F(Expr, ReadsOnlyPlainDecimalNumbers) {
  const ValueCase cases[] = {
      {".5", 0.5},
      {"5.", 5},
      {".", 0},
      {"1.5.5", 1.5},
      {"007", 7},
      {"123456789012345678", 123456789012345678.0},
      {"0.1+0.2", 0.1 + 0.2},
      {"1e5", kE},  // the e is the constant, not an exponent
      {"1E-5", kE - 5},
  };
  for (const ValueCase& c : cases) expectValue(c.text, c.value);

  // Hex, infinity and not-a-number are names, not numbers.
  const ErrorCase names[] = {
      {"0x10", EXPR_UNKNOWN_FUNCTION, "Invalid function: x"},
      {"inf", EXPR_UNKNOWN_FUNCTION, "Invalid function: inf"},
      {"-Infinity", EXPR_UNKNOWN_FUNCTION, "Invalid function: Infinity"},
      {"nan", EXPR_UNKNOWN_FUNCTION, "Invalid function: nan"},
  };
  for (const ErrorCase& c : names) expectError(c.text, c.code, c.message);

  // A run of digits too long for a double is infinite; a fraction too small
  // for one is 0.
  EXPECT_TRUE(std::isinf(evalExpression(("1" + std::string(400, '0')).c_str())));
  EXPECT_EQ(exprState.exprError, 0);
  EXPECT_EQ(evalExpression(("0." + std::string(400, '0') + "1").c_str()), 0.0);
  EXPECT_EQ(exprState.exprError, 0);
}

TEST_F(Expr, RemainderKeepsTheLow32BitsOfEachSide) {
  const ValueCase cases[] = {
      {"4294967297%3", 1},             // 2^32 + 1 keeps 1
      {"100000000000000000000%7", 5},  // 10^20 keeps 1661992960
      {"2147483648%10", -8},           // 2^31 keeps -2^31
      {"-2147483648%-1", 0},
  };
  for (const ValueCase& c : cases) expectValue(c.text, c.value);

  // Infinite and not-a-number sides have no bits to keep and count as 0.
  expectValue("1" + std::string(400, '0') + "%3", 0);
  expectValue("asin2%3", 0);
  expectError("3%1" + std::string(400, '0'), EXPR_DIVIDE_BY_ZERO, "Error: mod 0");
  expectError("5%4294967296", EXPR_DIVIDE_BY_ZERO, "Error: mod 0");
}

TEST_F(Expr, ReportsErrorsWithTheirTexts) {
  const ErrorCase cases[] = {
      {"1_5", EXPR_LOG_DOMAIN, "Error: (In log) such as: a_b, a must !=1 and >0; b must >0"},
      {"0_5", EXPR_LOG_DOMAIN, "Error: (In log) such as: a_b, a must !=1 and >0; b must >0"},
      {"2_0", EXPR_LOG_DOMAIN, "Error: (In log) such as: a_b, a must !=1 and >0; b must >0"},
      {"2_-8", EXPR_LOG_DOMAIN, "Error: (In log) such as: a_b, a must !=1 and >0; b must >0"},
      {"7%0.5", EXPR_DIVIDE_BY_ZERO, "Error: mod 0"},
      {"1/0", EXPR_DIVIDE_BY_ZERO, "Error: mod 0"},
      {"1/(1-1)", EXPR_DIVIDE_BY_ZERO, "Error: mod 0"},
      {"ctg(-1)", EXPR_CTG_DOMAIN, "Wrong Parameter for Function(0): ctg"},
      {"CTG0", EXPR_CTG_DOMAIN, "Wrong Parameter for Function(0): CTG"},
      {"lg0", EXPR_LG_DOMAIN, "Wrong Parameter for Function(0): lg"},
      {"2+Ln(-e)", EXPR_LN_DOMAIN, "Wrong Parameter for Function(0): Ln"},
      {"lg(asin2)", EXPR_LG_DOMAIN, "Wrong Parameter for Function(0): lg"},
      {"sqrt(4)", EXPR_UNKNOWN_FUNCTION, "Invalid function: sqrt"},
      {"2*Foo", EXPR_UNKNOWN_FUNCTION, "Invalid function: Foo"},
      {"(1+2", EXPR_LOST_BRACKET + 1, "Expression lost  )"},
      {"1+2)", EXPR_LOST_BRACKET, "Expression lost  ("},
      {"[1", EXPR_LOST_BRACKET + 3, "Expression lost  ]"},
      {"1]", EXPR_LOST_BRACKET + 2, "Expression lost  ["},
      {"{1", EXPR_LOST_BRACKET + 5, "Expression lost  }"},
      {"1}", EXPR_LOST_BRACKET + 4, "Expression lost  {"},
      // parentheses are checked before square brackets
      {"[1)", EXPR_LOST_BRACKET, "Expression lost  ("},
      // the first error ends the evaluation
      {"(1/0)+sqrt4", EXPR_DIVIDE_BY_ZERO, "Error: mod 0"},
  };
  for (const ErrorCase& c : cases) expectError(c.text, c.code, c.message);

  // Math library domain errors are not the evaluator's.
  EXPECT_TRUE(std::isnan(evalExpression("asin2")));
  EXPECT_EQ(exprState.exprError, 0);
  EXPECT_TRUE(std::isnan(evalExpression("(-8)^(1/3)")));
  EXPECT_EQ(exprState.exprError, 0);
}

// "(...(1)...)" with depth groups.
std::string nested(std::size_t depth) {
  return std::string(depth, '(') + "1" + std::string(depth, ')');
}

// "(1)+(1)+..." with count groups.
std::string sequence(int count) {
  std::string text = "(1)";
  for (int i = 1; i < count; ++i) text += "+(1)";
  return text;
}

TEST_F(Expr, HandlesUpTo36BracketGroups) {
  const std::string tooMany = "Expression too complex: more than 36 bracket groups";
  expectValue(nested(36), 1);
  expectError(nested(37), EXPR_TOO_MANY_GROUPS, tooMany);
  expectValue(sequence(36), 36);
  expectError(sequence(37), EXPR_TOO_MANY_GROUPS, tooMany);
  expectValue("{[" + sequence(34) + "]}", 34);
  expectError("{[" + sequence(35) + "]}", EXPR_TOO_MANY_GROUPS, tooMany);
  // Brackets that never form a group do not count.
  expectValue("(" + std::string(100, '[') + ")", 0);
}

TEST_F(Expr, EvaluatesTextsUpTo31999Characters) {
  // "1" and 15999 times "+1": 31,999 characters.
  std::string sum = "1";
  while (sum.size() + 2 <= 31999) sum += "+1";
  ASSERT_EQ(sum.size(), 31999u);
  expectValue(sum, 16000);

  const std::string open(31999, '(');
  expectError(open, EXPR_LOST_BRACKET + 1, "Expression lost  )");

  // From 32,000 characters on nothing is evaluated, and no error is left.
  (void)evalExpression("1/0");
  ASSERT_NE(exprState.exprError, 0);
  EXPECT_EQ(evalExpression((sum + "+").c_str()), 0.0);
  EXPECT_EQ(exprState.exprError, 0);
  EXPECT_EQ(evalExpression((sum + "+1").c_str()), 0.0);
  EXPECT_EQ(exprState.exprError, 0);
}

TEST_F(Expr, EachEvaluationSetsTheErrorAfresh) {
  (void)evalExpression("1/0");
  ASSERT_EQ(exprState.exprError, EXPR_DIVIDE_BY_ZERO);
  EXPECT_EQ(evalExpression(""), 0.0);
  EXPECT_EQ(exprState.exprError, 0);
  EXPECT_EQ(exprErrorText(), nullptr);

  (void)evalExpression("1/0");
  EXPECT_EQ(evalExpression(nullptr), 0.0);
  EXPECT_EQ(exprState.exprError, 0);

  // The name stays from the last evaluation that read one.
  expectValue("sin@30", 0.5);
  EXPECT_STREQ(exprState.exprName, "sin");
  expectValue("1+2", 3);
  EXPECT_STREQ(exprState.exprName, "sin");

  // A code outside the table has no text.
  exprState.exprError = 4999;
  EXPECT_EQ(exprErrorText(), nullptr);
}

TEST_F(Expr, CutsLongNamesAt34Letters) {
  const std::string name(40, 'q');
  expectError(name + "(1)", EXPR_UNKNOWN_FUNCTION, "Invalid function: " + name.substr(0, 34));
  EXPECT_EQ(std::string(exprState.exprName), name.substr(0, 34));
  expectError(std::string(31000, 'Z'), EXPR_UNKNOWN_FUNCTION,
              "Invalid function: " + std::string(34, 'Z'));
}

}  // namespace
}  // namespace tv
