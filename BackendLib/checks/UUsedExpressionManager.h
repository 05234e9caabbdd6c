#pragma once

#include "model/UApplicationIssue.h"

#include <string>

namespace DudizezAzevoz {

class IModelContext;

// Records every expression of an application when made; the checks mark what they checked, and the
// closing step reports what no check looked at.
class TUsedExpressionManager {
 public:
  TUsedExpressionManager(IModelContext& application, const TApplicationIssueCallback& report);
  TUsedExpressionManager(const TUsedExpressionManager&) = delete;
  TUsedExpressionManager& operator=(const TUsedExpressionManager&) = delete;
  ~TUsedExpressionManager();

  // The expression text, by the address of the application's own string, counts as checked.
  void MarkChecked(const std::string& expression);
  // Reports every recorded expression no check marked; nothing when the scan was cancelled or
  // an exception is unwinding. The scan calls it once when its data-dependent checks end.
  void ReportUnchecked() noexcept;

 private:
  IModelContext& FApplication;
  TApplicationIssueCallback FReport;
};

}  // namespace DudizezAzevoz
