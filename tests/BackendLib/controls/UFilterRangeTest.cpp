/*
 * Drives a range filter with the request strings a viewer sends, with states stored directly and
 * with calls to its parsing helpers, and compares the state, JSON, texts and log line that result.
 * Most tests build a filter over a short list of typed values with RangeOn, put a known state in
 * place with Stored, act on the filter and read it back with State. TRangeState literals list the
 * minimum, the maximum, IncludeEnd, InputMinError and InputMaxError in that order. The texts a
 * user typed last are kept on the filter itself, apart from that state, so tests that compare them
 * must account for both. Later tests cover linked filters, the default selection and the companion
 * items that hold state and selected indexes.
 */
#include "controls/UFilterRange.h"

#include "DateUtils.h"
#include "UAssert.h"
#include "controls/UUserFilterSettings.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/RangeFilter.h"
#include "json/UJSONBuilder.h"
#include "json/UParseJson.h"
#include "storage/document/UStreamLoadSave.h"
#include "text/UStringRoutines.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::RangeFilterFixture;
using testing::HasSubstr;
using Texts = std::vector<std::string>;

// The helpers are static and take the filter, because several tests work with more than one filter
// at a time.
class FilterRange : public RangeFilterFixture {
 protected:
  // The request value applied; its log line is swallowed.
  static void Send(TFilterRange& filter, const std::string& value) {
    // An exception thrown by SetFilterValue passes out through the capture;
    // BadRequestValuesLeaveTheRange depends on that to read the message.
    lu_test::CapturedStderr([&] { filter.SetFilterValue(value); });
  }
  // Writes the state straight into the companion item, so nothing is parsed, clamped or snapped.
  // FPrevUserMin and FPrevUserMax keep what they held before.
  static TRangeState Stored(TFilterRange& filter, const TRangeState& state) {
    filter.EndUserState(NoDependencyTracking)->setEndUserState(state);
    return state;
  }
  static std::string JSON(TFilterRange& filter) { return filter.WriteJSON(NoDependencyTracking).GetJSON(); }
};

// The control factory knows the kind by a short name, while the item registry uses the name that
// TypeName reports. Both have to lead to the same class.
TEST(FilterRangeKind, IsMadeByItsTypeNameAndRegistered) {
  const std::unique_ptr<TTableItemControl> made = CreateControlByTypeName("RangeSelector", nullptr);
  // Asserted rather than expected, because the lines below dereference the pointer.
  ASSERT_NE(dynamic_cast<TFilterRange*>(made.get()), nullptr);
  EXPECT_EQ(made->TypeName(), "LURangeSelector");
  EXPECT_EQ(TTableItem::TypeList().CreateByTypeName("LURangeSelector", nullptr)->TypeName(), "LURangeSelector");
  EXPECT_EQ(made->FDefaultValue.Settings().FReturnScalarOrList, eslBoth);
  // A range filter made without a table and without a stored state still counts as having a
  // selection.
  EXPECT_TRUE(made->HasAnySelectedValue(NoDependencyTracking));
}

// The filter is built without a table, so acceptance depends on the data type alone. The unknown
// type is accepted along with the numeric ones.
TEST(FilterRangeKind, RefusesTextsAndSpecialValues) {
  TFilterRange filter;
  for (const TAttributeDataType type : {adtString, adtDeprecated0, adtDeprecated1, adtSpecialValue})
    EXPECT_FALSE(filter.AcceptsDataType(type)) << type.ToInt();
  for (const TAttributeDataType type : {adtInteger, adtDouble, adtDateTime, adtDuration, adtBoolean, adtUnknown})
    EXPECT_TRUE(filter.AcceptsDataType(type)) << type.ToInt();
}

// An integer filter over 0 to 5; the request values of the viewer as they change the range.
TEST_F(FilterRange, RequestValuesSetTheRange) {
  // The lowest and highest values, 0 and 5, become the available range that a reset restores and
  // typed bounds are clamped to.
  TFilterRange* filter = RangeOn(adtInteger, {"0", "1", "2", "3", "4", "5"});
  struct Row {
    const char* Name;
    TRangeState Before;
    std::string Value;
    TRangeState After;
  };
  // Typed bounds are clamped first and then pushed past each other: with 6 to 8 stored, a maximum
  // of 7 becomes 5, which lies below 6, so both bounds end at 5. The mere presence of isMaximum
  // picks the bound, so false with 7 moves the maximum to 5. Slider bounds take another path: 9
  // and 2 are stored unclamped and unordered, and both error flags are cleared. A minimum without
  // a maximum leaves the flags alone, and a maximum without a minimum is ignored.
  const Row rows[] = {
      {"reset: the available range, the flags kept",
       {1, 3, false, true, false},
       R"({"reset":1})",
       {0, 5, false, true, false}},
      {"a typed minimum", {1, 3, true, true, false}, R"({"editbox":1,"value":"2"})", {2, 3, true, false, false}},
      {"a typed minimum above the maximum moves both",
       {1, 3, true, false, false},
       R"({"editbox":1,"value":"4"})",
       {4, 4, true, false, false}},
      {"a typed minimum below the range is clamped",
       {1, 3, true, false, false},
       R"({"editbox":1,"value":"-3"})",
       {0, 3, true, false, false}},
      {"isMaximum holding false still means the maximum",
       {1, 3, true, false, false},
       R"({"editbox":1,"isMaximum":false,"value":"7"})",
       {1, 5, true, false, false}},
      {"a maximum below the minimum moves both",
       {6, 8, true, false, false},
       R"({"editbox":1,"isMaximum":true,"value":"7"})",
       {5, 5, true, false, false}},
      {"a typed bound without value", {1, 3, true, false, false}, R"({"editbox":1})", {1, 3, true, false, false}},
      {"slider bounds as sent, flags cleared",
       {1, 3, false, true, true},
       R"({"minimum":9,"maximum":"2"})",
       {9, 2, false, false, false}},
      {"a slider minimum alone", {1, 3, true, true, false}, R"({"minimum":"2.5"})", {2.5, 3, true, true, false}},
      {"no member this filter reads",
       {1, 3, true, false, false},
       R"({"maximum":4,"other":1})",
       {1, 3, true, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The rows share one filter, and a typed text that equals the remembered one may be handled as
    // a repeat. Emptying both texts keeps a row's result independent of the rows before it.
    filter->FPrevUserMin.clear();
    filter->FPrevUserMax.clear();
    Stored(*filter, row.Before);
    Send(*filter, row.Value);
    EXPECT_EQ(State(*filter), row.After);
  }
}

// A typed bound that does not read is no error: its flag is set, the range kept, the text kept for
// the viewer; the same text once more clears the flag.
TEST_F(FilterRange, ATypedBoundThatDoesNotReadSetsItsFlag) {
  TFilterRange* filter = RangeOn(adtInteger, {"0", "5"});
  Stored(*filter, {1, 3, true, false, false});
  // The request has no isMaximum, so the text is meant for the minimum and a failed read sets
  // InputMinError.
  Send(*filter, R"({"editbox":1,"value":"two"})");
  EXPECT_EQ(State(*filter), (TRangeState{1, 3, true, true, false}));
  EXPECT_EQ(filter->FPrevUserMin, "two");
  // The flag for the maximum is false and is left out of the JSON, which is why prevusermin
  // follows InputMinError directly.
  EXPECT_THAT(JSON(*filter), HasSubstr(R"("InputMinError":true,"prevusermin":"two","prevusermax":"")"));
  // The text equals FPrevUserMin, which turns the second failure into a cleared flag. The
  // remembered text survives, as the check below shows.
  Send(*filter, R"({"editbox":1,"value":"two"})");
  EXPECT_EQ(State(*filter), (TRangeState{1, 3, true, false, false}));
  EXPECT_EQ(filter->FPrevUserMin, "two");
  // A text that does read is remembered too, and under its own bound: the maximum moves from 3 to
  // 4 and FPrevUserMax becomes "4".
  Send(*filter, R"({"editbox":1,"isMaximum":1,"value":"4"})");
  EXPECT_EQ(State(*filter), (TRangeState{1, 4, true, false, false}));
  EXPECT_EQ(filter->FPrevUserMax, "4");
}

// Calls the parser directly, so the outcome depends on the text, the data type and the display
// settings handed in, and not on any filter.
TEST_F(FilterRange, NumbersAreReadLeniently) {
  TDisplaySettings display;
  display.Format.ThousandSeparator = ",";
  // Copied after the separator is set, so the two settings differ in the plus sign alone.
  TDisplaySettings plus = display;
  plus.AddPlusToPositiveNumbers = true;
  struct Row {
    const char* Name;
    std::string Text;
    TAttributeDataType Type;
    const TDisplaySettings* Display;
    bool Ok;
    double Value;
  };
  // Separators are removed before reading, so "1,234,567.25" gives 1234567.25. With a plus sign
  // shown, one leading plus is dropped: "+1,234" gives 1234, but "++5" leaves "+5", which does not
  // read. A percentage keeps the number as typed, so "12.5%" is 12.5 and not 0.125.
  const Row rows[] = {
      {"a plain number", "1234.5", adtDouble, &display, true, 1234.5},
      {"thousand separators", "1,234,567.25", adtDouble, &display, true, 1234567.25},
      {"thousand separators in an integer", "12,345", adtInteger, &display, true, 12345},
      {"a plus sign is dropped when numbers show one", "+1,234", adtDouble, &plus, true, 1234},
      {"a plus sign is kept otherwise", "+1,234x", adtDouble, &display, false, 0},
      {"only one plus sign is dropped", "++5", adtDouble, &plus, false, 0},
      {"a word", "many", adtInteger, &display, false, 0},
      {"a percentage", "12.5%", adtPercentage, &display, true, 12.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const TRangeValue value = TFilterRange::ParseNumberLenient(row.Text, row.Type, *row.Display);
    EXPECT_EQ(value.Ok, row.Ok);
    // The number is compared only for texts that read; for the others the test asks for nothing
    // but Ok being false.
    if (row.Ok) {
      EXPECT_DOUBLE_EQ(value.Value, row.Value);
    }
  }
}

TEST_F(FilterRange, DurationsAreTypedWithAUnitWord) {
  // Durations of 0 to 10 days.
  TFilterRange* filter =
      RangeOn(adtDuration, {DurationToStr(0, StandardFormatSettings), DurationToStr(10, StandardFormatSettings)});
  struct Row {
    const char* Name;
    std::string Unit;
    bool Ok;
    double Days;
  };
  // The result is in days whatever the unit: 2 hours are 2/24, 2 minutes 2/1440, 2 seconds
  // 2/86400, and 2 years count 365 days each, giving 730. Singular and plural words both work, but
  // the comparison is case sensitive, so "Hours" fails just as the unknown "weeks" does.
  const Row rows[] = {
      {"hours", "hours", true, 2.0 / 24},
      {"one hour", "hour", true, 2.0 / 24},
      {"minutes", "minutes", true, 2.0 / 1440},
      {"seconds", "second", true, 2.0 / 86400},
      {"days", "days", true, 2},
      {"years", "year", true, 730},
      {"an unknown word", "weeks", false, 0},
      {"a word in capitals", "Hours", false, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    const TRangeValue value = filter->ParseEditBoxValue("2", row.Unit, filter->ComputedDisplaySettings());
    EXPECT_EQ(value.Ok, row.Ok);
    if (row.Ok) {
      EXPECT_DOUBLE_EQ(value.Value, row.Days);
    }
  }
  Stored(*filter, {0, 10, true, false, false});
  // The bound comes from value and unit, while the text remembered for the viewer comes from
  // original, so FPrevUserMax holds "2 hours" and not "2".
  Send(*filter, R"({"editbox":1,"isMaximum":1,"value":"2","unit":"hours","original":"2 hours"})");
  EXPECT_DOUBLE_EQ(State(*filter).Max, 2.0 / 24);
  EXPECT_EQ(filter->FPrevUserMax, "2 hours");
  // An unknown unit is treated like a number that does not read: the flag is set, the minimum
  // stays at 0 and the original text is remembered.
  Send(*filter, R"({"editbox":1,"value":"2","unit":"fortnights","original":"2 fortnights"})");
  EXPECT_TRUE(State(*filter).InputMinError);
  EXPECT_EQ(State(*filter).Min, 0);
  EXPECT_EQ(filter->FPrevUserMin, "2 fortnights");

  // Without "unit" or "original" the request fails and nothing changes.
  const TRangeState before = State(*filter);
  // The first request lacks original and the second lacks unit. For a duration both must be there.
  for (const char* value :
       {R"({"editbox":1,"value":"2","unit":"hours"})", R"({"editbox":1,"value":"2","original":"2"})"}) {
    SCOPED_TRACE(value);
    EXPECT_THAT(lu_test::AssertionLine([&] { filter->SetFilterValue(value); }), HasSubstr("Prop"));
    EXPECT_EQ(State(*filter), before);
    // The remembered text is checked as well, since it lives outside the state compared above and
    // could change on its own.
    EXPECT_EQ(filter->FPrevUserMin, "2 fortnights");
  }
}

TEST_F(FilterRange, TruthValuesAreTypedAsTheDisplayedWords) {
  TFilterRange* filter = RangeOn(adtBoolean, {"False", "True"});
  // The custom words are given together with their Use switches, and before
  // ComputedDisplaySettings is called, because the result is held in a local copy that later
  // changes to the filter would not reach.
  filter->FDisplaySettings.UseTrueStr = true;
  filter->FDisplaySettings.TrueStr = "Yes";
  filter->FDisplaySettings.UseFalseStr = true;
  filter->FDisplaySettings.FalseStr = "No";
  const TDisplaySettings display = filter->ComputedDisplaySettings();
  // The words are matched without regard to case, so "nO" reads as 0. Once Yes and No are shown,
  // the plain word "True" no longer reads. A failed read gives the value 0 here, the same as a
  // valid "No", so callers have to look at Ok.
  const std::pair<const char*, TRangeValue> rows[] = {
      {"yes", {true, 1}}, {"YES", {true, 1}}, {"nO", {true, 0}}, {"True", {false, 0}}, {"maybe", {false, 0}},
  };
  for (const auto& [text, expected] : rows) {
    const TRangeValue value = filter->ParseEditBoxValue(text, "", display);
    EXPECT_EQ(value.Ok, expected.Ok) << text;
    EXPECT_EQ(value.Value, expected.Value) << text;
  }
}

// A duration slider position is snapped to the unit and decimals it is shown in.
TEST_F(FilterRange, DurationSliderBoundsAreSnapped) {
  TFilterRange* filter =
      RangeOn(adtDuration, {DurationToStr(0, StandardFormatSettings), DurationToStr(1000, StandardFormatSettings)});
  // With zero decimals a position is snapped to whole units, which keeps the expected results easy
  // to work out.
  filter->FDisplaySettings.UseMaxDecimals = true;
  filter->FDisplaySettings.MaxDecimals = 0;
  struct Row {
    const char* Name;
    double Days;
    double Snapped;
  };
  // The unit follows from the size of the duration. 0.0104 days are 14.976 minutes and become 15;
  // 0.0001 days are 8.64 seconds and become 9; 0.3 days are 7.2 hours and become 7; 800 days are
  // about 2.19 years and become 2 years, or 730 days.
  const Row rows[] = {
      {"minutes", 0.0104, 15.0 / 1440},
      {"seconds", 0.0001, 9.0 / 86400},
      {"hours", 0.3, 7.0 / 24},
      {"days", 2.4, 2},
      {"years", 800, 730},
      {"zero", 0, 0},
  };
  for (const Row& row : rows) EXPECT_DOUBLE_EQ(filter->RoundSliderBound(row.Days), row.Snapped) << row.Name;
  // The bounds are snapped independently, so one request can end with a minimum in whole minutes
  // and a maximum in whole days.
  Send(*filter, R"({"minimum":0.0104,"maximum":2.4})");
  EXPECT_DOUBLE_EQ(State(*filter).Min, 15.0 / 1440);
  EXPECT_DOUBLE_EQ(State(*filter).Max, 2);
  // Other types keep the position as it is.
  EXPECT_EQ(RangeOn(adtDouble, {"0", "1"})->RoundSliderBound(0.0104), 0.0104);
}

TEST_F(FilterRange, BadRequestValuesLeaveTheRange) {
  TFilterRange* filter = RangeOn(adtInteger, {"0", "5"});
  Stored(*filter, {1, 3, true, false, false});
  struct Row {
    const char* Name;
    std::string Value;
    std::string Message;
  };
  // The broken JSON fails just after its opening brace, hence position 1. Slider bounds are read
  // strictly, unlike typed ones: a word or a decimal comma throws instead of setting an error
  // flag. In the last row the minimum reads and the maximum does not, and the whole request still
  // fails.
  const Row rows[] = {
      {"no JSON", "{reset", "JSON parsing failed at position 1: "},
      {"no object", "[1, 2]", "Expected JSON object."},
      {"a slider minimum that is no number", R"({"minimum":"abc"})", "Cannot convert 'abc' to float"},
      {"a slider maximum that is no number", R"({"minimum":"1","maximum":"1,5"})", "Cannot convert '1,5' to float"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // ErrorText has to sit outside Send, so that it receives the exception after the stderr
    // capture has been left.
    EXPECT_THAT(lu_test::ErrorText<lu::exception>([&] { Send(*filter, row.Value); }), HasSubstr(row.Message));
    EXPECT_EQ(State(*filter), (TRangeState{1, 3, true, false, false}));
  }
}

TEST_F(FilterRange, EveryRequestValueIsLogged) {
  TFilterRange* filter = RangeOn(adtInteger, {"0", "5"});
  // The space in the name shows that the display name is URL encoded in the log line, as is the
  // request value.
  filter->SetDisplayName("Amount range");
  // Calls SetFilterValue directly, because Send would discard the line that is being checked.
  const std::string logged = lu_test::CapturedStderr([&] { filter->SetFilterValue(R"({"reset":1})"); });
  EXPECT_THAT(logged, HasSubstr("Info: SetFilterValue: &filtername=" + URLEncode(filter->UID().ToString()) +
                                "&displayname=Amount%20range&newvalue=%7B%22reset%22%3A1%7D"));
}

TEST_F(FilterRange, ViewerJSON) {
  TFilterRange* filter = RangeOn(adtInteger, {"0", "1", "2", "5"});
  // A range narrower than the available one, with an open end and a failed maximum, makes these
  // members differ from what a fresh filter would write.
  Stored(*filter, {1, 2, false, false, true});
  filter->FPrevUserMax = "x";
  const std::string json = JSON(*filter);
  EXPECT_THAT(json, HasSubstr(R"("type":"rangeselector","attrType":1,"FormatSettings":{)"));
  // dataRange holds the available bounds and values the selected ones. discreteValues is 6, which
  // matches the whole numbers from 0 to 5 and not the four values in the column. InputMinError is
  // false and therefore missing.
  EXPECT_THAT(json, HasSubstr(R"("dataRange":[0,5],"values":[1,2],"selected":0,"discreteValues":6,)"
                              R"("ismaxRange":false,"includeEnd":false,"InputMaxError":true,)"
                              R"("prevusermin":"","prevusermax":"x"})"));
  EXPECT_THAT(json, testing::Not(HasSubstr("disableEditBoxes")));
  EXPECT_THAT(json, testing::Not(HasSubstr("ErrorRange")));
  // True works like the 1 used elsewhere. The reset keeps IncludeEnd false, yet ismaxRange becomes
  // true, so that member reflects the bounds and not the open end.
  Send(*filter, R"({"reset":true})");
  EXPECT_THAT(JSON(*filter), HasSubstr(R"("ismaxRange":true)"));

  struct Row {
    const char* Name;
    TAttributeDataType Type;
    Texts Values;
    std::string Present;
    std::string Absent;
  };
  // With a column of texts the JSON carries ErrorRange in place of a range. A number column
  // without values still gets a values member, but as an empty array.
  const Row rows[] = {
      {"dates disable the edit boxes", adtDate, {"2024-01-01", "2024-02-01"}, R"("disableEditBoxes":true)", ""},
      {"times too", adtTime, {"10:00", "11:00"}, R"("disableEditBoxes":true)", ""},
      {"durations do not",
       adtDuration,
       {DurationToStr(1, StandardFormatSettings)},
       R"("includeEnd":true)",
       "disableEditBoxes"},
      {"texts offer no range", adtString, {"a"}, R"("ErrorRange":true,"selected":0,"discreteValues":1)", ""},
      {"no values, no selected values", adtInteger, {}, R"("values":[],)", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // RangeOn gives a new filter for the row, with no stored state, so the JSON shows the default
    // selection.
    const std::string text = JSON(*RangeOn(row.Type, row.Values));
    EXPECT_THAT(text, HasSubstr(row.Present));
    // An empty Absent means there is nothing to check. The guard is needed because an empty string
    // is found in any text, which would make the negated match fail.
    if (!row.Absent.empty()) {
      EXPECT_THAT(text, testing::Not(HasSubstr(row.Absent)));
    }
  }
}

TEST_F(FilterRange, DisplayTextsUseTheDisplaySettings) {
  TFilterRange* filter = RangeOn(adtDouble, {"0", "12345.5"});
  filter->FDisplaySettings.UseThousandSeparator = true;
  filter->FDisplaySettings.Format.ThousandSeparator = ",";
  // The switch is on and the setting itself is off, so the lower bound is shown as 1 and not as
  // +1.
  filter->FDisplaySettings.UseAddPlusToPositiveNumbers = true;
  filter->FDisplaySettings.AddPlusToPositiveNumbers = false;
  Stored(*filter, {1, 5, true, false, false});
  EXPECT_EQ(filter->GetSelectedValueDisplayTexts(NoDependencyTracking), Texts{"1 \u2264 x \u2264 5"});
  // With IncludeEnd false the upper sign changes from less-or-equal to less-than; the larger bound
  // also brings the thousand separator into view.
  Stored(*filter, {1, 1234.5, false, false, false});
  EXPECT_EQ(filter->GetSelectedValueDisplayTexts(NoDependencyTracking), Texts{"1 \u2264 x < 1,234.5"});
}

// The bounds as texts read back to the same numbers, so a linked filter or a favourite gets the
// range exactly; whole numbers stay short.
TEST_F(FilterRange, SelectedTextsRoundTrip) {
  TFilterRange* filter = RangeOn(adtDouble, {"0", "10"});
  // Filters on the same attribute, so both read the texts as the same data type.
  TFilterRange* linked = AddRange(*Values, AttributeOf(Values, "V"), "Linked");
  struct Row {
    const char* Name;
    double Min;
    double Max;
    Texts Standard;
  };
  // The texts have as many digits as reading back needs and no more: 3.6 stays "3.6" although no
  // double holds it exactly, while a third takes sixteen digits.
  const Row rows[] = {
      {"whole numbers", 1, 5, {"1", "5"}},
      {"more than six decimals", 0.1234567, 2.5, {"0.1234567", "2.5"}},
      {"decimals of no exact double", 3.6, 20.1, {"3.6", "20.1"}},
      {"a third", 1.0 / 3, 9.75, {"0.3333333333333333", "9.75"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    Stored(*filter, {row.Min, row.Max, true, false, false});
    const Texts texts = filter->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
    EXPECT_EQ(texts, row.Standard);
    linked->SetSelectedValues(texts, StandardFormatSettings);
    // Compared for exact equality, since a tolerance would hide a digit lost on the way through
    // the text.
    EXPECT_EQ(State(*linked).Min, row.Min);
    EXPECT_EQ(State(*linked).Max, row.Max);
  }
  // The filter still holds the last row's range, a third to 9.75, so the same digits must come
  // back with a decimal comma.
  TFormatSettings comma;
  comma.DecimalSeparator() = ",";
  EXPECT_EQ(filter->GetSelectedValueTexts(comma, NoDependencyTracking), (Texts{"0,3333333333333333", "9,75"}));
}

// A linked filter gets the range through the texts of the standard form, for every values data type.
TEST_F(FilterRange, LinkedFiltersGetTheSameRange) {
  struct Row {
    const char* Name;
    TAttributeDataType Type;
    TRangeState Range;
  };
  const Row rows[] = {
      {"date-times", adtDateTime, {45000.25, 45001.5, true, false, false}},
      {"dates", adtDate, {45000, 45003, false, false, false}},
      {"times", adtTime, {0.25, 0.75, true, false, false}},
      {"durations", adtDuration, {2.5, 40.125, true, false, false}},
      {"doubles with many decimals", adtDouble, {-0.123456789, 1e-9, true, false, false}},
      {"percentages", adtPercentage, {12.5, 99.25, true, false, false}},
      {"truth values", adtBoolean, {0, 1, true, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    // The column is empty, so there is no available range; the stored bounds must still reach the
    // linked filter unchanged and unclamped.
    TFilterRange* filter = RangeOn(row.Type, {});
    TFilterRange* linked = AddRange(*Values, AttributeOf(Values, "V"), "Linked");
    TControlRef link;
    link.UID = linked->UID();
    // The link is held by UID and not by pointer.
    filter->FLinkedFilters = {link};
    Stored(*filter, row.Range);
    // Stored changes nothing but this filter's state, so the range has to be passed on explicitly.
    filter->PropagateToLinkedFilters();
    EXPECT_EQ(State(*linked).Min, row.Range.Min);
    EXPECT_EQ(State(*linked).Max, row.Range.Max);
    // A set flag would mean that the linked filter could not read the text it was given.
    // IncludeEnd is not compared here.
    EXPECT_FALSE(State(*linked).InputMinError);
  }
}

TEST_F(FilterRange, SettingValuesKeepsTheFlagsUnlessATextFails) {
  TFilterRange* filter = RangeOn(adtInteger, {"0", "9"});
  Stored(*filter, {1, 3, false, false, false});
  // The texts arrive in descending order and are sorted into a minimum of 2 and a maximum of 7.
  // IncludeEnd stays false.
  filter->SetSelectedValues({"7", "2"}, TFormatSettings());
  EXPECT_EQ(State(*filter), (TRangeState{2, 7, false, false, false}));
  // A single value becomes both bounds.
  filter->SetSelectedValue("4");
  EXPECT_EQ(State(*filter), (TRangeState{4, 4, false, false, false}));
  // The one text that reads supplies both bounds, 5 and 5, and both error flags are set although
  // only "x" failed.
  filter->SetSelectedValues({"5", "x"}, TFormatSettings());
  EXPECT_EQ(State(*filter), (TRangeState{5, 5, false, true, true}));
  filter->SetIncludeEnd(true);
  EXPECT_TRUE(State(*filter).IncludeEnd);
  EXPECT_TRUE(filter->SelectedRangeIncludesEnd());
  EXPECT_EQ(filter->GetUserFilterSettings().IncludeEndValue, std::optional<bool>(true));
  // Going back to the default drops the stored state instead of writing one, so the full range,
  // the included end and the cleared flags are computed from the default.
  filter->SetSelectionToDefault();
  EXPECT_EQ(State(*filter), (TRangeState{0, 9, true, false, false}));
  EXPECT_FALSE(filter->EndUserState(NoDependencyTracking)->HasState());
  // Revalidating stores the default as the user's state.
  filter->RevalidateEndUserState();
  EXPECT_TRUE(filter->EndUserState(NoDependencyTracking)->HasState());
  EXPECT_EQ(State(*filter), (TRangeState{0, 9, true, false, false}));
}

TEST_F(FilterRange, ValuesAreSelectableInsideTheRange) {
  TFilterRange* filter = RangeOn(adtInteger, {"0", "9"});
  // The range runs from 2 up to but not including 4, so 2 is selectable and 4 is not. A text that
  // is no number is simply not selectable.
  Stored(*filter, {2, 4, false, false, false});
  const std::pair<const char*, bool> rows[] = {{"2", true}, {"3", true}, {"4", false}, {"1", false}, {"x", false}};
  for (const auto& [text, selectable] : rows)
    EXPECT_EQ(filter->IsValueSelectable(text, NoDependencyTracking), selectable) << text;
}

TEST_F(FilterRange, ComputedDisplaySettingsShowNullAndNoShortDurations) {
  TFilterRange* filter = RangeOn(adtInteger, {"1"});
  const TDisplaySettings display = filter->ComputedDisplaySettings();
  // These hold for a filter whose own display settings were left untouched.
  EXPECT_EQ(display.NullValueDisplayString, "NULL");
  EXPECT_FALSE(display.AllowShortDurations);
}

// Readers that keep results computed from the selection see it change, also when a change of the
// filter's settings reaches the companions through their dependencies.
TEST_F(FilterRange, TheSelectionGenerationMovesWithTheCompanions) {
  TFilterRange* filter = RangeOn(adtInteger, {"1", "2", "3"});
  // The selection is read before the generation is noted, so a first computation cannot account
  // for the difference checked below.
  EXPECT_TRUE(filter->IsValueIndexSelected(0));
  uint64_t generation = filter->SelectionGeneration();
  // The new default covers 2 to 3, which drops index 0, the value 1. No state is stored, so the
  // change reaches the selection through the default alone.
  filter->setDefaultValueExpression("[2, 3]");
  EXPECT_NE(filter->SelectionGeneration(), generation);
  EXPECT_FALSE(filter->IsValueIndexSelected(0));
  generation = filter->SelectionGeneration();
  // A range of 1 to 3 takes the value 1 in again, this time through the user's state.
  Send(*filter, R"({"minimum":1,"maximum":3})");
  EXPECT_NE(filter->SelectionGeneration(), generation);
  EXPECT_TRUE(filter->IsValueIndexSelected(0));
}

// The table forgets companions through the filter's cached references; the next use makes new ones.
TEST_F(FilterRange, CompanionsAreForgottenThroughTheCachedReferences) {
  TFilterRange* filter = RangeOn(adtInteger, {"1", "2"});
  // Asking for the three companions fills the cached references that the loop below looks for.
  const TUID state = filter->EndUserState(NoDependencyTracking)->UID();
  const TUID available = filter->GetAvailableValues(NoDependencyTracking)->UID();
  const TUID selected = filter->GetSelectedValueIndexes(NoDependencyTracking)->UID();
  int32_t invalidated = 0;
  for (const TCachedTableItemReferenceInvalidator& reference : filter->GetCachedTableItemReferences()) {
    // Matched by UID, because the filter may cache references to other items as well.
    if (reference.UID == state || reference.UID == available || reference.UID == selected) {
      reference.Invalidate();
      ++invalidated;
    }
  }
  // Fewer than three would mean that a companion is cached without being announced, so the table
  // could not make the filter forget it.
  EXPECT_EQ(invalidated, 3);
  std::vector<TUID> reported;
  const TDependencyCallback deps{[&](TUID uid) { reported.push_back(uid); }};
  // After the reference is dropped, the companion is reached again under the same UID, so items
  // that refer to it by UID stay valid.
  EXPECT_EQ(filter->EndUserState(deps)->UID(), state);
  EXPECT_EQ(filter->GetSelectedValueIndexes(deps)->UID(), selected);
  // A call reports just the companion it returns. The available values, which belong to the
  // selection too, are not reported to the caller.
  EXPECT_EQ(reported, (std::vector<TUID>{state, selected}));
}

}  // namespace
}  // namespace DudizezAzevoz
