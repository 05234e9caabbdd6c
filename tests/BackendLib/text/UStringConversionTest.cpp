/*
 * Checks how numbers turn into display text: SI prefixes for powers of ten, and decimals, integers
 * and currency amounts written with given separators. Most cases build their TFormatSettings
 * through one helper, so the expected text depends on the separators named in the test and not on
 * the machine's locale.
 */
#include "text/UStringConversion.h"

#include "fixtures/common/ErrorText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace DudizezAzevoz {
namespace {

// Beyond 24 the prefixes are chained, with the remainder in front: 27 is 3 + 24, "kY", and -51 is
// -3 - 24 - 24, "myy".
TEST(SIPrefix, Table) {
  struct Row {
    int32_t e;
    const char* prefix;
  };
  const Row rows[] = {{0, ""},    {3, "k"},         {6, "M"},    {9, "G"},    {12, "T"},  {15, "P"},
                      {18, "E"},  {21, "Z"},        {24, "Y"},   {27, "kY"},  {30, "MY"}, {48, "YY"},
                      {-3, "m"},  {-6, "\xC2\xB5"}, {-9, "n"},   {-12, "p"},  {-15, "f"}, {-18, "a"},
                      {-21, "z"}, {-24, "y"},       {-27, "my"}, {-51, "myy"}};
  for (const Row& r : rows) EXPECT_EQ(SIPrefix(r.e), r.prefix) << r.e;
}

// The expected text holds the assertion's line number, so moving that assertion in
// UStringConversion.cpp means changing it here.
TEST(SIPrefix, NotAMultipleOfThreeIsAnAssertion) {
  EXPECT_EQ(lu_test::AssertionLine([] { SIPrefix(1); }),
            "UStringConversion.cpp(16): Assertion failed: PowerOfTen % 3 == 0.");
}

TFormatSettings Separators(const char* thousand, const char* decimal) {
  TFormatSettings s;
  s.ThousandSeparator = thousand;
  s.DecimalSeparator() = decimal;
  return s;
}

// The limits 2, 2 pad 2.5 to "2,50", and 0, 6 add no zeros. A limit of 25 decimals gives the same
// text as 18.
TEST(DisplayText, DoubleGroupsOnlyWhenAsked) {
  const TFormatSettings s = Separators(",", ".");
  EXPECT_EQ(DoubleToDisplayText(1234.5, s, 0, 6, true), "1,234.5");
  EXPECT_EQ(DoubleToDisplayText(1234.5, s, 0, 6, false), "1234.5");
  EXPECT_EQ(DoubleToDisplayText(2.5, Separators(".", ","), 2, 2, true), "2,50");
  EXPECT_EQ(DoubleToDisplayText(1.0 / 3, s, 0, 25, false), DoubleToDisplayText(1.0 / 3, s, 0, 18, false));
}

TEST(DisplayText, Integers) {
  EXPECT_EQ(IntToDisplayText(999, Separators(",", "."), true), "999");
  EXPECT_EQ(IntToDisplayText(-1000, Separators(".", ","), true), "-1.000");
  EXPECT_EQ(IntToDisplayText(-1000, Separators(".", ","), false), "-1000");
  EXPECT_EQ(IntToDisplayText(0, Separators(".", ","), true), "0");
  EXPECT_EQ(IntToStrOptSep(1234567, ""), "1234567");
  EXPECT_EQ(IntToStrOptSep(1234567, "Â "),
            "1Â "
            "234Â "
            "567");
}

// This format puts the symbol before the minus sign, hence "$-2.00".
TEST(DisplayText, CurrencyNeverWritesAPlusSign) {
  TFormatSettings s = Separators(",", ".");
  s.CurrencyString = "$";
  s.CurrencyFormat = cfStringMinusVal;
  s.CurrencyDecimals = 2;
  EXPECT_EQ(CurrencyToDisplayText(1234.5, s, true), "$1,234.50");
  EXPECT_EQ(CurrencyToDisplayText(1234.5, s, false), "$1234.50");
  EXPECT_EQ(CurrencyToDisplayText(-2, s, false), "$-2.00");
}

}  // namespace
}  // namespace DudizezAzevoz
