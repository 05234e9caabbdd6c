// The session's status, the end user's bug report and the restore of a reported bug's dashboard state.

#include "weblive/UWebLive.h"

#include "application/document/UApplication.h"
#include "application/requests/UBugReportRequest.h"
#include "core/UCore.h"
#include "json/UJSONBuilder.h"
#include "service/UVersionInfo.h"
#include "tables/UMultiDataSet.h"

#include <string>

namespace DudizezAzevoz {

namespace {

// {"status": {...}}: who the session is and what it has open, no secrets.
std::string SessionStatus(const TCore& core, const TApplication* application) {
  const TUserSession& session = core.UserSession;
  TJSONObject status;
  status.Add("user", session.UserName);
  status.Add("login", session.Login);
  status.Add("organization", session.OrganizationCode);
  status.Add("superadmin", core.UserIsSuperAdmin());
  status.Add("designer", core.DesignerMode);
  // The workspace is named only when there is a selection and its mode is cmWorkspace; otherwise
  // the member stays in the reply as an empty text. HasSelection() is asked first, so without a
  // selection neither the mode nor the workspace is read.
  status.Add("workspace", core.HasSelection() && core.ConfigurationMode() == cmWorkspace ? core.Workspace() : "");
  status.Add("application", application != nullptr ? application->ApplicationCode : "");
  status.Add("version", GetVersionText());
  return TJSONObject().AddObject("status", status).GetJSON();
}

}  // namespace

// Works without an open application too: a null DataSet passes a null application, and
// "application" is then empty. OpenedApplication() would throw here instead.
TWebResponse TWebLive::HandleJsonStatus(TWebRequest&) {
  return TWebResponse(SessionStatus(*FCore, DataSet != nullptr ? DataSet->Application() : nullptr));
}

// A bug can be reported with no application open, so context.Application may be null. The report
// carries the same status text that HandleJsonStatus answers with.
TWebResponse TWebLive::HandleReportBug(TWebRequest& request) {
  TBugReportContext context;
  context.Core = FCore.get();
  context.Application = DataSet != nullptr ? DataSet->Application() : nullptr;
  context.ReportFolder = FCore->ReportBugPath();
  context.StatusText = SessionStatus(*FCore, context.Application);
  context.IssueTrackerUrl = FCore->ServerSettings.IssueTrackerIssueUrl;
  // The namespace is needed: inside the class the plain name finds this member, which hides the
  // free function.
  return TWebResponse(DudizezAzevoz::HandleReportBug(context, request.Params));
}

TWebResponse TWebLive::HandleCheckReportBugPath(TWebRequest&) {
  return TWebResponse(DudizezAzevoz::HandleCheckReportBugPath(FCore->ReportBugPath()));
}

// HandleAdvanced has checked the task's access before this runs. Unlike the bug report it needs an
// open application and fails with "No application is open." without one.
TWebResponse TWebLive::AdvancedOpenProjectSnapshot(TWebRequest&) {
  return TWebResponse(OpenProjectSnapshot(OpenedApplication()));
}

}  // namespace DudizezAzevoz
