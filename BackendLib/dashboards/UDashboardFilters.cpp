// The dashboard's filter bars and the filter lists of its items' settings: collecting them, giving a
// new item its filters, rebuilding the user filters, removing a control everywhere, checking the
// "Extra periods" setting, and the designer's filter-store tasks.

#include "controls/UControlButton.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "controls/UTableFilterAttribute.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "lu/exception.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "service/UTaskTable.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Compares UIDs as they stand. Two entries that stand for the same control under different UIDs
// count as different here, unlike in RemoveControlReferences.
bool ContainsUID(const std::vector<TControlRef>& list, const TUID& uid) {
  return std::any_of(list.begin(), list.end(), [&](const TControlRef& entry) { return entry.UID == uid; });
}

// Sets the UID alone and leaves the other members of the entry at their defaults. It does not look
// for duplicates; callers that must avoid them ask ContainsUID first.
void Append(std::vector<TControlRef>& list, const TUID& uid) {
  TControlRef reference;
  reference.UID = uid;
  list.push_back(reference);
}

// The control an item stands for, else the item itself.
TTableItem* ControlOrItself(TTableItem& item) {
  // An item that resolves to nothing, or to something other than a control, stands for itself, so
  // the result is never null and can be compared by address.
  TTableItem* resolved = item.ResolveForTable(0, nullptr);
  return resolved && dynamic_cast<TTableItemControl*>(resolved) ? resolved : &item;
}

// The table item a designer's list node names; only attribute nodes name one.
TTableItem* TableItemOfNode(IModelReader& application, const TSmallGroupedListItem& node) {
  // For any other node type the null makes Delete and Drag leave the lists alone.
  if (node.Type != glAttribute && node.Type != glNonBaseAttribute) return nullptr;
  return application.MultiDataSet().GetAttributeByUID(node.Item.UID);
}

TTableItemControl* ControlOfNode(IModelReader& application, const TSmallGroupedListItem& node) {
  TTableItem* item = TableItemOfNode(application, node);
  return item ? item->AsTableItemControl() : nullptr;
}

// Attribute selectors and buttons act by themselves, not by filtering records: a drop never makes one
// an item's active filter.
bool ActsWithoutFiltering(const TTableItemControl& control) {
  // Asked by ActivateOnItems. The control still gets its place in the bar.
  return dynamic_cast<const TControlSelector*>(&control) != nullptr ||
         dynamic_cast<const TControlButton*>(&control) != nullptr;
}

std::string Joined(const std::vector<std::string>& parts, const std::string& separator) {
  std::string text;
  // The separator goes before each part once there is text: "A" and "B" with ", " give "A, B".
  for (const std::string& part : parts) text += (text.empty() ? "" : separator) + part;
  return text;
}

}  // namespace

std::vector<TControlRef> TDashboard::GetFilterUIDs(bool visibleOnly, const TDependencyCallback& context,
                                                   bool dashboardOnly) const {
  // Starts as a copy, so appending the other sources leaves the bar itself unchanged.
  std::vector<TControlRef> result = FiltersRight.FiltersList;
  result.insert(result.end(), FiltersTop.FiltersList.begin(), FiltersTop.FiltersList.end());
  // UpdateUserFilters asks for the dashboard's own filters alone, while Delete needs the
  // application's filters too, to see whether a control is still in use anywhere.
  if (!dashboardOnly && FReader != nullptr) {
    for (const TUID& uid : FReader->FilterControlUIDs()) Append(result, uid);
    // The end user's own filters act on every dashboard, as the application-wide ones do.
    const std::vector<TControlRef>& userFilters = FSession->UserFilterControls();
    result.insert(result.end(), userFilters.begin(), userFilters.end());
    const std::vector<TControlRef>& selection = FSession->GetSelectionFilters(context);
    result.insert(result.end(), selection.begin(), selection.end());
  }
  for (const TDashboardItem* item : GetDashboardItems(visibleOnly))
    result.insert(result.end(), item->FiltersHeader.FiltersList.begin(), item->FiltersHeader.FiltersList.end());
  return result;
}

void TDashboard::RemoveControlReferences(std::vector<TControlRef>& list, TTableItem& item) {
  // Both sides are resolved before they are compared. If the list holds control K and an item that
  // resolves to K, removing either one takes out both entries.
  TTableItem* target = ControlOrItself(item);
  TTable* table = target->Table();
  TMultiDataSet* dataSet = table ? table->MultiDataSet : nullptr;
  // Without a data set no entry can be looked up, and entries that name nothing stay.
  if (!dataSet) return;
  std::erase_if(list, [&](const TControlRef& entry) {
    TTableItem* named = dataSet->GetAttributeByUID(entry.UID);
    return named && ControlOrItself(*named) == target;
  });
}

// The items' lists are cleared by what their entries resolve to, the bars by the control's exact
// UID.
void TDashboard::RemoveControl(TTableItem& control) {
  for (TDashboardItemSettings* settings : GetItemSettings(false)) {
    RemoveControlReferences(settings->ActiveFiltersList, control);
    RemoveControlReferences(settings->UserFiltersList, control);
  }
  RemoveFromFilterBars(control.UID());
}

void TDashboard::RemoveFromFilterBars(const TUID& controlUID) {
  const auto remove = [&](TFilterBar& bar) {
    std::erase_if(bar.FiltersList, [&](const TControlRef& entry) { return entry.UID == controlUID; });
  };
  remove(FiltersTop);
  remove(FiltersRight);
  for (const std::unique_ptr<TDashboardItem>& item : Dashels) remove(item->FiltersHeader);
}

std::pair<TFilterBar*, TDashboardItem*> TDashboard::FindFilterListOfNode(const TSmallGroupedListItem& node) {
  // In the designer's lists an entry's parent is the bar that shows it, so the bar's UID
  // identifies the list. The pointers returned lead into this dashboard and hold while the item
  // exists.
  const TUID& bar = node.Parent.UID;
  for (const std::unique_ptr<TDashboardItem>& item : Dashels)
    if (item->FiltersHeader.UID == bar) return {&item->FiltersHeader, item.get()};
  if (FiltersRight.UID == bar) return {&FiltersRight, nullptr};
  if (FiltersTop.UID == bar) return {&FiltersTop, nullptr};
  return {nullptr, nullptr};
}

// Entries are appended without clearing the list or looking for duplicates, which suits an item
// that has no active filters yet.
void TDashboard::InitNewItemFilters(TDashboardItem& item) const {
  TDashboardItemSettings* settings = item.GetSettings();
  if (!settings) return;
  const auto firstWithFilters = [&](bool sameTable) -> const TDashboardItem* {
    for (const std::unique_ptr<TDashboardItem>& other : Dashels) {
      // The new item may already be in Dashels and must not serve as its own model.
      if (other.get() == &item || other->GetActiveFilterUIDs().empty()) continue;
      if (!sameTable || other->GetTable() == item.GetTable()) return other.get();
    }
    return nullptr;
  };
  // An item on the same table is preferred, since its filters are the likeliest to fit. The table
  // is ignored when no such item has filters.
  const TDashboardItem* source = firstWithFilters(true);
  if (!source) source = firstWithFilters(false);
  // Once a source is found it decides alone. If it has P and K active and just P is in a dashboard
  // bar, the new item gets P; if neither is, the new item gets none rather than falling back to
  // all bar filters.
  if (source) {
    for (const TControlRef& entry : source->GetActiveFilterUIDs())
      if (ContainsUID(FiltersRight.FiltersList, entry.UID) || ContainsUID(FiltersTop.FiltersList, entry.UID))
        Append(settings->ActiveFiltersList, entry.UID);
    return;
  }
  for (const TControlRef& entry : FiltersRight.FiltersList) Append(settings->ActiveFiltersList, entry.UID);
  for (const TControlRef& entry : FiltersTop.FiltersList) Append(settings->ActiveFiltersList, entry.UID);
}

void TDashboard::UpdateUserFilters() {
  // The header bars of all items count as the dashboard's own filters too, so a control shown in
  // one item's header is not offered as a user filter on another.
  const std::vector<TControlRef> own = GetFilterUIDs(false, NoDependencyTracking, true);
  const std::vector<TDashboardItemSettings*> allSettings = GetItemSettings(false);
  // All lists are emptied, also those of items that do not allow user filters; such items are
  // skipped below and so end up with none.
  for (TDashboardItemSettings* settings : allSettings) settings->UserFiltersList.clear();
  // A dashboard outside an application has no filtering controls to offer.
  if (FReader == nullptr) return;
  TMultiDataSet& dataSet = FReader->MultiDataSet();
  // One graph serves every item: the tables do not change while the lists are rebuilt.
  const TJoinGraph graph(dataSet);
  for (TDashboardItemSettings* settings : allSettings) {
    if (!settings->AllowUserFilters) continue;
    TTable* table = settings->GetTable(dataSet);
    for (const TTableItemControl* control : GetFilteringControls(*table, graph)) {
      const TUID uid = control->UID();
      // The first test keeps a control from being listed twice, the second leaves out what the
      // dashboard already shows.
      if (ContainsUID(settings->UserFiltersList, uid) || ContainsUID(own, uid)) continue;
      Append(settings->UserFiltersList, uid);
    }
  }
  // Comes last because the filter attributes are to follow the finished lists.
  FReader->UpdateFilterAttributes();
}

// Nothing is changed here; Drag turns the messages into an error for the designer.
std::vector<std::pair<TUID, std::string>> TDashboard::CheckExtraPeriods(TMultiDataSet& dataSet) const {
  std::vector<std::pair<TUID, std::string>> warnings;
  for (const std::unique_ptr<TDashboardItem>& item : Dashels) {
    const TDashboardItemSettings* settings = item->GetSettingsConst();
    // Through the item's table: a native chart decides from its X axis and its compare bar.
    if (!settings || settings->GetPeriodPreviousType(*settings->GetTable(dataSet), NoDependencyTracking) == pfpNone)
      continue;
    // Collects the names of the active entries that resolve to a period filter. None gives the
    // first warning, exactly one is correct, and two, such as "Year" and "Month", give the second
    // with "Year, Month" in its text.
    std::vector<std::string> periods;
    for (const TControlRef& entry : item->GetActiveFilterUIDs()) {
      TTableItem* named = dataSet.GetAttributeByUID(entry.UID);
      // An entry that names no table item cannot be a period filter and is passed over.
      if (!named) continue;
      if (const auto* period = dynamic_cast<const TFilterPeriod*>(named->ResolveForTable(0, nullptr)))
        periods.push_back(period->ListName());
    }
    if (periods.empty())
      warnings.emplace_back(item->UID(), "Chart '" + item->Name +
                                             "' has setting 'Extra periods' is enabled, but no period filters are "
                                             "active on this chart.");
    else if (periods.size() > 1)
      warnings.emplace_back(item->UID(), "Only one period filter can be active on chart '" + item->Name +
                                             "' while setting 'Extra periods' is enabled: " + Joined(periods, ", ") +
                                             ".");
  }
  return warnings;
}

namespace {

// The designer's filter-store tasks on one dashboard; each reads its parameters before it changes
// anything, so that a malformed node refuses the request with the dashboard as it was.
struct TFilterRequest {
  // These are references to the caller's objects, and Task refers to a local string of
  // HandleRequest, so a request must not outlive that call.
  TDashboard& Dashboard;
  const TRequestParameters& Params;
  IModelReader& Reader;
  IModelSession& Session;
  TRequestUpdateSet& Updates;
  const std::string& Task;

  TSmallGroupedListItem Node(const char* name) const { return ParseListItem(RequestParameter(Params, name)); }

  // Works in two steps: the control leaves the list it was deleted from, and it leaves the items'
  // filters just when no bar or application-wide list holds it any more.
  void Delete() {
    const TSmallGroupedListItem node = Node("filter");
    // Set before the early return, so the client gets its settings again even when the node names
    // no item.
    Updates.Include(ruSettings);
    TTableItem* control = TableItemOfNode(Reader, node);
    if (!control) return;
    const auto [bar, owner] = Dashboard.FindFilterListOfNode(node);
    if (bar) TDashboard::RemoveControlReferences(bar->FiltersList, *control);
    // Deleting from an item's header also ends the filter's effect on that item. For a dashboard
    // bar there is no owner, and the items are left to the check below.
    if (owner)
      if (TDashboardItemSettings* settings = owner->GetSettings())
        TDashboard::RemoveControlReferences(settings->ActiveFiltersList, *control);
    // Must run after the removal above, or the deleted entry itself would count as use. With K in
    // the top bar and in a chart's header, deleting it from the header frees that chart alone;
    // deleting it from the top bar later removes K from all items.
    if (!ContainsUID(Dashboard.GetFilterUIDs(false, NoDependencyTracking, false), control->UID()))
      Dashboard.RemoveControl(*control);
  }

  // Any table item may be switched, as the tree offers it; a UID that names none would be stored
  // with the next save and is refused.
  void ToggleFiltersView() {
    const TSmallGroupedListItem node = Node("filter");
    Updates.Include(ruSettings);
    TTableItem* named = Reader.MultiDataSet().GetAttributeByUID(node.Item.UID);
    if (!named) throw lu::exception("Unknown filter: " + node.Item.UID.ToString());
    // Acts on the active item, whichever bar the filter was clicked in. Without an active item the
    // request succeeds and changes nothing.
    TDashboardItemSettings* settings = ActiveItemSettings();
    if (!settings) return;
    std::vector<TControlRef>& list = settings->ActiveFiltersList;
    // The removal does not report whether it found anything, so the list is compared with this
    // copy. With P and K active, toggling K leaves P, and toggling it again gives P and K.
    const std::vector<TControlRef> before = list;
    TDashboard::RemoveControlReferences(list, *named);
    // The sizes are compared first, so std::equal runs just on lists of the same length.
    const bool removed = list.size() != before.size() ||
                         !std::equal(list.begin(), list.end(), before.begin(),
                                     [](const TControlRef& a, const TControlRef& b) { return a.UID == b.UID; });
    if (!removed) Append(list, node.Item.UID);
  }

  void Drag() {
    const TSmallGroupedListItem source = Node("sourceObj");
    // The target is optional. Its node is parsed in either case, and this flag tells Move whether
    // a neighbour was given.
    const bool hasTarget = !RequestParameter(Params, "targetObj").empty();
    const TSmallGroupedListItem target = Node("targetObj");
    Updates.Include(ruSettings);
    // A source that is no control moves nothing, but the check below still runs.
    if (TTableItemControl* control = ControlOfNode(Reader, source)) Move(*control, source, target, hasTarget);
    // Checks the state after the move, because a drop can activate a second period filter. The
    // exception carries the warnings to the designer; nothing here takes the move back.
    const std::vector<std::pair<TUID, std::string>> warnings = Dashboard.CheckExtraPeriods(Reader.MultiDataSet());
    if (warnings.empty()) return;
    std::vector<std::string> messages;
    for (const auto& warning : warnings) messages.push_back(warning.second);
    throw lu::exception(Joined(messages, "\n"));
  }

 private:
  TDashboardItemSettings* ActiveItemSettings() const {
    const auto [activeUID, activeKind] = Session.ActiveDashboardItemInput();
    // Other kinds of active element have no settings that a filter could be switched in.
    if (activeKind != aiDashboardItem) return nullptr;
    // The active item is one of the active dashboard's items.
    const TDashboard* dashboard = NavInfoOf(Reader).FDashboards.ActiveDashboard;
    TDashboardItem* item = dashboard ? dashboard->FindDashboardItem(activeUID) : nullptr;
    return item ? item->GetSettings() : nullptr;
  }

  // Takes the control out of its old bar, finds the new one, clears it of the same control, and
  // inserts it at the drop position. The removals come before the position is worked out, because
  // erasing makes iterators invalid.
  void Move(TTableItemControl& control, const TSmallGroupedListItem& source, const TSmallGroupedListItem& target,
            bool hasTarget) {
    if (TFilterBar* shown = Dashboard.FindFilterListOfNode(source).first)
      TDashboard::RemoveControlReferences(shown->FiltersList, control);
    const auto namesBar = [&](const TFilterBar& bar) {
      // The drop may hit the bar itself or an entry in it; in the second case the entry's parent
      // is the bar.
      return bar.UID == target.NodeId || bar.UID == target.Parent.UID;
    };
    TDashboardItem* destinationItem = nullptr;
    for (const std::unique_ptr<TDashboardItem>& item : Dashboard.Dashels)
      if (namesBar(item->FiltersHeader)) {
        destinationItem = item.get();
        break;
      }
    // Item headers are tried first, then the top bar. The right bar takes everything else,
    // including a drop without a target.
    TFilterBar& destination = destinationItem             ? destinationItem->FiltersHeader
                              : namesBar(Dashboard.FiltersTop) ? Dashboard.FiltersTop
                                                               : Dashboard.FiltersRight;
    // A control sits in one dashboard bar at most, and once in an item's bar.
    if (destinationItem) {
      // The dashboard bars are left alone here, so a control can be in an item's header and in a
      // dashboard bar at the same time, unless it was dragged out of that bar.
      TDashboard::RemoveControlReferences(destination.FiltersList, control);
    } else {
      TDashboard::RemoveControlReferences(Dashboard.FiltersRight.FiltersList, control);
      TDashboard::RemoveControlReferences(Dashboard.FiltersTop.FiltersList, control);
    }
    std::vector<TControlRef>& list = destination.FiltersList;
    // The end is the default for a drop on the bar itself, on no target, or on a neighbour that is
    // not in this list. A control dropped on its own entry also lands there, as that entry was
    // removed above.
    auto at = list.end();
    if (hasTarget)
      if (const TTableItemControl* before = ControlOfNode(Reader, target)) {
        const auto found = std::find_if(list.begin(), list.end(),
                                        [&](const TControlRef& entry) { return entry.UID == before->UID(); });
        // In a list A, B, C, dropping K on B gives A, K, B, C for "DragBefore" and A, B, K, C for
        // the other drag.
        if (found != list.end()) at = Task == "DragBefore" ? found : std::next(found);
      }
    TControlRef reference;
    reference.UID = control.UID();
    list.insert(at, reference);
    // Moving a control from one bar to another must not switch it on again where a user has turned
    // it off, so just a drag from "attrlist" activates it.
    if (RequestParameter(Params, "sourceStoreid") == "attrlist") ActivateOnItems(control, destinationItem);
  }

  // A control new on the dashboard acts on the items whose table reaches its table.
  void ActivateOnItems(TTableItemControl& control, TDashboardItem* destinationItem) {
    TTable* controlTable = control.Table();
    // A control without a table, or on the global table, has no records of an item's table to
    // narrow down.
    if (!controlTable || controlTable->IsGlobal() || ActsWithoutFiltering(control)) return;
    std::vector<TDashboardItem*> items;
    // A drop in an item's header concerns that item alone. A drop in a dashboard bar concerns the
    // items of the active dashboard, including those not shown at present.
    if (destinationItem) items.push_back(destinationItem);
    else if (const TDashboard* active = NavInfoOf(Reader).FDashboards.ActiveDashboard)
      items = active->GetDashboardItems(false);
    TMultiDataSet& dataSet = Reader.MultiDataSet();
    const TJoinGraph graph(dataSet);
    for (TDashboardItem* item : items) {
      TDashboardItemSettings* settings = item->GetSettings();
      // Items without settings have no filter list, and an entry already present is not repeated.
      if (!settings || ContainsUID(settings->ActiveFiltersList, control.UID())) continue;
      // A negative cost means that no join path leads from the item's table to the control's, so
      // the filter could have no effect there.
      if (graph.ShortestPathCost(settings->GetTable(dataSet), controlTable) < 0) continue;
      Append(settings->ActiveFiltersList, control.UID());
    }
  }
};

}  // namespace

std::string TDashboard::HandleRequest(const TRequestParameters& params, IModelReader& reader, IModelSession& session,
                                      TRequestUpdateSet& updates) {
  struct TTask {
    const char* Name;
    void (TFilterRequest::*Member)();
  };
  // Each row of the included list becomes a task name and a member function of TFilterRequest; the
  // parameters column is not used here. A new task needs a row there and a member of that name.
  static const TTask tasks[] = {
#define FILTER_LIST_TASK(name, member, parameters) {name, &TFilterRequest::member},
#include "dashboards/UFilterListTasks.def"
  };
  const std::string task = RequestParameter(params, "task");
  const TTask* found = FindTaskRow(tasks, task);
  // The lookup comes before the request object is built, so an unknown task touches neither the
  // dashboard nor the updates.
  if (!found) throw lu::exception("Invalid URL parameters: " + RequestParameter(params, "type") + ": " + task);
  TFilterRequest request{*this, params, reader, session, updates, task};
  (request.*found->Member)();
  return "[]";
}

}  // namespace DudizezAzevoz
