/*
 * Checks the conversions between text and integers, floating-point numbers, booleans, currency
 * amounts and hexadecimal. Most groups are a table of rows with a parameterised test that passes
 * each row to one function, followed by plain tests for throwing forms, defaults and settings.
 * Parsing comes in three styles that must agree: a Try form that returns false, a form that throws
 * with a fixed message, and a Def form that returns the caller's default. Writers are checked for
 * exact text, so rounding, grouping and signs are all part of what is fixed here. Some tests also
 * hold the source line of an assertion in StringConvert.cpp.
 */
#include "StringConvert.h"

#include "fixtures/common/ErrorText.h"
#include "lu/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

using namespace DudizezAzevoz;

// Turns the row's C string into the std::string that gtest wants from a name generator.
std::string NameOf(const char* name) { return name; }

// ---- integers ----

struct IntCase {
  const char* name;
  const char* text;
  // An empty text means that no grouping is allowed. Otherwise groups are optional, but once a
  // separator appears, three digits must follow it and at most three may stand before the first:
  // "1234567" and "1,234,567" pass, "1234,567" and "12,34" fail. A leading separator is accepted,
  // so ",123" reads as 123.
  const char* separator;
  bool ok;
  // Not looked at when ok is false.
  int64_t value;
};

class ParseInt64 : public testing::TestWithParam<IntCase> {};

TEST_P(ParseInt64, AcceptsOnlyPlainOrGroupedDecimalIntegers) {
  const auto& c = GetParam();
  // A start value that does not occur in the table, so an unwanted write on failure is noticed.
  int64_t out = 4242;
  EXPECT_EQ(TryStrToInt64(c.text, out, c.separator), c.ok);
  EXPECT_EQ(out, c.ok ? c.value : 4242) << "the out value is written only on success";
}

// The limits need care because -9223372036854775808 has no positive counterpart in 64 bits. Past
// the range, 18446744073709551616 would wrap to 0 and 18446744073709551615 to -1 in 64-bit
// arithmetic, so a wrapped result could look valid. A separator of several bytes must match as a
// whole; its first byte alone is an error. The literals are split after such bytes because a hex
// escape takes in all hex digits that follow, so "\xA0345" would be one escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseInt64,
    testing::Values(IntCase{"Empty", "", "", false, 0}, IntCase{"MinusOnly", "-", "", false, 0},
                    IntCase{"Plus", "+5", "", false, 0}, IntCase{"LeadingBlank", " 5", "", false, 0},
                    IntCase{"TrailingBlank", "5 ", "", false, 0}, IntCase{"Plain", "12345", "", true, 12345},
                    IntCase{"Negative", "-17", "", true, -17}, IntCase{"LeadingZeros", "007", "", true, 7},
                    IntCase{"Smallest", "-9223372036854775808", "", true, std::numeric_limits<int64_t>::min()},
                    IntCase{"Largest", "9223372036854775807", "", true, std::numeric_limits<int64_t>::max()},
                    IntCase{"AboveLargest", "9223372036854775808", "", false, 0},
                    IntCase{"BelowSmallest", "-9223372036854775809", "", false, 0},
                    IntCase{"TwoToThe64", "18446744073709551616", "", false, 0},
                    IntCase{"MaxUnsigned", "18446744073709551615", "", false, 0},
                    IntCase{"LongRun", "123456789012345678901234567890", "", false, 0},
                    IntCase{"Letter", "12a", "", false, 0}, IntCase{"GroupedWithoutSeparator", "1,234", "", false, 0},
                    IntCase{"Grouped", "1,234,567", ",", true, 1234567},
                    IntCase{"UngroupedUnderSeparator", "1234567", ",", true, 1234567},
                    IntCase{"ShortGroup", "12,34", ",", false, 0}, IntCase{"LongGroup", "1,2345", ",", false, 0},
                    IntCase{"LongLeadingGroupThenSeparator", "1234,567", ",", false, 0},
                    IntCase{"LeadingSeparator", ",123", ",", true, 123},
                    IntCase{"NegativeGrouped", "-1,000", ",", true, -1000},
                    IntCase{"TrailingSeparator", "123,", ",", false, 0}, IntCase{"OnlySeparator", ",", ",", false, 0},
                    IntCase{"MultiByteSeparator",
                            "12\xC2\xA0"
                            "345\xC2\xA0"
                            "678",
                            "\xC2\xA0", true, 12345678},
                    IntCase{"HalfOfMultiByteSeparator",
                            "12\xC2"
                            "345",
                            "\xC2\xA0", false, 0}),
    [](const auto& row) { return NameOf(row.param.name); });

TEST(ParseInt, ThrowingFormsGiveTheFixedMessages) {
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { StrToInt64("12x"); }), "Cannot convert '12x' to int64");
  // The overflow note appears when the number fits in 64 bits but not in 32. The text of twenty
  // nines below does not fit in 64 bits either and gets the plain message.
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { StrToInt32("2147483648"); }),
            "Cannot convert '2147483648' to int32 (overflow)");
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { StrToInt32("-2147483649"); }),
            "Cannot convert '-2147483649' to int32 (overflow)");
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { StrToInt32("abc"); }), "Cannot convert 'abc' to int32");
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { StrToInt32("99999999999999999999"); }),
            "Cannot convert '99999999999999999999' to int32");
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { StrToFloat(" 1"); }), "Cannot convert ' 1' to float");
  // The point is the thousand separator in these settings, and a group of one digit after it is
  // invalid, so the text is refused instead of being read as 15.
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { StrToFloatFmt("1.5", LegacyFormatSettings); }),
            "Cannot convert '1.5' to float");
  EXPECT_EQ(lu_test::ErrorText<lu::parse_error>([] { StrToBool("yes"); }), "Cannot convert 'yes' to bool");
}

TEST(ParseInt, Int32RangeAndDefaults) {
  EXPECT_EQ(StrToInt32("-2147483648"), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(StrToInt32("2147483647"), std::numeric_limits<int32_t>::max());
  int32_t v = 5;
  EXPECT_FALSE(TryStrToInt32("2147483648", v));
  EXPECT_FALSE(TryStrToInt32("1,000", v)) << "no thousand separator for 32-bit parsing";
  // Numbers out of range give the default just as unreadable text does; they are not clamped to
  // the largest int32.
  EXPECT_EQ(StrToIntDef("2147483648", 7), 7);
  EXPECT_EQ(StrToIntDef("x", 7), 7);
  EXPECT_EQ(StrToIntDef("-12", 7), -12);
  EXPECT_EQ(StrToInt64("-9223372036854775808"), std::numeric_limits<int64_t>::min());
}

// ---- floating point ----

struct FloatCase {
  const char* name;
  const char* text;
  const char* decimal;
  const char* thousand;
  bool ok;
  double value;
};

class ParseFloatSep : public testing::TestWithParam<FloatCase> {};

TEST_P(ParseFloatSep, FixedPointThenExponent) {
  const auto& c = GetParam();
  double out = 0;
  // Stops the test on a mismatch, so a value is compared only after a successful parse. Unlike the
  // integer test, this one does not check what out holds after a failure.
  ASSERT_EQ(TryStrToFloatSep(c.text, out, c.decimal, c.thousand), c.ok);
  if (c.ok) {
    // Allows a difference of a few last bits. The test of fractions further down compares exactly.
    EXPECT_DOUBLE_EQ(out, c.value);
  }
}

// Plain and exponent notation follow different rules: "+1.5" is refused but "+1e5" is accepted.
// The decimal separator applies to both, so with a comma "1,5e3" is 1500 and "1.5e3" fails. The
// minus must survive an integer part of zero, as "-0.5" shows, because an integer -0 carries no
// sign. Zeros that lead the fraction count as places: in "2.05" the digits make 5, which stands
// for 5/100 and not 5/10. Words such as "inf" and "nan" are refused, as is a point without digits
// after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseFloatSep,
    testing::Values(
        FloatCase{"Simple", "1.5", ".", "", true, 1.5}, FloatCase{"NoInteger", ".5", ".", "", true, 0.5},
        FloatCase{"MinusNoInteger", "-.5", ".", "", true, -0.5},
        FloatCase{"MinusZeroInteger", "-0.5", ".", "", true, -0.5}, FloatCase{"Integer", "42", ".", "", true, 42},
        FloatCase{"EmptyFraction", "1.", ".", "", false, 0}, FloatCase{"TwoPoints", "1.2.3", ".", "", false, 0},
        FloatCase{"NegativeFraction", "1.-5", ".", "", false, 0}, FloatCase{"Exponent", "1e3", ".", "", true, 1000},
        FloatCase{"ExponentFraction", "1.5E-3", ".", "", true, 0.0015},
        FloatCase{"ExponentPlus", "+1e5", ".", "", true, 100000}, FloatCase{"ExponentMissing", "1e", ".", "", false, 0},
        FloatCase{"ExponentSignOnly", "1e+", ".", "", false, 0}, FloatCase{"Infinity", "inf", ".", "", false, 0},
        FloatCase{"NotANumber", "nan", ".", "", false, 0}, FloatCase{"LeadingBlank", " 1", ".", "", false, 0},
        FloatCase{"LeadingZerosInFraction", "2.05", ".", "", true, 2.05},
        FloatCase{"PlusFixed", "+1.5", ".", "", false, 0},
        FloatCase{"EuropeanGrouped", "1.234,5", ",", ".", true, 1234.5},
        FloatCase{"EuropeanExponent", "1,5e3", ",", ".", true, 1500},
        FloatCase{"PointUnderCommaExponent", "1.5e3", ",", ".", false, 0},
        FloatCase{"SeparatorInFraction", "1,234.5,6", ".", ",", false, 0},
        FloatCase{"MultiByteDecimal",
                  "3\xC2\xB7"
                  "25",
                  "\xC2\xB7", "", true, 3.25},
        FloatCase{"NegativeGrouped", "-12,345.25", ".", ",", true, -12345.25}),
    [](const auto& row) { return NameOf(row.param.name); });

// A fraction of up to 15 digits divided by an exact power of ten is the correctly rounded number, which
// strtod gives too, down to the last bit; past 10^22 the power is rounded first.
TEST(ParseFloat, FractionsAreCorrectlyRoundedUpToTwentyTwoPlaces) {
  // Even 999999999999999 is below 2^53, so a double holds each of these digit runs exactly and the
  // division is the one step that rounds.
  for (const char* digits : {"1", "3", "7", "123456789012345", "999999999999999"}) {
    // 10^22 is the last power of ten that a double holds exactly, since 5^22 is below 2^53 and
    // 5^23 is not.
    for (size_t places = std::strlen(digits); places <= 22; ++places) {
      // Zeros fill the places before the digits: "7" at 3 places gives "0.007".
      const std::string text = "0." + std::string(places - std::strlen(digits), '0') + digits;
      double out = 0;
      ASSERT_TRUE(TryStrToFloatSep(text, out, ".", "")) << text;
      // Compares for exact equality on purpose, as a tolerance would hide an error in the last
      // bit.
      EXPECT_EQ(out, std::strtod(text.c_str(), nullptr)) << text;
    }
  }
  double out = 0;
  ASSERT_TRUE(TryStrToFloatSep("0.0000000000000000000000003", out, ".", ""));
  // At this size the power of ten is itself rounded, so the result is compared with the same
  // division and not with strtod, which may differ in the last bit.
  EXPECT_EQ(out, 3.0 / std::pow(10.0, 25.0));
}

TEST(ParseFloat, NegativeZeroKeepsItsSign) {
  double out = 1;
  ASSERT_TRUE(TryStrToFloatSep("-0", out, ".", ""));
  // Negative zero equals zero in a comparison, so the sign bit has to be tested itself.
  EXPECT_TRUE(std::signbit(out));
}

TEST(ParseFloat, SettingsAndDefaultForms) {
  EXPECT_DOUBLE_EQ(StrToFloat("0.25"), 0.25);
  EXPECT_DOUBLE_EQ(StrToFloatFmt("1.234,5", LegacyFormatSettings), 1234.5);
  EXPECT_DOUBLE_EQ(StrToFloatDef("x", 3.5), 3.5);
  // The form without settings takes a point as decimal sign, so "1,5" gives the default; the next
  // line reads the same text as 1.5 under settings with a comma.
  EXPECT_DOUBLE_EQ(StrToFloatDef("1,5", 3.5), 3.5);
  EXPECT_DOUBLE_EQ(StrToFloatDefFmt("1,5", 3.5, LegacyFormatSettings), 1.5);
  double out = 0;
  EXPECT_TRUE(TryStrToFloatFmt("7", out, StandardFormatSettings));
  EXPECT_DOUBLE_EQ(out, 7);
}

struct LenientCase {
  const char* name;
  const char* text;
  bool ok;
  double value;
};

class ParseFloatLenient : public testing::TestWithParam<LenientCase> {};

// The lenient parser accepts what people type around an amount: blanks at the ends, the currency
// text and a minus on either side of the number. Each row runs through the Try form and the form
// with a default.
TEST_P(ParseFloatLenient, UnderEuropeanSettingsWithEuro) {
  TFormatSettings fs;
  fs.DecimalSeparator() = ",";
  fs.ThousandSeparator = ".";
  fs.CurrencyString = "\xE2\x82\xAC";  // €
  const auto& c = GetParam();
  double out = 0;
  ASSERT_EQ(TryStrToFloat(c.text, out, fs), c.ok);
  if (c.ok) {
    EXPECT_DOUBLE_EQ(out, c.value);
  }
  // The default -99 is no row's value, so a result that came from the default can be told from a
  // parsed one.
  EXPECT_DOUBLE_EQ(StrToFloatDefLenient(c.text, -99, fs), c.ok ? c.value : -99);
}

// One minus may stand before or after the number, with a blank in between, but two are refused,
// and brackets do not mean negative. Tabs and line ends are trimmed like blanks. A no-break space
// is not, as it is two bytes in UTF-8 and neither is an ASCII control character or blank. Blanks
// between digits are refused.
INSTANTIATE_TEST_SUITE_P(Cases, ParseFloatLenient,
                         testing::Values(LenientCase{"MinusFirst", "- 1.234,56 \xE2\x82\xAC", true, -1234.56},
                                         LenientCase{"MinusAfter", "1.234,56- \xE2\x82\xAC", true, -1234.56},
                                         LenientCase{"CurrencyFirst", "\xE2\x82\xAC -1.234,56", true, -1234.56},
                                         LenientCase{"Padded", "  12,50 \xE2\x82\xAC ", true, 12.5},
                                         LenientCase{"TrailingMinus", "12-", true, -12},
                                         LenientCase{"TwoMinus", "-1-2", false, 0},
                                         LenientCase{"Brackets", "(12)", false, 0},
                                         LenientCase{"ControlCharsTrimmed", "\t7\r\n", true, 7},
                                         LenientCase{"NoBreakSpaceStays",
                                                     "\xC2\xA0"
                                                     "7",
                                                     false, 0},
                                         LenientCase{"BlankInside", "1 2", false, 0}),
                         [](const auto& row) { return NameOf(row.param.name); });

// ---- booleans ----

TEST(Bool, ParseAndWrite) {
  // Accepted texts are "true" and "false" in any case, and "1" and "0". The whole text must match,
  // so a letter too many, a letter missing or a leading blank fails.
  const struct {
    const char* text;
    bool ok;
    bool value;
  } cases[] = {{"TRUE", true, true}, {"False", true, false},  {"1", true, true},       {"0", true, false},
               {"true", true, true}, {"yes", false, false},   {" true", false, false}, {"2", false, false},
               {"", false, false},   {"truee", false, false}, {"fals", false, false}};
  for (const auto& c : cases) {
    // Starts as the opposite of the expected value, so a parser that returns true without writing
    // is caught.
    bool out = !c.value;
    EXPECT_EQ(TryStrToBool(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, c.value) << c.text;
    }
    EXPECT_EQ(StrToBoolDef(c.text, true), c.ok ? c.value : true) << c.text;
  }
  EXPECT_TRUE(StrToBool("tRuE"));
  // The second argument chooses between words and digits.
  EXPECT_EQ(BoolToStr(true, true), "True");
  EXPECT_EQ(BoolToStr(false, true), "False");
  EXPECT_EQ(BoolToStr(true, false), "1");
  EXPECT_EQ(BoolToStr(false, false), "0");
}

// ---- integer writers ----

TEST(IntWriters, DigitsSignsAndGroups) {
  // The old content is longer than the results, so a writer that appended or left a tail behind
  // would fail.
  std::string out = "previous content that is longer than any number";
  IntToStr(0, &out);
  EXPECT_EQ(out, "0");
  IntToStr(-42, &out);
  EXPECT_EQ(out, "-42");
  // The smallest int64 cannot be negated within its own type, so its digits need a path that
  // avoids overflow.
  IntToStr(std::numeric_limits<int64_t>::min(), &out);
  EXPECT_EQ(out, "-9223372036854775808");
  IntToStr(std::numeric_limits<int64_t>::max(), &out);
  EXPECT_EQ(out, "9223372036854775807");
  UIntToStr(std::numeric_limits<uint64_t>::max(), &out);
  EXPECT_EQ(out, "18446744073709551615");
  IntToStrSep(-1234567, &out, ",");
  EXPECT_EQ(out, "-1,234,567");
  IntToStrSep(999, &out, ",");
  EXPECT_EQ(out, "999");
  // Combines the longest signed value with a separator of two bytes: 19 digits make seven groups,
  // the first with a single digit, and no separator may follow the minus.
  IntToStrSep(std::numeric_limits<int64_t>::min(), &out, "\xC2\xA0");
  EXPECT_EQ(out,
            "-9\xC2\xA0"
            "223\xC2\xA0"
            "372\xC2\xA0"
            "036\xC2\xA0"
            "854\xC2\xA0"
            "775\xC2\xA0"
            "808");
  // Twenty digits and six separators of five characters make 50 characters, far more than the
  // digits alone need.
  UIntToStrSep(std::numeric_limits<uint64_t>::max(), &out, "<sep>");
  EXPECT_EQ(out, "18<sep>446<sep>744<sep>073<sep>709<sep>551<sep>615");
  // Nine digits divide evenly into groups of three, so no separator may appear in front of the
  // first group.
  UIntToStrSep(123456789, &out, "'''");
  EXPECT_EQ(out, "123'''456'''789");
  EXPECT_EQ(IntToStr(-7), "-7");
  EXPECT_EQ(UIntToStr(1000), "1000");
}

TEST(IntWriters, EmptySeparatorIsAnAssertion) {
  std::string out;
  // Both calls name the same assertion line, so the signed and the unsigned writer share this
  // check. The number must follow when code above it in StringConvert.cpp moves.
  EXPECT_EQ(lu_test::AssertionLine([&] { IntToStrSep(1, &out, ""); }),
            "StringConvert.cpp(74): Assertion failed: !ThousandSeparator.empty().");
  EXPECT_EQ(lu_test::AssertionLine([&] { UIntToStrSep(1, &out, ""); }),
            "StringConvert.cpp(74): Assertion failed: !ThousandSeparator.empty().");
}

// ---- FloatToStrSep ----

struct WriteCase {
  const char* name;
  double value;
  // Zeros pad the fraction up to this count. It wins when the maximum is smaller: 1.5 with a
  // minimum of 2 and a maximum of 0 gives "1.50".
  int minDecimals;
  // The value is rounded to this many places, and trailing zeros beyond the minimum are then
  // dropped.
  int maxDecimals;
  const char* decimal;
  const char* thousand;
  const char* expected;
};

class WriteFloat : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteFloat, ExactText) {
  const auto& c = GetParam();
  EXPECT_EQ(FloatToStrSep(c.value, c.minDecimals, c.maxDecimals, c.decimal, c.thousand), c.expected);
}

// Halves round away from zero: 0.125 is exact in binary and gives 0.13, and -0.125 gives -0.13. A
// carry must reach the integer part before grouping, so 999.9999 at two places becomes "1,000". A
// negative number that rounds to zero loses its sign: -0.004 gives "0". 2^62 is still written in
// full, but 2^63, one more than an int64 can hold, switches to exponent notation with 17
// significant digits. There the decimal separator is still replaced, as in
// "1,5000000000000001e+300".
INSTANTIATE_TEST_SUITE_P(
    Cases, WriteFloat,
    testing::Values(
        WriteCase{"Tenth", 0.1, 0, 15, ".", "", "0.1"},
        WriteCase{"Third", 1.0 / 3, 0, 15, ".", "", "0.333333333333333"},
        WriteCase{"MinimumPads", 2.5, 2, 2, ",", ".", "2,50"},
        WriteCase{"Grouped", 1234567.891, 0, 2, ".", ",", "1,234,567.89"},
        WriteCase{"HalfUp", 0.125, 0, 2, ".", "", "0.13"}, WriteCase{"HalfUpNegative", -0.125, 0, 2, ".", "", "-0.13"},
        WriteCase{"CarryToUnit", 0.996, 0, 2, ".", "", "1"},
        WriteCase{"CarryKeepsMinimum", 9.996, 2, 2, ".", "", "10.00"},
        WriteCase{"CarryIntoGroup", 999.9999, 0, 2, ".", ",", "1,000"},
        WriteCase{"NegativeRoundsToZero", -0.004, 0, 2, ".", "", "0"},
        WriteCase{"NegativeRoundsToZeroMinimum", -0.004, 2, 2, ".", "", "0.00"},
        WriteCase{"NegativeRoundsAway", -0.006, 0, 2, ".", "", "-0.01"},
        WriteCase{"TinyFractionDropped", 1.0001, 0, 2, ".", "", "1"},
        WriteCase{"LeadingFractionZeros", 1.05, 0, 2, ".", "", "1.05"}, WriteCase{"Huge", 1e19, 0, 2, ",", "", "1e+19"},
        WriteCase{"HugeWithSeparator", 1.5e300, 0, 2, ",", "", "1,5000000000000001e+300"},
        WriteCase{"NegativeZero", -0.0, 0, 2, ".", "", "0"}, WriteCase{"Zero", 0.0, 3, 3, ".", "", "0.000"},
        WriteCase{"Seconds", 12.3456, 3, 3, ".", "", "12.346"}, WriteCase{"Integer", -12345, 0, 15, ".", "", "-12345"},
        WriteCase{"IntegerGrouped", -12345, 0, 15, ".", "\xC2\xA0",
                  "-12\xC2\xA0"
                  "345"},
        WriteCase{"BelowThousandUngrouped", 999.5, 0, 1, ".", ",", "999.5"},
        WriteCase{"MaxBelowMin", 1.5, 2, 0, ".", "", "1.50"}, WriteCase{"NoDecimals", 2.5, 0, 0, ".", "", "3"},
        WriteCase{"LargeFixed", 4611686018427387904.0, 0, 0, ".", "", "4611686018427387904"},
        WriteCase{"TwoToThe63IsGeneral", 9223372036854775808.0, 0, 0, ".", "", "9.2233720368547758e+18"},
        WriteCase{"Infinite", std::numeric_limits<double>::infinity(), 0, 2, ".", "", "inf"},
        WriteCase{"NegativeInfinite", -std::numeric_limits<double>::infinity(), 0, 2, ".", "", "-inf"},
        WriteCase{"NotANumber", std::numeric_limits<double>::quiet_NaN(), 0, 2, ".", "", "nan"},
        WriteCase{"NegativeNotANumber", -std::numeric_limits<double>::quiet_NaN(), 0, 2, ".", "", "-nan"},
        WriteCase{"MultiByteDecimal", 0.5, 0, 2, "\xC2\xB7", "",
                  "0\xC2\xB7"
                  "5"}),
    [](const auto& row) { return NameOf(row.param.name); });

// The legacy settings group with a point and use a decimal comma; the standard settings write a
// decimal point and no groups.
TEST(WriteFloat, SettingsForm) {
  EXPECT_EQ(FloatToStrF(1234.5, LegacyFormatSettings, 2, 2), "1.234,50");
  EXPECT_EQ(FloatToStrF(1234.5, StandardFormatSettings, 0, 15), "1234.5");
}

// 10^40 is far beyond a 64-bit integer, so a fraction scaled by it could not be held in one. The
// text must still come out as for a small maximum.
TEST(WriteFloat, ExtremeMaximumDoesNotOverflow) { EXPECT_EQ(FloatToStrSep(0.5, 0, 40, ".", ""), "0.5"); }

// ---- FormatCurrency ----

struct CurrencyCase {
  const char* name;
  TCurrencyFormat format;
  const char* positive;
  const char* negative;
};

class CurrencyLayout : public testing::TestWithParam<CurrencyCase> {};

TEST_P(CurrencyLayout, ComposesSignValueAndCurrency) {
  const auto& c = GetParam();
  // The number text "1,234.50" is the same in all rows, so a failure points at the placing of
  // sign, brackets and currency.
  EXPECT_EQ(FormatCurrency(1234.5, "$", c.format, 2, ".", ",", false), c.positive);
  EXPECT_EQ(FormatCurrency(-1234.5, "$", c.format, 2, ".", ",", false), c.negative);
}

// A layout decides where the minus goes: before the currency "-$1,234.50", between currency and
// number "$-1,234.50", or at the end "$1,234.50-". Bracket layouts put parentheses around negative
// amounts instead. In a positive amount the sign is left out and nothing takes its place, while
// the blank between currency and number stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, CurrencyLayout,
    testing::Values(CurrencyCase{"StringMinusVal", cfStringMinusVal, "$1,234.50", "$-1,234.50"},
                    CurrencyCase{"MinusValString", cfMinusValString, "1,234.50$", "-1,234.50$"},
                    CurrencyCase{"StringSpaceMinusVal", cfStringSpaceMinusVal, "$ 1,234.50", "$ -1,234.50"},
                    CurrencyCase{"MinusValSpaceString", cfMinusValSpaceString, "1,234.50 $", "-1,234.50 $"},
                    CurrencyCase{"BracketsStringVal", cfBracketsStringVal, "1,234.50", "(1,234.50)"},
                    CurrencyCase{"MinusStringVal", cfMinusStringVal, "$1,234.50", "-$1,234.50"},
                    CurrencyCase{"StringValMinus", cfStringValMinus, "$1,234.50", "$1,234.50-"},
                    CurrencyCase{"BracketsValString", cfBracketsValString, "1,234.50$", "(1,234.50$)"},
                    CurrencyCase{"ValMinusString", cfValMinusString, "1,234.50$", "1,234.50-$"},
                    CurrencyCase{"ValStringMinus", cfValStringMinus, "1,234.50$", "1,234.50$-"},
                    CurrencyCase{"MinusStringSpaceVal", cfMinusStringSpaceVal, "$ 1,234.50", "-$ 1,234.50"},
                    CurrencyCase{"ValSpaceStringMinus", cfValSpaceStringMinus, "1,234.50 $", "1,234.50 $-"},
                    CurrencyCase{"StringSpaceValMinus", cfStringSpaceValMinus, "$ 1,234.50", "$ 1,234.50-"},
                    CurrencyCase{"ValMinusSpaceString", cfValMinusSpaceString, "1,234.50 $", "1,234.50- $"},
                    CurrencyCase{"BracketsStringSpaceVal", cfBracketsStringSpaceVal, "$ 1,234.50", "($ 1,234.50)"},
                    CurrencyCase{"BracketsValSpaceString", cfBracketsValSpaceString, "1,234.50 $", "(1,234.50 $)"}),
    [](const auto& row) { return NameOf(row.param.name); });

TEST(Currency, PlusSignOnlyForVisibleAmounts) {
  // The plus goes where this layout puts the minus, between currency and number.
  EXPECT_EQ(FormatCurrency(1234.5, "$", cfStringMinusVal, 2, ".", ",", true), "$+1,234.50");
  // 0.001 shows as 0.00 at two decimals, and a zero amount gets no plus.
  EXPECT_EQ(FormatCurrency(0.001, "$", cfStringMinusVal, 2, ".", ",", true), "$0.00");
  EXPECT_EQ(FormatCurrency(-0.001, "$", cfStringMinusVal, 2, ".", ",", true), "$-0.00")
      << "a negative amount keeps its sign even when it shows as zero";
  EXPECT_EQ(FormatCurrency(5, "$", cfBracketsValSpaceString, 0, ".", "", true), "5 $")
      << "bracket layouts never show a sign";
}

TEST(Currency, LayoutOutsideTableIsAnAssertion) {
  testing::internal::CaptureStderr();
  // The cast makes a layout number for which the function has no case, which the compiler would
  // otherwise not let pass.
  const std::string report =
      lu_test::ErrorText([] { FormatCurrency(1, "$", static_cast<TCurrencyFormat>(16), 2, ".", ",", false); });
  testing::internal::GetCapturedStderr();
  // Searching backwards from position 0 can match only at the start, so this is a test for a
  // prefix, and whatever follows the message is ignored.
  EXPECT_EQ(report.rfind("StringConvert.cpp(358): Assertion failed: false.\n\nUnsupported format.", 0), 0u) << report;
}

// ---- IntToHex ----

TEST(IntToHex, FixedDigitCount) {
  // The second argument is the exact number of digits: short values are padded with zeros, and
  // long ones keep their lowest digits.
  EXPECT_EQ(IntToHex(0, 8), "00000000");
  EXPECT_EQ(IntToHex(0xABCDEF12u, 8), "ABCDEF12");
  EXPECT_EQ(IntToHex(0x123456789ABCDEF0ull, 16), "123456789ABCDEF0");
  EXPECT_EQ(IntToHex(0x123456789ABCDEF0ull, 4), "DEF0") << "higher digits are dropped";
  EXPECT_EQ(IntToHex(0xFFFFFFFFFFFFFFFFull, 16), "FFFFFFFFFFFFFFFF");
  // One digit keeps the lowest four bits, so 0x1F gives F; with a count of zero nothing is
  // written.
  EXPECT_EQ(IntToHex(0x1F, 1), "F");
  EXPECT_EQ(IntToHex(0x1F, 0), "");
}

}  // namespace
