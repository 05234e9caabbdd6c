#pragma once

// The merge conflict of one step of an action attribute.

#include "actions/UActionStep.h"
#include "merge/UMergeConflict.h"

#include <string>

namespace DudizezAzevoz {

class TTableItemAction;

// One action step that the merge could not take from a single version; it sits below the conflict of
// its action attribute and stays only while it has something to resolve.
class TActionConflict : public TMergeConflictPointersTemplate<TActionConflict, TActionStep, TMergeConflict> {
 public:
  using TMergeConflictPointersTemplate::TMergeConflictPointersTemplate;

  TUID ActionID;

  TUID ItemUID() const override { return ActionID; }
  // Puts the version's step where the step was (at the end when the action lost it); without one the
  // step goes. "The attribute for this action is no longer in the application." when the parent is no
  // attribute conflict or its attribute is no action any more.
  void Resolve(TMergeResolveOption option) override;
  TBXMLNodePtr GetParentXml() override;
  void SetParentXml(const TBXMLNodePtr& node) override;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  void WriteItemJSON(TJSONObject& object) const override;

  using TMergeConflictPointersTemplate::ItemTypeName;
  std::string ItemTypeName(const TActionStep& step) const override { return step.RegisteredName(); }
  // The step's merge; mine and theirs must both hold the step. True when a conflict was left.
  bool doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TActionStep>& ptrs);

 private:
  // The merged application's action of the parent attribute conflict, or none.
  TTableItemAction* MergedAction() const;
  TActionStep* MergedStep() const;
};

}  // namespace DudizezAzevoz
