// Putting a captured dashboard state back into the application, as far as it still fits, and listing
// what did not.

#include <algorithm>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "UAssert.h"
#include "SysUtils.h"
#include "application/document/UApplication.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterRange.h"
#include "controls/USnapshotFilter.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "log/ULogging.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "service/UProgressIndicator.h"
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

using TItemPredicate = std::function<bool(TTableItem*)>;

TTableItemControl* ResolvedControl(TTableItem* item) {
  TTableItem* resolved = item != nullptr ? item->ResolveForTable(0, nullptr) : nullptr;
  return resolved != nullptr ? resolved->AsControl() : nullptr;
}

TTableItemControl* ControlWithUID(TApplication& application, const TUID& uid) {
  return ResolvedControl(application.MultiDataSet().GetAttributeByUIDNoCreate(uid));
}

bool SameKey(const TControlRef& a, const TControlRef& b) { return a.UID == b.UID && a.Name == b.Name; }

// What CreateControlFromSettings takes as given: a stored favourite may describe anything.
bool UserFilterCanBeMade(const TUserFilterSettings& settings) {
  if (settings.GraphSettings.has_value())
    return settings.ControlTypeName == std::optional<std::string>("LUProcessFilter") &&
           settings.AttributeName.UID == settings.GraphSettings->EventLogSettings.CaseId.UID;
  return settings.ControlTypeName != std::optional<std::string>("LUProcessFilter");
}

bool IsOldId(const TUID& uid) { return uid == TUID::UnconvertedOldId() || uid == TUID(1, 1); }

std::string Lowered(const std::string& text) {
  std::string lowered = text;
  std::ranges::transform(lowered, lowered.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return lowered;
}

// The texts of wanted that present lacks, in wanted's order, repeats kept.
std::vector<std::string> Missing(const std::vector<std::string>& wanted, const std::vector<std::string>& present) {
  std::vector<std::string> missing;
  for (const std::string& text : wanted)
    if (std::ranges::find(present, text) == present.end()) missing.push_back(text);
  return missing;
}

// Puts the stored bits into the record set; records the table no longer has are dropped.
void RestoreRecords(TTable& table, TRecordSelection& records, const TLUBitArray& stored) {
  if (stored.Size() == 0) {
    if (table.Initialized())
      records.ResetToTable();
    else
      records.Clear();
    return;
  }
  records.ResetToTable();
  const int32_t end = std::min(stored.PositiveSize(), records.Size());
  const auto& bytes = stored.Bits();
  for (int32_t byte = 0; byte * 8 < end; ++byte) {
    // Most of a history's records are not selected: whole empty bytes are passed over.
    if (bytes[static_cast<size_t>(byte)] == 0) continue;
    for (int32_t record = byte * 8; record < std::min(end, byte * 8 + 8); ++record)
      if (stored[record]) records.Select(record);
  }
}

// One restore's working state: the snapshot's entries are converted on copies, so that the snapshot
// restores the same way every time.
class TRestorer {
 public:
  TRestorer(const TLUSnapShot& snapshot, TApplication& application, TRestoreFavoriteMode mode)
      : Snapshot(snapshot), Application(application), Mode(mode), Deps(snapshot.FDependencyCallback) {}

  TSnapshotErrors Run();

 private:
  const TLUSnapShot& Snapshot;
  TApplication& Application;
  const TRestoreFavoriteMode Mode;
  const TDependencyCallback& Deps;
  TDashboard* Dashboard = nullptr;
  TSnapshotErrors Result;
  // The entries to apply by control key, in the order they were first met.
  std::vector<std::pair<TControlRef, TSnapshotFilter>> Apply;

  // The items that the dashboard's filter lists name. An entry left behind by a removed control names
  // nothing: the captured filter then needs a user filter in its place, as any the dashboard lacks. (The
  // built-in favourites suite restores the values of such a filter through that user filter.)
  std::unordered_set<TUID> DashboardFilterUIDs() const {
    std::unordered_set<TUID> uids;
    for (const TControlRef& ref : Dashboard->GetFilterUIDs(false, Deps, false))
      if (Application.MultiDataSet().GetAttributeByUIDNoCreate(ref.UID) != nullptr) uids.insert(ref.UID);
    return uids;
  }
  TItemPredicate OnDashboard() const {
    return [this](TTableItem* item) { return DashboardFilterUIDs().contains(item->UID()); };
  }
  static TItemPredicate Any() {
    return [](TTableItem*) { return true; };
  }
  TTableItem* Find(const TUID& uid, const TItemPredicate& accepted) {
    return Application.FindItemForRestore(uid, accepted, Deps);
  }
  TTableItemControl* FindControlOnDashboard(const TUID& uid) { return ResolvedControl(Find(uid, OnDashboard())); }

  TSnapshotUIDError& AddError(TFavoriteErrorType type, const TUID& uid, const std::string& name,
                              const std::string& displayName, const std::string& message) {
    TSnapshotUIDError& error = Result.Errors.emplace_back();
    error.type = type;
    error.UID = uid;
    error.Name = name;
    error.DisplayName = displayName;
    error.Message = message;
    return error;
  }
  // An error that carries the entry's values. The viewer lists what the user loses by the values shown
  // to them; an entry without display texts shows its standard texts instead.
  TSnapshotUIDError& AddValuesError(TFavoriteErrorType type, const TUID& uid, const std::string& name,
                                    const TSnapshotFilter& entry, const std::string& message) {
    TSnapshotUIDError& error = AddError(type, uid, name, entry.FilterDisplayName, message);
    error.FValues = entry.Values;
    error.FUserDisplayableValues = entry.DisplayableValues.empty() ? entry.Values : entry.DisplayableValues;
    return error;
  }
  void SetApply(const TControlRef& key, const TSnapshotFilter& entry) {
    for (auto& [known, value] : Apply)
      if (SameKey(known, key)) {
        value = entry;
        return;
      }
    Apply.emplace_back(key, entry);
  }

  TDashboard* FindDashboard() const;
  void RestoreItems();
  void RestoreRecordBits();
  void RestoreViewsAndGraphs();
  void RemoveUserFilters();
  void CollectFavoriteFilters();
  TTableItemControl* UserFilterFor(TSnapshotFilter& entry, const TControlRef& control, bool oldId);
  void CollectBackForwardFilters();
  void ConvertOldFavorite();
  void ApplyValues();
  void ApplyEntry(TTableItemControl& control, const TSnapshotFilter& entry);
  void CheckValues();
  TSnapshotErrors RunSteps();
};

TDashboard* TRestorer::FindDashboard() const {
  const TSetOfDashboards& dashboards = Application.NavInfo().FDashboards;
  if (TDashboard* dashboard = dashboards.Dashboards.Find(Snapshot.DashboardRef.UID)) return dashboard;
  const auto mapped = Application.SnapshotMapping.find(Snapshot.DashboardRef.UID);
  if (mapped == Application.SnapshotMapping.end() || mapped->second.type != fetDashboardMissing) return nullptr;
  for (const TUID& uid : mapped->second.MapTo)
    if (TDashboard* dashboard = dashboards.Dashboards.Find(uid)) return dashboard;
  return nullptr;
}

void TRestorer::RestoreItems() {
  for (const TUID& uid : Snapshot.VisibleDashels)
    if (const TDashboardItem* item = Dashboard->FindDashboardItem(uid)) Dashboard->MakeItemVisible(*item);
  for (const std::unique_ptr<TDashboardItem>& item : Dashboard->Dashels)
    if (item->IsCollapsed() != Snapshot.CollapsedDashboardItems.contains(item->UID())) item->ToggleCollapsed();
  if (!Snapshot.ActiveDashel.UID.empty()) Application.NavInfo().SetActiveDashboardItem(Snapshot.ActiveDashel.UID);
}

void TRestorer::RestoreRecordBits() {
  const std::vector<TTable*> tables = Application.MultiDataSet().GetTables();
  if (Snapshot.DrSelection.size() == tables.size() && Snapshot.DrFiltered.size() == tables.size()) {
    for (size_t i = 0; i < tables.size(); ++i) {
      RestoreRecords(*tables[i], tables[i]->FSelectedRecords, *Snapshot.DrSelection[i]);
      RestoreRecords(*tables[i], tables[i]->FHiddenRecords, *Snapshot.DrFiltered[i]);
    }
    return;
  }
  const bool none = Snapshot.DrSelection.empty() && Snapshot.DrFiltered.empty();
  AddError(none ? fetFavoriteTooOld : fetTableCountMismatch, Snapshot.DashboardRef.UID, Snapshot.DashboardRef.Name,
           Snapshot.DashboardName,
           none ? "Your favorite seems to be old and doesn't contain selected/filtered records information."
                : "The number of tables does not match the number in the favorites.");
}

void TRestorer::RestoreViewsAndGraphs() {
  const std::vector<TView*> views = Dashboard->GetViewItems();
  for (const TSnapshotViewportSettings& viewport : Snapshot.ViewportSettingsList) {
    const auto view = std::ranges::find_if(views, [&](const TView* v) { return v->UID() == viewport.ViewInternalName.UID; });
    if (view == views.end()) continue;
    (*view)->Settings.SortOverlayName = viewport.SortOverlayName;
    (*view)->Settings.SortOverlayDirIsAsc = viewport.SortOverlayDirAsc;
  }
  for (const TSnapshotProcessGraphSettings& stored : Snapshot.ProcessGraphSettingsList)
    for (const std::unique_ptr<TDashboardItem>& item : Dashboard->Dashels) {
      auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(item.get());
      if (graph == nullptr || graph->UID() != stored.DashelRef.UID) continue;
      TProcessGraphEndUserSettings& state = graph->Settings->SliderState;
      const TProcessGraphSliderState& slider = stored.SliderState;
      state.ActivityFreqPercentage = slider.ActivityFreqPercentage;
      state.EdgeFreqPercentage = slider.EdgeFreqPercentage;
      state.AnimationsStartAtSameTime = slider.AnimationsStartAtSameTime;
      state.AnimationDuration = slider.AnimationDuration;
      state.EdgeMetricType = slider.EdgeMetricType;
      state.ComplexitySliderPercentage = slider.ComplexitySliderPercentage;
      state.ComplexitySliderAuto = slider.ComplexitySliderAuto;
      break;
    }
}

void TRestorer::RemoveUserFilters() {
  const std::vector<TControlRef> userFilters = Application.UserFilters;
  for (const TControlRef& ref : userFilters) Application.RemoveUserFilterByUID(ref.UID);
  std::vector<TUID> selection;
  for (const TTableItemControl* control : Application.GetSelectionFilterControls(Deps))
    selection.push_back(control->UID());
  for (const TUID& uid : selection) Application.RemoveUserFilterByUID(uid);
}

// The user filter that stands in for a control the dashboard lacks; none when none can be had, with the
// errors said. The entry's attribute is the one found from then on.
TTableItemControl* TRestorer::UserFilterFor(TSnapshotFilter& entry, const TControlRef& control, bool oldId) {
  TTableItemRef& attributeRef = entry.AttributeName;
  if (Snapshot.FOldFavorite && Snapshot.FType == stFavorite && IsOldId(attributeRef.UID)) {
    attributeRef.UID = TUID::CreateUnique();
    Application.CompatAttributeMapping[attributeRef.Name] = attributeRef.UID;
  }
  const TUID attributeUID = attributeRef.UID;
  const std::string attributeName = attributeRef.Name;
  TTableItem* attribute = Find(attributeUID, Any());
  if (attribute == nullptr) {
    AddValuesError(fetAttrbuteMissing, attributeUID, attributeName, entry,
                   "Could not find the attribute the filter was based on (" + control.Name + ")'s attribute");
    if (!oldId)
      AddValuesError(fetControlMissing, control.UID, control.Name, entry,
                     "Could not find the control (it could have been a user filter)")
          .ParentID = attributeUID;
    return nullptr;
  }
  attributeRef = TTableItemRef{};
  attributeRef.UID = attribute->UID();
  const TUserFilterSettings& settings = entry;
  TTableItemControl* found = nullptr;
  for (TTable* table : Application.MultiDataSet().GetTables()) {
    for (TTableItem* item : table->GetAttributes()) {
      TTableItemControl* candidate = item->AsControl();
      if (candidate != nullptr && candidate->FIsUserFilter && candidate->GetUserFilterSettings() == settings) {
        found = candidate;
        break;
      }
    }
    if (found != nullptr) break;
  }
  if (found == nullptr) found = ControlWithUID(Application, control.UID);
  if (found == nullptr && UserFilterCanBeMade(settings)) {
    // The control's own UID keeps references to it valid; an item of another kind holds it already.
    const bool taken = Application.MultiDataSet().GetAttributeByUIDNoCreate(control.UID) != nullptr;
    found = Application.CreateControlFromSettings(settings, nullptr, Deps, taken ? TUID::CreateUnique() : control.UID);
  }
  if (found == nullptr) {
    AddValuesError(fetAttrbuteMissing, attributeUID, attributeName, entry,
                   "Could not create a new filter based on the filter (" + control.Name + ")'s attribute");
    if (!oldId)
      AddValuesError(fetControlMissing, control.UID, control.Name, entry,
                     "Could not restore control or create a user filter for attribute " + attribute->ListName() +
                         ", perhaps it is not a user attribute")
          .ParentID = attributeUID;
    return nullptr;
  }
  Application.AddUserFilter(*found);
  return found;
}

void TRestorer::CollectFavoriteFilters() {
  const std::vector<TSnapshotFilter>& entries = Snapshot.FiltersAndValues;
  for (const TSnapshotFilter& stored : entries) {
    TSnapshotFilter entry = stored;
    TControlRef control = entry.FilterName;
    bool oldId = IsOldId(control.UID);
    if (Snapshot.FOldFavorite && Snapshot.FType == stFavorite && oldId && !control.Name.starts_with("user_")) {
      control.UID = TUID::CreateUnique();
      TControlRef mapped;
      mapped.UID = control.UID;
      Application.FilterMapping[control.Name] = mapped;
      oldId = false;
    } else if (oldId) {
      control.UID = TUID::CreateUnique();
    }
    // The control as the error table names it: after the new UID of an old id, before the lookup.
    const TControlRef named = control;
    entry.FilterName = named;
    if (TTableItem* item = Find(control.UID, OnDashboard())) {
      if (const TTableItemControl* found = ResolvedControl(item)) {
        control = TControlRef{};
        control.UID = found->UID();
      } else {
        AddError(fetControlErrorIsNotAControl, item->UID(), item->ListName(),
                 Application.TranslateForEndUser(item->DisplayName(), Deps),
                 "(Mapped) control " + item->ListName() + " is not an actual control");
      }
    }
    bool needed = !DashboardFilterUIDs().contains(control.UID);
    if (needed && Snapshot.FType == stUndoRedo) {
      const TTableItemControl* existing = ControlWithUID(Application, control.UID);
      needed = existing != nullptr && entry.IsOnCurrentDashboard && existing->FIsUserFilter;
    }
    if (needed) {
      const TTableItemControl* filter = UserFilterFor(entry, named, oldId);
      if (filter == nullptr) continue;
      control = TControlRef{};
      control.UID = filter->UID();
    }
    if (Snapshot.FOldFavorite) {
      if (const TTableItemControl* found = FindControlOnDashboard(control.UID)) {
        const TTableItem* attribute = found->GetFilterAttribute(Deps);
        const TAttributeDataType type = attribute != nullptr ? attribute->DataType() : found->DataType();
        for (std::string& text : entry.Values) {
          std::string converted = text;
          if (ConvertValueString(type, converted, Application.DisplaySettings.Format, StandardFormatSettings))
            text = converted;
          else
            Log("Warning: Failed to reformat favorite filter value: " + text + ".");
        }
      }
    }
    SetApply(control, entry);
  }
  // Testing a favourite leaves every selection as it is.
  if (Mode == rfmTestSkipValueCheck) return;
  for (const TUID& uid : DashboardFilterUIDs()) {
    if (std::ranges::any_of(Apply, [&](const auto& applied) { return applied.first.UID == uid; })) continue;
    if (TTableItemControl* control = ControlWithUID(Application, uid)) control->ResetSelection();
  }
}

void TRestorer::CollectBackForwardFilters() {
  for (const TSnapshotFilter& entry : Snapshot.FiltersAndValues) {
    TTableItemControl* control = ControlWithUID(Application, entry.FilterName.UID);
    if (control != nullptr && entry.IsOnCurrentDashboard && control->FIsUserFilter &&
        !DashboardFilterUIDs().contains(control->UID()))
      Application.AddUserFilter(*control);
    SetApply(entry.FilterName, entry);
  }
}

void TRestorer::ConvertOldFavorite() {
  for (auto& [key, entry] : Apply) {
    TTableItemControl* control = FindControlOnDashboard(key.UID);
    if (control == nullptr || !entry.SelectedValuesHveBeenSet) continue;
    for (std::string& text : entry.Values) {
      text = ReplaceAll(ReplaceAll(std::move(text), "\\/", "\u25BC"), "/\\", "\u25B2");
    }
    std::map<std::string, std::string> replacements;
    if (const auto* selector = dynamic_cast<const TControlSelector*>(control)) {
      const TTable* table = selector->Table();
      for (const auto* list : {&selector->FAvailableAttributes, &selector->FMoreAttributes})
        for (const TSelectorAttributeSetting& setting : *list) {
          std::string name = setting.Attribute.Name;
          if (name.empty() && table != nullptr)
            if (const TTableItem* attribute = table->FindAttributeByUID(setting.Attribute.UID, loSearchCurrentTableOnly))
              name = attribute->DisplayName();
          if (name.empty()) continue;
          replacements.emplace(Lowered(name), "\x1b" "A" + setting.Attribute.UID.ToString() + "\x1b" "A");
        }
    } else if (TTableItem* attribute = control->GetFilterAttribute(Deps)) {
      attribute->EnsureInitialized();
      const TValueIndexRange range = attribute->ValueIndexRange(true);
      for (TValueIndex index = range.first; index < range.end; ++index) {
        const std::string text = attribute->ValueToString(index, StandardFormatSettings);
        const auto [at, added] = replacements.emplace(Lowered(text), text);
        // Two values that differ only by letter case leave the stored case as it is.
        if (!added) at->second.clear();
      }
    }
    for (std::string& text : entry.Values) {
      const auto at = replacements.find(Lowered(text));
      if (at != replacements.end() && !at->second.empty()) text = at->second;
    }
  }
}

void TRestorer::ApplyValues() {
  const bool fallBack = Snapshot.FType != stFavorite;
  for (const auto& [key, entry] : Apply) {
    TTableItem* item = Find(key.UID, OnDashboard());
    // A history state holds every control of the application, also those of other dashboards, and they
    // get their captured state back. Left as they are, a reload would lose every selection off the active
    // dashboard (a reload is to give back the state it captured, every field); and after going back, the
    // state shown would differ from the one gone back to, so that showing it again would store it as a new
    // entry and forget every state ahead.
    if (item == nullptr && fallBack && !entry.IsOnCurrentDashboard) item = Find(key.UID, Any());
    if (item == nullptr) {
      AddValuesError(fetControlError, key.UID, key.Name, entry, "Filter no longer exists");
      continue;
    }
    TTableItemControl* control = ResolvedControl(item);
    if (control == nullptr) {
      AddValuesError(fetControlError, item->UID(), item->ListName(), entry, "Control is no longer a control");
      continue;
    }
    if (Mode == rfmTestSkipValueCheck) continue;
    // Controls refuse stored values by throwing (a period that no longer fits, say). The restore's own
    // failure entries are defined for this: the filter is reported and the restore goes on. A stored
    // favourite must not fail every later restore, since the home favourite restores on each open.
    try {
      ApplyEntry(*control, entry);
    } catch (const QueryCanceledException&) {
      // A cancel ends the request's computation; taken as this filter's failure, the cancelled restore
      // would answer as if it had finished.
      throw;
    } catch (const std::exception&) {
      // Values the control refuses cost this filter only; the restore goes on with the next one.
      TSnapshotUIDError& error = AddError(fetControlError, control->UID(), control->ListName(),
                                          Application.Translate(control->DisplayName(), Deps, {}),
                                          "Failed to set filter values");
      error.FValues = entry.Values;
      error.FUserDisplayableValues = entry.DisplayableValues;
    }
  }
}

void TRestorer::ApplyEntry(TTableItemControl& control, const TSnapshotFilter& entry) {
  if (control.FForceDefaultValueInFavorite && entry.ValuesAreDefault) {
    control.ResetSelection();
  } else if (entry.SelectedValuesHveBeenSet) {
    control.SetSelectedValues(entry.Values, StandardFormatSettings);
    control.PropagateToLinkedFilters();
    // Only a selection has an end: setting the flag on a reset range would give it a selection of its
    // whole range, so that the restored state would differ from the stored one (a plainly wrong result).
    if (auto* range = dynamic_cast<TFilterRange*>(&control); range != nullptr && entry.IncludeEndValue.has_value())
      range->SetIncludeEnd(*entry.IncludeEndValue);
  } else {
    control.ResetSelection();
  }
}

void TRestorer::CheckValues() {
  for (const auto& [key, entry] : Apply) {
    TTableItemControl* control = ControlWithUID(Application, key.UID);
    // A history state's entry without a selection of the end user stored no values to compare:
    // comparing would report values as missing where none were stored, listing none (a plainly wrong
    // result).
    if (control == nullptr || !entry.SelectedValuesHveBeenSet) continue;
    if (!control->Initialized()) control->Initialize();
    std::vector<std::string> selected = control->GetSelectedValueTexts(StandardFormatSettings, Deps);
    std::vector<std::string> stored = entry.Values;
    if (dynamic_cast<const TFilterListBoxBase*>(control) != nullptr) {
      std::ranges::sort(selected);
      std::ranges::sort(stored);
    }
    if (!StringListsDiffer(selected, stored) || (control->FForceDefaultValueInFavorite && entry.ValuesAreDefault))
      continue;
    const std::vector<std::string> shown = control->GetSelectedValueDisplayTexts(Deps);
    TSnapshotUIDError& error =
        AddError(fetFilterValueMissing, control->UID(), control->Name(),
                 Application.TranslateForEndUser(control->DisplayName(), Deps), "Missing filter values in " + control->Name());
    error.FValues = Missing(entry.Values, selected);
    error.FUserDisplayableValues = Missing(entry.DisplayableValues, shown);
    // Two values may share one display text (1.2 and 1.4 both shown as "1"): when one of them is gone,
    // its display text is still shown, and the user is told the standard texts instead.
    if (error.FUserDisplayableValues.empty()) error.FUserDisplayableValues = error.FValues;
  }
}

TSnapshotErrors TRestorer::Run() {
  try {
    return RunSteps();
  } catch (const QueryCanceledException&) {
    // A cancelled request ends as cancelled, not as a favourite that failed.
    throw;
  } catch (const std::exception& e) {
    // What was restored stays; the user is told that the rest could not be, as the restore's failure
    // entries define. Ending the request instead would let one stored favourite lock the user out.
    Log(std::string("Error: exception while restoring favorite: ") + e.what());
    AddError(fetUnknown, Snapshot.DashboardRef.UID, Snapshot.DashboardRef.Name, Snapshot.DashboardName,
             "Unknown error while restoring favorite.");
    return std::move(Result);
  }
}

TSnapshotErrors TRestorer::RunSteps() {
  Result.dashboardPath = Snapshot.DashboardName;
  if (Snapshot.FType == stUndoRedo) {
    // The state's language comes back as it was. An empty language (none had been chosen) has no locale
    // file and clears the chosen one; the loader refuses such a code from outside.
    TTableItemLocale* locale = Application.GetTableItemLocale(Deps);
    if (Snapshot.LocaleString.empty())
      locale->setEndUserState("", "");
    else
      locale->SetLocale(Snapshot.LocaleString);
    // 0 is no moment: a state captured without one would make 30 December 1899 the "now" of every date
    // computation (a plainly wrong result), so an application that never had one keeps having none.
    if (Snapshot.OverideDateTime != 0 || Application.GetTableItemOverrideDateTime(Deps)->Input().has_value())
      Application.SetOverrideDateTime(TDateTime(Snapshot.OverideDateTime));
  }
  Dashboard = FindDashboard();
  if (Dashboard == nullptr) {
    AddError(fetDashboardMissing, Snapshot.DashboardRef.UID, Snapshot.DashboardRef.Name, Snapshot.DashboardName,
             "Dashboard not found: " + Snapshot.DashboardRef.UID.ToString());
    for (const TSnapshotFilter& entry : Snapshot.FiltersAndValues)
      AddValuesError(fetFilterOnMissingDashboard, entry.FilterName.UID, entry.FilterName.Name, entry, "");
    return std::move(Result);
  }
  Application.NavInfo().FDashboards.SetActiveDashboard(Dashboard);
  RestoreItems();
  // Removing a selection filter empties every table's record selection: the filters go before the
  // stored records come back.
  RemoveUserFilters();
  if (Snapshot.FType == stBackForward || Snapshot.FType == stUndoRedo) RestoreRecordBits();
  RestoreViewsAndGraphs();
  if (Snapshot.FType == stBackForward)
    CollectBackForwardFilters();
  else
    CollectFavoriteFilters();
  if (Snapshot.FOldFavorite) ConvertOldFavorite();
  ApplyValues();
  if (Mode == rfmRestoreWithValueCheck || Mode == rfmTestWithValueCheck) CheckValues();
  Dashboard->UpdateUserFilters();
  for (TSnapshotUIDError& error : Result.Errors) error.MapTo.emplace_back();
  return std::move(Result);
}

}  // namespace

TTableItem* TApplication::FindItemForRestore(const TUID& uid, const std::function<bool(TTableItem*)>& accepted,
                                             const TDependencyCallback& callback) {
  const auto tryItem = [&](const TUID& candidate) -> TTableItem* {
    TTableItem* item = FMultiDataSet->GetAttributeByUID(candidate);
    if (item != nullptr) callback(candidate);
    return item != nullptr && accepted(item) ? item : nullptr;
  };
  if (const auto mapped = SnapshotMapping.find(uid); mapped != SnapshotMapping.end())
    for (const TUID& target : mapped->second.MapTo)
      if (TTableItem* item = tryItem(target)) return item;
  return tryItem(uid);
}

TSnapshotErrors TLUSnapShot::Restore(TApplication* application, TRestoreFavoriteMode mode) const {
  TSnapshotErrors errors = RestoreImpl(application, mode);
  const TCore* core = application->Core();
  const std::string currentUser = core != nullptr ? core->UserId() : std::string();
  // Another user's favourite must not show them this user's values.
  if (!FOwnerUserID.empty() && FOwnerUserID != currentUser)
    for (TSnapshotUIDError& error : errors.Errors)
      if (!error.FValues.empty()) {
        error.FValues.clear();
        error.FUserDisplayableValues.clear();
      }
  return errors;
}

TSnapshotErrors TLUSnapShot::RestoreImpl(TApplication* application, TRestoreFavoriteMode mode) const {
  LU_ASSERT(application != nullptr);
  return TRestorer(*this, *application, mode).Run();
}

}  // namespace DudizezAzevoz
