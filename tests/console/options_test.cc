// Tests of the option parser with the lists the dispatcher passes: which
// arguments are taken as options, what their cells receive, what stays in
// the argument list, and the one message for an operator without a value.
#include "console/options.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tv {
namespace {

// The dispatcher's first list and its slot map: -& and -u fill slot 0, -n
// and -pre slot 1, -y slot 2.
constexpr const char* kList = "-&,-u,-n,-pre,-y";
constexpr std::uint16_t kMap[] = {0, 0, 1, 1, 2};

// What the reporter was handed, in order.
std::vector<std::string> reported;
void collect(const char* text) { reported.emplace_back(text); }

class Options : public ::testing::Test {
 protected:
  void SetUp() override { reported.clear(); }

  // Parses words as the arguments of one command.  The words are copied
  // into buffers of the fixture, which stay live for the test's checks.
  std::uint16_t parse(std::initializer_list<const char*> words, const char* list = kList,
                      std::span<const std::uint16_t> map = kMap, FindFlags flags = FIND_FIRST,
                      bool withOperators = true) {
    buffers_.assign(words.begin(), words.end());
    args_.clear();
    for (std::string& buffer : buffers_) args_.push_back(buffer.data());
    return parseOptions(
        args_, values_,
        withOperators ? std::span<OptionOperator>(operators_) : std::span<OptionOperator>(), list,
        map, flags, &collect);
  }

  // The arguments left, as texts.
  std::vector<std::string> left() const { return {args_.begin(), args_.end()}; }
  std::string op(std::size_t slot) const { return operators_[slot].text; }

  std::vector<std::string> buffers_;
  std::vector<char*> args_;
  std::array<OptionValue, 3> values_{};
  std::array<OptionOperator, 3> operators_{};
};

// One expected cell: a number, or a text when text is not null.
struct Cell {
  std::int32_t number;
  const char* text;
  const char* op;
};

struct OptionCase {
  std::initializer_list<const char*> words;
  std::vector<std::string> left;
  std::array<Cell, 3> cells;
};

constexpr Cell kUntouched = {0, nullptr, ""};

TEST_F(Options, TakesTheDispatchersOptions) {
  const OptionCase cases[] = {
      {{"f", "-u=5", "g"}, {"f", "g"}, {{{5, nullptr, "="}, kUntouched, kUntouched}}},
      {{"-PRE>=10"}, {}, {{kUntouched, {10, nullptr, ">="}, kUntouched}}},
      {{"-y"}, {}, {{kUntouched, kUntouched, {1, nullptr, ""}}}},
      {{"-Y"}, {}, {{kUntouched, kUntouched, {1, nullptr, ""}}}},
      {{"-y5"}, {"-y5"}, {{kUntouched, kUntouched, kUntouched}}},
      {{"-n:abc"}, {}, {{kUntouched, {0, "abc", ":"}, kUntouched}}},
      {{"-n:12"}, {}, {{kUntouched, {12, nullptr, ":"}, kUntouched}}},
      {{"-n:-5"}, {}, {{kUntouched, {-5, nullptr, ":"}, kUntouched}}},
      {{"-n:+x"}, {}, {{kUntouched, {0, nullptr, ":"}, kUntouched}}},
      {{"-n:\xD6\xD0"}, {}, {{kUntouched, {0, "\xD6\xD0", ":"}, kUntouched}}},
      // the two-character operators before their prefixes
      {{"-n>=3"}, {}, {{kUntouched, {3, nullptr, ">="}, kUntouched}}},
      {{"-n<=3"}, {}, {{kUntouched, {3, nullptr, "<="}, kUntouched}}},
      {{"-n!=3"}, {}, {{kUntouched, {3, nullptr, "!="}, kUntouched}}},
      {{"-n>3"}, {}, {{kUntouched, {3, nullptr, ">"}, kUntouched}}},
      {{"-n<3"}, {}, {{kUntouched, {3, nullptr, "<"}, kUntouched}}},
      {{"-n>==3"}, {}, {{kUntouched, {0, nullptr, ">="}, kUntouched}}},
      // numbers: atoi's reading, cut to 16 bits and taken as signed (and
      // marked as no number beyond, see below)
      {{"-n=abc"}, {}, {{kUntouched, {0, nullptr, "="}, kUntouched}}},
      {{"-n=12abc"}, {}, {{kUntouched, {12, nullptr, "="}, kUntouched}}},
      {{"-n=32767"}, {}, {{kUntouched, {32767, nullptr, "="}, kUntouched}}},
      {{"-n=32768"}, {}, {{kUntouched, {-32768, nullptr, "="}, kUntouched}}},
      {{"-n=65537"}, {}, {{kUntouched, {1, nullptr, "="}, kUntouched}}},
      {{"-n=-32768"}, {}, {{kUntouched, {-32768, nullptr, "="}, kUntouched}}},
      {{"-n=-32769"}, {}, {{kUntouched, {32767, nullptr, "="}, kUntouched}}},
      {{"-n=99999999999999999999"}, {}, {{kUntouched, {-1, nullptr, "="}, kUntouched}}},
      {{"-n=+-5"}, {}, {{kUntouched, {0, nullptr, "="}, kUntouched}}},
      // synonyms share a slot and the later option wins
      {{"-u=1", "-&=2"}, {}, {{{2, nullptr, "="}, kUntouched, kUntouched}}},
      {{"-n:abc", "-pre<4"}, {}, {{kUntouched, {4, nullptr, "<"}, kUntouched}}},
      // options one after the other, each removal looked at again in place
      {{"-y", "-u=1", "-n=2", "a", "-&>3"},
       {"a"},
       {{{3, nullptr, ">"}, {2, nullptr, "="}, {1, nullptr, ""}}}},
      // what fits no name stays, and counts
      {{"-x"}, {"-x"}, {{kUntouched, kUntouched, kUntouched}}},
      {{"-x", "-y", "z"}, {"-x", "z"}, {{kUntouched, kUntouched, {1, nullptr, ""}}}},
      {{"x-y", "", "-"}, {"x-y", "", "-"}, {{kUntouched, kUntouched, kUntouched}}},
      {{"-u5", "-nn=1", "-prefix"},
       {"-u5", "-nn=1", "-prefix"},
       {{kUntouched, kUntouched, kUntouched}}},
      {{}, {}, {{kUntouched, kUntouched, kUntouched}}},
  };
  for (const OptionCase& c : cases) {
    std::string trace;
    for (const char* word : c.words) trace += std::string(word) + " ";
    SCOPED_TRACE(trace);
    values_ = {};
    operators_ = {};
    EXPECT_EQ(parse(c.words), c.left.size());
    EXPECT_EQ(left(), c.left);
    for (std::size_t slot = 0; slot < 3; ++slot) {
      SCOPED_TRACE(slot);
      const Cell& want = c.cells[slot];
      EXPECT_EQ(values_[slot].number, want.number);
      if (want.text == nullptr) {
        EXPECT_EQ(values_[slot].text, nullptr);
      } else {
        ASSERT_NE(values_[slot].text, nullptr);
        EXPECT_STREQ(values_[slot].text, want.text);
      }
      EXPECT_EQ(op(slot), want.op);
    }
    EXPECT_TRUE(reported.empty());
  }
}

TEST_F(Options, TextValueRefersIntoTheArgument) {
  EXPECT_EQ(parse({"-N:abc", "rest"}), 1);
  EXPECT_EQ(values_[1].text, buffers_[0].data() + 3);
  EXPECT_EQ(values_[1].number, 0);
  // A later numeric value for the slot replaces the reference.
  EXPECT_EQ(parse({"-n:abc", "-n=4"}), 0);
  EXPECT_EQ(values_[1].text, nullptr);
  EXPECT_EQ(values_[1].number, 4);
}

// A value meant as a number says whether it is one a cell holds, so that
// the command can refuse "-n=abc" instead of taking it as 0, and "-n=65537"
// instead of taking it as 1.
TEST_F(Options, NumericValuesSayWhetherTheyAreNumbers) {
  const struct {
    const char* word;
    bool numeric;
  } cases[] = {{"-n=12", true},     {"-n=-3", true},      {"-n>=+4", true},
               {"-n=abc", false},   {"-n=12abc", false},  {"-n=-", false},
               {"-n", true},        {"-n:abc", true},     {"-n=32767", true},
               {"-n=-32768", true}, {"-n=32768", false},  {"-n=-32769", false},
               {"-n=65537", false}, {"-n:70000", false},  {"-n=+0000000000000032767", true},
               {"-n=99999999999999999999", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    values_ = {};
    parse({c.word});
    EXPECT_EQ(values_[1].numeric, c.numeric);
  }
  EXPECT_TRUE(isDecimalNumber("007"));
  EXPECT_FALSE(isDecimalNumber(""));
  EXPECT_FALSE(isDecimalNumber(nullptr));
}

// A command's own number, read whole and refused outside its range, never
// wrapped to what its low bits say.
TEST(DecimalInRange, GivesTheNumberOnlyWithinTheRange) {
  const struct {
    const char* text;
    std::int32_t low, high;
    std::optional<std::int32_t> value;
  } cases[] = {
      {"0", 0, 65535, 0},
      {"65535", 0, 65535, 65535},
      {"+7", 0, 65535, 7},
      {"-0", 0, 65535, 0},
      {"65536", 0, 65535, std::nullopt},
      {"-1", 0, 65535, std::nullopt},
      {"4294967296", 0, 65535, std::nullopt},  // 0 in its low 32 bits
      {"99999999999999999999999", 0, 65535, std::nullopt},
      {"2147483647", INT32_MIN, INT32_MAX, INT32_MAX},
      {"-2147483648", INT32_MIN, INT32_MAX, INT32_MIN},
      {"-2147483649", INT32_MIN, INT32_MAX, std::nullopt},
      {"00000000000000000000255", 0, 255, 255},
      {"12x", 0, 255, std::nullopt},
      {"", 0, 255, std::nullopt},
      {nullptr, 0, 255, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text != nullptr ? c.text : "(null)");
    EXPECT_EQ(decimalInRange(c.text, c.low, c.high), c.value);
  }
}

TEST_F(Options, KeepsWhatTheCallerPutInCellsOfOptionsNotGiven) {
  values_ = {OptionValue{7, nullptr}, OptionValue{8, nullptr}, OptionValue{9, nullptr}};
  std::strcpy(operators_[2].text, "<");
  EXPECT_EQ(parse({"a", "-y"}), 1);
  EXPECT_EQ(values_[0].number, 7);
  EXPECT_EQ(values_[1].number, 8);
  EXPECT_EQ(values_[2].number, 1);
  EXPECT_EQ(op(2), "<");  // a bare option leaves its operator cell alone
}

TEST_F(Options, NamesWithoutSlotMapAndOtherSeparators) {
  EXPECT_EQ(parse({"-v"}, "-v", {}), 0);
  EXPECT_EQ(values_[0].number, 1);
  EXPECT_EQ(parse({"-V=3"}, "-v", {}), 0);
  EXPECT_EQ(values_[0].number, 3);
  EXPECT_EQ(op(0), "=");

  // Runs of ',' and ';' count as one; without a map a name's slot is its position.
  values_ = {};
  EXPECT_EQ(parse({"-c=3", "-b", "x", "-a:q"}, ";-a;;-b,;-c,", {}), 1);
  EXPECT_EQ(left(), std::vector<std::string>{"x"});
  EXPECT_STREQ(values_[0].text, "q");
  EXPECT_EQ(values_[1].number, 1);
  EXPECT_EQ(values_[2].number, 3);

  // A name that begins another is tried first, and does not fit the longer one.
  values_ = {};
  EXPECT_EQ(parse({"-pre=1", "-p=2"}, "-p,-pre", {}), 0);
  EXPECT_EQ(values_[0].number, 2);
  EXPECT_EQ(values_[1].number, 1);

  // The caller's list is read, never written.
  char list[] = "-d;-e";
  EXPECT_EQ(parse({"-e", "-d=1"}, list, {}), 0);
  EXPECT_STREQ(list, "-d;-e");
  EXPECT_EQ(values_[0].number, 1);
  EXPECT_EQ(values_[1].number, 1);
}

TEST_F(Options, NoListOrAnEmptyOneTakesNothing) {
  for (const char* list : {static_cast<const char*>(nullptr), "", ",;"}) {
    SCOPED_TRACE(list != nullptr ? list : "null");
    EXPECT_EQ(parse({"-y", "=5", ":x", ""}, list, {}), 4);
    EXPECT_EQ(values_[0].number, 0);
  }
}

TEST_F(Options, PassesTheSearchFlagsOn) {
  // With the case switch the letters must agree.
  EXPECT_EQ(parse({"-V", "-V=1", "-v"}, "-v", {}, FIND_FIRST | FIND_CASE), 2);
  EXPECT_EQ(left(), (std::vector<std::string>{"-V", "-V=1"}));
  EXPECT_EQ(values_[0].number, 1);

  // A last-match search never sets the whole-match flag, so no option is
  // bare; one with an operator fits when its last match is at the start.
  values_ = {};
  EXPECT_EQ(parse({"-v", "-v=3", "-v=-v"}, "-v", {}, 0), 2);
  EXPECT_EQ(left(), (std::vector<std::string>{"-v", "-v=-v"}));
  EXPECT_EQ(values_[0].number, 3);
}

TEST_F(Options, WorksWithoutAnOperatorTable) {
  EXPECT_EQ(parse({"-n>=9", "-y"}, kList, kMap, FIND_FIRST, false), 0);
  EXPECT_EQ(values_[1].number, 9);
  EXPECT_EQ(values_[2].number, 1);
  EXPECT_EQ(op(1), "");
}

// ---- the missing value ----

TEST_F(Options, ReportsAnOperatorWithoutValueAndDropsTheArgument) {
  EXPECT_EQ(parse({"a", "-n=", "b"}), 2);
  EXPECT_EQ(left(), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(values_[1].number, 0);
  EXPECT_EQ(values_[1].text, nullptr);
  EXPECT_EQ(op(1), "");
  EXPECT_EQ(reported, std::vector<std::string>{"Lost val for \"-n=\", ignore this parm"});

  // The slot keeps what an earlier option gave it; each bare operator is reported.
  reported.clear();
  EXPECT_EQ(parse({"-n=7", "-PRE>=", "-u:"}), 0);
  EXPECT_EQ(values_[1].number, 7);
  EXPECT_EQ(op(1), "=");
  EXPECT_EQ(values_[0].number, 0);
  EXPECT_EQ(reported, (std::vector<std::string>{"Lost val for \"-PRE>=\", ignore this parm",
                                                "Lost val for \"-u:\", ignore this parm"}));
}

TEST_F(Options, ReportsTheArgumentAsPlainText) {
  // The argument's own '%' reaches the reporter unchanged.
  EXPECT_EQ(parse({"-%s%d:"}, "-%s%d", {}), 0);
  EXPECT_EQ(reported, std::vector<std::string>{"Lost val for \"-%s%d:\", ignore this parm"});
}

TEST_F(Options, DropsTheArgumentSilentlyWithoutReporter) {
  buffers_ = {"-n>", "k"};
  args_ = {buffers_[0].data(), buffers_[1].data()};
  EXPECT_EQ(parseOptions(args_, values_, operators_, kList, kMap, FIND_FIRST, nullptr), 1);
  EXPECT_EQ(left(), std::vector<std::string>{"k"});
  EXPECT_EQ(values_[1].number, 0);
}

}  // namespace
}  // namespace tv
