// A designer's export of the open application's output tables as a data set.

#include "weblive/UWebLive.h"

#include "service/URequestUpdate.h"
#include "application/export/UOutputDatasetExport.h"

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleExportOutputDataset(TWebRequest& request) {
  return TWebResponse(ExportOutputDataset(*FCore, OpenedApplication(), RequestParameter(request.Params, "dataset"),
                                          RequestParameter(request.Params, "mode")));
}

}  // namespace DudizezAzevoz
