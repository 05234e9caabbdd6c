#include "checks/UInitializationChecks.h"

namespace DudizezAzevoz {

void ScanTableInitializationErrors(IModelContext&, const TApplicationIssueCallback&, bool) {}

void ScanTableItemInitializationErrors(IModelContext&, const TApplicationIssueCallback&, bool) {}

}  // namespace DudizezAzevoz
