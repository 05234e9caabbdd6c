#pragma once

#include "checks/UActionChecks.h"
#include "checks/ULocaleChecks.h"
#include "checks/UTableChecks.h"
#include "model/UApplicationIssue.h"
#include "model/UModelRoles.h"

#include <functional>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class THTMLwrite;
class TUsedExpressionManager;

// The checks of the other families that the stages run, one entry each.
// Data-dependent without changes: navigation groups, dashboards, tables and attributes, the defaults of
// linked filters.
void ScanNavInfoGroups(IModelReader& application, const TApplicationIssueCallback& report,
                       TUsedExpressionManager& manager);
void ScanDashboards(const TModelRoles& application, THTMLwrite* writer, const TApplicationIssueCallback& report,
                    TUsedExpressionManager& manager);
void ScanFilters(IModelReader& reader, IModelEditor& editor, const TApplicationIssueCallback& report);
// Data-dependent with changes: filter actions and the actions of dashboard items executed for real.
void ScanExecuteActionsDashboardItems(const TModelRoles& application, const TApplicationIssueCallback& report);

// A check that reads the model alone, with or without the manager that notes the checked expressions.
using TApplicationCheck = std::function<void(IModelReader&, const TApplicationIssueCallback&)>;
using TManagedCheck = std::function<void(IModelReader&, const TApplicationIssueCallback&, TUsedExpressionManager&)>;

// The checks the stage driver calls, in the stages' terms, each with the roles it asks; each can be
// replaced, so that a driver test can put a failing check at any place. The dashboard, table and
// action walks take all four roles: they hand them on to the dashboards and renders they make.
struct TIssueScanChecks {
  std::function<void(IModelSession&, IModelSettings&, const TApplicationIssueCallback&)> LocaleIssues =
      ScanLocaleIssues;
  std::function<void(IModelReader&, IModelSession&, const TApplicationIssueCallback&)> SelectorsAndInteractionSettings =
      ScanSelectorsAndInteractionSettings;
  TApplicationCheck AllExpressionsSimple;
  std::function<void(IModelReader&, IModelSettings&, const TApplicationIssueCallback&)> BrokenReferences;
  TApplicationCheck LinkedEndUserFilters = ScanLinkedEndUserFilters;
  std::function<void(IModelReader&, const TApplicationIssueCallback&, bool all)> TableInitializationErrors;
  std::function<void(IModelReader&, const TApplicationIssueCallback&, bool all)> TableItemInitializationErrors;
  TManagedCheck NavInfoGroups = ScanNavInfoGroups;
  std::function<void(const TModelRoles&, THTMLwrite*, const TApplicationIssueCallback&, TUsedExpressionManager&)>
      Dashboards = ScanDashboards;
  std::function<void(const TModelRoles&, const TApplicationIssueCallback&, TUsedExpressionManager&)> Tables =
      ScanTables;
  std::function<void(IModelReader&, IModelEditor&, const TApplicationIssueCallback&)> Filters = ScanFilters;
  TApplicationCheck FilterActions = ScanFilterActions;
  std::function<void(const TModelRoles&, const TApplicationIssueCallback&)> ExecuteActionsDashboardItems =
      ScanExecuteActionsDashboardItems;
  // Whether the data-dependent stage reports the expressions that no check marked. A driver test
  // that replaces one of the walks above with a stand-in either marks what the stand-in skips or
  // turns this off. Marking an expression the application does not save fails either way.
  bool ReportUnscannedExpressions = true;
};

// The checks every scan runs; the defaults are the functions above and the sweeps and
// initialization checks.
TIssueScanChecks& IssueScanChecks();

}  // namespace DudizezAzevoz
