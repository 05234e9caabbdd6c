#include "checks/UReferenceSweeps.h"

namespace DudizezAzevoz {

void ScanForBrokenReferences(IModelContext&, const TApplicationIssueCallback&) {}

void ScanAllExpressionsSimple(IModelContext&, const TApplicationIssueCallback&) {}

}  // namespace DudizezAzevoz
