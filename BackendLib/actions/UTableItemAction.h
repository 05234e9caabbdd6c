#pragma once

#include "actions/UActionStep.h"
#include "model/UActionItem.h"
#include "model/UExpressionString.h"
#include "model/UMergeTypes.h"
#include "service/URequestUpdate.h"
#include "tableitems/UTableItemDummy.h"
#include "uid/UUID.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TIcon;

// A named item that runs its ordered steps when the end user clicks a control, a dashboard item or an
// overlay that refers to it; the designer edits its step list through the "Actionlist" requests.
class TTableItemAction : public TTableItemDummy, public IActionItem {
 public:
  // The most steps that the actions of one request run together.
  static constexpr int32_t MaxStepsPerRequest = 10000;
  // The most actions that run inside one another (through steps that run actions). Far above real
  // use, and low enough that an action that runs itself ends before the thread's stack does.
  static constexpr int32_t MaxNestedActions = 100;

  std::unique_ptr<TIcon> Icon;
  std::unique_ptr<TIcon> HoverIcon;
  TExpressionString HintExpression;

  explicit TTableItemAction(TTable* table = nullptr);
  ~TTableItemAction() override;

  AttributeCategory Category() const override;
  TTableItemAction* AsAction() override { return this; }

  // The base copy, then icons, hint and steps; a source that is no action is a broken invariant. The
  // copied steps keep the source steps' UIDs only with keepStepUIDs; the action never takes the
  // source's own UID.
  void Assign(const TTableItem& source, bool keepStepUIDs) override;
  luhash_t HashOutput(const luhash_t& settingsHash) override;
  // After the base members: "Icon" and "HoverIcon" when there is one, "HintExpression" and the steps in
  // "Actions", each with its kind in "$type". A loaded action always has both icons; a step of a kind
  // that this program does not know is kept whole and logged.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;

  // Runs the steps in order; false when the action refuses the active table, a step fails (reported
  // to the context's issue callback) or the request ran out of steps or nesting depth
  // ("Error: Possible infinite recursion detected."). Errors other than ActionExecuteError pass on.
  bool Execute(const TActionAndScope& scope, TActionExecutionContext& context);
  // The run of the application checks: every failure, a refused table included, is thrown as
  // ActionExecuteError. Neither the success marks nor the request's step budget are looked at.
  void ExecuteOrThrow(const TActionAndScope& scope, TActionExecutionContext& context);
  // Whether a check run is active on this thread, the actions its steps start included: steps with
  // effects outside the application (mail, audit entries) then only evaluate their expressions.
  static bool IsCheckRunActive();

  // Whether the first step opens a web site.
  bool HasUrlAction() const override;
  // The web address of a first step that opens a web site; empty for any other first step or none, and
  // when it fails to evaluate.
  std::string GetUrl(const TActionAndScope& scope) const;
  // As GetUrl, with the warnings of the evaluation reported to onIssue; an address that fails to evaluate
  // is reported there as a pmGenericWarning issue too.
  std::string GetWebsiteUrl(const TActionAndScope& scope, const TApplicationIssueCallback& onIssue) const;
  // The address expression of a first step that opens a web site; none for any other first step.
  const TExpressionString* UrlExpression() const;

  const std::vector<lu::owning_ptr<TActionStep>>& ActionSteps() const { return FActionSteps; }
  TActionStep* FindActionStep(const TUID& uid) const;
  // From 0; -1 when no step has the UID.
  int32_t IndexOfActionStep(const TUID& uid) const;
  // Adds the step after the given position, or at the end for a negative position or one at or past
  // the last step. A step with the temporary UID gets a unique one first; an empty UID is a broken
  // invariant.
  TActionStep* AddActionStep(lu::owning_ptr<TActionStep> step, int32_t position);
  // Puts the step at the index (at the end for a negative index or one past the last step).
  TActionStep* InsertActionStepAt(lu::owning_ptr<TActionStep> step, int32_t index);
  // Removes every step with the UID. Taken by value: a caller may name the UID of a step it removes.
  void RemoveActionStep(TUID uid);
  const TExpressionString& GetHintExpression() override;

  // The designer's "Actionlist" tasks on the step list: "addAction", "delete", "duplicate", "Drag",
  // "DragAfter" and "getactionjson" (the action's front-end JSON, the only task with a reply). An
  // unknown step kind fails with "Unknown TypeName: X, application too new/old?" and drag positions
  // out of range with "rotate: invalid index", the steps unchanged in both cases.
  std::string HandleEditorRequest(const TRequestParameters& params);

  // The merge of an action: its steps as a list keyed by "UID" in which a change of order is a
  // conflict, each step by its kind's merge, then the remaining properties. False for items that are
  // no actions.
  static bool ThreewayMerge(const Pointers<TTableItem>& ptrs, Nodes& nodes, MergeResult result, TMergeConflict& parent,
                            TMergeIgnoredKeys& ignored);

 protected:
  void InitializeImpl() override;

 private:
  // The editor's tasks of HandleEditorRequest.
  friend class TActionEditorTasks;

  // The table the active dashboard item shows; none without an active item.
  TTable* ActiveItemTable() const;
  bool RefusesTable(const TActionAndScope& scope) const;
  bool RunStep(TActionStep& step, int32_t position, const TActionAndScope& scope, TActionExecutionContext& context);
  void ReportFailedStep(const ActionExecuteError& error, TActionStep& step, int32_t position,
                        TActionExecutionContext& context) const;
  void MoveStep(const std::string& task, const TRequestParameters& params);

  std::vector<lu::owning_ptr<TActionStep>> FActionSteps;
};

// The action item whose step list holds the step, over the tables in order; none when no action has it.
TTableItemAction* FindActionOfStep(const TMultiDataSet& dataSet, const TUID& stepUID);

}  // namespace DudizezAzevoz
