// The filter tests' entry, the order of their cases, the shared fixture step and the checks of
// black, gray and selected values and of the records a view shows.
#include "test/UTestFilters.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "application/document/UApplication.h"
#include "controls/UFilterProcess.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderViewWeb.h"
#include "storage/arrays/UValueIndex.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokens.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UView.h"

#include <algorithm>
#include <sstream>

namespace DudizezAzevoz::UTestFilters {

namespace {

// A value index outside the flags, as for a value the flags were computed without, is unset.
bool FlagAt(const TValueIndexedMemoryMappedFileArray<bool_t>& flags, TValueIndex valueIndex) {
  // Flags are stored from CircularReferenceValueIndex upward, so that index has position 0.
  // Widening to 64 bits comes before the subtraction so the difference can't overflow, and the
  // sign is tested before the unsigned cast, which would turn a negative position into a huge one.
  // The element access takes the value index itself, not the position.
  const int64_t position = int64_t{valueIndex} - CircularReferenceValueIndex;
  return position >= 0 && static_cast<uint64_t>(position) < flags.size() && flags[valueIndex] != 0;
}

TRenderViewWeb* RenderOf(THTMLwrite& writer, TDashboardItem* item) {
  return lu::assert_cast<TRenderViewWeb>(writer.GetRenderItemOf(item));
}

// The records below the root node; a tree of the root alone counts as one tile.
int32_t TilesOf(const TRenderViewWeb& render) {
  // The tree must exist, so a render has to come before this call; a null tree fails the
  // assertion.
  return lu::assert_not_null(render.Tree.get())->TreeLevels.front()->RecordCount(0);
}

}  // namespace

// For example, values {a, b, c} with positions {2, 0, 1} give {b, c, a}.
std::vector<std::string> ReorderByIndexes(std::vector<std::string> values, std::vector<int32_t> positions) {
  std::vector<std::string> result(values.size());
  std::vector<bool> taken(values.size(), false);
  // Equal sizes are needed before the loop, which reads positions[i] for each value.
  LU_ASSERT_MSG(positions.size() == values.size(), "ReorderByIndexes: not a permutation");
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t position = positions[i];
    const bool fits = position >= 0 && static_cast<size_t>(position) < values.size();
    // The range test comes first because it guards the lookup in taken. As many distinct positions
    // in range as there are values fill every slot, so no entry of the result is left empty.
    LU_ASSERT_MSG(fits && !taken[static_cast<size_t>(position)], "ReorderByIndexes: not a permutation");
    taken[static_cast<size_t>(position)] = true;
    // Moving is harmless to the caller, since values is this function's own copy.
    result[static_cast<size_t>(position)] = std::move(values[i]);
  }
  return result;
}

std::vector<std::string> ValueTexts(const std::string& words) {
  std::vector<std::string> texts;
  std::istringstream stream(words);
  // Extraction skips runs of whitespace, so a value text that itself contains a blank can't be
  // written in this notation.
  for (std::string word; stream >> word;) {
    // Only whole words are replaced: "1 N All" becomes "1", the null value's text and "<All>",
    // while "N1" stays as it is.
    if (word == "N") word = NullValueText;
    if (word == "E") word = ErrorValueText;
    if (word == "All") word = "<All>";
    texts.push_back(word);
  }
  return texts;
}

std::string IntToStrUngrouped(int32_t value) { return IntToStr(value); }

// The specs are in the order A1, ID, although the ID attribute is added to the table first.
TView* MyTester::SetupFilterDashboard(std::vector<TFilterSpec>& Filters) {
  LU_ASSERT(Filters.size() == 2);
  NewApplication();
  T1 = CreateEditTable("T1", {});
  // A copy, so that the numbering filled in below doesn't reach the caller's specs.
  std::vector<std::string> ids = Filters[1].Values;
  // Numbering follows the count of A1 values: three of them give the IDs "0", "1" and "2".
  if (ids.empty())
    for (size_t i = 0; i < Filters[0].Values.size(); ++i) ids.push_back(IntToStrUngrouped(static_cast<int32_t>(i)));
  auto* id = AddDataAttribute(T1, "ID", ids, DataTypeOfInputDataType(Filters[1].DataType));
  auto* a1 = AddDataAttribute(T1, "A1", Filters[0].Values, DataTypeOfInputDataType(Filters[0].DataType));
  ID = id;
  A1 = a1;
  FilterID = CreateControl({id}, "FilterID", Filters[1].ControlType);
  FilterA1 = CreateControl({a1}, "FilterA1", Filters[0].ControlType);
  const auto [item, view] = CreateDashboardWithView(nullptr, "D1", "", TUID());
  SetupFilterView("D1", T1, {FilterA1, FilterID}, item, view, "");
  return view;
}

// Names in the text are resolved against T1, so the fixture must have been set up first.
void MyTester::SetRootFilter(TView* view, const std::string& text) {
  view->Settings.RootFilter.Text() = ToInternal(nullptr, text, {T1});
}

void MyTester::CheckViewValues(TView* view, std::vector<std::string> expected, const std::string& expression,
                               bool quote) {
  // The view must already be placed on a dashboard item, through which its dashboard and its
  // renderer are found.
  TDashboardItem* item = lu::assert_not_null(view->FDashboardItem);
  // This dashboard stays active afterwards, and RenderVisibleTiles later counts on the active one.
  FApplication->NavInfo().FDashboards.SetActiveDashboard(item->GetDashboard());
  TRenderViewWeb* render = RenderOf(*FHTMLwrite, item);
  // Rendering comes before the tree is fetched, so that the check reads the result of the current
  // filters.
  render->RenderView(100, 100, false, 0, 0);
  TTree& tree = *lu::assert_not_null(render->Tree.get());
  CheckTreeLevelValues(tree, tree.LevelCount() - 1, expression, expected, quote);
}

int32_t MyTester::RenderVisibleTiles() {
  TSetOfDashboards& dashboards = FApplication->NavInfo().FDashboards;
  const int32_t index = dashboards.GetActiveDashboardIndex();
  // A negative index means that no dashboard is active; it must be caught before the cast to
  // size_t below.
  if (index < 0) throw std::runtime_error("Object is nullptr");
  const std::vector<TDashboardItem*> items = dashboards[static_cast<size_t>(index)]->GetDashboardItems();
  LU_ASSERT_REPORT(items.size() == 1,
                   "FApplication->NavInfo.Dashboards.CurrentDashboard()->AllDashboardItems().size() == 1", __LINE__,
                   "");
  TRenderViewWeb* render = RenderOf(*FHTMLwrite, items.front());
  render->RenderView(100, 100, false, 0, 0);
  return TilesOf(*render);
}

void MyTester::CheckFilterValues(TTableItemControl* control, std::vector<std::string> black,
                                 std::vector<std::string> gray, std::vector<std::string> selected, bool checkTiles) {
  // Availability is recalculated first, because selections or the root filter may have changed
  // since the last call.
  FHTMLwrite->CalculateFiltersAvailability(*FNoDependencies);
  auto* multiple = lu::assert_cast<TFilterShowMultiple>(control);
  // The list of values is brought up to date before it is read and counted below.
  multiple->UpdateValuesSet();
  const TUniqueValuesVisible& visible = multiple->GetUniqueValuesVisible(*FNoDependencies);
  std::vector<std::string> actualBlack;
  std::vector<std::string> actualGray;
  const std::vector<TValueIndex>& values = multiple->ValuesSet();
  for (int32_t i = 0; i < multiple->ValuesSetCount(); ++i) {
    const TValueIndex valueIndex = values[static_cast<size_t>(i)];
    // Both conditions must hold: a value that passes the root filter but is excluded by another
    // filter is gray, as is one whose index lies outside the flags.
    const bool isBlack = FlagAt(visible.AfterRootFilter, valueIndex) && FlagAt(visible.AfterOtherFilters, valueIndex);
    (isBlack ? actualBlack : actualGray).push_back(control->ValueIndexToString(valueIndex, *FNoDependencies));
  }
  // Vectors are compared, so the order of the texts counts as well as their presence.
  Check(black == actualBlack, "Black: '" + JoinWithComma(black) + "' != '" + JoinWithComma(actualBlack) + "'");
  Check(gray == actualGray, "Gray: '" + JoinWithComma(gray) + "' != '" + JoinWithComma(actualGray) + "'");
  const std::vector<std::string> actualSelected =
      control->GetSelectedValueTexts(StandardFormatSettings, *FNoDependencies);
  Check(selected == actualSelected,
        "Selected: '" + JoinWithComma(selected) + "' != '" + JoinWithComma(actualSelected) + "'");
  // Process filters end here, with their values and selection checked but no tiles rendered.
  if (!checkTiles || dynamic_cast<TFilterProcess*>(control) != nullptr) return;
  // The probes walk the copied texts, not the control's own list, as each one changes the
  // selection and renders again.
  for (const std::string& value : actualBlack) {
    control->SetSelectedValues({value}, StandardFormatSettings);
    Check(RenderVisibleTiles() > 0, "Selecting black value '" + value + "' leads to no visible tiles");
  }
  for (const std::string& value : actualGray) {
    control->SetSelectedValues({value}, StandardFormatSettings);
    Check(RenderVisibleTiles() == 0, "Selecting gray value '" + value + "' leads to visible tiles");
  }
  // The expected texts equal the actual selection by the check above, so passing them back undoes
  // the probes.
  control->SetSelectedValues(selected, StandardFormatSettings);
  // The count is dropped; the render is repeated so that the view matches the restored selection
  // and not the last probe.
  RenderVisibleTiles();
}

void MyTester::CheckSelectedValues(TTableItemControl* control, std::vector<std::string> expected) {
  const std::vector<std::string> actual = control->GetSelectedValueTexts(StandardFormatSettings, *FNoDependencies);
  Check(expected == actual, JoinWithComma(expected) + " != " + JoinWithComma(actual));
}

void MyTester::CheckSelectedValuesRefreshed(TTableItemControl* control, std::vector<std::string> expected) {
  // Refreshing before the comparison also covers a selection that the recalculation itself
  // changes.
  FHTMLwrite->CalculateFiltersAvailability(*FNoDependencies);
  CheckSelectedValues(control, std::move(expected));
}

void MyTester::CheckExpressionTrue(std::string text) {
  const TExpressionStringSettings settings(eslScalar, ertAny, TKivAvailableScopesSet{ssAllRecords}, genHTML);
  TCompiled compiled(ToInternal(nullptr, text, {T1}), settings, FFormatSettings, *T1->MultiDataSet, T1, true);
  // The reference points into compiled, which therefore has to live until the last check.
  TKiv& kiv = *compiled.Kiv;
  // Errors are checked after each stage, so that a failure message names the stage where it arose
  // and later stages start without errors.
  Check(kiv.Errors.empty(), text + ": Error in expression: " + JoinMessages(kiv.Errors));
  kiv.DetermineTypes(nullptr);
  Check(kiv.Errors.empty(), text + ": Error in DetermineTypes expression: " + JoinMessages(kiv.Errors));
  kiv.EvaluateForRecord(0, true, FNoDependencies);
  Check(kiv.Errors.empty(), text + ": Error in evaluating expression: " + JoinMessages(kiv.Errors));
  // A missing result counts as a failure too, and the null test keeps AsBoolean from being called
  // on it.
  Check(kiv.FEvalOut && kiv.FEvalOut->AsBoolean(&kiv), text + ": Expected expression to result in true");
}

void RunAllCases(MyTester& tester) {
  tester.TestFilterGrayValueLimit();
  tester.TestMultiTablePropagationForUnions();
  tester.TestSelectors();
  tester.TestAvailableUserFilters();
  tester.TestMultiTablePropagation();
  tester.StartTest("Test values of filters");
  tester.TestListBoxValues();
  tester.TestComboBoxValues();
  tester.TestSearchBoxValues();
  tester.TestDatePickerValues();
  tester.TestPeriodFilterValues();
  tester.TestRangeSelectorValues();
  tester.TestVisibleBlackValues();
  tester.TestProcessFilter();
  tester.TestProcessFilterAndMiner();
  tester.TestFilters();
  tester.TestFiltersOnUnions();
  // Eight runs: join variants 0 to 3 with T1 as an edit table, then the same four with T1 taken
  // from a base table.
  for (const bool t1FromBaseTable : {false, true})
    for (int32_t joinVariant = 0; joinVariant < 4; ++joinVariant)
      tester.TestFiltersOnFullJoins(joinVariant, t1FromBaseTable);
  tester.TestFiltersOnWhereTrueJoin();
  tester.TestFiltersUndoRedo();
  tester.TestFilteredBy();
  tester.TestControlSelectedRecords();
}

void RunTests(TTestRunner& runner) {
  TestHelper<MyTester> helper(runner);
  // All cases run inside one callback and so share one tester, whose members carry over from case
  // to case.
  helper([](MyTester& tester) { RunAllCases(tester); });
}

}  // namespace DudizezAzevoz::UTestFilters
