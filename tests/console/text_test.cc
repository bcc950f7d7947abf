// Tests of the text utilities: findText and its whole-match flag, separator
// normalising and field splitting as the dispatcher and the option parser
// use them (checked against the rewrite rule byte by byte), script comment
// removal and the two scanners.
#include "console/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

// Lets one test make the next allocation fail.  Replacing the global
// operator new is the only way to reach the routines' allocation path.  The
// replacements stay out of line so that the compiler never pairs a free()
// it inlined with a new-expression.
namespace {
bool failNextAllocation = false;
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
  if (failNextAllocation) {
    failNextAllocation = false;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size != 0 ? size : 1)) return p;
  throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tv {
namespace {

constexpr std::optional<std::size_t> kNone = std::nullopt;

// ---- findText ----

struct FindCase {
  const char* text;
  std::size_t textLength;
  const char* pattern;
  std::size_t patternLength;
  FindFlags flags;
  std::optional<std::size_t> position;
  bool whole;
};

TEST(FindText, MatchesByFlagsAndReportsWholeMatch) {
  const FindCase cases[] = {
      // first, last and exact-case matches
      {"xabyab", 0, "AB", 0, FIND_FIRST, 1, false},
      {"xabyab", 0, "AB", 0, 0, 4, false},
      {"xabyab", 0, "AB", 0, FIND_FIRST | FIND_CASE, kNone, false},
      {"xabyab", 0, "ab", 0, FIND_FIRST | FIND_CASE, 1, false},
      // the whole-match flag: only a first-match search equal to the whole text
      {"-V", 0, "-v", 0, FIND_FIRST, 0, true},
      {"-v=3", 0, "-v", 0, FIND_FIRST, 0, false},
      {"-v", 0, "-v", 0, 0, 0, false},
      {"-V", 0, "-v", 0, FIND_FIRST | FIND_CASE, kNone, false},
      {"", 0, "", 0, FIND_FIRST, kNone, true},
      {"", 0, "", 0, 0, kNone, true},
      // a pattern longer than the text, or one that runs off its end
      {"ab", 0, "abc", 0, FIND_FIRST, kNone, false},
      {"xxa", 0, "ab", 0, 0, kNone, false},
      // only ASCII letters fold: '[' '{', '@' '`' and GB2312 bytes differ by 0x20 too
      {"{", 0, "[", 0, FIND_FIRST, kNone, false},
      {"[", 0, "{", 0, FIND_FIRST, kNone, false},
      {"`", 0, "@", 0, FIND_FIRST, kNone, false},
      {"\xC1\xE1", 0, "\xE1\xC1", 0, FIND_FIRST, kNone, false},
      {"\xC1\xE1", 0, "\xC1\xE1", 0, FIND_FIRST, 0, true},
      // explicit lengths cut text and pattern short
      {"abcab", 3, "ab", 0, 0, 0, false},
      {"abcab", 2, "ab", 0, FIND_FIRST, 0, true},
      {"xaby", 0, "abz", 2, FIND_FIRST, 1, false},
      // missing texts
      {nullptr, 0, "a", 0, FIND_FIRST, kNone, false},
      {"a", 0, nullptr, 0, FIND_FIRST, kNone, false},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(std::string(c.text ? c.text : "(none)") + " / " +
                 (c.pattern ? c.pattern : "(none)") + " flags " + std::to_string(c.flags));
    // Start from the opposite flag so that a call that forgets to rewrite it shows.
    findState.lastFindWhole = !c.whole;
    EXPECT_EQ(findText(c.text, c.textLength, c.pattern, c.patternLength, c.flags), c.position);
    EXPECT_EQ(findState.lastFindWhole, c.whole);
  }
  resetFindState();
  EXPECT_FALSE(findState.lastFindWhole);
}

TEST(FindText, NeverReadsPastTheGivenLength) {
  // No terminator after the three bytes: AddressSanitizer catches a read beyond them.
  const std::unique_ptr<char[]> text(new char[3]{'x', 'a', 'b'});
  EXPECT_EQ(findText(text.get(), 3, "ab", 0, 0), 1u);
  EXPECT_EQ(findText(text.get(), 3, "bz", 0, FIND_FIRST), kNone);
  EXPECT_EQ(findText(text.get(), 3, "xab", 0, FIND_FIRST), 0u);
  EXPECT_TRUE(findState.lastFindWhole);
}

// ---- normalizeFields and splitFields ----

struct NormalizeCase {
  std::string text;
  int countIn;  // -1: no count given
  const char* separators;
  char joiner;
  std::string result;  // the bytes up to the returned length
  int countOut;
};

TEST(NormalizeFields, CollapsesSeparatorRunsUpToTheLimit) {
  using namespace std::string_literals;
  const NormalizeCase cases[] = {
      {",,a,,b,", -1, ",;", ',', "a,b", 2},
      {"", -1, ",;", ',', "", 1},
      {" ;, ", -1, " ,;", ',', "", 1},
      {"a", -1, ",;", ',', "a", 1},
      {"a ; b", -1, ",;", ',', "a , b", 2},  // blanks are field bytes here
      // a limit leaves the rest of the text to the last field, separators included
      {"a b  c", 2, " ", ',', "a,b  c", 2},
      {"  a b ", 1, " ", ',', "a b ", 1},
      {"a b ", 2, " ", ',', "a,b ", 2},
      {"a b ", 3, " ", ',', "a,b", 2},
      {"a b c", 0, " ", ',', "a,b,c", 3},  // below 1: no limit
      // a NUL joiner makes consecutive strings, with none after the last
      {";a;;b;", -1, ";", '\0', "a\0b"s, 2},
  };
  for (const NormalizeCase& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" limit " + std::to_string(c.countIn));
    std::string buffer = c.text;
    int count = c.countIn;
    const std::size_t length =
        normalizeFields(buffer.data(), c.countIn >= 0 ? &count : nullptr, c.separators, c.joiner);
    EXPECT_EQ(std::string(buffer.data(), length), c.result);
    EXPECT_EQ(buffer[length], '\0');
    if (c.countIn >= 0) {
      EXPECT_EQ(count, c.countOut);
    }
  }
}

TEST(NormalizeFields, NoTextGivesZeroAndLeavesTheCount) {
  int count = 5;
  EXPECT_EQ(normalizeFields(nullptr, &count, ",", ','), 0u);
  EXPECT_EQ(count, 5);
}

struct SplitCase {
  std::string text;
  int countIn;  // -1: no count given
  const char* separators;
  std::vector<std::string> fields;
};

TEST(SplitFields, CutsCommandLinesAndNameLists) {
  const SplitCase cases[] = {
      {"copy  a.txt   b", -1, " \t", {"copy", "a.txt", "b"}},
      {"copy  a.txt   b", 2, " \t", {"copy", "a.txt   b"}},
      {"copy  a.txt   b", 3, " \t", {"copy", "a.txt", "b"}},
      {"\t copy\t a ", -1, " \t", {"copy", "a"}},
      {"-&,-u,-n,-pre,-y", -1, ",;", {"-&", "-u", "-n", "-pre", "-y"}},
      {";-a b,,-c;", -1, ",;", {"-a b", "-c"}},  // a blank is part of a name
      {"x,y;z", 2, ",;", {"x", "y;z"}},
      {"", -1, " \t", {""}},
      {"   ", 4, " \t", {""}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE("\"" + c.text + "\" limit " + std::to_string(c.countIn));
    std::string buffer = c.text;
    int count = c.countIn;
    const std::vector<char*> fields =
        splitFields(buffer.data(), c.countIn >= 0 ? &count : nullptr, c.separators);
    ASSERT_EQ(fields.size(), c.fields.size());
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_STREQ(fields[i], c.fields[i].c_str());
    EXPECT_EQ(fields.front(), buffer.data());  // the fields stay in the caller's text
    if (c.countIn >= 0) {
      EXPECT_EQ(count, static_cast<int>(c.fields.size()));
    }
  }
}

TEST(SplitFields, FailedAllocationLeavesTheTextWhole) {
  char text[] = "  copy  a.txt   b ";
  int count = 2;
  failNextAllocation = true;
  const std::vector<char*> fields = splitFields(text, &count, " \t");
  failNextAllocation = false;
  EXPECT_TRUE(fields.empty());
  EXPECT_EQ(count, 0);
  EXPECT_STREQ(text, "  copy  a.txt   b ");
}

TEST(SplitFields, NoTextGivesNoFields) {
  int count = 3;
  EXPECT_TRUE(splitFields(nullptr, &count, " ").empty());
  EXPECT_EQ(count, 0);
}

// The rewrite rule of normalizeFields stated one byte at a time, with no
// look-ahead: a separator after a field byte becomes a joiner (a field
// may follow), and a joiner left at the end is taken back.
struct ReferenceSplit {
  std::string text;  // the bytes up to the new length
  int fields = 0;
};

ReferenceSplit referenceSplit(const std::string& text, int limit, const std::string& separators,
                              char joiner) {
  if (limit < 1) limit = 32766;
  ReferenceSplit result;
  result.fields = 1;
  bool inField = false;
  for (char ch : text) {
    const bool separator = separators.find(ch) != std::string::npos;
    if (result.fields >= limit && inField) {
      result.text += ch;
    } else if (!separator) {
      result.text += ch;
      inField = true;
    } else if (inField) {
      result.text += joiner;
      ++result.fields;
      inField = false;
    }
  }
  if (!result.text.empty() && !inField) {
    result.text.pop_back();
    --result.fields;
  }
  return result;
}

// The fields of a NUL-joined rewrite, in order.
std::vector<std::string> fieldsOf(const ReferenceSplit& split) {
  std::vector<std::string> fields(1);
  for (char ch : split.text) {
    if (ch == '\0') {
      fields.emplace_back();
    } else {
      fields.back() += ch;
    }
  }
  return fields;
}

// Every text of up to six bytes of a field byte, blank, tab and comma, at
// limits around its field count: the one-pass rewrite moves a field down
// only after a run of separators longer than its joiner, and every such
// case, leading and trailing runs and the last field's rest included,
// turns up here.
TEST(SplitFields, OnePassMatchesTheByteRule) {
  const char alphabet[] = {'a', ' ', '\t', ','};
  std::vector<std::string> texts = {""};
  for (std::size_t from = 0, length = 1; length <= 6; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i) {
      for (char ch : alphabet) texts.push_back(texts[i] + ch);
    }
    from = to;
  }
  const SeparatorSet blanks(" \t");
  for (const std::string& text : texts) {
    for (int limit = 0; limit <= 4; ++limit) {
      SCOPED_TRACE("\"" + text + "\" limit " + std::to_string(limit));
      for (char joiner : {',', '\0'}) {
        const ReferenceSplit expected = referenceSplit(text, limit, " \t", joiner);
        std::string buffer = text;
        int count = limit;
        const std::size_t length = normalizeFields(buffer.data(), &count, " \t", joiner);
        EXPECT_EQ(std::string(buffer.data(), length), expected.text);
        EXPECT_EQ(buffer[length], '\0');
        EXPECT_EQ(count, expected.fields);
      }
      const std::vector<std::string> expected = fieldsOf(referenceSplit(text, limit, " \t", '\0'));

      std::string split = text;
      int count = limit;
      std::vector<std::string> fields;
      for (char* field : splitFields(split.data(), &count, " \t")) fields.emplace_back(field);
      EXPECT_EQ(fields, expected);
      EXPECT_EQ(count, static_cast<int>(expected.size()));

      std::string visited = text;
      std::vector<char*> starts;
      const int made = forEachField(visited.data(), limit, blanks,
                                    [&](char* field) { starts.push_back(field); });
      EXPECT_EQ(made, static_cast<int>(expected.size()));
      ASSERT_EQ(starts.size(), expected.size());
      for (std::size_t i = 0; i < starts.size(); ++i) EXPECT_STREQ(starts[i], expected[i].c_str());
      EXPECT_EQ(visited, split);  // the same rewrite of the whole buffer
      EXPECT_EQ(starts.front(), visited.data());
    }
  }
}

TEST(ForEachField, TakesItsSeparatorsFromTheSet) {
  struct Case {
    const char* text;
    const char* separators;  // null: no separators
    int limit;
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {"  del   50000 ", " \t", 20, {"del", "50000"}},
      {"put 1  two words ", " \t", 3, {"put", "1", "two words "}},
      {"a;b,c", ",;", 0, {"a", "b", "c"}},
      {" a b ", nullptr, 5, {" a b "}},
      {"\xC1\xA1 \xC1", " ", 5, {"\xC1\xA1", "\xC1"}},  // GB2312 bytes are field bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string buffer = c.text;
    std::vector<std::string> fields;
    const int made = forEachField(buffer.data(), c.limit, SeparatorSet(c.separators),
                                  [&](const char* field) { fields.emplace_back(field); });
    EXPECT_EQ(fields, c.fields);
    EXPECT_EQ(made, static_cast<int>(c.fields.size()));
  }
  // A set made once, at compile time, as a caller that splits every line keeps it.
  static constexpr SeparatorSet kBlanks(" ");
  static_assert(kBlanks.holds(' ') && !kBlanks.holds('\t') && !kBlanks.holds('\0'));
  static_assert(kBlanks.inField('x') && !kBlanks.inField(' ') && !kBlanks.inField('\0'));
}

// ---- findAnyOf, stripComment, skipNumber, indexOfChar ----

TEST(FindAnyOf, FindsTheFirstByteOfTheSet) {
  EXPECT_EQ(findAnyOf("a\\b", "\\/"), 1u);
  EXPECT_EQ(findAnyOf("a/b\\c", "\\/"), 1u);
  EXPECT_EQ(findAnyOf("line\r\nnext", "\r\n"), 4u);
  EXPECT_EQ(findAnyOf("abc", "\\/"), kNone);
  EXPECT_EQ(findAnyOf("", "\\/"), kNone);
  EXPECT_EQ(findAnyOf(nullptr, "\\/"), kNone);
}

TEST(StripComment, CutsRemAndSlashComments) {
  struct Case {
    const char* line;
    const char* kept;
    bool nothingLeft;
  };
  const Case cases[] = {
      {"copy a b // note", "copy a b ", false},
      {"// note", "", true},
      {"rem all", "", true},
      {"REM all", "", true},
      {"x=1 rem y", "x=1 ", false},
      {"x=rem y", "x=", false},
      {"prem x", "prem x", false},
      {"prem x rem y", "prem x rem y", false},  // only the first "rem " counts
      {"prem x // y", "prem x ", false},
      {"remove x", "remove x", false},
      {"rem", "rem", false},
      {"copy a b", "copy a b", false},
      {"x // y rem z", "x ", false},  // a "rem " inside a comment is comment
      {"", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::string line = c.line;
    EXPECT_EQ(stripComment(line.data()), c.nothingLeft);
    EXPECT_STREQ(line.c_str(), c.kept);
  }
  EXPECT_TRUE(stripComment(nullptr));
}

TEST(SkipNumber, PassesSignsAndDigits) {
  struct Case {
    const char* text;
    bool acceptAny;
    std::optional<std::size_t> position;
  };
  const Case cases[] = {
      {"12abc", false, kNone}, {"12abc", true, 2},     {"-3", false, 2},
      {"+-1 x", false, 3},     {"abc", false, kNone},  {"abc", true, 0},
      {"", false, 0},          {"7\tx", false, kNone}, {nullptr, true, kNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(none)");
    EXPECT_EQ(skipNumber(c.text, c.acceptAny), c.position);
  }
}

TEST(IndexOfChar, FindsTheFirstEqualByte) {
  EXPECT_EQ(indexOfChar('B', "cilbwdCILBWDoOpP"), 9);
  EXPECT_EQ(indexOfChar('b', "cilbwdCILBWDoOpP"), 3);
  EXPECT_EQ(indexOfChar('z', "cilbwdCILBWDoOpP"), -1);
  EXPECT_EQ(indexOfChar('\0', "abc"), -1);
  EXPECT_EQ(indexOfChar('\xB0', "a\xB0\xA1"), 1);
  EXPECT_EQ(indexOfChar('a', nullptr), -1);
}

TEST(Text, RemoveCommentsTakesSlashesFirstThenRem) {
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"a // b\nc", "a \nc"},
      {"a // b", "a "},
      {"a//b//c\nd//e", "a\nd"},
      {"rem x\ny", "\ny"},
      {"REM x\nrEm y\r\nz\trem w", "\n\nz\t"},
      {"a=rem x\nb", "a=\nb"},
      {"prem x\n", "prem x\n"},            // after a letter it is no comment
      {"prem rem x\ny", "prem \ny"},       // the search goes on past one that does not count
      {"rem\nremx rem", "rem\nremx rem"},  // the blank belongs to it
      // The "rem " inside a "//" comment goes with it; the "//" inside a
      // "rem " line was already taken out.
      {"// rem x\nrem // y\nz", "\n\nz"},
      {"1,2 rem x // y\n3", "1,2 \n3"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string text = c.text;
    const std::size_t length = removeComments(text.data());
    EXPECT_STREQ(text.c_str(), c.result);
    EXPECT_EQ(length, std::strlen(c.result));
  }
  EXPECT_EQ(removeComments(nullptr), 0u);
}

}  // namespace
}  // namespace tv
