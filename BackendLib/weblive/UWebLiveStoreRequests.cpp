// The handlers of the store request types and of the drops between the designer's lists: the open
// application answers them, and checks the designer's rights itself, store by store.

#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "weblive/UWebLive.h"

#include <map>
#include <optional>
#include <string>

namespace DudizezAzevoz {
TWebResponse TWebLive::HandleGroupedStore(TWebRequest& request) {
  return TWebResponse(OpenedApplication().HandleStoreRequest(request.Params, request.Updates));
}

// The render writer lets the node-information listing keep to the records the active item shows.
TWebResponse TWebLive::HandleLazyStore(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  return TWebResponse(application.HandleGroupedStoreRequest(request.Params, request.Updates, &Writer()));
}

TWebResponse TWebLive::HandleQueryStore(TWebRequest& request) {
  return TWebResponse(OpenedApplication().HandleQueryStoreRequest(request.Params));
}

// The second step of a new attribute: the template the designer edited goes into its table.
TWebResponse TWebLive::HandleAddNewAttribute(TWebRequest& request) {
  TWebResponse reply(OpenedApplication().HandleNewItemRequest(request.Params));
  request.Updates.Include(ruSettings);
  return reply;
}

// The drop answers nothing of its own; every list it may have changed comes back refreshed.
TWebResponse TWebLive::HandleDragDrop(TWebRequest& request) {
  OpenedApplication().HandleDragDrop(request.Params, request.Updates);
  request.Updates.Include(ruNavigation).Include(ruAttributeList).Include(ruSettings).Include(ruRerender);
  return TWebResponse(std::string());
}

// A store as its own "getAllList" task answers it; the designer's lists only to a designer.
std::optional<std::string> TWebLive::StoreOfApplication(const char* store, bool designerOnly) {
  if (DataSet == nullptr || DataSet->Application() == nullptr) return std::nullopt;
  // The rights the store request itself checks: those of the application's own core.
  const TCore* core = DataSet->Application()->Core();
  if (designerOnly && !(core && core->DeveloperRights())) return std::nullopt;
  const std::map<std::string, std::string> params{{"storeid", store}, {"task", "getAllList"}};
  TRequestUpdateSet updates;
  return DataSet->Application()->HandleStoreRequest(params, updates);
}

std::optional<std::string> TWebLive::StoreNavList() { return StoreOfApplication("navlist", false); }
std::optional<std::string> TWebLive::StoreDashboardItemList() { return StoreOfApplication("dashboardItemList", true); }
std::optional<std::string> TWebLive::StoreAttrList() { return StoreOfApplication("attrlist", true); }

}  // namespace DudizezAzevoz
