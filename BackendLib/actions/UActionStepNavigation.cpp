/*
 * Moves the user to a dashboard or dashboard item, shows a message, and applies or clears a
 * selection. The two navigation steps evaluate a marked UID, find the dashboard, make it active
 * and then set the active item, always in that order. A message is not shown directly but queued
 * on the running request as a client command. These steps mark themselves executed at the start,
 * except the selection step, which does so only after its work has succeeded.
 */
#include "actions/UActionStepNavigation.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "actions/UTableItemAction.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "views/UTreeLevel.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// A marked dashboard UID that lost its leading escape: an attribute that trims its input stored it.
bool IsTrimmedDashboardUID(const std::string& text) {
  // With the leading escape gone, everything moves down by one: the letter is at 0, the digits at
  // 1 to 32, and the closing escape and letter at 33 and 34, which makes 35 characters the
  // minimum.
  return text.size() >= 35 && text[0] == 'D' && text[33] == MarkedUIDEscape && text[34] == 'D';
}

// The texts of the clicked node and of every node above it, bottom up: what the message was shown for.
std::vector<std::string> ScopeNodeTexts(const TActionAndScope& scope) {
  std::vector<std::string> texts;
  const TTreeLevel* level = scope.Level;
  int32_t index = scope.NodeIndex;
  while (level != nullptr) {
    std::string text;
    // A level without a division attribute, or an index outside its nodes, adds an empty text, so
    // the list keeps one entry per level and positions still match levels.
    if (index >= 0 && index < level->LevelNodesCount && level->DivisionAttribute != nullptr)
      text = level->DivisionAttribute->ValueToString(level->NValueIndex[static_cast<uint64_t>(index)],
                                                     StandardFormatSettings);
    texts.push_back(std::move(text));
    // The parent must be read before the level changes, because the index belongs to the current
    // level.
    const TTreeMapNodeConst parent = level->ParentNode(index);
    level = level->Up;
    index = parent.NodeIndex;
  }
  return texts;
}

}  // namespace

TActionStepGotoDashboard::TActionStepGotoDashboard()
    : TActionStepAttributeExpression(asrNone, StepExpression(eslScalar, ertString, ""), EmptyStepExpression()) {}

void TActionStepGotoDashboard::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  const std::string text = Evaluate(0, scope, &context);
  // Tested before the other forms: a trimmed UID would otherwise pass for a dashboard name and end
  // in "Dashboard not found", which hides the real cause.
  if (IsTrimmedDashboardUID(text))
    throw lu::exception("Please disable the 'trim input' option for the used attribute to store the dashboard uid");
  IModelReader* application = ModelReader();
  if (!application) return;
  TSetOfDashboards& dashboards = NavInfoOf(*application).FDashboards;
  TDashboard* dashboard = nullptr;
  if (IsMarkedUID(text, 'D')) {
    dashboard = NavInfoOf(*application).FindDashboard(TUID::FromString(text.substr(2, 32)));
  } else if (text.empty()) {
    // An empty result is not an error: the current dashboard stays active and the step remains
    // marked as executed.
    ReportWarning("Calculated dashboard name is empty or NULL", &context);
    return;
  } else {
    dashboard = dashboards.FindDashboardByName(text);
    // The warning is given for every lookup by name, including one that finds nothing and then
    // throws below.
    ReportWarning("Dashboard lookup should be by UID instead of '" + text + "'.", &context);
  }
  if (dashboard == nullptr) throw lu::exception("Dashboard not found");
  dashboards.SetActiveDashboard(dashboard);
  // Clears the active item, which could otherwise still be one of the dashboard just left.
  NavInfoOf(*application).SetActiveDashboardItem(TUID());
}

TActionStepGotoDashboardItem::TActionStepGotoDashboardItem()
    : TActionStepAttributeExpression(asrNone, StepExpression(eslScalar, ertString, ""), EmptyStepExpression()) {}

void TActionStepGotoDashboardItem::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  // Only a marked UID with the letter 'S' is accepted; there is no lookup by name as for
  // dashboards, and other text throws.
  const TUID uid = ParseMarkedUID(Evaluate(0, scope, &context), 'S');
  IModelReader* application = ModelReader();
  if (!application) return;
  TSetOfDashboards& dashboards = NavInfoOf(*application).FDashboards;
  TDashboard* dashboard = dashboards.FindDashboardOfItem(uid);
  // Thrown before anything is switched, so an unknown item leaves the active dashboard and item as
  // they were.
  if (dashboard == nullptr) throw lu::exception("Dashboard item not found");
  dashboards.SetActiveDashboard(dashboard);
  NavInfoOf(*application).SetActiveDashboardItem(uid);
}

TActionStepShowMessage::TActionStepShowMessage()
    : TActionStepAttributeExpression(asrNone, StepExpression(eslScalar, ertAny, "", genHTML), EmptyStepExpression()) {}

void TActionStepShowMessage::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  // A message is one text: a scalar is required whatever the kind's type says.
  std::string message;
  EvaluateExpression(scope, message, Expression(0), &context, mrtNone, false);
  IModelSession* application = ModelSession();
  if (!application) {
    Log("Warning: TActionStepShowMessage ignored because of no Application().");
    return;
  }
  // No one clicked during a check run: nothing to audit.
  TCore* core = TTableItemAction::IsCheckRunActive() ? nullptr : application->Core();
  if (core) {
    TJSONObject entry;
    // Records who was shown what by the action, the path of clicked nodes and the dashboard item,
    // with a temporary id when no item was clicked. The message text itself is not part of the
    // entry.
    entry.Add("category", "Exports")
        .Add("task", "Export message")
        .Add("action", FOwner->UID())
        .Add("node", ScopeNodeTexts(scope))
        .Add("dashboardItemId", scope.Element != nullptr ? scope.Element->FUID : TUID::TempId());
    core->WriteAuditLogEntry(std::move(entry));
  }
  // Outside a request there is no reply to carry the message.
  if (TRequestState* request = application->RunningRequest())
    request->PendingClientCommands.push_back({".showmessage", "", message});
}

TActionStepHandleSelection::TActionStepHandleSelection()
    : TActionStepAttributeExpression(asrNone, StepExpression(eslScalar, ertBoolean, "false // clear selection"),
                                     EmptyStepExpression()) {}

// FExecuted is set on the last line only, so the return without an active item and every exception
// leave the step unmarked.
void TActionStepHandleSelection::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  IModelReader* reader = ModelReader();
  TDashboardItem* item = reader != nullptr ? NavInfoOf(*reader).GetActiveDashboardItem() : nullptr;
  if (item == nullptr) {
    ReportWarning("No active dashboard item.", &context);
    return;
  }
  // Every view keeps its selection in the controls of its table, so there is no older kind of
  // selection to refuse here.
  std::string text;
  EvaluateExpression(scope, text, Expression(0), &context, mrtNone, false);
  const bool apply = StrToBool(text);
  TTable* table = item->GetTable();
  // Checked before the choice is made, so clearing also requires an item with a table although
  // only copying uses it.
  if (table == nullptr) throw lu::exception("Object is nullptr");
  if (apply) {
    table->CopyControlSelections(false, true);
  } else {
    // The default expression is false, so a step whose expression was never changed clears the
    // user filters.
    ModelEditor()->ClearUserFilters();
  }
  FExecuted = true;
}

}  // namespace DudizezAzevoz
