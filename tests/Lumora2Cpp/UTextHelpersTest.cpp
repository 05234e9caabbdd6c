#include "UTextHelpers.h"

#include "SysUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <string_view>

namespace DudizezAzevoz {
namespace {

int Sign(int32_t v) { return (v > 0) - (v < 0); }

TEST(TextHelpers, ToIdentifier) {
  EXPECT_EQ(ToIdentifier("Order Lines 2024 (EU)!"), "order_lines_2024_eu");
  EXPECT_EQ(ToIdentifier("snake_Case"), "snake_case");
  EXPECT_EQ(ToIdentifier("!?-.,"), "");
  EXPECT_EQ(ToIdentifier("Caf\xC3\xA9"), "caf");
}

TEST(TextHelpers, TrimRemovesControlBytesAtTheEndsOnly) {
  EXPECT_EQ(Trim("\t\r\n \x01"
                 "a\tb\x1F \n"),
            "a\tb");
  EXPECT_EQ(Trim(" \t\n"), "");
  EXPECT_EQ(Trim("\xC2\xA0x"), "\xC2\xA0x");  // bytes above 32 stay
}

TEST(TextHelpers, NaturalCompare) {
  struct Row {
    const char* a;
    const char* b;
    int sign;
  };
  const Row rows[] = {
      {"item10", "item9", 1}, {"item9", "item10", -1}, {"Item7", "item007", 0}, {"abc", "abc0", -1},
      {"a2b", "a2c", -1},     {"B", "a", 1},           {"10", "9", 1},          {"", "", 0},
      {"x", "", 1},           {"a1b", "A01B", 0},
  };
  for (const Row& r : rows) EXPECT_EQ(Sign(NaturalCompare(r.a, r.b, CompareText)), r.sign) << r.a << " vs " << r.b;
}

TEST(TextHelpers, PrefixSuffixAndContains) {
  EXPECT_EQ(StripPrefix("prefix-rest", "prefix-"), "rest");
  EXPECT_EQ(StripPrefix("text", ""), "text");
  EXPECT_FALSE(StripPrefix("text", "tex!").has_value());
  EXPECT_FALSE(StripPrefix("te", "text").has_value());
  EXPECT_TRUE(EndsWith("file.SQL", ".SQL"));
  EXPECT_FALSE(EndsWith("file.SQL", ".sql"));
  EXPECT_TRUE(EndsWithText("file.SQL", ".sql"));
  EXPECT_TRUE(EndsWithText("x", ""));
  EXPECT_FALSE(EndsWithText("ql", ".sql"));
  EXPECT_FALSE(EndsWithText("file.sq_", ".SQ?"));
  EXPECT_TRUE(StartsWithText("Deprecated_x", "deprecated_"));
  EXPECT_TRUE(StartsWithText("x", ""));
  EXPECT_FALSE(StartsWithText("de", "deprecated_"));
  EXPECT_TRUE(Contains("abc", ""));
  EXPECT_TRUE(Contains("abc", "bc"));
  EXPECT_FALSE(Contains("abc", "B"));
  EXPECT_TRUE(ContainsText("abc", "B"));
  EXPECT_TRUE(ContainsText("", ""));
  EXPECT_FALSE(ContainsText("ab", "abc"));
  EXPECT_EQ(RightStr("abcdef", 2), "ef");
  EXPECT_EQ(RightStr("abc", 3), "abc");
  EXPECT_EQ(RightStr("abc", 10), "abc");
  EXPECT_EQ(RightStr("abc", 0), "");
  EXPECT_EQ(RightStr("abc", -1), "");
}

TEST(TextHelpers, JoinStringsPutsTheSeparatorOnlyBetweenTexts) {
  const struct {
    const char* name;
    std::vector<std::string> texts;
    std::string joined;
  } cases[] = {
      {"no texts", {}, ""},
      {"one text", {"a"}, "a"},
      {"an empty text keeps its place", {"a", "", "b"}, "a, , b"},
      {"an empty first text", {"", "b"}, ", b"},
  };
  for (const auto& c : cases) EXPECT_EQ(JoinStrings(c.texts, ", "), c.joined) << c.name;
}

// The fields that delimited text exports write with an apostrophe in front.
TEST(TextHelpers, StartsLikeFormula) {
  struct Case {
    const char* field;
    bool formula;
  };
  const Case cases[] = {
      {"=1+2", true},     {"+49 30 1234", true}, {"-cmd|' /C calc'!A0", true},
      {"@SUM(A1)", true}, {"-", true},           {"+", true},
      {"-.", true},       {"-1e", true},         {"-1.2.3", true},
      {"--5", true},      {"-5", false},         {"+1.5e3", false},
      {"-.5", false},     {"-5.", false},        {"-2E-07", false},
      {"5=5", false},     {" =1", false},        {"", false},
      {"'=1", false},     {"abc", false},
  };
  for (const Case& c : cases) EXPECT_EQ(StartsLikeFormula(c.field), c.formula) << c.field;
}

TEST(EscapeControlBytes, ControlBytesBecomeHexEscapes) {
  const struct {
    const char* name;
    std::string text;
    std::string escaped;
  } cases[] = {
      {"plainStays", "Exception: file 'a b.lup' not found", "Exception: file 'a b.lup' not found"},
      {"tabStays", "a\tb", "a\tb"},
      {"lineEndsAreEscaped", "one\ntwo\r\n", "one\\x0Atwo\\x0D\\x0A"},
      {"escapeStartsNoSequence", "\x1B[2J\x1B]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"nulAndEdges", std::string("\0\x01\x1F\x20\x7E\x7F", 6), "\\x00\\x01\\x1F ~\\x7F"},
      {"bytesAboveAsciiStay", "caf\xC3\xA9 \xE9\xFF\x80", "caf\xC3\xA9 \xE9\xFF\x80"},
      // C1 controls as UTF-8 (CSI U+009B starts a terminal sequence like ESC [) become their code point.
      {"c1ControlsAreEscaped", "a\xC2\x80" "b\xC2\x85\xC2\x9B" "2J\xC2\x9F", "a\\x80b\\x85\\x9B2J\\x9F"},
      {"neighboursOfC1Stay", "\xC2\xA0\xC2\x7F\xC3\x85 \xC2", "\xC2\xA0\xC2\\x7F\xC3\x85 \xC2"},
      {"backslashStays", "C:\\x0A", "C:\\x0A"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EscapeControlBytes(c.text), c.escaped) << c.name;
    std::string buffer = "[1] ";
    AppendControlBytesEscaped(buffer, c.text);
    EXPECT_EQ(buffer, "[1] " + c.escaped) << c.name;
  }
}

}  // namespace
}  // namespace DudizezAzevoz
