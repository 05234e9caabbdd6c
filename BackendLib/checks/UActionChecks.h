#pragma once

// The test run of the actions that controls start when their value changes, on whatever the stage
// that changes state has set up; each failure becomes an issue and the run goes on.

#include "model/UApplicationIssue.h"

namespace DudizezAzevoz {

class IModelContext;

// Every control action of every table, run on its own with the empty scope.
void ScanFilterActions(IModelContext& application, const TApplicationIssueCallback& report);

}  // namespace DudizezAzevoz
