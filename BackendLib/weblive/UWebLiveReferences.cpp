// The designer's requests that look through the whole application: where items and texts are
// used, the application's issue list, and the clearing of references that no mode uses.

#include "application/document/UApplication.h"
#include "json/UJSONBuilder.h"
#include "model/UDependencyCallback.h"
#include "tables/UMultiDataSet.h"
#include "weblive/UWebLive.h"

#include <optional>
#include <string>
#include <utility>

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleShowReferences(TWebRequest& request) {
  return TWebResponse(OpenedApplication().FindReferences(request.Params));
}

TWebResponse TWebLive::HandleApplicationIssues(TWebRequest& request) {
  TJSONObject reply = OpenedApplication().HandleApplicationIssuesRequest(TJSONObject(), request.Params,
                                                                                request.Updates, &Writer());
  return TWebResponse(std::move(reply));
}

// Only the designer is shown what the scan found. The first refresh of an opened application runs the
// quick scan, also after a scan a request asked for, whose list it adds to.
std::optional<std::string> TWebLive::StoreApplicationIssues() {
  if (DataSet == nullptr || DataSet->Application() == nullptr || !DeveloperRights()) return std::nullopt;
  TApplication& application = *DataSet->Application();
  if (!application.StoresScanned) {
    application.StoresScanned = true;
    application.ScanForApplicationIssues(&Writer(), TIssueScanStages{issDataIndependent});
  }
  return application.GetIssuesJSON();
}

TWebResponse TWebLive::HandleDeleteUnusedReferences(TWebRequest& request) {
  OpenedApplication().DeleteUnusedReferences(NoDependencyTracking);
  request.Updates.Include(ruSettings);
  return TWebResponse(std::string("[]"));
}

}  // namespace DudizezAzevoz
