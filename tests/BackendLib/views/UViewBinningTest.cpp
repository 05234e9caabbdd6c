/*
 * Pins down how a grouping is picked for an attribute and what follows from it: which groupings
 * are allowed, the caption suffix, the expression text of calendar groupings, the prefix length
 * for texts and the number of bins. The table-driven parts pair a struct of inputs and expected
 * result with an array of rows, and a parameterized suite runs one test per row. Those tests call
 * free functions with plain values and share no changing state. The bin count test at the end
 * works on a real view level instead and changes its fields between calls.
 */
#include "views/UViewLevel.h"

#include "UEnumerations.h"
#include "fixtures/common/SeededUIDs.h"
#include "lu/exception.h"
#include "uid/UUID.h"
#include "views/UView.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace DudizezAzevoz {
namespace {

// One call of AutomaticMapAttributeType with its expected answer. The rows come in pairs around
// each limit, so moving a limit by one makes exactly the neighbouring row fail.
struct TChoiceCase {
  const char* name;
  TAttributeDataType type;
  // Number of distinct values. 40 is the last count that stays whole and 41 the first that is
  // grouped. The count decides before the span does: 40 dates spread over 1000 days still give
  // maAll.
  int32_t unique;
  // For date types the bounds are day numbers with the time of day as fraction. 45000 to 45731
  // spans 731 days and gives years, one day less gives months. 45000.1 to 45000.9 lies within one
  // day and gives hours, but 45000.5 to 45001.5 crosses midnight and gives twenty bins.
  double lower;
  double upper;
  TMapAttributeType expected;
};

// Day numbers: 45000 is 15 March 2023.
const TChoiceCase ChoiceCases[] = {
    {"TextsStayWhole", adtString, 500, 0, 0, maAll},
    {"IntegersStayWhole", adtInteger, 500, 0, 1000, maAll},
    {"ManyDoublesGetTwentyBins", adtDouble, 41, 0, 1, ma20},
    {"FortyDoublesStayWhole", adtDouble, 40, 0, 1, maAll},
    {"ManyDurationsGetTwentyBins", adtDuration, 41, 0, 1, ma20},
    {"ManyTimesGetTwentyBins", adtTime, 41, 0, 1, ma20},
    {"ManyCurrenciesGetTwentyBins", adtCurrency, 41, 0, 1, ma20},
    {"DatesOver731DaysGetYears", adtDate, 41, 45000, 45731, maYear},
    {"DatesOverExactly730DaysGetMonths", adtDate, 41, 45000, 45730, maYearMonth},
    {"DatesOver61DaysGetMonths", adtDateTime, 41, 45000, 45061, maYearMonth},
    {"DatesOverExactly60DaysGetDays", adtDateTime, 41, 45000, 45060, maYearMonthDay},
    {"DatesOverThreeDaysGetDays", adtDateTime, 41, 45000, 45003, maYearMonthDay},
    {"TimestampsOfOneDayGetHours", adtDateTime, 41, 45000.1, 45000.9, maHour},
    {"TimestampsAcrossMidnightGetBins", adtDateTime, 41, 45000.5, 45001.5, ma20},
    {"FortyDatesStayWhole", adtDate, 40, 45000, 46000, maAll},
};

// Empty on purpose: it only ties the parameter type to the suite name that TEST_P and the
// instantiation share.
class AutomaticMapType : public testing::TestWithParam<TChoiceCase> {};

TEST_P(AutomaticMapType, FollowsTypeCountAndSpan) {
  const TChoiceCase& c = GetParam();
  EXPECT_EQ(AutomaticMapAttributeType(c.type, c.unique, c.lower, c.upper), c.expected);
}

// The row's name becomes the end of the test name, so names must be unique within the array and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Choices, AutomaticMapType, testing::ValuesIn(ChoiceCases),
                         [](const testing::TestParamInfo<TChoiceCase>& param) { return std::string(param.param.name); });

TEST(MapAttributeTypes, AllowedSetsKeepTheTopKindsAndTheirOwnKinds) {
  // adtDeprecated1 is left out of this list because it does not even allow maAll, as checked
  // further down.
  for (TAttributeDataType type : {adtString, adtInteger, adtDouble, adtDateTime, adtDate, adtTime, adtDuration,
                                  adtCurrency, adtPercentage, adtSpecialValue, adtBoolean, adtDeprecated0}) {
    const uint64_t set = AllowedMapAttributeTypes(type);
    for (TMapAttributeType top : {maTop5, maTop10, maTop20, maTop50, maBottom5, maBottom50, maTop100, maTop500})
      EXPECT_TRUE(MapAttributeTypeAllowed(set, top)) << type.ToInt();
  }
  EXPECT_TRUE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtString), maAZ));
  EXPECT_FALSE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtString), maStatistical));
  EXPECT_TRUE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtDouble), maRound));
  // Rounding belongs to doubles; integers are refused it although both are numbers.
  EXPECT_FALSE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtInteger), maRound));
  EXPECT_TRUE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtDateTime), maHour));
  // A plain date has no time of day, so the hour grouping that adtDateTime allows is refused here.
  EXPECT_FALSE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtDate), maHour));
  EXPECT_TRUE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtDate), maDateIncludingEmpty));
  EXPECT_TRUE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtDuration), maStatistical));
  EXPECT_FALSE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtTime), maStatistical));
  EXPECT_TRUE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtBoolean), maAll));
  EXPECT_FALSE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtBoolean), ma10));
  EXPECT_FALSE(MapAttributeTypeAllowed(AllowedMapAttributeTypes(adtDeprecated1), maAll));
  // An unknown type is an error, not an empty set, so a caller cannot mistake it for a type
  // without groupings.
  EXPECT_THROW(AllowedMapAttributeTypes(adtUnknown), std::exception);
}

TEST(MapAttributeTypes, SuffixesNameTheGroupingAndRefuseUnknownTypes) {
  EXPECT_EQ(MapAttributeTypeSuffix(maAll), "");
  EXPECT_EQ(MapAttributeTypeSuffix(maYearMonth), "(MonthYear)");
  EXPECT_EQ(MapAttributeTypeSuffix(maYearMonthDay), "(DayMonthYear)");
  EXPECT_EQ(MapAttributeTypeSuffix(maDateIncludingEmpty), "(Date, including empty)");
  EXPECT_EQ(MapAttributeTypeSuffix(maAutoBins), "(auto)");
  // A try block instead of EXPECT_THROW, because the message is compared as well as the exception
  // type.
  try {
    // The cast forces a number into the enumeration that the suffix function has to refuse at run
    // time.
    MapAttributeTypeSuffix(static_cast<TMapAttributeTypeDef>(38));
    FAIL() << "no error";
  } catch (const lu::exception& e) {
    EXPECT_STREQ(e.what(), "Invalid enum value.");
  }
}

// The two halves appear in X as 32 hex digits, high half first. The literal of X is split after
// each \x1b because a hex escape takes in every hex digit that follows, so the letter A would
// otherwise become part of it.
const TUID Source(0x0123456789ABCDEFull, 0x1122334455667788ull);
// The marked reference of Source named "tmp".
const std::string X = "\x1b" "A0123456789ABCDEF1122334455667788\x1b" "Atmp";

struct TExpressionCase {
  const char* name;
  TMapAttributeType type;
  std::string expected;
};

// Built from X during static initialization, which runs from top to bottom within one source file,
// so X has to stay defined above this array.
const TExpressionCase ExpressionCases[] = {
    {"AZ", maAZ, "Left(" + X + ", 3) + \"*\""},
    {"Hour", maHour, "HourOf(" + X + ")"},
    {"Week", maWeek, "WeekOf(" + X + ")"},
    {"Month", maMonth, "MonthOf(" + X + ")"},
    {"Year", maYear, "YearOf(" + X + ")"},
    {"DayOfWeek", maDayOfWeek, "DayOfTheWeek(" + X + ")"},
    {"DayOfMonth", maDayOfMonth, "DayOfMonth(" + X + ")"},
    {"Minute", maMinute, "MinuteOf(" + X + ")"},
    {"Second", maSecond, "SecondOf(" + X + ")"},
    {"Quarter", maQuarter, "QuarterOf(" + X + ")"},
    {"DayOfYear", maDayOfYear, "DayOfYear(" + X + ")"},
    {"YearMonth", maYearMonth,
     "if(" + X + " = error, error, right('000' + text(yearof(" + X + ")),4) + '-' + right('00'+ text(monthof(" + X +
         ")), 2))"},
    {"YearMonthDay", maYearMonthDay,
     "if(" + X + " = error, error, right('000' + text(yearof(" + X + ")),4) + '-' + right('00'+ text(monthof(" + X +
         ")), 2)  + '-' + right('00'+ text(DayOfMonth(" + X + ")), 2))"},
    {"WeekOfYear", maWeekofYear,
     "if(" + X + " = error, error, right('000' + text(yearof(" + X + ")),4) + '-' + right('00'+ text(WeekOf (" + X +
         ")), 2))"},
    {"QuarterOfYear", maQuarterOfYear,
     "if(" + X + " = error, error, right('000' + text(yearof(" + X + ")),4) + '-' + right('0' + text(QuarterOf(" + X +
         ")), 1))"},
    {"WeekOfMonth", maWeekOfMonth,
     "datediff('week',parsedatetime((formatdatetime(" + X + ", '01-mm-yyyy')),'dd-mm-yyyy'), " + X + ")"},
    {"NoExpressionForBins", ma10, ""},
};

class CalendarExpression : public testing::TestWithParam<TExpressionCase> {};

// The comparison is exact, down to the double space before one '+' in the YearMonthDay row and the
// space in "WeekOf (". The argument 3 is the prefix length and shows up only in the maAZ row, as
// Left(..., 3).
TEST_P(CalendarExpression, IsTheTextByteForByte) {
  const TExpressionCase& c = GetParam();
  EXPECT_EQ(DateBinExpressionText(c.type, Source, 3), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Kinds, CalendarExpression, testing::ValuesIn(ExpressionCases),
                         [](const testing::TestParamInfo<TExpressionCase>& param) { return std::string(param.param.name); });

struct TPrefixCase {
  const char* name;
  // The index is the prefix length and the value the number of groups it gives; entry 0 is a
  // filler. For {0, 5, 10, 15, 30, ...} the search starts at length 3, as 15 is closer to 20 than
  // 30 is, and stops there because 30 / 15 = 2. With 3 groups at lengths 1 to 9 the ratio stays 1
  // until the jump to 2000, so the answer is 9.
  std::array<int32_t, 11> counts;
  int32_t expected;
};

const TPrefixCase PrefixCases[] = {
    // Length 1 gives 20 groups; length 2 adds half as many again, which stops (a ratio, not a quotient).
    {"AHalfMoreStops", {0, 20, 30, 40, 2000, 2000, 2000, 2000, 2000, 2000, 2000}, 1},
    // A tenth more goes on to length 2, where doubling stops.
    {"ATenthMoreGoesOn", {0, 20, 22, 40, 2000, 2000, 2000, 2000, 2000, 2000, 2000}, 2},
    {"StartsClosestToTwenty", {0, 5, 10, 15, 30, 2000, 2000, 2000, 2000, 2000, 2000}, 3},
    // Texts that never grow apart keep the longest counted prefix.
    {"FewTextsGoToTheLongest", {0, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2000}, 9},
};

class TextPrefixLength : public testing::TestWithParam<TPrefixCase> {};

TEST_P(TextPrefixLength, StopsWhereTheGroupsGrowByAFifth) {
  EXPECT_EQ(PrefixLengthFromCounts(GetParam().counts), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, TextPrefixLength, testing::ValuesIn(PrefixCases),
                         [](const testing::TestParamInfo<TPrefixCase>& param) { return std::string(param.param.name); });

TEST(LevelBinCount, FollowsTheMapTypeAndTheRestMapping) {
  const lu_test::SeededUIDs seeded;
  TView view(nullptr, nullptr);
  TViewLevel& level = *view.GetLevel(0);
  // A number that no fixed bin type has, so the maAutoBins row proves that the custom count is
  // read.
  level.CustomBinCount = 7;
  // -1 stands for a grouping without a bin count.
  const std::array<std::pair<TMapAttributeType, int32_t>, 8> counts = {
      {{ma10, 10}, {ma20, 20}, {ma50, 50}, {ma100, 100}, {ma500, 500}, {maAutoBins, 7}, {maAll, -1}, {maYear, -1}}};
  for (const auto& [type, count] : counts) {
    level.MapAttributeType = type;
    EXPECT_EQ(level.GetBinCount(), count) << type.ToInt();
  }
  // A type with a fixed bin count turns into the top type of the same size and maAutoBins stays.
  // Other types, here maYear and even maTop5, fall back to maAll.
  const std::array<std::pair<TMapAttributeType, TMapAttributeType>, 8> rest = {{{ma10, maTop10},
                                                                                 {ma20, maTop20},
                                                                                 {ma50, maTop50},
                                                                                 {ma100, maTop100},
                                                                                 {ma500, maTop500},
                                                                                 {maAutoBins, maAutoBins},
                                                                                 {maYear, maAll},
                                                                                 {maTop5, maAll}}};
  for (const auto& [type, mapped] : rest) {
    level.MapAttributeType = type;
    level.ShowRestOnTopXBinning = true;
    level.ApplyShowRestOnTopX();
    EXPECT_EQ(level.MapAttributeType, mapped) << type.ToInt();
    // The call before has overwritten the type on the level, so it is set again; otherwise the
    // check with the flag off would start from the mapped type.
    level.MapAttributeType = type;
    level.ShowRestOnTopXBinning = false;
    level.ApplyShowRestOnTopX();
    EXPECT_EQ(level.MapAttributeType, type) << type.ToInt();
  }
}

}  // namespace
}  // namespace DudizezAzevoz
