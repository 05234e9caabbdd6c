/*
 * Checks what a range filter's companion item computes for its slider: the two ends, the number of
 * steps and a flag for data that offers no range. The fixture fills a column with texts and puts a
 * filter on it; Computed then drops any earlier result and calculates again, so a test may change
 * the filter between calls. The conversion of step counts and the stream form of the output are
 * tested on their own.
 */
#include "controls/UAvailableValuesRange.h"

#include "UStreams.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/RangeFilter.h"
#include "log/ULogging.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::RangeFilterFixture;
using testing::HasSubstr;

class AvailableValuesRange : public RangeFilterFixture {
 protected:
  // The filter's available values computed afresh, with the lines it logged.
  const TAvailableValuesRange::TOutput& Computed(TFilterRange& filter, std::string* logged = nullptr) {
    TAvailableValuesRange* item = filter.GetAvailableValues(NoDependencyTracking);
    // Without this, a second call could return the output of the first, and a changed values
    // expression or setting would go unnoticed.
    item->DeInitialize("test");
    const TAvailableValuesRange::TOutput* output = nullptr;
    const std::string text = lu_test::CapturedStderr([&] { output = item->TypedInitializedOutput(); });
    if (logged != nullptr) *logged = text;
    // The output belongs to the item, so read it before calling Computed again for the same
    // filter.
    return *output;
  }
};

TEST_F(AvailableValuesRange, TheSlidersEndsAndStepsFollowTheValuesDataType) {
  struct Row {
    const char* Name;
    TAttributeDataType Type;
    std::vector<std::string> Texts;
    int32_t MaxDecimals;  // -1: the settings' own
    double Min;
    double Max;
    int32_t Steps;
    bool ErrorRange;
  };
  // The count is the distance in steps plus one, cut to a whole number: 3 to 7 gives 5, 0 to 2 at
  // one decimal gives 2 * 10 + 1 = 21, and 0 to 2.9 without decimals gives 3.9, hence 3. Truth
  // values span 0 to 1 even if the column holds only True.
  const Row rows[] = {
      {"integers step by one", adtInteger, {"5", "3", "7"}, -1, 3, 7, 5, false},
      {"doubles step by the last shown decimal", adtDouble, {"2", "0", "1.5"}, 1, 0, 2, 21, false},
      {"doubles without decimals", adtDouble, {"0", "2.9"}, 0, 0, 2.9, 3, false},
      {"texts offer no range", adtString, {"a", "b"}, -1, 0, 1, 1, true},
      {"truth values are two steps", adtBoolean, {"True", "True"}, -1, 0, 1, 2, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TFilterRange* filter = RangeOn(row.Type, row.Texts);
    if (row.MaxDecimals >= 0) {
      filter->FDisplaySettings.UseMaxDecimals = true;
      filter->FDisplaySettings.MaxDecimals = row.MaxDecimals;
    }
    const TAvailableValuesRange::TOutput& output = Computed(*filter);
    EXPECT_EQ(output.Min, row.Min);
    EXPECT_EQ(output.Max, row.Max);
    EXPECT_EQ(output.DiscreteValues, row.Steps);
    EXPECT_EQ(output.ErrorRange, row.ErrorRange);
  }
}

TEST_F(AvailableValuesRange, AValuesExpressionGivesTheEndsUnordered) {
  TFilterRange* filter = RangeOn(adtInteger, {"1", "2"});
  struct Row {
    const char* Name;
    std::string Expression;
    double Min;
    double Max;
    int32_t Steps;
    bool Logged;
  };
  // The count follows the same rule and is not corrected for order: 7 to 3 gives 3 - 7 + 1 = -3.
  // With no decimals set, doubles step by a millionth, so 0.5 to 1 gives 500001. A result that is
  // not a pair is logged and replaced by 0 to 1.
  const Row rows[] = {
      {"two integers", "[2, 9]", 2, 9, 8, false},
      {"a descending pair is kept as it is, with the count it gives", "[7, 3]", 7, 3, -3, false},
      {"two doubles", "[0.5, 1]", 0.5, 1, 500001, false},
      {"two truth values", "[false, true]", 0, 1, 2, false},
      // 0 to 1 of integers are two steps.
      {"one element", "[4]", 0, 1, 2, true},
      {"three elements", "[1, 2, 3]", 0, 1, 2, true},
      // Its values are of no type: texts, which offer no range.
      {"an expression that fails", "[1, ", 0, 1, 1, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    filter->SetValuesExpression(row.Expression);
    std::string logged;
    const TAvailableValuesRange::TOutput& output = Computed(*filter, &logged);
    EXPECT_EQ(output.Min, row.Min);
    EXPECT_EQ(output.Max, row.Max);
    EXPECT_EQ(output.DiscreteValues, row.Steps);
    EXPECT_EQ(logged.find("Error: Expected a list of two numbers as the result of the values expression.") !=
                  std::string::npos,
              row.Logged);
    // Clears what this row logged, so that it does not pile up for later rows or tests.
    TakeCollectedLogMessages();
  }
}

// Ranges whose exact step count no int32 holds: the count is clamped, never converted out of range.
TEST_F(AvailableValuesRange, StepCountsBeyondInt32AreClamped) {
  struct Row {
    const char* Name;
    TAttributeDataType Type;
    std::vector<std::string> Texts;
    int32_t Steps;
  };
  // The integers need 4000000001 steps. The dates lie 73049 days apart, which at 6 decimals is
  // about 7.3e10 steps even when counted in days. Both exceed 2147483647.
  const Row rows[] = {
      {"two centuries of date-times at 6 decimals",
       adtDateTime,
       {"1900-01-01 00:00:00", "2100-01-01 00:00:00"},
       2147483647},
      {"integers from -2e9 to 2e9", adtInteger, {"-2000000000", "2000000000"}, 2147483647},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    TFilterRange* filter = RangeOn(row.Type, row.Texts);
    EXPECT_EQ(Computed(*filter).DiscreteValues, row.Steps);
  }
  // An attribute of NaN values only has NaN for its ends.
  TFilterRange* filter = RangeOn(adtDouble, {"NaN", "NaN"});
  const TAvailableValuesRange::TOutput& nan = Computed(*filter);
  // NaN is not equal to itself, so EXPECT_EQ could not be used here.
  EXPECT_TRUE(std::isnan(nan.Max)) << nan.Max;
  EXPECT_EQ(nan.DiscreteValues, 1);
}

TEST(SliderStepCountTest, ClampsOnlyWhatNoInt32Holds) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double infinity = std::numeric_limits<double>::infinity();
  constexpr int32_t most = std::numeric_limits<int32_t>::max(), least = std::numeric_limits<int32_t>::min();
  // Fractions are cut towards zero, so 0.5 gives 0 and 21.9 gives 21. Negative counts pass
  // through, as a descending pair of ends needs, and NaN becomes a single step.
  const std::pair<double, int32_t> rows[] = {
      {nan, 1},     {-infinity, least}, {-3e10, least}, {-3, -3},          {0.5, 0},
      {1, 1},       {21.9, 21},         {2147483647.0, most}, {7e10, most}, {infinity, most},
  };
  for (const auto& [steps, expected] : rows) EXPECT_EQ(SliderStepCount(steps), expected) << steps;
}

TEST_F(AvailableValuesRange, WithoutAttributeTheRangeIsZeroToOne) {
  // The value 4 lies outside 0 to 1, so the range expected below cannot have come from this
  // column.
  Column(adtInteger, {"4"});
  TFilterRange* filter = AddRange(*Values, nullptr);
  const TAvailableValuesRange::TOutput& output = Computed(*filter);
  EXPECT_EQ(output.Min, 0);
  EXPECT_EQ(output.Max, 1);
  EXPECT_TRUE(output.ErrorRange);  // adtSpecialValue
}

TEST_F(AvailableValuesRange, IsTheFiltersCompanionAndNeedsAControl) {
  TFilterRange* filter = RangeOn(adtInteger, {"1", "2"});
  TAvailableValuesRange* item = filter->GetAvailableValues(NoDependencyTracking);
  // Create returns the item that the filter already has; only a different filter, as below, gets a
  // new one.
  EXPECT_EQ(TAvailableValuesRange::Create(*Values, *filter), item);
  EXPECT_EQ(item->DisplayName(), "AvailableValuesRange");
  EXPECT_EQ(item->TempAttributeFor, taAvailableValues);
  EXPECT_EQ(item->TypedSettings().Control, filter->UID());
  EXPECT_NE(TAvailableValuesRange::Create(*Values, *AddRange(*Values, nullptr, "Other")), item);

  TTableItem* plain = AttributeOf(Values, "V");
  auto settings = std::make_unique<TAvailableValuesRange::TSettings>();
  // Points the settings at a plain attribute instead of a range filter. Adding the item still
  // succeeds; the error comes only when its output is asked for.
  settings->Control = plain->UID();
  TAvailableValuesRange* orphan = AddCacheableTemporaryItem<TAvailableValuesRange>(
      *Values, "AvailableValuesRange", taAvailableValues, aaPrivate, std::move(settings));
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { orphan->InitializedOutput(); }),
              HasSubstr("Cannot compute the available values for a missing range filter."));
}

TEST(AvailableValuesRangeOutput, StreamFormRoundTrips) {
  TAvailableValuesRange::TOutput output;
  output.Min = -2;
  output.Max = 3.5;
  output.DiscreteValues = 56;
  output.ErrorRange = true;
  TStringStream saved;
  output.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  // Two doubles of 8 bytes, an int32 of 4 and a flag of 1 make 21, so a field added to the stream
  // form shows up here.
  EXPECT_EQ(saved.Data().size(), 21u);
  TAvailableValuesRange::TOutput read;
  TStringStream in(saved.Data());
  // The same method saves and loads, depending on the mode in TLoadSave. It fills a fresh object,
  // so the values below can only come from the stream.
  read.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_EQ(read.Min, -2);
  EXPECT_EQ(read.Max, 3.5);
  EXPECT_EQ(read.DiscreteValues, 56);
  EXPECT_TRUE(read.ErrorRange);
}

}  // namespace
}  // namespace DudizezAzevoz
