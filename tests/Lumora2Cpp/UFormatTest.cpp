/*
 * Checks a printf-like Format by the exact text or error message it yields. F turns a FormatError
 * into ordinary text, so refused patterns and written ones are compared in the same way. A table
 * of patterns, arguments and results drives most of the cases under the standard settings.
 * Separate tests cover custom separators and money, pointers, and the conversion of an argument to
 * an integer.
 */
#include "UFormat.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace DudizezAzevoz {
namespace {

using Args = std::vector<TFormatArg>;

// Tests that leave out the settings run with StandardFormatSettings, under which %f writes two
// decimals after a point: 2.5 becomes "2.50".
std::string F(std::string_view pattern, const Args& args, const TFormatSettings& s = StandardFormatSettings) {
  try {
    // Only FormatError is caught below. Another exception type escapes and fails the test, so a
    // row that expects an error also fixes the type thrown.
    return Format(pattern, args, s);
  } catch (const Format::FormatError& e) {
    return std::string("error: ") + e.what();
  }
}

struct FormatCase {
  // Becomes part of the gtest test name, so it must be unique in the table and use only letters,
  // digits and underscores.
  const char* name;
  // Flags may stand before or after the width and even after the precision: "%5-d|" writes 1 as "1
  // |". A star drops digits read before it, while digits after it extend its value: "%*5d" with a
  // star value of 1 gives width 15.
  std::string pattern;
  // A star takes its argument ahead of the value, so "%*d" needs the width first and then the
  // number. An index moves the reading place for later specifiers too: "%1:4s|%s" writes argument
  // 1 and then argument 2.
  Args args;
  // A std::string rather than a literal, because long results are built: WidestWidth expects 4095
  // blanks followed by "1".
  std::string expected;
};

class FormatTable : public testing::TestWithParam<FormatCase> {};

// Passes no settings, so a row that depends on other separators or on money needs a test of its
// own.
TEST_P(FormatTable, Writes) { EXPECT_EQ(F(GetParam().pattern, GetParam().args), GetParam().expected); }

// The rows fix several limits. Width and precision may reach 4096; 4097 is an error, even where %d
// ignores the precision. Fixed notation stops at 18 decimals, so "%.40f" writes 18, while "%.20e"
// writes all 20. %x takes its digit count from the argument type: 255 gives 8 digits as Int and 16
// as Int64. A positive half rounds up, so 2.25 with one decimal gives 2.3 and "%.f" turns 2.5 into
// 3. A missing argument and a bad specifier share one message, while a wrong argument type has
// another.
const FormatCase Cases[] = {
    {"PercentIgnoresWidth", "a%5%b", {}, "a%b"},
    {"ZeroPadded", "%06d", {TFormatArg::Int(42)}, "000042"},
    {"ZeroPaddedNegative", "%06d", {TFormatArg::Int(-42)}, "-00042"},
    {"ZeroPaddedPlus", "%+06d", {TFormatArg::Int(42)}, "+00042"},
    {"LeftJustified", "%-5d|", {TFormatArg::Int(42)}, "42   |"},
    {"RightJustified", "%5s|", {TFormatArg::String("ab")}, "   ab|"},
    {"TooLongForWidth", "%2d", {TFormatArg::Int(12345)}, "12345"},
    {"Plus", "%+d %+d", {TFormatArg::Int(42), TFormatArg::Int(-42)}, "+42 -42"},
    {"StarWidth", "%*d", {TFormatArg::Int(5), TFormatArg::Int(42)}, "   42"},
    {"StarWidthWithoutValue", "%*d", {TFormatArg::Int(5)}, "error: invalid format string"},
    {"StarFromDouble", "%*d", {TFormatArg::Double(5), TFormatArg::Int(42)}, "error: invalid variant type"},
    {"StarPrecision", "%.*f", {TFormatArg::Int(3), TFormatArg::Double(2.5)}, "2.500"},
    {"ZeroFlagStarWidth", "%0*d", {TFormatArg::Int(10), TFormatArg::Int(12345)}, "0000012345"},
    {"ZeroFlagStarWidthNegative", "%0*d", {TFormatArg::Int(6), TFormatArg::Int(-42)}, "-00042"},
    {"ZeroFlagStarWidthEmptyPrecision", "%0*.d", {TFormatArg::Int(10), TFormatArg::Int(12345)}, "0000012345"},
    {"ZeroFlagStarWidthStarPrecision",
     "%0*.*d",
     {TFormatArg::Int(10), TFormatArg::Int(8), TFormatArg::Int(12345)},
     "0000012345"},
    {"ZeroFlagStarWidthOfInt64", "%0*d", {TFormatArg::Int64(4), TFormatArg::Int64(7)}, "0007"},
    {"ZeroFlagStarWidthLeftJustified", "%-0*d|", {TFormatArg::Int(4), TFormatArg::Int(7)}, "7   |"},
    {"ZeroFlagStarWidthAfterIndex", "%1:0*d", {TFormatArg::Int(9), TFormatArg::Int(5), TFormatArg::Int(7)}, "00007"},
    {"ZeroFlagStarWidthWithoutValue", "%0*d", {TFormatArg::Int(5)}, "error: invalid format string"},
    {"ZeroFlagStarWidthFromDouble",
     "%0*d",
     {TFormatArg::Double(5), TFormatArg::Int(42)},
     "error: invalid variant type"},
    {"StarReplacesWidthDigits", "%05*d", {TFormatArg::Int(5), TFormatArg::Int(42)}, "00042"},
    {"StarReplacesPrecisionDigits", "%.0*f", {TFormatArg::Int(1), TFormatArg::Double(1)}, "1.0"},
    {"Indexes", "%1:s%0:s", {TFormatArg::String("A"), TFormatArg::String("B")}, "BA"},
    {"IndexThenWidth",
     "%1:4s|%s",
     {TFormatArg::String("A"), TFormatArg::String("B"), TFormatArg::String("C")},
     "   B|C"},
    {"IndexZeroDoesNotPad", "%0:3d|%0:03d", {TFormatArg::Int(7)}, "  7|007"},
    {"IndexBeyondArguments", "%2:s", {TFormatArg::String("A")}, "error: invalid format string"},
    {"Hex32", "%x", {TFormatArg::Int(255)}, "000000FF"},
    {"Hex32Negative", "%x", {TFormatArg::Int(-1)}, "FFFFFFFF"},
    {"Hex64", "%x", {TFormatArg::Int64(255)}, "00000000000000FF"},
    {"HexUnsigned", "%x", {TFormatArg::UInt64(UINT64_MAX)}, "FFFFFFFFFFFFFFFF"},
    {"Unsigned", "%u", {TFormatArg::Int64(-7)}, "-7"},
    {"Int64", "%d", {TFormatArg::Int64(INT64_MIN)}, "-9223372036854775808"},
    {"DecimalOfDouble", "%d", {TFormatArg::Double(1.5)}, "error: invalid variant type"},
    {"TextOfInteger", "%s", {TFormatArg::Int(1)}, "error: invalid variant type"},
    {"Char", "[%s]", {TFormatArg::Char('x')}, "[x]"},
    {"FixedDefault", "%f", {TFormatArg::Double(2.5)}, "2.50"},
    {"FixedOfInteger", "%.1f", {TFormatArg::Int(3)}, "3.0"},
    {"FixedOfText", "%f", {TFormatArg::String("1")}, "error: invalid variant type"},
    {"General", "%g", {TFormatArg::Double(0.1)}, "0.1"},
    {"GeneralPrecision", "%.3g", {TFormatArg::Double(2.0 / 3)}, "0.667"},
    {"Scientific", "%e", {TFormatArg::Double(12345.678)}, "1.234568e+04"},
    {"ScientificPrecision", "%.2e", {TFormatArg::Double(0.000123)}, "1.23e-04"},
    {"PointerOfInteger", "%p", {TFormatArg::Int(1)}, "error: invalid variant type"},
    {"MissingArgument", "%d", {}, "error: invalid format string"},
    {"UnknownType", "%y", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"UpperCaseType", "%D", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"EndsInsideSpecifier", "abc%5", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"HugePrecisionIsBounded", "%.40f", {TFormatArg::Double(0.5)}, "0.500000000000000000"},
    {"ScientificAtTheDecimalCap", "%.18e", {TFormatArg::Double(1.0)}, "1.000000000000000000e+00"},
    {"ScientificBeyondTheDecimalCap", "%.20e", {TFormatArg::Double(1.5)}, "1.50000000000000000000e+00"},
    {"ScientificHugePrecision", "%.20000000e", {TFormatArg::Double(1.0)}, "error: invalid format string"},
    {"ScientificStarPrecisionBeyondCap",
     "%.*e",
     {TFormatArg::Int(19), TFormatArg::Double(1.0)},
     "1.0000000000000000000e+00"},
    {"WidestWidth", "%4096d", {TFormatArg::Int(1)}, std::string(4095, ' ').append("1")},
    {"WidthAboveBound", "%4097d", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"HugeWidth", "%999999999d", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"WidthOfInt32Max", "%2147483647d", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"OverlongDigitRun", "%99999999999999999999999d", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"StarWidthFromHugeInt64",
     "%*d",
     {TFormatArg::Int64(INT64_MAX), TFormatArg::Int(1)},
     "error: invalid format string"},
    {"PrecisionAboveBound", "%.4097f", {TFormatArg::Double(1)}, "error: invalid format string"},
    {"IgnoredPrecisionAboveBound", "%.999999999d", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"DigitAfterStarWidth", "%*5d|", {TFormatArg::Int(1), TFormatArg::Int(7)}, std::string(14, ' ').append("7|")},
    {"DigitAfterStarPrecision", "%.*5f", {TFormatArg::Int(1), TFormatArg::Double(1)}, "1.000000000000000"},
    {"FlagAfterWidth", "%5-d|", {TFormatArg::Int(1)}, "1    |"},
    {"PlusBeforeMinus", "%+-5d|", {TFormatArg::Int(1)}, "+1   |"},
    {"FlagAfterPrecision", "%6.1-+f|", {TFormatArg::Double(2.25)}, "+2.3  |"},
    {"ZeroPaddingAfterFlag", "%+05d", {TFormatArg::Int(7)}, "+0007"},
    {"RepeatedFlag", "%--5d|", {TFormatArg::Int(1)}, "1    |"},
    {"SecondPointRestartsPrecision", "%5.2.3f", {TFormatArg::Double(1)}, "1.000"},
    {"SecondIndexWins", "%0:1:s", {TFormatArg::String("A"), TFormatArg::String("B")}, "B"},
    {"IndexAfterFlag", "%-1:3s|", {TFormatArg::String("A"), TFormatArg::String("B")}, "B  |"},
    {"IndexAfterPrecision", "%.1:s", {TFormatArg::String("A"), TFormatArg::String("B")}, "B"},
    {"EmptyIndexIsTheFirst", "%s%:s", {TFormatArg::String("A")}, "AA"},
    {"ForeignByteInSpecifier", "%5 d", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"WidthAboveBoundAfterFlag", "%4097-d", {TFormatArg::Int(1)}, "error: invalid format string"},
    {"DigitsAfterHugeStarWidth", "%*9d", {TFormatArg::Int64(INT64_MAX), TFormatArg::Int(1)}, "error: invalid format string"},
    {"StarIndex", "%*:s", {TFormatArg::String("A"), TFormatArg::Int(0)}, "error: invalid variant type"},
    {"StarIndexThenText", "%*:s", {TFormatArg::Int(2), TFormatArg::String("A"), TFormatArg::String("B")}, "B"},
    {"AllFieldsInOrder", "%1:-+6.1f|", {TFormatArg::Double(9), TFormatArg::Double(2.25)}, "+2.3  |"},
    {"PointWithoutDigits", "%.f", {TFormatArg::Double(2.5)}, "3"},
};

// The lambda names each test after its row, so a failure reads
// Format/FormatTable.Writes/ZeroPadded instead of ending in a bare number.
INSTANTIATE_TEST_SUITE_P(Format, FormatTable, testing::ValuesIn(Cases),
                         [](const testing::TestParamInfo<FormatCase>& row) { return row.param.name; });

TEST(Format, SettingsGiveSeparatorsAndMoney) {
  TFormatSettings s;
  s.DecimalSeparator() = ",";
  s.ThousandSeparator = ".";
  s.CurrencyString = "$";
  // This layout puts the sign between the currency string and the digits, as the "$-3" and
  // "$+1.234,50" results below show.
  s.CurrencyFormat = cfStringMinusVal;
  s.CurrencyDecimals = 2;
  EXPECT_EQ(F("%f", {TFormatArg::Double(2.5)}, s), "2,50");
  // Scientific notation keeps the point although DecimalSeparator is a comma; %f, %n and %m follow
  // the setting.
  EXPECT_EQ(F("%e", {TFormatArg::Double(2.5)}, s), "2.500000e+00");
  // %n groups the digits in threes and rounds to two decimals here, so .891 ends as ,89.
  EXPECT_EQ(F("%n", {TFormatArg::Double(1234567.891)}, s), "1.234.567,89");
  EXPECT_EQ(F("%m", {TFormatArg::Double(1234.5)}, s), "$1.234,50");
  EXPECT_EQ(F("%+m", {TFormatArg::Double(1234.5)}, s), "$+1.234,50");
  // A precision in the pattern overrides CurrencyDecimals: .0 drops both the decimals and the
  // separator.
  EXPECT_EQ(F("%.0m", {TFormatArg::Double(-3)}, s), "$-3");
  // The width counts the currency string as well: "$1,00" has five characters, so five blanks fill
  // it up to ten.
  EXPECT_EQ(F("%10m|", {TFormatArg::Double(1)}, s), "     $1,00|");
}

TEST(Format, PointerAsSixteenHexDigits) {
  // The address is made up and must not be dereferenced; only its numeric value matters.
  const void* p = reinterpret_cast<const void*>(uintptr_t{0xABCDEF});
  // The six significant digits are padded with ten zeros, without a 0x prefix.
  EXPECT_EQ(F("%p", {TFormatArg::Pointer(p)}), "0000000000ABCDEF");
}

TEST(Format, VariantToInteger) {
  EXPECT_EQ(VariantToInteger(TFormatArg::Int(-3)), -3);
  // The largest unsigned value has all 64 bits set, which reads as -1 in a signed integer. Values
  // above INT64_MAX are therefore wrapped, not refused.
  EXPECT_EQ(VariantToInteger(TFormatArg::UInt64(UINT64_MAX)), -1);
  // A character is not converted to its code; it is refused with the same exception type that
  // Format throws.
  EXPECT_THROW(VariantToInteger(TFormatArg::Char('a')), Format::FormatError);
}

}  // namespace
}  // namespace DudizezAzevoz
