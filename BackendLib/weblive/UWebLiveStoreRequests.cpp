// The handlers of the store request types: the open application answers them, and checks the
// designer's rights itself, store by store.

#include "application/UApplication.h"
#include "lu/exception.h"
#include "tables/UMultiDataSet.h"
#include "weblive/UWebLive.h"

namespace DudizezAzevoz {
namespace {

TApplication& OpenApplication(const TMultiDataSet* dataSet) {
  if (dataSet == nullptr || dataSet->Application() == nullptr) throw lu::exception("No application is open.");
  return *dataSet->Application();
}

}  // namespace

TWebResponse TWebLive::HandleGroupedStore(TWebRequest& request) {
  return TWebResponse(OpenApplication(DataSet).HandleStoreRequest(request.Params, request.Updates));
}

TWebResponse TWebLive::HandleLazyStore(TWebRequest& request) {
  // The request handler keeps no HTML and render writer yet; the store that needs one refuses.
  return TWebResponse(OpenApplication(DataSet).HandleGroupedStoreRequest(request.Params, request.Updates, nullptr));
}

TWebResponse TWebLive::HandleQueryStore(TWebRequest& request) {
  return TWebResponse(OpenApplication(DataSet).HandleQueryStoreRequest(request.Params));
}

}  // namespace DudizezAzevoz
