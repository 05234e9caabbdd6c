/*
 * Keeps an ordered list of steps and runs, edits, stores, copies and merges it. Execute is the
 * normal run: it checks the table, limits nesting and step count, and hands each step to RunStep,
 * which turns a step's ActionExecuteError into an issue and ends the run. ExecuteOrThrow is the
 * check run, where the first failure leaves as an exception. A web address is not opened by
 * running; GetWebsiteUrl evaluates the first step's expression on its own. Editor requests enter
 * through HandleEditorRequest and find steps by UID, and steps reach their table through FOwner,
 * so both must be set whenever a step joins the list.
 */
#include "actions/UTableItemAction.h"

#include "UAssert.h"
#include "actions/UActionConflict.h"
#include "actions/UActionStepExpression.h"
#include "actions/UActionStepViews.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "log/ULogging.h"
#include "lu/on_leave.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/UIcon.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "service/UTaskTable.h"
#include "storage/UGroupedList.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UViewTaskItems.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings HintExpressionSettings() {
  return TExpressionStringSettings(
      eslScalar, ertAny, {ssAllRecords, ssTreePartial, ssTreeComplete, ssScope, ssViewExpressions, ssSize}, genNoHTML);
}

// How many actions run inside one another on this thread right now. All requests of a process run on
// one thread at a time, so the count is the depth of the running chain of actions.
thread_local int32_t NestedActionCount = 0;
// Check runs on this thread's stack.
thread_local int32_t CheckRunDepth = 0;

const char* const RecursionMessage = "Error: Possible infinite recursion detected.";

// Makes a separate icon, so that two actions never own the same one; a null icon stays null.
std::unique_ptr<TIcon> CopyOfIcon(const std::unique_ptr<TIcon>& icon) {
  return icon ? std::make_unique<TIcon>(*icon) : nullptr;
}

void tofromIcon(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::unique_ptr<TIcon>& icon,
                const std::string& name) {
  if (ToFrom.isSaving()) {
    if (icon) icon->tofromXML(ToFrom, node->AddChild(name));
    return;
  }
  const TBXMLNodePtr child = node->FindChild(name);
  // No child node means no icon, so one left from before the load has to go; otherwise the old
  // icon would survive in the loaded action.
  if (!child) {
    icon.reset();
    return;
  }
  if (!icon) icon = std::make_unique<TIcon>();
  icon->tofromXML(ToFrom, child);
}

TUID ListItemUID(const TRequestParameters& params, const std::string& name) {
  return ParseListItem(RequestParameter(params, name)).Item.UID;
}

}  // namespace

TTableItemAction::TTableItemAction(TTable* table)
    : TTableItemDummy(table), HintExpression(HintExpressionSettings(), "") {}

TTableItemAction::~TTableItemAction() = default;

AttributeCategory TTableItemAction::Category() const { return catAction; }

void TTableItemAction::Assign(const TTableItem& source, bool keepStepUIDs) {
  // The base would clear the UID; the action keeps its own, never the source's.
  const TUID own = FUID;
  TTableItem::Assign(source, false);
  FUID = own;
  const auto* other = dynamic_cast<const TTableItemAction*>(&source);
  LU_ASSERT_MSG(other, "Cast failed");
  if (other == this) return;
  Icon = CopyOfIcon(other->Icon);
  HoverIcon = CopyOfIcon(other->HoverIcon);
  HintExpression = other->HintExpression;
  // The copies are gathered in a list of their own and moved in at the end, so an exception while
  // cloning leaves the present steps in place.
  std::vector<lu::owning_ptr<TActionStep>> steps;
  steps.reserve(other->FActionSteps.size());
  for (const lu::owning_ptr<TActionStep>& step : other->FActionSteps) {
    lu::owning_ptr<TActionStep> copy = step->Clone();
    // New UIDs keep the copy's steps apart from the source's: FindActionOfStep returns the first
    // action that holds a UID, so with kept UIDs it could return either action when both are in
    // the data set.
    copy->FUID = keepStepUIDs ? step->FUID : TUID::CreateUnique();
    copy->FOwner = this;
    steps.push_back(std::move(copy));
  }
  FActionSteps = std::move(steps);
}

// Joins the base hash (bytes 0 to 15) and the settings hash (bytes 16 to 31) and hashes the 32
// bytes. The assertion guards the fixed sizes of the two copies, and swapping the halves would
// change every result.
luhash_t TTableItemAction::HashOutput(const luhash_t& settingsHash) {
  const luhash_t base = TTableItem::HashOutput(settingsHash);
  static_assert(sizeof(luhash_t) == 16);
  uint8_t block[32];
  std::memcpy(block, &base, 16);
  std::memcpy(block + 16, &settingsHash, 16);
  return HashBytes(block, static_cast<int32_t>(sizeof block));
}

void TTableItemAction::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TTableItem::tofromXML(ToFrom, node);
  tofromIcon(ToFrom, node, Icon, "Icon");
  tofromIcon(ToFrom, node, HoverIcon, "HoverIcon");
  if (ToFrom.isLoading()) {
    // So that the designer always finds both icons to edit, and saving writes them.
    if (!Icon) Icon = std::make_unique<TIcon>();
    if (!HoverIcon) HoverIcon = std::make_unique<TIcon>();
  }
  ToFrom.tofromExpressionString(node, HintExpression, "HintExpression", "");
  const TBXMLNodePtr actions = MemberChild(ToFrom, node, "Actions", lutArray);
  if (ToFrom.isSaving()) {
    for (const lu::owning_ptr<TActionStep>& step : FActionSteps) {
      // The step's reference stands only while that step is written. Each addition needs its
      // removal, or the next step would be saved with this one's reference still in the list.
      ToFrom.AddReference("subaction", step->FUID);
      step->tofromXML(ToFrom, actions->AddChild("", lutKeyValueList));
      ToFrom.RemoveLastReference();
    }
    return;
  }
  // Loading replaces the steps rather than adding to them, so loading into an action that already
  // has steps does not double them.
  FActionSteps.clear();
  for (const TBXMLNodePtr& child : actions->FChildNodes) {
    lu::owning_ptr<TActionStep> step = LoadActionStep(ToFrom, child);
    // Steps find their table through the owner; TActionStepSetLevelSort, for one, does nothing but
    // mark itself without it.
    step->FOwner = this;
    FActionSteps.push_back(std::move(step));
  }
}

void TTableItemAction::InitializeImpl() {
  LU_ASSERT_REPORT(Table() && Table()->ModelReader(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(Table()->ModelSettings()->ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

// Null covers several cases alike: the action has no table or model, no dashboard item is active,
// the active UID is not found, or the item has no table.
TTable* TTableItemAction::ActiveItemTable() const {
  IModelReader* applicationReader = Table() ? Table()->ModelReader() : nullptr;
  IModelSession* applicationSession = Table() ? Table()->ModelSession() : nullptr;
  if (!applicationReader) return nullptr;
  const TUID active = applicationSession->GetActiveDashboardItemRef(NoDependencyTracking).first;
  if (active.empty()) return nullptr;
  const TDashboardItem* item = NavInfoOf(*applicationReader).FindDashboardItem(active);
  return item ? item->GetTable() : nullptr;
}

// An empty scope passes unchecked. Otherwise there must be an active item with a table, even for
// an action of the global table; only then does the global table count as matching. An action of
// table A is thus refused while an item on table B is active, whereas a global one runs on both.
bool TTableItemAction::RefusesTable(const TActionAndScope& scope) const {
  if (scope.IsEmptyScope()) return false;
  const TTable* active = ActiveItemTable();
  if (!active) {
    Log("Warning: Table not found when executing action: " + LogName());
    return true;
  }
  if (!Table()->IsGlobal() && Table() != active) {
    Log("Warning: Trying to execute action on wrong table. " + Name() + ".");
    return true;
  }
  return false;
}

// False means that the run was refused or stopped early; steps that ran before the stop are not
// undone. The order of the checks matters: a refused table costs neither nesting depth nor step
// budget.
bool TTableItemAction::Execute(const TActionAndScope& scope, TActionExecutionContext& context) {
  IModelSession* application = Table() ? Table()->ModelSession() : nullptr;
  LU_ASSERT_MSG(application, "Table() && Table()->Application()");
  if (RefusesTable(scope)) return false;
  // Steps that run actions nest Execute on the thread's stack: the step budget alone would let an
  // action that runs itself go 10,000 calls deep.
  if (NestedActionCount >= MaxNestedActions) {
    Log(RecursionMessage);
    return false;
  }
  // Raised only after the limit check, and lowered by the guard on every way out, exceptions
  // included. A count left too high would shrink the depth available to later actions on the
  // thread.
  ++NestedActionCount;
  const lu::on_leave leave([] { --NestedActionCount; });
  // A run outside a request (tools, tests) counts its steps for itself.
  TRequestState outsideRequest;
  // Set only for an outermost run without a request; actions nested in it then find a running
  // request and share its counter. It is declared after the state it refers to, so it is destroyed
  // first.
  std::optional<TRunningRequestScope> ownRequest;
  if (application->RunningRequest() == nullptr) ownRequest.emplace(*application, outsideRequest);
  for (size_t i = 0; i < FActionSteps.size(); ++i) {
    int32_t& counted = application->RunningRequest()->ActionStepCount;
    // Compares the old value and then counts, skipped steps included. With a budget of 3 the steps
    // that see 0, 1 and 2 run, and the one that sees 3 does not. Nested actions draw on the same
    // counter, so the limit holds for the whole request and not per action.
    if (counted++ >= MaxStepsPerRequest) {
      Log(RecursionMessage);
      // A skipped step that succeeded in an earlier run lets the action go on without running it: the
      // rules of step execution and of the step counter, which define the budget, say so.
      if (FActionSteps[i]->FExecuted) continue;
      return false;
    }
    if (!RunStep(*FActionSteps[i], static_cast<int32_t>(i), scope, context)) return false;
  }
  return true;
}

// A step succeeds only if it sets FExecuted itself, so the mark is cleared first; returning
// without it is turned into the same error as a throw. Exceptions other than ActionExecuteError
// are not caught here and go on to the caller of Execute.
bool TTableItemAction::RunStep(TActionStep& step, int32_t position, const TActionAndScope& scope,
                               TActionExecutionContext& context) {
  try {
    step.FExecuted = false;
    step.Execute(scope, context);
    if (!step.FExecuted) throw ActionExecuteError("did not mark as success", UID(), step.FUID);
    return true;
  } catch (const ActionExecuteError& error) {
    // A step may have set its mark before it threw. Left standing, the mark would let Execute pass
    // over this step once the budget is spent, as if it had succeeded.
    step.FExecuted = false;
    ReportFailedStep(error, step, position, context);
    return false;
  }
}

// Builds the issue from two sources: ItemRef names this action and the dashboard item shown,
// AlternateRef the action and step that the exception carries. The position counts from 0 and is
// shown from 1, so position 0 reads "(action step: 1)".
void TTableItemAction::ReportFailedStep(const ActionExecuteError& error, TActionStep& step, int32_t position,
                                        TActionExecutionContext& context) const {
  IModelReader* applicationReader = Table()->ModelReader();
  IModelSession* applicationSession = Table()->ModelSession();
  const TUID active = applicationSession->GetActiveDashboardItemRef(NoDependencyTracking).first;
  const TDashboardItem* item = active.empty() ? nullptr : NavInfoOf(*applicationReader).FindDashboardItem(active);
  const TTable* itemTable = item ? item->GetTable() : nullptr;
  // The ids name the item only while the active dashboard holds it, as a step's own warnings do; the
  // path keeps the table of the session's active item.
  const TDashboardItem* shown = ActiveDashboardItemOf(*applicationReader, *applicationSession);
  TApplicationIssue issue;
  issue.Type = pmGenericWarning;
  issue.ItemRef.Add("itemid", UID())
      .Add("dashboardid", shown ? shown->GetDashboard()->FUID : TUID())
      .Add("dashboardItemId", shown ? shown->FUID : TUID());
  issue.AlternateRef.Add("itemid", error.ActionUID).Add("itemtype", "attribute").Add("subaction", error.StepUID);
  issue.ItemPath = itemTable ? itemTable->Name() + "." + ListName() : LogName();
  issue.Message = "Action not executed correctly " + Name() + "." + step.RegisteredName() +
                  " (action step: " + std::to_string(position + 1) + ") " + error.what();
  if (context.IssueCallback) context.IssueCallback(issue);
}

// Unlike Execute, it reports by exception, does not look at FExecuted, and compares the table with
// that of the clicked element where its settings are known. A non-global action whose scope is not
// empty also fails when no table is found to compare with.
void TTableItemAction::ExecuteOrThrow(const TActionAndScope& scope, TActionExecutionContext& context) {
  IModelReader* application = Table() ? Table()->ModelReader() : nullptr;
  LU_ASSERT_MSG(application, "Table() && Table()->Application()");
  const TTable* compared = nullptr;
  const TDashboardItemSettings* settings =
      !scope.IsEmptyScope() && scope.Element ? scope.Element->GetSettingsConst() : nullptr;
  if (settings)
    compared = settings->GetTable(application->MultiDataSet());
  else
    compared = ActiveItemTable();
  if (!scope.IsEmptyScope() && !Table()->IsGlobal() && Table() != compared)
    throw ActionExecuteError("Action on wrong table.", UID(), TUID());
  // A count rather than a flag, so that the end of an inner check run does not make
  // IsCheckRunActive false while the outer one is still going.
  ++CheckRunDepth;
  const lu::on_leave leave([] { --CheckRunDepth; });
  for (const lu::owning_ptr<TActionStep>& step : FActionSteps) {
    try {
      step->Execute(scope, context);
    } catch (const ActionExecuteError&) {
      // Passed on unchanged, so that the action and step UIDs set where it was thrown are kept
      // instead of being replaced by this action's.
      throw;
    } catch (const std::runtime_error& error) {
      // A broken invariant in a step, already reported, is as much the step's failure as any other error.
      throw ActionExecuteError(error.what(), UID(), step->FUID);
    }
  }
}

bool TTableItemAction::IsCheckRunActive() { return CheckRunDepth > 0; }

bool TTableItemAction::HasUrlAction() const {
  return !FActionSteps.empty() && FActionSteps.front()->RegisteredName() == "ActionOpenWebsite";
}

// The expression returned belongs to the first step, so the pointer must not be kept beyond a
// change to the step list.
const TExpressionString* TTableItemAction::UrlExpression() const {
  if (!HasUrlAction()) return nullptr;
  const auto* step = dynamic_cast<const TActionStepOpenWebsite*>(FActionSteps.front().get());
  return step != nullptr ? &step->Expression(0) : nullptr;
}

std::string TTableItemAction::GetUrl(const TActionAndScope& scope) const { return GetWebsiteUrl(scope, nullptr); }

// An empty result has several causes: the first step opens no website, the evaluation failed, the
// address itself is empty, or its scheme is refused. Only a failed evaluation is reported here
// through onIssue; GetUrl passes no callback and so drops that report.
std::string TTableItemAction::GetWebsiteUrl(const TActionAndScope& scope,
                                            const TApplicationIssueCallback& onIssue) const {
  if (!HasUrlAction()) return std::string();
  auto* step = dynamic_cast<TActionStepOpenWebsite*>(FActionSteps.front().get());
  if (step == nullptr) return std::string();
  std::string address;
  try {
    TActionExecutionContext context;
    // Handed to the evaluation as well, so that issues raised while the expression is worked out
    // reach the same receiver as the failure reported below.
    context.IssueCallback = onIssue;
    step->EvaluateExpression(scope, address, step->Expression(0), &context, mrtAnyScalar, false);
  } catch (const ActionExecuteError& e) {
    if (onIssue) {
      TApplicationIssue issue;
      issue.Type = pmGenericWarning;
      issue.ItemRef = step->IssueItemRef();
      issue.ItemPath = LogName();
      issue.Message = e.what();
      onIssue(issue);
    }
    return std::string();
  }
  return TActionStepOpenWebsite::IsSafeAddress(address) ? address : std::string();
}

TActionStep* TTableItemAction::FindActionStep(const TUID& uid) const {
  const int32_t index = IndexOfActionStep(uid);
  return index < 0 ? nullptr : FActionSteps[static_cast<size_t>(index)].get();
}

int32_t TTableItemAction::IndexOfActionStep(const TUID& uid) const {
  for (size_t i = 0; i < FActionSteps.size(); ++i)
    if (FActionSteps[i]->FUID == uid) return static_cast<int32_t>(i);
  return -1;
}

// The position is that of the step to insert behind, not the new step's own. In a list of three,
// position 0 gives index 1, position 2 gives index 3 and so the end, and a negative position also
// means the end.
TActionStep* TTableItemAction::AddActionStep(lu::owning_ptr<TActionStep> step, int32_t position) {
  return InsertActionStepAt(std::move(step), position < 0 ? -1 : position + 1);
}

TActionStep* TTableItemAction::InsertActionStepAt(lu::owning_ptr<TActionStep> step, int32_t index) {
  // Only the temporary UID is replaced; any other is kept, so a caller that inserts a step with a
  // UID of its own must see to it that the UID is not in use. An empty one breaks the assertion
  // below.
  if (step->FUID == TUID::TempId()) step->FUID = TUID::CreateUnique();
  LU_ASSERT_REPORT(!step->FUID.empty(), "!a->UID().empty()", __LINE__, "");
  step->FOwner = this;
  // Taken before the move, after which step no longer owns anything that could be returned.
  TActionStep* added = step.get();
  if (index < 0 || static_cast<size_t>(index) >= FActionSteps.size())
    FActionSteps.push_back(std::move(step));
  else
    FActionSteps.insert(FActionSteps.begin() + index, std::move(step));
  return added;
}

// The UID is taken by value because a caller may pass the FUID of the very step being removed; a
// reference to it would be overwritten or dangle during the erase. A UID not in the list changes
// nothing.
void TTableItemAction::RemoveActionStep(TUID uid) {
  std::erase_if(FActionSteps, [&uid](const lu::owning_ptr<TActionStep>& step) { return step->FUID == uid; });
}

const TExpressionString& TTableItemAction::GetHintExpression() {
  EnsureInitialized();
  return HintExpression;
}

// One request of the action editor on the action's steps.
class TActionEditorTasks {
 public:
  TActionEditorTasks(TTableItemAction& action, const TRequestParameters& params) : Action(action), Params(params) {}

  std::string Run(const std::string& task);

 private:
  TTableItemAction& Action;
  const TRequestParameters& Params;

  std::string AddAction();
  std::string Delete() {
    for (const TSmallGroupedListItem& item : ParseSmallGroupedListItems(RequestParameter(Params, "items")))
      Action.RemoveActionStep(item.Item.UID);
    return {};
  }
  std::string Duplicate();
  std::string Drag() {
    Action.MoveStep(RequestParameter(Params, "task"), Params);
    return {};
  }
  std::string ActionJson() { return TableItemToJsonText(Action, lseSaveFrontEndJson); }
};

// The rows come from the .def file, whose third column is not used here. A new task needs a row
// there and a member function of the name it gives; a task without a row returns empty text and
// changes nothing.
std::string TActionEditorTasks::Run(const std::string& task) {
  struct TTask {
    const char* Name;
    std::string (TActionEditorTasks::*Member)();
  };
  static const TTask tasks[] = {
#define ACTION_EDITOR_TASK(name, member, parameters) {name, &TActionEditorTasks::member},
#include "actions/UActionEditorTasks.def"
  };
  const TTask* found = FindTaskRow(tasks, task);
  return found ? (this->*found->Member)() : std::string();
}

// The new step goes right behind the one named by "item". If that step is not found, the position
// is -1, which AddActionStep takes as the end of the list.
std::string TActionEditorTasks::AddAction() {
  const int32_t position = Action.IndexOfActionStep(ListItemUID(Params, "item"));
  const std::string kind = RequestParameter(Params, "actiontype");
  lu::owning_ptr<TActionStep> step;
  try {
    step = TActionStep::TypeList().CreateByTypeName(kind);
  } catch (const lu::unknown_type_name&) {
    throw lu::exception("Unknown TypeName: " + kind + ", application too new/old?");
  }
  Action.AddActionStep(std::move(step), position);
  return {};
}

std::string TActionEditorTasks::Duplicate() {
  // The index is looked up anew for each item because every insertion shifts the steps behind it.
  // Duplicating A and B in the list A, B first gives A, A', B; B is then found at 2 and its copy
  // goes to 3.
  for (const TSmallGroupedListItem& item : ParseSmallGroupedListItems(RequestParameter(Params, "items"))) {
    const int32_t index = Action.IndexOfActionStep(item.Item.UID);
    if (index < 0) continue;
    Action.AddActionStep(Action.ActionSteps()[static_cast<size_t>(index)]->Clone(), index);
  }
  return {};
}

std::string TTableItemAction::HandleEditorRequest(const TRequestParameters& params) {
  return TActionEditorTasks(*this, params).Run(RequestParameter(params, "task"));
}

// Both indexes refer to the list before the move. In A B C D, dragging A after C gives from 0 and
// to 3, and the first three rotate to B C A D; dragging D before B gives from 3 and to 1, hence A
// D B C.
void TTableItemAction::MoveStep(const std::string& task, const TRequestParameters& params) {
  const int32_t count = static_cast<int32_t>(FActionSteps.size());
  const int32_t from = IndexOfActionStep(ListItemUID(params, "sourceObj"));
  int32_t to = IndexOfActionStep(ListItemUID(params, "targetObj"));
  if (task == "DragAfter") ++to;
  // The target may equal count, meaning behind the last step, but the source must be an existing
  // step. The check has to precede the rotation, which would otherwise work on iterators outside
  // the list.
  if (from < 0 || from >= count || to < 0 || to > count) throw lu::exception("rotate: invalid index");
  // The source lands right before the step that stood at position to.
  const auto begin = FActionSteps.begin();
  if (from < to)
    std::rotate(begin + from, begin + from + 1, begin + to);
  else if (from > to)
    std::rotate(begin + to, begin + from, begin + from + 1);
}

// Returns false for an item that is no action and leaves its merge to the caller. The kind is read
// from the first version present, since an item added or deleted on one side is null in the
// others.
bool TTableItemAction::ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result,
                                     TMergeConflict& parent, TMergeIgnoredKeys& ignored) {
  const TTableItem* any = ptrs.Mine ? ptrs.Mine : ptrs.Thrs ? ptrs.Thrs : ptrs.Base;
  if (dynamic_cast<const TTableItemAction*>(any) == nullptr) return false;
  const Pointers<TTableItemAction> actions{dynamic_cast<TTableItemAction*>(ptrs.Base),
                                           dynamic_cast<TTableItemAction*>(ptrs.Mine),
                                           dynamic_cast<TTableItemAction*>(ptrs.Thrs)};
  // Keeps the general property merge at the end away from the steps, which are merged by UID just
  // below.
  ignored.insert("Actions");
  if (nodes.HasChild("Actions")) {
    Nodes steps = nodes.Child("Actions");
    const auto find = [](const TTableItemAction* action, const TUID& uid) {
      return action ? action->FindActionStep(uid) : nullptr;
    };
    const auto version = [&actions](TMergeResolveOption option) {
      return option == mroBase ? actions.Base : option == mroMine ? actions.Mine : actions.Thrs;
    };
    const TMergeItemNameCallback label = [&](TMergeResolveOption option, const TUID& uid) {
      const TTableItemAction* action = version(option);
      const TActionStep* step = find(action, uid);
      if (!step) throw std::runtime_error("Not found.");
      return "Step " + std::to_string(action->IndexOfActionStep(uid) + 1) + ": __!!TypeTag-" + step->RegisteredName() +
             "__";
    };
    steps.MergeUIDArray(
        [&](Nodes& item, const TUID& uid, MergeResult itemResult) {
          // A step missing from a version gives a null pointer here, which is how an added or
          // deleted step shows; ProcessMergeResult is handed all three.
          const Pointers<TActionStep> found{find(actions.Base, uid), find(actions.Mine, uid), find(actions.Thrs, uid)};
          auto conflict = std::make_unique<TActionConflict>(&parent);
          // Named after the step's place in the first version that holds it: mine, theirs, base.
          const TActionStep* named = found.Mine ? found.Mine : found.Thrs ? found.Thrs : found.Base;
          conflict->FMessage = named ? named->StepName() : "Step 0";
          conflict->ActionID = uid;
          // Only a conflict that this call confirms is attached to the parent; otherwise the
          // unique_ptr discards it at the end of the callback.
          if (conflict->ProcessMergeResult(item, itemResult, found)) parent.AddChildConflict(std::move(conflict));
        },
        "UID", uidmrConflictOnOrder, parent, TUIDVectorMergeOptions{}, label);
  }
  TTableItem::ThreewayMergeProperties(ptrs, nodes, result, parent, ignored);
  return true;
}

// Searches every table's attributes in order and returns the first match, or null. The cost grows
// with the whole model, as no index of steps is used.
TTableItemAction* FindActionOfStep(const TMultiDataSet& dataSet, const TUID& stepUID) {
  for (TTable* table : dataSet.GetTables())
    for (TTableItem* item : table->GetAttributes())
      if (auto* action = dynamic_cast<TTableItemAction*>(item); action && action->FindActionStep(stepUID))
        return action;
  return nullptr;
}

}  // namespace DudizezAzevoz
