// The web client's requests on a chart it draws itself: its view information or a selection or click
// on it, further portions of its nodes, and the node tasks on its selection.

#include "StringConvert.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderViewWeb.h"
#include "uid/UUID.h"
#include "weblive/UWebLive.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace DudizezAzevoz {

namespace {

// -1 for a parameter that is missing or no integer.
int32_t IntegerOrNone(const TRequestParameters& params, const std::string& name) {
  int32_t value = -1;
  return TryStrToInt32(RequestParameter(params, name), value) ? value : -1;
}

// A coordinate, within what a float takes.
float FloatParameter(const TRequestParameters& params, const std::string& name) {
  const double value = StrToFloat(RequestParameter(params, name));
  return static_cast<float>(std::isnan(value) ? value : std::clamp(value, -1e9, 1e9));
}

}  // namespace

// The web view of the chart item that "dashboardItemId" names; an item that is missing or no chart
// is an error of the request.
TRenderViewWeb& TWebLive::WebViewOfRequest(const TRequestParameters& params) {
  OpenedApplication();
  TUID uid;
  TRenderViewWeb* web = TUID::TryFromString(RequestParameter(params, "dashboardItemId"), uid)
                            ? Writer().GetRenderViewWeb(uid)
                            : nullptr;
  if (!web) throw lu::exception("Unknown dashboard item.");
  return *web;
}

// With "doselect" a rubber band or click ("shift", "extrainfo"); else with "doclick" a click on an
// overlay ("x", "y", "OverlayLevel", "NodeIndex"); else the chart's render answer.
TWebResponse TWebLive::HandleViewInfo(TWebRequest& request) {
  TRenderViewWeb& web = WebViewOfRequest(request.Params);
  const std::string select = RequestParameter(request.Params, "doselect");
  if (!select.empty()) {
    TJSONObject answer = web.HandleSelect(select, RequestParameter(request.Params, "shift"),
                                          RequestParameter(request.Params, "extrainfo"));
    request.CarriesApplicationState = true;
    return TWebResponse(std::move(answer));
  }
  if (!RequestParameter(request.Params, "doclick").empty()) {
    TJSONObject answer =
        web.HandleClick(&Core(), FloatParameter(request.Params, "x"), FloatParameter(request.Params, "y"),
                        IntegerOrNone(request.Params, "OverlayLevel"), IntegerOrNone(request.Params, "NodeIndex"),
                        &Core().Telemetry);
    request.CarriesApplicationState = true;
    return TWebResponse(std::move(answer));
  }
  TJSONObject answer;
  web.Render(answer, nullptr);
  return TWebResponse(std::move(answer));
}

// "task" "coordinates": the nodes on the path under "x", "y"; else those below node "nodeindex" of
// level "depth". "nodesuuid" is the client's cache counter.
TWebResponse TWebLive::HandleNodes(TWebRequest& request) {
  TRenderViewWeb& web = WebViewOfRequest(request.Params);
  const std::string uuid = RequestParameter(request.Params, "nodesuuid");
  TJSONObject nodes = RequestParameter(request.Params, "task") == "coordinates"
                          ? web.NewNodesAtPosition(FloatParameter(request.Params, "x"),
                                                   FloatParameter(request.Params, "y"), uuid)
                          : web.NewNodesAtNode(StrToInt32(RequestParameter(request.Params, "depth")),
                                               StrToInt32(RequestParameter(request.Params, "nodeindex")), uuid);
  TJSONObject answer;
  answer.AddObject("nodeinfo", nodes);
  return TWebResponse(std::move(answer));
}

// A node task ("task") on the selection of the chart "dashboardItemId".
TWebResponse TWebLive::HandleSelectTask(TWebRequest& request) {
  TRenderViewWeb& web = WebViewOfRequest(request.Params);
  web.HandleNodeTask(RequestParameter(request.Params, "task"));
  request.CarriesApplicationState = true;
  return TWebResponse(std::string("{}"));
}

}  // namespace DudizezAzevoz
