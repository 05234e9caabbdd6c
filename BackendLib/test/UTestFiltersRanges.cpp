// Filter tests of the limit on controls that show gray values, of range selectors with the range
// functions of the language, and of list boxes under a root filter with a complete-value attribute.
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "controls/UFilterRange.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboardItemView.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "rendering/URenderViewWeb.h"
#include "test/UTestFilters.h"
#include "views/UView.h"

namespace DudizezAzevoz::UTestFilters {

namespace {

// The text goes into expressions, so it needs a fixed decimal point and no thousands separator:
// 0.5 becomes "0.5".
std::string NumberText(double value) { return FloatToStrSep(value, 0, 15, ".", ""); }

}  // namespace

void MyTester::TestFilterGrayValueLimit() {
  std::vector<std::string> all;
  for (int32_t i = 0; i < 20; ++i) all.push_back(IntToStrUngrouped(i));
  struct TLimitPass {
    // Control i deselects value i, so this is also the number of values missing from the view.
    int32_t Controls;
    const char* View;
    const char* Black;
    const char* Gray;
    bool Tiles;
  };
  // Thirteen filtering controls have propagation bits of their own; a fourteenth overflows them, and
  // then no value is gray although the view stays filtered.
  const std::vector<TLimitPass> passes = {
      {13, "13 14 15 16 17 18 19", "0 13 14 15 16 17 18 19", "1 2 3 4 5 6 7 8 9 10 11 12", true},
      {14, "14 15 16 17 18 19", "0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19", "", false},
  };
  // Each pass starts a new application, so the controls of the first pass do not count towards the
  // limit in the second.
  for (const TLimitPass& pass : passes) {
    NewApplication();
    StartTest("Test Filter Gray Value Limit");
    TTableEdit* table = CreateEditTable("table", {});
    TAttributeDatasource* attribute = AddDataAttribute(table, "attribute", all, adtInteger);
    std::vector<TTableItem*> controls;
    for (int32_t i = 0; i < pass.Controls; ++i) {
      TTableItemControl* control = CreateControl({attribute}, "", "LUListBox");
      std::vector<std::string> selection = all;
      // Leaves 19 of the 20 values selected. All controls sit on the same attribute, so the view
      // keeps the values that no control left out.
      selection.erase(selection.begin() + i);
      control->SetSelectedValues(selection, StandardFormatSettings);
      controls.push_back(control);
    }
    const auto [item, view] = CreateDashboardWithView(nullptr, "D1", "", TUID());
    SetupFilterView("D1", table, controls, item, view, "");
    CheckViewValues(view, ValueTexts(pass.View), "attribute", false);
    auto* first = static_cast<TTableItemControl*>(controls.front());
    // The first control leaves out 0, but that value stays black for it. With 13 controls its gray
    // values are 1 to 12, the ones the others removed. The selected texts are read back from the
    // control, so the check below is about the colors.
    const std::vector<std::string> selected = first->GetSelectedValueTexts(StandardFormatSettings, *FNoDependencies);
    CheckFilterValues(first, ValueTexts(pass.Black), ValueTexts(pass.Gray), selected, pass.Tiles);
  }
}

// Checks the range functions of the expression language against the selection of FilterID, so name
// has to refer to that control. For 1 to 3 it expects 2 inside and 0 and 4 outside. For a range
// such as 2 to 2 the middle is the bound itself, so bounds must count as inside.
void MyTester::CheckSelectedRange(double begin, double end, const std::string& name) {
  LU_ASSERT_REPORT(dynamic_cast<TFilterRange*>(FilterID) != nullptr, "Filter", __LINE__, "");
  CheckExpressionTrue("selectedbeginrange(" + name + ") = " + NumberText(begin));
  // The counterpart with a wrong number makes sure that the comparison can also fail.
  CheckExpressionTrue("selectedbeginrange(" + name + ") <>" + NumberText(begin + 1));
  CheckExpressionTrue("selectedendrange(" + name + ")   = " + NumberText(end));
  CheckExpressionTrue("selectedendrange(" + name + ")   <>" + NumberText(end + 1));
  CheckExpressionTrue("inselectedrange(" + name + ", " + NumberText((begin + end) * 0.5) + ") = true");
  CheckExpressionTrue("inselectedrange(" + name + ", " + NumberText(begin - 1) + ") = false");
  CheckExpressionTrue("inselectedrange(" + name + ", " + NumberText(end + 1) + ") = false");
}

// Sets the range, then checks the range functions, the view, the other filter and the selected
// texts, in that order. FilterA1 is expected to have no selection, so its gray values come from
// the range alone.
void MyTester::RunRangeSubTest(TView* view, const std::string& suffix, const std::vector<std::string>& selection,
                               const std::vector<double>& range, const std::vector<std::string>& viewID,
                               const std::vector<std::string>& viewA1, const std::vector<std::string>& black,
                               const std::vector<std::string>& gray, const std::vector<std::string>& selected) {
  StartSubTest("LURangeSelector" + suffix);
  // An empty selection stands for the default, which means the whole range.
  if (selection.empty())
    FilterID->SetSelectionToDefault();
  else
    FilterID->SetSelectedValues(selection, StandardFormatSettings);
  // The range functions are checked only when both bounds are given; the calls for the whole range
  // pass none.
  if (range.size() == 2) CheckSelectedRange(range[0], range[1], "FilterID");
  CheckViewValues(view, viewID, "ID", false);
  CheckViewValues(view, viewA1, "A1", false);
  CheckFilterValues(FilterA1, black, gray, {}, true);
  CheckSelectedValuesRefreshed(FilterID, selected);
}

void MyTester::TestRangeSelectorValues() {
  const char* const whole = ": Select whole range, all error/null values should be gray in the other filter.";
  const char* const partial = ": Select range, the other filter should have gray values";
  const char* const single = ": Select a range with one element.";
  const char* const empty = ": Select an empty range.";
  const auto w = ValueTexts;
  {
    // Row by row, the first list goes with the second: ID 3 has the null, ID 4 the error from "a",
    // and 10 belongs to the row without an ID.
    std::vector<TFilterSpec> specs = {
        {"LUListBox", idtInteger, {"-1", "0", "1", "", "a", "-10000000000", "10000000000", "10"}},
        {"LURangeSelector", idtInteger, {"0", "1", "2", "3", "4", "5", "6", ""}}};
    TView* view = SetupFilterDashboard(specs);
    const std::vector<std::string> allIDs = w("0 1 2 3 4 5 6");
    const std::vector<std::string> allA1 = w("-1 0 1 null error -10000000000 10000000000");
    const std::vector<std::string> blackA1 = w("-10000000000 -1 0 1 10000000000 N E");
    // Even the whole range from 0 to 6 leaves out the row whose ID is null, so its value 10 is
    // gray from the start.
    RunRangeSubTest(view, whole, {}, {}, allIDs, allA1, blackA1, {"10"}, {"0", "6"});
    // The bounds are kept as set and not cut down to the data: -10 and 10 come back as the
    // selected texts.
    RunRangeSubTest(view, ": Select a range larger than the actual range.", {"-10", "10"}, {-10, 10}, allIDs, allA1,
                    blackA1, {"10"}, {"-10", "10"});
    RunRangeSubTest(view, partial, {"1", "3"}, {1, 3}, w("1 2 3"), w("0 1 null"), w("0 1 N"),
                    w("-10000000000 -1 10 10000000000 E"), {"1", "3"});
    RunRangeSubTest(view, single, {"2", "2"}, {2, 2}, {"2"}, {"1"}, {"1"}, w("-10000000000 -1 0 10 10000000000 N E"),
                    {"2", "2"});
    // 7 lies above the largest ID, so no row matches and the other filter is gray throughout, null
    // and error included.
    RunRangeSubTest(view, empty, {"7", "7"}, {7, 7}, {}, {}, {}, w("-10000000000 -1 0 1 10 10000000000 N E"),
                    {"7", "7"});
    // The whole range stays that of the data, not of the records the root filter leaves.
    SetRootFilter(view, "ID > 1");
    RunRangeSubTest(view, ": Change root filter and select the whole range.", {}, {}, w("2 3 4 5 6"),
                    w("1 null error -10000000000 10000000000"), w("-10000000000 1 10000000000 N E"), {}, {"0", "6"});
    // The root filter and the range work differently on the list box. IDs 4 to 6 are merely
    // outside the range, so their values are gray. The values -1, 0 and 10 fail the root filter
    // and are not listed at all.
    RunRangeSubTest(view, ": Select range with a root filter, the other filter should have gray values.", {"1", "3"},
                    {1, 3}, w("2 3"), w("1 null"), w("1 N"), w("-10000000000 10000000000 E"), {"1", "3"});
  }
  // Every pass builds the same dashboard anew and expects the same results; the counter is not
  // used otherwise.
  for (int32_t pass = 0; pass < 5; ++pass) {
    // The same checks with fractional IDs. The null stands in the row before last here, again next
    // to the value 10.
    std::vector<TFilterSpec> specs = {
        {"LUListBox", idtInteger, {"-1", "0", "1", "", "a", "-10000000000", "10", "10000000000"}},
        {"LURangeSelector", idtDouble, {"0.5", "1.3", "2.7", "3.1", "4.3", "4.5", "", "5"}}};
    TView* view = SetupFilterDashboard(specs);
    RunRangeSubTest(view, whole, {}, {}, w("0.5 1.3 2.7 3.1 4.3 4.5 5.0"),
                    w("-1 0 1 null error -10000000000 10000000000"), w("-10000000000 -1 0 1 10000000000 N E"), {"10"},
                    {"0.5", "5"});
    // The lower bound equals the smallest ID, 0.5, and that row must be included. The upper bound
    // 3 falls between 2.7 and 3.1.
    RunRangeSubTest(view, partial, {"0.5", "3"}, {0.5, 3}, w("0.5 1.3 2.7"), w("-1 0 1"), w("-1 0 1"),
                    w("-10000000000 10 10000000000 N E"), {"0.5", "3"});
    RunRangeSubTest(view, single, {"1", "2"}, {1, 2}, {"1.3"}, {"0"}, {"0"}, w("-10000000000 -1 1 10 10000000000 N E"),
                    {"1", "2"});
    // The range lies inside the data but in the gap between 0.5 and 1.3. It holds no row, although
    // the range functions still report its middle as inside.
    RunRangeSubTest(view, empty, {"0.7", "1.2"}, {0.7, 1.2}, {}, {}, {}, w("-10000000000 -1 0 1 10 10000000000 N E"),
                    {"0.7", "1.2"});
  }
}

void MyTester::TestVisibleBlackValues() {
  std::vector<TFilterSpec> specs = {{"LUListBox", idtInteger, {"0", "0", "1", "1", "2", "3", "0", "4"}},
                                    {"LUListBox", idtInteger, {}}};
  TView* view = SetupFilterDashboard(specs);
  // Rows that share a value of this attribute are shown together. Clearing the name leaves the UID
  // as the one reference to it.
  view->Settings.AlwaysShowComplete.UID = A1->UID();
  view->Settings.AlwaysShowComplete.Name.clear();
  // Cuts off the last three rows. One of them has the value 0 again, so that value is complete
  // only within the rows the root filter leaves.
  SetRootFilter(view, "ID <= 4");
  StartSubTest("Nothing filtered, all visible values should be black");
  CheckViewValues(view, ValueTexts("0 1 2 3 4"), "ID", false);
  CheckViewValues(view, ValueTexts("0 0 1 1 2"), "A1", false);
  CheckFilterValues(FilterID, ValueTexts("0 1 2 3 4"), {}, {}, true);
  CheckFilterValues(FilterA1, ValueTexts("0 1 2"), {}, {}, true);
  StartSubTest("Select values in 1 filter, the other filter should have gray values");
  FilterID->SetSelectedValues({"0"}, StandardFormatSettings);
  // ID 1 was not selected but appears because its row shares the value 0 with ID 0. The row with
  // ID 6 has that value too and stays out because of the root filter.
  CheckViewValues(view, ValueTexts("0 1"), "ID", false);
  CheckViewValues(view, ValueTexts("0 0"), "A1", false);
  // The list box with the selection keeps all its values black, while in the other one 1 and 2
  // turn gray.
  CheckFilterValues(FilterID, ValueTexts("0 1 2 3 4"), {}, {"0"}, true);
  CheckFilterValues(FilterA1, {"0"}, ValueTexts("1 2"), {}, true);
}

}  // namespace DudizezAzevoz::UTestFilters
