// The designer's requests that look through the whole application: where items and texts are
// used, and the application's issue list.

#include "application/UApplication.h"
#include "json/UJSONBuilder.h"
#include "tables/UMultiDataSet.h"
#include "weblive/UWebLive.h"

#include <utility>

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleShowReferences(TWebRequest& request) {
  return TWebResponse(OpenedApplication().FindReferences(request.Params));
}

// The pipe server has no HTML writer for the scan.
TWebResponse TWebLive::HandleApplicationIssues(TWebRequest& request) {
  TJSONObject reply = OpenedApplication().HandleApplicationIssuesRequest(TJSONObject(), request.Params,
                                                                                request.Updates, nullptr);
  return TWebResponse(std::move(reply));
}

}  // namespace DudizezAzevoz
