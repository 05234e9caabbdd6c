/*
 * Runs other actions from within an action, once per value or under a condition, and sends mail.
 * The two running steps evaluate their expressions, copy the results out of FValues, turn a text
 * into an action with FindAction and start it with RunAction. Each evaluation overwrites FValues,
 * and a started action may come back to the same step, so results must be copied before the next
 * evaluation or run. The mail step takes recipients, subject and body from its two expressions in
 * the same way, then audits and sends.
 */
#include "actions/UActionStepFlow.h"

#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "core/UCore.h"
#include "dashboards/UDashboardItem.h"
#include "data/UAttributeDatasource.h"
#include "data/UTablePersistent.h"
#include "json/UJSONBuilder.h"
#include "model/UDisplaySettings.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "service/UMail.h"
#include "service/UProgressIndicator.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"

#include <limits>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Uses default display settings, not those of the application, so loop values and action names do
// not change with the way the application shows values.
std::string ValueText(const TKivVar& value) {
  static const TDisplaySettings defaults;
  return value.ToText(defaults);
}

// The action of that user name among the visible items of the table, else of the whole data set when
// exactly one table has one.
TTableItem* FindByUserName(TTable* own, TMultiDataSet& dataSet, const std::string& name) {
  // A hit in the own table ends the search, even when other tables have an item of the same name.
  if (own != nullptr)
    if (TTableItem* item = own->FindAttribute(afUser, name, loSearchCurrentTableOnly)) return item;
  TTableItem* found = nullptr;
  for (TTable* table : dataSet.GetTables()) {
    TTableItem* item = table->FindAttribute(afUser, name, loSearchCurrentTableOnly);
    if (item == nullptr) continue;
    // A second hit makes the name ambiguous and discards the first: one table with "Refresh" gives
    // that item, two tables with it give none. Items are not tested for being actions here, so an
    // attribute of that name counts as well.
    if (found != nullptr) return nullptr;
    found = item;
  }
  return found;
}

// The value stored into the loop variable: the text as a string literal.
TExpressionString LoopValue(const std::string& text) {
  // The quotes keep the value a text: 2+3 is stored as '2+3' and is not calculated when the
  // variable is read.
  return StepExpression(eslScalar, ertAny, QuotedStr(text), genNoHTML);
}

}  // namespace

TTableItemAction* TActionStepExecuteAction::FindAction(const std::string& text,
                                                       const TActionExecutionContext* context) {
  IModelReader* application = ModelReader();
  if (application == nullptr) return nullptr;
  TMultiDataSet& dataSet = application->MultiDataSet();
  TTableItem* item = nullptr;
  if (IsMarkedUID(text, 'A')) {
    // The 32 digits stand at positions 2 to 33, after the escape and the letter and before the
    // closing pair at 34 and 35.
    item = dataSet.GetAttributeByUIDNoCreate(TUID::FromString(text.substr(2, 32)));
  } else {
    // Text that is no marked UID is warned about whether or not the name is found; an empty text
    // skips the search but still gives the warning.
    if (!text.empty()) item = FindByUserName(FOwner->Table(), dataSet, text);
    if (context != nullptr && context->IssueCallback) {
      TApplicationIssue issue;
      issue.Type = pmGenericWarning;
      issue.ItemRef = IssueItemRef();
      issue.AlternateRef.Add("itemid", FOwner->UID()).Add("itemtype", "attribute").Add("subaction", FUID);
      issue.Message = "Action lookup by name instead of uid. (" + text + ")";
      context->IssueCallback(issue);
    }
  }
  // An item of the owner's table or of a global table is used as found. One from another table is
  // exchanged for its match in the table of the context's action item, because the step can be
  // running for a table other than the one where the action was found.
  if (item != nullptr && item->Table() != nullptr && !item->Table()->IsGlobal() && item->Table() != FOwner->Table()) {
    if (context == nullptr || context->ActionItem == nullptr) return nullptr;
    item = context->ActionItem->MatchItemInTable(item, TBaseOptions());
    if (item != nullptr && item->Table() != context->ActionItem->Table())
      LU_ASSERT_REPORT(false, "a->Table() == CurrentTable()", __LINE__, "");
  }
  // An item that is no action also ends as null, so callers report it with the same "Action not
  // found" as an unknown name.
  return item != nullptr ? item->AsAction() : nullptr;
}

void TActionStepExecuteAction::RunAction(TTableItemAction& action, const TActionAndScope& scope,
                                         TActionExecutionContext& context) {
  // Works on a copy, so the caller's scope keeps its own action and can be used again for the next
  // run; the context is shared with the action that is started.
  TActionAndScope run = scope;
  run.Action = &action;
  action.Execute(run, context);
}

TActionStepForEach::TActionStepForEach()
    : TActionStepExecuteAction(asrAttribute, StepExpression(eslBoth, ertAny, ""),
                               StepExpression(eslScalar, ertString, "")) {}

TKivResultTypes TActionStepForEach::ExpressionResultType(size_t index) const {
  if (index == 0) return mrtAnySet;
  if (index == 1) return mrtActionName;
  LU_ASSERT_REPORT(false, "expression index unknown", __LINE__, "");
  return mrtNone;
}

void TActionStepForEach::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  // A missing attribute stays null through the resolving and the cast below, and so ends in the
  // same error as an attribute of the wrong kind.
  TTableItem* found = FOwner->Table()->FindAttributeByUID(FAttributeRef.UID, loSearchCurrentTableAndGlobals);
  TTableItem* variable = found != nullptr ? found->ResolveForTable(TBaseOptions(), found->Table()) : nullptr;
  if (dynamic_cast<TAttributeDatasource*>(variable) == nullptr)
    throw ActionExecuteError(
        "Use datasource attribute in a global persistent table with session scope for your 'variables'", FOwner->UID(),
        FUID);
  auto* table = dynamic_cast<TTablePersistent*>(variable->Table());
  if (table == nullptr || !table->IsGlobal() || table->FTableScope != ptsSession)
    throw ActionExecuteError("Use a global persistent table with session scope for your 'variables'", FOwner->UID(),
                             FUID);
  // The action name is evaluated first, because the next call refills FValues and the loop needs
  // the values of expression 0 to be the ones left there.
  const std::string actionText = Evaluate(1, scope, &context, true);
  Evaluate(0, scope, &context, true);
  TTableItemAction* action = FindAction(actionText, &context);
  // Checked before the loop, so an unknown action is an error even when the set of values is
  // empty.
  if (action == nullptr) throw ActionExecuteError("Action not found: " + actionText, FOwner->UID(), FUID);
  const TDashboardItemOrSettings item = TDashboardItemOrSettings::ForItem(scope.Element);
  // The values stay in a list of their own: the action may run this very step again.
  std::vector<std::string> values;
  values.reserve(FValues.size());
  for (const auto& value : FValues) values.push_back(ValueText(*value));
  for (const std::string& value : values) {
    // A cancelled loop stops where it is; the variable keeps its value.
    if (IsCancelRequested()) return;
    // The value must be stored before the action runs, since the action reads it from the
    // variable. For the values A and B the order is: store 'A', run, store 'B', run, then store
    // the empty text.
    table->SetRowAttribute(*variable, LoopValue(value), table, nullptr, item, NullNode);
    variable->DeInitialize("Loop expression for ForEach action");
    RunAction(*action, scope, context);
  }
  table->SetRowAttribute(*variable, StepExpression(eslScalar, ertAny, "''"), table, nullptr, item, NullNode);
  variable->DeInitialize("Reset expression for ForEach action");
}

TActionStepIfDo::TActionStepIfDo()
    : TActionStepExecuteAction(asrNone, StepExpression(eslScalar, ertBoolean, "true"),
                               StepExpression(eslScalar, ertString, "")) {}

TKivResultTypes TActionStepIfDo::ExpressionResultType(size_t index) const {
  if (index == 0) return mrtBoolean;
  if (index == 1) return mrtActionName;
  LU_ASSERT(false);
  return mrtNone;
}

void TActionStepIfDo::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TActionStepAttributeExpression::tofromXML(ToFrom, node);
  const TLoadSaveContext* load = ToFrom.Context();
  const std::string& text = Expression(1).Text();
  if (load == nullptr || load->Kind != rtConvertFromOldNames || text.size() <= 2) return;
  // Cuts the first and the last character, so 'Refresh' with its quotes becomes Refresh; a text of
  // two characters or fewer has no name left and was passed over above. Text of another form is
  // looked up as cut and stays unchanged when nothing has that name.
  const std::string name = text.substr(1, text.size() - 2);
  TTable* table = load->CurrentTable;
  TTableItem* item = table != nullptr ? table->FindAttribute(afUser, name, loSearchCurrentTableOnly) : nullptr;
  // The current table has been searched already, so no own table is passed; a name that several
  // tables share finds nothing and the expression keeps its old text.
  if (item == nullptr && table != nullptr && table->MultiDataSet != nullptr)
    item = FindByUserName(nullptr, *table->MultiDataSet, name);
  if (item == nullptr) return;
  SetExpressionText(1, "UID(" + MarkedUIDText(item->UID(), 'A') + item->Name() + ")");
}

void TActionStepIfDo::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  const std::string condition = Evaluate(0, scope, &context, true);
  // Evaluated before the condition is tested, so an error in this expression shows up even when
  // the condition is false. It also overwrites FValues, which is why the condition was kept as
  // text.
  Evaluate(1, scope, &context, false);
  // Exactly "true" in any letter case: "yes" and "1" do not run the actions.
  if (!SameText(condition, "true")) return;
  std::vector<std::string> names;
  names.reserve(FValues.size());
  for (const auto& value : FValues) names.push_back(ValueText(*value));
  for (const std::string& name : names) {
    // Each name is resolved just before its run. With the names A, X and B, where X is unknown, A
    // has already run when the error is thrown, and B does not run.
    TTableItemAction* action = FindAction(name, &context);
    if (action == nullptr) throw ActionExecuteError("Action not found: " + name, FOwner->UID(), FUID);
    RunAction(*action, scope, context);
  }
}

TActionStepSetSendMail::TActionStepSetSendMail()
    : TActionStepAttributeExpression(asrNone, StepExpression(eslBoth, ertString, ""),
                                     StepExpression(eslList, ertString, "")) {}

void TActionStepSetSendMail::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  FExecuted = true;
  // The mail shows the values as the application shows them to its users.
  static const TDisplaySettings defaults;
  const IModelSettings* model = ModelSettings();
  const TDisplaySettings& shown = model != nullptr ? model->ApplicationDisplaySettings() : defaults;
  std::string recipients = Evaluate(0, scope, &context);
  // Starts at 1 because Evaluate has returned the first value: a, b and c become "a,b,c". This
  // must be finished before the body is evaluated, which replaces FValues.
  for (size_t i = 1; i < FValues.size(); ++i) recipients += "," + FValues[i]->ToText(shown);
  std::string body = Evaluate(1, scope, &context);
  std::string subject;
  // Only exactly two values carry a subject. One value, or three, leaves the subject empty and the
  // first value as the body.
  if (FValues.size() == 2) {
    subject = FValues[0]->ToText(shown);
    body = FValues[1]->ToText(shown);
  }
  // A check run tries the step: its expressions are evaluated above, and no one is mailed or audited.
  // Kept although every run would send and audit: the application check runs every action, and a
  // sent mail (an irreversible outside effect of a check) cannot be taken back.
  if (TTableItemAction::IsCheckRunActive()) return;
  IModelSession* application = ModelSession();
  TCore* core = application != nullptr ? application->Core() : nullptr;
  LU_ASSERT(core);
  TStringMap settings = core->ServerSettings.GetMailSettings(core->CredentialStore());
  // A port that is missing or not a number becomes 25.
  const int32_t port = StrToIntDef(settings["port"], 25);
  TJSONObject audited;
  audited.Add("smtp", settings["SMTP"])
      .Add("username", settings["username"])
      .Add("password", "**********")
      .Add("from", settings["from"])
      .Add("port", port);
  TJSONObject mail;
  mail.Add("to", recipients).Add("subject", subject).Add("body", body);
  TJSONObject entry;
  entry.Add("category", "Exports").Add("task", "Send mail").AddObject("settings", audited).AddObject("email", mail);
  // Written before the sending, so a mail that fails to go out is in the audit log too.
  core->WriteAuditLogEntry(std::move(entry));
  if (!SendMail(settings["SMTP"], settings["username"], settings["password"], settings["from"], recipients, subject,
                body, port))
    throw ActionExecuteError("Unable to send mail.", FOwner->UID(), FUID);
}

}  // namespace DudizezAzevoz
