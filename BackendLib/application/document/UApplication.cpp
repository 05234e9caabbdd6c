/*
 * Implements the application object, which owns the data set, the navigation, the colours and the
 * data cache and connects them. It keeps end-user state such as user filters and the override
 * moment, passes on stored item outputs, and answers which references or filters an object uses.
 * System items are created in the global table on first use and cached as links that Clear
 * forgets. Scans and UID replacements wrap an object in a visitor and hand it to shared passes, so
 * little traversal happens here.
 */
#include "application/document/UApplication.h"
#include "application/requests/UCopyBuffer.h"
#include "application/document/UApplicationKivContext.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "UFileStreams.h"
#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "application/document/UColorManager.h"
#include "application/requests/UFiltersAffectingItem.h"
#include "application/document/UQuickstartApplication.h"
#include "application/document/USerializationVisitors.h"
#include "attributes/UAttribute.h"
#include "dashboards/UUsesList.h"
#include "controls/UControlSelector.h"
#include "controls/UTableFilterAttribute.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNavInfo.h"
#include "data/UDataCache.h"
#include "database/USQLiteDatabase.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "merge/UThreewayMerge.h"
#include "model/UDashboardItemOrSettings.h"
#include "model/UDependencyCallback.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UJoinGraph.h"
#include "views/ULUSnapShot.h"
#include "views/UView.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Entries count as equal by UID alone; whatever else a reference carries plays no part.
bool ListsUID(const std::vector<TControlRef>& list, const TUID& uid) {
  return std::ranges::any_of(list, [&](const TControlRef& entry) { return entry.UID == uid; });
}

// The action a click on the control runs, or none. A join item's action whose steps name items the join
// cannot show (the designer's error) fails with the join's own message.
TTableItemAction* ClickedAction(const TMultiDataSet& dataSet, const TTableItemControl& control) {
  return dataSet.GetActionByUID(control.FExecuteAction.UID);
}

}  // namespace

// The data set and the navigation receive an application still under construction: their
// constructors may keep the reference but must not rely on members initialised later. That order
// follows the class declaration, not this list.
TApplication::TApplication(TCore* core)
    : DataCache(std::make_unique<TDataCache>()),
      FCore(core),
      FMultiDataSet(std::make_unique<TMultiDataSet>(this, this, this, this, this)),
      FNavInfo(std::make_unique<TNavInfo>(*this)),
      FColorManager(std::make_unique<TColorManager>()) {}

// The watchers may be gone already: the tables leave without notifying anyone.
IKivContext& TApplication::KivContext() {
  // Made on first request and then reused, so the returned reference stays the same between calls.
  if (!FKivContext) FKivContext = std::make_unique<TApplicationKivContext>(*this);
  return *FKivContext;
}

TApplication::~TApplication() {
  FWatches.clear();
  // Destroyed explicitly while the other members still exist; left to the implicit destruction,
  // its turn would depend on where it is declared.
  FMultiDataSet.reset();
}

// Mode 1 keeps the favourites and the file name, and any other value drops them too. The
// registered UID watches survive in both cases.
void TApplication::Clear(int32_t mode) {
  FNavInfo->Clear();
  BackForwardHistory.Clear();
  if (mode != 1) {
    Favorites.SetTree(std::make_unique<TGroupedList>());
    FileName.clear();
  }
  FMultiDataSet->Clear();
  // The tree, the colours and the groups refer to one another by UID and are emptied together, so
  // that no node is left without its entry.
  FColorManager->ColorTree.Clear();
  FColorManager->Colors.clear();
  FColorManager->ColorGroups.clear();
  Opened = false;
  FQuickstartApplication.reset();
  // The cached system items lived in the tables just cleared.
  ForgetCachedItems();
}

// Built on first use and kept until the next Clear, which destroys it; references into it, such as
// its colour manager, must not be held across a Clear.
TApplication& TApplication::QuickstartApplication() {
  if (!FQuickstartApplication) FQuickstartApplication = CreateQuickstartApplication(FCore);
  return *FQuickstartApplication;
}

// The view is scanned in this application, but its colours are looked up in the quickstart
// application. A colour the view uses twice is returned twice, which EnsureColors tolerates
// because it skips UIDs already present.
std::vector<TUIDColor> TApplication::GetPredefinedColorsForView(TView& view) {
  TColorManager& colors = QuickstartApplication().ColorManager();
  std::vector<TUIDColor> found;
  const auto onUse = [&](const TUID& uid, std::string&, TListUsedType type, const std::string&, TLoadSaveContext*) {
    if (type != ltColorRef || uid.empty()) return;
    if (const TUIDColor* color = colors.FindColor(uid)) found.push_back(*color);
  };
  ScanSerializedObjectWithCallback(*this, std::make_unique<ISerializableToFrom<TView>>(&view), onUse, {}, {});
  return found;
}

void TApplication::InitNewApplication() {
  Clear(0);
  Settings.SetDefaults();
  // Fetched before the chart is built, because the chart names the global table by its UID.
  FMultiDataSet->GetGlobalTable();
  DisplaySettings.SetAllUseFlags(true);
  DisplaySettings.UseCustomSort = false;
  DisplaySettings.Format = NewApplicationFormatSettings;
  TDashboard* dashboard = FNavInfo->AddDashboard("New dashboard", "", TUID::TreeRootId(), TUID());
  auto chart = std::make_unique<TDashboardItemNativeChart>(dashboard, "New chart", dtBottomPane,
                                                           FMultiDataSet->GetGlobalTable()->UID());
  dashboard->AddDashboardItem(std::move(chart), TUID::TreeRootId());
  // Comes after the dashboard and its chart have been added, so that the tree is put in order with
  // both in place.
  FNavInfo->FixTree(TUID::TreeRootId());
}

// Adds the colours the application lacks and leaves existing ones as they are, even when name or
// value differ. The list is taken by value so that its entries can be moved out.
void TApplication::EnsureColors(std::vector<TUIDColor> colors) {
  TColorManager& manager = *FColorManager;
  // Derived from a fixed name, so that a later call finds the group made by an earlier one instead
  // of adding a second.
  const TUID groupUID = UIDFromOldName(TUID(), "QS Colors");
  TSmallGroupedListItem* groupNode = nullptr;
  for (TUIDColor& color : colors) {
    if (manager.FindColor(color.FUID)) continue;
    // The group is sought or made at the first missing colour, so a call that adds nothing leaves
    // no empty group behind. The node is then reused for the remaining colours.
    if (!groupNode) {
      if (!manager.ColorGroups.contains(groupUID)) {
        TColorGroup group;
        group.FUID = groupUID;
        group.Name = "Predefined colors";
        manager.AddGroup(std::move(group), TUID::TreeRootId(), 0);
      }
      groupNode = manager.ColorTree.FindNode(groupUID);
      LU_ASSERT_MSG(groupNode != nullptr && manager.ColorGroups.contains(groupUID), "Object is nullptr");
    }
    manager.SetColor(std::move(color), groupNode->NodeId, 0);
  }
}

// Drops the links and not the items themselves; the next request through SystemItem makes a new
// item.
void TApplication::ForgetCachedItems() {
  FOverrideDateTime = {};
  FActiveDashboardItem = {};
  FSelectionFilters = {};
  FLocale = {};
}

int64_t TApplication::RegisterUIDChangedCallback(const TUID& watched, TUIDChangedCallback callback) {
  // Handles come from a counter that is not wound back, so an old handle cannot hit a later
  // registration.
  const int64_t handle = FNextHandle++;
  FWatches.emplace(handle, TWatch{watched, std::move(callback)});
  return handle;
}

void TApplication::UnregisterUIDChangedCallback(int64_t handle) { FWatches.erase(handle); }

void TApplication::UIDChanged(const TUID& uid) { UIDsChanged({uid}); }

void TApplication::UIDsChanged(const std::set<TUID>& uids) {
  if (uids.empty()) return;
  // The matching handles are noted before the first call, because a callback may add or remove
  // watches and so disturb a running iteration. A watch added meanwhile is not called in this
  // round.
  std::vector<int64_t> handles;
  for (const auto& [handle, watch] : FWatches)
    if (uids.contains(watch.Watched)) handles.push_back(handle);
  for (const int64_t handle : handles) {
    // A callback may have unregistered this one meanwhile.
    const auto it = FWatches.find(handle);
    if (it == FWatches.end()) continue;
    // Called through a copy: a callback that unregisters its own watch would otherwise destroy the
    // function while it is running.
    const TWatch watch = it->second;
    watch.Callback(watch.Watched);
  }
}

void TApplication::DropBrokenNodeInfoColumns() {
  for (TTable* table : FMultiDataSet->GetTables()) {
    // The key alone decides: an entry keyed by the broken-reference marker goes together with its
    // value, the others keep their order.
    std::erase_if(table->FNodeInfoColumns, [](const auto& entry) { return entry.first == TUID::BrokenReference(); });
  }
}

void TApplication::RemoveBrokenReferenceEntries() {
  for (TTable* table : FMultiDataSet->GetTables())
    std::erase_if(table->FViewerAttributesList,
                  [](const auto& entry) { return entry.first == TUID::BrokenReference(); });
}

// Captures the end-user state, runs the reload and puts the state back. Opened is tested again
// afterwards, since the reload itself can change it. An exception from the reload leaves by way of
// the caller, and nothing is restored then.
void TApplication::ReloadKeepingState(const std::function<void()>& reload) {
  LU_ASSERT(static_cast<bool>(reload));
  // Only an opened application has end-user state. Capturing before opening has finished would initialize
  // its items, which fails their "Application()->Opened" assertion, so an unopened one is reloaded bare.
  const std::unique_ptr<TLUSnapShot> state = Opened ? TLUSnapShot::CaptureFromApplication(stUndoRedo, this) : nullptr;
  reload();
  // The tables over the authentication database read it again, and what that left open is committed
  // so that the restore below starts without a transaction of this reload.
  FMultiDataSet->LoadDataForDatabaseTables(true);
  if (FCore != nullptr)
    if (TSQLiteDatabase* database = FCore->SelectedAuthenticationDatabase(); database && database->isActive())
      database->CloseKeptOpen();
  // What no longer fits the reloaded application is simply not put back.
  if (state && Opened) (void)state->Restore(this, rfmRestoreSkipValueCheck);
  // The reload may have destroyed the active dashboard. Its pointer is therefore compared by
  // address with the dashboards now present and not followed until a match is found.
  TNavInfo& navigation = *FNavInfo;
  const bool present = std::ranges::any_of(
      navigation.FDashboards, [&](const std::unique_ptr<TDashboard>& d) { return d.get() == navigation.FDashboards.ActiveDashboard; });
  if (!present) {
    TDashboard* first = navigation.FindFirstVisibleDashboard(TUID::TreeRootId());
    // Switched like any other change of dashboard, so that its active item and user filters follow. The
    // switch reads the items' outputs, which an application that has not been opened cannot compute.
    if (Opened)
      navigation.FDashboards.SetActiveDashboard(first);
    else
      navigation.FDashboards.ActiveDashboard = first;
  }
}

// Returns the cached system item, or makes a private temporary one in the global table. The cache
// is valid only if the data set still holds that same object under the remembered UID; comparing
// addresses avoids following a pointer to a deleted item.
template <class T>
T* TApplication::SystemItem(TSystemItemLink& link, const char* name, int32_t use, const TDependencyCallback& callback) {
  if (!link.Item || FMultiDataSet->GetAttributeByUIDNoCreate(link.UID) != link.Item) {
    T* item =
        AddCacheableTemporaryItem<T>(*FMultiDataSet->GetGlobalTable(), name, TTmpAttributeUse::FromInt(use), aaPrivate);
    link = {item, item->UID()};
  }
  // Reported on a cache hit as well, because a caller that reads an existing item depends on it
  // just as much.
  callback(link.UID);
  // The cast holds because each link is used with one item type by the four getters below; a link
  // shared between types would break it.
  return static_cast<T*>(link.Item);
}

TTableItemOverrideDateTime* TApplication::GetTableItemOverrideDateTime(const TDependencyCallback& callback) {
  return SystemItem<TTableItemOverrideDateTime>(FOverrideDateTime, "TableItemOverrideDateTime", taDateTime, callback);
}

TTableItemActiveDashboardItem* TApplication::GetTableItemActiveDashboardItem(const TDependencyCallback& callback) {
  return SystemItem<TTableItemActiveDashboardItem>(FActiveDashboardItem, "TableItemActiveDashboardItem",
                                                   taActiveDashboardItem, callback);
}

TEndUserStateFilterList* TApplication::GetTableItemSelectionFilters(const TDependencyCallback& callback) {
  return SystemItem<TEndUserStateFilterList>(FSelectionFilters, "SelectionFilters", taSelectionFilters, callback);
}

TTableItemLocale* TApplication::GetTableItemLocale(const TDependencyCallback& callback) {
  return SystemItem<TTableItemLocale>(FLocale, "TableItemLocale", taLocale, callback);
}

TUID TApplication::LocaleItemUID(const TDependencyCallback& callback) { return GetTableItemLocale(callback)->UID(); }

void TApplication::SetOverrideDateTime(TDateTime moment) {
  // The value comes from outside (the web layer): every date computation would take such a moment for
  // "now", and no calendar conversion of it is defined.
  if (!std::isfinite(moment.Val())) throw lu::exception("Invalid override date-time.");
  // The item takes the moment before the file is written, so it stays in force even if saving the
  // file fails.
  GetTableItemOverrideDateTime(NoDependencyTracking)->setInput(moment);
  // An open designer application keeps its "now" in its data folder, which opening has made; when it is
  // missing, the save file's error is the caller's.
  if (Opened && FCore && FCore->ConfigurationMode() == cmWorkspace && FCore->Dataset().empty()) {
    const std::string text = DateTimeToStr(moment, StandardFormatSettings);
    TSaveFileStream file(DataDir + "LUNCache/overridenow.txt");
    file.WriteBuffer(text.data(), text.size());
    file.Commit();
  }
}

// Mode 0 adds the control, mode 1 removes it and other values do nothing. A selection control goes
// into the input of the selection filter item, any other kind into UserFilters.
void TApplication::AddUserFilter(TTableItemControl& control, int32_t mode) {
  if (mode == 1) {
    RemoveUserFilter(control);
    return;
  }
  if (mode != 0) return;
  const TUID uid = control.UID();
  if (control.FUserFilterKind == ufSelection) {
    TEndUserStateFilterList* list = GetTableItemSelectionFilters(NoDependencyTracking);
    if (ListsUID(list->FInput, uid)) return;
    TControlRef entry;
    entry.UID = uid;
    list->FInput.push_back(entry);
    // The item's output was computed from the former input, so it is discarded and will be worked
    // out again with the new entry.
    list->DeInitialize("Adding a user filter.");
  } else {
    if (ListsUID(UserFilters, uid)) return;
    TControlRef entry;
    entry.UID = uid;
    UserFilters.push_back(entry);
  }
  if (TDashboard* dashboard = FNavInfo->FDashboards.ActiveDashboard) dashboard->UpdateUserFilters();
}

void TApplication::RemoveUserFilter(TTableItemControl& control) {
  const TUID uid = control.UID();
  TEndUserStateFilterList* list = GetTableItemSelectionFilters(NoDependencyTracking);
  // The test uses the computed output, while the erasing below works on the input. A control found
  // in the output alone still gets its default selection, but the item is then not invalidated.
  if (ListsUID(list->TypedInitializedOutput()->Filters, uid)) {
    control.SetSelectionToDefault();
    if (std::erase_if(list->FInput, [&](const TControlRef& entry) { return entry.UID == uid; }) != 0)
      list->DeInitialize("Removing a user filter.");
  }
  // Checked independently of the selection list, so a control that stands in both is taken out of
  // both in one call.
  if (ListsUID(UserFilters, uid)) {
    control.ResetSelection();
    std::erase_if(UserFilters, [&](const TControlRef& entry) { return entry.UID == uid; });
    if (TDashboard* dashboard = FNavInfo->FDashboards.ActiveDashboard) dashboard->UpdateUserFilters();
  }
}

void TApplication::ClearUserFilters() {
  // The controls are reset first, while the list that leads to them is still filled; after
  // clearing it they could no longer be found this way.
  for (TTableItemControl* control : GetSelectionFilterControls(NoDependencyTracking)) control->SetSelectionToDefault();
  TEndUserStateFilterList* list = GetTableItemSelectionFilters(NoDependencyTracking);
  if (!list->FInput.empty()) {
    list->FInput.clear();
    list->DeInitialize("Clearing user filters.");
  }
  // Clearing counts as a change only where records were selected.
  for (TTable* table : FMultiDataSet->GetTables()) table->FSelectedRecords.Clear();
}

void TApplication::UpdateFilterAttributes() {
  // One join graph for all tables: each table's filtering controls are found over it.
  const TJoinGraph graph(*FMultiDataSet);
  for (TTable* table : FMultiDataSet->GetTables()) UpdateFilterAttribute(*table, &graph);
}

uint32_t TApplication::ResolveColor(const TLUColor& color) const { return FColorManager->ResolveColor(color); }

// The uses index's pass: join attributes, union branches and stored dependency lists are not visited.
void TApplication::ScanApplicationUses(const TOnUseCallback& callback) {
  ScanSerializedObjectWithCallback(*this, MakeISerialize(*this), callback,
                                   TReplaceOptions{roSkipVirtualAttributes, roSkipDependencyValues}, {});
}

// The wrapper belongs to the pass, the item does not: the caller must keep it alive until the call
// returns.
void TApplication::ScanItemUses(TTableItem& item, TReplaceOptions options, const TOnUseCallback& callback) {
  ScanSerializedObjectWithCallback(*this, std::make_unique<ISerializableToFrom<TTableItem>>(&item), callback, options,
                                   {});
}

void TApplication::ScanObjectUses(ISerializeBase& object, const TOnUseCallback& callback) {
  ScanSerializedObject(*this, object, callback, TReplaceOptions(), {});
}

void TApplication::ScanApplicationUsesWith(TReplaceOptions options, const TOnUseCallback& callback) {
  ScanSerializedObjectWithCallback(*this, MakeISerialize(*this), callback, options, {});
}

// Reaches the expressions by writing the application into a scratch document whose result is
// thrown away. The visitor receives the expression itself and not a copy, along with a text that
// tells where it stands.
void TApplication::VisitApplicationExpressions(const TOnExpressionVisit& visit) {
  TLoadSaveContext context;
  context.Kind = rtListUsed;
  // Only the expressions in effect are checked; a level's unused sort expression is not.
  context.VisitInactiveSettings = false;
  // The pass also reports references, which are not wanted here, so an empty handler takes them.
  context.OnUse = [](const TUID&, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {};
  context.OnExpression = [&](TExpressionString& expression, const std::string& member, TLoadSaveContext* at) {
    visit(expression, at->LocationText(member));
  };
  const ISerialize whole = MakeISerialize(*this);
  SerializeToNewBXML(*this, context, *whole);
}

// Changes the references stored inside this item. Other objects that refer to the old UIDs are not
// touched; ReplaceApplicationUIDs covers the whole application.
void TApplication::ReplaceItemUIDs(TTableItem& item, const std::map<TUID, TUID>& mapping) {
  ReplaceUIDs(*this, std::make_unique<ISerializableToFrom<TTableItem>>(&item), mapping, TReplaceOptions());
}

void TApplication::ReplaceTableUIDs(TTable& table, const std::map<TUID, TUID>& mapping) {
  ReplaceUIDs(*this, std::make_unique<ISerializableToFrom<TTable>>(&table), mapping, TReplaceOptions());
}

void TApplication::ReplaceApplicationUIDs(const std::map<TUID, TUID>& mapping, TReplaceOptions options) {
  ReplaceUIDs(*this, MakeISerialize(*this), mapping, options);
}

// The dependency is reported even when no moment is set, so a caller that got no value is still
// known to depend on the item. Without an input the output is not computed at all.
std::optional<double> TApplication::OverrideNowMoment(const TDependencyCallback& callback) {
  TTableItemOverrideDateTime* item = GetTableItemOverrideDateTime(callback);
  if (item == nullptr || !item->Input().has_value()) return std::nullopt;
  return item->TypedInitializedOutput()->Moment.Val();
}

std::string TApplication::TranslateForEndUser(const std::string& text, const TDependencyCallback& callback) {
  // Without a core the text comes back untranslated and no dependency on the locale item is
  // reported.
  if (FCore == nullptr) return text;
  return FCore->Translate(text, GetTableItemLocale(callback));
}

std::vector<TDashboardItemEntry> TApplication::ActiveDashboardItems(bool visibleOnly) const {
  // No dashboard need be active; the answer is then an empty list and not an error.
  const TDashboard* dashboard = FNavInfo->FDashboards.ActiveDashboard;
  return dashboard != nullptr ? dashboard->GetItemEntries(visibleOnly) : std::vector<TDashboardItemEntry>();
}

std::optional<TDashboardItemEntry> TApplication::FindDashboardItemEntry(const TUID& uid) const {
  TDashboardItem* item = FNavInfo->FindDashboardItem(uid);
  if (item == nullptr) return std::nullopt;
  return EntryOf(*item);
}

// Returns the path of the item's dashboard in the navigation and the number of items on that
// dashboard. The item must already belong to a dashboard, as the pointer is followed without a
// test.
std::pair<std::vector<std::string>, std::size_t> TApplication::DashboardPathOfItem(const TDashboardItem& item) const {
  const TDashboard* dashboard = item.GetDashboard();
  // A dashboard still being read is not in the navigation yet.
  if (FNavInfo->FTree.FindNode(dashboard->UID()) == nullptr) throw lu::exception("Object is nullptr");
  return {FNavInfo->GetItemPathParts(dashboard->UID(), false), dashboard->GetDashboardItems().size()};
}

TDashboardItemOrSettings TApplication::ExpressionContextOf(TDashboardItem* item) const {
  return TDashboardItemOrSettings::ForItem(item);
}

std::vector<TTableItem*> TApplication::FiltersAffectingItem(const TDashboard& dashboard,
                                                           TDashboardItemSettings& settings,
                                                           const TUID& colorAttributeUID,
                                                           const TDependencyCallback& callback) {
  std::vector<TTableItem*> filters;
  // The two true values ask for filters and for colours, the choice that FiltersAffectingView
  // leaves to its caller.
  GetFiltersAffectingItem(filters, dashboard, std::make_unique<ISerializableToFrom<TDashboardItemSettings>>(&settings),
                          *FMultiDataSet, colorAttributeUID, true, true, callback);
  return filters;
}

std::vector<TTableItem*> TApplication::FiltersAffectingView(const TDashboard& dashboard, TView& view,
                                                           const TUID& colorAttributeUID, bool includeFilters,
                                                           bool includeColors, const TDependencyCallback& callback) {
  std::vector<TTableItem*> filters;
  GetFiltersAffectingItem(filters, dashboard, std::make_unique<ISerializableToFrom<TView>>(&view), *FMultiDataSet,
                          colorAttributeUID, includeFilters, includeColors, callback);
  return filters;
}

// Leaves silently when the item has no dashboard or the control is not a selector, so a caller
// need not test for either.
void TApplication::ShowSelectorInItemHeader(TDashboardItem& item, TTableItemControl& control) {
  TDashboard* dashboard = item.GetDashboard();
  if (dashboard == nullptr || dynamic_cast<TControlSelector*>(&control) == nullptr) return;
  // Shown once: a selector that any bar of the dashboard already shows is not added again.
  for (const TControlRef& shown : dashboard->GetFilterUIDs(false, NoDependencyTracking, false))
    if (shown.UID == control.UID()) return;
  TControlRef ref;
  ref.UID = control.UID();
  item.FiltersHeader.FiltersList.push_back(ref);
}

const TIcon* TApplication::ValuePicture(TTableItem& item, int32_t valueIndex) {
  return item.GetValuePicture(valueIndex);
}

TIcon* TApplication::ActionPicture(const TUID& action, int32_t kind) {
  // One null test below covers two cases, an unknown UID and an item that is not an action,
  // because the cast of a null pointer is null.
  auto* item = dynamic_cast<TTableItemAction*>(FMultiDataSet->GetAttributeByUIDNoCreate(action));
  if (item == nullptr) return nullptr;
  // The icons are read after initialisation, which is done here on demand. The returned pointer
  // stays owned by the action and is null if that icon is not set.
  if (!item->Initialized()) item->Initialize();
  return kind == 2 ? item->HoverIcon.get() : item->Icon.get();
}

TTableItem* TApplication::RestoreTemporaryItem(const TUID& uid) {
  // A missing data cache is an ordinary case here and when a table's state is loaded. The methods
  // that read or store item states and outputs assert its presence instead.
  return DataCache ? DataCache->RestoreTemporaryItem(*FMultiDataSet, uid) : nullptr;
}

bool TApplication::DatabaseOpen() const {
  const TSQLiteDatabase* database = FCore ? FCore->SelectedAuthenticationDatabase() : nullptr;
  return database && database->isActive();
}

std::vector<TInitializationStateRecord> TApplication::StoredItemStates(const TUID& uid) {
  return lu::assert_not_null(DataCache.get())->GetInitializationStates(uid);
}

void TApplication::LoadStoredTableState(TTable& table) {
  if (DataCache) DataCache->LoadTable(table);
}

bool TApplication::LoadStoredItemOutput(TTableItem& item) {
  return lu::assert_not_null(DataCache.get())->LoadItemOutput(item);
}

void TApplication::StoreItemOutput(TTableItem& item, const TPartialInitializationState& state) {
  lu::assert_not_null(DataCache.get())->StoreItemOutput(item, state);
}

std::set<TUID> TApplication::UsedItems(const std::vector<TUID>& uids) {
  // The index is built once for the whole list, so asking for many UIDs in one call is much
  // cheaper than calling once per UID.
  const TUsesList uses(*this);
  std::set<TUID> used;
  for (const TUID& uid : uids)
    if (uses.AttrIsUsed(uid)) used.insert(uid);
  return used;
}

// Asked by the merge of documents.
std::optional<std::pair<std::string, uint32_t>> TApplication::NamedColor(const TUID& uid) const {
  const auto found = ColorManager().Colors.find(uid);
  if (found == ColorManager().Colors.end()) return std::nullopt;
  return std::make_pair(found->second.Name, found->second.Color);
}

// The viewer's filter request.
void TApplication::SetFilterValueByName(const std::string& name, const std::string& value, std::string* output) {
  // A reserved name that stands for the controls as a whole; it accepts a single value and throws
  // for any other, before a UID is read from the name.
  if (name == "*filter*") {
    if (value != "resetall") throw lu::exception("Invalid value.");
    ResetAllControls(true);
    return;
  }
  const TUID uid = TUID::FromString(name);
  TTableItem* item = MultiDataSet().GetAttributeByUIDNoCreate(uid);
  TTableItem* resolved = item != nullptr ? item->ResolveForTable(TBaseOptions(), item->Table()) : nullptr;
  TTableItemControl* control = resolved != nullptr ? resolved->AsControl() : nullptr;
  // A UID that is unknown or does not lead to a control is ignored without an error.
  if (control == nullptr) return;
  // Making the control the active item may change what it offers; its selection is kept over that.
  const std::vector<std::string> texts = control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking);
  FNavInfo->SetActiveDashboardItem(control->UID());
  control->SetSelectedValues(texts, StandardFormatSettings);
  // Set before the new value is applied, so that code reacting to the change already finds the
  // control it came from.
  MultiDataSet().ChangedControl = control;
  MultiDataSet().FocusControl = control;
  control->SetFilterValue(value);
  if (control->FUserFilterKind == ufSelection) {
    FNavInfo->SetActiveDashboardItem(control->UID());
    FNavInfo->CopyActiveItemControlSelections();
    // The selection moves to a filtering duplicate and the original returns to its default. From
    // then on control means the duplicate, so the linked filters and the action below work with
    // it. If no duplicate is made, the original keeps its selection and is used on.
    TTableItemControl* copy = DuplicateControl(*control, ufFiltered, 0);
    if (copy != nullptr) {
      copy->SetSelectedValues(control->GetSelectedValueTexts(StandardFormatSettings, NoDependencyTracking),
                              StandardFormatSettings);
      control->SetSelectionToDefault();
      control = copy;
      MultiDataSet().ChangedControl = control;
      MultiDataSet().FocusControl = control;
    }
  }
  control->PropagateToLinkedFilters();
  TTableItemAction* action = ClickedAction(*FMultiDataSet, *control);
  if (action == nullptr) return;
  TActionAndScope scope;
  // The address is handed out only when the caller supplied a place for it; the action is executed
  // in either case.
  if (output != nullptr && action->HasUrlAction()) *output = action->GetUrl(scope);
  // The reference, not the action: a join item's action is a copy under a temporary UID.
  ExecuteAction(control->FExecuteAction.UID, scope);
}

}  // namespace DudizezAzevoz
