/*
 * Works out which attributes an end user may add as filters on a dashboard and writes them as a
 * tree for the viewer. GetEndUserFilterAttributes starts from the tables of the dashboard's items
 * and follows the join graph outward to gather UIDs. GroupEndUserAttributes turns such UIDs into
 * items listed under a group or table name. WriteEndUserFilterGroupsJSON takes those groups, gets
 * the item states from GetEndUserAttributeStates unless mode is 1, and returns the sorted nodes.
 * Collecting and grouping look at the resolved item behind an attribute, while the UIDs handed on
 * are those of the attribute itself.
 */
#include "dashboards/UEndUserAttributes.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "lu/exception.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Passes null through, so the result of a lookup can be handed in unchecked; callers test the
// result instead.
TTableItem* Resolved(TTableItem* item) { return item != nullptr ? item->ResolveForTable(0, nullptr) : nullptr; }

// The underlying items of the table's items that are not hidden.
std::set<TTableItem*> UnderlyingItems(const TTable& table) {
  std::set<TTableItem*> result;
  for (TTableItem* item : table.GetAttributes())
    if (item->Availability() != aaHidden) result.insert(Resolved(item));
  return result;
}

// One object serves all items of a dashboard: Reached keeps, across the calls of Collect, the
// lowest cost at which each table was reached, and Result gathers the UIDs. It holds references
// only, so the graph, the search text and the control map must outlive it.
struct TCollection {
  IModelReader& Application;
  const TJoinGraph& Graph;
  const std::string& SearchText;
  int32_t Flags;
  const std::map<TTableItem*, TTableItemControl*>& Controls;
  std::map<TTable*, std::pair<std::vector<TTable*>, double>> Reached;
  std::set<TUID> Result;

  void Collect(TTable& own) {
    const std::set<TTableItem*> shown = UnderlyingItems(own);
    TMultiDataSet& dataSet = Application.MultiDataSet();
    const int32_t useKind = (Flags & EndUserAttributesWithoutValues) != 0 ? 0 : 1;
    for (TTable* table : dataSet.GetTables()) {
      const double cost = Graph.ShortestPathCost(&own, table);
      // A negative cost means that no join chain leads from the item's table to this one.
      if (cost < 0) continue;
      const auto reached = Reached.find(table);
      // The cheapest chain decides; an equal one keeps the first.
      if (reached != Reached.end() && !(cost < reached->second.second)) continue;
      // With a recorded cost of 5, a later item that reaches the table at 5 or 6 never gets here;
      // one at 4 replaces the entry and has the table's attributes tested again from its own side.
      Reached[table] = {Graph.TablesOnPath(&own, table), cost};
      for (const auto& [uid, name] : table->FViewerAttributesList) {
        TTableItem* candidate = dataSet.GetAttributeByUIDNoCreate(uid);
        if (candidate == nullptr) continue;
        // The viewer list of a table may name items of other tables; of those only global ones and
        // the broken reference pass.
        if (candidate->Table() != table && uid != TUID::BrokenReference() && !candidate->Table()->IsGlobal()) continue;
        if (!candidate->IsUsableFor(useKind)) continue;
        // The search comes after the plain checks because it may read values, which is also why it
        // runs without dependency tracking.
        if (!SearchText.empty() && !candidate->MatchesSearchText(SearchText, NoDependencyTracking)) continue;
        TTableItem* underlying = Resolved(candidate);
        // Through cheap joins the item's table must show the attribute itself.
        if (cost < TJoinGraph::UsingTableStep && !shown.contains(underlying)) continue;
        const auto control = Controls.find(underlying);
        if (control != Controls.end() && (Flags & EndUserAttributesOfDisabledControls) == 0) {
          // FEnabled is read only after the control has been initialized.
          control->second->EnsureInitialized();
          if (!control->second->FEnabled) continue;
        }
        Result.insert(candidate->UID());
      }
    }
  }
};

std::string TableDisplayName(const TTable& table) {
  return table.FDisplayName.empty() ? table.FName : table.FDisplayName;
}

TDashboard& ActiveDashboard(IModelReader& application) {
  TDashboard* dashboard = NavInfoOf(application).FDashboards.ActiveDashboard;
  if (dashboard == nullptr) throw lu::exception("Object is nullptr");
  return *dashboard;
}

// Natural order without case; equal keys put the lower-case one first.
bool SortsBefore(const std::string& a, const std::string& b) {
  const int32_t folded = NaturalCompare(a, b, CompareText);
  if (folded != 0) return folded < 0;
  const auto exact = [](std::string_view x, std::string_view y) { return x.compare(y) < 0 ? -1 : x == y ? 0 : 1; };
  // The arguments are swapped on purpose: for "abc" and "Abc" the folded comparison gives 0, then
  // "Abc" compares below "abc" by character code, so "abc" sorts first. Identical strings give
  // false both ways, as std::stable_sort requires of its comparison.
  return NaturalCompare(b, a, exact) < 0;
}

}  // namespace

std::set<TUID> GetEndUserFilterAttributes(IModelReader& application, const std::string& searchText,
                                          const TDashboard& dashboard, const TDependencyCallback& deps, int32_t flags) {
  // The callback is compared by address, so an equivalent callback object of the caller's own does
  // not pass.
  LU_ASSERT_REPORT(&deps == &NoDependencyTracking, "&cbDeps == &IgnoreDependencies", __LINE__,
                   "This function should not be called from functions which required working dependency tracking.");
  TMultiDataSet& dataSet = application.MultiDataSet();
  const TJoinGraph graph(dataSet);
  std::map<TTableItem*, TTableItemControl*> controls;
  for (TTable* table : dataSet.GetTables()) {
    for (TTableItem* item : table->GetAttributes()) {
      TTableItemControl* control = item->AsControl();
      if (control == nullptr || !control->FIsUserFilter) continue;
      // Keyed by the resolved attribute, just as Collect looks it up; if several user filters
      // stand on one attribute, the last one met decides.
      if (TTableItem* attribute = control->FindFilterAttribute()) controls[Resolved(attribute)] = control;
    }
  }
  TCollection collection{application, graph, searchText, flags, controls, {}, {}};
  for (TDashboardItem* item : dashboard.GetDashboardItems((flags & EndUserAttributesOfAllItems) == 0)) {
    const TDashboardItemSettings* settings = item->GetSettingsConst();
    if (settings == nullptr || !settings->AllowUserFilters) continue;
    TTable* table = dataSet.Tables.Find(settings->TableName.UID);
    // An item whose settings name no known table is treated as if it stood on the global table.
    if (table == nullptr) table = dataSet.GetGlobalTable();
    collection.Collect(*table);
  }
  // Result is a member, which a plain return would copy; the move hands the set over instead.
  return std::move(collection.Result);
}

std::map<std::string, std::vector<TTableItem*>> GroupEndUserAttributes(IModelReader& application,
                                                                       const std::set<TUID>& attributes) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  std::map<TTable*, std::vector<TTableItem*>> byTable;
  // byTable is ordered by pointer, which can differ from run to run; this list keeps the order in
  // which the tables were first met, so the items within a group come out in a stable order.
  std::vector<TTable*> tableOrder;
  for (const TUID& uid : attributes) {
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
    TTableItem* underlying = Resolved(item);
    // Also drops UIDs that no longer name an item, since Resolved gives null for them; the item
    // pointer is therefore never null in the lists.
    if (underlying == nullptr) continue;
    auto& list = byTable[underlying->Table()];
    if (list.empty()) tableOrder.push_back(underlying->Table());
    list.push_back(item);
  }
  std::map<std::string, std::vector<TTableItem*>> groups;
  for (TTable* table : tableOrder) {
    std::unordered_map<TUID, const TSmallGroupedListItem*> byNode, byItem;
    for (const auto& node : table->AttributeTree) {
      byNode[node->NodeId] = node.get();
      // An item may stand in the tree more than once: emplace keeps its first node, and the climb
      // below starts there.
      byItem.emplace(node->Item.UID, node.get());
    }
    for (TTableItem* item : byTable[table]) {
      LU_ASSERT_REPORT(table == Resolved(item)->Table(), "table == b->Table()", __LINE__, "");
      std::string name;
      bool named = false;
      const auto start = byItem.find(item->UID());
      const TSmallGroupedListItem* node = start != byItem.end() ? start->second : nullptr;
      // Bounded by the tree's size, so that a damaged tree with a cycle still ends.
      for (size_t steps = 0; node != nullptr && steps <= byNode.size() && !named; ++steps) {
        if (node->Type == glAttributeGroup) {
          const TAttributeGroup* group = table->FAttributeGroups.Find(node->Item.UID);
          // A group that is not displayed in the viewer is passed over and the climb goes on, so
          // the nearest displayed group around the item gives the name.
          if (group != nullptr && group->DisplayInViewer) {
            name = group->Name;
            named = true;
            break;
          }
        }
        const auto parent = byNode.find(node->Parent.UID);
        node = parent != byNode.end() ? parent->second : nullptr;
      }
      // The flag is separate from the name because a displayed group may have an empty name; its
      // items are then written directly below the root. Equal names from different tables end up
      // in one group.
      if (!named) name = TableDisplayName(*table);
      groups[name].push_back(item);
    }
  }
  return groups;
}

std::map<TUID, int32_t> GetEndUserAttributeStates(IModelReader& reader, IModelSession& session,
                                                  const std::set<TUID>& attributes) {
  const TDashboard& dashboard = ActiveDashboard(reader);
  TMultiDataSet& dataSet = reader.MultiDataSet();
  const std::vector<TControlRef>& endUserFilters = session.UserFilterControls();
  // Only a visible control of the dashboard takes an attribute out of this set. An attribute that
  // has both such a control and an active end-user filter is thus reported as shown, whichever
  // control comes first.
  std::set<TUID> remaining = attributes;
  std::set<TUID> used;
  std::map<TUID, int32_t> states;
  for (const TControlRef& ref : dashboard.GetFilterUIDs(false, NoDependencyTracking, false)) {
    TTableItemControl* control = nullptr;
    if (TTableItem* resolved = Resolved(dataSet.GetAttributeByUIDNoCreate(ref.UID))) control = resolved->AsControl();
    if (control == nullptr) continue;
    TTableItem* attribute = control->FindFilterAttribute();
    if (attribute == nullptr || control->FUserFilterKind == ufSelection) continue;
    const TUID uid = attribute->UID();
    // An end-user control counts as used only while the session lists it; otherwise it is judged
    // by its visibility like the rest.
    if (control->FIsUserFilter &&
        std::ranges::any_of(endUserFilters, [&](const TControlRef& entry) { return entry.UID == control->UID(); })) {
      used.insert(uid);
      continue;
    }
    if (control->IsVisible()) {
      // The dashboard may show attributes the caller did not ask about; they get no entry.
      if (attributes.contains(uid)) states[uid] = EndUserAttributeShown;
      remaining.erase(uid);
    }
  }
  for (const TUID& uid : remaining) states[uid] = used.contains(uid) ? EndUserAttributeUsed : EndUserAttributeFree;
  return states;
}

TJSONArray WriteEndUserFilterGroupsJSON(IModelReader& reader, IModelSession& session,
                                        const std::map<std::string, std::vector<TTableItem*>>& groups, int32_t mode,
                                        const std::string& searchText) {
  std::set<TUID> all;
  for (const auto& [name, items] : groups)
    for (const TTableItem* item : items) all.insert(item->UID());
  std::map<TUID, int32_t> states;
  // This mode never asks for the active dashboard, so it also works when there is none, where
  // GetEndUserAttributeStates would throw.
  if (mode == 1) {
    for (const TUID& uid : all) states[uid] = EndUserAttributeFree;
  } else {
    states = GetEndUserAttributeStates(reader, session, all);
  }
  const std::string root = TUID::TreeRootId().ToString();
  // The first part of each pair is the sort key: "0:" for ungrouped filters, "1:" for groups, "2:"
  // for grouped filters. So "0:Zone" precedes "1:Area", which precedes "2:Age". The colon keeps a
  // name that starts with a digit from joining the prefix into one number.
  std::vector<std::pair<std::string, TJSONObject>> nodes;
  for (const auto& [name, items] : groups) {
    const std::string parent = name.empty() ? root : "gid-" + name;
    if (!name.empty()) {
      TJSONObject group;
      group.Add("parentid", root);
      group.AddObject("name", ApplicationStringToJSON(name));
      group.Add("nodeid", parent);
      group.Add("type", "filtergroup");
      group.Add("opened", true);
      nodes.emplace_back("1:" + name, std::move(group));
    }
    for (TTableItem* item : items) {
      const std::string display = item->DisplayName();
      const std::string translated = session.TranslateForEndUser(display, NoDependencyTracking);
      const auto state = states.find(item->UID());
      const int32_t value = state != states.end() ? state->second : EndUserAttributeFree;
      TJSONObject filter;
      filter.Add("parentid", parent);
      filter.AddObject("name", ApplicationStringToJSON(display));
      filter.Add("nodeid", item->UID());
      filter.Add("itemid", item->UID());
      filter.AddArray("values", item->ValueSamplesJSON(true, searchText));
      // A used filter exists but stays enabled, a shown one exists and is disabled, and a free one
      // is neither.
      filter.Add("exists", value != EndUserAttributeFree);
      filter.Add("disabled", value == EndUserAttributeShown);
      filter.Add("type", "filter");
      nodes.emplace_back((parent == root ? "0:" : "2:") + translated, std::move(filter));
    }
  }
  std::stable_sort(nodes.begin(), nodes.end(),
                   [](const auto& a, const auto& b) { return SortsBefore(a.first, b.first); });
  TJSONArray result;
  for (const auto& [key, node] : nodes) result.AddObject(node);
  return result;
}

}  // namespace DudizezAzevoz
