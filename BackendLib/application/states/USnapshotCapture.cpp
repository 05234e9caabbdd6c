// Capturing what the end user sees of the application into a snapshot.

#include "application/states/USnapshotCapture.h"

#include <algorithm>
#include <unordered_set>

#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/USnapshotFilter.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemEndUserState.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UTextLists.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "views/ULUSnapShot.h"
#include "views/UView.h"
#include "views/UViewSettings.h"

namespace DudizezAzevoz {

namespace {

// An empty record set, or one of a table that has not initialised, is kept as size 0: most tables of a
// history select nothing, and a full-size array of zeros would cost memory for each state.
// Every state of the history copies every table's sets, so the bytes are copied whole.
std::unique_ptr<TLUBitArray> CaptureRecords(const TTable& table, const TRecordSelection& records) {
  // The result is never null, even when nothing is selected, so the caller's list keeps one
  // element per table and a comparison can dereference each of them.
  auto bits = std::make_unique<TLUBitArray>();
  if (records.SelectedCount() == 0 || !table.Initialized()) return bits;
  bits->AssignPositive(records.Bits(), table.RecordRange().second);
  return bits;
}

}  // namespace

// Appends one entry for the control to the snapshot. A favourite always takes the values and also
// gets names and display texts; other types take the values only when the control's end user state
// holds something.
void CaptureSnapshotControl(TLUSnapShot& snapshot, TApplication& application, TTableItemControl& control,
                            bool onDashboard, bool favorite) {
  const TDependencyCallback& deps = snapshot.FDependencyCallback;
  // The entry starts from the control's own filter settings, and the assignments below are laid
  // over them.
  TSnapshotFilter entry(control.GetUserFilterSettings());
  // Null when the control's state is of another kind or absent, which is why each use below tests
  // it first.
  auto* state = dynamic_cast<TTableItemEndUserState*>(control.GetEndUserState(deps));
  if (const TTable* table = control.Table()) {
    entry.FilterTable.UID = table->UID();
    entry.FilterTable.Name = table->Name();
  }
  entry.IsOnCurrentDashboard = onDashboard;
  entry.FilterName.UID = control.UID();
  if (favorite) {
    entry.ValuesAreDefault = state != nullptr && state->IsAtDefault(deps);
    entry.FilterName.Name = control.ListName();
  }
  entry.FilterDisplayName = application.TranslateForEndUser(control.DisplayName(), deps);
  if (favorite) {
    RefreshAttributeRefName(application, entry.AttributeName);
    if (entry.GraphSettings) {
      RefreshAttributeRefName(application, entry.GraphSettings->EventLogSettings.Activity);
      RefreshAttributeRefName(application, entry.GraphSettings->EventLogSettings.Timestamp);
    }
  }
  // The flag tells two empty value lists apart. A history entry of a control without state has the
  // flag false and no values; one whose state is set but selects nothing has the flag true and no
  // values.
  const bool takeValues = favorite || (state != nullptr && state->HasState());
  entry.SelectedValuesHveBeenSet = takeValues;
  if (takeValues) entry.Values = control.GetSelectedValueTexts(StandardFormatSettings, deps);
  if (favorite) {
    // A favourite's display texts are not left empty: no values gives the control's own text for
    // all, or "< All >" when it has none, and values without display texts are shown as they are
    // stored.
    if (entry.Values.empty()) {
      const auto* multiple = dynamic_cast<const TFilterShowMultiple*>(&control);
      entry.DisplayableValues = {multiple != nullptr && !multiple->FCustomAllValue.empty()
                                     ? application.TranslateForEndUser(multiple->FCustomAllValue, deps)
                                     : std::string("< All >")};
    } else {
      entry.DisplayableValues = control.GetSelectedValueDisplayTexts(deps);
      if (entry.DisplayableValues.empty()) entry.DisplayableValues = entry.Values;
    }
  }
  // Entries keep the order of the calls, and TLUSnapShot::Differs pairs them by that order.
  snapshot.FiltersAndValues.push_back(std::move(entry));
}

namespace {

// Without a given list, the controls come from all tables, in table and attribute order. A given
// list is followed in its own order, and an empty one chooses nothing. UIDs that are not found or
// do not resolve to a control are skipped, while a repeated UID is chosen again.
std::vector<TTableItemControl*> ChosenControls(TApplication& application, const TDependencyCallback& deps,
                                               const std::optional<std::vector<TUID>>& given) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  std::vector<TTableItemControl*> chosen;
  if (given) {
    for (const TUID& uid : *given) {
      TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
      if (!item) continue;
      if (auto* control = dynamic_cast<TTableItemControl*>(item->ResolveForTable(0, item->Table())))
        chosen.push_back(control);
    }
    return chosen;
  }
  // A user filter the end user removed stays in its table for reuse; only the ones in use are state.
  std::unordered_set<TUID> userFilters;
  // In use means listed among the application's user filters or returned as a selection filter
  // control; the set merges a UID that comes from both.
  for (const TControlRef& ref : application.UserFilters) userFilters.insert(ref.UID);
  for (TTableItemControl* control : application.GetSelectionFilterControls(deps))
    userFilters.insert(control->UID());
  for (TTable* table : dataSet.GetTables())
    for (TTableItem* item : table->GetAttributes()) {
      auto* control = dynamic_cast<TTableItemControl*>(item);
      if (!control) continue;
      // Controls marked taNone are chosen whether in use or not; the others need their UID in the
      // set.
      if (control->TempAttributeFor == taNone || userFilters.contains(control->UID())) chosen.push_back(control);
    }
  return chosen;
}

}  // namespace

// Builds a new snapshot owned by the caller. The type decides what goes in: favourites get the
// version and full filter entries, back/forward and undo get the record sets, and undo alone gets
// locale and date. The dashboard part is common to all types.
std::unique_ptr<TLUSnapShot> TLUSnapShot::CaptureFromApplication(TSnapshotType type, TApplication* application,
                                                                 const std::optional<std::vector<TUID>>& controls) {
  LU_ASSERT(application != nullptr);
  auto snapshot = std::make_unique<TLUSnapShot>(type);
  // A reference into the snapshot itself; it stays valid because the snapshot lives on the heap
  // and does not move while it is filled.
  const TDependencyCallback& deps = snapshot->FDependencyCallback;
  if (type == stFavorite && application->Core() != nullptr)
    snapshot->ProjectVersionNumber = application->Core()->DescribeApplicationVersion();
  // Both lists get one element per table in the same loop, so index i means the same table in
  // each. With three tables and a selection only in the second, DrSelection holds an empty set, a
  // filled one and an empty one.
  if (type == stBackForward || type == stUndoRedo) {
    for (TTable* table : application->MultiDataSet().GetTables()) {
      snapshot->DrSelection.push_back(CaptureRecords(*table, table->FSelectedRecords));
      snapshot->DrFiltered.push_back(CaptureRecords(*table, table->FHiddenRecords));
    }
  }
  TNavInfo& navigation = application->NavInfo();
  // With no active dashboard, this whole block is skipped, and no filter entries are captured even
  // when controls were given.
  if (TDashboard* dashboard = navigation.FDashboards.ActiveDashboard) {
    for (const TUID& uid : dashboard->GetVisibleItemUIDs()) snapshot->VisibleDashels.insert(uid);
    snapshot->ActiveDashel.UID = application->GetActiveDashboardItemRef(deps).first;
    snapshot->DashboardRef.UID = dashboard->UID();
    snapshot->DashboardName = JoinWithDashes(navigation.GetItemPathParts(dashboard->UID(), false, deps));
    // Views and process graphs each add settings to their own list, tied to the item by its UID.
    // Items of other kinds add none, but their collapsed state is still recorded below.
    for (const std::unique_ptr<TDashboardItem>& item : dashboard->Dashels) {
      if (const auto* view = dynamic_cast<const TDashboardItemView*>(item.get())) {
        TSnapshotViewportSettings& viewport = snapshot->ViewportSettingsList.emplace_back();
        viewport.DashelRef.UID = view->UID();
        viewport.ViewInternalName.UID = view->FView->UID();
        viewport.SortOverlayName = view->FView->Settings.SortOverlayName;
        viewport.SortOverlayDirAsc = view->FView->Settings.SortOverlayDirIsAsc;
      } else if (const auto* graph = dynamic_cast<const TDashboardItemProcessGraph*>(item.get())) {
        TSnapshotProcessGraphSettings& settings = snapshot->ProcessGraphSettingsList.emplace_back();
        const TProcessGraphEndUserSettings& state = graph->Settings->SliderState;
        // Filled by position, so the order here must follow that of the members in SliderState.
        settings.SliderState = {state.ActivityFreqPercentage, state.EdgeFreqPercentage,
                                state.AnimationsStartAtSameTime, state.AnimationDuration,
                                state.EdgeMetricType, state.ComplexitySliderPercentage,
                                state.ComplexitySliderAuto};
        settings.DashelRef.UID = graph->UID();
      }
      if (item->IsCollapsed()) snapshot->CollapsedDashboardItems.insert(item->UID());
    }
    // Collected once before the loop, so that each control needs only a lookup. A chosen control
    // that is not on the active dashboard is still captured, with IsOnCurrentDashboard false.
    std::unordered_set<TUID> onDashboard;
    for (const TControlRef& ref : dashboard->GetFilterUIDs(false, deps, false)) onDashboard.insert(ref.UID);
    for (TTableItemControl* control : ChosenControls(*application, deps, controls))
      CaptureSnapshotControl(*snapshot, *application, *control, onDashboard.contains(control->UID()),
                             type == stFavorite);
  }
  // Stands outside the dashboard block, so an undo state records locale and date even when no
  // dashboard is active.
  if (type == stUndoRedo) {
    // A locale item without input has no language chosen.
    if (TTableItemLocale* locale = application->GetTableItemLocale(deps); locale && locale->Input().has_value())
      snapshot->LocaleString = locale->TypedInitializedOutput()->Language;
    // An application that never had its "now" set has no moment to read.
    if (application->GetTableItemOverrideDateTime(deps)->Input().has_value())
      snapshot->OverideDateTime = application->GetOverrideDateTime(deps).Val();
  }
  return snapshot;
}

}  // namespace DudizezAzevoz
