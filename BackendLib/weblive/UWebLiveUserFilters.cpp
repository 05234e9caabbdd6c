// The viewer's list of the attributes that the end user may add as filters of their own.

#include "application/UApplication.h"
#include "dashboards/UEndUserAttributes.h"
#include "dashboards/UNavInfo.h"
#include "lu/exception.h"
#include "model/UDependencyCallback.h"
#include "weblive/UWebLive.h"

#include <string>

namespace DudizezAzevoz {

// "filtertext" narrows the attributes to those whose name or values contain it. The reply is the tree
// of filter groups and filters that the viewer shows, for the active dashboard.
TWebResponse TWebLive::HandleGetUserFilterList(TWebRequest& request) {
  TApplication& application = OpenedApplication();
  const std::string text = RequestParameter(request.Params, "filtertext");
  const TDashboard* dashboard = application.NavInfo().FDashboards.ActiveDashboard;
  if (dashboard == nullptr) throw lu::exception("Object is nullptr");
  const auto attributes = GetEndUserFilterAttributes(application, text, *dashboard, NoDependencyTracking, 0);
  return TWebResponse(WriteEndUserFilterGroupsJSON(application, GroupEndUserAttributes(application, attributes), 0, text)
                          .GetJSON());
}

}  // namespace DudizezAzevoz
