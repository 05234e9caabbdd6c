#pragma once

#include "UDateTime.h"
#include "application/UApplicationSettings.h"
#include "lu/enums.h"
#include "merge/UMergeTypes.h"
#include "service/URequestUpdate.h"
#include "settings/UDisplaySettings.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"
#include "uid/UUIDAndName.h"
#include "views/USnapshotUIDError.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TApplicationMergeConflict;
class TBXMLNode;
class TColorManager;
class TCore;
class TDataCache;
class TEndUserStateFilterList;
class TMultiDataSet;
class TLoadSave;
class TStream;
class TNavInfo;
class TTableItem;
class TTableItemActiveDashboardItem;
class TTableItemControl;
class TTableItemLocale;
class TTableItemOverrideDateTime;
class TView;
struct TDependencyCallback;
struct TLoadSaveContext;
struct TUIDColor;
struct Nodes;

LU_ENUM(TExternalDataLoadStrategy, edlsAllow, edlsSkip, edlsDisallow)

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

// The entries that favourites' missing items are mapped through, by the UID of the missing item.
using TSnapshotMapping = std::map<TUID, TSnapshotUIDError>;

// The last-modification time of a file in UTC, the one clock the application's FileDate is kept in;
// 0 when the path names no existing file.
TDateTime ProjectFileDate(const std::string& path);

// The open application: its tables, whether it has finished opening, its settings, and the callbacks
// that watch UIDs for changes.
class TApplication {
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
  // The action steps run for the current request; the web layer resets it per request.
  int32_t ActionStepCount = 0;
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
  // The session may see developer diagnostics: tables keep their initialization errors instead of failing.
  bool DeveloperSession = false;
  // End users may add filters to the charts of this application.
  bool AllowUserFilters = true;
  // Stored states and outputs of items, tried before an item computes; none until one is attached.
  std::unique_ptr<TDataCache> DataCache;
  // The designer's stored collapsed state of tree items by the item's UID text; the workspace
  // storage fills it once the core keeps one.
  std::map<std::string, std::string> ItemCollapsedState;
  // The renderer merges the nodes of a chart's deepest level, and selections are drawn on a level above it.
  bool MergeDeepestLevelNodes = true;
  // Shown instead of a chart that has nothing to show when its view names no message of its own.
  std::string DefaultNoTilesMessage;
  // The "AttributeMapping" of the document's "CompatMapping" section: names that attributes had in
  // an earlier file version, with the UIDs of the attributes they name now; exports that keep the
  // old column names read it.
  std::map<std::string, TUID> CompatAttributeMapping;
  // The application-wide filter controls by UID, in order; reading them from the document is not built yet.
  std::vector<TUID> FilterList;

  // An empty application; the core may be none.
  explicit TApplication(TCore* core);
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  virtual ~TApplication();

  TCore* Core() const { return FCore; }
  TMultiDataSet& MultiDataSet() const { return *FMultiDataSet; }
  // The dashboards, the current one and its active element.
  TNavInfo& NavInfo() const { return *FNavInfo; }
  // The catalogue of named colours that the colour references of the model resolve through.
  TColorManager& ColorManager() const { return *FColorManager; }

  // Reads or writes the application's sections under the document's root element, in their order; which
  // sections a pass visits depends on its context. Loading checks the version first ("<name>: The charts
  // you are using were constructed with a newer version of the platform." and the two messages for old
  // documents), refuses a document without "LumoraMultiDataset80" ("Invalid application, maybe too
  // old?") and converts older documents. Loading never adds to the document it reads.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // Refuses a document whose major version this build cannot load; nothing is read before.
  void CheckApplicationVersion(const TLoadSave& ToFrom) const;
  // A new document "LumoraProjectFile" with the version header and the application, written with the
  // context attached when one is given.
  TBXMLDocumentPtr WriteApplicationDocument(TLoadSaveContext* context);
  // The container ("BXML" or "BPLN") of the given document, or of a new one written for this call when
  // the handle is empty.
  void WriteProjectDocument(TStream& stream, const std::string& tag, TBXMLDocumentPtr document);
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
  // Mode 0 empties the application; mode 1 keeps the file name (used before reading a document into
  // the same object). Settings, modules, UID history, build versions, snapshot mapping, compatibility
  // maps and the merge conflict stay: reading a document replaces them.
  void Clear(int32_t mode);
  // A cleared application with the content of a new one: default settings and display settings, the
  // global table and one dashboard "New dashboard" with a chart "New chart" in a new menu and tab.
  void InitNewApplication();
  // Adds every colour that the colour manager does not know by UID, in the group "Predefined colors".
  void EnsureColors(std::vector<TUIDColor> colors);
  // The cached system items are looked up again on their next use.
  void ForgetCachedItems();
  // The quick-start application (views, navigation, colours and settings; no tables), read on first use:
  // in a workspace from its resources folder's "Quickstart.lup" when that file has content, else from the
  // program's built-in resource of that name. Kept until Clear. Reading errors propagate.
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

  // Pending merge conflicts: the root of the last merge while anything of it is unresolved.
  bool hasConflicts() const { return MergeConflict != nullptr; }
  // The repair of a merged application after a merge or a resolution, with the three versions and
  // the application as it was before a resolution (none after a merge). Drops the merge conflict once
  // nothing is left in it, unless a resolution task of that root is still running.
  void FixIdAndNameClashes(const Pointers<TApplication>& versions, TApplication* extraVersion);
  // The designer's store requests by "storeid"; "conflictslist" resolves merge conflicts (the
  // application must have them) and drops the root once it is empty. Other stores: "Unknown store.".
  std::string HandleStoreRequest(const TRequestParameters& params, TRequestUpdateSet& updates);

  // Registers a callback for a watched UID; the returned handle unregisters it.
  int64_t RegisterUIDChangedCallback(const TUID& watched, TUIDChangedCallback callback);
  // Nothing for a handle that is not registered.
  void UnregisterUIDChangedCallback(int64_t handle);
  // Calls every callback that watches the UID, in registration order. Callbacks may register and
  // unregister others; those registered during the call are not called.
  void NotifyUIDChanged(const TUID& uid);
  void NotifyUIDsChanged(const std::set<TUID>& uids);
  // Whether the stored state of the item reads true ("1" or "true", any letter case).
  bool IsItemCollapsed(const TUID& itemId) const;
  // Every table loses its node-information columns that refer to the broken reference.
  void DropBrokenNodeInfoColumns();
  // Every table loses the entries of its viewer attribute list that name the broken reference; the
  // others keep their order.
  void RemoveBrokenReferenceEntries();
  // Runs the callback, which reloads or rebuilds the application's data, and then makes the first
  // dashboard of the navigation the active one when the active dashboard is gone. An empty callback is
  // a broken invariant; an exception of the callback propagates.
  void ReloadKeepingState(const std::function<void()>& reload);
  // The controls of the end user's selection filters, in their order; not owned.
  const std::vector<TTableItemControl*>& GetSelectionFilterControls() const { return FSelectionFilterControls; }
  void SetSelectionFilterControls(std::vector<TTableItemControl*> controls) {
    FSelectionFilterControls = std::move(controls);
  }

  // The system items of end-user state in the global table, made on first use and made again when
  // their table dropped them; each call reports the item's UID to the callback.
  TTableItemOverrideDateTime* GetTableItemOverrideDateTime(const TDependencyCallback& callback);
  TTableItemActiveDashboardItem* GetTableItemActiveDashboardItem(const TDependencyCallback& callback);
  TEndUserStateFilterList* GetTableItemSelectionFilters(const TDependencyCallback& callback);
  TTableItemLocale* GetTableItemLocale(const TDependencyCallback& callback);
  // The moment the application treats as "now". A NaN or infinite moment is refused
  // (lu::exception "Invalid override date-time.") and leaves the item as it was.
  void SetOverrideDateTime(TDateTime moment);
  // The end user's selection filters: a control already listed is not added again, and only a
  // change de-initializes the list.
  void AddUserFilter(const TTableItemControl& control);
  void RemoveUserFilter(const TTableItemControl& control);
  void ClearUserFilters();
  // Every table's filter attribute follows the table's filtering controls.
  void UpdateFilterAttributes();

 private:
  struct TWatch {
    TUID Watched;
    TUIDChangedCallback Callback;
  };
  // A system item and the UID it was registered under: the pointer counts only while the data set
  // still gives that item for the UID, so an item that went away is never followed.
  struct TSystemItemLink {
    TTableItem* Item = nullptr;
    TUID UID;
  };
  template <class T>
  T* SystemItem(TSystemItemLink& link, const char* name, int32_t use, const TDependencyCallback& callback);

  TCore* FCore;
  std::unique_ptr<TApplication> FQuickstartApplication;
  std::unique_ptr<TMultiDataSet> FMultiDataSet;
  std::unique_ptr<TNavInfo> FNavInfo;
  std::unique_ptr<TColorManager> FColorManager;
  std::map<int64_t, TWatch> FWatches;
  int64_t FNextHandle = 1;
  std::vector<TTableItemControl*> FSelectionFilterControls;
  TSystemItemLink FOverrideDateTime;
  TSystemItemLink FActiveDashboardItem;
  TSystemItemLink FSelectionFilters;
  TSystemItemLink FLocale;
};

}  // namespace DudizezAzevoz
