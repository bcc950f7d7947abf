// GB2312 made UTF-8: characters, bytes that are no character, a character
// cut between the pieces of a stream, and the locale variables that ask for
// UTF-8.
#include "platform/charset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tv::platform {
namespace {

// One row of the conversion table: `what` is printed when the row fails, so it has to tell the
// rows apart.
struct Conversion {
  const char* what;
  std::string gb;
  std::string utf8;
};

TEST(GbToUtf8, ConvertsCharactersAndKeepsTheTextAroundBytesThatAreNone) {
  // The length 11 in the first row takes in the literal's closing NUL, so a zero byte must pass
  // through too. The other rows fix the count of question marks: an unassigned pair gives one for
  // each of its two bytes, while a first byte before ASCII gives one and leaves the ASCII
  // character in place.
  const std::vector<Conversion> cases = {
      {"ASCII and control bytes", std::string("plain \t\x01~\x7f", 11),
       std::string("plain \t\x01~\x7f", 11)},
      {"characters", "\xD6\xD0\xCE\xC4", "中文"},
      {"characters among ASCII", "a\xD6\xD0 b\xCE\xC4", "a中 b文"},
      {"a message", "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xCE\xC4\xBC\xFE: x.vor !",
       "不能打开文件: x.vor !"},
      {"a pair GB2312 leaves unassigned", "\xAA\xA1", "??"},
      {"pairing goes on after it", "\xAA\xA1\xD6\xD0", "??中"},
      {"a first byte past the last row", "\xF8\xA1x", "??x"},
      {"a first byte at the end", "\xD6\xD0\xD6", "中?"},
      {"a first byte before ASCII", "\xD6x\xCE\xC4", "?x文"},
      {"high bytes that start no pair", "\x80\xA0\xFF\xA1", "????"},
  };
  for (const Conversion& c : cases) EXPECT_EQ(gbToUtf8(c.gb), c.utf8) << c.what;
}

TEST(GbToUtf8, ConvertsARunLongerThanOneBufferOfOutput) {
  std::string gb;
  std::string utf8;
  // Every 500th pair is unassigned, six in all, so 6000 bytes go in and 2994 * 3 + 6 * 2 = 8994
  // come out.
  for (int i = 0; i < 3000; ++i) {
    gb += i % 500 == 499 ? "\xAA\xA1" : "\xD6\xD0";
    utf8 += i % 500 == 499 ? "??" : "中";
  }
  EXPECT_EQ(gbToUtf8(gb), utf8);
}

TEST(GbCodec, TypedCharactersBecomeTheirGbBytes) {
  GbCodec codec;
  EXPECT_EQ(codec.toGb("中"), "\xD6\xD0");
  EXPECT_EQ(codec.toGb("€"), "");  // GB2312 has no euro sign
}

// Bytes of every kind: ASCII, characters, unassigned pairs, lone first bytes
// and high bytes that are none.
std::string mixedText(std::mt19937& random, std::size_t pieces) {
  // A lone "\xD6" placed before another high byte shifts the pairing of what follows, so joined
  // parts need not convert as they would singly.
  static const std::vector<std::string> kParts = {
      "a", " ", "\n", "\xD6\xD0", "\xCE\xC4", "\xAA\xA1", "\xD6", "\x80", "\xFE\xFE"};
  std::string text;
  for (std::size_t i = 0; i < pieces; ++i) text += kParts[random() % kParts.size()];
  return text;
}

TEST(Utf8Output, AStreamCutAnywhereConvertsAsTheWholeText) {
  // The fixed seed gives the same texts on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 40; ++round) {
    const std::string text = mixedText(random, 12);
    const std::string whole = gbToUtf8(text);
    // One stream serves every cut and the bytewise pass, so `end()` must leave nothing behind for
    // the next use.
    Utf8Output stream;
    // The bounds include 0 and the full size, where one of the two pieces is empty.
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
      std::string out(stream.piece(std::string_view(text).substr(0, cut)));
      // An empty piece must neither release nor lose a first byte held from the cut.
      out += stream.piece("");
      out += stream.piece(std::string_view(text).substr(cut));
      out += stream.end();
      EXPECT_EQ(out, whole) << "cut at " << cut << " of " << testing::PrintToString(text);
    }
    std::string bytewise;
    // The view points at the loop variable, so the stream has to keep a held byte by value.
    for (char byte : text) bytewise += stream.piece(std::string_view(&byte, 1));
    bytewise += stream.end();
    EXPECT_EQ(bytewise, whole) << testing::PrintToString(text);
  }
}

TEST(Utf8Output, HoldsBackOnlyTheFirstByteOfACharacterCut) {
  Utf8Output stream;
  // The trailing \xCE is held, and the \xC4 that opens the next piece completes it.
  EXPECT_EQ(stream.piece("ab\xD6\xD0\xCE"), "ab中");
  EXPECT_EQ(stream.piece("\xC4."), "文.");
  EXPECT_EQ(stream.piece("\xD6"), "");
  EXPECT_EQ(stream.end(), "?");
  EXPECT_EQ(stream.end(), "");
  // A whole text is converted on its own, whatever the stream holds.
  EXPECT_EQ(stream.piece("\xD6"), "");
  // The \xCE at the end here becomes a question mark at once, while the \xD6 held by the stream
  // still waits for its \xD0.
  EXPECT_EQ(stream.whole("\xD6\xD0\xCE"), "中?");
  EXPECT_EQ(stream.piece("\xD0"), "中");
}

// Sets the locale variables for one test and puts them back after it.
class LocaleVariables : public ::testing::Test {
 protected:
  static constexpr const char* kNames[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  void SetUp() override {
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // Unset and empty are kept apart, so that teardown can restore either.
      saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  void TearDown() override {
    for (std::size_t i = 0; i < saved_.size(); ++i)
      set(kNames[i], saved_[i] ? saved_[i]->c_str() : nullptr);
  }
  static void set(const char* name, const char* value) {
    if (value == nullptr) {
      ::unsetenv(name);
    } else {
      ::setenv(name, value, 1);
    }
  }
  std::vector<std::optional<std::string>> saved_;
};

TEST_F(LocaleVariables, TheFirstOneSetDecides) {
  struct Case {
    const char* all;
    const char* ctype;
    const char* lang;
    bool utf8;
  };
  // An empty LC_ALL counts as unset and lets LC_CTYPE decide, whereas "C" in LC_ALL overrides a
  // UTF-8 LANG.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, false},     {nullptr, nullptr, "C", false},
      {nullptr, nullptr, "POSIX", false},     {nullptr, nullptr, "C.UTF-8", true},
      {nullptr, nullptr, "en_US.utf8", true}, {nullptr, nullptr, "zh_CN.GB2312", false},
      {"C", nullptr, "C.UTF-8", false},       {"", "zh_CN.UTF-8", "C", true},
      {nullptr, "C", "C.UTF-8", false},
  };
  for (const Case& c : cases) {
    set("LC_ALL", c.all);
    set("LC_CTYPE", c.ctype);
    set("LANG", c.lang);
    EXPECT_EQ(localeIsUtf8(), c.utf8) << (c.all ? c.all : "-") << " " << (c.ctype ? c.ctype : "-")
                                      << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace tv::platform
