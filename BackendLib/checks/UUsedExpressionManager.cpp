#include "checks/UUsedExpressionManager.h"

namespace DudizezAzevoz {

TUsedExpressionManager::TUsedExpressionManager(IModelContext& application, const TApplicationIssueCallback& report)
    : FApplication(application), FReport(report) {}

TUsedExpressionManager::~TUsedExpressionManager() = default;

void TUsedExpressionManager::MarkChecked(const std::string&) {}

void TUsedExpressionManager::ReportUnchecked() noexcept {}

}  // namespace DudizezAzevoz
