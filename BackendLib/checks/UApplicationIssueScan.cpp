#include "checks/UApplicationIssueScan.h"

namespace DudizezAzevoz {

void RunApplicationIssueScan(TIssueScanStages, IModelContext&, TCore*, THTMLwrite*, const TApplicationIssueCallback&) {}

void ScanIssueStages(TIssueScanStages, IModelContext&, TCore*, THTMLwrite*, const TApplicationIssueCallback&) {}

IssueLocation BuildIssueLocation(IModelContext&, const std::string&, const TLoadSaveContext&) { return {}; }

TApplicationIssueCallback FixXMLTags(const std::string&, TApplicationIssueCallback report) { return report; }

TJSONObject DashboardItemIssueRef(const TDashboardItem&) { return {}; }

std::string DashboardItemIssuePath(const TDashboardItem&, IModelContext&) { return {}; }

void CheckAuditLogFolderReadable(const TApplicationIssueCallback&) {}

}  // namespace DudizezAzevoz
