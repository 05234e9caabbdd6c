// The web client's picture requests on a chart item: one tile of the chart as a PNG, and the size of
// the area in which the client shows the item.

#include "StringConvert.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItem.h"
#include "lu/exception.h"
#include "rendering/URenderView.h"
#include "rendering/UViewPicture.h"
#include "uid/UUID.h"
#include "weblive/UWebLive.h"

#include <exception>
#include <string>

namespace DudizezAzevoz {

namespace {

// An absent parameter is 0; anything else must be an integer.
int32_t IntegerParameter(const TRequestParameters& params, const std::string& name) {
  const std::string text = RequestParameter(params, name);
  return text.empty() ? 0 : StrToInt32(text);
}

// The render object of the chart item that "dashboardItemId" names; a missing item, or an item that is
// no view (a native chart, which the browser draws itself), is an error of the request.
TRenderView& RenderObjectOfRequest(TApplication& application, const TRequestParameters& params) {
  TUID uid;
  if (!TUID::TryFromString(RequestParameter(params, "dashboardItemId"), uid))
    throw lu::exception("Unknown dashboard item.");
  TDashboardItem* item = application.FindDashboardItem(uid, 1);
  if (!item) throw lu::exception("Unknown dashboard item.");
  auto* render = dynamic_cast<TRenderView*>(CreateRenderDashboardItem(&application, item));
  if (!render) throw lu::exception("The dashboard item \"" + item->Name + "\" is not a view.");
  return *render;
}

}  // namespace

// "tilew", "tileh", "tilex" and "tiley" give the tile of the chart; sizes beyond what a bitmap may
// take are refused before anything is drawn.
TWebResponse TWebLive::HandleImageTile(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  std::string png;
  try {
    TRenderView& render = RenderObjectOfRequest(application, request.Params);
    png = GetImageTile(render, IntegerParameter(request.Params, "tilew"), IntegerParameter(request.Params, "tileh"),
                       IntegerParameter(request.Params, "tilex"), IntegerParameter(request.Params, "tiley"));
  } catch (const std::exception& e) {
    throw lu::exception(std::string("The image could not be generated: ") + e.what());
  }
  TWebResponse response(std::move(png));
  response.Headers["Content-Type"] = "image/png";
  return response;
}

// "width" and "height" are the client's visible area for the item, each at least 1.
TWebResponse TWebLive::HandleResizeViewport(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  TRenderView& render = RenderObjectOfRequest(application, request.Params);
  const auto [width, height] =
      CheckedViewportSize(IntegerParameter(request.Params, "width"), IntegerParameter(request.Params, "height"));
  render.ViewportWidth = width;
  render.ViewportHeight = height;
  return TWebResponse(std::string("{}"));
}

}  // namespace DudizezAzevoz
