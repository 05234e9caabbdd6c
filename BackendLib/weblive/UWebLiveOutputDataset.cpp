// A designer's export of the open application's output tables as a data set.

#include "weblive/UWebLive.h"

#include "service/URequestUpdate.h"
#include "superadmin/USuperAdmin.h"

namespace DudizezAzevoz {

TWebResponse TWebLive::HandleExportOutputDataset(TWebRequest& request) {
  return TWebResponse(FSuperAdmin->ExportOutputDataset(OpenedApplication(), RequestParameter(request.Params, "dataset"),
                                                       RequestParameter(request.Params, "mode")));
}

}  // namespace DudizezAzevoz
