// The dispatch of the client's store requests ("groupedstore", "lazystore", "QueryStore") to the parts
// of the model that build each store.

#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "controls/UFilterSearchBox.h"
#include "controls/UTableItemControl.h"
#include "core/UCore.h"
#include "dashboards/UConvertToNewChart.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "lu/constmapview.h"
#include "lu/exception.h"
#include "merge/UMergeConflict.h"
#include "model/UDependencyCallback.h"
#include "storage/UGroupedList.h"
#include "tableitems/UTableItem.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "views/UView.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

bool HasDeveloperRights(const TApplication& application) {
  return application.Core() && application.Core()->DeveloperRights();
}

// The view that the active dashboard item shows; none without an active dashboard, an active item
// of it, or when that item shows no view.
TView* ActiveView(TApplication& application) {
  const TDashboard* dashboard = application.NavInfo().FDashboards.ActiveDashboard;
  if (!dashboard) return nullptr;
  const auto [uid, kind] = application.GetActiveDashboardItemRef(NoDependencyTracking);
  if (kind != aiDashboardItem) return nullptr;
  auto* item = dynamic_cast<TDashboardItemView*>(dashboard->FindDashboardItem(uid));
  return item ? item->FView.get() : nullptr;
}

}  // namespace

std::string TApplication::HandleStoreRequest(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const std::string store = RequestParameter(params, "storeid");
  if (!HasDeveloperRights(*this)) {
    const bool allowed =
        store == "favorites" || (store == "navlist" && RequestParameter(params, "task") == "getAllList");
    if (!allowed) throw lu::exception("Unauthorized designer groupedstore query.");
  }
  if (store == "favorites") return Favorites.HandleRequest(params, updates);
  if (store == "levellist") {
    TView* view = ActiveView(*this);
    return view ? view->HandleEditRequest(params, MultiDataSet(), false, updates) : "[]";
  }
  if (store == "attrlist") return HandleItemListRequest(params, updates);
  if (store == "navlist") return HandleNavTreeRequest(params, updates);
  if (store == "filterslist" || store == "headerfilterslist") {
    TDashboard* dashboard = NavInfo().FDashboards.ActiveDashboard;
    return dashboard ? dashboard->HandleRequest(params, *this, updates) : "[]";
  }
  if (store == "dashboardItemList") return GetReplyDashboardItemStore(params, updates);
  if (store == "colorlist") return ColorManager().GetReplyStore(lu::constmapview(params), updates, *this);
  if (store == "conflictslist") {
    if (!MergeConflict) throw lu::exception("Object is nullptr");
    std::string reply = MergeConflict->GetReplyStore(params, updates);
    if (MergeConflict->ChildConflicts.empty()) MergeConflict.reset();
    return reply;
  }
  if (store == "leveloverlays") {
    TView* view = ActiveView(*this);
    return view ? view->HandleListRequest(params, *this, *this, updates) : "[]";
  }
  throw lu::exception("Unknown store.");
}

std::string TApplication::HandleGroupedStoreRequest(const TRequestParameters& params, TRequestUpdateSet& updates,
                                                    THTMLwrite* writer) {
  const std::string store = RequestParameter(params, "storeid");
  if (!HasDeveloperRights(*this)) throw lu::exception("Unauthorized designer groupedstore query.");
  if (RequestParameter(params, "task") == "setvars") updates.Include(ruSettings);
  if (store == "nodeinfo") return NodeInfoColumns.HandleNodeInfoColumns(lu::constmapview(params), writer);
  if (store == "AttrUVList") return GetReplyAttrUVList(params);
  throw lu::exception("Unknown store.");
}

std::string TApplication::HandleQueryStoreRequest(const TRequestParameters& params) {
  const std::string task = RequestParameter(params, "task");
  const std::string refused = "Query store type unknown or incorrect: " + task;
  if (task != "searchboxfilter") throw lu::exception(refused);
  const TUID uid = TUID::FromString(RequestParameter(params, "item"));
  TTableItem* item = MultiDataSet().GetAttributeByUID(uid);
  TTableItem* resolved = item ? item->ResolveForTable(0, nullptr) : nullptr;
  auto* searchBox = dynamic_cast<TFilterSearchBox*>(resolved);
  if (searchBox == nullptr) throw lu::exception(refused);
  return searchBox->SearchValuesJSON(RequestParameter(params, "value"));
}

}  // namespace DudizezAzevoz
