/*
 * Checks how a numeric range selection is read from texts and kept in a stream. ParseRangeValue
 * turns one text into a number by data type, and RangeStateFromTexts builds a TRangeState from
 * several texts, a seed state and the available values. The stream test fixes the byte layout,
 * which must stay readable in both directions.
 */
#include "controls/URangeState.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UStreams.h"
#include "fixtures/controls/RangeFilter.h"
#include "storage/document/UStreamLoadSave.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::RangeFilterFixture;

TEST(RangeState, ValueTextsReadByDataType) {
  struct Row {
    const char* Name;
    TAttributeDataType Type;
    std::string Text;
    bool Ok;
    double Value;
  };
  // The expected value goes through the same text as the row below, so precision lost in the
  // duration's text cannot fail the test.
  double noon = 0;
  ASSERT_TRUE(TryStrToDuration(DurationToStr(0.5, StandardFormatSettings), noon, StandardFormatSettings));
  // A percentage keeps its written number, 12.5 and not 0.125. Dates count from 30 December 1899,
  // which makes 1 January 1900 day 2. A text that is refused leaves the value at 0.
  const Row rows[] = {
      {"an integer", adtInteger, "42", true, 42},
      {"an integer that is no integer", adtInteger, "4.5", false, 0},
      {"a double", adtDouble, "2.5", true, 2.5},
      {"a percentage", adtPercentage, "12.5%", true, 12.5},
      {"a date as its day number", adtDate, "1900-01-01", true, 2},
      {"a duration in days", adtDuration, DurationToStr(0.5, StandardFormatSettings), true, noon},
      {"true in capitals", adtBoolean, "TRUE", true, 1},
      {"false in any case", adtBoolean, "fAlSe", true, 0},
      {"one is true", adtBoolean, "1", true, 1},
      {"a word that is no truth value", adtBoolean, "yes", false, 0},
      {"texts never read", adtString, "2", false, 0},
      {"special values never read", adtSpecialValue, "2", false, 0},
      {"a retired type never reads", adtDeprecated0, "2", false, 0},
      {"an unknown type reads numbers", adtUnknown, "2.5", true, 2.5},
      {"an unknown type refuses words", adtUnknown, "abc", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const TRangeValue value = ParseRangeValue(row.Text, StandardFormatSettings, row.Type);
    EXPECT_EQ(value.Ok, row.Ok);
    EXPECT_DOUBLE_EQ(value.Value, row.Value);
  }
}

// 8 bytes Min, 8 bytes Max, one byte per flag, in that order.
TEST(RangeState, StreamFormIsNineteenBytes) {
  TRangeState state{-1.5, 4, false, true, false};
  TStringStream saved;
  state.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  ASSERT_EQ(saved.Data().size(), static_cast<size_t>(RangeStateStreamBytes));
  double min = 0;
  // Copied out as bytes, since a position in a string need not be aligned for a double.
  std::memcpy(&min, saved.Data().data(), 8);
  EXPECT_EQ(min, -1.5);
  // The length 3 is needed: without it the literal would end at its first zero byte and give an
  // empty string.
  EXPECT_EQ(saved.Data().substr(16), std::string("\0\1\0", 3));
  TRangeState read;
  TStringStream in(saved.Data());
  read.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_EQ(read, state);
}

class RangeStateFromTextsTest : public RangeFilterFixture {};

TEST_F(RangeStateFromTextsTest, SmallestAndLargestValueWithTheSeedsFlags) {
  TFilterRange* filter = RangeOn(adtInteger, {"3", "7"});
  TAvailableValuesRange& available = *filter->GetAvailableValues(NoDependencyTracking);
  // The seed's 0 and 1 appear in no expected row; only its flags carry over. Its last flag is
  // already true, so where both flags are set just the middle one visibly changes.
  const TRangeState seed{0, 1, false, false, true};
  struct Row {
    const char* Name;
    std::vector<std::string> Texts;
    TRangeState Expected;
  };
  // Values are not clamped to the available 3 to 7: the texts 5, -1 and 3 give -1 to 5. An
  // unreadable text is skipped and the others still count.
  const Row rows[] = {
      {"in any order", {"5", "-1", "3"}, {-1, 5, false, false, true}},
      {"one text is a range of one value", {"4"}, {4, 4, false, false, true}},
      {"no text is the available range, both flags set", {}, {3, 7, false, true, true}},
      {"a text that does not read sets both flags", {"x", "4"}, {4, 4, false, true, true}},
      {"no text reads: the range holds nothing", {"x"}, {RangeStateNoMin, RangeStateNoMax, false, true, true}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(RangeStateFromTexts(row.Texts, StandardFormatSettings, seed, available, adtInteger), row.Expected);
  }
  // The minimum without a value is huge and the maximum hugely negative, so the range is inverted
  // and no number lies in it.
  EXPECT_EQ(RangeStateNoMin, 2147483647.0);
  EXPECT_EQ(RangeStateNoMax, -2147483647.0);
}

}  // namespace
}  // namespace DudizezAzevoz
