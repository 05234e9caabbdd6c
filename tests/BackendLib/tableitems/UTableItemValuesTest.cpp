/*
 * Checks how table items turn values into texts and numbers, and how they work with value indexes.
 * The first half runs case tables by data type for parsing, writing and range tests, with parsing
 * and writing done under two sets of format settings. The second half mostly calls item methods on
 * TValuesItem, a small item whose values and records the tests fill in directly. A value index of
 * zero or above is a position in the item's list of values, and a negative one stands for a
 * special value. Tests that expect an assertion capture stderr around the failing call and end the
 * capture before the next one.
 */
#include "SysUtils.h"
#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/tableitems/TableItemTesting.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "storage/arrays/UDataRecord.h"
#include "tableitems/UTableItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::TItemWorld;
using lu_test::tableitems::TTestTable;
using testing::HasSubstr;

// Settings with a comma as decimal and a point as thousand separator, days first.
TFormatSettings CommaSettings() {
  TFormatSettings s = StandardFormatSettings;
  s.DecimalSeparator() = ",";
  s.ThousandSeparator = ".";
  s.DateFormat = "dd-mm-yyyy";
  s.CurrencyString = "EUR";
  return s;
}

// Functions rather than objects, so that the case tables can hold a pointer and the settings are
// read when a test runs, not while the tables are built. Comma makes its changed copy on the first
// call and keeps it.
const TFormatSettings& Standard() { return StandardFormatSettings; }
const TFormatSettings& Comma() {
  static const TFormatSettings settings = CommaSettings();
  return settings;
}

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// One text to parse. The name becomes part of the test's name, so it must be unique in its table
// and made of letters and digits. For a text that does not parse, the integer cases expect 8 and
// not 7.5, since the default is rounded too.
struct TParseCase {
  const char* name;
  TAttributeDataTypeDef type;
  const TFormatSettings& (*settings)();
  const char* text;
  bool valid;
  double value;  // the number, or the default 7.5 when the text does not parse
};

class ValueTextParse : public testing::TestWithParam<TParseCase> {};

// Both functions get the same text because they have to agree. The number alone does not tell
// whether the text was read, as the default could also be a real value.
TEST_P(ValueTextParse, GivesTheNumberOrTheDefault) {
  const TParseCase& c = GetParam();
  EXPECT_EQ(IsValidValueStringForDataType(c.type, c.text, c.settings()), c.valid);
  const double value = StringToDoubleForDataType(c.type, c.text, 7.5, c.settings());
  EXPECT_NEAR(value, c.value, 1e-9) << c.text;
}

// Dates are day numbers with the time as fraction: 2020-01-02 is 43832, noon adds 0.5, and 24:00
// as a time is a whole day, 1.0. Settings decide what is valid: 12.25 is a double under the
// standard ones and is refused where the comma is the decimal separator. The text 1,234 is no
// standard integer, so the default 7.5 comes back as 8. Percentages keep their number: 12.5% is
// 12.5, not 0.125.
INSTANTIATE_TEST_SUITE_P(
    ByDataType, ValueTextParse,
    testing::Values(TParseCase{"StringNeverParses", adtString, Standard, "12", false, 7.5},
                    TParseCase{"SpecialValueNeverParses", adtSpecialValue, Standard, "12", false, 7.5},
                    TParseCase{"Integer", adtInteger, Standard, "-1234", true, -1234},
                    TParseCase{"IntegerWithThousandSeparator", adtInteger, Comma, "1.234", true, 1234},
                    TParseCase{"IntegerSeparatorNotInStandard", adtInteger, Standard, "1,234", false, 8},
                    TParseCase{"IntegerDecimalPointGivesRoundedDefault", adtInteger, Standard, "12.5", false, 8},
                    TParseCase{"Double", adtDouble, Standard, "12.25", true, 12.25},
                    TParseCase{"DoubleExponent", adtDouble, Standard, "1.5e3", true, 1500},
                    TParseCase{"DoubleLocaleSeparators", adtDouble, Comma, "1.234,5", true, 1234.5},
                    TParseCase{"DoubleStandardTextUnderCommaSettings", adtDouble, Comma, "12.25", false, 7.5},
                    TParseCase{"DoubleWord", adtDouble, Standard, "twelve", false, 7.5},
                    TParseCase{"Date", adtDate, Standard, "2020-01-02", true, 43832},
                    TParseCase{"DateLocaleOrder", adtDate, Comma, "02-01-2020", true, 43832},
                    TParseCase{"DateInvalid", adtDate, Standard, "2020-13-45", false, 7.5},
                    TParseCase{"DateTime", adtDateTime, Standard, "2020-01-02 12:00", true, 43832.5},
                    TParseCase{"TimeEndOfDay", adtTime, Standard, "24:00", true, 1.0},
                    TParseCase{"TimeEndOfDayHours", adtTime, Standard, "24", true, 1.0},
                    TParseCase{"TimeEndOfDaySeconds", adtTime, Standard, "24:00:00", true, 1.0},
                    TParseCase{"TimeNoon", adtTime, Standard, "12:00", true, 0.5},
                    TParseCase{"TimeEndOfDayWithMilliseconds", adtTime, Standard, "24:00:00.000", false, 7.5},
                    TParseCase{"Duration", adtDuration, Standard, "2 days, 12:00:00", true, 2.5},
                    TParseCase{"DurationWord", adtDuration, Standard, "long", false, 7.5},
                    TParseCase{"Currency", adtCurrency, Standard, "$ -12.50", true, -12.5},
                    TParseCase{"CurrencyLocale", adtCurrency, Comma, "-1.234,50 EUR", true, -1234.5},
                    TParseCase{"CurrencyTwoMinus", adtCurrency, Standard, "--12", false, 7.5},
                    TParseCase{"PercentageNotScaled", adtPercentage, Standard, "12.5%", true, 12.5},
                    TParseCase{"PercentageWithoutSign", adtPercentage, Standard, "12.5", true, 12.5},
                    TParseCase{"PercentageLocale", adtPercentage, Comma, "12,5%", true, 12.5},
                    TParseCase{"BooleanCapitals", adtBoolean, Standard, "TRUE", true, 1},
                    TParseCase{"BooleanZero", adtBoolean, Standard, "0", true, 0},
                    TParseCase{"BooleanWord", adtBoolean, Standard, "yes", false, 7.5}),
    [](const testing::TestParamInfo<TParseCase>& row) { return std::string(row.param.name); });

// One number to write. The thousands flag asks for grouping: under the comma settings the integer
// 1234567 becomes 1.234.567 with it and stays 1234567 without.
struct TWriteCase {
  const char* name;
  TAttributeDataTypeDef type;
  const TFormatSettings& (*settings)();
  double value;
  bool thousands;
  const char* text;
};

class ValueTextWrite : public testing::TestWithParam<TWriteCase> {};

TEST_P(ValueTextWrite, WritesTheText) {
  const TWriteCase& c = GetParam();
  EXPECT_EQ(DoubleToStringForDataType(c.type, c.value, c.settings(), c.thousands), c.text);
}

// Halves round away from zero, 2.5 to 3 and -2.5 to -3. 1e19 is above the largest signed 64-bit
// integer, about 9.22e18, so it is written as 1e+19; NaN and infinity have no integer form either
// and come out as words. 0.9999999999999 of a day is less than a microsecond short of midnight and
// gives 24:00:00. 1e-13 is written as False although it is not exactly zero.
INSTANTIATE_TEST_SUITE_P(
    ByDataType, ValueTextWrite,
    testing::Values(TWriteCase{"StringIsEmpty", adtString, Standard, 12, false, ""},
                    TWriteCase{"IntegerRoundsHalfAwayFromZero", adtInteger, Standard, 2.5, false, "3"},
                    TWriteCase{"IntegerNegativeHalf", adtInteger, Standard, -2.5, false, "-3"},
                    TWriteCase{"IntegerThousands", adtInteger, Comma, 1234567, true, "1.234.567"},
                    TWriteCase{"IntegerNoThousandsUnasked", adtInteger, Comma, 1234567, false, "1234567"},
                    TWriteCase{"IntegerLargest", adtInteger, Standard, 9007199254740992.0, false, "9007199254740992"},
                    TWriteCase{"IntegerBeyond64BitsKeepsItsNumber", adtInteger, Standard, 1e19, false, "1e+19"},
                    TWriteCase{"IntegerNaN", adtInteger, Standard, NaN, false, "nan"},
                    TWriteCase{"IntegerInfinity", adtInteger, Standard, -Infinity, false, "-inf"},
                    TWriteCase{"DoubleSixDecimals", adtDouble, Standard, 1.0 / 3, false, "0.333333"},
                    TWriteCase{"DoubleLocale", adtDouble, Comma, 1234.5, true, "1.234,5"},
                    TWriteCase{"Date", adtDate, Standard, 43832, false, "2020-01-02"},
                    TWriteCase{"DateLocale", adtDate, Comma, 43832, false, "02-01-2020"},
                    TWriteCase{"TimeEndOfDay", adtTime, Standard, 1.0, false, "24:00:00"},
                    TWriteCase{"TimeAlmostEndOfDay", adtTime, Standard, 0.9999999999999, false, "24:00:00"},
                    TWriteCase{"DateTime", adtDateTime, Standard, 43832.5, false, "2020-01-02 12:00:00"},
                    TWriteCase{"Time", adtTime, Standard, 0.5, false, "12:00:00"},
                    TWriteCase{"Duration", adtDuration, Standard, 2.5, false, "2 days, 12:00:00"},
                    TWriteCase{"CurrencyThousands", adtCurrency, Comma, -1234.5, true, "EUR -1.234,50"},
                    TWriteCase{"CurrencyNoThousandsUnasked", adtCurrency, Comma, 1234.5, false, "EUR 1234,50"},
                    TWriteCase{"SpecialValueIsEmpty", adtSpecialValue, Standard, 12, false, ""},
                    TWriteCase{"PercentageKeepsNumber", adtPercentage, Standard, 12.5, false, "12.5%"},
                    TWriteCase{"BooleanTinyIsFalse", adtBoolean, Standard, 1e-13, false, "False"},
                    TWriteCase{"BooleanHalfIsTrue", adtBoolean, Standard, 0.5, false, "True"}),
    [](const testing::TestParamInfo<TWriteCase>& row) { return std::string(row.param.name); });

TEST(ValueText, RetiredTypesAreBrokenInvariants) {
  for (TAttributeDataTypeDef type : {adtDeprecated0, adtDeprecated1, adtUnknown}) {
    // Keeps what the failing calls print out of the test output. Google Test allows one capture of
    // stderr at a time, so it has to end within the same pass of the loop.
    testing::internal::CaptureStderr();
    EXPECT_THAT(ErrorText<lu::AssertionFailure>([&] { StringToDoubleForDataType(type, "1", 0, Standard()); }),
                HasSubstr("Assertion failed: false."));
    EXPECT_THAT(ErrorText<lu::AssertionFailure>([&] { DoubleToStringForDataType(type, 1, Standard(), false); }),
                HasSubstr("Assertion failed: false."));
    testing::internal::GetCapturedStderr();
  }
  // Codes past the last type are neither.
  const auto beyond = static_cast<TAttributeDataTypeDef>(20);
  // Gives 0 and not the default 5 passed in, unlike a text that does not parse for a known type.
  EXPECT_EQ(StringToDoubleForDataType(beyond, "1", 5, Standard()), 0);
  EXPECT_FALSE(IsValidValueStringForDataType(beyond, "1", Standard()));
  EXPECT_EQ(DoubleToStringForDataType(beyond, 1, Standard(), false), "");
}

// The text is converted in place and the result tells whether that succeeded. A text that cannot
// be read stays as it was, so a caller that gets false still holds the old text.
TEST(ValueText, ConvertBetweenFormatSettings) {
  std::string date = "2020-01-02";
  EXPECT_TRUE(ConvertValueString(adtDate, date, Standard(), Comma()));
  EXPECT_EQ(date, "02-01-2020");
  std::string number = "1234.5";
  EXPECT_TRUE(ConvertValueString(adtDouble, number, Standard(), Comma()));
  // Stored texts never carry thousand separators.
  EXPECT_EQ(number, "1234,5");
  std::string invalid = "2020-13-45";
  EXPECT_FALSE(ConvertValueString(adtDate, invalid, Standard(), Comma()));
  EXPECT_EQ(invalid, "2020-13-45");
  std::string text = "any text";
  EXPECT_TRUE(ConvertValueString(adtString, text, Standard(), Comma()));
  EXPECT_EQ(text, "any text");
  // This text is no number, yet it passes unchanged for a double and counts as converted.
  std::string cluster = "LU_N_u_l_l_Cluster_#10";
  EXPECT_TRUE(ConvertValueString(adtDouble, cluster, Standard(), Comma()));
  EXPECT_EQ(cluster, "LU_N_u_l_l_Cluster_#10");
  std::string unknown = "1";
  testing::internal::CaptureStderr();
  EXPECT_THAT(
      ErrorText<lu::AssertionFailure>([&] { ConvertValueString(adtUnknown, unknown, Standard(), Comma()); }),
      HasSubstr("Assertion failed: AType != adtUnknown.\n\nInput attribute type should be known while loading maps."));
  testing::internal::GetCapturedStderr();
  // With a null first argument the text is left alone, where a conversion as a double would give
  // 12,5.
  std::string same = "12.5";
  EXPECT_TRUE(ConvertValueStringForControl(nullptr, same, Standard(), Comma()));
  EXPECT_EQ(same, "12.5");
}

// One value with its bounds, all as texts; an empty bound is open on that side.
struct TRangeCase {
  const char* name;
  TAttributeDataTypeDef type;
  const char* value;
  const char* low;
  const char* high;
  bool lowExclusive;
  bool highExclusive;
  bool inRange;
};

class ValueTextRange : public testing::TestWithParam<TRangeCase> {};

TEST_P(ValueTextRange, TestsTheValueAgainstTheBounds) {
  const TRangeCase& c = GetParam();
  EXPECT_EQ(ValueStringInRangeForDataType(c.type, c.value, c.low, c.high, c.lowExclusive, c.highExclusive, false),
            c.inRange);
}

// An exclusive bound leaves out the bound itself: 2.5 against a high of 2.5 is inside when
// inclusive and outside when exclusive. Integers are truncated first, so 10.9 passes a high of 10.
// 1e30 is beyond 64 bits and still has to compare as a large number: inside an open high, outside
// a high of 10. NaN and texts that do not read as their type are outside even with both bounds
// open. Strings ignore case, so B equals b and an exclusive low of b leaves it out.
INSTANTIATE_TEST_SUITE_P(
    ByDataType, ValueTextRange,
    testing::Values(TRangeCase{"StringInside", adtString, "b", "a", "c", false, false, true},
                    TRangeCase{"StringCaseBlind", adtString, "B", "b", "", true, false, false},
                    TRangeCase{"IntegerInside", adtInteger, "5", "1", "10", false, false, true},
                    TRangeCase{"IntegerOpenBounds", adtInteger, "-5", "", "", false, false, true},
                    TRangeCase{"IntegerTruncates", adtInteger, "10.9", "", "10", false, false, true},
                    TRangeCase{"IntegerAbove64BitsAgainstOpenHigh", adtInteger, "1e30", "0", "", false, false, true},
                    TRangeCase{"IntegerAbove64BitsAgainstHigh", adtInteger, "1e30", "0", "10", false, false, false},
                    TRangeCase{"IntegerAbove32Bits", adtInteger, "5000000000", "4294967296", "", false, false, true},
                    TRangeCase{"IntegerNaNIsOutside", adtInteger, "nan", "", "", false, false, false},
                    TRangeCase{"DoubleExclusiveHigh", adtDouble, "2.5", "", "2.5", false, true, false},
                    TRangeCase{"DoubleInclusiveHigh", adtDouble, "2.5", "", "2.5", false, false, true},
                    TRangeCase{"DoubleNotANumber", adtDouble, "x", "", "", false, false, false},
                    TRangeCase{"PercentageSignsRemoved", adtPercentage, "50%", "10%", "60%", false, false, true},
                    TRangeCase{"DateInside", adtDate, "2020-01-02 00:00", "2020-01-01 00:00", "2020-01-03 00:00", false,
                               false, true},
                    TRangeCase{"DateAfter", adtDate, "2020-01-04 00:00", "2020-01-01 00:00", "2020-01-03 00:00", false,
                               false, false},
                    TRangeCase{"CurrencyNotANumber", adtCurrency, "abc", "", "", false, false, false},
                    TRangeCase{"CurrencyAtInclusiveLow", adtCurrency, "5", "5", "", false, false, true},
                    TRangeCase{"CurrencyAtExclusiveLow", adtCurrency, "5", "5", "", true, false, false},
                    TRangeCase{"BooleanFalseBelowTrue", adtBoolean, "false", "", "true", false, true, true},
                    TRangeCase{"BooleanNotABoolean", adtBoolean, "maybe", "", "", false, false, false},
                    TRangeCase{"SpecialValueNever", adtSpecialValue, "1", "", "", false, false, false}),
    [](const testing::TestParamInfo<TRangeCase>& row) { return std::string(row.param.name); });

// An item of one data type with a few unique values written as texts.
class TValuesItem : public TTableItemDummy {
 public:
  TAttributeDataType FType = adtDouble;
  std::vector<std::string> FValues;
  // The value index of each record, by record number; special, negative indexes are allowed. An
  // index of zero or above must be below FValues.size() to be turned into a text, as ValueToString
  // reads with at().
  std::vector<TValueIndex> FRecords;

  using TTableItemDummy::TTableItemDummy;

  // Test classes are not in the product's class registry.
  std::string TypeName() const override { return "TValuesItem"; }
  TAttributeDataType DataType() const override { return FType; }
  int32_t UniqueValueCount() const override { return static_cast<int32_t>(FValues.size()); }
  // at() throws for a record outside the list, and for a negative one too, since the cast makes it
  // a huge index.
  int32_t ValueIndexOfRecord(int32_t record) const override { return FRecords.at(static_cast<size_t>(record)); }
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override { return FRecords; }
  // The settings are ignored because the values are texts already. Negative indexes give the texts
  // of the special values; the empty value and an index with no text of its own both give an empty
  // text.
  std::string ValueToString(TValueIndex v, const TFormatSettings&) const override {
    if (v >= 0) return FValues.at(static_cast<size_t>(v));
    switch (v) {
      case RestValueIndex:
        return "Rest";
      case CircularReferenceValueIndex:
        return "Circular reference";
      case ErrorValueIndex:
        return "Error";
      case EmptyValueIndex:
        return "";
      case UnknownValueIndex:
        return "Value not in input";
      default:
        return "";
    }
  }
  // Searches the real values and returns the first match. Special texts are not tried here, so
  // Error is not found unless it is one of the values.
  TValueIndex StringToValueIndex(const std::string& text, int32_t) const override {
    for (size_t i = 0; i < FValues.size(); ++i)
      if (FValues[i] == text) return static_cast<TValueIndex>(i);
    return NotFoundValueIndex;
  }

 protected:
  void InitializeImpl() override { SetComputedDisplaySettings(TDisplaySettings()); }
};

// A range is a first index and an end that is not included: with four values, -4 to 4 covers the
// specials -4 to -1 and the values 0 to 3. Passing true leaves the specials out, so without values
// the range is empty.
TEST(ValueIndexes, RangeAndSpecials) {
  TValuesItem item(nullptr);
  EXPECT_EQ(item.ValueIndexRange(false), (TValueIndexRange{-4, 0}));
  EXPECT_EQ(item.ValueIndexRange(true), (TValueIndexRange{0, 0}));
  item.FValues = {"1", "2", "Rest2", ""};
  EXPECT_EQ(item.ValueIndexRange(false), (TValueIndexRange{-4, 4}));

  // Specials are tried first, -1337 never.
  EXPECT_EQ(item.ValueIndexOfString("Rest", Standard()), NotFoundValueIndex);
  EXPECT_EQ(item.ValueIndexOfString("Circular reference", Standard()), CircularReferenceValueIndex);
  // The empty text is also the real value at index 3, but the special is tried first and wins.
  EXPECT_EQ(item.ValueIndexOfString("", Standard()), EmptyValueIndex);
  EXPECT_EQ(item.ValueIndexOfString("2", Standard()), 1);
  EXPECT_EQ(item.ValueIndexOfString("3", Standard()), NotFoundValueIndex);

  // Results follow the order of the records asked for: record 2 holds index 3, record -1 gives the
  // empty value, and record 0 holds index 1.
  item.FRecords = {1, 0, 3};
  EXPECT_EQ(item.ValueIndexesOfRecords({TDataRecord(2), TDataRecord(-1), TDataRecord(0)}),
            (std::vector<TValueIndex>{3, EmptyValueIndex, 1}));
}

// A number is matched by its text in the item's data type. As a double, 1234.5 is the text at
// index 0; once the type is integer, 6.5 rounds to 7 and finds the text at index 1.
TEST(ValueIndexes, NumbersAndTextsOfTheItemsDataType) {
  TValuesItem item(nullptr);
  item.FValues = {"1234.5", "7"};
  EXPECT_EQ(item.DoubleToValueIndex(1234.5, 0), 0);
  item.FType = adtInteger;
  EXPECT_EQ(item.DoubleToValueIndex(6.5, 0), 1);
  EXPECT_EQ(item.DoubleToString(1234567, Comma(), true), "1.234.567");
  EXPECT_EQ(item.StringToDoubleOrZero("x", Standard()), 0);
  EXPECT_TRUE(item.IsValidValueString("12", Standard()));
  EXPECT_TRUE(item.ValueStringInRange("12", "10", "", false, false, false));
}

// The global item has one record, and its value 1 is repeated for the three records of the other
// table. The item of the ordinary table gives its own records for its own table, and asking it for
// another table is an assertion.
TEST(ValueIndexes, ForAnotherTableOnlyFromTheGlobalTable) {
  TItemWorld world;
  auto global = std::make_unique<TTableGlobal>();
  global->FUID = TUID(0xAB, 0xCF);
  global->FName = "Globals";
  // The table is moved into the data set, so the test goes on with the returned pointer; global is
  // empty from here on.
  TTable* globals = world.DataSet.Tables.Add(std::move(global));
  globals->MultiDataSet = &world.DataSet;
  world.Table->FDataCount = 3;

  auto make = [](const std::string& name, const TUID& uid) {
    auto item = std::make_unique<TValuesItem>(nullptr);
    item->SetUID(uid);
    item->SetName(name);
    item->FDisplayName = name;
    item->FValues = {"a", "b"};
    return item;
  };
  auto globalItem = make("G", TUID(0x200, 1));
  globalItem->FRecords = {1};
  auto* g = static_cast<TValuesItem*>(globals->AddAttribute(std::move(globalItem), false, false));
  EXPECT_EQ(g->ValueIndexesForTable(*world.Table), (std::vector<TValueIndex>{1, 1, 1}));

  auto localItem = make("L", TUID(0x200, 2));
  localItem->FRecords = {0, 1, 0};
  auto* l = static_cast<TValuesItem*>(world.Table->AddAttribute(std::move(localItem), false, false));
  EXPECT_EQ(l->ValueIndexesForTable(*world.Table), (std::vector<TValueIndex>{0, 1, 0}));
  testing::internal::CaptureStderr();
  EXPECT_THAT(ErrorText<lu::AssertionFailure>([&] { l->ValueIndexesForTable(*globals); }),
              HasSubstr("Assertion failed: FInGlobalTable || otherTable == Table()."));
  testing::internal::GetCapturedStderr();
}

// An empty or blank bound becomes an infinity. The fallbacks 0 and 2 are ordinary numbers, so a
// range with two unreadable bounds still has values between them.
TEST(ValueIndexes, ParseRangeBoundsAreOpenOrExact) {
  TValuesItem item(nullptr);
  const TParsedRange open = item.ParseRange("", " \t");
  EXPECT_EQ(open.Low, -Infinity);
  EXPECT_EQ(open.High, Infinity);
  // Bounds beyond the 32-bit range are kept, so larger values are not cut off.
  const TParsedRange wide = item.ParseRange("-3000000000", "5000000000");
  EXPECT_EQ(wide.Low, -3000000000.0);
  EXPECT_EQ(wide.High, 5000000000.0);
  // A bound that does not read is 0 below and 2 above.
  const TParsedRange unreadable = item.ParseRange("abc", "xyz");
  EXPECT_EQ(unreadable.Low, 0);
  EXPECT_EQ(unreadable.High, 2);
  // A decimal comma does not read here, so the high bound is the fallback 2 and not 1.5. The low
  // bound stays open, as the two are handled separately.
  const TParsedRange oneUnreadable = item.ParseRange("", "1,5");
  EXPECT_EQ(oneUnreadable.Low, -Infinity);
  EXPECT_EQ(oneUnreadable.High, 2);
}

TEST(ValueIndexes, DisplayTextOfANumber) {
  TValuesItem item(nullptr);
  const TDisplaySettings display;
  EXPECT_EQ(FormatDoubleForDataType(nullptr, 2.9, display), "");
  item.FType = adtString;
  EXPECT_EQ(FormatDoubleForDataType(&item, 2.9, display), "-");
  item.FType = adtInteger;
  // Truncated for display, rounded when written as a value text.
  EXPECT_EQ(FormatDoubleForDataType(&item, 2.9, display), "2");
  EXPECT_EQ(item.DoubleToString(2.9, Standard(), false), "3");
  // Whole numbers beyond 32 bits are shown whole, numbers without an integer form as numbers.
  EXPECT_EQ(FormatDoubleForDataType(&item, 5000000000.0, display), FormatIntegerForDisplay(5000000000, display));
  EXPECT_EQ(FormatDoubleForDataType(&item, NaN, display), FormatDoubleForDisplay(NaN, display));
  item.FType = adtBoolean;
  EXPECT_EQ(FormatDoubleForDataType(&item, 0, display), "False");
  EXPECT_EQ(FormatDoubleForDataType(&item, NaN, display), "True");
}

// An item resolves to itself when the table is null or its own, and to null for another table.
// MatchItemInTable likewise gives back the second item if it shares the first one's table, and
// null if not.
TEST(ValueIndexes, CategoryAndResolution) {
  TItemWorld world;
  TValuesItem item(world.Table);
  EXPECT_EQ(item.ResolveForTable(0, nullptr), &item);
  EXPECT_EQ(item.ResolveForTable(0, world.Table), &item);
  TTestTable other;
  EXPECT_EQ(item.ResolveForTable(0, &other), nullptr);
  EXPECT_EQ(item.Category(), catBasic);
  EXPECT_EQ(item.AsTableItemControl(), nullptr);
  EXPECT_EQ(item.DrilldownAttribute(), nullptr);
  TValuesItem sibling(world.Table);
  TValuesItem stranger(&other);
  EXPECT_EQ(item.MatchItemInTable(&sibling, 0), &sibling);
  EXPECT_EQ(item.MatchItemInTable(&stranger, 0), nullptr);
}

// Sort positions by value index: the specials first, then the values in reverse.
struct TReverseSortOrder {
  // Must equal the item's number of values, since positions count down from it. With 3 values,
  // index 0 goes to position 6 and index 2 to position 4, behind the four specials, where -4 goes
  // to 0 and -1 to 3.
  int32_t Count = 0;
  int32_t SortPosition(TValueIndex v) const {
    return v < 0 ? v + SpecialValueIndexCount : SpecialValueIndexCount + Count - 1 - v;
  }
};

// Records are rearranged in place. Three values and four specials make seven positions. Records 2
// and 6 hold specials and come first, then 1 and 4 with value 2, then 3 with value 1, and last 0
// and 5 with value 0. Records with the same value keep their order, 1 before 4 and 0 before 5.
TEST(CountingSortRecords, StableByTheSortPositionOfTheValue) {
  TValuesItem item(nullptr);
  item.FValues = {"a", "b", "c"};
  item.FRecords = {0, 2, EmptyValueIndex, 1, 2, 0, UnknownValueIndex};
  const TReverseSortOrder order{3};
  std::vector<int32_t> records{0, 1, 2, 3, 4, 5, 6};
  CountingSortRecords(records, item.UniqueValueCount() + 4, order, item);
  EXPECT_EQ(records, (std::vector<int32_t>{2, 6, 1, 4, 3, 0, 5}));

  // One key for all: the input order stays.
  struct TSame {
    int32_t SortPosition(TValueIndex) const { return 0; }
  };
  // Between equal keys the order given decides, not the record number, so 6, 3, 5, 0 must not come
  // back sorted.
  std::vector<int32_t> same{6, 3, 5, 0};
  CountingSortRecords(same, 0, TSame{}, item);
  EXPECT_EQ(same, (std::vector<int32_t>{6, 3, 5, 0}));
  std::vector<int32_t> none;
  CountingSortRecords(none, -1, TSame{}, item);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace DudizezAzevoz
