// Filter tests of the end users' own filters: which attributes they may still add as filters, and
// how user and dashboard filters and a filter's selection come through an undo.
#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UFilterListBox.h"
#include "controls/UTableItemControl.h"
#include "controls/UUserFilterSettings.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UEndUserAttributes.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeDatasource.h"
#include "data/UTableEdit.h"
#include "json/UJSONBuilder.h"
#include "lu/assert_not_null.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderViewWeb.h"
#include "tables/UTable.h"
#include "test/UTestFilters.h"
#include "views/UView.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz::UTestFilters {

namespace {

// Checks the filters of end users in two tests on the current dashboard. The first compares the
// attributes still on offer as filters while a filter on A1 goes from designer filter to disabled
// filter to user filter. The second puts filters on the application or the dashboard and compares
// UID lists and selections before, within and after an undo. The dashboard is looked up again for
// each check, so no dashboard pointer is held across an undo.
TDashboard* CurrentDashboard(TApplication& application) { return application.NavInfo().FDashboards.ActiveDashboard; }

// Keeps the order and any duplicates of the references, so comparing two results with == also
// fails on a changed order or on a filter listed twice.
std::vector<TUID> UIDsOf(const std::vector<TControlRef>& references) {
  std::vector<TUID> uids;
  for (const TControlRef& reference : references) uids.push_back(reference.UID);
  return uids;
}

}  // namespace

// T1 offers A1 and A2 to viewers through FViewerAttributesList. A3 holds the same texts as A2 but
// is not on that list, so it must stay out of every expected result.
void MyTester::TestAvailableUserFilters() {
  StartTest("Available user filters");
  NewApplication();
  T1 = CreateEditTable("T1", {});
  A1 = AddDataAttribute(T1, "A1", {"0", "1", "2", "3", "4", "5", "6"}, adtInteger);
  TTableItem* a2 = AddDataAttribute(T1, "A2", {"A", "C", "D", "E", "E", "F", "F"}, adtString);
  AddDataAttribute(T1, "A3", {"A", "C", "D", "E", "E", "F", "F"}, adtString);
  T1->FViewerAttributesList.emplace_back(A1->UID(), std::string());
  T1->FViewerAttributesList.emplace_back(a2->UID(), std::string());
  FApplication->ResetAllControls(true);
  const auto [item, view] = CreateDashboardWithView(nullptr, "D1", "", TUID());
  AddControlsToView("D1", T1, {}, item, view, "");

  const auto checkAvailable = [this](const std::vector<TTableItem*>& expected) {
    TDashboard* dashboard = CurrentDashboard(*FApplication);
    if (dashboard == nullptr) throw std::runtime_error("Object is nullptr");
    const std::set<TUID> available = GetEndUserFilterAttributes(*FApplication, "", *dashboard, *FNoDependencies, 0);
    // Together with the lookups in the loop, the equal size proves that both sets are the same,
    // provided expected names no attribute twice.
    Check(available.size() == expected.size());
    for (TTableItem* attribute : expected) Check(available.contains(attribute->UID()));
  };
  checkAvailable({A1, a2});
  TTableItemControl* filter = CreateListBoxFilter(A1, "FilterA1");
  // Filters of the designer leave their attribute to the end users, enabled or not.
  checkAvailable({A1, a2});
  if (filter->FEnabledExpression.Text() != "false") {
    filter->FEnabledExpression.SetText("false");
    filter->DeInitialize("Set enabled expression");
  }
  checkAvailable({A1, a2});
  // The enabled expression is still false here, so this also shows that a disabled user filter
  // uses up its attribute.
  filter->FIsUserFilter = true;
  checkAvailable({a2});
}

void MyTester::TestFiltersUndoRedo() {
  StartTest("Filters Undo/redo");

  // UserFilters belongs to the application and is separate from the filters placed on a dashboard:
  // later sub-tests expect it empty while the dashboard does have a filter.
  const auto checkUserFilters = [this](const std::vector<TUID>& expected) {
    Check(UIDsOf(FApplication->UserFilters) == expected);
  };
  // Every visible item of the current dashboard filters by exactly the expected controls.
  const auto checkActiveFilters = [this](const std::vector<TUID>& expected) {
    TDashboard* dashboard = lu::assert_not_null(CurrentDashboard(*FApplication));
    for (TDashboardItem* item : dashboard->GetDashboardItems(true)) Check(UIDsOf(item->GetActiveFilterUIDs()) == expected);
  };
  // T1 must be set before the call, since the new view takes its table from it. The filter is not
  // on the dashboard yet; the caller places it there or adds it as a user filter.
  const auto newFilterDashboard = [this](TTableItem* attribute) {
    TFilterListBox* filter = CreateListBoxFilter(attribute, "filter");
    const auto [item, view] = CreateDashboardWithView(FApplication, "D1", "", TUID());
    view->Settings.TableName = {T1->UID(), ""};
    Check(CurrentDashboard(*FApplication) != nullptr, "unexpected nullptr");
    return filter;
  };
  // Replaces the application, so a filter pointer from an earlier sub-test must not be used
  // afterwards; both callers fetch the filter again with FindAttr.
  const auto createFilterDashboard = [&] {
    NewApplication();
    T1 = CreateEditTable("T1", {});
    A1 = AddDataAttribute(T1, "A1", {"1", "2", "3", "4"}, adtInteger);
    newFilterDashboard(A1);
  };
  const auto placeOnDashboard = [this](TTableItem* filter) {
    TDashboard* dashboard = lu::assert_not_null(CurrentDashboard(*FApplication));
    DragBefore(filter, dashboard, dashboard->UID());
  };
  const auto render = [this](THTMLwrite& writer) {
    TJSONObject reply;
    writer.RenderDashboard(reply, {}, *FNoDependencies);
  };
  const auto selectedTexts = [this](TTableItem* filter) {
    return lu::assert_not_null(filter->AsControl())->GetSelectedValueTextsFor(*FNoDependencies);
  };

  StartSubTest("'use as end-user filter' filter");
  createFilterDashboard();
  TTableItemControl* filter = lu::assert_not_null(FindAttr("T1:filter")->AsControl());
  filter->FIsUserFilter = true;
  FApplication->AddUserFilterControl(TUserFilterSettings({A1->UID(), ""}, ufNormal), 0,
                                     CurrentDashboard(*FApplication), *FNoDependencies);
  // An undo reads the application anew: the filter is known by its UID from here on.
  const TUID filterUID = filter->UID();
  checkUserFilters({filterUID});
  { const UndoBlock nothing(FApplication); }
  checkUserFilters({filterUID});
  checkUserFilters(UIDsOf(CurrentDashboard(*FApplication)->GetFilterUIDs(true, *FNoDependencies, false)));

  StartSubTest("Dashboard filter should be removed");
  createFilterDashboard();
  filter = lu::assert_not_null(FindAttr("T1:filter")->AsControl());
  {
    // The undo runs when block goes out of scope: the checks inside the braces see the filter on
    // the dashboard, those after them expect it gone.
    const UndoBlock block(FApplication);
    placeOnDashboard(filter);
    checkUserFilters({});
    checkActiveFilters({filter->UID()});
  }
  checkUserFilters({});
  checkActiveFilters({});

  StartSubTest("Filter on only null values should be removed");
  NewApplication();
  T1 = CreateEditTable("T1", {});
  A1 = AddDataAttribute(T1, "A1", {"1", "2", "3", "4"}, adtInteger);
  // ID is an expression on A1 and not stored data, so one change of its expression to null later
  // takes away all values the filter has selected.
  TAttributeExpression* id = AddExpressionAttribute(T1, "ID", "A1");
  ID = id;
  FilterID = newFilterDashboard(ID);
  placeOnDashboard(FilterID);
  checkUserFilters({});
  checkActiveFilters({FilterID->UID()});
  // Selected before the undo block opens, so the undo has to bring back these four texts and not
  // an empty selection.
  FilterID->SetSelectedValues({"1", "2", "3", "4"}, StandardFormatSettings);
  auto writer = std::make_unique<THTMLwrite>(nullptr, FApplication);
  render(*writer);
  CheckContainerEqual(selectedTexts(FilterID), {"1", "2", "3", "4"}, "");
  {
    const UndoBlock block(FApplication);
    SetExpression(id, "null");
    // With ID null for every record, none of the four selected texts exists any more; rendering
    // warns about them and clears the selection.
    ExpectLogMessage("Warning", "Some values not found in filter filter: [1;2;3;4].", [&] { render(*writer); });
    CheckContainerEqual(selectedTexts(FilterID), {}, "");
  }
  // The writer is made anew and the filter is looked up by name again, because both older pointers
  // date from before the undo.
  writer = std::make_unique<THTMLwrite>(nullptr, FApplication);
  render(*writer);
  TTableItem* restored = FindAttr("T1:filter");
  checkUserFilters({});
  CheckContainerEqual(selectedTexts(restored), {"1", "2", "3", "4"}, "");
  RemoveDashboardFilter(CurrentDashboard(*FApplication)->InternalName, "T1:filter");
  checkUserFilters({});
  checkActiveFilters({});
}

}  // namespace DudizezAzevoz::UTestFilters
