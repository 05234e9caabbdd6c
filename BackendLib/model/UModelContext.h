#pragma once

// What the tables and items of the model ask of the application they belong to. The application
// implements it and a table hands it out (TTable::ModelContext), so that no model folder needs the
// application's own header: a model folder includes this one and, for the types it names, their
// own headers.

#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/ULoadSaveContext.h"
#include "model/URenderSettings.h"
#include "service/URequestUpdate.h"
#include "model/UUIDColor.h"
#include "storage/UStreamCollection.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

// How tables may load external data: freely, not at all (a loaded live table keeps its data), or
// never (a load is a broken invariant).
LU_ENUM(TExternalDataLoadStrategy, edlsAllow, edlsSkip, edlsDisallow)

class IKivContext;
class ISerializeBase;
class IValueSelection;
class TColorManager;
class TCore;
class TDashboard;
class TDashboardItem;
class TDataCache;
class TEndUserStateFilterList;
class TFilterProcess;
class TIcon;
class TMixinUID;
class TMultiDataSet;
class TNavInfo;
class TTableItem;
class TTableItemActiveDashboardItem;
class TTableItemControl;
class TView;
class TTableItemLocale;
class TOverlay;
struct TCachedTableItemReferenceInvalidator;
struct TDependencyCallback;
class TDashboardItemSettings;
struct TDisplaySettings;
struct TLUColor;
struct TPartialInitializationState;
struct TSmallGroupedListItem;
struct TActionAndScope;
struct TUserFilterSettings;

class IModelContext {
 public:
  // The server core; none for an application made without one (tests, tools).
  virtual TCore* Core() const = 0;
  virtual TMultiDataSet& MultiDataSet() const = 0;
  // The dashboards, the current one and its active element.
  virtual TNavInfo& NavInfo() const = 0;
  // The catalogue of named colours that colour references resolve through.
  virtual TColorManager& ColorManager() const = 0;
  // The application's own display settings, which items override with theirs.
  virtual const TDisplaySettings& ApplicationDisplaySettings() const = 0;

  // What views, their level trees and the merge of documents ask besides.
  // Whether end users may add filters to the charts of the application.
  virtual bool UserFiltersAllowed() const = 0;
  // Whether the nodes of a chart's deepest level merge, so that selections are drawn on a level above it.
  virtual bool MergesDeepestLevelNodes() const = 0;
  // What a chart that has nothing to show displays when its view names no message of its own.
  virtual const std::string& NoTilesMessage() const = 0;
  // The colour's ARGB value, a reference to a named colour resolved through the colour catalogue.
  virtual uint32_t ResolveColor(const TLUColor& color) const = 0;

  // --- Asked by the items: the application's files, its switches and its end-user state ---
  // The project file, the data folder, the workspace's data folder and the application's code.
  virtual const std::string& GetFileName() const = 0;
  virtual const std::string& GetDataDir() const = 0;
  virtual const std::string& GetWorkspaceDataDir() const = 0;
  virtual const std::string& GetApplicationCode() const = 0;
  // Data-source tables that unite organisations also read their own sources.
  virtual bool GetLoadOwnData() const = 0;
  // Attributes the application makes by itself start private.
  virtual bool GetNewAttributesPrivate() const = 0;
  // Live data sources keep what they hold instead of loading again.
  virtual bool SkipsExternalData() const = 0;
  // Live data sources may load.
  virtual bool AllowsExternalData() const = 0;
  // Records the size of the attribute cache file that opening reads.
  virtual void SetAttrCacheSize(int64_t size) = 0;
  // Expressions show their error instead of a value.
  virtual bool ShowExpressionError() const = 0;
  // The application settings' message of a chart that has nothing to show.
  virtual const std::string& SettingsNoTilesMessage() const = 0;
  // The settings' colour of selections, a reference to resolve.
  virtual const TLUColor& SelectionColor() const = 0;
  // The system items of end-user state, made on first use; each call reports the item to the callback.
  virtual TTableItemActiveDashboardItem* ActiveDashboardItemSystemItem(const TDependencyCallback& callback) = 0;
  virtual TEndUserStateFilterList* SelectionFiltersSystemItem(const TDependencyCallback& callback) = 0;
  // The selection filters acting on the object's dashboard item (none without an object).
  virtual const std::vector<TControlRef>& ActiveSelectionFiltersOf(const TMixinUID* object,
                                                                   const TDependencyCallback& callback) = 0;
  // The end user's selection filters, reported to the callback.
  virtual const std::vector<TControlRef>& CurrentSelectionFilters(const TDependencyCallback& callback) = 0;
  // Whether the UID names the active dashboard item; the kind of the active element is not compared.
  virtual bool IsActiveDashboardItemUID(const TUID& uid, const TDependencyCallback& callback) = 0;
  // Drops every filter the end user added; the tables' filter attributes follow.
  virtual void ClearUserFilters() = 0;
  // Hide (or, with hide false, show only) through the filter controls: each selection filter gets a
  // filtered copy among the user filters, with its values (to hide, the values it does not select;
  // range and period filters are left alone), then ClearUserFilters.
  virtual void CopySelectionFiltersToUserFilters(bool hide) = 0;
  // The first control of the list, in its order, whose description equals the control's as a selection
  // filter (TUserFilterSettings); none for no control, an empty list or no match. Entries that name
  // nothing or no control are passed over.
  virtual TTableItemControl* FindControlWithSettings(const TTableItemControl* control,
                                                     const std::vector<TControlRef>& list,
                                                     const TDependencyCallback& callback) const = 0;
  // The controls of the end user's selection filters, in their order; not owned.
  virtual const std::vector<TTableItemControl*>& SelectionFilterControls() const = 0;
  // Every use that the listing pass meets in what the application serialises, in the pass's order.
  virtual void ScanApplicationUses(const TOnUseCallback& callback) = 0;
  // Every use that the listing pass meets in the item's serialised form, in the application's context;
  // of the options only the scanning ones act.
  virtual void ScanItemUses(TTableItem& item, TReplaceOptions options, const TOnUseCallback& callback) = 0;
  // Re-points every stored reference of the item whose UID the mapping holds.
  virtual void ReplaceItemUIDs(TTableItem& item, const std::map<TUID, TUID>& mapping) = 0;
  // Re-points every stored reference of the whole application whose UID the mapping holds.
  virtual void ReplaceApplicationUIDs(const std::map<TUID, TUID>& mapping) = 0;

  // The selection generation of each of those controls, in their order (0 for a missing one).
  virtual std::vector<uint64_t> SelectionFilterGenerations() const = 0;
  // The moment the override date-time item sets as "now", none while it sets none; the item's UID goes to the callback.
  virtual std::optional<double> OverrideNowMoment(const TDependencyCallback& callback) = 0;
  // The end user's locale item, made on first use; its UID goes to the callback.
  virtual TTableItemLocale* TableItemLocale(const TDependencyCallback& callback) = 0;
  // The text in the end user's language through the core's translator, the locale item a dependency through the
  // callback; without a core the text as it is.
  virtual std::string TranslateForEndUser(const std::string& text, const TDependencyCallback& callback) = 0;

  // What the tables and their items ask besides.
  // Whether the application document has been read; tables and items do not initialize before.
  virtual bool DocumentOpened() const = 0;
  // Whether the session may see developer diagnostics.
  virtual bool DeveloperSessionActive() const = 0;
  // The stored states and outputs of items; none until one is attached.
  virtual TDataCache* ItemDataCache() const = 0;
  // The data cache's stored states of the item with that UID; only while there is a data cache.
  virtual std::vector<TInitializationStateRecord> StoredItemStates(const TUID& uid) = 0;
  // Reads the stored output of the item's partial state into the item; false when none is stored.
  virtual bool LoadStoredItemOutput(TTableItem& item) = 0;
  // Keeps the computed output of the item with the state it was computed in.
  virtual void StoreItemOutput(TTableItem& item, const TPartialInitializationState& state) = 0;
  // A cacheable temporary item that the data cache describes, made again in the data set; none without one.
  virtual TTableItem* RestoreTemporaryItem(const TUID& uid) = 0;
  // Calls every callback that watches the UID (or one of the UIDs).
  virtual void UIDChanged(const TUID& uid) = 0;
  virtual void UIDsChanged(const std::set<TUID>& uids) = 0;
  // Every table loses its node-information columns that refer to the broken reference.
  virtual void DropBrokenReferenceNodeInfoColumns() = 0;
  // The cached pointers of the application's own system items, each with the UID it stands for.
  virtual std::vector<TCachedTableItemReferenceInvalidator> SystemItemReferences() = 0;
  // The application-wide filter controls by UID, in order.
  virtual const std::vector<TUID>& FilterControlUIDs() const = 0;
  // Every table's filter attribute follows the table's filtering controls.
  virtual void UpdateFilterAttributesOfTables() = 0;
  // Whether the designer's stored state of the tree node is collapsed.
  virtual bool GetItemCollapsedState(const TSmallGroupedListItem& node) const = 0;
  // The names that attributes had in an earlier file version, with the UIDs they name now.
  virtual const std::map<std::string, TUID>& CompatAttributeNames() const = 0;
  // Those of the UIDs that another object of the application refers to; an item's references to
  // itself do not count.
  virtual std::set<TUID> UsedItems(const std::vector<TUID>& uids) = 0;

  // --- Asked by the merge of documents ---
  // The name and ARGB value of the catalogue colour with that UID; none when the catalogue has none.
  virtual std::optional<std::pair<std::string, uint32_t>> NamedColor(const TUID& uid) const = 0;

  // --- Asked by the engines of the selection filters ---
  // The selections of SelectionFilterControls, in their order; not owned.
  virtual std::vector<IValueSelection*> SelectionFilterSelections() const = 0;

  // --- Asked by the list filters ---
  // The most values a list filter sends to the viewer (the application setting MaxFilterUVCount).
  virtual int32_t MaxFilterUVCount() const = 0;

  // --- Asked by item actions ---
  // The action steps run for the current request, one count for every action; the request handler
  // sets it to 0 before each request.
  virtual int32_t& ActionStepCount() = 0;

  // --- Asked by the Kiv functions of dashboards and controls ---
  virtual IKivContext& KivContext() = 0;

  // --- Asked by the conversion of chart views ---
  // Every use that the listing pass meets in the object's serialised form, in the application's context.
  virtual void ScanObjectUses(ISerializeBase& object, const TOnUseCallback& callback) = 0;

  // --- Asked by the dashboards' end-user filter lists ---
  // The end user's own filters that are not selection filters (those are SelectionFilterControls).
  virtual const std::vector<TControlRef>& UserFilterControls() const = 0;
  // The filter controls of the dashboard that restrict what an item of these settings shows or colour
  // it by the attribute colorAttributeUID names (may be empty), in the dashboard's filter order.
  virtual std::vector<TTableItem*> FiltersAffectingItem(const TDashboard& dashboard, TDashboardItemSettings& settings,
                                                        const TUID& colorAttributeUID,
                                                        const TDependencyCallback& callback) = 0;

  // --- Asked by the process-graph requests: the end user's filters made from clicks on a graph ---
  // Mode 0 adds the control to the end user's filters, mode 1 removes it; other modes do nothing.
  virtual void AddUserFilter(TTableItemControl& control, int32_t mode) = 0;
  // A new control with that UID made from the description; none when its attribute does not exist.
  virtual TTableItemControl* CreateControlFromSettings(TUserFilterSettings settings, TDashboard* dashboard,
                                                       const TDependencyCallback& callback, const TUID& newUID) = 0;
  // An existing control equal to the description, or with create a new one; none when none may be made.
  virtual TTableItemControl* FindOrCreateControl(TUserFilterSettings settings, bool create, TDashboard* dashboard,
                                                 const TDependencyCallback& callback) = 0;
  // FindOrCreateControl and then AddUserFilter with the mode.
  virtual TTableItemControl* AddUserFilterControl(TUserFilterSettings settings, int32_t mode, TDashboard* dashboard,
                                                  const TDependencyCallback& callback) = 0;
  // The user filter of the control's description with another type, added or removed by the mode.
  virtual TTableItemControl* DuplicateControl(TTableItemControl& control, TUserFilterType type, int32_t mode) = 0;
  // The process filters of the case attribute's table bound to that event log, of that type.
  virtual std::vector<TFilterProcess*> FindProcessFilters(const TUID& caseAttribute, const TUID& activityAttribute,
                                                          const TUID& timestampAttribute, TUserFilterType type) = 0;
  // Runs the action with that UID for the scope; false when it did not run to its end.
  virtual bool ExecuteAction(const TUID& actionUID, const TActionAndScope& scope, const TOverlay* overlay) = 0;

  // --- Asked by the render objects of dashboard items and the render writer ---
  // The application settings a render reads.
  virtual TRenderSettings RenderSettings() const = 0;
  // The colours of the colour catalogue, by UID.
  virtual const std::unordered_map<TUID, TUIDColor>& CatalogueColors() const = 0;
  // Captures what the dashboards show into the back-and-forward history; the history's current
  // position afterwards (an equal state adds nothing).
  virtual int32_t AddBackForwardState() = 0;
  // Makes the position the history's current one and restores the state kept there; false, nothing
  // restored, when the history no longer (or not yet) keeps it. Problems of the restore are dropped.
  virtual bool RestoreBackForwardState(int32_t position) = 0;
  // --- Asked by the application issue scan, which gives back all it changes ---
  // The opened flag; while it is false no table may be initialized.
  virtual bool& OpenedFlag() = 0;
  virtual TExternalDataLoadStrategy& ExternalDataLoading() = 0;
  // --- Asked by the web views' selections ---
  // A selection filter of the item over the attribute's value indexes (an empty list is a broken
  // invariant); extend takes in the value after the last, continuous marks a selection on a value axis.
  virtual TTableItemControl* CreateSelectionFilter(TDashboardItem* item, TTableItem* attribute,
                                                   const std::vector<int32_t>& indexes,
                                                   const TDependencyCallback& callback, bool extend,
                                                   bool continuous) = 0;

  // --- Asked by the application checks ---
  // Every use that the listing pass meets in what the application serialises, under the scan options.
  virtual void ScanApplicationUsesWith(TReplaceOptions options, const TOnUseCallback& callback) = 0;
  // Every expression member that the application saves, each with the text of where it lies.
  virtual void VisitApplicationExpressions(const TOnExpressionVisit& visit) = 0;
  // Every control's selection back to its default; with removeUserFilters the user filters go too.
  virtual void ResetControlsToDefaults(bool removeUserFilters) = 0;

  // --- Asked by the pictures of chart views ---
  // The filter controls of the dashboard that restrict what the view shows (includeFilters) or colour
  // it by the attribute colorAttributeUID names (includeColors), in the dashboard's filter order.
  virtual std::vector<TTableItem*> FiltersAffectingView(const TDashboard& dashboard, TView& view,
                                                        const TUID& colorAttributeUID, bool includeFilters,
                                                        bool includeColors, const TDependencyCallback& callback) = 0;

  // --- Asked by the action steps ---
  // The commands for the browser that the running request's reply carries under "actioncode" (each a
  // list of texts, in order); the reply empties it.
  virtual std::vector<std::vector<std::string>>& PendingClientCommands() = 0;

  // --- Asked by the designer's view tasks ---
  // The reply of a copy-buffer task, or the empty text for tasks that are not its own.
  virtual std::string HandleCutCopyPaste(const TRequestParameters& params, TRequestUpdateSet& updates) = 0;
  // When the control is an attribute selector that the item's dashboard does not show yet, the item's
  // header shows it; other controls, and items outside a dashboard, are left alone.
  virtual void ShowSelectorInItemHeader(TDashboardItem& item, TTableItemControl& control) = 0;

  // --- Asked by the icons of chart views ---
  // The picture of the item's value (an attribute's value picture); none for other items and values.
  virtual const TIcon* ValuePicture(TTableItem& item, int32_t valueIndex) = 0;
  // The picture of the action with that UID, initialised first: kind 2 its second (hover) picture, any
  // other kind its first; none for no action or an action without that picture.
  virtual TIcon* ActionPicture(const TUID& action, int32_t kind) = 0;

 protected:
  IModelContext() = default;
  IModelContext(const IModelContext&) = default;
  IModelContext& operator=(const IModelContext&) = default;
  ~IModelContext() = default;
};

}  // namespace DudizezAzevoz
