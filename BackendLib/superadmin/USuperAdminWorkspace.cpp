/*
 * Routes a workspace request by its "task" parameter: names starting with "Drag" go to the file
 * handler first, the rest are matched exactly against an included table, and an unknown name
 * throws.
 */
#include "lu/exception.h"
#include "superadmin/USuperAdmin.h"

#include <string>

namespace DudizezAzevoz {

TWebResponse TSuperAdmin::HandleWorkspaceQuery(const TStringMap& params, TRequestUpdateSet* updates) {
  const std::string task = RequestParameter(params, "task");
  if (task.rfind("Drag", 0) == 0) return HandleWorkspaceFilesQuery(params, updates);
#define WORKSPACE_TASK(name, member, parameters) \
  if (task == name) return member(params, updates);
#include "superadmin/UWorkspaceTasks.def"
#undef WORKSPACE_TASK
  throw lu::exception("Unknown workspace task: " + task);
}

}  // namespace DudizezAzevoz
