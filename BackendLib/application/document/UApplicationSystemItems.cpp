// The application's requests on the system items of its global table and on its items' names.

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "controls/UControlSelector.h"
#include "controls/UTableItemControl.h"
#include "controls/UUserFilterSettings.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemActiveSelectionFilters.h"
#include "tableitems/system/UTableItemEndUserStateChartSorting.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <map>
#include <set>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

// A null object asks with the empty UID in place of a dashboard item's. The result is a reference
// into the system item's output, not a copy, so a caller that needs the list beyond a change of
// that item has to copy it.
const std::vector<TControlRef>& TApplication::GetActiveSelectionFilters(const TMixinUID* object,
                                                                                const TDependencyCallback& callback) {
  const TUID dashboardItem = object ? object->UID() : TUID();
  TTableItemActiveSelectionFilters* item = TTableItemActiveSelectionFilters::Create(
      *FMultiDataSet->GetGlobalTable(), "TableItemActiveSelectionFilters", taActiveSelectionFilters, aaPrivate,
      dashboardItem);
  // The dependency is reported before the output is read, so it is known even if initializing the
  // output fails.
  callback(item->UID());
  return item->TypedInitializedOutput()->Filters;
}

const std::vector<TControlRef>& TApplication::GetSelectionFilters(const TDependencyCallback& callback) {
  return GetTableItemSelectionFilters(callback)->TypedInitializedOutput()->Filters;
}

// Reads the item's computed output and reports the dependency through the callback; the kind comes
// back as a plain integer that callers compare with values such as aiDashboardItem.
std::pair<TUID, int32_t> TApplication::GetActiveDashboardItemRef(const TDependencyCallback& callback) {
  const auto* output = GetTableItemActiveDashboardItem(callback)->TypedInitializedOutput();
  return {output->ItemId, static_cast<int32_t>(output->ItemType)};
}

// Reads what was last set as input, without asking for the output and without registering a
// dependency.
std::pair<TUID, int32_t> TApplication::ActiveDashboardItemInput() {
  const auto& input = GetTableItemActiveDashboardItem(NoDependencyTracking)->Input();
  return {input.ItemId, input.ItemType.ToInt()};
}

void TApplication::SetActiveDashboardItemRef(const TUID& uid, int32_t kind) {
  GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(uid, TActiveItemType::FromInt(kind));
}

// Compares the UID alone; the kind of the active item plays no part.
bool TApplication::IsActiveDashboardItem(const TUID& uid, const TDependencyCallback& callback) {
  return GetActiveDashboardItemRef(callback).first == uid;
}

TDateTime TApplication::GetOverrideDateTime(const TDependencyCallback& callback) {
  return GetTableItemOverrideDateTime(callback)->TypedInitializedOutput()->Moment;
}

void TApplication::RemoveUserFilterByUID(const TUID& uid) {
  // Never the broken reference's ghost made on first use: a UID of no control changes nothing.
  TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(uid);
  if (!item) return;
  // The UID may name an item that stands for another one, so the control is taken from what it
  // resolves to. Nothing happens when that is no control.
  TTableItem* resolved = item->ResolveForTable(0, nullptr);
  TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr;
  if (!control) return;
  if (control->FUserFilterKind == ufSelection) {
    // The filtered copy that a selection was turned into goes with it, and so do the records the
    // selection had selected, in every table.
    // Without its attribute no filtered copy can have been made, and none is looked for.
    if (FMultiDataSet->GetAttributeByUIDNoCreate(control->GetUserFilterSettings().AttributeName.UID) != nullptr)
      DuplicateControl(*control, ufFiltered, 1);
    for (TTable* table : FMultiDataSet->GetTables()) table->FSelectedRecords.Clear();
  }
  // Comes last because the selection branch still reads the control's settings and passes the
  // control on.
  RemoveUserFilter(*control);
}

std::vector<TTableItemControl*> TApplication::GetSelectionFilterControls(const TDependencyCallback& callback) {
  return ResolveSelectionFilterControls(GetSelectionFilters(callback));
}

// Keeps the order of the list and any repeats, but skips references whose item is gone or does not
// resolve to a control. The result can therefore be shorter than the list, and positions in the
// two need not match.
std::vector<TTableItemControl*> TApplication::ResolveSelectionFilterControls(
    const std::vector<TControlRef>& list) const {
  std::vector<TTableItemControl*> controls;
  for (const TControlRef& reference : list) {
    TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(reference.UID);
    if (!item) continue;
    if (auto* control = dynamic_cast<TTableItemControl*>(item->ResolveForTable(0, nullptr)))
      controls.push_back(control);
  }
  return controls;
}

std::vector<TTableItemControl*> TApplication::ExistingSelectionFilterControls() const {
  // The readers ask from const code and register no dependency, so the item is never made here.
  if (!FSelectionFilters.Item ||
      FMultiDataSet->GetAttributeByUIDNoCreate(FSelectionFilters.UID) != FSelectionFilters.Item)
    return {};
  // The cast is unchecked and relies on the test above. That test compares the cached pointer with
  // the item now found under its UID and never follows it, so a pointer to a removed item is not
  // used.
  auto* list = static_cast<TEndUserStateFilterList*>(FSelectionFilters.Item);
  return ResolveSelectionFilterControls(list->TypedInitializedOutput()->Filters);
}

std::vector<TUID> TApplication::SelectionFilterUIDs() const {
  std::vector<TUID> uids;
  for (const TTableItemControl* control : ExistingSelectionFilterControls()) uids.push_back(control->UID());
  return uids;
}

// Runs over the same controls in the same order as SelectionFilterUIDs, so entry i of both lists
// belongs to one control as long as nothing changes between the two calls.
std::vector<uint64_t> TApplication::SelectionFilterGenerations() const {
  std::vector<uint64_t> generations;
  for (const TTableItemControl* control : ExistingSelectionFilterControls())
    generations.push_back(control->SelectionGeneration());
  return generations;
}

// Asked by the engines of the selection filters.
std::vector<IValueSelection*> TApplication::SelectionFilterSelections() const {
  const std::vector<TTableItemControl*> controls = ExistingSelectionFilterControls();
  // The braces hold an iterator pair, not two elements: the range is copied and each control
  // pointer is converted to its IValueSelection base.
  return {controls.begin(), controls.end()};
}

std::vector<IValueSelection*> TApplication::GetSelectionFilterSelections(const TDependencyCallback& callback) {
  const std::vector<TTableItemControl*> controls = GetSelectionFilterControls(callback);
  return {controls.begin(), controls.end()};
}

// Keyed by the resolved control's UID, so two references that resolve to the same control give one
// entry.
std::unordered_map<TUID, THash128> TApplication::GetSelectionFilterOutputHashes(const TDependencyCallback& callback) {
  std::unordered_map<TUID, THash128> hashes;
  for (TTableItemControl* control : GetSelectionFilterControls(callback))
    hashes.insert_or_assign(control->UID(), control->OutputHash());
  return hashes;
}

TTable* TApplication::GetActiveDashboardItemTable(const TDependencyCallback& callback) {
  const TDashboard* dashboard = FNavInfo->FDashboards.ActiveDashboard;
  if (!dashboard) return nullptr;
  const auto [uid, kind] = GetActiveDashboardItemRef(callback);
  // The UID names a dashboard element only for this kind; for others the lookup below would be
  // meaningless. Null also comes back when there is no active dashboard, or the element or its
  // settings are not found.
  if (kind != aiDashboardItem) return nullptr;
  const TDashboardItem* item = dashboard->FindDashboardItem(uid);
  const TDashboardItemSettings* settings = item ? item->GetSettingsConst() : nullptr;
  if (!settings) return nullptr;
  return FMultiDataSet->GetTableByUID(settings->TableName.UID);
}

// Each entry pairs the address of a cached pointer with the UID it was cached for. The addresses
// lie inside this application, so the list must not outlive it.
std::vector<TCachedTableItemReferenceInvalidator> TApplication::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references;
  // Each link keeps the UID its item was registered under; the item may be gone already. The locale
  // item is cached too, so its link is reset with the others: left set, it would point at a removed item.
  for (TSystemItemLink* link : {&FSelectionFilters, &FOverrideDateTime, &FActiveDashboardItem, &FLocale})
    references.emplace_back(&link->Item, link->UID);
  return references;
}

std::vector<TCachedTableItemReferenceInvalidator> TApplication::GetAllCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references = GetCachedTableItemReferences();
  // Without a data set only the application's own links are returned.
  if (!FMultiDataSet) return references;
  std::vector<TCachedTableItemReferenceInvalidator> items = FMultiDataSet->GetCachedTableItemReferences();
  references.insert(references.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
  return references;
}

void TApplication::ResetCachedItemReferences(const std::set<TUID>& uids) {
  if (uids.empty()) return;
  // Goes by the UID stored with each link, so no cached pointer is followed and the items may
  // already have been removed.
  for (const TCachedTableItemReferenceInvalidator& reference : GetAllCachedTableItemReferences())
    if (uids.contains(reference.UID)) reference.Invalidate();
}

void TApplication::ResetCachedItemReferencesForUID(const TUID& uid) { ResetCachedItemReferences(std::set<TUID>{uid}); }

// Works in two passes: the UIDs of all controls are gathered first, then each is looked up again,
// since the table lists may change while filters are being removed.
void TApplication::ResetAllControls(bool removeUserFilters) {
  // By UID, not by a copied pointer: removing a user filter may remove other controls with it.
  std::vector<TUID> controls;
  for (TTable* table : FMultiDataSet->GetTables())
    for (TTableItem* item : table->GetAttributes())
      if (dynamic_cast<TTableItemControl*>(item)) controls.push_back(item->UID());
  for (const TUID& uid : controls) {
    auto* control = dynamic_cast<TTableItemControl*>(FMultiDataSet->GetAttributeByUIDNoCreate(uid));
    // Gone already, removed together with an earlier filter.
    if (!control) continue;
    control->ResetSelection();
    if (removeUserFilters && control->FIsUserFilter) RemoveUserFilterByUID(uid);
  }
  // Selected and hidden records are dropped in every table, but only when selections work through
  // filters.
  if (Settings.SelectUsingFilters)
    for (TTable* table : FMultiDataSet->GetTables()) {
      table->FSelectedRecords.Clear();
      table->FHiddenRecords.Clear();
    }
  if (const TDashboard* dashboard = FNavInfo->FDashboards.ActiveDashboard) {
    // The end user's slider state goes back to the defaults the designer chose for each graph.
    for (const std::unique_ptr<TDashboardItem>& item : dashboard->Dashels)
      if (auto* graph = dynamic_cast<TProcessGraphSettings*>(item->GetSettings())) {
        graph->SliderState.EdgeMetricType = graph->DefaultEdgeMetricType;
        graph->SliderState.ComplexitySliderPercentage = -1.0;
        // True only when the designer's default mode is csmAuto; any other mode switches it off.
        // Graphs on dashboards other than the active one keep their state.
        graph->SliderState.ComplexitySliderAuto = graph->DefaultComplexitySliderMode == csmAuto;
      }
  }
}

// Gathers the controls that hold an explicit state and have no fatal errors, then revalidates them
// in a second loop, and the chart sortings last. For selectors and for controls with an end-user
// state item, revalidating must leave the state as it was, which the assertions check.
void TApplication::RevalidateEndUserStates() {
  std::vector<TTableItemControl*> changed;
  for (TTable* table : FMultiDataSet->GetTables())
    for (TTableItem* item : table->GetAttributes()) {
      auto* control = dynamic_cast<TTableItemControl*>(item);
      if (!control || control->HasNoExplicitState()) continue;
      // The error test below reads an initialized control, so this has to come first.
      if (!control->Initialized()) control->Initialize();
      if (!control->HasFatalErrorsInit()) changed.push_back(control);
    }
  for (TTableItemControl* control : changed) {
    // A selector's state is the list of picked attributes: revalidating may not change which.
    if (auto* selector = dynamic_cast<TControlSelector*>(control)) {
      // A copy, not a reference: revalidating may renew the output, and a reference would then
      // compare the new state with itself.
      const std::vector<TUID> previousOutput = selector->TypedInitializedOutput()->EndUserState;
      selector->RevalidateEndUserState();
      LU_ASSERT_MSG(previousOutput == selector->TypedInitializedOutput()->EndUserState,
                    "previousOutput == selector->Output().EndUserState");
      continue;
    }
    TTableItem* endUserState = control->GetEndUserState(NoDependencyTracking);
    if (!endUserState) {
      // There is no state item whose hash could be compared, so only the revalidation is done.
      control->RevalidateEndUserState();
      continue;
    }
    const THash128 previousOutputHash = endUserState->OutputHash();
    control->RevalidateEndUserState();
    LU_ASSERT(previousOutputHash == endUserState->OutputHash());
  }
  for (TTable* table : FMultiDataSet->GetTables())
    for (TTableItem* item : table->GetAttributes())
      if (auto* sorting = dynamic_cast<TEndUserChartSorting*>(item)) sorting->RevalidateState();
}

// Returns a JSON array with the UID and list name of each attribute. List names are cached per
// short name and UID between calls, so the first loops find the outdated groups before the last
// loop reads the cache.
std::string TApplication::GetUniqueAttrNames() {
  const std::vector<TTable*> tables = FMultiDataSet->GetTables();
  // The list names of a short name are worked out again only when the set of qualified names that
  // share it changed.
  std::map<std::string, std::vector<THash128>> qualified;
  for (TTable* table : tables)
    for (TTableItem* item : table->GetAttributes()) {
      const std::string text = table->Name() + "." + item->Name();
      // If Orders.Amount and Invoices.Amount both have the short name "Amount", its entry holds
      // two hashes. Adding or renaming one of them changes that list, so the names of both are
      // worked out again.
      qualified[std::string(item->ShortName())].push_back(HashBytes(text.data(), static_cast<int32_t>(text.size())));
    }
  for (const auto& [shortName, hashes] : qualified) {
    // Hashes the group's hashes in table and attribute order, so a changed order also counts as a
    // change.
    const THash128 hash =
        HashBytes(hashes.data(), static_cast<int32_t>(hashes.size() * sizeof(THash128)));
    const auto it = ListNameHashes.find(shortName);
    if (it == ListNameHashes.end() || !(it->second == hash)) {
      ListNameHashes[shortName] = hash;
      // Drops the cached names of the whole group, since one attribute's change can affect how the
      // others must be told apart.
      ListNameCache.erase(shortName);
    }
  }
  std::string reply = "[";
  for (TTable* table : tables)
    for (TTableItem* item : table->GetAttributes()) {
      // Indexing creates an empty text for an attribute not cached yet, and empty means not worked
      // out. That is why ListName may not return an empty text.
      std::string& name = ListNameCache[std::string(item->ShortName())][item->UID()];
      if (name.empty()) {
        name = item->ListName();
        LU_ASSERT_MSG(!name.empty(), "!uname.empty()");
      }
      TJSONObject entry;
      entry.Add("uid", item->UID().ToString()).Add("name", name);
      reply += entry.GetJSON() + ",";
    }
  // Removes the comma after the last entry; without attributes the text is still "[" and the reply
  // becomes "[]".
  if (reply.back() == ',') reply.pop_back();
  return reply + "]";
}

}  // namespace DudizezAzevoz
