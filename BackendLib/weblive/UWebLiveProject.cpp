// Requests on the open application as a whole: its name and locale, the moment it treats as "now", the
// collapse state of a dashboard pane, and the designer's catalogue of installed scripts.

#include "DateUtils.h"
#include "UDateTime.h"
#include "application/document/UApplication.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "datasources/UDatasourceScript.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "tableitems/system/UTableItemLocale.h"
#include "tableitems/system/UTableItemOverrideDateTime.h"
#include "uid/UUID.h"
#include "weblive/UWebLive.h"

#include <cmath>
#include <string>

namespace DudizezAzevoz {
namespace {

// The form in which the client shows and sends the override moment.
constexpr const char* OverrideMomentFormat = "yyyy-mm-dd hh:nn";

}  // namespace

// The locale the client asks for ("locale") is set first, so that the reply names it.
TWebResponse TWebLive::HandleProjectInfo(TWebRequest& request) {
  const std::string locale = RequiredRequestParameter(request.Params, "locale");
  TApplication& application = OpenedApplication();
  TTableItemLocale* item = application.GetTableItemLocale(NoDependencyTracking);
  const auto* before = item->TypedInitializedOutput();
  const std::string old = before != nullptr ? before->Language : std::string();
  item->SetLocale(locale);
  if (item->Input()->Language != old) FCore->Telemetry.ChangeLanguage(old, item->Input()->Language);
  request.Updates.Include(ruRerender);
  TJSONObject reply;
  reply.Add("projectname", application.ApplicationName).Add("ProjectLocale", item->Input()->Language);
  return TWebResponse(std::move(reply));
}

// "value" "Init" asks for the moment in force (nothing while none is set); any other value is a moment
// in OverrideMomentFormat, the empty value the present UTC time.
TWebResponse TWebLive::HandleOverrideNow(TWebRequest& request) {
  const std::string value = RequiredRequestParameter(request.Params, "value");
  TApplication& application = OpenedApplication();
  if (value == "Init") {
    const auto& input = application.GetTableItemOverrideDateTime(NoDependencyTracking)->Input();
    const TDateTime moment = input.value_or(0.0);
    if (moment == 0.0 || !std::isfinite(moment)) return TWebResponse(std::string("{}"));
    TJSONObject reply;
    reply.Add("result", FormatDateTime(moment, OverrideMomentFormat, "en"));
    return TWebResponse(std::move(reply));
  }
  TDateTime moment = NowUtc();
  if (!value.empty() && !TryScanDateTime(value, moment, OverrideMomentFormat, "en"))
    throw lu::exception("Input date format invalid.");
  application.SetOverrideDateTime(moment);
  request.Updates.Include(ruRerender);
  return TWebResponse(std::string("{}"));
}

// "dashboardItemId" names a pane of the active dashboard; the reply carries the dashboard rendered
// anew, without the pane's content while it is collapsed.
TWebResponse TWebLive::HandleToggleCollapse(TWebRequest& request) {
  const std::string id = RequiredRequestParameter(request.Params, "dashboardItemId");
  TApplication& application = OpenedApplication();
  const TDashboard* dashboard = application.NavInfo().FDashboards.ActiveDashboard;
  TUID uid;
  TDashboardItem* item =
      dashboard != nullptr && TUID::TryFromString(id, uid) ? dashboard->FindDashboardItem(uid) : nullptr;
  if (item == nullptr) throw lu::exception("Unknown dashboard item.");
  if (!item->IsCollapsible()) throw lu::exception("Dashboard item is not collapsible.");
  // The first toggle needs the state that the item's expression gives.
  (void)item->IsCollapsed();
  item->ToggleCollapsed();
  FCore->Telemetry.CollapseExpand(item->IsCollapsed(), application.NavInfo().GetDashboardItemPath(uid, " - ", false),
                                  uid.ToString());
  request.Updates.Include(ruRerender);
  request.RendersDashboard = true;
  TJSONObject reply;
  reply.Add("iscollapsed", item->IsCollapsed());
  return TWebResponse(std::move(reply));
}

TWebResponse TWebLive::HandleScriptHelpEntries(TWebRequest&) {
  return TWebResponse(TDatasourceScript::ScriptHelpEntriesJson());
}

}  // namespace DudizezAzevoz
