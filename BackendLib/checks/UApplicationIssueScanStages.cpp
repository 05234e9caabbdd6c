#include "checks/UApplicationIssueScanStages.h"

#include "checks/UInitializationChecks.h"
#include "checks/UReferenceSweeps.h"

namespace DudizezAzevoz {

// These families report nothing yet.
void ScanLocaleIssues(IModelContext&, const TApplicationIssueCallback&) {}
void ScanSelectorsAndInteractionSettings(IModelContext&, const TApplicationIssueCallback&) {}
void ScanLinkedEndUserFilters(IModelContext&, const TApplicationIssueCallback&) {}
void ScanTables(IModelContext&, const TApplicationIssueCallback&, TUsedExpressionManager&) {}
void ScanFilterActions(IModelContext&, const TApplicationIssueCallback&) {}
void ScanExecuteActionsDashboardItems(IModelContext&, const TApplicationIssueCallback&) {}

TIssueScanChecks& IssueScanChecks() {
  static TIssueScanChecks checks = [] {
    TIssueScanChecks made;
    made.AllExpressionsSimple = ScanAllExpressionsSimple;
    made.BrokenReferences = ScanForBrokenReferences;
    made.TableInitializationErrors = ScanTableInitializationErrors;
    made.TableItemInitializationErrors = ScanTableItemInitializationErrors;
    return made;
  }();
  return checks;
}

}  // namespace DudizezAzevoz
