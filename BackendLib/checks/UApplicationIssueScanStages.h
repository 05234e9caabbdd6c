#pragma once

#include "checks/UActionChecks.h"
#include "checks/ULocaleChecks.h"
#include "checks/UTableChecks.h"
#include "model/UApplicationIssue.h"
#include "model/UModelRoles.h"

#include <functional>

namespace DudizezAzevoz {

class THTMLwrite;
class TUsedExpressionManager;

// The checks of the other families that the stages run, one entry each.
// Data-dependent without changes: navigation groups, dashboards, tables and attributes, the defaults of
// linked filters.
void ScanNavInfoGroups(const TModelRoles& application, const TApplicationIssueCallback& report,
                       TUsedExpressionManager& manager);
void ScanDashboards(const TModelRoles& application, THTMLwrite* writer, const TApplicationIssueCallback& report,
                    TUsedExpressionManager& manager);
void ScanFilters(const TModelRoles& application, const TApplicationIssueCallback& report);
// Data-dependent with changes: filter actions and the actions of dashboard items executed for real.
void ScanExecuteActionsDashboardItems(const TModelRoles& application, const TApplicationIssueCallback& report);

using TApplicationCheck = std::function<void(const TModelRoles&, const TApplicationIssueCallback&)>;
using TManagedCheck =
    std::function<void(const TModelRoles&, const TApplicationIssueCallback&, TUsedExpressionManager&)>;

// The checks the stage driver calls, in the stages' terms; each can be replaced, so that a driver
// test can put a failing check at any place.
struct TIssueScanChecks {
  TApplicationCheck LocaleIssues = ScanLocaleIssues;
  TApplicationCheck SelectorsAndInteractionSettings = ScanSelectorsAndInteractionSettings;
  TApplicationCheck AllExpressionsSimple;
  TApplicationCheck BrokenReferences;
  TApplicationCheck LinkedEndUserFilters = ScanLinkedEndUserFilters;
  std::function<void(const TModelRoles&, const TApplicationIssueCallback&, bool all)> TableInitializationErrors;
  std::function<void(const TModelRoles&, const TApplicationIssueCallback&, bool all)> TableItemInitializationErrors;
  TManagedCheck NavInfoGroups = ScanNavInfoGroups;
  std::function<void(const TModelRoles&, THTMLwrite*, const TApplicationIssueCallback&, TUsedExpressionManager&)>
      Dashboards = ScanDashboards;
  TManagedCheck Tables = ScanTables;
  TApplicationCheck Filters = ScanFilters;
  TApplicationCheck FilterActions = ScanFilterActions;
  TApplicationCheck ExecuteActionsDashboardItems = ScanExecuteActionsDashboardItems;
  // Whether the data-dependent stage reports the expressions that no check marked. A driver test
  // that replaces one of the walks above with a stand-in either marks what the stand-in skips or
  // turns this off. Marking an expression the application does not save fails either way.
  bool ReportUnscannedExpressions = true;
};

// The checks every scan runs; the defaults are the functions above and the sweeps and
// initialization checks.
TIssueScanChecks& IssueScanChecks();

}  // namespace DudizezAzevoz
