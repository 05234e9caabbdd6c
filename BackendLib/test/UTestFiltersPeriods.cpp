// Filter tests of the period filter: which records a year, quarter, month, week, day, last-X-days or
// custom selection keeps, the days a selection and its compare period stand for, the cut-off at now,
// stepping, linked filters, default periods, periods set by their bounds, previous periods and the
// gray values that one period filter shows under another's selection.
#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "controls/UEndUserStatePeriod.h"
#include "controls/UFilterPeriod.h"
#include "controls/USelectedValueIndexesPeriod.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "test/UTestFilters.h"
#include "views/UView.h"

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestFilters {

namespace {

// A day as year, month, day, or a moment as year, month, day, hour, minute.
using TDate = std::vector<int32_t>;
using TTexts = std::vector<std::string>;

// Serves both as the control type handed to CreateControl and the filter specs and as the start of
// each sub-test name in TPeriodCase, so changing it changes the control under test and the
// reported names together.
const char* const PeriodControlType = "LUControlPeriod";

// Flags as 0 and 1 digits, blanks between them ignored.
std::vector<int32_t> Flags(const std::string& digits) {
  // Characters other than 0 and 1 drop out without notice, so "0 1 1" and "011" both give {0, 1,
  // 1} and a mistyped digit shortens the list. The callers therefore compare the length with the
  // number of dates or mask elements.
  std::vector<int32_t> flags;
  for (char c : digits)
    if (c == '0' || c == '1') flags.push_back(c - '0');
  return flags;
}

// Whitespace-separated integers; "a-b" stands for a, a + 1, ..., b.
std::vector<int32_t> Numbers(const std::string& words) {
  std::vector<int32_t> numbers;
  std::istringstream stream(words);
  for (std::string word; stream >> word;) {
    // The search starts at position 1 so that a leading minus is a sign and not a range: "-1"
    // gives -1, "2-9" gives 2 to 9, and "0-3 5-13" leaves out 4. Empty words give an empty list,
    // which stands for no records.
    const size_t dash = word.find('-', 1);
    if (dash == std::string::npos) {
      numbers.push_back(std::stoi(word));
      continue;
    }
    // Both ends belong to the range. A range written with the larger number first adds nothing.
    for (int32_t i = std::stoi(word.substr(0, dash)); i <= std::stoi(word.substr(dash + 1)); ++i) numbers.push_back(i);
  }
  return numbers;
}

TTexts DecimalTexts(const std::vector<int32_t>& numbers) {
  TTexts texts;
  for (int32_t n : numbers) texts.push_back(IntToStrUngrouped(n));
  return texts;
}

// Pads to two digits and does not cut: 9 becomes "09" and 12 stays "12".
std::string TwoDigits(int32_t value) { return (value < 10 ? "0" : "") + IntToStrUngrouped(value); }

// The year as written, month and day with two digits.
std::string DateText(const TDate& date) {
  // The year gets no padding or cutting, so {20012, 1, 12} becomes "20012-01-12".
  // TestSelectionsByGranularity relies on such a year reaching the table as it is written.
  return IntToStrUngrouped(date[0]) + "-" + TwoDigits(date[1]) + "-" + TwoDigits(date[2]);
}

TTexts DateTexts(const std::vector<TDate>& dates) {
  TTexts texts;
  for (const TDate& date : dates) texts.push_back(DateText(date));
  return texts;
}

// Reads the first three numbers and ignores further ones, so a moment given with hour and minute
// yields midnight of its day. The caller has to supply at least three; the narrowing casts assume
// values that fit 16 bits, as 20012 does.
TDateTime DayOf(const TDate& date) {
  return EncodeDate(static_cast<uint16_t>(date[0]), static_cast<uint16_t>(date[1]), static_cast<uint16_t>(date[2]));
}

// The Kiv text of the day that holds the moment, without blanks.
std::string DayExpression(TDateTime moment) {
  // DecodeDate takes the calendar day out of the moment, so a time of day does not reach the
  // expression. CheckPeriod and CheckComparePeriod use this for days they calculate, such as the
  // one before a period begins.
  int32_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  DecodeDate(moment, year, month, day);
  return "date(" + IntToStrUngrouped(year) + "," + IntToStrUngrouped(month) + "," + IntToStrUngrouped(day) + ")";
}

// Works from the numbers of the expected row without encoding them as a date first, so the
// expression check does not lean on the bounds read from the filter.
std::string TripleExpression(const TDate& date) {
  return "date(" + IntToStrUngrouped(date[0]) + "," + IntToStrUngrouped(date[1]) + "," + IntToStrUngrouped(date[2]) +
         ")";
}

// The keyword that a selection's texts start with.
std::string PeriodKeyword(int32_t granularity) {
  const char* keyword = GranularityTextName(granularity);
  // Building a std::string from a null pointer is undefined behaviour, so a granularity without a
  // text name has to end here with an exception.
  if (keyword == nullptr) throw std::runtime_error("Object is nullptr");
  return keyword;
}

// The custom selection texts of two whole days.
TTexts Midnights(const std::string& first, const std::string& last) {
  // The second moment is the start of the last day, yet the filter counts that whole day in:
  // Midnights("2012-01-03", "2012-02-29") is expected to select up to and including 2012-02-29.
  return {first + " 00:00:00", last + " 00:00:00"};
}

TTexts WithKeyword(int32_t granularity, const TTexts& texts) {
  // The keyword has to come first and the texts keep their order after it, because the same list
  // is used both to set a selection and, in CheckPeriodSelection, to compare with what the filter
  // gives back.
  TTexts selection{PeriodKeyword(granularity)};
  selection.insert(selection.end(), texts.begin(), texts.end());
  return selection;
}

TFilterPeriod* AsFilterPeriod(TTableItemControl* control) {
  auto* pFilter = dynamic_cast<TFilterPeriod*>(control);
  // A null control and a control of another type both end up as a null pointer after the cast;
  // reporting it here keeps the callers from having to test the result before they use it.
  LU_ASSERT_REPORT(pFilter != nullptr, "pFilter", __LINE__, "");
  return pFilter;
}

TDateTime DateTimeFromParts(const TDate& DateTime) {
  // Three numbers are the least that DayOf can read. Five give a moment to the minute, with
  // seconds and milliseconds zero; any other length falls through to DayOf and yields midnight of
  // the day.
  LU_ASSERT_REPORT(DateTime.size() >= 3, "DateTime.size() >= 3", __LINE__, "");
  if (DateTime.size() == 5)
    return EncodeDateTime(static_cast<uint16_t>(DateTime[0]), static_cast<uint16_t>(DateTime[1]),
                          static_cast<uint16_t>(DateTime[2]), static_cast<uint16_t>(DateTime[3]),
                          static_cast<uint16_t>(DateTime[4]), 0, 0);
  return DayOf(DateTime);
}

// A period check row: the selection, then the first and last day of the selected and compare periods.
struct TPeriodRow {
  int32_t Granularity;
  TTexts Texts;
  TDate Begin;
  TDate End;
  // Left empty when the row has no compare period to check. CheckRows looks at CompareBegin alone
  // to decide, so fill both compare fields or neither.
  TDate CompareBegin;
  TDate CompareEnd;
};

// A SetPeriod row: begin and exclusive end as handed over, the granularity the filter recognises.
struct TSetPeriodRow {
  // Both moments go through DateTimeFromParts, so each may be a day of three numbers or a moment
  // of five. The end is the first moment after the period: the year 2016 is {2016, 1, 1} to {2017,
  // 1, 1}.
  TDate Begin;
  TDate End;
  int32_t Granularity;
};

// The period case's own state: the date lists and the view live across its sub-tests.
class TPeriodCase {
 public:
  // Keeps a reference to the tester, which therefore has to outlive this object.
  explicit TPeriodCase(MyTester& tester) : T(tester) {}
  void Run();

 private:
  // The table, attributes and filters are fields of the tester, and each fixture replaces them. A
  // filter pointer taken before CreatePeriodFixture must not be used after it.
  MyTester& T;
  // Used for failure messages alone. Run fills it before the first sub-test; a granularity that is
  // not in it is shown as its number.
  std::map<int32_t, std::string> GranularityNames;
  // The dates of the dashboard table in record order. CheckPeriodSelection uses record numbers as
  // indexes into it and CheckGrayDates pairs it with flags by position, so it has to be set before
  // the dashboard is built. CreatePeriodFixture does not touch it and uses its own list.
  std::vector<TDate> Dates;
  // Set by the sub-tests that build a dashboard and null again after CreatePeriodFixture, which
  // builds none. CheckPeriodSelection and CheckGrayDates need it set.
  TView* View = nullptr;

  const TDependencyCallback& Deps() const { return *T.FNoDependencies; }
  void StartSubTest(const std::string& suffix) { T.StartSubTest(PeriodControlType + suffix); }
  // Looks up and casts the filter at each call instead of keeping a pointer, because T.FilterA1 is
  // another control after each fixture.
  TFilterPeriod* FilterA1Period() { return AsFilterPeriod(T.FilterA1); }
  TFilterPeriod* LinkedFilterPeriod() { return AsFilterPeriod(T.FilterA1Linked); }
  // Takes the granularity from the end-user state, while the bounds come from the computed output
  // that PeriodRecord returns; a full check of a period has to look at both.
  int32_t GranularityOf(TFilterPeriod* filter) {
    return filter->EndUserState(Deps())->TypedInitializedOutput()->State.granularity;
  }
  // Hands out a reference and not a copy. CheckPeriod and CheckComparePeriod copy the two bounds
  // they need before they evaluate any expression.
  const TSelectedValueIndexesPeriod::TOutput& PeriodRecord(TFilterPeriod* filter) {
    return *filter->SelectedValueIndexesPeriod(Deps())->TypedInitializedOutput();
  }
  std::string GranularityName(int32_t granularity) {
    const auto found = GranularityNames.find(granularity);
    return found == GranularityNames.end() ? IntToStrUngrouped(granularity) : found->second;
  }

  // --- Fixtures and steps ---
  void CreatePeriodFixture(const std::vector<TDate>& dates);
  // "FilterA1_linked" on A1, which FilterA1 passes its selection to.
  void CreateLinkedFilter();
  // SelectPeriod sets the filter by its selection texts. SetPeriodGranularity, StepPeriod and
  // SetCustomPeriodByViewer pass a JSON text to SetFilterValue instead and name just what changes,
  // so the filter itself has to work out the resulting period.
  void SelectPeriod(int32_t granularity, const TTexts& texts);
  void SetPeriodGranularity(int32_t granularity);
  void StepPeriod(bool next);
  void CheckPeriodSelection(int32_t granularity, const TTexts& texts, const std::string& black, const std::string& gray,
                            bool apply);
  // The name has to match the one the control was created with, since CheckPeriod puts it into
  // expressions that refer to the filter by name.
  void CheckSelectedPeriod(const TDate& begin, const TDate& end) {
    CheckPeriod(begin, end, FilterA1Period(), "FilterA1");
  }
  void CheckPeriod(const TDate& DateBegin, const TDate& DateEnd, TFilterPeriod* filter, const std::string& name);
  void CheckComparePeriod(const TDate& DateBegin, const TDate& DateEnd);
  void CheckBound(TDateTime actual, const TDate& expected, const char* word);
  void CheckRows(const std::vector<TPeriodRow>& rows);

  // --- Sub-tests ---
  void TestSelectionsByGranularity();
  void TestSelectionRange();
  void TestGranularityChange();
  void TestCompareRange();
  void TestSelectionRangeWithNow();
  void CheckCompareRangesAtNow(int32_t d);
  void CheckLastXDaysCompare(int32_t d);
  void TestPrevNextRange();
  void TestLinkedFilters();
  void TestDefaultPeriod();
  void CheckDefaultPeriod(const std::string& expression, const std::string& list);
  void TestSetPeriod();
  void CheckSetPeriod(TFilterPeriod* filter, TDateTime begin, TDateTime end, int32_t granularity);
  void TestInPreviousPeriods();
  void CheckInPreviousPeriods(int32_t n, const std::string& flags);
  void SetCustomPeriodByViewer(const TDate& first, const TDate& last);
  void TestGrayValues();
  void TestGrayValuesLastXDays();
  void SetupGrayFixture();
  void SetFilterIDGranularity(int32_t granularity);
  void CheckGrayDates(const std::string& flags);
};

// Builds a new application with a table of one date column and a period filter on it, without a
// dashboard. Settings such as the compare range, the cut-off and the overridden now have to be
// made after this call, as they belong to the filter or the application that it replaces.
void TPeriodCase::CreatePeriodFixture(const std::vector<TDate>& dates) {
  const TTexts texts = DateTexts(dates);
  T.NewApplication();
  T.T1 = T.CreateEditTable("T1", {});
  T.A1 = T.AddDataAttribute(T.T1, "A1", texts, DataTypeOfInputDataType(idtDate));
  // These pointers may still refer to objects of the fixture before, so they are cleared along
  // with the view further down.
  T.ID = nullptr;
  T.FilterID = nullptr;
  T.FilterA1Linked = nullptr;
  T.FilterA1 = T.CreateControl({T.A1}, "FilterA1", PeriodControlType);
  View = nullptr;
}

// Creates a second period filter on the same attribute and adds it by its UID to the links of
// FilterA1. The link is appended and not replaced, so call this once for each fixture. The
// sub-tests call PropagateToLinkedFilters to pass a selection on.
void TPeriodCase::CreateLinkedFilter() {
  T.FilterA1Linked = T.CreateControl({T.A1}, "FilterA1_linked", PeriodControlType);
  TControlRef link;
  link.UID = T.FilterA1Linked->UID();
  T.FilterA1->FLinkedFilters.push_back(link);
}

// The texts may leave out the closing number: TestPrevNextRange selects two custom moments and
// expects to read them back with a "0" behind them.
void TPeriodCase::SelectPeriod(int32_t granularity, const TTexts& texts) {
  T.FilterA1->SetSelectedValues(WithKeyword(granularity, texts), StandardFormatSettings);
}

// Sends nothing but the granularity, so which year, quarter or day becomes selected follows from
// the selection that was there before. TestGranularityChange depends on that.
void TPeriodCase::SetPeriodGranularity(int32_t granularity) {
  FilterA1Period()->SetFilterValue("{\"granularity\": " + IntToStrUngrouped(granularity) + "}");
}

void TPeriodCase::StepPeriod(bool next) {
  FilterA1Period()->SetFilterValue(next ? "{\"next\": true}" : "{\"prev\": true}");
}

// Checks one selection from three sides: the records left in the view, the selection texts read
// back, and the black and gray values in the other filter. The texts must be in the full form the
// filter returns, as they are also the expected value. Without apply, the filter is checked in the
// state it is in.
void TPeriodCase::CheckPeriodSelection(int32_t granularity, const TTexts& texts, const std::string& black,
                                       const std::string& gray, bool apply) {
  const TTexts expected = WithKeyword(granularity, texts);
  if (apply) T.FilterA1->SetSelectedValues(expected, StandardFormatSettings);
  const std::vector<int32_t> blackRecords = Numbers(black);
  T.CheckViewValues(View, DecimalTexts(blackRecords), "ID", false);
  TTexts values;
  for (int32_t record : blackRecords) {
    const TDate& date = Dates[static_cast<size_t>(record)];
    // The view shows the word "error" for a year beyond 3000. In the date table that is record 1,
    // {20012, 1, 12}, which is kept by the default and the "All" selection.
    values.push_back(date[0] > 3000 ? "error"
                                    : "date(" + IntToStrUngrouped(date[0]) + ", " + IntToStrUngrouped(date[1]) + ", " +
                                          IntToStrUngrouped(date[2]) + ")");
  }
  T.CheckViewValues(View, values, "A1", false);
  T.CheckSelectedValuesRefreshed(T.FilterA1, expected);
  // The list box on ID shows the same split as the view: the kept records black and the others
  // gray, so the two lists of a row together name each record once.
  T.CheckFilterValues(T.FilterID, DecimalTexts(blackRecords), DecimalTexts(Numbers(gray)), {}, true);
}

// Compares for exact equality with midnight of the expected day, so a bound that carries a time of
// day fails even when its day is right. The word tells the begin from the end in the message.
void TPeriodCase::CheckBound(TDateTime actual, const TDate& expected, const char* word) {
  const TDateTime day = DayOf(expected);
  T.Check(actual == day, "Found \"" + DateToStr(actual, StandardFormatSettings) + "\" while expecting \"" +
                             DateToStr(day, StandardFormatSettings) + "\" in " + word + " range.");
}

// Tests the selected period twice, first by the bounds in the filter's output and then by the
// expression functions that a document would use, so that the two cannot drift apart.
void TPeriodCase::CheckPeriod(const TDate& DateBegin, const TDate& DateEnd, TFilterPeriod* filter,
                              const std::string& name) {
  LU_ASSERT_REPORT(DateBegin.size() == 3, "DateBegin.size() == 3", __LINE__, "");
  LU_ASSERT_REPORT(DateEnd.size() == 3, "DateEnd.size() == 3", __LINE__, "");
  const TSelectedValueIndexesPeriod::TOutput& period = PeriodRecord(filter);
  const TDateTime b = period.SelectedBegin;
  const TDateTime e = period.SelectedEnd;
  CheckBound(b, DateBegin, "begin");
  CheckBound(e, DateEnd, "end");
  T.CheckExpressionTrue("selectedbeginperiod(" + name + ") =     " + TripleExpression(DateBegin));
  // SelectedEnd is the last day of the period, but selectedendperiod gives the day after it. For
  // the year 2011 the record holds 2011-12-31 and the function gives 2012-01-01, hence the added
  // 1.
  T.CheckExpressionTrue("selectedendperiod  (" + name + ") = 1 + " + TripleExpression(DateEnd));
  // Four probes pin down both edges: the first and the last day are in, the day before and the day
  // after are out. Adding or subtracting 1 moves a TDateTime by one day.
  T.CheckExpressionTrue("incurrentperiod(" + name + ", " + DayExpression(b) + ") = true");
  T.CheckExpressionTrue("incurrentperiod(" + name + ", " + DayExpression(b - 1) + ") = false");
  T.CheckExpressionTrue("incurrentperiod(" + name + ", " + DayExpression(e) + ") = true");
  T.CheckExpressionTrue("incurrentperiod(" + name + ", " + DayExpression(e + 1) + ") = false");
}

// The counterpart of CheckPeriod for the compare period, for FilterA1 alone. CompareRangeEnd is
// also the last day that belongs to the period, as the probes at ce and ce + 1 show.
void TPeriodCase::CheckComparePeriod(const TDate& DateBegin, const TDate& DateEnd) {
  LU_ASSERT_REPORT(DateBegin.size() == 3, "DateBegin.size() == 3", __LINE__, "");
  LU_ASSERT_REPORT(DateEnd.size() == 3, "DateEnd.size() == 3", __LINE__, "");
  const TSelectedValueIndexesPeriod::TOutput& period = PeriodRecord(FilterA1Period());
  const TDateTime cb = period.CompareRangeBegin;
  const TDateTime ce = period.CompareRangeEnd;
  CheckBound(cb, DateBegin, "begin");
  CheckBound(ce, DateEnd, "end");
  T.CheckExpressionTrue("hascompareperiod(FilterA1) = true");
  T.CheckExpressionTrue("incompareperiod(FilterA1, " + DayExpression(cb) + ") = true");
  T.CheckExpressionTrue("incompareperiod(FilterA1, " + DayExpression(cb - 1) + ") = false");
  T.CheckExpressionTrue("incompareperiod(FilterA1, " + DayExpression(ce) + ") = true");
  T.CheckExpressionTrue("incompareperiod(FilterA1, " + DayExpression(ce + 1) + ") = false");
}

// Applies the rows one after the other to the same filter. Which compare period is right depends
// on the SetCompareRange call made before, so rows for different compare ranges need separate
// calls.
void TPeriodCase::CheckRows(const std::vector<TPeriodRow>& rows) {
  for (const TPeriodRow& row : rows) {
    SelectPeriod(row.Granularity, row.Texts);
    CheckSelectedPeriod(row.Begin, row.End);
    if (!row.CompareBegin.empty()) CheckComparePeriod(row.CompareBegin, row.CompareEnd);
  }
}

// ---------------------------------------------------------------------------------------------------
// Selections by granularity on the date table, now 2016-09-26.

void TPeriodCase::TestSelectionsByGranularity() {
  // The positions in this list are the record numbers in the Black and Gray columns below, so
  // inserting or reordering dates renumbers them all. Record 1 has a year beyond 3000 and is the
  // one shown as "error".
  Dates = {{2002, 12, 29}, {20012, 1, 12}, {2016, 9, 22}, {2016, 9, 23}, {2016, 9, 25}, {2016, 2, 11}, {2016, 3, 13},
           {2016, 4, 18},  {2016, 4, 19},  {2016, 4, 20}, {1986, 5, 14}, {2011, 6, 11}, {1980, 1, 18}, {2014, 3, 22}};
  const TTexts texts = DateTexts(Dates);
  // The first filter becomes FilterA1, the period filter under test, and the second FilterID, the
  // list box whose black and gray values show the effect.
  std::vector<TFilterSpec> specs{{PeriodControlType, idtDate, texts}, {"LUListBox", idtInteger, {}}};
  View = T.SetupFilterDashboard(specs);
  T.FilterA1Linked = nullptr;
  // The last-X-days rows count back from this moment: 7 days keep records 2, 3 and 4 of late
  // September 2016, and 365 days keep the eight records of 2016.
  T.FApplication->SetOverrideDateTime(EncodeDate(2016, 9, 26));

  struct TRow {
    // Null for a row that continues the sub-test of the row above it.
    const char* Suffix;
    int32_t Granularity;
    TTexts Texts;
    // False for the first row, which checks what the filter selects before anyone has touched it;
    // that row therefore has to stay first.
    bool Apply;
    // Record numbers in the notation of Numbers. The last custom row shows both edges: from
    // 1980-01-19 to 2016-04-18 it drops record 12 of 1980-01-18 and keeps record 7 of 2016-04-18.
    const char* Black;
    const char* Gray;
  };
  // clang-format off
  const std::vector<TRow> rows = {
      {": Default selection", pcgMonth, {"2016", "-1", "0"}, false, "0-13", ""},
      {": Year selection", pcgYear, {"1986", "0", "0"}, true, "10", "0-9 11-13"},
      {": All selection", pcgMonth, {"1", "-1", "0"}, true, "0-13", ""},
      {": Larger year selection", pcgYear, {"2016", "0", "0"}, true, "2-9", "0 1 10-13"},
      {": Quarter selection", pcgQuarter, {"2016", "2", "0"}, true, "7 8 9", "0-6 10-13"},
      {": Month selection", pcgMonth, {"2016", "4", "0"}, true, "7 8 9", "0-6 10-13"},
      {": Week selection", pcgWeek, {"2016", "6", "0"}, true, "5", "0-4 6-13"},
      {": Day selection", pcgDay, {"2016-09-25", "0"}, true, "4", "0-3 5-13"},
      {nullptr, pcgDay, {"2016-05-26", "0"}, true, "", "0-13"},
      {": last X days selection", pcgLastXDays, {"7", "0"}, true, "2 3 4", "0 1 5-13"},
      {nullptr, pcgLastXDays, {"365", "0"}, true, "2-9", "0 1 10-13"},
      {": Custom selections", pcgCustom, {"1979-03-22 00:00:00", "2017-01-28 00:00:00", "0"}, true, "0 2-13", "1"},
      {nullptr, pcgCustom, {"1986-04-14 00:00:00", "1986-06-14 00:00:00", "0"}, true, "10", "0-9 11-13"},
      {nullptr, pcgCustom, {"1980-01-19 00:00:00", "2016-04-18 00:00:00", "0"}, true, "0 5 6 7 10 11 13",
       "1 2 3 4 8 9 12"},
  };
  // clang-format on
  for (const TRow& row : rows) {
    if (row.Suffix != nullptr) StartSubTest(row.Suffix);
    CheckPeriodSelection(row.Granularity, row.Texts, row.Black, row.Gray, row.Apply);
  }
  StartSubTest(": no dates in range");
  // Moves now two years on, so that the last 7 days hold no record: the view is empty and all 14
  // values are gray.
  T.FApplication->SetOverrideDateTime(EncodeDate(2018, 9, 26));
  CheckPeriodSelection(pcgLastXDays, {"7", "0"}, "", "0-13", true);
}

// ---------------------------------------------------------------------------------------------------
// The period fixture of two dates, now that of a new application.

const std::vector<TDate> TwoDates{{2010, 2, 20}, {2015, 1, 31}};

void TPeriodCase::TestSelectionRange() {
  StartSubTest(": Selection range");
  CreatePeriodFixture(TwoDates);
  // With nothing selected, the period runs from the first to the last date in the table. The later
  // rows name no compare period, so CheckRows tests their selected period alone; week 9 of 2012
  // shows a week running over a month end, from 27 February to 4 March.
  CheckSelectedPeriod({2010, 2, 20}, {2015, 1, 31});
  // clang-format off
  CheckRows({
      {pcgYear, {"2011", "1"}, {2011, 1, 1}, {2011, 12, 31}, {}, {}},
      {pcgQuarter, {"2011", "1"}, {2011, 1, 1}, {2011, 3, 31}, {}, {}},
      {pcgMonth, {"2011", "2"}, {2011, 2, 1}, {2011, 2, 28}, {}, {}},
      {pcgMonth, {"2012", "2"}, {2012, 2, 1}, {2012, 2, 29}, {}, {}},
      {pcgWeek, {"2012", "9"}, {2012, 2, 27}, {2012, 3, 4}, {}, {}},
      {pcgDay, {"2012-02-29"}, {2012, 2, 29}, {2012, 2, 29}, {}, {}},
      {pcgCustom, Midnights("2012-01-03", "2012-02-29"), {2012, 1, 3}, {2012, 2, 29}, {}, {}},
  });
  // clang-format on
}

void TPeriodCase::TestGranularityChange() {
  StartSubTest(": Granularity change");
  CreatePeriodFixture(TwoDates);
  // Each step starts from the selection the step before it left, so their order matters. Going
  // from the year 2015 to custom gives 1 to 31 January, cut at the table's last date. Going from
  // custom January to March to week gives 26 January to 1 February, the week of that last date,
  // and not the last week of March.
  struct TStep {
    // Texts empty: only the granularity changes.
    int32_t Granularity;
    TTexts Texts;
    TDate Begin;
    TDate End;
  };
  // clang-format off
  const std::vector<TStep> steps = {
      {pcgYear, {}, {2010, 2, 20}, {2015, 1, 31}},
      {pcgYear, {"2015", "1"}, {2015, 1, 1}, {2015, 12, 31}},
      {pcgCustom, {}, {2015, 1, 1}, {2015, 1, 31}},
      {pcgQuarter, {}, {2015, 1, 1}, {2015, 3, 31}},
      {pcgYear, {}, {2015, 1, 1}, {2015, 12, 31}},
      {pcgQuarter, {}, {2015, 1, 1}, {2015, 3, 31}},
      {pcgMonth, {}, {2015, 1, 1}, {2015, 1, 31}},
      {pcgCustom, Midnights("2015-01-01", "2015-03-31"), {2015, 1, 1}, {2015, 3, 31}},
      {pcgWeek, {}, {2015, 1, 26}, {2015, 2, 1}},
      {pcgDay, {}, {2015, 1, 31}, {2015, 1, 31}},
  };
  // clang-format on
  for (const TStep& step : steps) {
    // Without texts the granularity alone is sent, which tests how the filter converts its present
    // period; with texts the step puts down a new starting point.
    if (step.Texts.empty())
      SetPeriodGranularity(step.Granularity);
    else
      SelectPeriod(step.Granularity, step.Texts);
    CheckSelectedPeriod(step.Begin, step.End);
  }
}

// The compare rows of CompareRange 0 after a reset, shared by the fixed-now and the cut-off runs; the
// periods that reach now are given by the caller.
std::vector<TPeriodRow> PreviousPeriodCustomRows() {
  // clang-format off
  return {
      {pcgCustom, Midnights("2012-03-13", "2012-03-23"), {2012, 3, 13}, {2012, 3, 23}, {2012, 3, 2}, {2012, 3, 12}},
      {pcgCustom, Midnights("2011-03-01", "2011-03-31"), {2011, 3, 1}, {2011, 3, 31}, {2011, 2, 1}, {2011, 2, 28}},
      {pcgCustom, Midnights("2012-03-01", "2012-03-31"), {2012, 3, 1}, {2012, 3, 31}, {2012, 2, 1}, {2012, 2, 29}},
      {pcgCustom, Midnights("2011-03-02", "2011-03-31"), {2011, 3, 2}, {2011, 3, 31}, {2011, 1, 31}, {2011, 3, 1}},
      {pcgCustom, Midnights("2012-03-01", "2012-03-31"), {2012, 3, 1}, {2012, 3, 31}, {2012, 2, 1}, {2012, 2, 29}},
  };
  // clang-format on
}

// For compare range 1, which moves both bounds back by a calendar year. 29 February has no
// counterpart in 2011 and becomes the 28th, so 58 days are compared with 57, while an end on 1
// March stays on 1 March.
std::vector<TPeriodRow> YearBeforeCustomRows() {
  // clang-format off
  return {
      {pcgCustom, Midnights("2012-01-03", "2012-02-29"), {2012, 1, 3}, {2012, 2, 29}, {2011, 1, 3}, {2011, 2, 28}},
      {pcgCustom, Midnights("2012-01-03", "2012-03-01"), {2012, 1, 3}, {2012, 3, 1}, {2011, 1, 3}, {2011, 3, 1}},
  };
  // clang-format on
}

// Takes the first list by value so that it can be extended and returned; the shared rows run after
// those of the caller.
std::vector<TPeriodRow> Concat(std::vector<TPeriodRow> first, const std::vector<TPeriodRow>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

void TPeriodCase::TestCompareRange() {
  StartSubTest(": Compare range");
  CreatePeriodFixture(TwoDates);
  // Compare range 1 is the same period a year earlier, going by calendar dates and not by week
  // numbers: week 9 of 2012, 27 February to 4 March, is compared with 27 February to 4 March 2011,
  // although those days are no whole week.
  FilterA1Period()->SetCompareRange(1);
  // clang-format off
  CheckRows(Concat(
      {
          {pcgYear, {"2011", "1"}, {2011, 1, 1}, {2011, 12, 31}, {2010, 1, 1}, {2010, 12, 31}},
          {pcgQuarter, {"2011", "1"}, {2011, 1, 1}, {2011, 3, 31}, {2010, 1, 1}, {2010, 3, 31}},
          {pcgMonth, {"2011", "2"}, {2011, 2, 1}, {2011, 2, 28}, {2010, 2, 1}, {2010, 2, 28}},
          {pcgMonth, {"2012", "2"}, {2012, 2, 1}, {2012, 2, 29}, {2011, 2, 1}, {2011, 2, 28}},
          {pcgMonth, {"2013", "2"}, {2013, 2, 1}, {2013, 2, 28}, {2012, 2, 1}, {2012, 2, 29}},
          {pcgWeek, {"2012", "9"}, {2012, 2, 27}, {2012, 3, 4}, {2011, 2, 27}, {2011, 3, 4}},
          {pcgDay, {"2012-01-30"}, {2012, 1, 30}, {2012, 1, 30}, {2011, 1, 30}, {2011, 1, 30}},
          {pcgDay, {"2012-02-29"}, {2012, 2, 29}, {2012, 2, 29}, {2011, 2, 28}, {2011, 2, 28}},
      },
      YearBeforeCustomRows()));
  // clang-format on
  FilterA1Period()->SetCompareRange(0);
  // Compare range 0 is the period directly before. A custom period of whole months goes back by
  // months: 1 to 31 March 2011 is compared with 1 to 28 February. Others go back by their number
  // of days: the 30 days from 2 to 31 March 2011 are compared with 31 January to 1 March.
  T.FilterA1->SetSelectionToDefault();
  // clang-format off
  CheckRows(Concat(
      {
          {pcgYear, {"2011", "0"}, {2011, 1, 1}, {2011, 12, 31}, {2010, 1, 1}, {2010, 12, 31}},
          {pcgQuarter, {"2011", "0"}, {2011, 1, 1}, {2011, 3, 31}, {2010, 10, 1}, {2010, 12, 31}},
          {pcgMonth, {"2011", "3"}, {2011, 3, 1}, {2011, 3, 31}, {2011, 2, 1}, {2011, 2, 28}},
          {pcgMonth, {"2012", "3"}, {2012, 3, 1}, {2012, 3, 31}, {2012, 2, 1}, {2012, 2, 29}},
          {pcgWeek, {"2012", "9"}, {2012, 2, 27}, {2012, 3, 4}, {2012, 2, 20}, {2012, 2, 26}},
          {pcgWeek, {"2012", "1"}, {2012, 1, 2}, {2012, 1, 8}, {2011, 12, 26}, {2012, 1, 1}},
          {pcgDay, {"2012-01-30"}, {2012, 1, 30}, {2012, 1, 30}, {2012, 1, 29}, {2012, 1, 29}},
          {pcgDay, {"2012-03-01"}, {2012, 3, 1}, {2012, 3, 1}, {2012, 2, 29}, {2012, 2, 29}},
      },
      PreviousPeriodCustomRows()));
  // clang-format on
}

// ---------------------------------------------------------------------------------------------------
// Now on Friday 2017-04-14, before and after noon, with and without the cut-off.

const std::vector<TDate> NowDates{{2015, 1, 20}, {2017, 4, 17}};

// Expects the cut-off to be on and a filter without a selection. The parameter is the last day of
// April 2017 that counts: 13 when now is 11:00 on the 14th, and 14 when it is 13:00. It leaves
// compare range 0 and a custom selection behind.
void TPeriodCase::CheckCompareRangesAtNow(int32_t d) {
  FilterA1Period()->SetCompareRange(1);
  // The last date in the table is 2017-04-17, so an end on day d shows that the cut-off also
  // applies when nothing is selected.
  CheckSelectedPeriod({2015, 1, 20}, {2017, 4, d});
  // clang-format off
  CheckRows(Concat(
      {
          {pcgYear, {"2017", "0"}, {2017, 1, 1}, {2017, 4, d}, {2016, 1, 1}, {2016, 4, d}},
          {pcgQuarter, {"2017", "2"}, {2017, 4, 1}, {2017, 4, d}, {2016, 4, 1}, {2016, 4, d}},
          {pcgMonth, {"2017", "4"}, {2017, 4, 1}, {2017, 4, d}, {2016, 4, 1}, {2016, 4, d}},
          {pcgWeek, {"2017", "15"}, {2017, 4, 10}, {2017, 4, d}, {2016, 4, 10}, {2016, 4, d}},
      },
      YearBeforeCustomRows()));
  // clang-format on
  FilterA1Period()->SetCompareRange(0);
  // The compare period is cut to the same stretch as the selected one. With d = 13 the second
  // quarter covers 1 to 13 April and is compared with 1 to 13 January, not with the whole first
  // quarter.
  T.FilterA1->SetSelectionToDefault();
  // clang-format off
  CheckRows(Concat(
      {
          {pcgYear, {"2017", "0"}, {2017, 1, 1}, {2017, 4, d}, {2016, 1, 1}, {2016, 4, d}},
          {pcgQuarter, {"2017", "2"}, {2017, 4, 1}, {2017, 4, d}, {2017, 1, 1}, {2017, 1, d}},
          {pcgMonth, {"2017", "4"}, {2017, 4, 1}, {2017, 4, d}, {2017, 3, 1}, {2017, 3, d}},
      },
      PreviousPeriodCustomRows()));
  // clang-format on
}

// Takes 13 or 14 as the last day and sets both compare ranges itself, ending with 0. It is run
// with the cut-off on and off and expects the same periods, so the last X days stop at the 13th
// when now is 11:00 even without the cut-off.
void TPeriodCase::CheckLastXDaysCompare(int32_t d) {
  const bool before = d == 13;
  // Fourteen days ending on 13 April begin on 31 March, and those ending on the 14th begin on 1
  // April. The month changes between the two cases, so d - 13 cannot serve as the day; for seven
  // days d - 6 stays within April.
  const TDate fourteenBegin = before ? TDate{2017, 3, 31} : TDate{2017, 4, 1};
  const TDate fourteenCompareBegin = before ? TDate{2016, 3, 31} : TDate{2016, 4, 1};
  FilterA1Period()->SetCompareRange(1);
  // clang-format off
  CheckRows({
      {pcgLastXDays, {"7"}, {2017, 4, d - 6}, {2017, 4, d}, {2016, 4, d - 6}, {2016, 4, d}},
      {pcgLastXDays, {"14"}, fourteenBegin, {2017, 4, d}, fourteenCompareBegin, {2016, 4, d}},
  });
  // clang-format on
  FilterA1Period()->SetCompareRange(0);
  // clang-format off
  CheckRows({
      {pcgLastXDays,
       {"7"},
       {2017, 4, d - 6},
       {2017, 4, d},
       before ? TDate{2017, 3, 31} : TDate{2017, 4, 1},
       before ? TDate{2017, 4, 6} : TDate{2017, 4, 7}},
      {pcgLastXDays,
       {"14"},
       fourteenBegin,
       {2017, 4, d},
       before ? TDate{2017, 3, 17} : TDate{2017, 3, 18},
       before ? TDate{2017, 3, 30} : TDate{2017, 3, 31}},
  });
  // clang-format on
}

void TPeriodCase::TestSelectionRangeWithNow() {
  StartSubTest(": Selection range with now");
  // Three rounds follow: cut-off on at 11:00, a new filter at 13:00, and that same filter with the
  // cut-off turned off at 11:00.
  CreatePeriodFixture(NowDates);
  FilterA1Period()->SetCutOffAfterNow(true);
  T.FApplication->SetOverrideDateTime(EncodeDateTime(2017, 4, 14, 11, 0, 0, 0));
  // At 11:00 on the 14th that day does not count yet, so the period ends on the 13th and not on
  // the table's last date, the 17th.
  CheckSelectedPeriod({2015, 1, 20}, {2017, 4, 13});
  CheckCompareRangesAtNow(13);
  CheckLastXDaysCompare(13);
  FilterA1Period()->SetCompareRange(0);
  // A week cut after four days is compared with the first four days of the week before, 3 to 6
  // April. At 13:00, further down, both have five days.
  CheckRows({{pcgWeek, {"2017", "15"}, {2017, 4, 10}, {2017, 4, 13}, {2017, 4, 3}, {2017, 4, 6}}});

  // The new filter is not told to cut off, and the checks still expect periods to end on the 14th:
  // the cut-off is on from the start.
  CreatePeriodFixture(NowDates);
  T.FApplication->SetOverrideDateTime(EncodeDateTime(2017, 4, 14, 13, 0, 0, 0));
  CheckCompareRangesAtNow(14);
  FilterA1Period()->SetCompareRange(1);
  CheckLastXDaysCompare(14);
  FilterA1Period()->SetCompareRange(0);
  CheckRows({{pcgWeek, {"2017", "15"}, {2017, 4, 10}, {2017, 4, 14}, {2017, 4, 3}, {2017, 4, 7}}});

  // Removes the week that the last check selected, so that the check without a selection below
  // sees the whole range of the table.
  T.FilterA1->SetSelectionToDefault();
  FilterA1Period()->SetCutOffAfterNow(false);
  T.FApplication->SetOverrideDateTime(EncodeDateTime(2017, 4, 14, 11, 0, 0, 0));
  FilterA1Period()->SetCompareRange(1);
  // Without the cut-off the period runs on to 17 April, past now, and the year, quarter, month and
  // week rows below expect their full calendar length, for the compare period too.
  CheckSelectedPeriod({2015, 1, 20}, {2017, 4, 17});
  // clang-format off
  CheckRows(Concat(
      {
          {pcgYear, {"2017", "0"}, {2017, 1, 1}, {2017, 12, 31}, {2016, 1, 1}, {2016, 12, 31}},
          {pcgQuarter, {"2017", "2"}, {2017, 4, 1}, {2017, 6, 30}, {2016, 4, 1}, {2016, 6, 30}},
          {pcgMonth, {"2017", "4"}, {2017, 4, 1}, {2017, 4, 30}, {2016, 4, 1}, {2016, 4, 30}},
          {pcgWeek, {"2017", "15"}, {2017, 4, 10}, {2017, 4, 16}, {2016, 4, 10}, {2016, 4, 16}},
      },
      YearBeforeCustomRows()));
  // clang-format on
  FilterA1Period()->SetCompareRange(0);
  T.FilterA1->SetSelectionToDefault();
  // clang-format off
  CheckRows(Concat(
      {
          {pcgYear, {"2017", "0"}, {2017, 1, 1}, {2017, 12, 31}, {2016, 1, 1}, {2016, 12, 31}},
          {pcgQuarter, {"2017", "2"}, {2017, 4, 1}, {2017, 6, 30}, {2017, 1, 1}, {2017, 3, 31}},
          {pcgMonth, {"2017", "4"}, {2017, 4, 1}, {2017, 4, 30}, {2017, 3, 1}, {2017, 3, 31}},
      },
      PreviousPeriodCustomRows()));
  // clang-format on
  CheckLastXDaysCompare(13);
  FilterA1Period()->SetCompareRange(0);
  CheckRows({{pcgWeek, {"2017", "15"}, {2017, 4, 10}, {2017, 4, 16}, {2017, 4, 3}, {2017, 4, 9}}});
}

// ---------------------------------------------------------------------------------------------------
// Stepping and linked filters.

void TPeriodCase::TestPrevNextRange() {
  StartSubTest(": Prev/Next range");
  CreatePeriodFixture(TwoDates);
  // The result is not needed; the call merely confirms that the control is a period filter before
  // the rows run.
  FilterA1Period();
  // Selected period, then the period that "prev" reaches.
  // clang-format off
  const std::vector<TPeriodRow> rows = {
      {pcgYear, {"2011", "0"}, {2011, 1, 1}, {2011, 12, 31}, {2010, 1, 1}, {2010, 12, 31}},
      {pcgQuarter, {"2011", "1"}, {2011, 1, 1}, {2011, 3, 31}, {2010, 10, 1}, {2010, 12, 31}},
      {pcgMonth, {"2011", "3"}, {2011, 3, 1}, {2011, 3, 31}, {2011, 2, 1}, {2011, 2, 28}},
      {pcgMonth, {"2012", "3"}, {2012, 3, 1}, {2012, 3, 31}, {2012, 2, 1}, {2012, 2, 29}},
      {pcgWeek, {"2012", "9"}, {2012, 2, 27}, {2012, 3, 4}, {2012, 2, 20}, {2012, 2, 26}},
      {pcgWeek, {"2012", "1"}, {2012, 1, 2}, {2012, 1, 8}, {2011, 12, 26}, {2012, 1, 1}},
      {pcgDay, {"2012-01-30"}, {2012, 1, 30}, {2012, 1, 30}, {2012, 1, 29}, {2012, 1, 29}},
      {pcgDay, {"2012-01-01"}, {2012, 1, 1}, {2012, 1, 1}, {2011, 12, 31}, {2011, 12, 31}},
      {pcgCustom, Midnights("2012-01-01", "2012-02-29"), {2012, 1, 1}, {2012, 2, 29}, {2011, 11, 1}, {2011, 12, 31}},
      {pcgCustom, Midnights("2012-02-02", "2012-02-29"), {2012, 2, 2}, {2012, 2, 29}, {2012, 1, 5}, {2012, 2, 1}},
  };
  // clang-format on
  for (const TPeriodRow& row : rows) {
    SelectPeriod(row.Granularity, row.Texts);
    CheckSelectedPeriod(row.Begin, row.End);
    // A step back and one forward must return to the start even when lengths differ. January and
    // February 2012 have 60 days and step back to November and December 2011 with 61; counting
    // days on the way forward would end on 1 March. The 28 days from 2 to 29 February cover no
    // whole months and do move by days, to 5 January to 1 February.
    StepPeriod(false);
    CheckSelectedPeriod(row.CompareBegin, row.CompareEnd);
    StepPeriod(true);
    CheckSelectedPeriod(row.Begin, row.End);
  }
  // A custom period within one day steps by its own length, here two hours. It is checked by its
  // selection texts, because CheckPeriod compares bounds with whole days.
  SelectPeriod(pcgCustom, {"2016-03-22 04:00:00", "2016-03-22 06:00:00"});
  struct TStep {
    // 0: no step, 1: next, -1: prev.
    int32_t Step;
    const char* Begin;
    const char* End;
  };
  // The steps build on each other: one forward to 06:00, one back to the start and one more back
  // to 02:00, so both directions are seen from the starting period.
  const std::vector<TStep> steps = {{0, "2016-03-22 04:00:00", "2016-03-22 06:00:00"},
                                    {1, "2016-03-22 06:00:00", "2016-03-22 08:00:00"},
                                    {-1, "2016-03-22 04:00:00", "2016-03-22 06:00:00"},
                                    {-1, "2016-03-22 02:00:00", "2016-03-22 04:00:00"}};
  for (const TStep& step : steps) {
    if (step.Step != 0) StepPeriod(step.Step > 0);
    T.CheckSelectedValues(T.FilterA1, {"custom", step.Begin, step.End, "0"});
  }
}

void TPeriodCase::TestLinkedFilters() {
  StartSubTest(": Linked filters");
  CreatePeriodFixture(TwoDates);
  CreateLinkedFilter();
  TFilterPeriod* f = FilterA1Period();
  TFilterPeriod* g = LinkedFilterPeriod();
  // Both filters must pass the complete check under their own names, which also tests the
  // expression functions on the linked one.
  const auto checkBoth = [&](const TDate& begin, const TDate& end) {
    CheckPeriod(begin, end, f, "FilterA1");
    CheckPeriod(begin, end, g, "FilterA1_linked");
  };
  // The filters agree before anything has been passed on, because both lie on the same attribute
  // and an empty selection covers that table's dates.
  checkBoth({2010, 2, 20}, {2015, 1, 31});
  SelectPeriod(pcgQuarter, {"2011", "1"});
  // The test passes the selection on itself after each change; the check of the linked filter that
  // follows relies on it. The steps below then show that a period reached by prev or next travels
  // the same way as a selected one.
  f->PropagateToLinkedFilters();
  checkBoth({2011, 1, 1}, {2011, 3, 31});
  StepPeriod(false);
  f->PropagateToLinkedFilters();
  checkBoth({2010, 10, 1}, {2010, 12, 31});
  StepPeriod(true);
  f->PropagateToLinkedFilters();
  checkBoth({2011, 1, 1}, {2011, 3, 31});
}

// ---------------------------------------------------------------------------------------------------
// Default periods.

void TPeriodCase::CheckDefaultPeriod(const std::string& expression, const std::string& list) {
  // The expression is first evaluated on its own and compared with the expected list, which tells
  // a wrong defaultperiod result from a filter that reads a right one badly.
  T.CheckExpressionTrue("listequal(" + expression + " , " + list + ")");
  // The default has to be in place before ResetSelection, which makes the filter take it up. The
  // text is converted to its internal form first, with T1 as the table it may refer to.
  FilterA1Period()->setDefaultValueExpression(T.ToInternal(nullptr, expression, {T.T1}));
  T.FilterA1->ResetSelection();
}

void TPeriodCase::TestDefaultPeriod() {
  StartSubTest(": Default period");
  CreatePeriodFixture(TwoDates);
  TFilterPeriod* filter = FilterA1Period();
  struct TRow {
    const char* Expression;
    const char* List;
    TDate Begin;
    TDate End;
    // Empty: no compare period, and the filter has Granularity.
    TDate CompareBegin;
    TDate CompareEnd;
    // Read just for rows without a compare period; the other rows carry a 0 that no check looks
    // at.
    int32_t Granularity;
  };
  // The first and last date in the table. A default period with a null date or count selects
  // nothing definite, so the filter must fall back to this range, have no compare period and still
  // take over the granularity.
  const TDate first{2010, 2, 20};
  const TDate last{2015, 1, 31};
  // clang-format off
  const std::vector<TRow> fixedNowRows = {
      {"defaultperiod('year', null)", "['year', '0', '-1', '0']", first, last, {}, {}, pcgYear},
      {"defaultperiod('year', date(2011, 2, 23), 1)", "['year', '2011', '1']",
       {2011, 1, 1}, {2011, 12, 31}, {2010, 1, 1}, {2010, 12, 31}, 0},
      {"defaultperiod('quarter', null)", "['quarter', '0', '-1', '0']", first, last, {}, {}, pcgQuarter},
      {"defaultperiod('quarter', date(2011, 2, 23), 1)", "['quarter', '2011', '1', '1']",
       {2011, 1, 1}, {2011, 3, 31}, {2010, 1, 1}, {2010, 3, 31}, 0},
      {"defaultperiod('quarter', date(2011, 3, 23), 1)", "['quarter', '2011', '1', '1']",
       {2011, 1, 1}, {2011, 3, 31}, {2010, 1, 1}, {2010, 3, 31}, 0},
      {"defaultperiod('month', null)", "['month', '0', '-1', '0']", first, last, {}, {}, pcgMonth},
      {"defaultperiod('month', date(2011, 2, 2), 1)", "['month', '2011', '2', '1']",
       {2011, 2, 1}, {2011, 2, 28}, {2010, 2, 1}, {2010, 2, 28}, 0},
      {"defaultperiod('month', date(2012, 2, 29), 1)", "['month', '2012', '2', '1']",
       {2012, 2, 1}, {2012, 2, 29}, {2011, 2, 1}, {2011, 2, 28}, 0},
      {"defaultperiod('month', date(2013, 2, 28), 1)", "['month', '2013', '2', '1']",
       {2013, 2, 1}, {2013, 2, 28}, {2012, 2, 1}, {2012, 2, 29}, 0},
      {"defaultperiod('week', null)", "['week', '0', '-1', '0']", first, last, {}, {}, pcgWeek},
      {"defaultperiod('week', date(2012, 2, 27), 1)", "['week', '2012', '9', '1']",
       {2012, 2, 27}, {2012, 3, 4}, {2011, 2, 27}, {2011, 3, 4}, 0},
      {"defaultperiod('week', date(2012, 3, 4), 1)", "['week', '2012', '9', '1']",
       {2012, 2, 27}, {2012, 3, 4}, {2011, 2, 27}, {2011, 3, 4}, 0},
      {"defaultperiod('day', null)", "['day', '0', '-1', '0']", first, last, {}, {}, pcgDay},
      {"defaultperiod('day', date(2012, 1, 30), 1)", "['day', '2012-01-30', '1']",
       {2012, 1, 30}, {2012, 1, 30}, {2011, 1, 30}, {2011, 1, 30}, 0},
      {"defaultperiod('day', date(2012, 2, 29), 1)", "['day', '2012-02-29', '1']",
       {2012, 2, 29}, {2012, 2, 29}, {2011, 2, 28}, {2011, 2, 28}, 0},
      {"defaultperiod('custom', date(2012, 2, 27), null)", "['custom', '-1', '0']", first, last, {}, {}, pcgCustom},
      {"defaultperiod('custom', null, date(2012, 2, 27))", "['custom', '-1', '0']", first, last, {}, {}, pcgCustom},
      {"defaultperiod('custom', null, null)", "['custom', '-1', '0']", first, last, {}, {}, pcgCustom},
      {"defaultperiod('custom', date(2012, 1, 3), date(2012, 2, 29), 1)",
       "['custom', '2012-01-03 00:00:00', '2012-02-29 00:00:00', '1']",
       {2012, 1, 3}, {2012, 2, 29}, {2011, 1, 3}, {2011, 2, 28}, 0},
      {"defaultperiod('custom', date(2012, 1, 3), date(2012, 3, 1), 1)",
       "['custom', '2012-01-03 00:00:00', '2012-03-01 00:00:00', '1']",
       {2012, 1, 3}, {2012, 3, 1}, {2011, 1, 3}, {2011, 3, 1}, 0},
      {"defaultperiod('year', date(2011, 2, 23))", "['year', '2011', '0']",
       {2011, 1, 1}, {2011, 12, 31}, {2010, 1, 1}, {2010, 12, 31}, 0},
      {"defaultperiod('quarter', date(2011, 2, 23))", "['quarter', '2011', '1', '0']",
       {2011, 1, 1}, {2011, 3, 31}, {2010, 10, 1}, {2010, 12, 31}, 0},
      {"defaultperiod('quarter', date(2011, 3, 23))", "['quarter', '2011', '1', '0']",
       {2011, 1, 1}, {2011, 3, 31}, {2010, 10, 1}, {2010, 12, 31}, 0},
      {"defaultperiod('month', date(2011, 3, 2))", "['month', '2011', '3', '0']",
       {2011, 3, 1}, {2011, 3, 31}, {2011, 2, 1}, {2011, 2, 28}, 0},
      {"defaultperiod('month', date(2012, 3, 2))", "['month', '2012', '3', '0']",
       {2012, 3, 1}, {2012, 3, 31}, {2012, 2, 1}, {2012, 2, 29}, 0},
      {"defaultperiod('week', date(2012, 2, 27))", "['week', '2012', '9', '0']",
       {2012, 2, 27}, {2012, 3, 4}, {2012, 2, 20}, {2012, 2, 26}, 0},
      {"defaultperiod('week', date(2012, 3, 4))", "['week', '2012', '9', '0']",
       {2012, 2, 27}, {2012, 3, 4}, {2012, 2, 20}, {2012, 2, 26}, 0},
      {"defaultperiod('week', date(2012, 1, 2))", "['week', '2012', '1', '0']",
       {2012, 1, 2}, {2012, 1, 8}, {2011, 12, 26}, {2012, 1, 1}, 0},
      {"defaultperiod('day', date(2012, 1, 30))", "['day', '2012-01-30', '0']",
       {2012, 1, 30}, {2012, 1, 30}, {2012, 1, 29}, {2012, 1, 29}, 0},
      {"defaultperiod('day', date(2012, 2, 29))", "['day', '2012-02-29', '0']",
       {2012, 2, 29}, {2012, 2, 29}, {2012, 2, 28}, {2012, 2, 28}, 0},
      {"defaultperiod('custom', date(2012, 3, 13), date(2012, 3, 23))",
       "['custom', '2012-03-13 00:00:00', '2012-03-23 00:00:00', '0']",
       {2012, 3, 13}, {2012, 3, 23}, {2012, 3, 2}, {2012, 3, 12}, 0},
      {"defaultperiod('custom', date(2011, 3, 1), date(2011, 3, 31))",
       "['custom', '2011-03-01 00:00:00', '2011-03-31 00:00:00', '0']",
       {2011, 3, 1}, {2011, 3, 31}, {2011, 2, 1}, {2011, 2, 28}, 0},
      {"defaultperiod('custom', date(2012, 3, 1), date(2012, 3, 31))",
       "['custom', '2012-03-01 00:00:00', '2012-03-31 00:00:00', '0']",
       {2012, 3, 1}, {2012, 3, 31}, {2012, 2, 1}, {2012, 2, 29}, 0},
      {"defaultperiod('custom', date(2011, 3, 2), date(2011, 3, 31))",
       "['custom', '2011-03-02 00:00:00', '2011-03-31 00:00:00', '0']",
       {2011, 3, 2}, {2011, 3, 31}, {2011, 1, 31}, {2011, 3, 1}, 0},
      {"defaultperiod('custom', date(2012, 3, 1), date(2012, 3, 31))",
       "['custom', '2012-03-01 00:00:00', '2012-03-31 00:00:00', '0']",
       {2012, 3, 1}, {2012, 3, 31}, {2012, 2, 1}, {2012, 2, 29}, 0},
  };
  // clang-format on
  // clang-format off
  const std::vector<TRow> yearBeforeLastRows = {
      {"defaultperiod('last', null)", "['last', '-1', '0']", first, last, {}, {}, pcgLastXDays},
      {"defaultperiod('last', 7, 1)", "['last', '7', '1']",
       {2017, 4, 8}, {2017, 4, 14}, {2016, 4, 8}, {2016, 4, 14}, 0},
      {"defaultperiod('last', 14, 1)", "['last', '14', '1']",
       {2017, 4, 1}, {2017, 4, 14}, {2016, 4, 1}, {2016, 4, 14}, 0},
  };
  // clang-format on
  // clang-format off
  const std::vector<TRow> previousLastRows = {
      {"defaultperiod('last', null)", "['last', '-1', '0']", first, last, {}, {}, pcgLastXDays},
      {"defaultperiod('last', 7)", "['last', '7', '0']", {2017, 4, 8}, {2017, 4, 14}, {2017, 4, 1}, {2017, 4, 7}, 0},
      {"defaultperiod('last', 14)", "['last', '14', '0']",
       {2017, 4, 1}, {2017, 4, 14}, {2017, 3, 18}, {2017, 3, 31}, 0},
  };
  // clang-format on
  const auto run = [&](const std::vector<TRow>& rows) {
    // No SetCompareRange call is needed between the dated rows, as the last argument of
    // defaultperiod decides: for 2011-02-23 as a quarter, 1 gives the first quarter of 2010 as
    // compare period, and leaving it out gives the last quarter of 2010.
    for (const TRow& row : rows) {
      CheckDefaultPeriod(row.Expression, row.List);
      CheckSelectedPeriod(row.Begin, row.End);
      if (row.CompareBegin.empty()) {
        T.CheckExpressionTrue("hascompareperiod(FilterA1) = false");
        T.Check(GranularityOf(filter) == row.Granularity);
      } else {
        CheckComparePeriod(row.CompareBegin, row.CompareEnd);
      }
    }
  };
  run(fixedNowRows);
  // The dated rows do not depend on now, but the last-X-days rows do. At 13:00 the 14th counts
  // already, so the last 7 days are 8 to 14 April.
  T.FApplication->SetOverrideDateTime(EncodeDateTime(2017, 4, 14, 13, 0, 0, 0));
  run(yearBeforeLastRows);
  filter->SetCompareRange(0);
  run(previousLastRows);
}

// ---------------------------------------------------------------------------------------------------
// Periods set by their bounds.

void TPeriodCase::CheckSetPeriod(TFilterPeriod* filter, TDateTime begin, TDateTime end, int32_t granularity) {
  const int32_t actualGranularity = GranularityOf(filter);
  const TSelectedValueIndexesPeriod::TOutput& period = PeriodRecord(filter);
  T.Check(actualGranularity == granularity, GranularityName(actualGranularity) + " != " + GranularityName(granularity));
  // A moment counts as midnight when less than about 1.16e-8 of a day, a millisecond, has passed
  // since the day began, which allows for rounding in the floating-point date.
  const auto wholeDay = [](TDateTime moment) { return moment - std::floor(moment) < 1.1574074074074074e-8; };
  // For whole days the filter stores the last day that belongs to the period: a range up to
  // 2017-01-01 gives 2016-12-31. If either bound has a time of day, the end stays as it was given:
  // 2016-03-22 to 09:30 on that day ends at 09:30.
  const TDateTime expectedEnd = wholeDay(begin) && wholeDay(end) ? TDateTime(end - 1) : end;
  T.Check(CompareDateTime(period.SelectedBegin, begin) == 0,
          DateTimeToStr(period.SelectedBegin, StandardFormatSettings) +
              " != " + DateTimeToStr(begin, StandardFormatSettings));
  T.Check(CompareDateTime(period.SelectedEnd, expectedEnd) == 0,
          DateTimeToStr(period.SelectedEnd, StandardFormatSettings) +
              " != " + DateTimeToStr(expectedEnd, StandardFormatSettings));
}

void TPeriodCase::TestSetPeriod() {
  StartSubTest(": SetPeriod function");
  CreatePeriodFixture({{2010, 2, 20}, {2017, 5, 12}});
  TFilterPeriod* filter = FilterA1Period();
  // The rows fetch the filter anew, so this pointer serves the check alone.
  T.CheckNotNull(filter, "unexpected nullptr");
  // clang-format off
  const std::vector<TSetPeriodRow> rows = {
      {{2016, 1, 1}, {2017, 1, 1}, pcgYear},
      {{2016, 1, 1}, {2017, 1, 2}, pcgCustom},
      {{2016, 1, 1, 10, 10}, {2016, 12, 31, 20, 10}, pcgCustom},
      {{2016, 1, 1}, {2016, 4, 1}, pcgQuarter},
      {{2016, 1, 1}, {2016, 2, 1}, pcgMonth},
      {{2016, 1, 1}, {2016, 1, 31}, pcgCustom},
      {{2016, 1, 1}, {2016, 3, 1}, pcgCustom},
      {{2016, 1, 11}, {2016, 1, 18}, pcgWeek},
      {{2016, 1, 12}, {2016, 1, 19}, pcgCustom},
      {{2016, 1, 12}, {2016, 1, 18}, pcgCustom},
      {{2016, 1, 11}, {2016, 1, 19}, pcgCustom},
      {{2015, 12, 28}, {2016, 1, 4}, pcgWeek},
      {{2016, 3, 22}, {2016, 3, 23}, pcgDay},
      {{2016, 3, 22, 10, 20}, {2016, 3, 22, 10, 30}, pcgCustom},
      {{2016, 3, 22}, {2016, 3, 22, 9, 30}, pcgCustom},
      {{2016, 3, 22}, {2016, 3, 24}, pcgCustom},
  };
  // clang-format on
  for (const TSetPeriodRow& row : rows) {
    const TDateTime begin = DateTimeFromParts(row.Begin);
    const TDateTime end = DateTimeFromParts(row.End);
    // Each range replaces the one before without a reset, so a row also shows that the granularity
    // recognised earlier does not linger. A range gets a named granularity only when it fits
    // exactly: Monday 11 to Monday 18 January 2016 is a week, while Tuesday to Tuesday is custom,
    // and so are two whole months.
    FilterA1Period()->SetSelectedRange(begin, end);
    CheckSetPeriod(FilterA1Period(), begin, end, row.Granularity);
  }
  // The link is made after the first round, which thus tests the filter by itself. The second
  // round repeats the rows and checks bounds and granularity on the linked filter.
  CreateLinkedFilter();
  for (const TSetPeriodRow& row : rows) {
    const TDateTime begin = DateTimeFromParts(row.Begin);
    const TDateTime end = DateTimeFromParts(row.End);
    FilterA1Period()->SetSelectedRange(begin, end);
    T.FilterA1->PropagateToLinkedFilters();
    CheckSetPeriod(LinkedFilterPeriod(), begin, end, row.Granularity);
  }
}

// ---------------------------------------------------------------------------------------------------
// Previous periods.

void TPeriodCase::CheckInPreviousPeriods(int32_t n, const std::string& flags) {
  const std::vector<int32_t> expected = Flags(flags);
  const TValueIndexedMemoryMappedFileArray<bool_t> mask = FilterA1Period()->PreviousPeriodsValueMask(n, Deps());
  const uint64_t count = mask.positive_size();
  T.Check(count == expected.size(),
          "Wrong number of expected selections: " + std::to_string(expected.size()) + " != " + std::to_string(count));
  for (size_t i = 0; i < expected.size(); ++i) {
    const bool flag = mask[static_cast<TValueIndex>(i)] != 0;
    T.Check(flag == (expected[i] != 0),
            IntToStrUngrouped(static_cast<int32_t>(i)) + " is expected " +
                (expected[i] != 0 ? "to be selected, but is not" : "not to be selected, but is"));
  }
}

// Sets the period by two days as text, and the last one belongs to the period. SetSelectedRange
// takes the day after it instead, so 2016-12-31 here and 2017-01-01 there describe the same year.
void TPeriodCase::SetCustomPeriodByViewer(const TDate& first, const TDate& last) {
  FilterA1Period()->SetFilterValue("{\"granularity\": " + IntToStrUngrouped(pcgCustom) + ", \"CustomBegin\": \"" +
                                   DateToStr(DayOf(first), StandardFormatSettings) + "\", \"CustomEnd\": \"" +
                                   DateToStr(DayOf(last), StandardFormatSettings) + "\"}");
}

void TPeriodCase::TestInPreviousPeriods() {
  StartSubTest(": InPreviousPeriods function");
  CreatePeriodFixture({{2006, 12, 24},
                       {2006, 12, 25},
                       {2006, 12, 31},
                       {2007, 1, 1},
                       {2016, 2, 28},
                       {2016, 3, 1},
                       {2016, 11, 4},
                       {2016, 12, 4}});
  TFilterPeriod* filter = FilterA1Period();
  T.FApplication->SetOverrideDateTime(EncodeDateTime(2020, 7, 21, 14, 30, 0, 0));
  SetCustomPeriodByViewer({2016, 1, 1}, {2016, 12, 31});
  // The selected period counts as one of the ten. Whole year 2016 therefore reaches back to 2007:
  // 2006-12-31 is out and 2007-01-01 is in.
  CheckInPreviousPeriods(10, "0 0 0 1 1 1 1 1");
  const auto setAndCheck = [&](const TDate& begin, const TDate& end, const char* flags) {
    filter->SetSelectedRange(DateTimeFromParts(begin), DateTimeFromParts(end));
    CheckInPreviousPeriods(10, flags);
  };
  setAndCheck({2016, 1, 1}, {2017, 1, 1}, "0 0 0 1 1 1 1 1");
  // With December 2016 the ten periods are months, March to December, so 2016-02-28 is out and
  // 2016-03-01 is in.
  setAndCheck({2016, 12, 1}, {2017, 1, 1}, "0 0 0 0 0 1 1 1");
  const auto checkRangeBegins = [&](const char* keyword, const std::vector<std::pair<int32_t, TDate>>& rows) {
    T.FilterA1->SetSelectedValues({keyword, "2000", IntToStrUngrouped(-1)}, StandardFormatSettings);
    for (const auto& [n, begin] : rows) T.Check(filter->PreviousPeriodsRange(n, Deps()).Begin == DayOf(begin));
  };
  // The expected begins count back from the period of the last date, 2016-12-04, but lie no later
  // than the period of the first date, 2006-12-24. Twenty years give 1997, while 1 and 10 years
  // both give 2006; 240 months give January 1997 and 241 give December 1996.
  checkRangeBegins("year", {{1, {2006, 1, 1}}, {10, {2006, 1, 1}}, {20, {1997, 1, 1}}});
  checkRangeBegins("month", {{1, {2006, 12, 1}}, {10, {2006, 12, 1}}, {240, {1997, 1, 1}}, {241, {1996, 12, 1}}});

  StartSubTest(": InPreviousPeriods function");
  CreatePeriodFixture({{2016, 9, 30},
                       {2016, 10, 1},
                       {2016, 11, 1},
                       {2016, 12, 1},
                       {2016, 12, 31},
                       {2017, 1, 1},
                       {2017, 1, 3},
                       {2017, 2, 1},
                       {2017, 2, 28}});
  SetCustomPeriodByViewer({2017, 2, 1}, {2017, 2, 28});
  CheckInPreviousPeriods(2, "0 0 0 0 0 1 1 1 1");
  // December and January together form a period of two months, so two such periods cover October
  // 2016 to January 2017. The first flag, for 30 September, and the two February dates are out.
  SetCustomPeriodByViewer({2016, 12, 1}, {2017, 1, 31});
  CheckInPreviousPeriods(2, "0 1 1 1 1 1 1 0 0");
}

// ---------------------------------------------------------------------------------------------------
// Gray values of one period filter under the other's selection.

void TPeriodCase::SetupGrayFixture() {
  const TTexts texts = DateTexts(Dates);
  std::vector<TFilterSpec> specs{{PeriodControlType, idtDate, texts}, {PeriodControlType, idtDate, texts}};
  View = T.SetupFilterDashboard(specs);
  T.FilterA1Linked = nullptr;
}

// Decides the size of FilterID's bins, and with it how many dates around a selection stay
// available.
void TPeriodCase::SetFilterIDGranularity(int32_t granularity) {
  AsFilterPeriod(T.FilterID)->SetFilterValue("{\"granularity\": " + IntToStrUngrouped(granularity) + "}");
}

// The dashboard is made active and rendered, the availability is calculated and the filter is
// written as JSON before its bins are read. Keep that order, since the check looks at the outcome
// of those steps.
void TPeriodCase::CheckGrayDates(const std::string& flags) {
  TDashboardItem* item = lu::assert_not_null(View->FDashboardItem);
  T.FApplication->NavInfo().FDashboards.SetActiveDashboard(item->GetDashboard());
  T.RenderVisibleTiles();
  T.FHTMLwrite->CalculateFiltersAvailability(Deps());
  TFilterPeriod* filterID = AsFilterPeriod(T.FilterID);
  filterID->WriteJSON(Deps());
  const std::vector<TPeriodBinRange> bins = filterID->BinRanges;
  const std::vector<int32_t> expected = Flags(flags);
  T.Check(expected.size() == Dates.size(), "The wrong number of expected dates has been supplied.");
  for (size_t i = 0; i < Dates.size(); ++i) {
    const TDateTime date = DayOf(Dates[i]);
    // The last bin that begins on or before the date, else the first; with no bin nothing is available.
    const TPeriodBinRange* bin = bins.empty() ? nullptr : &bins.front();
    // The last match wins, which is right as long as the bins are in ascending order of their
    // begin. The end of a bin is not looked at, so a date behind the last bin takes that bin's
    // state.
    for (const TPeriodBinRange& candidate : bins)
      if (candidate.Begin <= date) bin = &candidate;
    // A flag tells about the bin of a date and not about the date itself. Selecting 1 April 2016
    // while FilterID shows years leaves all six dates of 2016 available.
    const bool available = bin != nullptr && bin->Available;
    const bool expectAvailable = expected[i] != 0;
    T.Check(available == expectAvailable,
            DateToStr(date, StandardFormatSettings) +
                (expectAvailable ? " is expected to not be gray, but is." : " is expected to be gray, but is not."));
  }
}

void TPeriodCase::TestGrayValues() {
  // The dates sit around period edges. 31 December 2015 and 1 January 2016 fall in the same week,
  // so selecting either year leaves both available when FilterID shows weeks. No record lies on 22
  // March 2016, so selecting that day makes everything gray, even the bin of its year.
  Dates = {{2015, 1, 1},  {2015, 12, 31}, {2016, 1, 1}, {2016, 2, 12},
           {2016, 2, 22}, {2016, 2, 28},  {2016, 4, 1}, {2016, 12, 31}};
  StartSubTest(": Gray values");
  SetupGrayFixture();
  struct TRow {
    TDate Begin;
    TDate End;
    int32_t Granularity;
    // The expected flags per FilterID granularity, year to day; null: the row is not run at that one.
    const char* Flags[5];
  };
  // clang-format off
  const std::vector<TRow> rows = {
      {{2015, 1, 1}, {2016, 1, 1}, pcgYear,
       {"1 1 0 0 0 0 0 0", "1 1 0 0 0 0 0 0", "1 1 0 0 0 0 0 0", "1 1 1 0 0 0 0 0", "1 1 0 0 0 0 0 0"}},
      {{2016, 1, 1}, {2017, 1, 1}, pcgYear,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 1 1", "0 0 1 1 1 1 1 1", "0 1 1 1 1 1 1 1", "0 0 1 1 1 1 1 1"}},
      {{2016, 1, 1}, {2016, 4, 1}, pcgQuarter,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 1 1 1 1 0 0", "0 1 1 1 1 1 0 0", "0 0 1 1 1 1 0 0"}},
      {{2016, 2, 1}, {2016, 3, 1}, pcgMonth,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 1 1 1 0 0"}},
      {{2016, 3, 22}, {2016, 3, 23}, pcgDay,
       {"0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0", "0 0 0 0 0 0 0 0"}},
      {{2016, 4, 1}, {2016, 4, 2}, pcgDay,
       {"0 0 1 1 1 1 1 1", "0 0 0 0 0 0 1 0", "0 0 0 0 0 0 1 0", "0 0 0 0 0 0 1 0", "0 0 0 0 0 0 1 0"}},
      {{2016, 2, 28}, {2016, 2, 29}, pcgDay,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 0 1 1 0 0", "0 0 0 0 0 1 0 0"}},
      {{2016, 2, 28}, {2016, 4, 1}, pcgCustom,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 0 1 1 0 0", "0 0 0 0 0 1 0 0"}},
      {{2016, 2, 28}, {2016, 4, 2}, pcgCustom,
       {nullptr, "0 0 1 1 1 1 1 0", "0 0 0 1 1 1 1 0", "0 0 0 0 1 1 1 0", "0 0 0 0 0 1 1 0"}},
      {{2016, 2, 22}, {2016, 2, 29}, pcgWeek,
       {"0 0 1 1 1 1 1 1", "0 0 1 1 1 1 0 0", "0 0 0 1 1 1 0 0", "0 0 0 0 1 1 0 0", "0 0 0 0 1 1 0 0"}},
  };
  // clang-format on
  const auto setAndCheck = [&](const TRow& row, const char* flags) {
    FilterA1Period()->SetSelectedRange(DateTimeFromParts(row.Begin), DateTimeFromParts(row.End));
    const int32_t actual = GranularityOf(FilterA1Period());
    // Confirms that the range was recognised as the granularity the row is about; otherwise the
    // flags would be checked for a different kind of selection.
    T.Check(actual == row.Granularity, GranularityName(actual) + " != " + GranularityName(row.Granularity));
    CheckGrayDates(flags);
  };
  // Uses the granularity constants as indexes into the five flag texts, so pcgYear to pcgDay have
  // to run from 0 to 4 in the order of those texts. Changing or extending them means changing the
  // rows too.
  for (int32_t granularity = pcgYear; granularity <= pcgDay; ++granularity) {
    SetFilterIDGranularity(granularity);
    for (size_t r = 0; r < rows.size(); ++r) {
      const char* flags = rows[r].Flags[granularity];
      if (flags == nullptr) continue;
      setAndCheck(rows[r], flags);
      // The year block runs its quarter row twice.
      if (granularity == pcgYear && r == 2) setAndCheck(rows[r], flags);
    }
  }
}

void TPeriodCase::TestGrayValuesLastXDays() {
  // Several dates lie next to each other so that a shift by one day shows. For 180 days and day
  // bins, the first available date is 16 November 2016 at 13:35 and 15 November at 11:35.
  Dates = {{2016, 9, 30}, {2016, 11, 14}, {2016, 11, 15}, {2016, 11, 16}, {2017, 3, 22}, {2017, 4, 30},
           {2017, 5, 1},  {2017, 5, 7},   {2017, 5, 8},   {2017, 5, 13},  {2017, 5, 14}};
  StartSubTest(": Gray values Last X Days");
  SetupGrayFixture();
  struct TRow {
    int32_t Granularity;
    // The flags for the choices 7, 14, 30, 180 and 365 days.
    const char* Flags[5];
  };
  const auto run = [&](const std::vector<TRow>& rows) {
    // Positions in LastXDaysOptions, which has further choices between the third and the fourth
    // one used here. The flags are indexed by k and the options by indexes[k], so both have to
    // change together.
    const size_t indexes[5] = {0, 1, 2, 5, 6};
    for (const TRow& row : rows) {
      SetFilterIDGranularity(row.Granularity);
      for (size_t k = 0; k < 5; ++k) {
        // Guards the lookup below against a shorter list of options.
        T.Check(indexes[k] < LastXDaysOptions.size(), "Non-existing last X days index.");
        T.FilterA1->SetSelectedValues({PeriodKeyword(pcgLastXDays), IntToStrUngrouped(LastXDaysOptions[indexes[k]])},
                                      StandardFormatSettings);
        CheckGrayDates(row.Flags[k]);
      }
    }
  };
  // One flag for each of the eleven dates; CheckGrayDates rejects a text with any other number.
  const char* const all = "11111111111";
  // At 13:35 the current day counts, so the last 7 days begin on Monday 8 May and reach one week
  // bin. The second run, at 11:35, begins a day earlier on Sunday 7 May, which makes the whole
  // week from 1 May available as well.
  T.FApplication->SetOverrideDateTime(EncodeDateTime(2017, 5, 14, 13, 35, 0, 0));
  // clang-format off
  run({
      {pcgYear, {"00001111111", "00001111111", "00001111111", all, all}},
      {pcgQuarter, {"00000111111", "00000111111", "00000111111", "01111111111", all}},
      {pcgMonth, {"00000011111", "00000011111", "00000111111", "01111111111", all}},
      {pcgWeek, {"00000000111", "00000011111", "00000111111", "01111111111", all}},
      {pcgDay, {"00000000111", "00000011111", "00000111111", "00011111111", all}},
  });
  // clang-format on
  T.FApplication->SetOverrideDateTime(EncodeDateTime(2017, 5, 14, 11, 35, 0, 0));
  // clang-format off
  run({
      {pcgWeek, {"00000011111", "00000111111", "00000111111", "01111111111", all}},
      {pcgDay, {"00000001111", "00000111111", "00000111111", "00111111111", all}},
  });
  // clang-format on
}

void TPeriodCase::Run() {
  // Has to be filled before the sub-tests, because CheckSetPeriod and the gray value checks build
  // their message texts from it even when the check passes.
  GranularityNames = {{pcgYear, "pcgYear"},    {pcgQuarter, "pcgQuarter"}, {pcgMonth, "pcgMonth"},
                      {pcgWeek, "pcgWeek"},    {pcgDay, "pcgDay"},         {pcgLastXDays, "pcgLastXDays"},
                      {pcgCustom, "pcgCustom"}};
  TestSelectionsByGranularity();
  TestSelectionRange();
  TestGranularityChange();
  TestCompareRange();
  TestSelectionRangeWithNow();
  TestPrevNextRange();
  TestLinkedFilters();
  TestDefaultPeriod();
  TestSetPeriod();
  TestInPreviousPeriods();
  TestGrayValues();
  TestGrayValuesLastXDays();
}

}  // namespace

// The case object is a temporary that lives until Run returns, so its dates and view do not
// outlast the test.
void MyTester::TestPeriodFilterValues() { TPeriodCase(*this).Run(); }

}  // namespace DudizezAzevoz::UTestFilters
