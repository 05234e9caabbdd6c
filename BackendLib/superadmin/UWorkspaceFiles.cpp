#include "lu/exception.h"
#include "superadmin/USuperAdmin.h"

#include <string>

namespace DudizezAzevoz {

// The file browser's tasks are not served yet.
TWebResponse TSuperAdmin::HandleWorkspaceFilesQuery(const TStringMap& params, TRequestUpdateSet*) {
  throw lu::exception("Unknown workspace task: " + RequestParameter(params, "task"));
}

}  // namespace DudizezAzevoz
