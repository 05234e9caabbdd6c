/*
 * Checks the text comparisons of SysUtils and the rounding of halves. A table first compares only
 * the signs of the results, with and without regard to case; a second test then pins exact values.
 */
#include "SysUtils.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace DudizezAzevoz;

struct CompareCase {
  const char* name;
  std::string_view a, b;
  int sign;           // CompareText
  int sensitiveSign;  // CompareTextMaybeCase with the flag, and CompareCaseSensitive
};

// Subtracts two truth values, so -2 gives 0 - 1 = -1 and 0 gives 0.
int Sign(int32_t v) { return (v > 0) - (v < 0); }

class CompareCases : public testing::TestWithParam<CompareCase> {};

TEST_P(CompareCases, Sign) {
  const CompareCase& c = GetParam();
  EXPECT_EQ(Sign(CompareText(c.a, c.b)), c.sign);
  EXPECT_EQ(Sign(CompareText(c.b, c.a)), -c.sign);
  EXPECT_EQ(Sign(CompareTextMaybeCase(c.a, c.b, true)), c.sensitiveSign);
  EXPECT_EQ(Sign(CompareCaseSensitive(c.a, c.b)), c.sensitiveSign);
  EXPECT_EQ(SameText(c.a, c.b), c.sign == 0);
}

// The underscore (95) sorts after Z (90) but before z (122), so the expected 1 shows that letters
// are folded to upper case, while the case-sensitive result is -1. Byte C3 is 195 and sorts after
// z only if bytes are compared unsigned.
INSTANTIATE_TEST_SUITE_P(
    Texts, CompareCases,
    testing::Values(CompareCase{"Equal", "abc", "abc", 0, 0}, CompareCase{"CaseOnly", "Hello", "hELLO", 0, -1},
                    CompareCase{"Prefix", "abcd", "ABC", 1, 1}, CompareCase{"EmptyFirst", "", "a", -1, -1},
                    CompareCase{"UnderscoreAfterLetters", "a_", "az", 1, -1},
                    CompareCase{"DigitsBeforeLetters", "a1", "aB", -1, -1},
                    CompareCase{"HighBytesUnsigned", "\xc3\xa4", "z", 1, 1}),
    [](const testing::TestParamInfo<CompareCase>& row) { return std::string(row.param.name); });

TEST(CompareText, ValuesAreDifferences) {
  // Once the shorter text is used up the lengths decide, 5 - 3 = 2; otherwise the first differing
  // characters do, as in A - C = -2 below.
  EXPECT_EQ(CompareText("abcde", "ABC"), 2);
  EXPECT_EQ(CompareText("a", "c"), -2);
  const std::string s = "same";
  // Both views start at the same address, so equal pointers must not be taken for equal texts: 4 -
  // 2 = 2.
  EXPECT_EQ(CompareText(std::string_view(s), std::string_view(s).substr(0, 2)), 2);  // same memory
  EXPECT_EQ(CompareCaseSensitive("abc", "abd"), -1);
  EXPECT_EQ(CompareCaseSensitive("abcd", "abc"), 1);
}

TEST(Round, HalvesAwayFromZero) {
  // Rounding halves to the even neighbour would give 2 here.
  EXPECT_EQ(Round(2.5), 3);
  EXPECT_EQ(Round(-2.5), -3);
  EXPECT_EQ(Round(2.49), 2);
  EXPECT_EQ(Round(-2.49), -2);
  EXPECT_EQ(Round(0.0), 0);
}

}  // namespace
