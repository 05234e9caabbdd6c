/*
 * Fixes the bins that NiceBinRange picks for a range of values, then checks how well they fit
 * random ranges. Each table row holds the arguments and the expected count, step and start, and
 * the parameterised test runs once for each row. Two tests on dates cover long steps and a year
 * that cannot be encoded. The last test has no expected numbers and checks instead that the first
 * bin holds the low end and the last bin reaches the high end.
 */
#include "attributes/clustering/UNiceBinRange.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "lu/exception.h"

namespace {

using namespace DudizezAzevoz;

// The seven fields after Name are the arguments of NiceBinRange in call order, and the last three
// are the expected result.
struct NiceBinCase {
  const char* Name;
  double A;
  double B;
  bool Ceiling;
  TAttributeDataType DataType;
  int32_t MaxCount;
  int32_t TargetCount;
  bool Upper;
  int32_t Count;
  double Step;
  double Start;
};

// Dates are counted in days, so an hour is 1/24. In DateTimesTakeHours, 45000.1 is 2.4 hours into
// the day and 45000.3 is 7.2, so the bins run from hour 2 to hour 8, which makes 6.
constexpr double Hour = 1.0 / 24;
constexpr double HalfHour = 1.0 / 48;
constexpr double Minute = 1.0 / 1440;

// Expected values are exact: stored bins and the bins of view levels depend on them.
const NiceBinCase NiceBinCases[] = {
    {"EqualBoundsHaveNoBins", 7, 7, true, adtDouble, 10, 10, true, 0, 1.0, 0},
    {"ZeroTo97InTens", 0, 97, true, adtDouble, 10, 10, true, 10, 10, 0},
    {"HalvesForADoubleRangeBelowTheCount", 0, 5, true, adtDouble, 10, 10, true, 10, 0.5, 0},
    {"IntegersNeverStepBelowOne", 0, 5, true, adtInteger, 10, 10, true, 5, 1, 0},
    {"StepFourOnlyBelowFiveBins", 0, 15, true, adtDouble, 5, 5, true, 4, 4, 0},
    {"StepThirtyIsNotRestricted", 0, 150, true, adtDouble, 5, 5, true, 5, 30, 0},
    {"CountsBelowOneCountAsOne", 0, 97, true, adtDouble, 0, -3, true, 1, 250, 0},
    {"NoNumberCandidateKeepsStepOne", -1, 1, true, adtDouble, 1, 1, true, 2, 1, -1},
    {"NegativeStartIsAMultipleOfTheStep", -13, 42, true, adtDouble, 10, 10, true, 7, 10, -20},
    {"DatesNeverStepBelowADay", 45000.1, 45000.3, true, adtDate, 10, 10, true, 1, 1, 45000},
    {"DateTimesTakeHours", 45000.1, 45000.3, true, adtDateTime, 10, 10, true, 6, Hour, 45000 + 2 * Hour},
    {"WithoutUpperTheEndCountsLess", 45000.1, 45000.3, true, adtDateTime, 10, 10, false, 11, HalfHour,
     45000 + 4 * HalfHour},
    {"MinutesFromDayZero", 45292, 45292 + 7 * Minute, true, adtDateTime, 12, 12, true, 7, Minute, 45292},
    {"FiftyYearsInTenYearsOf364Days", 40000, 58262, true, adtDate, 10, 10, true, 7, 3640, 36400},
    {"DurationsCountFromZero", 0.5, 3.25, true, adtDuration, 10, 10, true, 9, 1.0 / 3, 1.0 / 3},
    {"NoDateCandidateKeepsTheLargestStep", -1, 1, true, adtDuration, 1, 1, true, 2, 364000, -364000},
    {"ReversedBoundsRunDownFromTheTop", 97, 0, true, adtDouble, 10, 10, true, 10, -10, 100},
    {"InfiniteBoundHasNoBins", 0, INFINITY, true, adtDouble, 10, 10, true, 0, 1.0, 0},
    {"NaNBoundHasNoBins", NAN, 3, true, adtDouble, 10, 10, true, 0, 1.0, 0},
};

class NiceBins : public testing::TestWithParam<NiceBinCase> {};

// Start is the low end rounded down to a multiple of the step, and the count reaches the high end
// rounded up. For -13 to 42 in tens that is -20 to 50, so 7 bins. Reversed bounds start at the top
// with a negative step.
TEST_P(NiceBins, GiveExactStartStepAndCount) {
  const NiceBinCase& c = GetParam();
  const TNiceBinRange r = NiceBinRange(c.A, c.B, c.Ceiling, c.DataType, c.MaxCount, c.TargetCount, c.Upper);
  EXPECT_EQ(r.Count, c.Count);
  // Steps such as 1/3 or 1/24 have no exact binary form, so these two comparisons allow a few
  // units in the last place.
  EXPECT_DOUBLE_EQ(r.Step, c.Step);
  EXPECT_DOUBLE_EQ(r.Start, c.Start);
}

// The row names become test names, so each must be unique and use only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, NiceBins, testing::ValuesIn(NiceBinCases),
                         [](const testing::TestParamInfo<NiceBinCase>& row) { return row.param.Name; });

TEST(NiceBinsOfDates, YearLikeStepsAreWholeMultiplesOf364Days) {
  for (const int years : {20, 200, 2000}) {
    const TNiceBinRange r = NiceBinRange(1000, 1000 + years * 365.25, true, adtDate, 10, 10, true);
    // A step of 0 would also leave remainder 0 below, so the lower limit is checked as well.
    EXPECT_GE(r.Step, 364) << years;
    EXPECT_EQ(std::fmod(r.Step, 364), 0) << years;
  }
}

TEST(NiceBinsOfDates, AYearThatCannotBeEncodedIsAParseError) {
  try {
    // 800000 days are about 2190 years before day zero, too early for a date to be encoded.
    NiceBinRange(-800000, -799000, true, adtDate, 10, 10, true);
    FAIL() << "no error";
  } catch (const lu::parse_error& e) {
    EXPECT_STREQ(e.what(), "invalid EncodeDate");
  }
}

// Random ranges of every kind: the bins are contiguous by construction, so what can break is the fit at
// both ends (a value outside every bin, or a bin beyond the values).
TEST(NiceBinsProperty, BinsCoverEveryValueOfTheRangeAndNoMore) {
  // The fixed seed makes a failing range come back on the next run with the same standard library.
  std::mt19937_64 random(20261228);
  std::uniform_real_distribution<double> unit(0, 1);
  const TAttributeDataType types[] = {adtDouble, adtInteger, adtDateTime, adtDate, adtDuration, adtCurrency};
  for (int i = 0; i < 10000; ++i) {
    const TAttributeDataType type = types[i % std::size(types)];
    const bool dates = type == adtDateTime || type == adtDate;
    const double magnitude = dates ? 60000 : std::pow(10.0, unit(random) * 12 - 4);
    // Dates start between day 10000 and day 60000, which keeps them in years that can be encoded.
    // Other types lie around zero, so negative starts are covered too.
    const double lo = dates ? 10000 + unit(random) * 50000 : (unit(random) - 0.5) * magnitude;
    const double width = (dates ? std::pow(10.0, unit(random) * 8 - 4) : magnitude * std::pow(10.0, -unit(random) * 3));
    const double hi = lo + width;
    const int32_t count = 1 + static_cast<int32_t>(unit(random) * 100);
    const TNiceBinRange r = NiceBinRange(lo, hi, true, type, count, count, true);
    const std::string label = "lo " + std::to_string(lo) + " hi " + std::to_string(hi) + " n " + std::to_string(count);
    // These two stop the test at once, because the checks below divide by Step and count back from
    // Count.
    ASSERT_GT(r.Step, 0) << label;
    ASSERT_GE(r.Count, 1) << label;
    EXPECT_LE(r.Start, lo) << label;
    EXPECT_GT(r.Start + r.Step, lo) << label;
    EXPECT_GE(r.Start + r.Count * r.Step, hi) << label;
    EXPECT_LT(r.Start + (r.Count - 1) * r.Step, hi) << label;
    for (int k = 0; k < 5; ++k) {
      const double v = lo + unit(random) * (hi - lo);
      const double bin = std::floor((v - r.Start) / r.Step);
      EXPECT_TRUE(bin >= 0 && bin <= r.Count) << label << " value " << v;
    }
  }
}

}  // namespace
