// Filter tests of the value-listing controls on one table: list boxes, checked list boxes, combo
// boxes, search boxes and the date picker, while selections and the view's root filter change.
#include "SysUtils.h"
#include "controls/UTableItemControl.h"
#include "test/UTestFilters.h"

#include <functional>

namespace DudizezAzevoz::UTestFilters {

namespace {

using TAction = std::function<void(MyTester&, TView*)>;

// One step of a walk over the fixture of SetupFilterDashboard: the sub-test text after the control
// type, what it changes, and the expected texts as blank-separated words. Checks names the checks in
// their order: V the view, A FilterA1, I FilterID; a lower-case letter is made in the combo-box run only.
struct TWalkStep {
  const char* Text;
  // Runs before the checks, on top of the selections and the root filter that earlier steps have
  // left.
  TAction Action;
  const char* Checks;
  // ViewID and ViewA1 describe the same records in the same order: "0 1 2" goes with "-1 0 1".
  // Both are read for the letter V.
  const char* ViewID;
  const char* ViewA1;
  // Black values occur in records that pass the root filter and the other filter. Gray ones are
  // the remaining values under the root filter, plus selected values that the root filter has cut
  // off. In rows without a check of FilterA1 these three texts are not read.
  const char* A1Black;
  const char* A1Gray;
  const char* A1Selected;
  const char* IDBlack;
  const char* IDGray;
  // For list boxes an empty text means that nothing is selected; a combo box reports All instead.
  const char* IDSelected;
};

// Filters list numbers in ascending order, with N for null and E for error at the end. The view
// texts below follow record order and spell out null and error.
const char* const AllA1 = "-10000000000 -1 0 1 10000000000 N E";
const char* const AllViewA1 = "-1 0 1 null error -10000000000 10000000000";
const char* const AllIDs = "0 1 2 3 4 5 6";

// Builds the action without running it. The lambda keeps the pointer and not the characters, so
// words must outlive the walk, as string literals do. A selection replaces the one before it:
// after "-1 0 1", a step with "N" leaves N alone selected.
TAction SelectA1(const char* words) {
  return [words](MyTester& t, TView*) { t.FilterA1->SetSelectedValues(ValueTexts(words), StandardFormatSettings); };
}

// Leaves FilterA1 untouched, so a selection made there by an earlier step goes on filtering.
TAction SelectID(const char* words) {
  return [words](MyTester& t, TView*) { t.FilterID->SetSelectedValues(ValueTexts(words), StandardFormatSettings); };
}

// The root filter stays on the view until another step sets it: "ID > 1" also governs the steps
// that follow.
TAction RootFilter(const char* text) {
  return [text](MyTester& t, TView* view) { t.SetRootFilter(view, text); };
}

// Lets one step make several changes before its first check. Both actions are captured by copy, so
// a nested Then can be passed as a temporary.
TAction Then(TAction first, TAction second) {
  return [first, second](MyTester& t, TView* view) {
    first(t, view);
    second(t, view);
  };
}

// A callable is needed even for a step without a change, because RunWalk calls every Action and an
// empty std::function throws when called.
const TAction Nothing = [](MyTester&, TView*) {};

// The position of a text gives its record: "-1" belongs to ID 0, the empty text to ID 3 as null,
// and "a" to ID 4 as error, since it is no integer. The second filter gets no texts and lists the
// IDs 0 to 6.
std::vector<TFilterSpec> IntegerSpecs(const std::string& controlType) {
  return {{controlType, idtInteger, {"-1", "0", "1", "", "a", "-10000000000", "10000000000"}},
          {controlType, idtInteger, {}}};
}

// Sets the dashboard up once and runs all steps on it, so the steps form a chain: inserting,
// moving or removing one changes the starting point of those after it.
void RunWalk(MyTester& t, const std::string& controlType, const std::vector<TWalkStep>& steps, bool comboRun) {
  std::vector<TFilterSpec> specs = IntegerSpecs(controlType);
  TView* view = t.SetupFilterDashboard(specs);
  for (const TWalkStep& step : steps) {
    t.StartSubTest(controlType + step.Text);
    step.Action(t, view);
    // Follows the letters from left to right: "VIA" checks the view, then FilterID, then FilterA1.
    for (const char* check = step.Checks; *check != 0; ++check) {
      const char kind = *check;
      if (kind == 'V') {
        t.CheckViewValues(view, ValueTexts(step.ViewID), "ID", false);
        t.CheckViewValues(view, ValueTexts(step.ViewA1), "A1", false);
      } else if (kind == 'A' || (kind == 'a' && comboRun)) {
        t.CheckFilterValues(t.FilterA1, ValueTexts(step.A1Black), ValueTexts(step.A1Gray), ValueTexts(step.A1Selected),
                            true);
      } else if (kind == 'I' || (kind == 'i' && comboRun)) {
        t.CheckFilterValues(t.FilterID, ValueTexts(step.IDBlack), ValueTexts(step.IDGray), ValueTexts(step.IDSelected),
                            true);
      }
    }
  }
}

}  // namespace

void MyTester::RunListBoxWalk(const std::string& controlType) {
  // The deselect rows check the view alone, so their filter texts are left empty.
  const char* const deselect = ": Deselect all values, all values should be black";
  const char* const selectNull = ": Select null in 1 filter, the other filter should have gray values";
  // In the last row, "ID > 0" drops record 0, A1 keeps records 1 and 2, and ID keeps 2 and 4 of
  // its selection, so the view shows record 2. FilterA1 ignores its own selection: records 2 and 4
  // make 1 and E black, while -1 is gray because it is selected though cut off. FilterID likewise
  // has 1 and 2 black and the selected 0 gray.
  const std::vector<TWalkStep> steps = {
      {": Nothing filtered, all values should be black", Nothing, "VIA", AllIDs, AllViewA1, AllA1, "", "", AllIDs, "",
       ""},
      {": Select values in 1 filter, the other filter should have gray values", SelectA1("-1 0 1"), "VAI", "0 1 2",
       "-1 0 1", AllA1, "", "-1 0 1", "0 1 2", "3 4 5 6", ""},
      {selectNull, SelectA1("N"), "VAI", "3", "null", AllA1, "", "N", "3", "0 1 2 4 5 6", ""},
      {deselect, SelectA1(""), "V", AllIDs, AllViewA1, "", "", "", "", "", ""},
      {selectNull, SelectID("3"), "VIA", "3", "null", "N", "-10000000000 -1 0 1 10000000000 E", "", AllIDs, "", "3"},
      {": Select error in 1 filter, the other filter should have only gray values)", SelectID("4"), "VIA", "4", "error",
       "E", "-10000000000 -1 0 1 10000000000 N", "", AllIDs, "", "4"},
      {deselect, SelectID(""), "V", AllIDs, AllViewA1, "", "", "", "", "", ""},
      {": Set root filter, all values should be black, but some values should not be available", RootFilter("ID > 1"),
       "VAI", "2 3 4 5 6", "1 null error -10000000000 10000000000", "-10000000000 1 10000000000 N E", "", "",
       "2 3 4 5 6", "", ""},
      {": Set root filter and filters", SelectA1("1"), "VAI", "2", "1", "-10000000000 1 10000000000 N E", "", "1", "2",
       "3 4 5 6", ""},
      {": Set root filter and filters, select values that are filtered out, they should be displayed at the end of the "
       "list, in gray",
       SelectA1("-1 0 1"), "VAI", "2", "1", "-10000000000 1 10000000000 N E", "-1 0", "-1 0 1", "2", "3 4 5 6", ""},
      {": Change root filter, -1 is selected, but unavailable", RootFilter("ID > 0"), "VAI", "1 2", "0 1",
       "-10000000000 0 1 10000000000 N E", "-1", "-1 0 1", "1 2", "3 4 5 6", ""},
      {": Both root filter and the two filters have values",
       Then(RootFilter("ID > 0"), Then(SelectA1("-1 0 1"), SelectID("0 2 4"))), "VAI", "2", "1", "1 E",
       "-10000000000 -1 0 10000000000 N", "-1 0 1", "1 2", "0 3 4 5 6", "0 2 4"},
  };
  RunWalk(*this, controlType, steps, false);
}

void MyTester::TestListBoxValues() {
  RunListBoxWalk("LUListBox");
  RunListBoxWalk("LUCheckedListBox");
}

// Each step selects a single value here, and All stands for no selection: choosing it lifts the
// filter again.
void MyTester::TestComboBoxValues() {
  const char* const deselect = ": Deselect all values, all values should be black";
  const char* const selectNull = ": Select null in 1 filter, the other filter should have gray values";
  // The A1 texts of records 2 to 6, which "ID > 1" leaves; -1 and 0 belong to records 0 and 1 and
  // drop out.
  const char* const rootedA1 = "-10000000000 1 10000000000 N E";
  // Selecting 0 under "ID > 1" asks for record 1, which the root filter has removed. The view is
  // then empty, 0 is added to FilterA1 in gray, and FilterID has no black value left.
  const std::vector<TWalkStep> steps = {
      {": Nothing filtered, all values should be black", Nothing, "VIA", AllIDs, AllViewA1, AllA1, "", "All", AllIDs,
       "", "All"},
      {": Select values in 1 filter, the other filter should have gray values", SelectA1("-1"), "VAI", "0", "-1", AllA1,
       "", "-1", "0", "1 2 3 4 5 6", "All"},
      {selectNull, SelectA1("N"), "VAI", "3", "null", AllA1, "", "N", "3", "0 1 2 4 5 6", "All"},
      {deselect, SelectA1("All"), "V", AllIDs, AllViewA1, "", "", "", "", "", ""},
      {selectNull, SelectID("3"), "VIA", "3", "null", "N", "-10000000000 -1 0 1 10000000000 E", "All", AllIDs, "", "3"},
      {": Select error in 1 filter, the other filter should have only gray values)", SelectID("4"), "VIA", "4", "error",
       "E", "-10000000000 -1 0 1 10000000000 N", "All", AllIDs, "", "4"},
      {deselect, SelectID("All"), "V", AllIDs, AllViewA1, "", "", "", "", "", ""},
      {": Set root filter, all values should be black, but some values should not be available", RootFilter("ID > 1"),
       "VAI", "2 3 4 5 6", "1 null error -10000000000 10000000000", rootedA1, "", "All", "2 3 4 5 6", "", "All"},
      {": Set root filter and filters", SelectA1("1"), "VAI", "2", "1", rootedA1, "", "1", "2", "3 4 5 6", "All"},
      {": Set root filter and filters, select values that are filtered out, they should be displayed at the end of the "
       "list, in gray ",
       SelectA1("0"), "VAI", "", "", rootedA1, "0", "0", "", "2 3 4 5 6", "All"},
      {": Change root filter, 0 is selected, but unavailable", RootFilter("ID > 1"), "VAI", "", "", rootedA1, "0", "0",
       "", "2 3 4 5 6", "All"},
  };
  RunWalk(*this, "LUComboBox", steps, true);
}

// Both filters hold a selection throughout, so they can contradict each other: A1 on N wants
// record 3 while ID stays on 0, which empties the view. In the last step "ID > 3" removes records
// 2 and 3, so the selected 1 and 2 remain as gray entries and N disappears from FilterA1.
void MyTester::RunTwoSelectionsWalk(const std::string& controlType) {
  const std::vector<TWalkStep> steps = {
      {": Select values in 1 filter, the other filter should have gray values", Then(SelectA1("-1"), SelectID("0")),
       "VAI", "0", "-1", "-1", "-10000000000 0 1 10000000000 N E", "-1", "0", "1 2 3 4 5 6", "0"},
      {": Select null in 1 filter, the other filter should have gray values", SelectA1("N"), "VaI", "", "", "-1",
       "-10000000000 0 1 10000000000 N E", "N", "3", "0 1 2 4 5 6", "0"},
      {": Select error in 1 filter, the other filter should have only gray values)", SelectID("4"), "Via", "", "", "E",
       "-10000000000 -1 0 1 10000000000 N", "N", "3", "0 1 2 4 5 6", "4"},
      {": Set root filter, some values should not be available",
       Then(RootFilter("ID > 1"), Then(SelectA1("1"), SelectID("2"))), "VAI", "2", "1", "1",
       "-10000000000 10000000000 N E", "1", "2", "3 4 5 6", "2"},
      {": Change root filter, 1 is selected, but unavailable", RootFilter("ID > 3"), "VaI", "", "", "",
       "-10000000000 1 10000000000 E", "1", "", "2 4 5 6", "2"},
  };
  // The lower-case checks run for LUComboBox and are skipped for LUSearchBox, which shares the
  // other expectations.
  RunWalk(*this, controlType, steps, controlType == "LUComboBox");
}

void MyTester::TestSearchBoxValues() {
  RunTwoSelectionsWalk("LUComboBox");
  RunTwoSelectionsWalk("LUSearchBox");
}

void MyTester::TestDatePickerValues() {
  // The date's position is again its record number: 1986-05-14 is record 3 and 1980-01-18 is
  // record 5.
  std::vector<TFilterSpec> specs = {
      {"LUDatePicker",
       idtDate,
       {"2002-12-29", "20012-01-12", "2016-09-22", "1986-05-14", "2011-6-11", "1980-01-18", "2014-03-22"}},
      {"LUListBox", idtInteger, {}}};
  TView* view = SetupFilterDashboard(specs);
  struct TDateStep {
    const char* Text;
    // Empty means that the picker keeps the value it has.
    const char* Select;
    const char* Record;
    // The view shows a date in this form, while the picker reports it as in Selected.
    const char* Date;
    const char* Selected;
    const char* IDGray;
  };
  // Without a selection by the test the picker already filters, on 1980-01-18, the earliest of the
  // dates. Hence the first step expects one record and not all seven.
  const std::vector<TDateStep> steps = {
      {": Default selection", "", "5", "date(1980, 1, 18)", "1980-01-18", "0 1 2 3 4 6"},
      {": Date selection selection", "1986-05-14", "3", "date(1986, 5, 14)", "1986-05-14", "0 1 2 4 5 6"},
  };
  for (const TDateStep& step : steps) {
    StartSubTest(std::string("LUDatePicker") + step.Text);
    if (*step.Select != 0) FilterA1->SetSelectedValue(step.Select);
    CheckViewValues(view, {step.Record}, "ID", false);
    CheckViewValues(view, {step.Date}, "A1", false);
    CheckSelectedValuesRefreshed(FilterA1, {step.Selected});
    // FilterID has no selection of its own, so the picked date alone decides: its record is black
    // and the other six are gray.
    CheckFilterValues(FilterID, {step.Record}, ValueTexts(step.IDGray), {}, true);
  }
}

}  // namespace DudizezAzevoz::UTestFilters
