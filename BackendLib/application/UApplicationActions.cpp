/*
 * Runs the action item that a UID names: the call is logged, then a copy of the scope with the
 * action filled in goes to the action's own Execute, whose result is returned.
 */
#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "application/UApplication.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"

namespace DudizezAzevoz {

bool TApplication::ExecuteAction(const TUID& actionUID, const TActionAndScope& scope) {
  TTableItem* item = FMultiDataSet->GetAttributeByUIDNoCreate(actionUID);
  auto* action = dynamic_cast<TTableItemAction*>(item);
  std::string line = "Info: ExecuteAction: &action=" + URLEncode(actionUID.ToString());
  if (action) line += "&name=" + URLEncode(action->Name()) + "&displayname=" + URLEncode(action->DisplayName());
  Log(line);
  // The cast gives null both for an unknown UID and for an item of another kind, so both end here.
  if (!action) {
    Log("Warning: Action not found.");
    return false;
  }
  TActionExecutionContext context;
  context.IssueCallback = [](const TApplicationIssue& issue) {
    LU_ASSERT_REPORT(issue.IssueType == pmGenericWarning, "issue.Type == pmGenericWarning", __LINE__, "");
    Log("Warning: " + issue.Message);
  };
  TActionAndScope run = scope;
  run.Action = action;
  return action->Execute(run, context);
}

}  // namespace DudizezAzevoz
