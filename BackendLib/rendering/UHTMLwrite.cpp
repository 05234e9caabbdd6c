/*
 * Turns the active dashboard into the JSON reply the web client draws, and finds the render
 * objects that do the drawing. RenderDashboard drives the work in a fixed order: it settles which
 * chart keeps a colouring filter, renders the visible items, works out filter availability, then
 * adds the active item's counts and the filter panes. Lookups by item end in GetRenderItemOf
 * unless an object registered through AddRenderObject answers first. The free functions keep no
 * state and work from their arguments alone.
 */
#include "rendering/UHTMLwrite.h"

#include "UAssert.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "model/UModelSettings.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderViewWeb.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UView.h"

#include <algorithm>
#include <cstdlib>
#include <set>

namespace DudizezAzevoz {

THTMLwrite::THTMLwrite(IRenderReplyTarget* target, TModelRoles application)
    : FTarget(target), FApplication(application) {}

THTMLwrite::~THTMLwrite() = default;

TRenderDashboardItem* THTMLwrite::RenderObjectOfItem(const TUID& item) const {
  const auto it = FRenderObjects.find(item);
  if (it != FRenderObjects.end()) return it->second;
  return GetRenderItem(item);
}

void THTMLwrite::AddRenderObject(TRenderDashboardItem& render) { FRenderObjects[render.DashboardItemUID()] = &render; }

// Throws instead of returning null, so callers use the reference at once. The application is
// tested before Reader is dereferenced, and a missing application ends in the same exception as a
// missing active dashboard.
TDashboard& THTMLwrite::ActiveDashboard() const {
  TDashboard* dashboard = FApplication ? NavInfoOf(*FApplication.Reader).FDashboards.ActiveDashboard : nullptr;
  if (!dashboard) throw lu::exception("Object is nullptr");
  return *dashboard;
}

TRenderDashboardItem* THTMLwrite::GetRenderItem(const TUID& uid) const {
  if (!FApplication || uid.empty()) return nullptr;
  TNavInfo& nav = NavInfoOf(*FApplication.Reader);
  TDashboardItem* item = nullptr;
  if (const TDashboard* active = nav.FDashboards.ActiveDashboard)
    for (TDashboardItem* candidate : active->GetDashboardItems())
      if (candidate->UID() == uid) item = candidate;
  if (!item) item = nav.FindDashboardItem(uid);
  return item ? GetRenderItemOf(item) : nullptr;
}

TRenderDashboardItem* THTMLwrite::GetRenderItemOf(TDashboardItem* item) const {
  IModelReader* context = FApplication.Reader;
  return CreateRenderDashboardItem(context, item);
}

// dynamic_cast passes null through, so an unknown UID and an item of another kind look the same to
// the caller.
TRenderViewWeb* THTMLwrite::GetRenderViewWeb(const TUID& uid) const {
  return dynamic_cast<TRenderViewWeb*>(GetRenderItem(uid));
}

// The sign is taken off first and put back last, so it never counts as a digit: -1234 becomes
// "1234", then "1,234", then "-1,234" with a comma as separator.
std::string CountText(int64_t count, const std::string& separator) {
  std::string digits = std::to_string(count < 0 ? -count : count);
  // Separators go in from the right, so an insertion does not shift the positions still to come:
  // 1234567 is split at 4, giving "1234,567", then at 1, giving "1,234,567". The position is
  // signed because it runs to zero or below; an unsigned one would wrap around.
  if (count <= -1000 || count >= 1000)
    for (int64_t at = static_cast<int64_t>(digits.size()) - 3; at > 0; at -= 3)
      digits.insert(static_cast<size_t>(at), separator);
  return count < 0 ? "-" + digits : digits;
}

// On false the outputs are not both usable: item may already be set, while render is assigned only
// after the collapse test has passed. Callers must check the result before they touch render.
bool THTMLwrite::ActiveItemCondition(TDashboardItem*& item, TRenderDashboardItem*& render) const {
  item = NavInfoOf(*FApplication.Reader).GetActiveDashboardItem();
  if (!item) return false;
  // An item collapsed itself or inside a collapsed container has no counts to show; a tab page that is
  // not shown hides nothing here. A damaged tree may run in a circle: each container counts once.
  std::set<const TDashboardItem*> seen;
  for (const TDashboardItem* at = item; at && seen.insert(at).second; at = at->GetParentContainer())
    if (at->IsCollapsed()) return false;
  render = GetRenderItemOf(item);
  return render != nullptr;
}

void THTMLwrite::RenderDashboard(TJSONObject& reply, const std::map<std::string, std::string>& params,
                                 const TDependencyCallback& deps) {
  // This call comes first because it throws without an application; the uses of Reader below rely
  // on that.
  TDashboard& dashboard = ActiveDashboard();
  TMultiDataSet& dataSet = FApplication.Reader->MultiDataSet();
  TNavInfo& nav = NavInfoOf(*FApplication.Reader);
  TProfileTiming profile("Render dashboard", "Determine color filters", ptcRenderDashboard, dashboard.UID());

  // One chart per dashboard colours by a filter's values: the first in item order keeps it.
  std::set<TUID> colorFilters;
  for (TDashboardItem* item : dashboard.GetDashboardItems(true)) {
    auto* viewItem = dynamic_cast<TDashboardItemView*>(item);
    TDashboardItemSettings* settings = viewItem ? viewItem->GetSettings() : nullptr;
    if (!settings) continue;
    // A copy, because the erase below changes the settings' own list and would invalidate a loop
    // running over it.
    const std::vector<TControlRef> filters = settings->ActiveFiltersList;
    for (const TControlRef& ref : filters) {
      auto* list = dynamic_cast<TFilterShowMultiple*>(dataSet.GetAttributeByUIDNoCreate(ref.UID));
      if (!list || !list->FViewColorAttribute) continue;
      // The insert succeeds only the first time a filter is met. If charts A and B both list
      // filter F, A's insert succeeds and A keeps it; B's fails, so F is erased from B's settings
      // themselves, not just left out of this reply.
      if (colorFilters.insert(ref.UID).second) continue;
      std::erase_if(settings->ActiveFiltersList, [&](const TControlRef& entry) { return entry.UID == ref.UID; });
      Log("Error: Control with 'Use color attribute' was enabled on multiple charts, and has been disabled on all "
          "but one now: " +
          list->LogName() + ".");
    }
  }

  // The request timing lines of this render name the dashboard and, within an item, the item.
  const TTimingsItemGuardPtr dashboardTiming =
      Timings().StartItem(dashboard.DisplayName, tsDashboard, dashboard.UID(), "Dashboard");
  profile.Next("Build result");
  reply.Add("dashboardid", dashboard.UID().ToString());
  std::string displayName;
  // The separator is added only once there is text before it: the parts "Sales" and "North" give
  // "Sales - North", with no dash at either end.
  for (const std::string& part : nav.GetItemPathParts(dashboard.UID(), false, deps))
    displayName += (displayName.empty() ? "" : " - ") + part;
  reply.Add("dashboarddisplayname", displayName);

  profile.Next("Render dashboard items");
  TJSONObject renderInfo;
  const std::unordered_set<TUID> visible = dashboard.GetVisibleItemUIDs();
  // Hidden items get an entry too, holding nothing but "invisible", so renderinfo has a member for
  // every item of the dashboard.
  for (TDashboardItem* item : dashboard.GetDashboardItems()) {
    TJSONObject object;
    TRenderDashboardItem* render = GetRenderItemOf(item);
    if (visible.contains(item->UID())) {
      const TTimingsItemGuardPtr itemTiming =
          Timings().StartItem(item->Name, tsDashboardItem, item->UID(), TypeNameOf(*item));
      // Drawing must come before RootNode is read below, so that the display texts see the root of
      // the tree just rendered. An item without a render object still writes its viewer JSON, with
      // NullNode as root.
      if (render) render->Render(object, item);
      // The display texts are evaluated anew on every render, so they register nothing with the render
      // object: its time for dependencies ended with its native parameters.
      const TTreeMapNodeConst root = render ? render->RootNode() : NullNode;
      item->WriteViewerJSON(object, &root);
    } else {
      object.Add("invisible", true);
    }
    renderInfo.AddObject(item->UID().ToString(), object);
  }

  profile.Next("Calculate filter availability");
  if (Timings().Running()) Timings().Lap("Dashboard", "Dashboard", "before CalculateFiltersAvailability", "");
  // Runs after the items are rendered and before WriteFilterInfo, because it can move controls
  // into the right pane and the panes written below must already contain them.
  CalculateFiltersAvailability(deps);
  if (Timings().Running()) Timings().Lap("Dashboard", "Dashboard", "after CalculateFiltersAvailability", "");

  profile.Next("Build result");
  reply.AddObject("renderinfo", renderInfo);
  TDashboardItem* activeItem = nullptr;
  TRenderDashboardItem* activeRender = nullptr;
  if (ActiveItemCondition(activeItem, activeRender)) {
    if (const TDashboardItemSettings* settings = activeItem->GetSettingsConst()) {
      reply.Add("TableName", settings->TableName.UID.ToString());
      // The table's UID is in the reply by now even if the table is not found; only the two counts
      // depend on it.
      if (TTable* table = dataSet.Tables.Find(settings->TableName.UID)) {
        const std::string& separator = FApplication.Settings->ApplicationDisplaySettings().Format.ThousandSeparator;
        // Stays 0 when the item has no selection filter or the filter has errors, so the client
        // gets "0" rather than no count. The filter is initialized before its errors are asked
        // for.
        int64_t shown = 0;
        if (TTableItemPropagatedSelectedRecords* filter = activeRender->FilterItem) {
          filter->EnsureInitialized();
          if (!filter->HasErrors()) shown = filter->VisibleRecordCount();
        }
        reply.Add("currentTableCount", CountText(table->DataCount(), separator));
        reply.Add("currentVisibleCount", CountText(shown, separator));
      }
    }
  }

  const auto dofilter = params.find("dofilter");
  const std::string changed = dofilter == params.end() ? std::string() : dofilter->second;
  // Assigned on every render, so a control from an earlier request does not linger. A missing or
  // empty "dofilter" and the word "*filter*" name no single control and give an empty UID.
  FUserChangedControl = changed.empty() || changed == "*filter*" ? TUID() : TUID::FromString(changed);

  TJSONObject filterInfo;
  WriteFilterInfo(filterInfo, deps);
  if (FTarget) FTarget->AddIfChanged(reply, "extraviewinfo", "filterinfo", filterInfo.GetJSON());
}

// Returns the first match in the table's attribute order, or null for a null table. Callers must
// check for a tree before using one.
TRenderViewWeb* FindRenderViewWebOfView(const TUID& viewUid, TTable* table) {
  if (!table) return nullptr;
  // A renderer that has not drawn yet is found too: it has no tree.
  for (int32_t i = 0; i < table->AttributeCount(); ++i) {
    auto* web = dynamic_cast<TRenderViewWeb*>(table->AttributeAt(i));
    if (web && web->TempAttributeFor == taRenderObject && web->OrigView && web->OrigView->UID() == viewUid) return web;
  }
  return nullptr;
}

// Walks three levels of the navigation tree but writes two: the second level is only passed
// through, so charts from all its nodes land in one Children list of their top-level group. A
// group without charts is still written, with an empty list.
void WriteQuickstartGroups(TJSONArray& groups, IModelReader* application) {
  if (!application) return;
  TNavInfo& nav = NavInfoOf(*application);
  for (const TSmallGroupedListItem* group : nav.FTree.Children(TUID::TreeRootId())) {
    const TNavInfoGroup* navGroup = nav.FGroups.Find(group->Item.UID);
    // Item.UID finds the group's record while NodeId, used below, finds its children in the tree;
    // the two are not interchangeable. A top-level node without a record aborts the whole list,
    // whereas a third-level node that is no dashboard is just skipped.
    if (!navGroup) throw lu::exception("Object is nullptr");
    TJSONObject object;
    object.AddObject("GroupName", ApplicationStringToJSON(navGroup->Name));
    TJSONArray children;
    for (const TSmallGroupedListItem* second : nav.FTree.Children(group->NodeId)) {
      for (const TSmallGroupedListItem* third : nav.FTree.Children(second->NodeId)) {
        const TDashboard* dashboard = nav.FDashboards.Dashboards.Find(third->Item.UID);
        if (!dashboard) continue;
        for (TDashboardItem* item : dashboard->GetDashboardItems()) {
          auto* view = dynamic_cast<TDashboardItemView*>(item);
          // Items that are not charts, and chart items with no view attached, have no UID or type
          // to offer and are left out.
          if (!view || !view->FView) continue;
          TJSONObject child;
          child.AddObject("DisplayName", ApplicationStringToJSON(view->DisplayName.Text()));
          child.Add("UID", view->FView->UID().ToString());
          child.Add("Type", view->FView->QSViewType.ToInt());
          children.AddObject(child);
        }
      }
    }
    object.AddArray("Children", children);
    groups.AddObject(object);
  }
}

std::string ActiveItemToJSON(const TUID& itemId, int32_t type) {
  TJSONObject json;
  json.Add("itemid", itemId.ToString());
  json.Add("type", type);
  return json.GetJSON();
}

}  // namespace DudizezAzevoz
