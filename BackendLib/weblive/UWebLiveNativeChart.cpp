// The browser's requests on a native chart: the dashboard item they address and its renderer.

#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "lu/exception.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderNativeChart.h"
#include "uid/UUID.h"
#include "weblive/UWebLive.h"

#include <string>

namespace DudizezAzevoz {

// "dashboardItemId" names the chart, looked for on the active dashboard first; its renderer answers the
// task. An empty id, an item that is no native chart or one without renderer is refused.
TWebResponse TWebLive::HandleNativeChartViewerTask(TWebRequest& request) {
  OpenedApplication();
  const std::string id = RequestParameter(request.Params, "dashboardItemId");
  auto* render = id.empty() ? nullptr
                            : dynamic_cast<TRenderNativeChartDashboardItem*>(
                                  Writer().GetRenderItem(TUID::FromString(id)));
  if (render == nullptr) throw lu::exception("unhandled native chart viewer task.");
  return render->HandleRequest(request.Params, request.Updates, &FCore->Telemetry);
}

}  // namespace DudizezAzevoz
