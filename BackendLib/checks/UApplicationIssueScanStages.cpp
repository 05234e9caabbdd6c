/*
 * Hands out one process-wide table of checks by reference, so a replaced entry stays replaced for
 * later scans.
 */
#include "checks/UApplicationIssueScanStages.h"

#include "checks/UInitializationChecks.h"
#include "checks/UReferenceSweeps.h"

namespace DudizezAzevoz {

TIssueScanChecks& IssueScanChecks() {
  static TIssueScanChecks checks = [] {
    TIssueScanChecks made;
    // These four members have no default initializer; one left unset would throw
    // std::bad_function_call when its stage calls it.
    made.AllExpressionsSimple = ScanAllExpressionsSimple;
    made.BrokenReferences = ScanForBrokenReferences;
    made.TableInitializationErrors = ScanTableInitializationErrors;
    made.TableItemInitializationErrors = ScanTableItemInitializationErrors;
    return made;
  }();
  return checks;
}

}  // namespace DudizezAzevoz
