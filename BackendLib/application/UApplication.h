#pragma once

#include "UDateTime.h"
#include "lu/enums.h"
#include "settings/UDisplaySettings.h"
#include "uid/UUID.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TBXMLNode;
class TColorManager;
class TCore;
class TDataCache;
class TEndUserStateFilterList;
class TMultiDataSet;
class TLoadSave;
class TNavInfo;
class TTableItem;
class TTableItemActiveDashboardItem;
class TTableItemControl;
class TTableItemLocale;
class TTableItemOverrideDateTime;
struct TDependencyCallback;

LU_ENUM(TExternalDataLoadStrategy, edlsAllow, edlsSkip, edlsDisallow)

// Called with the UID that changed.
using TUIDChangedCallback = std::function<void(const TUID&)>;

// The application's settings that the computations of its items read.
struct TApplicationSettings {
  // An expression attribute that cannot compute shows its error text as its one value.
  bool ShowExpressionError = false;
};

// The open application: its tables, whether it has finished opening, its settings, and the callbacks
// that watch UIDs for changes.
class TApplication {
 public:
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
  // old column names read it. Reading the section from the document is not built yet.
  std::map<std::string, TUID> CompatAttributeMapping;
  // The application-wide filter controls by UID, in order; reading them from the document is not built yet.
  std::vector<TUID> FilterList;

  // An empty application; the core may be none.
  explicit TApplication(TCore* core);
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;
  ~TApplication();

  TCore* Core() const { return FCore; }
  TMultiDataSet& MultiDataSet() const { return *FMultiDataSet; }
  // The dashboards, the current one and its active element.
  TNavInfo& NavInfo() const { return *FNavInfo; }
  // The catalogue of named colours that the colour references of the model resolve through.
  TColorManager& ColorManager() const { return *FColorManager; }

  // Reads or writes the application under the document's root element. So far the document holds the
  // data set ("LumoraMultiDataset80") alone; a document without it is refused.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // Removes from all tables the ghosts that nothing uses any more.
  void RemoveUnusedGhosts();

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
