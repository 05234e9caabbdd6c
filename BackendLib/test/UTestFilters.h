#pragma once

// The namespace UTestFilters of the built-in tests: what an end user sees in a filter (black values
// that lead to data, gray ones that lead to none, the selection) and which records a view shows,
// while selections, root filters and joins change. One test case: RunAllCases runs the cases in
// order on one fixture, and the first failed check ends it.

#include "UEnumerations.h"
#include "controls/UTableItemControl.h"
#include "test/UTest.h"
#include "test/UTestFramework.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestFilters {

// One filter of SetupFilterDashboard: the control's registered type, the input type of the attribute
// it filters and that attribute's value per record.
struct TFilterSpec {
  std::string ControlType;
  TInputDataType DataType = idtString;
  std::vector<std::string> Values;
};

// The texts under which a control lists, reports and accepts the null and the error value: the
// controls' own, so that the rows follow them.
inline constexpr const char* NullValueText = ControlEmptyValueText;
inline constexpr const char* ErrorValueText = ControlErrorValueText;

class MyTester : public TTester {
 public:
  // Non-owning links into the current application, valid until the next NewApplication.
  TTable* T1 = nullptr;
  TTableItem* ID = nullptr;
  TTableItem* A1 = nullptr;
  TTableItemControl* FilterA1 = nullptr;
  TTableItemControl* FilterA1Linked = nullptr;
  TTableItemControl* FilterID = nullptr;
  // The tables of the union test data.
  TTable* Onderzoeken = nullptr;
  TTable* Inzendingen_base = nullptr;
  TTable* Coupes_base = nullptr;
  TTable* Medlingen_LMS = nullptr;

  // --- The fixture and its checks ---
  // A new application with "T1" (A1 from Filters[0], ID from Filters[1], numbered 0 ... n - 1 when
  // its values are empty), the controls "FilterA1" and "FilterID", and dashboard "D1" whose one view
  // shows a tile per record; the view. Exactly two specs, else an assertion.
  TView* SetupFilterDashboard(std::vector<TFilterSpec>& Filters);
  // Renders the view at 100 by 100 and checks the expression at each node of its last level.
  void CheckViewValues(TView* view, std::vector<std::string> expected, const std::string& expression, bool quote);
  // Black (available under the root filter and the other filters), gray and selected texts in the
  // control's order; with tiles each black value alone must show tiles, each gray one none.
  void CheckFilterValues(TTableItemControl* control, std::vector<std::string> black, std::vector<std::string> gray,
                         std::vector<std::string> selected, bool checkTiles);
  void CheckSelectedValues(TTableItemControl* control, std::vector<std::string> expected);
  // The same after the gray-value items of the current dashboard are refreshed.
  void CheckSelectedValuesRefreshed(TTableItemControl* control, std::vector<std::string> expected);
  // The display text compiled on T1 and evaluated for record 0 must be true.
  void CheckExpressionTrue(std::string text);
  // The internal form of the designer's text as the root filter of the view.
  void SetRootFilter(TView* view, const std::string& text);

  // --- The cases, in the order RunAllCases calls them ---
  void TestFilterGrayValueLimit();
  void TestMultiTablePropagation();
  void TestListBoxValues();
  void TestComboBoxValues();
  void TestSearchBoxValues();
  void TestDatePickerValues();
  void TestPeriodFilterValues();
  void TestRangeSelectorValues();
  void TestVisibleBlackValues();

  void TestFilters();
  void TestFiltersOnUnions();
  // The full join of T1 and T2 on ID, built by joinVariant 0 to 3, T1 an edit table or a selection
  // of a base table.
  void TestFiltersOnFullJoins(int32_t joinVariant, bool t1FromBaseTable);
  void TestFiltersOnWhereTrueJoin();
  void TestFilteredBy();
  void TestControlSelectedRecords();

  // Per text the last record whose value text it is; -1 for a text of no record.
  std::vector<int32_t> FindRecordIndexes(TTableItem* attribute, const std::vector<std::string>& texts);
  // int(case(<name>,'<text 0>', 0, ... '<text n>', n, -1)), the texts as they are.
  std::string BuildSortExpression(const std::string& attributeName, const std::vector<std::string>& texts);

  // The view of the current dashboard's one item, rendered at 100 by 100; the count of records that
  // the tree shows below its root.
  int32_t RenderVisibleTiles();

  // --- The cases on unions, selectors, user filters, process filters and undo ---
  // A new application with the union test data: "Onderzoeken", "Inzendingen_base", "Coupes_base",
  // "Medlingen_LMS" and the empty "Medlingen_UDPS".
  void CreateUnionTables();
  // The members of the union test data by name; "Medlingen_LMS" must be there.
  void FindUnionTables();
  void TestMultiTablePropagationForUnions();
  void TestSelectors();
  void TestAvailableUserFilters();
  void TestProcessFilter();
  void TestProcessFilterAndMiner();
  void TestFiltersUndoRedo();

 private:
  // The range checks on FilterID: the selected begin and end and which values lie in the range.
  void CheckSelectedRange(double begin, double end, const std::string& name);
  void RunRangeSubTest(TView* view, const std::string& suffix, const std::vector<std::string>& selection,
                       const std::vector<double>& range, const std::vector<std::string>& viewID,
                       const std::vector<std::string>& viewA1, const std::vector<std::string>& black,
                       const std::vector<std::string>& gray, const std::vector<std::string>& selected);
  // One pass of the multi-table walk, with identity joins between the tables when whereTrue.
  void RunMultiTablePropagation(bool whereTrue);
  void RunListBoxWalk(const std::string& controlType);
  void RunTwoSelectionsWalk(const std::string& controlType);
};

// The values moved to the given positions: entry positions[i] of the result is values[i]. The
// positions must be a permutation of the values' positions ("ReorderByIndexes: not a permutation").
std::vector<std::string> ReorderByIndexes(std::vector<std::string> values, std::vector<int32_t> positions);

// Blank-separated words as value texts: N is the null value's text, E the error value's, All the
// combo box's entry of every value; the empty text gives no texts.
std::vector<std::string> ValueTexts(const std::string& words);

// The decimal text of the integer, without digit grouping.
std::string IntToStrUngrouped(int32_t value);

// The decimal text of an enumeration value, as a process filter's selection begins.
std::string EnumToText(int32_t value);

void RunAllCases(MyTester& tester);
void RunTests(TTestRunner& runner);

}  // namespace DudizezAzevoz::UTestFilters
