#pragma once

// What requests and action steps change in the model: the end user's filters, the actions, the
// back-and-forward history, the re-pointing of references and the switches that the application
// issue scan sets for its run. The application implements it and a table hands it out
// (TTable::ModelEditor).

#include "UEnumerations.h"
#include "lu/enums.h"
#include "model/ULoadSaveContext.h"
#include "model/URenderSettings.h"
#include "model/UUIDColor.h"
#include "service/URequestUpdate.h"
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

class TDashboard;
class TDashboardItem;
class TTable;
class TTableItem;
class TTableItemControl;
class TOverlay;
struct TDependencyCallback;
struct TActionAndScope;
struct TUserFilterSettings;

class IModelEditor {
 public:
  // Drops every filter the end user added; the tables' filter attributes follow.
  virtual void ClearUserFilters() = 0;
  // Hide (or, with hide false, show only) through the filter controls: each selection filter gets a
  // filtered copy among the user filters, with its values (to hide, the values it does not select;
  // range and period filters are left alone), then ClearUserFilters.
  virtual void CopySelectionFiltersToUserFilters(bool hide) = 0;
  // Re-points every stored reference of the item whose UID the mapping holds.
  virtual void ReplaceItemUIDs(TTableItem& item, const std::map<TUID, TUID>& mapping) = 0;
  // The same for the table's own settings and its items.
  virtual void ReplaceTableUIDs(TTable& table, const std::map<TUID, TUID>& mapping) = 0;
  // Re-points every stored reference of the whole application whose UID the mapping holds, with the
  // options of the replacement.
  virtual void ReplaceApplicationUIDs(const std::map<TUID, TUID>& mapping, TReplaceOptions options) = 0;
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
  // Runs the action with that UID for the scope; false when it did not run to its end.
  virtual bool ExecuteAction(const TUID& actionUID, const TActionAndScope& scope, const TOverlay* overlay) = 0;
  // Captures what the dashboards show into the back-and-forward history; the history's current
  // position afterwards (an equal state adds nothing).
  virtual int32_t AddBackForwardState() = 0;
  // Makes the position the history's current one and restores the state kept there; false, nothing
  // restored, when the history no longer (or not yet) keeps it. Problems of the restore are dropped.
  virtual bool RestoreBackForwardState(int32_t position) = 0;
  // A selection filter of the item over the attribute's value indexes (an empty list is a broken
  // invariant); extend takes in the value after the last, continuous marks a selection on a value axis.
  virtual TTableItemControl* CreateSelectionFilter(TDashboardItem* item, TTableItem* attribute,
                                                   const std::vector<int32_t>& indexes,
                                                   const TDependencyCallback& callback, bool extend,
                                                   bool continuous) = 0;
  // Every control's selection back to its default; with removeUserFilters the user filters go too.
  virtual void ResetControlsToDefaults(bool removeUserFilters) = 0;
  // Sets whether the application document counts as read (while it does not, no table may be
  // initialized) and gives back the value before, so that a scoped change restores it.
  virtual bool ExchangeDocumentOpened(bool opened) = 0;
  // Sets how tables may load external data and gives back the strategy before.
  virtual TExternalDataLoadStrategy ExchangeExternalDataLoading(TExternalDataLoadStrategy strategy) = 0;

  // --- Asked by the designer's view tasks ---
  // The reply of a copy-buffer task, or the empty text for tasks that are not its own.
  virtual std::string HandleCutCopyPaste(const TRequestParameters& params, TRequestUpdateSet& updates) = 0;
  // When the control is an attribute selector that the item's dashboard does not show yet, the item's
  // header shows it; other controls, and items outside a dashboard, are left alone.
  virtual void ShowSelectorInItemHeader(TDashboardItem& item, TTableItemControl& control) = 0;

 protected:
  IModelEditor() = default;
  IModelEditor(const IModelEditor&) = default;
  IModelEditor& operator=(const IModelEditor&) = default;
  ~IModelEditor() = default;
};

}  // namespace DudizezAzevoz
