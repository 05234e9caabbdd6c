#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "log/ULogging.h"
#include "service/UProfileTiming.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"
#include "views/UOverlay.h"

namespace DudizezAzevoz {

bool TApplication::ExecuteAction(const TUID& actionUID, const TActionAndScope& scope, const TOverlay* overlay) {
  const TDashboard* before = FNavInfo->FDashboards.ActiveDashboard;
  TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(actionUID);
  // Every byte of the display name in hex: a name with "&" or "=" cannot break the line's fields.
  const std::string displayName = item != nullptr ? item->DisplayName() : std::string();
  const std::string listName = item != nullptr ? item->ListName() : std::string();
  const std::string hexName = BytesToHex(displayName.data(), displayName.size());
  TProfileTiming timing("Execute action", "Start", ptcExecuteAction, actionUID, {{"id", listName}, {"name", hexName}});
  Log("Info: ExecuteAction: &action=" + actionUID.ToString() + "&name=" + listName + "&dispname=" + hexName +
      "&overlay=" + (overlay != nullptr ? overlay->Name : std::string()));
  // A join item's action that its table cannot carry over fails here with the join's own message, after
  // the execution has been logged.
  TTableItemAction* action = item != nullptr ? item->AsAction() : nullptr;
  if (!action) {
    Log("Warning: Action not found.");
    return false;
  }
  TActionExecutionContext context;
  // The item the UID names, not its action: a join item maps the actions its steps name into its table.
  context.ActionItem = item;
  context.Overlay = const_cast<TOverlay*>(overlay);
  context.IssueCallback = [](const TApplicationIssue& issue) {
    LU_ASSERT_REPORT(issue.Type == pmGenericWarning, "issue.Type == pmGenericWarning", __LINE__, "");
    Log("Warning: " + issue.Message);
  };
  TActionAndScope run = scope;
  run.Action = action;
  const bool result = action->Execute(run, context);
  const TDashboard* after = FNavInfo->FDashboards.ActiveDashboard;
  if (after != nullptr && after != before) Log("Info: ActionViewChange: &internalname=" + after->InternalName);
  return result;
}

}  // namespace DudizezAzevoz
