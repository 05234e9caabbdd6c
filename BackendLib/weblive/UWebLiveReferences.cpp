// The designer's requests that look through the whole application: where items and texts are
// used, and the application's issue list.

#include "application/UApplication.h"
#include "json/UJSONBuilder.h"
#include "tables/UMultiDataSet.h"
#include "weblive/UWebLive.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

TApplication& OpenedApplication(const TMultiDataSet* dataSet) {
  if (dataSet == nullptr || dataSet->Application() == nullptr) throw lu::exception("No application is open.");
  return *dataSet->Application();
}

}  // namespace

TWebResponse TWebLive::HandleShowReferences(TWebRequest& request) {
  return TWebResponse(OpenedApplication(DataSet).FindReferences(request.Params));
}

// The pipe server has no HTML writer for the scan.
TWebResponse TWebLive::HandleApplicationIssues(TWebRequest& request) {
  TJSONObject reply = OpenedApplication(DataSet).HandleApplicationIssuesRequest(TJSONObject(), request.Params,
                                                                                request.Updates, nullptr);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz
