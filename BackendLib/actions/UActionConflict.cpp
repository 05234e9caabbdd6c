/*
 * Settles a merge conflict over one action step by working on the merged application's own action.
 * The action and step are looked up by identifier on each call and no pointer to them is kept, so
 * a step deleted in the meantime is noticed. Resolve swaps in a newly loaded step, whereas
 * GetParentXml and SetParentXml write and reload the existing one.
 */
#include "actions/UActionConflict.h"

#include "UAssert.h"
#include "actions/UTableItemAction.h"
#include "attributes/UAttributeMergeConflict.h"
#include "json/UJSONBuilder.h"
#include "lu/exception.h"
#include "merge/UItemConflict.h"
#include "model/UModelReader.h"
#include "tables/UMultiDataSet.h"

#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

const char* const ActionDeleted = "Unable to merge action, that action has been deleted.";

}  // namespace

TTableItemAction* TActionConflict::MergedAction() const {
  // The cast also gives null when there is no parent conflict, so both cases end in the same null
  // result.
  const auto* attribute = dynamic_cast<const TAttributeMergeConflict*>(ParentConflict);
  if (!attribute || !AllConflicts) return nullptr;
  IModelReader* merged = AllConflicts->MergedReader();
  if (!merged) return nullptr;
  return dynamic_cast<TTableItemAction*>(merged->MultiDataSet().GetAttributeByUIDNoCreate(attribute->AttrID));
}

TActionStep* TActionConflict::MergedStep() const {
  const TTableItemAction* action = MergedAction();
  return action ? action->FindActionStep(ActionID) : nullptr;
}

void TActionConflict::Resolve(TMergeResolveOption option) {
  TTableItemAction* action = MergedAction();
  if (!action) throw lu::exception("The attribute for this action is no longer in the application.");
  const TBXMLNodePtr& node = NodeOf(option);
  // The chosen version has no such step, so choosing it means deleting the step here too.
  if (!node) {
    action->RemoveActionStep(ActionID);
    return;
  }
  // The position must be read before the removal, since afterwards the identifier is no longer
  // found in the action.
  const int32_t index = action->IndexOfActionStep(ActionID);
  action->RemoveActionStep(ActionID);
  lu::owning_ptr<TActionStep> step = LoadActionStep(RootOf(*this).LoadCopy(), node);
  action->InsertActionStepAt(std::move(step), index);
}

TBXMLNodePtr TActionConflict::GetParentXml() {
  TActionStep* step = MergedStep();
  if (!step) throw lu::exception(ActionDeleted);
  return WriteItemDocument([step](const TLoadSave& save, const TBXMLNodePtr& root) { step->tofromXML(save, root); });
}

void TActionConflict::SetParentXml(const TBXMLNodePtr& node) {
  node->RemoveDeletedNodes();
  TActionStep* step = MergedStep();
  if (!step) throw lu::exception(ActionDeleted);
  // Loads into the existing object, so the step keeps its place in the action.
  step->tofromXML(RootOf(*this).LoadCopy(), node);
}

void TActionConflict::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TMergeConflict::tofromXML(ToFrom, node);
  ActionID.tofromXML(ToFrom, node->GetOrAddChild("ActionID"));
}

void TActionConflict::WriteItemJSON(TJSONObject& object) const {
  object.Add("itemid", ActionID.ToString());
  object.Add("itemtype", "overlay");
}

bool TActionConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TActionStep>& ptrs) {
  LU_ASSERT_REPORT(ptrs.Mine && ptrs.Thrs, "ptrs.Mine && ptrs.Thrs", __LINE__, "");
  TActionStep::ThreewayMerge(ptrs, nodes, result, *this);
  // ThreewayMerge returns nothing; what it could not settle shows only as children added to this
  // conflict.
  return !ChildConflicts.empty();
}

}  // namespace DudizezAzevoz
