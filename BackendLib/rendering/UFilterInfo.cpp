// The filter panes of the render result, the gray-value wiring of the dashboard's filters after a
// render, and the end user's list of attributes to filter by.

#include "controls/UFilterGrayValues.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemCalculateGrayValues.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemGrayValueUidsForFilter.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UEndUserAttributes.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"

#include <map>
#include <set>
#include <stdexcept>
#include <unordered_set>

namespace DudizezAzevoz {

// Gives null when the item is not found, does not resolve or is no control; the callers here test
// for that and skip the reference.
TTableItemControl* THTMLwrite::ControlOf(const TUID& uid) const {
  TTableItem* item = FApplication.Reader->MultiDataSet().GetAttributeByUIDNoCreate(uid);
  TTableItem* resolved = item ? item->ResolveForTable(0, nullptr) : nullptr;
  return resolved ? resolved->AsControl() : nullptr;
}

// Appends at most one entry for the control. The written set carries the UIDs already shown, so
// lists that share a set also share the check for duplicates.
void THTMLwrite::WriteControl(TJSONArray& array, std::unordered_set<TUID>& written, TTableItemControl* control,
                              const TUID& collapseId, const TDependencyCallback& deps) {
  if (!control->IsVisible()) return;
  TTableItemControl* shown = control;
  bool overridden = false;
  // An end user's selection filter with the same settings shows in the control's place.
  if (control->FUserFilterKind != ufSelection) {
    const std::vector<TControlRef>& selection = FApplication.Session->GetSelectionFilters(NoDependencyTracking);
    if (TTableItemControl* standIn =
            FindControlWithSettings(FApplication.Reader->MultiDataSet(), control, selection)) {
      standIn->AssignProperties(*control);
      shown = standIn;
      overridden = true;
    }
  }
  if (!written.insert(shown->UID()).second) return;
  // A list that colours a chart by its values is shown through its clone on the chart's colour attribute.
  if (auto* list = dynamic_cast<TFilterShowMultiple*>(shown))
    if (TTableItemControl* linked = list->GetLinkedFilter()) {
      if (!linked->Initialized()) linked->Initialize();
      shown = linked;
    }
  // Compared after the switch to the linked filter, so for such a list it is the linked filter's
  // UID that has to match.
  const bool userChange = shown->UID() == FUserChangedControl;
  // The entry is built in a local object and added as the last step, so an exception leaves no
  // partial entry in the array. The failure is logged, a plain button takes the filter's place and
  // the remaining filters are still written.
  try {
    // The control the user just changed keeps the values it showed.
    if (!userChange)
      if (auto* list = dynamic_cast<TFilterShowMultiple*>(shown)) list->UpdateValuesSet();
    TJSONObject object = shown->WriteJSON(deps);
    object.Add("CollapseId", collapseId.ToString());
    object.Add("OverriddenBySelection", overridden);
    object.Add("userchange", userChange);
    array.AddObject(object);
  } catch (const std::exception& e) {
    const std::string message = e.what();
    Log("Error: Some filters are not displayed correctly:" +
        (message.empty() ? std::string("Unknown exception") : message));
    TJSONObject fallback;
    fallback.Add("type", "button");
    fallback.AddObject("label", ApplicationStringToJSON(shown->DisplayName()));
    fallback.Add("internalname", shown->Name());
    array.AddObject(fallback);
  }
}

// Pane and header controls pass their own UID as the collapse id, whereas the user filters in
// WriteFilterInfo pass the UID of their attribute.
void THTMLwrite::WriteControlList(TJSONArray& array, std::unordered_set<TUID>& written,
                                  const std::vector<TControlRef>& list, const TDependencyCallback& deps) {
  for (const TControlRef& ref : list)
    if (TTableItemControl* control = ControlOf(ref.UID)) WriteControl(array, written, control, control->UID(), deps);
}

// The top, right and user lists share one written set, so their order decides where a filter
// listed twice appears: the first list wins. The top and right keys are left out when their lists
// are empty, while the user key is always added.
void THTMLwrite::WriteFilterInfo(TJSONObject& info, const TDependencyCallback& deps) {
  TDashboard& dashboard = ActiveDashboard();
  std::unordered_set<TUID> written;
  if (!dashboard.FiltersTop.FiltersList.empty()) {
    TJSONArray top;
    WriteControlList(top, written, dashboard.FiltersTop.FiltersList, deps);
    info.AddArray("top", top);
  }
  if (!dashboard.FiltersRight.FiltersList.empty()) {
    TJSONArray right;
    WriteControlList(right, written, dashboard.FiltersRight.FiltersList, deps);
    info.AddArray("right", right);
  }

  TJSONArray user;
  const std::vector<TDashboardItem*> visibleItems = dashboard.GetDashboardItems(true);
  for (TDashboardItem* item : visibleItems) {
    const TDashboardItemSettings* settings = item->GetSettingsConst();
    if (!settings) continue;
    for (const TControlRef& ref : settings->UserFiltersList)
      if (TTableItemControl* control = ControlOf(ref.UID))
        WriteControl(user, written, control, control->FAttributeName.UID, deps);
  }
  // Comes after the panes and the items' own user filters, so only selection filters not yet shown
  // are added.
  for (const TControlRef& ref : FApplication.Session->GetSelectionFilters(NoDependencyTracking))
    if (TTableItemControl* control = ControlOf(ref.UID))
      WriteControl(user, written, control, control->FAttributeName.UID, deps);

  for (TDashboardItem* item : dashboard.GetDashboardItems()) {
    if (item->FiltersHeader.FiltersList.empty()) continue;
    // A fresh set for each item lets a filter appear in a header even when a pane or another
    // header already shows it.
    std::unordered_set<TUID> headerWritten;
    TJSONArray header;
    WriteControlList(header, headerWritten, item->FiltersHeader.FiltersList, deps);
    info.AddArray(item->UID().ToString(), header);
  }
  info.AddArray("user", user);

  // Without a target, or in a developer session, one visible item that allows user filters is
  // enough. Otherwise there must be at least one attribute to offer, looked up with an empty
  // search text.
  bool canAdd = false;
  if (!FTarget || FTarget->DeveloperSession()) {
    for (const TDashboardItem* item : visibleItems)
      if (const TDashboardItemSettings* settings = item->GetSettingsConst(); settings && settings->AllowUserFilters)
        canAdd = true;
  } else {
    canAdd = !GetEndUserFilterAttributes(FApplication, "", dashboard, NoDependencyTracking, 0).empty();
  }
  info.Add("canAddUserFilters", canAdd);
}

// Works in stages that build on each other: collect the dashboard's controls, add those that only
// items refer to, find the ones no visible item filters by, create a gray-value calculation per
// visible item, and finally hand each filter the UIDs of its calculations.
void THTMLwrite::CalculateFiltersAvailability(const TDependencyCallback& deps) {
  TDashboard& dashboard = ActiveDashboard();
  TMultiDataSet& dataSet = FApplication.Reader->MultiDataSet();

  std::set<TTableItemControl*> shown;
  for (const TControlRef& ref : dashboard.GetFilterUIDs(false, deps, false))
    if (TTableItemControl* control = ControlOf(ref.UID)) shown.insert(control);

  // A control an item filters by belongs on the dashboard: the right pane takes it.
  for (TDashboardItem* item : dashboard.GetDashboardItems()) {
    for (const TControlRef& ref : item->GetActiveFilterUIDs()) {
      TTableItemControl* control = ControlOf(ref.UID);
      if (!control || shown.contains(control)) continue;
      // Recorded at once, so a second item that filters by the same control does not add it again.
      shown.insert(control);
      TControlRef entry;
      entry.UID = control->UID();
      // This changes the dashboard itself, so a WriteFilterInfo that runs afterwards reads the
      // longer list.
      dashboard.FiltersRight.FiltersList.push_back(entry);
      Log("Error: Control '" + control->LogName() +
          "' was on the chart, but not on the dashboard. Added to dashboard.");
    }
  }

  const TJoinGraph joins(dataSet);
  // The dashboard's controls that no visible item filters by.
  std::set<TTableItemControl*> unused = shown;
  // Starting from all shown controls, those used by a visible item are removed. A control that
  // only a hidden item filters by therefore stays in the set.
  const std::unordered_set<TUID> visibleUIDs = dashboard.GetVisibleItemUIDs();
  for (TDashboardItem* item : dashboard.GetDashboardItems()) {
    if (!visibleUIDs.contains(item->UID())) continue;
    for (const TControlRef& ref : item->GetActiveFilterUIDs())
      if (TTableItemControl* control = ControlOf(ref.UID)) unused.erase(control);
  }

  // Collects across all items before anything is handed over, because each filter is given its
  // whole list in one call. A filter that serves two charts ends up with two UIDs here.
  std::map<TFilterGrayValues*, std::vector<TUID>> grayValueItems;
  TDashboardItem* active = NavInfoOf(*FApplication.Reader).GetActiveDashboardItem();
  for (TDashboardItem* item : dashboard.GetDashboardItems(true)) {
    TDashboardItemSettings* settings = item->GetSettings();
    if (!settings) continue;
    const bool isActive = item == active;
    TTable* table = settings->GetTable(dataSet);
    std::vector<TUID> users;
    // Follows a list to its linked filter, then keeps only visible gray-value filters that do not
    // show everything, have an attribute and can be joined to the item's table; a negative path
    // cost rules a filter out. Different candidates can resolve to the same filter, hence the
    // search before adding.
    const auto consider = [&](TTableItem* candidate) {
      TTableItem* resolved = candidate ? candidate->ResolveForTable(0, nullptr) : nullptr;
      if (auto* list = dynamic_cast<TFilterShowMultiple*>(resolved))
        if (TTableItemControl* linked = list->GetLinkedFilter()) resolved = linked->ResolveForTable(0, nullptr);
      auto* filter = dynamic_cast<TFilterGrayValues*>(resolved);
      if (!filter || filter->FUnavailableHidden == uhShowAll || !filter->GetFilterAttribute(deps)) return;
      if (joins.ShortestPathCost(table, filter->Table()) < 0 || !filter->IsVisible()) return;
      if (std::find(users.begin(), users.end(), filter->UID()) == users.end()) users.push_back(filter->UID());
    };
    for (TTableItem* candidate : settings->GetActiveFilters(
             FApplication, FApplication, isActive ? fsfNotFilteredBySelectionFilters : fsfFilteredBySelectionFilters, isActive, deps))
      consider(candidate);
    // Unused controls are offered to every visible item that has settings, since no visible item's
    // active filters would bring them in.
    for (TTableItemControl* control : unused) consider(control);
    if (users.empty()) continue;
    TRenderDashboardItem* render = GetRenderItemOf(item);
    // The calculation refers to the render item's FilterItem by UID, so an item without one is
    // left unwired.
    if (!render || !render->FilterItem) continue;
    std::vector<TControlRef> filters;
    for (const TUID& uid : users) {
      TControlRef ref;
      ref.UID = uid;
      filters.push_back(ref);
    }
    // One calculation per dashboard item covers all of its filters.
    TTableItemCalculateGrayValues* grayValues = TTableItemCalculateGrayValues::Create(
        *table, "GrayValues", taCalculateGrayValues, aaPrivate, render->FilterItem->UID(), filters);
    for (const TUID& uid : users) {
      // The cast holds because consider only adds UIDs of TFilterGrayValues objects.
      auto* filter = lu::assert_cast<TFilterGrayValues>(dataSet.GetAttributeByUIDNoCreate(uid));
      grayValueItems[filter].push_back(grayValues->UID());
    }
  }
  // Filters that no item collected are not in the map, so this loop does not touch their
  // companions.
  for (const auto& [filter, uids] : grayValueItems)
    if (TTableItemGrayValueUidsForFilter* companion = filter->GetGrayValueUidsItem())
      companion->SetGrayValueTableItems(uids);
}

void THTMLwrite::GetUserFilterList(std::string& reply, const std::string& filterText, const TDependencyCallback&) {
  const TDashboard& dashboard = ActiveDashboard();
  // Searching reads values: no dependencies are tracked.
  const std::set<TUID> attributes =
      GetEndUserFilterAttributes(FApplication, filterText, dashboard, NoDependencyTracking, 0);
  // The search text is used twice, first to choose the attributes and then in writing the groups;
  // the previous content of reply is replaced.
  reply = WriteEndUserFilterGroupsJSON(FApplication, FApplication, GroupEndUserAttributes(FApplication, attributes), 0,
                                       filterText)
              .GetJSON();
}

}  // namespace DudizezAzevoz
