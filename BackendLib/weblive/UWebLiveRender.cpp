// The requests that reach the render writer: changing the dashboard (also to a state of the browser's
// history), the filter panes, and the render result and back-and-forward hash that go at the top of
// the envelope; the "activeitem" store.

#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "weblive/UWebLive.h"

#include <string>

namespace DudizezAzevoz {

THTMLwrite& TWebLive::Writer() {
  TModelRoles application = DataSet != nullptr ? DataSet->Application() : nullptr;
  if (!FWriter || FWriter->Application() != application) {
    // Another application: what the tab was sent of the last one says nothing about this one.
    FWriter = std::make_unique<THTMLwrite>(this, application);
    FLastSent.clear();
  }
  return *FWriter;
}

bool TWebLive::AddIfChanged(TJSONObject& reply, const std::string& section, const std::string& key,
                            const std::string& text) {
  std::string& last = FLastSent[section + "." + key];
  if (last == text) return false;
  last = text;
  reply.AddRaw(key, text);
  return true;
}

std::string TWebLive::RenderMembers(TWebRequest& request) {
  if (!request.RendersDashboard || DataSet == nullptr || DataSet->Application() == nullptr) return {};
  TApplication& application = *DataSet->Application();
  THTMLwrite& writer = Writer();
  TJSONObject members;
  if (application.NavInfo().FDashboards.ActiveDashboard != nullptr)
    writer.RenderDashboard(members, request.Params, NoDependencyTracking);
  if (request.Updates.Contains(ruNavigation))
    writer.WriteBackForward(members, RequestParameter(request.Params, "setbackforward"));
  if (members.IsEmpty()) return {};
  const std::string text = members.GetJSON();
  return text.substr(1, text.size() - 2);
}

// "dashboard" names the dashboard to show by its UID text or internal name; "setbackforward" a state
// of the browser's history, which the end user's filters give way to. The reply's data is empty: the
// render result goes beside it.
TWebResponse TWebLive::HandleChangeDashboard(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  TSetOfDashboards& dashboards = application.NavInfo().FDashboards;
  const std::string backForward = RequestParameter(request.Params, "setbackforward");
  if (!backForward.empty()) {
    application.ClearUserFilters();
    Writer().SetBackForward(backForward);
  } else {
    const std::string name = RequestParameter(request.Params, "dashboard");
    TDashboard* dashboard = nullptr;
    TUID uid;
    if (!name.empty() && TUID::TryFromString(name, uid)) dashboard = application.NavInfo().FindDashboard(uid);
    if (dashboard == nullptr && !name.empty()) dashboard = dashboards.FindDashboardByName(name);
    if (dashboard == nullptr && !name.empty()) throw lu::exception("Dashboard not found: " + name);
    if (dashboard != nullptr || dashboards.ActiveDashboard == nullptr) dashboards.SetActiveDashboard(dashboard);
  }
  FCore->Telemetry.DashboardSwitch();
  request.Updates.Include(ruNavigation);
  request.RendersDashboard = true;
  request.CarriesApplicationState = true;
  return TWebResponse(std::string("{}"));
}

// "dashboardItemId" names the item the client asks for; the panes are the dashboard's, whatever it is.
TWebResponse TWebLive::HandleGetFilterInfo(TWebRequest& request) {
  OpenedApplication();
  const std::string item = RequestParameter(request.Params, "dashboardItemId");
  if (!item.empty()) (void)TUID::FromString(item);
  TJSONObject info;
  Writer().WriteFilterInfo(info, NoDependencyTracking);
  return TWebResponse(info.GetJSON());
}

std::optional<std::string> TWebLive::StoreActiveItem() {
  if (DataSet == nullptr || DataSet->Application() == nullptr) return std::nullopt;
  const auto [uid, kind] = DataSet->Application()->GetActiveDashboardItemRef(NoDependencyTracking);
  return ActiveItemToJSON(uid, kind);
}

}  // namespace DudizezAzevoz
