#pragma once

#include "UDateTime.h"
#include "application/document/UApplicationSettings.h"
#include "checks/UApplicationIssueScan.h"
#include "dashboards/UModelNavigation.h"
#include "lu/enums.h"
#include "model/UApplicationIssue.h"
#include "model/UDisplaySettings.h"
#include "model/UFavoritesList.h"
#include "model/UMergeTypes.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/UNodeInfoColumns.h"
#include "application/states/USnapshotMapping.h"
#include "model/USnapshotUIDError.h"
#include "service/URequestUpdate.h"
#include "service/UWebResponse.h"
#include "storage/UGroupedList.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/streams/UHashStream.h"
#include "text/UTextKeys.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"
#include "views/USnapshotHistory.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TApplication;
class TApplicationMergeConflict;
class TAttributeGroup;
class TBXMLNode;
class TColorManager;
class TCore;
class TDashboard;
class TDashboardItem;
class TDataCache;
class TFormPasteSpecial;
class TEndUserStateFilterList;
class TFilterProcess;
class THTMLwrite;
class TMergeConflict;
class TMultiDataSet;
class TLoadSave;
class TStream;
class TNavInfo;
class TNavInfoGroup;
class TOverlay;
class TTable;
class TTableItem;
class TTableItemActiveDashboardItem;
class TApplicationKivContext;
class TTableItemControl;
class TTableGroup;
class TTableItemLocale;
class TTableItemOverrideDateTime;
class TView;
struct TActionAndScope;
struct TCachedTableItemReferenceInvalidator;
struct TDependencyCallback;
struct TLoadSaveContext;
struct TUserFilterSettings;
struct TUIDColor;
struct Nodes;

// --- Opening and saving ---
class TChunkedMemoryStream;
// What opening loads besides the document.
LU_ENUM(TLoadData, ldLoadDataAndCache, ldForceDataRefresh, ldRefreshAndInvalidateLUNCaches, ldDoNotLoadData)
// Creates dataDir + "LUNCache/" (one level) and writes the moment to its "overridenow.txt".
void SaveOverrideNow(const std::string& dataDir, TDateTime moment);
// Writes the attribute cache stream to path + ".cache" through path + ".cache.saving"; the old
// cache is replaced only once the new one is complete. Runs on the file-job worker.
void SaveAttributeCache(const std::string& path, std::unique_ptr<TStream> stream);
// The free bytes on the volume of a path; negative when unknown. Replaceable for tests; none
// restores the system's.
using TFreeSpaceFunction = std::function<int64_t(const std::string& path)>;
void SetFreeSpaceFunction(TFreeSpaceFunction function);
int64_t FreeSpaceAt(const std::string& path);

// Called with the UID that changed.
using TUIDChangedCallback = std::function<void(const TUID&)>;

// One recorded replacement of a UID by another.
struct TUIDHistoryEntry {
  TUID OldUID;
  TUID NewUID;
  TDateTime timestamp;
  // The replaced item's table name, ".", and item name; empty when the old UID named no item.
  std::string OldName;

  bool operator==(const TUIDHistoryEntry&) const = default;
  // "OldUID", "NewUID", "timestamp" (1.0 when absent) and "OldName".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The last-modification time of a file in UTC, the one clock the application's FileDate is kept in;
// 0 when the path names no existing file.
TDateTime ProjectFileDate(const std::string& path);

// Names a ghost after the item of its UID in the last of the versions that has one (entries may be
// null); else "ERR_VIRT_" and its UID text. Sets the name and the display name.
void NameGhostFromVersions(TTableItem* ghost, const std::vector<TApplication*>& versionList);

// The control of the item's table, in index order, whose description equals the settings on the
// item: of the dashboard's filters (all when there is no dashboard) before any other, a user filter or
// one made from a selection; once one is found, controls already listed as user or selection filters
// are passed over, and a designer's control is preferred to a temporary one. Disabled controls never
// match. None for no item.
TTableItemControl* FindMatchingControl(TTableItem* item, const TUserFilterSettings& settings, const TDashboard* dashboard,
                                       const std::set<const TTableItemControl*>& dashboardFilters,
                                       const std::vector<TControlRef>& userFilters,
                                       const std::vector<TControlRef>& selectionFilters,
                                       const TDependencyCallback& callback);

// The open application: its tables, whether it has finished opening, its settings, and the callbacks
// that watch UIDs for changes.
class TApplication : public IModelReader,
                     public IModelEditor,
                     public IModelSession,
                     public IModelSettings,
                     public IModelNavigation {
  // The application's navigation for what holds only its reader; the first member, so that it lasts
  // while every other member is made and destroyed.
  TModelNavigationRegistration FNavigationRegistration{*this, *this};

 public:
  // The project file this application was read from or is saved to.
  std::string FileName;
  // The project file's last-modification time in UTC when it was last read; 0 when it does not exist.
  TDateTime FileDate;
  std::string DataDir;
  std::string CacheFileName;
  // Every recorded replacement of one UID by another, oldest first.
  std::vector<TUIDHistoryEntry> UIDHistory;
  // The version texts of every build that saved this application.
  std::set<std::string> BuildVersionHistory;
  // The unresolved result of the last three-way merge; none without one.
  std::unique_ptr<TApplicationMergeConflict> MergeConflict;
  TApplicationModules Modules;
  // When the autosave last queued the attribute cache; 0 before.
  TDateTime LastAttrCacheSave;
  // Size and last-modification time of the attribute cache file read at opening.
  int64_t AttrCacheSize = 0;
  TDateTime AttrCacheDate;
  // The request being answered, set by its scope; none outside a request. Not owned.
  TRequestState* FRunningRequest = nullptr;
  // False while opening reads the document.
  bool LoadedFromDocument = true;
  bool IsFirstApplicationOfFile = true;
  TSnapshotMapping SnapshotMapping;
  // The application's code in its release or workspace, its display name (which prefixes the version
  // messages) and the project file's path below the applications root.
  std::string ApplicationCode;
  std::string ApplicationName;
  std::string ApplicationPath;
  // Compatibility mappings of old view and control names, consulted when an old document names them.
  std::map<std::string, TChartRef> ViewMapping;
  std::map<std::string, TControlRef> FilterMapping;
  // Set once the application document has been read; tables do not initialize before.
  bool Opened = false;
  TDisplaySettings DisplaySettings;
  TApplicationSettings Settings;
  TExternalDataLoadStrategy ExternalDataLoadStrategy = edlsAllow;
  // The data folder of the application's workspace (cmWorkspace), where a local reload keeps its caches.
  std::string WorkspaceDataDir;
  // Data-source tables that unite organisations also read their own sources.
  bool LoadOwnData = true;
  // Attributes the application makes by itself (new columns of a data source) start private.
  bool NewAttributesPrivate = false;
  // The session may see developer diagnostics: tables keep their initialization errors instead of failing.
  bool DeveloperSession = false;
  // End users may add filters to the charts of this application.
  bool AllowUserFilters = true;
  // Stored states and outputs of items, tried before an item computes; made with the application, so a
  // new one keeps what its items compute as an opened one does.
  std::unique_ptr<TDataCache> DataCache;
  // The renderer merges the nodes of a chart's deepest level, and selections are drawn on a level above it.
  bool MergeDeepestLevelNodes = true;
  // Shown instead of a chart that has nothing to show when its view names no message of its own.
  std::string DefaultNoTilesMessage;
  // The "AttributeMapping" of the document's "CompatMapping" section: names that attributes had in
  // an earlier file version, with the UIDs of the attributes they name now; exports that keep the
  // old column names read it.
  std::map<std::string, TUID> CompatAttributeMapping;
  // The application-wide filter controls by UID, in order. No section of the document holds them: an
  // application read from a file has none.
  std::vector<TUID> FilterList;

  // The request handlers' state between requests: the issues of the last application scan, the
  // node-information column settings, the favourites, the back/forward history of dashboard states
  // and the pending paste-special dialog (none without one). None of it is part of the document.
  std::vector<TApplicationIssue> Issues;
  // Set when the request server first refreshes a developer's stores of this application and runs its
  // quick scan; the scans that requests ask for do not set it.
  bool StoresScanned = false;
  TNodeInfoColumns NodeInfoColumns{*this};
  TFavoritesList Favorites{*this};
  TSnapshotHistory BackForwardHistory;
  std::unique_ptr<TFormPasteSpecial> CopyBuffer;

  // An empty application; the core may be none.
  explicit TApplication(TCore* core);
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  virtual ~TApplication();

  TCore* Core() const override { return FCore; }
  bool HasCore() const override { return FCore != nullptr; }
  TMultiDataSet& MultiDataSet() const override { return *FMultiDataSet; }
  // The dashboards, the current one and its active element.
  TNavInfo& NavInfo() const override { return *FNavInfo; }
  std::vector<TDashboardItemEntry> ActiveDashboardItems(bool visibleOnly) const override;
  std::optional<TDashboardItemEntry> FindDashboardItemEntry(const TUID& uid) const override;
  TDashboardItemOrSettings ExpressionContextOf(TDashboardItem* item) const override;
  std::pair<std::vector<std::string>, std::size_t> DashboardPathOfItem(const TDashboardItem& item) const override;
  // The catalogue of named colours that the colour references of the model resolve through.
  TColorManager& ColorManager() const { return *FColorManager; }
  const TDisplaySettings& ApplicationDisplaySettings() const override { return DisplaySettings; }
  std::vector<uint64_t> SelectionFilterGenerations() const override;
  std::optional<double> OverrideNowMoment(const TDependencyCallback& callback) override;
  // The end user's locale item, made on first use; its UID goes to the callback.
  TTableItemLocale* GetTableItemLocale(const TDependencyCallback& callback);
  TUID LocaleItemUID(const TDependencyCallback& callback) override;
  std::string TranslateForEndUser(const std::string& text, const TDependencyCallback& callback) override;

  bool UserFiltersAllowed() const override { return AllowUserFilters; }
  bool UserFilterRangeSlidersEnabled() const override { return Settings.UserFilterEnableRangeSlider; }
  bool MergesDeepestLevelNodes() const override { return MergeDeepestLevelNodes; }
  const std::string& NoTilesMessage() const override { return DefaultNoTilesMessage; }
  uint32_t ResolveColor(const TLUColor& color) const override;

  // --- Asked by the items ---
  const std::string& GetFileName() const override { return FileName; }
  const std::string& GetDataDir() const override { return DataDir; }
  const std::string& GetWorkspaceDataDir() const override { return WorkspaceDataDir; }
  const std::string& GetApplicationCode() const override { return ApplicationCode; }
  bool GetLoadOwnData() const override { return LoadOwnData; }
  bool GetNewAttributesPrivate() const override { return NewAttributesPrivate; }
  bool SkipsExternalData() const override { return ExternalDataLoadStrategy == edlsSkip; }
  bool AllowsExternalData() const override { return ExternalDataLoadStrategy == edlsAllow; }
  void SetAttrCacheSize(int64_t size) override { AttrCacheSize = size; }
  bool ShowExpressionError() const override { return Settings.ShowExpressionError; }
  const std::string& SettingsNoTilesMessage() const override { return Settings.NoTilesMessage; }
  const TLUColor& SelectionColor() const override { return Settings.SelectionColor; }
  // The system items of end-user state, made on first use; each call reports the item to the callback.
  TTableItemActiveDashboardItem* GetTableItemActiveDashboardItem(const TDependencyCallback& callback);
  TEndUserStateFilterList* GetTableItemSelectionFilters(const TDependencyCallback& callback);
  std::pair<TUID, int32_t> ActiveDashboardItemInput() override;
  void SetActiveDashboardItemRef(const TUID& uid, int32_t kind) override;
  // The item is made on first use for each dashboard item.
  const std::vector<TControlRef>& GetActiveSelectionFilters(const TMixinUID* object,
                                                           const TDependencyCallback& callback) override;
  const std::vector<TControlRef>& GetSelectionFilters(const TDependencyCallback& callback) override;
  bool IsActiveDashboardItem(const TUID& uid, const TDependencyCallback& callback) override;
  std::vector<TUID> SelectionFilterUIDs() const override;
  void ScanApplicationUses(const TOnUseCallback& callback) override;
  void ScanItemUses(TTableItem& item, TReplaceOptions options, const TOnUseCallback& callback) override;
  void ReplaceItemUIDs(TTableItem& item, const std::map<TUID, TUID>& mapping) override;
  void ReplaceTableUIDs(TTable& table, const std::map<TUID, TUID>& mapping) override;
  void ReplaceApplicationUIDs(const std::map<TUID, TUID>& mapping, TReplaceOptions options) override;

  // What the tables and their items ask besides.
  bool DocumentOpened() const override { return Opened; }
  // The core's authentication database, once selected, with its kept-open transaction.
  bool DatabaseOpen() const override;
  void RenderEveryDashboardOnce() override;
  bool DeveloperSessionActive() const override { return DeveloperSession; }
  bool HasItemDataCache() const override { return DataCache != nullptr; }
  TDataCache* ItemDataCache() const { return DataCache.get(); }
  std::vector<TInitializationStateRecord> StoredItemStates(const TUID& uid) override;
  bool LoadStoredItemOutput(TTableItem& item) override;
  void StoreItemOutput(TTableItem& item, const TPartialInitializationState& state) override;
  TTableItem* RestoreTemporaryItem(const TUID& uid) override;
  void LoadStoredTableState(TTable& table) override;
  // In registration order. Callbacks may register and unregister others; those registered during the
  // call are not called.
  void UIDChanged(const TUID& uid) override;
  void UIDsChanged(const std::set<TUID>& uids) override;
  void DropBrokenNodeInfoColumns() override;
  // Selection filters, override date-time, active dashboard item, then the locale.
  std::vector<TCachedTableItemReferenceInvalidator> GetCachedTableItemReferences() override;
  const std::vector<TUID>& FilterControlUIDs() const override { return FilterList; }
  void UpdateFilterAttributes() override;
  const std::map<std::string, TUID>& CompatAttributeNames() const override { return CompatAttributeMapping; }
  std::set<TUID> UsedItems(const std::vector<TUID>& uids) override;

  // Asked by the merge of documents.
  std::optional<std::pair<std::string, uint32_t>> NamedColor(const TUID& uid) const override;

  // Asked by the engines of the selection filters.
  std::vector<IValueSelection*> SelectionFilterSelections() const override;
  std::vector<IValueSelection*> GetSelectionFilterSelections(const TDependencyCallback& callback) override;

  // Asked by the list filters.
  int32_t MaxFilterUVCount() const override { return Settings.MaxFilterUVCount; }

  // The viewer's new value for the control whose UID text is the name: the control becomes the active
  // dashboard item and the focused control, takes the value and hands its selection to its linked
  // filters; a selection filter hands the value to a filtered copy and goes back to its default. The
  // control's action then runs (an output, when given, becomes a web-site action's address). The name
  // "*filter*" with "resetall" resets every control and removes the user filters (another value is
  // "Invalid value."); a name that is no UID text is "Invalid UID."; one naming no control changes nothing.
  void SetFilterValueByName(const std::string& name, const std::string& value, std::string* output = nullptr);

  // Reads or writes the application's sections under the document's root element, in their order; which
  // sections a pass visits depends on its context. Loading checks the version first ("<name>: The charts
  // you are using were constructed with a newer version of the platform." and the two messages for old
  // documents), refuses a document without "LumoraMultiDataset80" ("Invalid application, maybe too
  // old?") and converts older documents. Loading never adds to the document it reads.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // Refuses a document whose major version this build cannot load; nothing is read before.
  void CheckApplicationVersion(const TLoadSave& ToFrom) const;
  // The colour references that documents before colours carried their own alpha still resolve through
  // the colour catalogue become own colours: the resolved red, green and blue with their own alpha.
  // Loading such a document runs it; other colours stay as they are.
  void ConvertLegacyColors();
  // The conversions loading a document of the given version runs after reading it and its repairs, in
  // their order: the legacy colour references, the ghosts of union members that are no plain attributes,
  // the view levels whose background was their dashboard item's, the join expressions from the designer's
  // form to the stored one, (before stored control filter expressions) every control's filter expression
  // set to its kind's default in table order and then attribute order, the old application scope of
  // tables at the top of a workspace, and the process graphs' colours.
  void ConvertOldDocument(const TLoadSave& ToFrom);
  // A new document "LumoraProjectFile" with the version header and the application, written with the
  // context attached when one is given.
  TBXMLDocumentPtr WriteApplicationDocument(TLoadSaveContext* context);
  // The container ("BXML" or "BPLN") of the given document, or of a new one written for this call when
  // the handle is empty. Refused before anything is written when the workspace (empty: the open one) is
  // configured for another build.
  void WriteProjectDocument(TStream& stream, const std::string& tag, const std::string& workspace,
                            TBXMLDocumentPtr document);
  // Clears the application (mode 0), then reads it from a container; FileName and Opened stay.
  void ReadFromStream(TStream& stream);
  // The document of the project file FileName.
  TBXMLDocumentPtr ReadProjectContainer() const;
  // Clear with mode 1, read the document, Opened.
  void LoadFromDocument(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& root);
  // Takes FileDate from the project file, then reads the application from it.
  void ReloadFromFile();
  // A new application on the same core read from this one's document: it shares nothing with this one
  // and holds table definitions, not loaded data. Reading errors propagate; the copy is then dropped.
  std::unique_ptr<TApplication> Clone();
  // Mode 0 empties the application; mode 1 keeps the file name and the favourites (used before reading
  // a document into the same object). Settings, modules, UID history, build versions, snapshot mapping, compatibility
  // maps and the merge conflict stay: reading a document replaces them.
  void Clear(int32_t mode);
  // A cleared application with the content of a new one: default settings and display settings, the
  // global table and one dashboard "New dashboard" with a chart "New chart" in a new menu and tab.
  void InitNewApplication();
  // Adds every colour that the colour manager does not know by UID, in the group "Predefined colors".
  void EnsureColors(std::vector<TUIDColor> colors);
  // The cached system items are looked up again on their next use.
  void ForgetCachedItems();
  // The quick-start application (views, navigation, colours and settings; no tables), made on first use
  // by CreateQuickstartApplication and kept until Clear. Reading errors propagate.
  TApplication& QuickstartApplication();
  // The named colours of the quick-start application that the view refers to, in the order the view
  // reports them (a colour used twice is listed twice).
  std::vector<TUIDColor> GetPredefinedColorsForView(TView& view);

  // The sections the three-way merge handles itself; "CompatMapping" only in a difference.
  static std::set<std::string> GetModuleSections(TMergeCompareType compareType);
  // Merges the application documents' root elements section by section into the result. The UID
  // history and the build version list are merged append-only: base's items, then those mine added,
  // then those theirs added.
  static void ThreewayMergeSections(const Pointers<TApplication>& applications, Nodes& nodes,
                                    TMergeConflict& parent);
  // Removes from all tables the ghosts that nothing uses any more.
  void RemoveUnusedGhosts();

  // The repair after a load, a merge or a paste: with logErrors the dashboard names and active filter
  // lists first; then invalid join and union items become ghosts named from the versions (base,
  // mine, theirs, then extraVersion; null ones skipped), made unique in their tables; join items
  // missing for public source attributes are made, taking the UID the pair had in a version (a merge
  // warning for those of keepUIDs); last, every table's viewer list loses the broken reference. With
  // logErrors each finding is an "Error: " log line.
  void FixSomeInvalidAttributeRefs(bool logErrors, std::set<TUID> keepUIDs, const Pointers<TApplication>& versions,
                                   TApplication* extraVersion);
  // Replaces every invalid item of the join tables (a join item whose source is gone, a second join
  // item of one original and path when asked, a union without valid sources, an item of the wrong
  // kind for its table) by a ghost named "Ghost" with its UID and a root node; the UIDs, in order.
  // A failure while replacing throws lu::AbandonChangesError "Fix references: " and the reason.
  std::vector<TUID> FixReferences(bool ghostDuplicateJoinItems);

  // Pending merge conflicts: the root of the last merge while anything of it is unresolved.
  bool hasConflicts() const { return MergeConflict != nullptr; }
  // The repair of a merged application after a merge or a resolution, with the three versions and
  // the application as it was before a resolution (none after a merge). Drops the merge conflict once
  // nothing is left in it, unless a resolution task of that root is still running.
  void FixIdAndNameClashes(const Pointers<TApplication>& versions, TApplication* extraVersion);
  // A merge warning with the text and no parent, for the caller to hand to a merge conflict.
  static std::unique_ptr<TMergeConflict> MakeMergeWarning(const std::string& text);
  // Adds the warning to the pending merge conflict; nothing without one.
  void RaiseMergeWarning(const std::string& text);
  // The clean-up of a merged application, and the reference check of any application. With a pending
  // merge conflict: what the merge kept of deleted objects is removed while nothing uses it, used
  // attributes stay visible, what stays is reported as restored, and the designer trees lose nodes of
  // objects that are gone. Always: the navigation shape is restored and every reference is checked;
  // with restoreMissing a missing object is restored from mine or theirs or replaced by a
  // placeholder. True when no reference was missing. The callback tracks nothing here.
  bool CheckRefsBasedOnMineTheirs(bool restoreMissing, const Pointers<TApplication>& versions,
                                  const TDependencyCallback& dependencyCallback);
  // Keeps a used attribute of the merge working: the source of a join or union item becomes public
  // again, a hidden item takes base's availability, and a join or union item whose source is gone
  // becomes a ghost. The UIDs that no longer count as kept go into releasedUIDs. False when nothing
  // applied to the item.
  bool KeepUsedAttributesPublic(TTableItem* item, const Pointers<TApplication>& versions,
                                std::set<TUID>& releasedUIDs);
  // Drops the entries of a dashboard's control list whose control was seen before in that dashboard,
  // and records the others as seen; each dropped entry is a merge warning naming the list.
  void RemoveDuplicateControls(const TDashboard& dashboard, std::vector<TControlRef>& list,
                               const std::string& listName, std::set<TUID>& seen);
  // --- Designer list items ---
  // The model object a designer list item names by its item UID; null when the item's kind does not
  // fit or nothing has that UID. Table items for glAttribute and glNonBaseAttribute, tables for
  // glTable, attribute groups for glAttributeGroup (the first table in order that has one); table
  // groups, navigation groups, dashboards and dashboard items for any kind.
  TTableItem* GetTableItemOfListItem(const TSmallGroupedListItem& item) const;
  TTable* GetTableOfListItem(const TSmallGroupedListItem& item) const;
  TTableGroup* GetTableGroupOfListItem(const TSmallGroupedListItem& item) const;
  TAttributeGroup* GetAttributeGroupOfListItem(const TSmallGroupedListItem& item) const;
  TNavInfoGroup* GetNavGroupOfListItem(const TSmallGroupedListItem& item) const;
  TDashboard* GetDashboardOfListItem(const TSmallGroupedListItem& item) const;
  TDashboardItem* GetDashboardItemOfListItem(const TSmallGroupedListItem& item, int32_t flag) const;
  // The first dashboard item with the UID over the dashboards in order; with flag 1 and none found,
  // the view item whose view has that UID. Else null.
  TDashboardItem* FindDashboardItem(const TUID& uid, int32_t flag) const;
  // The first view with the UID over the views of all view items; null when none.
  TView* FindViewByUID(const TUID& uid) const;

  // --- Designer item lists ---
  // The designer's table and attribute tree ("attrlist"): "getAllList" and the editing tasks on the
  // selected items; a task no handler knows fails with "Invalid URL parameters: ".
  std::string HandleItemListRequest(const TRequestParameters& params, TRequestUpdateSet& updates);
  // The designer's navigation tree ("navlist"): "getAllList" and the editing tasks on the selected
  // nodes. A task no handler knows fails with "Invalid URL parameters: " before anything changes.
  std::string HandleNavTreeRequest(const TRequestParameters& params, TRequestUpdateSet& updates);
  // Tried first by every designer list handler: the reply of a copy-buffer task, or the empty text
  // for tasks that are not its own.
  std::string HandleCutCopyPaste(const TRequestParameters& params, TRequestUpdateSet& updates) override;
  // The designer's drop of a list item ("sourceObj", dragged from "sourceStoreid") onto another
  // ("targetObj") with the task "DragOver", "DragAfter" or "DragBefore": moves or removes what was
  // dragged, or nothing when the drop means nothing. A drop that cannot be carried out fails with a
  // clear message before anything changes.
  void HandleDragDrop(const TRequestParameters& params, TRequestUpdateSet& updates);
  // What one selected tree item stands for: its table (never null once built), the table item and
  // attribute group it names (or null), and its node in the table's attribute tree, where new items go.
  struct TListItemContext {
    TTable* Table = nullptr;
    TTableItem* Item = nullptr;
    TAttributeGroup* Group = nullptr;
    TUID NodeId;
  };
  // Mode 0 keeps the item as found, mode 1 resolves it for its own table, mode 2 follows join
  // attributes back to the attribute they show. An item that names nothing gets the global table.
  TListItemContext GetListItemContext(const TSmallGroupedListItem& item, int32_t mode);
  // The designer's open or closed tree node, kept per user in the core's workspace storage under the
  // node's item UID. Without a core nothing is kept: every node reads open.
  void SetItemCollapsedState(const TSmallGroupedListItem& node, bool collapsed);
  bool GetItemCollapsedState(const TSmallGroupedListItem& node) const override;
  // Forgets the item's stored output in every collection of the data cache and de-initializes it; mode 1
  // first does the same for the temporary items it depends on. An item never initialized is only
  // de-initialized.
  void ReinitializeTableItem(TTableItem& item, int32_t mode);
  // Forgets the table's stored state in the data cache and clears its initialization state.
  void ReinitializeTable(TTable& table);

  // --- Favourite tests and the favourite mapping ---
  // Restores every favourite of the application in a test mode and lists what it refers to and the
  // application no longer has, each record naming the one favourite it was found in. With allUsers the
  // favourites of every user are tested without the value check, else the session's user's with it.
  // The application is left in the state of the last favourite restored.
  std::vector<TSnapshotUIDError> FavoritesTest(bool allUsers);
  // The designer's "FixUserFavorites" requests on the snapshot mapping by "subtask": "AddMap", "MapTo",
  // "Scan", "Export" and "Paste" (of the uploaded file); any other subtask only answers the mapping.
  // The upload is released on every path. Bad input ("Invalid UID.", "Invalid item.", "Outside map
  // index.", a "Paste" without a file) fails before the mapping changes.
  TWebResponse HandleFavoritesMapping(const TRequestParameters& params, TRequestUpdateSet& updates,
                                      std::unique_ptr<TStream> upload);
  // The text in the application's current language with the variables filled in; registers the
  // locale item with the callback.
  std::string Translate(const std::string& text, const TDependencyCallback& callback,
                        const TTranslationVariables& variables);

  // --- Designer stores ---
  // The store requests of the designer and the viewer ("groupedstore") by "storeid". Without developer
  // rights only "favorites" and "navlist" with "getAllList" are served ("Unauthorized designer
  // groupedstore query."); "conflictslist" drops the merge conflict once nothing is left in it.
  // A name no store has: "Unknown store.".
  std::string HandleStoreRequest(const TRequestParameters& params, TRequestUpdateSet& updates);
  // The "lazystore" stores, all of them for developers only: "nodeinfo" (which asks the writer) and
  // "AttrUVList". The task "setvars" adds ruSettings before anything can fail.
  std::string HandleGroupedStoreRequest(const TRequestParameters& params, TRequestUpdateSet& updates,
                                        THTMLwrite* writer);
  // "QueryStore": the values of a search-box control that match "value".
  std::string HandleQueryStoreRequest(const TRequestParameters& params);
  // The values store: the unique values of an attribute with their frequencies, sorted and paged.
  // "start" is held to 0..total, a negative "count" gives no value; "editorattr" with a "ContextData"
  // that is no braced UID text, or names no attribute, answers the empty text.
  std::string GetReplyAttrUVList(const TRequestParameters& params);
  // The values of the attribute the values store sorted by frequency last, in ascending frequency
  // order with their frequencies; it answers from them while the attribute keeps its UID, output hash
  // and record count, so that paging does not sort again.
  struct TAttrValuesOrder {
    TUID Attribute;
    THash128 OutputHash;
    int32_t Records = -1;
    std::vector<int32_t> Indexes;
    std::vector<int32_t> Frequencies;
  };
  TAttrValuesOrder AttrValuesOrder;

  // --- Merging attributes ---
  // The designer's merge of the selected attributes: without "HasConfirmation" the choices, with it
  // the merge of the chosen pair.
  std::string MergeAttributes(std::vector<TSmallGroupedListItem> selection, const TRequestParameters& params,
                              TRequestUpdateSet& updates);
  // The application as the workspace's branch last committed it: a new application on the same core,
  // read from the commit's copy of ApplicationPath. None outside a workspace, for a workspace never
  // committed and when the commit has no such file; reading errors propagate.
  std::unique_ptr<TApplication> LoadCommittedVersion();

  // --- Finding references and the issue list ---
  // Where an attribute (with what derives from it), a named colour, a text or the selected designer
  // items are used ("data" with the search options, else "items"): a JSON array of tree nodes, one
  // root per found item or text and below it the objects that lead to each use. Changes nothing. A
  // malformed "data", boolean option, UID or regular expression fails the request, as does a regular
  // expression too complex to match (with the regular-expression library's error).
  std::string FindReferences(const TRequestParameters& params);
  // Runs the stages of the scan and merges what it reports into Issues: an issue already listed is
  // not added again, and the list is sorted stably by severity, deprecations by their messages in
  // natural order. The writer, which may be null, goes to the scan. An issue of a type outside its
  // values fails with "Invalid enum value." and leaves the list unsorted. A cancelled scan merges
  // what it reported before and passes the cancellation on.
  void ScanForApplicationIssues(THTMLwrite* writer, TIssueScanStages stages);
  void ClearIssues() { Issues.clear(); }
  std::vector<TApplicationIssue> GetIssues() const { return Issues; }
  // The issues as a JSON array in list order; "[]" for none.
  std::string GetIssuesJSON() const;
  // The request "applicationissues": "stageScan" of one "stage" 0 to 4 (0 clears the list first),
  // answered {"stageCount": 5}, or "QuickScan", which replaces the list by the first stage's issues
  // and answers {}. Sets ruAttributeList and ruRerender before looking at the task; an unknown task
  // or a stage outside 0 to 4 fails and leaves the list as it was.
  TJSONObject HandleApplicationIssuesRequest(TJSONObject reply, const TRequestParameters& params,
                                             TRequestUpdateSet& updates, THTMLwrite* writer);
  // The staged scan that ScanForApplicationIssues runs; replaceable for tests.
  TApplicationIssueScanner IssueScanner = RunApplicationIssueScan;

  // --- Serialisable objects and data-file tables ---
  // The object behind a designer list item, read from its JSON text, as a visitable object over the
  // model object (which it does not own); none when no kind matches. Malformed JSON fails with the
  // reader's error, a malformed UID with "Invalid UID.".
  std::unique_ptr<ISerializeBase> GetSerializable(const std::string& text);
  // The rows, first match wins: a table item; any item naming a view; a table; an attribute group;
  // the settings; a dashboard; a dashboard item; the module list; a navigation group (any kind);
  // the colour manager. Else none.
  std::unique_ptr<ISerializeBase> GetSerializableOfListItem(const TSmallGroupedListItem& item);
  // The object in the front-end JSON form, with the version header; and the object read from such a
  // text (malformed JSON fails with the reader's error before anything is read; so does a text that
  // leaves out or changes the object's UID, "Unable to load <name>. Its UID cannot be changed").
  std::string SerializableToJson(ISerializeBase& object);
  void SerializableFromJson(ISerializeBase& object, const std::string& json);
  // A new data-file table at the root of the table tree whose source reads storedPath, relative to
  // the application's data folder. The client's file name only names the table (its base name without
  // folders and last extension, made unique) and, by its extension, picks the source: ".lun" native,
  // ".xls"/".xlsx" Excel, anything else text. The data is not loaded.
  TTable* AddTableForDataFile(const std::string& storedPath, const std::string& clientName);
  // Stores an upload that read delivers (a count of 0 ends it) under "uploads/" of the application's
  // data folder, in a file whose name the server chooses and that keeps only a plain extension of the
  // client's name, and adds its table. A text file's delimiter, quote and escape character are
  // detected from its start (a file that cannot be read as text, UTF-16 say, is refused). The file
  // appears complete or not at all; without a data folder the upload is refused.
  TTable* AddUploadedDataFile(const std::string& clientName, const std::function<int64_t(void*, uint64_t)>& read);
  // Reloads a data-set table's data through its load road (from the sources once its cache was
  // invalidated): {"success", "datacount", "elapsed"}, and with reinitialize the attributes of its new
  // columns; another table gives {}. In a session without developer diagnostics a failed load throws
  // the table's initialization error.
  static TJSONObject ReloadTableData(TTable& table, bool reinitialize);

  // Registers a callback for a watched UID; the returned handle unregisters it.
  int64_t RegisterUIDChangedCallback(const TUID& watched, TUIDChangedCallback callback);
  // Nothing for a handle that is not registered.
  void UnregisterUIDChangedCallback(int64_t handle);
  // Every table loses the entries of its viewer attribute list that name the broken reference; the
  // others keep their order.
  void RemoveBrokenReferenceEntries();
  // Runs the callback, which reloads or rebuilds the application's data, and then makes the first
  // dashboard of the navigation the active one when the active dashboard is gone. An opened
  // application's end-user state (its undo state) is captured before and put back after, as far as it
  // still fits. An empty callback is a broken invariant; an exception of the callback propagates.
  void ReloadKeepingState(const std::function<void()>& reload);

  // The system items of end-user state in the global table, made on first use and made again when
  // their table dropped them; each call reports the item's UID to the callback.
  TTableItemOverrideDateTime* GetTableItemOverrideDateTime(const TDependencyCallback& callback);
  // The moment the application treats as "now". A NaN or infinite moment is refused
  // (lu::exception "Invalid override date-time.") and leaves the item as it was.
  void SetOverrideDateTime(TDateTime moment);
  // --- User filters ---
  // Mode 0 adds: a selection filter to the SelectionFilters list (which is then de-initialised with
  // "Adding a user filter."), any other to UserFilters; an entry already listed changes nothing.
  // After an addition the active dashboard rebuilds its items' user-filter lists. Mode 1 removes (as
  // RemoveUserFilter); other modes do nothing.
  void AddUserFilter(TTableItemControl& control, int32_t mode = 0) override;
  // A listed selection filter goes back to its default selection and leaves the SelectionFilters
  // list ("Removing a user filter."); a control of UserFilters is reset and leaves that list.
  void RemoveUserFilter(TTableItemControl& control);
  // Every selection filter back to its default and out of its list ("Clearing user filters."), and
  // every table's record selection emptied; UserFilters stays as it is.
  void ClearUserFilters() override;
  // Hide and show only of the selection filters through user filters of the filtered kind; a process
  // filter's copy is inverted to hide, hiding passes range and period filters over, and so is a
  // selection filter no copy can be made of.
  void CopySelectionFiltersToUserFilters(bool hide) override;
  // A new user-filter control made from the description, named "UserControl_<type>_<attribute>" and
  // added to the attribute's table; none when the attribute does not exist. The kind: a process
  // filter for graph settings, the named kind for a ControlTypeName, else by the attribute's type (a
  // period filter for dates unless the kinds are restricted to 2, a range selector for numbers, a list
  // box below 50,000 unique values or a search box).
  TTableItemControl* CreateControlFromSettings(TUserFilterSettings settings, TDashboard* dashboard,
                                               const TDependencyCallback& callback, const TUID& newUID) override;
  // An existing control with an equal description, walking from the attribute over the joins it
  // reads, or (with create) a new one; none when there is none and none may be made.
  TTableItemControl* FindOrCreateControl(TUserFilterSettings settings, bool create, TDashboard* dashboard,
                                         const TDependencyCallback& callback) override;
  // FindOrCreateControl (creating in mode 0) and then AddUserFilter with the mode; a filtered control
  // already in a header filter list of the dashboard is returned as it is.
  TTableItemControl* AddUserFilterControl(TUserFilterSettings settings, int32_t mode, TDashboard* dashboard,
                                          const TDependencyCallback& callback) override;
  // The user filter of the control's description with another type, added or removed by the mode on
  // the active dashboard; a range copy keeps the control's discrete-values flag.
  TTableItemControl* DuplicateControl(TTableItemControl& control, TUserFilterType type, int32_t mode) override;
  // CreateSelectionFilter is declared with the model context's last members below.
  // The process filters of the case attribute's table, in index order, with that case, activity and
  // timestamp attribute and type; none when the case attribute does not exist. The selection filters
  // of process mining know it by another name; it keeps the name that the user filters, which define
  // it, give it.
  std::vector<TFilterProcess*> FindProcessFilters(const TUID& caseAttribute, const TUID& activityAttribute,
                                                  const TUID& timestampAttribute, TUserFilterType type) override;
  // ApplicationName, or else the project file's name without its folder and its last extension.
  std::string Name() const;
  // The item a restored snapshot means by uid: the first item of the snapshot mapping's replacements
  // for uid, then uid's own item, that exists and that accepted takes; none when none is taken.
  TTableItem* FindItemForRestore(const TUID& uid, const std::function<bool(TTableItem*)>& accepted,
                                 const TDependencyCallback& callback);
  // The controls of the end user's normal and filtered user filters (UID and an empty name), in the
  // order they were added.
  std::vector<TControlRef> UserFilters;

  // --- Opening and saving ---
  // Finds the project file (a path, or "app=" and a code through the core's project list), decides
  // the data folder for the configuration mode, reads the document, the date override, the
  // attribute cache and the tables. An overrideNow of 0 gives none.
  void OpenApplication(std::string path, std::string dataDir, TLoadData loadData, int32_t options,
                       TDateTime& overrideNow);
  void OpenApplicationFromPath(std::string path, TLoadData loadData, int32_t options, TDateTime& overrideNow);
  // Replaces FileName with the application in the container formatTag ("BXML" or "BPLN"), or with
  // the given document; refused when saving is not allowed or the file changed since it was read.
  // A disk without room for the new file is refused before anything is replaced.
  void SaveProjectFile(std::string formatTag, TBXMLDocumentPtr document);
  // In a workspace: saves the project file ("BPLN") and at most once a minute queues the attribute
  // cache for the file-job worker. False when saving is not allowed or failed (logged).
  bool AutoSave(TBXMLDocumentPtr document);
  // The same with the document in its binary form (TBXMLDocument::WriteToStream), as undo states keep it.
  bool AutoSaveBinaryForm(const std::vector<uint8_t>& binaryForm);
  // A snapshot of the data cache (the tables' records and the cached item outputs), positioned at
  // its start. Bit 0 of options computes every table and item first, so that all outputs go in.
  std::unique_ptr<TChunkedMemoryStream> SaveAttributeCacheToStream(int32_t options);
  // Opens the current data-cache file of the base path as the application's data cache; a file that
  // cannot be used is logged and is a miss. Sets AttrCacheSize and AttrCacheDate.
  void LoadAttributeCache(const std::string& basePath);
  // Writes and reads the application back into a second application; throws what either throws.
  void VerifySaveAndReload();
  // Merges the stored versions of the pending merge again and reloads from the result.
  void RedoMerge();
  // Receives the attribute cache jobs of AutoSave; the file-job worker unless replaced.
  std::function<void(std::string path, std::unique_ptr<TStream> stream)> AttrCacheJobSink;

  // --- System items of the global table ---
  // The initialized outputs of the system items, each reported to the callback.
  std::pair<TUID, int32_t> GetActiveDashboardItemRef(const TDependencyCallback& callback) override;
  TDateTime GetOverrideDateTime(const TDependencyCallback& callback);
  // Removes the user filter with that UID; nothing for a UID that names no control. A selection filter
  // takes the filtered user filter made from its settings along and empties every table's record
  // selection.
  void RemoveUserFilterByUID(const TUID& uid);
  // The controls that the selection-filter list names, in its order; UIDs that name no item or no
  // control are passed over. Unlike the list above, this one follows the system item.
  std::vector<TTableItemControl*> GetSelectionFilterControls(const TDependencyCallback& callback);
  // Each of those controls by UID with its output hash; a control listed twice keeps the later hash.
  std::unordered_map<TUID, THash128> GetSelectionFilterOutputHashes(const TDependencyCallback& callback);
  // The table of the active dashboard item's settings; none without an active dashboard, an active
  // item of the dashboard, settings or such a table.
  TTable* GetActiveDashboardItemTable(const TDependencyCallback& callback);
  // Those, then every cached item pointer of the tables' items and of the data set.
  std::vector<TCachedTableItemReferenceInvalidator> GetAllCachedTableItemReferences();
  // Forgets every cached pointer to an item with one of the UIDs; the next use looks it up again.
  void ResetCachedItemReferences(const std::set<TUID>& uids);
  void ResetCachedItemReferencesForUID(const TUID& uid);
  // Every control's selection back to its default, in table and index order; with removeUserFilters
  // the user filters are removed too. With "SelectUsingFilters" every table's selected and hidden
  // records are emptied, and the active dashboard's process graphs get their default sliders.
  void ResetAllControls(bool removeUserFilters);
  // The consistency check of the end-user states: revalidating the state of every control that is
  // changed from its default (and initializes without fatal errors) must not change that state;
  // a change is a broken invariant.
  void RevalidateEndUserStates();
  // The designer store "uniqueattrnames": [{"uid":...,"name":...},...] over all tables' items.
  std::string GetUniqueAttrNames();
  std::map<std::string, THash128> ListNameHashes;
  std::map<std::string, std::map<TUID, std::string>> ListNameCache;

  // --- Item actions ---
  TRequestState* RunningRequest() const override { return FRunningRequest; }
  void SetRunningRequest(TRequestState* request) override { FRunningRequest = request; }
  // Runs the action with that UID for the scope, logged as "Info: ExecuteAction: &action=...&name=
  // ...&dispname=<hex of the display name>&overlay=<clicked overlay>" and timed; its failed steps are
  // logged as warnings, and a switch to another dashboard as "Info: ActionViewChange: &internalname=".
  // False when the action did not run to its end, and with "Warning: Action not found." when no
  // action has the UID. Errors of the steps pass on; an action that its table cannot carry over throws
  // ActionUnavailableError.
  bool ExecuteAction(const TUID& actionUID, const TActionAndScope& scope, const TOverlay* overlay = nullptr) override;

  // --- Asked by the application issue scan ---
  bool ExchangeDocumentOpened(bool opened) override { return std::exchange(Opened, opened); }
  TExternalDataLoadStrategy ExchangeExternalDataLoading(TExternalDataLoadStrategy strategy) override {
    return std::exchange(ExternalDataLoadStrategy, strategy);
  }
  // A selection filter made from the value indexes the end user selected on a chart of the item
  // (lo to hi, hi + 1 with extend; continuous when selected on a continuous axis). An empty
  // selection is a broken invariant.
  TTableItemControl* CreateSelectionFilter(TDashboardItem* item, TTableItem* attribute,
                                           const std::vector<int32_t>& indexes, const TDependencyCallback& callback,
                                           bool extend, bool continuous) override;
  // Made on first use.
  IKivContext& KivContext() override;

  // --- Asked by the conversion of chart views ---
  void ScanObjectUses(ISerializeBase& object, const TOnUseCallback& callback) override;
  const std::vector<TControlRef>& UserFilterControls() const override { return UserFilters; }

  // --- Asked by the page export of process graphs ---
  std::vector<TTableItem*> FiltersAffectingItem(const TDashboard& dashboard, TDashboardItemSettings& settings,
                                                const TUID& colorAttributeUID,
                                                const TDependencyCallback& callback) override;
  // --- Asked by the render objects of dashboard items and the render writer ---
  TRenderSettings RenderSettings() const override;
  const std::unordered_map<TUID, TUIDColor>& CatalogueColors() const override;
  int32_t AddBackForwardState() override;
  bool RestoreBackForwardState(int32_t position) override;
  // --- Asked by the pictures of chart views ---
  std::vector<TTableItem*> FiltersAffectingView(const TDashboard& dashboard, TView& view, const TUID& colorAttributeUID,
                                                bool includeFilters, bool includeColors,
                                                const TDependencyCallback& callback) override;

  // --- Asked by the application checks ---
  void ScanApplicationUsesWith(TReplaceOptions options, const TOnUseCallback& callback) override;
  void VisitApplicationExpressions(const TOnExpressionVisit& visit) override;
  void ResetControlsToDefaults(bool removeUserFilters) override { ResetAllControls(removeUserFilters); }

  // --- Asked by the designer's view tasks ---
  void ShowSelectorInItemHeader(TDashboardItem& item, TTableItemControl& control) override;
  // --- Asked by the icons of chart views ---
  const TIcon* ValuePicture(TTableItem& item, int32_t valueIndex) override;
  TIcon* ActionPicture(const TUID& action, int32_t kind) override;

  // --- The navigation tree and the dashboard item store ---
  // "OpenAll" (open) or any other task (collapse) for every node below nodeId that has at least one
  // child without children; the root itself has no state. True when nodeId has no children.
  bool SetCollapsedStateOfAll(const TUID& nodeId, const std::string& task);
  // The designer's "dashboardItemList" store: "getAllList" lists every dashboard with its items; the
  // other tasks edit the items of the active dashboard.
  std::string GetReplyDashboardItemStore(const TRequestParameters& params, TRequestUpdateSet& updates);
  // Re-initialises what the native-chart renders of the item used.
  void ReinitializeNativeChartItems(const TDashboardItem& item);
  // Empties every attribute reference and expression of a control, data-source attribute, view, level
  // or overlay that its mode does not use, over the whole application.
  void DeleteUnusedReferences(const TDependencyCallback& callback);

  // --- New items ---
  // Takes a new table item into the table of the list item's context (mode as for
  // GetListItemContext); a table the item names itself wins, at the tree root. A ghost of the same
  // category under the list item's UID gives up its place, UID and availability to the item; a ghost of
  // another category stays ("Warning: Wrong ghost type to resurrect."). Otherwise the item gets a new
  // UID, is private when the settings ask so unless the table is global, and goes after the listed node
  // (into it for a group, at the root for a table). Initialized when the application is open.
  void AddNewItemToTable(std::unique_ptr<TTableItem> item, const TSmallGroupedListItem& listItem, int32_t mode);
  // "AddNewAttribute": the item of "data" (front-end JSON) added at "onitem", named after its display
  // name; {"newitem", "attrdata"}. A blank display name fails with "The display name can't be empty."
  // and malformed input with the reader's errors, before anything is added.
  std::string HandleNewItemRequest(const TRequestParameters& params);
  // A new chart's view: the given table (else the active dashboard item's, else the first or the global
  // table), a new UID, the quick-start application's first view with its colour, no GUI attribute but on
  // the last level, and the quick-start colours it refers to.
  void CreateViewForNewItem(TView& view, const TUID& tableUID);

 private:
  // SaveProjectFile and the autosaves with the container that write puts into the stream.
  void ReplaceProjectFile(const std::function<void(TStream& container)>& write);
  bool AutoSaveContainer(const std::function<void(TStream& container)>& write);
  // The parts of CheckRefsBasedOnMineTheirs.
  void MakeSourceAttributePublic(TTableItem& attribute);
  void RepairMergedTrees(const Pointers<TApplication>& versions);
  bool CheckAllReferences(bool restoreMissing, const Pointers<TApplication>& versions);
  void RestoreAttributeFromVersions(TTable* table, const TUID& uid, const Pointers<TApplication>& versions);
  void RestoreTable(const TUID& uid, const Pointers<TApplication>& versions);
  void RestoreColor(const TUID& uid, const Pointers<TApplication>& versions);

  struct TWatch {
    TUID Watched;
    TUIDChangedCallback Callback;
  };
  // The steps of FixSomeInvalidAttributeRefs.
  void FixDashboardNamesAndControlLists();
  void CreateMissingJoinItems(bool logErrors, const std::set<TUID>& keepUIDs,
                              const std::vector<TApplication*>& versionList);

  // A system item and the UID it was registered under: the pointer counts only while the data set
  // still gives that item for the UID, so an item that went away is never followed.
  struct TSystemItemLink {
    TTableItem* Item = nullptr;
    TUID UID;
  };
  template <class T>
  T* SystemItem(TSystemItemLink& link, const char* name, int32_t use, const TDependencyCallback& callback);
  // The selection-filter list's controls as GetSelectionFilterControls resolves them; an empty list
  // when its system item was not made or its table dropped it.
  std::vector<TTableItemControl*> ExistingSelectionFilterControls() const;
  std::vector<TTableItemControl*> ResolveSelectionFilterControls(const std::vector<TControlRef>& list) const;

  TCore* FCore;
  std::unique_ptr<TApplication> FQuickstartApplication;
  std::unique_ptr<TMultiDataSet> FMultiDataSet;
  std::unique_ptr<TNavInfo> FNavInfo;
  std::unique_ptr<TColorManager> FColorManager;
  std::map<int64_t, TWatch> FWatches;
  int64_t FNextHandle = 1;
  TSystemItemLink FOverrideDateTime;
  TSystemItemLink FActiveDashboardItem;
  TSystemItemLink FSelectionFilters;
  TSystemItemLink FLocale;
  std::unique_ptr<TApplicationKivContext> FKivContext;
};

}  // namespace DudizezAzevoz
