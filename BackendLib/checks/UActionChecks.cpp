#include "checks/UActionChecks.h"

#include "actions/UActionStep.h"
#include "actions/UTableItemAction.h"
#include "controls/UTableItemControl.h"
#include "json/UJSONBuilder.h"
#include "model/UModelContext.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

void ScanFilterActions(IModelContext& application, const TApplicationIssueCallback& report) {
  TMultiDataSet& dataSet = application.MultiDataSet();
  for (TTable* table : dataSet.GetTables()) {
    for (TTableItem* item : table->GetAttributes()) {
      const TTableItemControl* control = item->AsControl();
      if (control == nullptr || control->FExecuteAction.UID.empty()) continue;
      // A reference to nothing is the reference sweep's finding.
      auto* action = dynamic_cast<TTableItemAction*>(dataSet.GetAttributeByUIDNoCreate(control->FExecuteAction.UID));
      if (action == nullptr) continue;
      TActionAndScope scope;
      scope.Action = action;
      TActionExecutionContext context;
      context.IssueCallback = report;
      try {
        action->ExecuteOrThrow(scope, context);
      } catch (const ActionExecuteError& error) {
        TApplicationIssue issue;
        issue.ItemRef.Add("itemid", control->UID().ToString());
        issue.ItemRef.Add("itemtype", "attribute");
        issue.AlternateRef.Add("itemid", control->FExecuteAction.UID.ToString());
        issue.AlternateRef.Add("itemtype", "attribute");
        issue.AlternateRef.Add("subaction", error.StepUID.ToString());
        issue.ItemPath = table->Name() + "." + control->ListName();
        issue.Message = std::string("Filter action error: ") + error.what();
        issue.IssueType = pmActionError;
        report(issue);
      }
    }
  }
}

}  // namespace DudizezAzevoz
