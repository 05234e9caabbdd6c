/*
 * Construction walks the application once and keys each expression by its address. The checks then
 * add addresses to the scanned set, and the closing step reports what is in the first collection
 * but not in the second. It empties both when done, so marks have to come before it.
 */
#include "checks/UUsedExpressionManager.h"

#include "UAssert.h"
#include "log/ULogging.h"
#include "model/UExpressionString.h"
#include "model/UModelReader.h"
#include "service/UProgressIndicator.h"

#include <exception>

namespace DudizezAzevoz {

TUsedExpressionManager::TUsedExpressionManager(IModelReader& application, const TApplicationIssueCallback& report)
    : FUncaught(std::uncaught_exceptions()), FReport(report) {
  // A later visit of the same expression object names where it lies last.
  application.VisitApplicationExpressions([this](TExpressionString& expression, const std::string& location) {
    FAllExpressions[&expression] = location;
  });
}

TUsedExpressionManager::~TUsedExpressionManager() { ReportUnchecked(); }

void TUsedExpressionManager::MarkScanned(const TExpressionString& expression) {
  const auto found = FAllExpressions.find(&expression);
  if (found != FAllExpressions.end()) {
    FScannedExpressions.insert(&expression);
    return;
  }
  // Recorded before the assertion is reported, so a second mark of the same address finds it and
  // raises no further assertion.
  FAllExpressions.emplace(&expression, "not in project");
  lu::ReportAssertionFailure("false", __FILE__, __LINE__, "Expression checked but not found using loop over project.");
}

void TUsedExpressionManager::ReportUnchecked() noexcept {
  if (FReported) return;
  FReported = true;
  // The count is compared with the one at construction: a manager made during an unwinding still
  // reports at 1 against 1, and is muted at 2 against 1.
  if (std::uncaught_exceptions() != FUncaught || IsCancelRequested()) return;
  try {
    for (const auto& [expression, location] : FAllExpressions) {
      if (FScannedExpressions.contains(expression)) continue;
      TApplicationIssue issue;
      issue.Message = "Internal error: Expression not scanned: " + location + ". " + lu::BugReportHint();
      issue.Type = pmSoftwareBug;
      FReport(issue);
    }
  } catch (const std::exception& error) {
    // The report runs where nothing may be thrown; a sink that fails loses the rest of it.
    Log(std::string("Internal error: ") + error.what());
  }
  FScannedExpressions.clear();
  FAllExpressions.clear();
}

}  // namespace DudizezAzevoz
