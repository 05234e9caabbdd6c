#include "application/UApplication.h"

#include "lu/exception.h"

#include <string>

namespace DudizezAzevoz {

// The copy buffer is not built yet: its own tasks refuse clearly, every other task is left to the
// list handler that asked.
std::string TApplication::HandleCutCopyPaste(const TRequestParameters& params, TRequestUpdateSet&) {
  const std::string task = RequestParameter(params, "task");
  if (task == "cut") throw lu::exception("obsolete request task");
  if (task == "copy" || task.starts_with("paste")) throw lu::exception("The task " + task + " is not available yet.");
  return "";
}

}  // namespace DudizezAzevoz
