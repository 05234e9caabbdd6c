// The browser's requests on a process graph: the dashboard item they address and its miner.

#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/items/UProcessGraphTasks.h"
#include "uid/UUID.h"
#include "weblive/UWebLive.h"

#include <string>

namespace DudizezAzevoz {

// "dashboardItemId" names the item; only a process graph is served, anything else gets an empty reply.
// The item becomes the active one, then its miner answers the task.
TWebResponse TWebLive::HandleProcessGraphTask(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  const std::string id = RequestParameter(request.Params, "dashboardItemId");
  TUID uid;
  if (!TUID::TryFromString(id, uid)) return TWebResponse(std::string());
  TDashboardItem* item = application.FindDashboardItem(uid, 1);
  if (dynamic_cast<TDashboardItemProcessGraph*>(item) == nullptr) return TWebResponse(std::string());
  if (application.NavInfo().SetActiveDashboardItem(item->UID())) request.Updates.Include(ruNavigation);
  THeuristicMiner* miner = ProcessGraphRenderObject(*item);
  if (miner == nullptr) return TWebResponse(std::string());
  return TWebResponse(miner->HandleProcessGraphTask(request.Params, request.Updates, item, &FCore->Telemetry));
}

}  // namespace DudizezAzevoz
