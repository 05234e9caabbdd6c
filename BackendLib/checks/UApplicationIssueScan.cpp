#include "checks/UApplicationIssueScan.h"

namespace DudizezAzevoz {

// The checks of the stages are not built yet: until they are, every stage finds nothing.
void ScanApplicationIssues(TIssueScanStages, IModelContext&, TCore*, THTMLwrite*, const TApplicationIssueCallback&) {}

}  // namespace DudizezAzevoz
