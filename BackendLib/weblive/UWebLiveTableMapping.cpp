// The mapping editor's requests: a join edit and the switch of a view's or dashboard item's table.

#include "application/requests/UEditTableMapping.h"
#include "weblive/UWebLive.h"

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleEditJoinTable(TWebRequest& request) {
  return TWebResponse(EditJoinTableRequest(OpenedApplication(), request.Params, request.Updates));
}

TWebResponse TWebLive::HandleChangeViewTable(TWebRequest& request) {
  return TWebResponse(ChangeViewTableRequest(OpenedApplication(), request.Params, request.Updates));
}

TWebResponse TWebLive::HandleChangeDashboardItemTable(TWebRequest& request) {
  return TWebResponse(ChangeDashboardItemTableRequest(OpenedApplication(), request.Params, request.Updates));
}

}  // namespace DudizezAzevoz
