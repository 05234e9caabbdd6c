/*
 * Puts range filters on small columns and checks which value indexes their companion item reports
 * as selected. A filter takes its range either as a user state with two numbers and flags or as a
 * pair of texts. From that the companion's output derives a data type, an index interval and an
 * all-selected flag, and IsSelected answers from these three. Some tests go through a filter,
 * others fill an output by hand to reach data types and stream bytes that no filter here produces.
 * The last test compares kept records, selected texts, numeric ends and selectable values for the
 * same selection.
 */
#include "controls/USelectedValueIndexesRange.h"

#include "StringConvert.h"
#include "UStreams.h"
#include "controls/UTableItemSelectedRecords.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/RangeFilter.h"
#include "fixtures/controls/SelectingControl.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::RangeFilterFixture;
using lu_test::KeptRecords;
using testing::HasSubstr;
using Texts = std::vector<std::string>;

class SelectedValueIndexesRange : public RangeFilterFixture {};

TEST_F(SelectedValueIndexesRange, TheValuesInsideTheRange) {
  struct Row {
    const char* Name;
    TAttributeDataType Type;
    // Minimum, maximum, then whether the maximum itself belongs to the range: {2, 4, true} selects
    // 2, 3 and 4, {2, 4, false} stops at 3. The minimum is included in both forms.
    TRangeState Range;
    Texts Selected;
  };
  // Bounds need not be values of the column. With 2.5 to 3.5 the closed and the half-open form
  // both give 3, as the flag matters just for a value equal to the maximum. A range that meets no
  // value, or whose minimum lies above its maximum, selects nothing and is no error.
  const Row rows[] = {
      {"integers, closed", adtInteger, {2, 4, true, false, false}, {"2", "3", "4"}},
      {"integers, half-open", adtInteger, {2, 4, false, false, false}, {"2", "3"}},
      {"integers, bounds between values", adtInteger, {2.5, 3.5, true, false, false}, {"3"}},
      {"integers, bounds between values, half-open", adtInteger, {2.5, 3.5, false, false, false}, {"3"}},
      {"doubles, closed", adtDouble, {2, 4, true, false, false}, {"2", "3", "4"}},
      {"doubles, half-open", adtDouble, {2, 4, false, false, false}, {"2", "3"}},
      {"doubles, bounds between values", adtDouble, {2.5, 3.5, true, false, false}, {"3"}},
      {"a range above the values", adtInteger, {7, 7, true, false, false}, {}},
      {"a range below the values", adtInteger, {-3, 0, true, false, false}, {}},
      {"a range between two values", adtDouble, {3.2, 3.8, true, false, false}, {}},
      {"Min above Max", adtInteger, {4, 2, true, false, false}, {}},
      {"a range over all values", adtInteger, {-10, 10, false, false, false}, {"1", "2", "3", "4", "5"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The values go in out of order while the expected texts ascend, so the result cannot simply
    // follow the order of the records.
    TFilterRange* filter = RangeOn(row.Type, {"5", "1", "4", "2", "3"});
    // Setting the state directly lets a row choose the flags and put the minimum above the
    // maximum.
    filter->EndUserState(NoDependencyTracking)->setEndUserState(row.Range);
    EXPECT_EQ(SelectedTexts(*filter, *AttributeOf(Values, "V")), row.Selected);
    // Holds for each row, even for -10 to 10 over all values: a numeric range does not take in the
    // empty value.
    EXPECT_FALSE(Selection(*filter).IsValueIndexSelected(ControlEmptyValueIndex));
  }
}

// Without an attribute (values of the special type) or on texts no range can be offered: every
// value passes, the special ones too.
TEST_F(SelectedValueIndexesRange, WithoutAttributeOrRangeEveryValuePasses) {
  // The table still needs a column, although the filter made next is given no attribute.
  Column(adtInteger, {"1"});
  TFilterRange* none = AddRange(*Values, nullptr);
  const auto& noneOutput = *Selection(*none).TypedInitializedOutput();
  EXPECT_EQ(noneOutput.DataType, adtSpecialValue);
  EXPECT_TRUE(noneOutput.AllSelected);
  // The column has a single value, so index 1000 passes because of AllSelected and not because it
  // lies within some bounds.
  EXPECT_TRUE(noneOutput.IsSelected(1000));
  EXPECT_TRUE(noneOutput.IsSelected(ControlEmptyValueIndex));

  TFilterRange* texts = RangeOn(adtString, {"a", "b"});
  const auto& textOutput = *Selection(*texts).TypedInitializedOutput();
  EXPECT_TRUE(textOutput.AllSelected);
  EXPECT_TRUE(textOutput.IsSelected(1));
  EXPECT_TRUE(textOutput.IsSelected(ControlEmptyValueIndex));
}

TEST_F(SelectedValueIndexesRange, TheOutputAnswersByDataType) {
  // A bare output without a filter. LowIndex is included and HighIndex is not, so 1 and 3 select
  // the indexes 1 and 2.
  TSelectedValueIndexesRange::TOutput output;
  output.LowIndex = 1;
  output.HighIndex = 3;
  struct Row {
    TAttributeDataType Type;
    Texts Expected;  // "-2", "0" .. "3" when selected
  };
  const auto selected = [&] {
    Texts texts;
    // -2 represents the negative indexes, which lie before the ordinary values; 0 and 3 lie just
    // outside the interval.
    for (const TValueIndex v : {-2, 0, 1, 2, 3})
      if (output.IsSelected(v)) texts.push_back(std::to_string(v));
    return texts;
  };
  // Three answers are possible while AllSelected is off. Types that can have a range use the
  // interval, texts select nothing, and the special and deprecated types take each index from 0
  // up, ignoring the interval but still refusing -2.
  const Row rows[] = {
      {adtInteger, {"1", "2"}},
      {adtDateTime, {"1", "2"}},
      {adtBoolean, {"1", "2"}},
      {adtString, {}},
      {adtSpecialValue, {"0", "1", "2", "3"}},
      {adtDeprecated1, {"0", "1", "2", "3"}},
  };
  for (const Row& row : rows) {
    output.DataType = row.Type;
    EXPECT_EQ(selected(), row.Expected) << row.Type.ToInt();
  }
  // The flag goes before the data type: texts, which selected nothing a moment ago, now select all
  // five indexes, -2 included.
  output.AllSelected = true;
  output.DataType = adtString;
  EXPECT_EQ(selected(), (Texts{"-2", "0", "1", "2", "3"}));
}

TEST_F(SelectedValueIndexesRange, StreamFormRefusesAnUnknownDataType) {
  TSelectedValueIndexesRange::TOutput output;
  output.DataType = adtDuration;
  output.AllSelected = true;
  output.LowIndex = 2;
  output.HighIndex = 9;
  TStringStream saved;
  output.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), saved);
  // Pins the size of the saved form, so a field that is added or widened shows up here.
  ASSERT_EQ(saved.Data().size(), 13u);
  TSelectedValueIndexesRange::TOutput read;
  // A second stream over the same bytes starts reading at the beginning, whereas the first one
  // stands behind what was written.
  TStringStream in(saved.Data());
  read.tofromStream(TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), in);
  EXPECT_EQ(read.DataType, adtDuration);
  EXPECT_TRUE(read.AllSelected);
  EXPECT_EQ(read.LowIndex, 2);
  EXPECT_EQ(read.HighIndex, 9);

  std::string damaged = saved.Data();
  // The first byte holds the data type. The other bytes stay as saved, so the error can come from
  // the type alone.
  damaged[0] = 14;
  TStringStream bad(damaged);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] {
              read.tofromStream(
                  TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), bad);
            }),
            "Invalid enum value: 14");
}

TEST_F(SelectedValueIndexesRange, IsTheFiltersCompanionAndNeedsARangeFilter) {
  TFilterRange* filter = RangeOn(adtInteger, {"1", "2"});
  // The filter hands out its companion as an item of the table, with a fixed name and private
  // availability. A second filter on the same table gets an item of its own, which the last check
  // of this group confirms.
  TTableItemSelectedValueIndexes* item = filter->GetSelectedValueIndexes(NoDependencyTracking);
  EXPECT_EQ(item->Table(), Values);
  EXPECT_EQ(item->DisplayName(), "ControlSelectedValuesRange");
  EXPECT_EQ(item->TempAttributeFor, taSelectedValueIndexes);
  EXPECT_EQ(item->Availability(), aaPrivate);
  EXPECT_NE(AddRange(*Values, nullptr, "Other")->GetSelectedValueIndexes(NoDependencyTracking), item);

  lu_test::TSelectingControl* other = lu_test::AddSelectingControl(*Values, "S", AttributeOf(Values, "V"));
  // The constructor accepts any control, here one that is no range filter. The kind is checked
  // when the output is first asked for, so building and registering succeed and InitializedOutput
  // fails.
  auto owned = std::make_unique<TSelectedValueIndexesRange>(Values, *other);
  TSelectedValueIndexesRange* wrong = with_output_detail::RegisterCacheableTemporary(
      *Values, std::move(owned), "ControlSelectedValuesRange", taSelectedValueIndexes, aaPrivate);
  EXPECT_THAT(lu_test::ErrorText<InitializeError>([&] { wrong->InitializedOutput(); }), HasSubstr("Cast failed"));
}

// The built-in suite's range selector checks on integer IDs (one null) beside a second attribute,
// and on fractional IDs, each fixture five times: the records kept, the selected texts, the ends of
// the selected range and the values inside it.
TEST_F(SelectedValueIndexesRange, BuiltInRangeSelectorRows) {
  struct Row {
    const char* Name;
    Texts Select;  // none: the whole range
    std::vector<int32_t> Kept;
    Texts SelectedTexts;
  };
  struct Fixture {
    const char* Name;
    TAttributeDataType Type;
    Texts Ids;
    std::vector<Row> Rows;
  };
  const Texts a1 = {"-1", "0", "1", "", "a", "-10000000000", "10000000000", "10"};
  // Kept lists record numbers, not IDs. The record with the empty ID drops out even for the whole
  // range: record 7 of the integers, record 6 of the fractions. The ends need not occur in the
  // column: "0.5" to "3" keeps 0.5, 1.3 and 2.7, which are the records 0, 1 and 2.
  const Fixture fixtures[] = {
      {"integer IDs",
       adtInteger,
       {"0", "1", "2", "3", "4", "5", "6", ""},
       {{"whole range", {}, {0, 1, 2, 3, 4, 5, 6}, {"0", "6"}},
        {"larger than the values", {"-10", "10"}, {0, 1, 2, 3, 4, 5, 6}, {"-10", "10"}},
        {"a part", {"1", "3"}, {1, 2, 3}, {"1", "3"}},
        {"one element", {"2", "2"}, {2}, {"2", "2"}},
        {"empty", {"7", "7"}, {}, {"7", "7"}}}},
      {"fractional IDs",
       adtDouble,
       {"0.5", "1.3", "2.7", "3.1", "4.3", "4.5", "", "5"},
       {{"whole range", {}, {0, 1, 2, 3, 4, 5, 7}, {"0.5", "5"}},
        {"a part", {"0.5", "3"}, {0, 1, 2}, {"0.5", "3"}},
        {"one element", {"1", "2"}, {1}, {"1", "2"}},
        {"between two values", {"0.7", "1.2"}, {}, {"0.7", "1.2"}}}},
  };
  for (const Fixture& fixture : fixtures) {
    for (int pass = 0; pass < 5; ++pass) {
      // Each pass builds a table and a filter of its own; the pass number keeps the table names
      // apart.
      TTable* table = AddKivTable(std::string(fixture.Name) + std::to_string(pass),
                                  {{"ID", fixture.Type, fixture.Ids}, {"A1", adtInteger, a1}});
      TFilterRange* filter = AddRange(*table, AttributeOf(table, "ID"), "FilterID");
      // The rows share one filter, so each selection has to replace the previous one completely.
      for (const Row& row : fixture.Rows) {
        SCOPED_TRACE(std::string(fixture.Name) + ", pass " + std::to_string(pass) + ": " + row.Name);
        if (row.Select.empty()) {
          // Without a selection the filter falls back to the column's smallest and largest value,
          // such as "0.5" and "5".
          filter->SetSelectionToDefault();
        } else {
          filter->SetSelectedValues(row.Select, TFormatSettings());
        }
        EXPECT_EQ(KeptRecords(*filter), row.Kept);
        EXPECT_EQ(filter->GetSelectedValueTexts(TFormatSettings(), NoDependencyTracking), row.SelectedTexts);
        const TSelectedRange range = filter->GetSelectedRange(NoDependencyTracking);
        // The numeric ends are read from the expected texts, so both forms of the selection are
        // held to the same row.
        const double begin = StrToFloat(row.SelectedTexts[0]);
        const double end = StrToFloat(row.SelectedTexts[1]);
        EXPECT_TRUE(range.Valid);
        EXPECT_EQ(range.Minimum, begin);
        EXPECT_EQ(range.Maximum, end);
        const auto inside = [&](double x) {
          return filter->IsValueSelectable(FloatToStrSep(x, 0, 15, ".", ""), NoDependencyTracking);
        };
        // Selectable means inside the range, not present in the column. For "0.7" to "1.2" the
        // middle is 0.95, which no record has, and it is still accepted.
        EXPECT_TRUE(inside((begin + end) * 0.5));
        EXPECT_FALSE(inside(begin - 1));
        EXPECT_FALSE(inside(end + 1));
      }
    }
  }
}

}  // namespace
}  // namespace DudizezAzevoz
