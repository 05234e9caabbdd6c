// The chart designer's layout of the active view: sent as the store "viewlayout", taken back when the
// designer posts an edited copy, and kept when the view takes over a quick-start chart.

#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "core/UCore.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/USetOfDashboards.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLayout.h"
#include "weblive/UWebLive.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

TView& ActiveViewOf(TApplication& application) {
  TView* view = application.NavInfo().GetActiveView();
  if (view == nullptr) throw lu::exception("No active view.");
  return *view;
}

const TView* FindQuickstartView(TApplication& application, const TUID& uid) {
  for (const TView* view : application.QuickstartApplication().NavInfo().FDashboards.GetAllViewItems())
    if (view->UID() == uid) return view;
  return nullptr;
}

}  // namespace

TWebResponse TWebLive::HandleSetCurrentViewLayoutParams(TWebRequest& request) {
  const std::string data = RequiredRequestParameter(request.Params, "data");
  ApplyPostedViewLayout(ActiveViewOf(OpenedApplication()), data, false);
  request.Updates.Include(ruSettings).Include(ruRerender);
  return TWebResponse(std::string("[]"));
}

// The view takes the quick-start chart's levels and settings, then its own layout again, so that its
// attributes and choices stay while the chart type changes; the layout prefers the levels' map types.
TWebResponse TWebLive::HandleApplyQuickstartView(TWebRequest& request) {
  const std::string uidText = RequiredRequestParameter(request.Params, "UID");
  TApplication& application = OpenedApplication();
  TView& view = ActiveViewOf(application);
  TUID uid;
  if (!TUID::TryFromString(uidText, uid)) throw lu::exception("Invalid UID: " + uidText);
  const TView* quickstart = FindQuickstartView(application, uid);
  if (quickstart == nullptr) throw lu::exception("Unknown quick-start view: " + uidText);

  TViewLayout layout = GetViewLayout(view, false);
  const auto table = view.Settings.TableName;
  view.Assign(*quickstart, lamKeepBinning);
  // The quick-start view names no table of this application.
  view.Settings.TableName = table;
  view.LastAppliedQS = quickstart->QSViewType;
  ApplyViewLayout(view, layout, true);
  application.EnsureColors(application.GetPredefinedColorsForView(view));
  request.Updates.Include(ruSettings).Include(ruRerender);
  return TWebResponse(std::string("[]"));
}

// The designer form of the active view's layout; no store without a designer or an active view.
std::optional<std::string> TWebLive::StoreViewLayout() {
  if (DataSet == nullptr || DataSet->Application() == nullptr) return std::nullopt;
  TApplication& application = *DataSet->Application();
  if (!(application.Core() && application.Core()->DeveloperRights())) return std::nullopt;
  // Without a dashboard shown there is no active item: asking would make the system item that holds it.
  if (application.NavInfo().FDashboards.ActiveDashboard == nullptr) return std::nullopt;
  const TView* view = application.NavInfo().GetActiveView();
  if (view == nullptr) return std::nullopt;
  TViewLayout layout = GetViewLayout(*view, false);
  // The form SetCurrentViewLayoutParams reads back: no version header.
  const TBXMLNodePtr root = MakeBXMLNode("root");
  layout.tofromXML(TLoadSave(lseSaveFrontEndJson, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion),
                   root);
  return root->WriteJSONText();
}

}  // namespace DudizezAzevoz
