#pragma once

#include "model/UApplicationIssue.h"

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace DudizezAzevoz {

class IModelReader;
class TExpressionString;

// Records every expression of an application when made; the checks mark what they checked, and the
// closing step reports what no check looked at. An expression is known by the address of the
// application's own expression object, which stays put while the manager lives: model objects hold
// their expressions in place, and items live at fixed addresses in their tables however the tables
// grow. The manager never reads through the addresses, and it must not outlive the application.
class TUsedExpressionManager {
 public:
  TUsedExpressionManager(IModelReader& application, const TApplicationIssueCallback& report);
  TUsedExpressionManager(const TUsedExpressionManager&) = delete;
  TUsedExpressionManager& operator=(const TUsedExpressionManager&) = delete;
  // The closing step, when no one ran it before.
  ~TUsedExpressionManager();

  // The expression counts as checked (or as skipped by a check that knows it needs none). One the
  // application does not save is a broken invariant.
  void MarkScanned(const TExpressionString& expression);
  // Reports every recorded expression no check marked, once; nothing when the scan was cancelled or
  // an exception is unwinding that came after the construction.
  void ReportUnchecked() noexcept;

  size_t ExpressionCount() const { return FAllExpressions.size(); }

 private:
  int FUncaught;  // std::uncaught_exceptions() at construction
  TApplicationIssueCallback FReport;
  bool FReported = false;
  std::unordered_set<const TExpressionString*> FScannedExpressions;
  // Every expression the application saves, with where it lies.
  std::unordered_map<const TExpressionString*, std::string> FAllExpressions;
};

}  // namespace DudizezAzevoz
