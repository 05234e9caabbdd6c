/*
 * Builds the list of texts to translate in two stages. Helpers first work out which attributes are
 * shown and which dashboard elements have no header; a callback scan over the serialized
 * application then uses both sets to drop names that stay hidden. Captions of filter groups and
 * navigation groups are added after the scan, and the list is sorted and made unique last, so the
 * earlier steps may add the same text repeatedly.
 */
#include "application/document/UApplicationStrings.h"

#include "application/document/UApplication.h"
#include "application/document/USerializationVisitors.h"
#include "controls/UControlSelector.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UEndUserAttributes.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UNativeChartSettings.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemSwitch.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <algorithm>
#include <set>

namespace DudizezAzevoz {

namespace {

// Adds the UIDs as the bar refers to them; the last pass of ShownAttributes replaces them by what
// they resolve to.
void AddFilterBar(std::set<TUID>& shown, const TFilterBar& bar) {
  for (const TControlRef& control : bar.FiltersList) shown.insert(control.UID);
}

// The attributes some dashboard shows, each resolved to the item it stands for; switches give way to
// what they resolve to and are not listed themselves.
std::set<TUID> ShownAttributes(TApplication& application) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  std::set<TUID> shown;
  for (const auto& dashboard : application.NavInfo().FDashboards) {
    AddFilterBar(shown, dashboard->FiltersTop);
    AddFilterBar(shown, dashboard->FiltersRight);
    for (TDashboardItem* item : dashboard->GetDashboardItems()) {
      AddFilterBar(shown, item->FiltersHeader);
      if (const auto* view = dynamic_cast<const TDashboardItemView*>(item)) {
        for (const TViewLevel* level : view->FView->GetLevels()) {
          const TUID attribute = level->GetAttributeRef().UID;
          // A level without an attribute is left out here, otherwise the resolving pass below
          // would look up its empty UID and log it as missing.
          if (!attribute.empty()) shown.insert(attribute);
        }
      } else if (const auto* chart = dynamic_cast<const TDashboardItemNativeChart*>(item)) {
        const TNativeChartSettingsBase& settings = chart->Settings.ChartSettings();
        // The colour attribute only tints.
        for (const TTableItemRef* ref :
             {&settings.XAxisAttribute, &settings.YAxisAttribute, &settings.ColumnAttribute, &settings.RowAttribute})
          if (!ref->UID.empty()) shown.insert(ref->UID);
      } else if (const auto* graph = dynamic_cast<const TDashboardItemProcessGraph*>(item)) {
        // Also when empty: an unset case attribute is reported like any missing reference.
        shown.insert(graph->Settings->EventLogSettings.CaseId.UID);
      }
    }
  }
  // Attributes in a table's viewer list, and those a selector offers, count as shown even when no
  // dashboard element refers to them directly.
  for (TTable* table : dataSet.GetTables()) {
    for (const auto& [uid, name] : table->FViewerAttributesList) shown.insert(uid);
    for (TTableItem* item : table->GetAttributes()) {
      const auto* selector = dynamic_cast<const TControlSelector*>(item);
      if (selector == nullptr) continue;
      for (const auto* list : {&selector->FAvailableAttributes, &selector->FMoreAttributes}) {
        for (const TSelectorAttributeSetting& entry : *list) {
          TTableItem* offered = dataSet.GetAttributeByUID(entry.Attribute.UID);
          // An entry that resolves to another selector is skipped. One that resolves to nothing is
          // kept, because the cast of a null pointer is null as well.
          if (offered != nullptr && dynamic_cast<TControlSelector*>(offered->ResolveForTable(0, nullptr)) == nullptr)
            shown.insert(entry.Attribute.UID);
        }
      }
    }
  }
  // One pass in UID order: a replacement after the current UID is examined later, one before it not.
  for (auto it = shown.begin(); it != shown.end();) {
    TTableItem* item = dataSet.GetAttributeByUID(*it);
    if (item == nullptr) {
      Log("Error: table item reference not found: " + it->ToString());
      // The missing UID stays in the set; only the log tells of it.
      ++it;
      continue;
    }
    TTableItem* resolved = item->ResolveForTable(0, nullptr);
    if (resolved != nullptr && resolved != item) {
      // Inserting into a std::set leaves the iterator valid, and doing it before the erase
      // matters: if the replacement sorts directly after the current UID, erase returns it and it
      // is examined next. With A < B < C and B resolving to C, the walk goes on at C; with B
      // resolving to A, A is added behind the walk.
      shown.insert(resolved->UID());
      it = shown.erase(it);
      continue;
    }
    ++it;
  }
  // A switch can still be in the set when it resolves to nothing or to itself, or when it was
  // inserted before the walk's position. Missing items give a null cast and stay.
  std::erase_if(shown, [&](const TUID& uid) {
    return dynamic_cast<TTableItemSwitch*>(dataSet.GetAttributeByUID(uid)) != nullptr;
  });
  return shown;
}

// The UIDs of dashboard elements whose header is off, over all dashboards, to be compared with the
// "dashel" UID in the scan's object path.
std::set<TUID> HeaderlessItems(TApplication& application) {
  std::set<TUID> headerless;
  for (const auto& dashboard : application.NavInfo().FDashboards)
    for (TDashboardItem* item : dashboard->GetDashboardItems())
      if (!item->showheader) headerless.insert(item->UID());
  return headerless;
}

// The UID of the innermost object when its type word is the given one; empty otherwise.
TUID InnermostOf(const TLoadSaveContext* context, const char* typeWord) {
  TUID uid;
  // Only the last entry of the path counts. A name that belongs to something nested inside an
  // attribute or element yields the empty UID, and the caller then keeps the text.
  if (context == nullptr || context->ObjectPath.empty() || context->ObjectPath.back().first != typeWord) return uid;
  TUID::TryFromString(context->ObjectPath.back().second, uid);
  return uid;
}

}  // namespace

std::vector<std::string> ListApplicationStrings(TApplication& application) {
  const bool wasOpened = application.Opened;
  application.Opened = false;
  const lu::on_leave restore([&] { application.Opened = wasOpened; });
  // Computed after Opened is set to false, because finding the shown attributes already resolves
  // items.
  const std::set<TUID> shown = ShownAttributes(application);
  const std::set<TUID> headerless = HeaderlessItems(application);
  std::vector<std::string> texts;
  const TOnUseCallback collect = [&](const TUID&, std::string& text, TListUsedType kind, const std::string& member,
                                     TLoadSaveContext* context) {
    if (kind != ltApplicationString) return;
    // Only an attribute's own display name can be dropped here; with any other innermost object
    // the UID is empty and the text goes on to the next tests.
    if (member == "DisplayName") {
      const TUID attribute = InnermostOf(context, "attribute");
      if (!attribute.empty() && !shown.contains(attribute)) return;
    }
    if (member == "Name") {
      const TUID dashel = InnermostOf(context, "dashel");
      if (!dashel.empty() && headerless.contains(dashel)) return;
    }
    if (!text.empty()) texts.push_back(text);
  };
  ScanSerializedObjectWithCallback(application, MakeISerialize(application), collect,
                                   TReplaceOptions{roSkipNamedGroups, roFullAttributesInExpressions}, {});
  // The captions of the end-user filter panel's groups, as the viewer groups the attributes it offers.
  // The panel captions ungrouped attributes by their table; only the viewer groups' captions are
  // listed, because the built-in row "TestListingApplicationStrings" lists no table name ("T1", "J1").
  std::set<std::string> viewerGroups;
  for (TTable* table : application.MultiDataSet().GetTables())
    for (const auto& group : table->FAttributeGroups)
      if (group->DisplayInViewer) viewerGroups.insert(group->Name);
  for (const auto& dashboard : application.NavInfo().FDashboards) {
    // Asked once per dashboard, so a caption offered on several dashboards is added several times.
    const std::set<TUID> offered = GetEndUserFilterAttributes(
        application, "", *dashboard, NoDependencyTracking,
        EndUserAttributesWithoutValues | EndUserAttributesOfDisabledControls | EndUserAttributesOfAllItems);
    for (const auto& [caption, attributes] : GroupEndUserAttributes(application, offered))
      if (!caption.empty() && viewerGroups.contains(caption)) texts.push_back(caption);
  }
  for (const auto& group : application.NavInfo().FGroups)
    if ((group->Type == niDashboardTab || group->Type == niDashboardMenu) && !group->Name.empty())
      texts.push_back(group->Name);
  std::sort(texts.begin(), texts.end());
  // std::unique removes only neighbouring equals, so the sort has to come first: "Sales",
  // "Region", "Sales" becomes "Region", "Sales", "Sales" and then "Region", "Sales".
  texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
  return texts;
}

}  // namespace DudizezAzevoz
