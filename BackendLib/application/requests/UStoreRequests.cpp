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
#include <string_view>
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

// Who may ask a designer's store: designers only, anyone, or anyone for the whole list ("getAllList")
// and designers for its other tasks.
enum class TStoreAccess { Designer, Anyone, AnyoneListsAll };

using TStoreReply = std::string (*)(TApplication&, const TRequestParameters&, TRequestUpdateSet&);

// A store of "groupedstore": its name (matched exactly), who may ask it, and its reply.
struct TDesignerStore {
  std::string_view Name;
  TStoreAccess Access;
  TStoreReply Reply;
};

// The view's own list, empty without an active view; the two level stores differ only in the list.
std::string LevelListReply(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates) {
  TView* view = ActiveView(application);
  return view ? view->HandleEditRequest(params, application.MultiDataSet(), false, updates) : "[]";
}

std::string LevelOverlaysReply(TApplication& application, const TRequestParameters& params,
                               TRequestUpdateSet& updates) {
  TView* view = ActiveView(application);
  return view ? view->HandleListRequest(params, application, application, updates) : "[]";
}

std::string FiltersReply(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates) {
  TDashboard* dashboard = application.NavInfo().FDashboards.ActiveDashboard;
  return dashboard ? dashboard->HandleRequest(params, application, application, updates) : "[]";
}

// A merge's conflicts; the merge is over once its last conflict is resolved.
std::string ConflictsReply(TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates) {
  if (!application.MergeConflict) throw lu::exception("Object is nullptr");
  std::string reply = application.MergeConflict->GetReplyStore(params, updates);
  if (application.MergeConflict->ChildConflicts.empty()) application.MergeConflict.reset();
  return reply;
}

const TDesignerStore DesignerStores[] = {
    {"favorites", TStoreAccess::Anyone,
     [](TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates) {
       return application.Favorites.HandleRequest(params, updates);
     }},
    {"levellist", TStoreAccess::Designer, LevelListReply},
    {"attrlist", TStoreAccess::Designer,
     [](TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates) {
       return application.HandleItemListRequest(params, updates);
     }},
    {"navlist", TStoreAccess::AnyoneListsAll,
     [](TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates) {
       return application.HandleNavTreeRequest(params, updates);
     }},
    {"filterslist", TStoreAccess::Designer, FiltersReply},
    {"headerfilterslist", TStoreAccess::Designer, FiltersReply},
    {"dashboardItemList", TStoreAccess::Designer,
     [](TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates) {
       return application.GetReplyDashboardItemStore(params, updates);
     }},
    {"colorlist", TStoreAccess::Designer,
     [](TApplication& application, const TRequestParameters& params, TRequestUpdateSet& updates) {
       return application.ColorManager().GetReplyStore(lu::constmapview(params), updates, application);
     }},
    {"conflictslist", TStoreAccess::Designer, ConflictsReply},
    {"leveloverlays", TStoreAccess::Designer, LevelOverlaysReply},
};

const TDesignerStore* FindDesignerStore(const std::string& name) {
  for (const TDesignerStore& store : DesignerStores)
    if (store.Name == name) return &store;
  return nullptr;
}

}  // namespace

std::string TApplication::HandleStoreRequest(const TRequestParameters& params, TRequestUpdateSet& updates) {
  const TDesignerStore* store = FindDesignerStore(RequestParameter(params, "storeid"));
  // An unknown store is refused as unauthorized before it is refused as unknown, so that a session
  // without the rights learns no store names.
  if (!HasDeveloperRights(*this)) {
    const bool allowed =
        store && (store->Access == TStoreAccess::Anyone ||
                  (store->Access == TStoreAccess::AnyoneListsAll && RequestParameter(params, "task") == "getAllList"));
    if (!allowed) throw lu::exception("Unauthorized designer groupedstore query.");
  }
  if (!store) throw lu::exception("Unknown store.");
  return store->Reply(*this, params, updates);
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
