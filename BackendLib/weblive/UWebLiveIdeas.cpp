// The viewer's idea-collection and feedback requests.

#include "application/document/UApplication.h"
#include "application/requests/UFeedback.h"
#include "application/requests/UVentrix.h"
#include "service/UVersionInfo.h"
#include "weblive/UWebLive.h"

#include <string>

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleVentrixTasks(TWebRequest& request) {
  return TWebResponse(DudizezAzevoz::HandleVentrixTasks(request.Params, OpenedApplication()));
}

// The web client's user agent comes as the parameter "useragent"; the pipe carries no headers.
TWebResponse TWebLive::HandleGetFeedbackInfo(TWebRequest& request) {
  return TWebResponse(
      GetFeedbackInfo(OpenedApplication(), RequestParameter(request.Params, "useragent"), GetVersionText()));
}

TWebResponse TWebLive::HandleReportFeedback(TWebRequest& request) {
  return TWebResponse(ReportFeedback(OpenedApplication(), RequestParameter(request.Params, "feedback"),
                                     RequestParameter(request.Params, "useragent"), GetVersionText()));
}

}  // namespace DudizezAzevoz
