#pragma once

#include "lu/typelist.h"
#include "model/UActionAndScope.h"
#include "model/UApplicationIssue.h"
#include "model/UMergeTypes.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUID.h"

#include <cstdint>
#include <stdexcept>
#include <string>

namespace DudizezAzevoz {

class TDashboardItem;
class TLoadSave;
class TMergeConflict;
class TOverlay;
class TTableItem;
class TTableItemAction;
class TTreeLevel;
struct Nodes;

// How a step reports that it failed: the message, the action that ran it and the step. Actions catch
// it per step; every other error ends the request.
class ActionExecuteError : public std::runtime_error {
 public:
  ActionExecuteError(const std::string& message, const TUID& actionUID, const TUID& stepUID)
      : std::runtime_error(message), ActionUID(actionUID), StepUID(stepUID) {}

  TUID ActionUID;
  TUID StepUID;
};

// One run of steps: where the steps hand the issues they report. The clicked dashboard item is the
// scope's Element, where every step reads it.
struct TActionExecutionContext {
  TApplicationIssueCallback IssueCallback;
  // The overlay the end user clicked, none otherwise; expressions read its name and UID.
  TOverlay* Overlay = nullptr;
  // The action the end user started: an action of another table that a step names is taken in its
  // table. None when the run did not start from an action item.
  TTableItem* ActionItem = nullptr;
};

// One step of an item action; the action owns its steps and runs them in order.
class TActionStep : public TMixinUID {
 public:
  using TTypeList = lu::TypeList<TActionStep>;

  // Not owned; set by the action that adds or loads the step.
  TTableItemAction* FOwner = nullptr;
  // Set by every successful run; the action clears it when the step fails.
  bool FExecuted = false;

  // Starts with the temporary id; its action gives it a unique one when it adds it.
  TActionStep();
  TActionStep(const TActionStep&) = delete;
  TActionStep& operator=(const TActionStep&) = delete;
  virtual ~TActionStep();

  // The kinds in registry order, built and checked at start-up.
  static const TTypeList& TypeList();

  // A new step of the same kind with the same content, the temporary id and no owner; a kind without
  // registry entry is a broken invariant ("Type unknown").
  virtual lu::owning_ptr<TActionStep> Clone() const;
  // Copies the content of a step of the same kind; the base copies nothing.
  virtual void CopyFrom(const TActionStep& other);
  // Saving writes "$type" (not for a pass that collects identity keys); then "UID" both ways. Data older
  // than the stored step UIDs gives the step a fresh UID. Loading reads no "$type": the action's loader
  // chose the kind by it (LoadActionStep).
  virtual void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
  // Runs the step for the scope and sets FExecuted when it succeeded; a failure throws
  // ActionExecuteError or leaves the mark unset. The base does nothing and so never succeeds.
  virtual void Execute(const TActionAndScope& scope, TActionExecutionContext& context);
  // The name the registry files the step's kind under; a kind outside the registry is a broken
  // invariant ("Type unknown"), which a kind that only a tool or test makes avoids by naming itself.
  virtual std::string RegisteredName() const;
  // "Step " and the step's position in its action from 1; 0 when the action does not hold it (or
  // there is none). Names the step in merge conflicts, uses lists and paste dialogs.
  std::string StepName() const;
  // {"itemid": the step's UID}.
  TJSONObject LocationJSON() const;

  // The merge of one step that both sides changed, or that one side changed and the other removed:
  // the step's members one by one below the conflict; a removal against a change keeps the change
  // and reports it ("Action step, Modify/Delete"). The difference of a step both sides added is
  // against a new step of its kind.
  static void ThreewayMerge(const Pointers<TActionStep>& ptrs, Nodes& nodes, MergeResult result,
                            TMergeConflict& conflict);
};

// The kinds of TActionStep::TypeList, in registry order and checked; defined with the registry in
// application/, the one place that knows every kind.
TActionStep::TTypeList BuildActionStepTypes();

// Stands for a step of a kind that this program does not know (an application of a newer version). It
// keeps the step's whole stored node and writes it back as it was, so that opening and saving such an
// application loses nothing of the step.
class TActionStepUnsupportedGUI final : public TActionStep {
 public:
  // The registered name of the kind that could not be created; empty at creation.
  std::string FOldType;

  // Takes over the element of a step of the unknown kind typeName: a copy of the whole element, and the
  // step's "UID" where the element has one. The element itself is left as it is.
  void KeepUnknownStep(const TLoadSave& ToFrom, const std::string& typeName, const TBXMLNodePtr& node);
  // The kept element; none for a placeholder read from its own form or made new.
  const TBXMLNodePtr& StoredNode() const { return FStoredNode; }

  // With a kept element, every save but the JSON ones writes its children as stored (their "$type"
  // included) with "UID" set to the step's id; the JSON saves, which the front end reads, show the
  // placeholder: "$type" "ActionUnsupported", "UID" and "Oldtype". Loading reads that own form, with
  // "Oldtype" "unknown type" when it is missing.
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The other step must be a placeholder too (assertion "a"); copies FOldType and the kept element.
  void CopyFrom(const TActionStep& other) override;
  // Does nothing and succeeds, so that an action with a step of an unknown kind runs its other steps.
  void Execute(const TActionAndScope& scope, TActionExecutionContext& context) override;

 private:
  TBXMLNodePtr FStoredNode;
};

// Reads one element of an action's "Actions". A registered "$type" creates that kind, which reads the
// element; any other name (a missing "$type" counts as empty) keeps the element in a
// TActionStepUnsupportedGUI and logs "Unsupported action step type: <name>.". A kind that is
// registered but not available throws lu::unavailable_class.
lu::owning_ptr<TActionStep> LoadActionStep(const TLoadSave& ToFrom, const TBXMLNodePtr& node);

}  // namespace DudizezAzevoz
