// The viewer's list of the attributes that the end user may add as filters of their own.

#include "application/document/UApplication.h"
#include "model/UDependencyCallback.h"
#include "rendering/UHTMLwrite.h"
#include "weblive/UWebLive.h"

#include <string>

namespace DudizezAzevoz {

// "filtertext" narrows the attributes to those whose name or values contain it. The reply is the tree
// of filter groups and filters that the viewer shows, for the active dashboard.
TWebResponse TWebLive::HandleGetUserFilterList(TWebRequest& request) {
  OpenedApplication();
  std::string reply;
  Writer().GetUserFilterList(reply, RequestParameter(request.Params, "filtertext"), NoDependencyTracking);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz
