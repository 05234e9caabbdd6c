/*
 * Evaluates the functions that move the point of evaluation or yield lists of nodes. Typing runs
 * first and prepares the result holders, levels and attribute that evaluation reads. A list then
 * comes out one element per Evaluate call: ffLoopReset starts it, and FResultContent tells the
 * consumer whether more follow (rcElement), this was the last (rcLast) or there was none
 * (rcEmpty). Filter and selectednodes only supply NextNode to the shared look-ahead loop, the
 * change of scope runs its own over two nested lists, and uniquerecords builds its whole list at
 * the reset and then walks it.
 */
#include "ukiv/functions/UKivFuncScopes.h"

#include "model/UModelSession.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "ukiv/UKivReference.h"
#include "ukiv/values/UKivConst.h"
#include "views/UTreeLevel.h"

#include <algorithm>
#include <string>

namespace DudizezAzevoz {

namespace {

// A special-coded scope stands for no node.
TTreeMapNodeConst ScopeNodeOf(TKivExpression& owner, const TKivExpression& scope) {
  return scope.FEvalOut->Code < 0 ? NullNode : scope.FEvalOut->AsScope(&owner);
}

// A node without parameters after a construction error still hands its parent a holder to read.
void TypeIncomplete(TKivFunction& node, const TTreeLevel* level, TKivResultContent content) {
  // The qualified call runs the base typing directly. A virtual call would re-enter the override
  // that called this helper and recurse without end.
  node.TKivFunction::DetermineTypesImpl(level);
  if (!node.FEvalOut) node.SetResult(std::make_unique<TKivVar_SpecialValue>());
  node.FEvalOut->Code = KivCodeError;
  node.FResultContent = content;
}

}  // namespace

void TKivFuncSetScopeBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  RefuseListForScalarParent(parent);
  SetResult(std::make_unique<TKivVar_Scope>());
}

void TKivFuncSetScopeBase::SetCurrent(TTreeMapNodeConst found) {
  FCurrentNode.Value = found;
  FCurrentNode.Code = found == NullNode ? KivCodeNull : 0;
}

// The search runs one node ahead of the output. For a list of nodes 3 and 7, the first call finds
// 3, hands it out, finds 7 and reports rcElement; the second hands out 7, finds nothing and
// reports rcLast; a third gives rcEmpty.
void TKivFuncSetScopeBase::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (flags.Contains(ffLoopReset)) FHasCurrent = NextNode(node, flags);
  if (!FHasCurrent) {
    FResultContent = rcEmpty;
    return;
  }
  // The copy must come before the next search, which overwrites FCurrentNode.
  FEvalOut->Assign(FCurrentNode, this);
  flags.Exclude(ffLoopReset);
  FHasCurrent = NextNode(node, flags);
  FResultContent = FHasCurrent ? rcElement : rcLast;
}

void TKivChangeOfScope::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivTwoParamFunc::Construct(parent, slices, operatorSyntax);
  // Checked only while the owner has no error yet, so this hint does not pile up on an earlier
  // one. FParams can be empty after a failed construction.
  if (FOwner != nullptr && FOwner->Errors.empty() && !FParams.empty() &&
      dynamic_cast<const TKivExpr_Const*>(FParams[0].get()) != nullptr)
    AddError(efScopeError, "Invalid scope: \"" + FParams[0]->ExportText(ExportForDisplay) +
                               "\". Perhaps the wrong decimal separator?");
  FLastScopeNode = NullNode;
}

void TKivChangeOfScope::DetermineTypesImpl(const TTreeLevel* level) {
  // A result kept from another level or another run would be handed out for a node of this one.
  FCachedResult.reset();
  FLastScopeNode = NullNode;
  FHasNext = false;
  if (FParams.size() != 2 || !FParams[0] || !FParams[1]) {
    TypeIncomplete(*this, level, rcScalar);
    return;
  }
  TKivExpression& scope = *FParams[0];
  TKivExpression& operand = *FParams[1];
  // The order matters: the operand is typed at the level the scope yields, which is known only
  // once the scope has been typed.
  scope.DetermineTypes(level);
  operand.DetermineTypes(scope.FResultLevel);
  SetResult(CloneVar(*operand.FEvalOut));
  // Two holders of the operand's type are needed because a list is read one value ahead:
  // FHeldValue takes the coming value while the result still shows the current one.
  FHeldValue = CloneVar(*operand.FEvalOut);
  SetResultLevel(operand.FResultLevel);
  // The value is the operand's, so it shows as the operand does.
  if (operand.FDisplaySettings) SetDisplaySettings(operand.FDisplaySettings);
  // One list on either side makes the whole a list; only scalar on both sides gives a scalar.
  FResultContent = scope.FResultContent == rcScalar && operand.FResultContent == rcScalar ? rcScalar : rcElement;
}

// The kept result may stand in only if nothing but the node decides the value. An operand that
// uses a user variable can change while the node stays the same, and an error result is computed
// again instead of being repeated.
bool TKivChangeOfScope::CanRepeat(const TKivExpression& scope, const TKivExpression& operand, TTreeMapNodeConst at) {
  return scope.FResultContent == rcScalar && operand.FResultContent == rcScalar && FCachedResult &&
         FCachedResult->Code != KivCodeError && at == FLastScopeNode && !operand.FUsesUserVariable;
}

// Works as two nested loops that keep their place between calls in the FResultContent of both
// parameters. If the scope yields a and b, and the operand yields 1, 2 at a and 3 at b, the calls
// give 1, 2, 3 and then false: the scope steps only when the operand has no further element.
bool TKivChangeOfScope::FetchNext(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  TKivExpression& scope = *FParams[0];
  TKivExpression& operand = *FParams[1];
  bool advance = false;
  for (;;) {
    // Both lists are used up. A scalar change of scope skips this test, since it must give its
    // value on every call, with or without a reset.
    if (FResultContent != rcScalar && scope.FResultContent != rcElement && operand.FResultContent != rcElement &&
        !flags.Contains(ffLoopReset))
      return false;
    if (flags.Contains(ffLoopReset) || operand.FResultContent != rcElement || advance) {
      scope.EvaluateAt(node, flags);
      // The operand has to start afresh at the node just reached, even when the scope itself was
      // only stepped on.
      flags.Include(ffLoopReset);
      advance = false;
    }
    if (scope.FResultContent == rcEmpty) return false;
    const TTreeMapNodeConst at = ScopeNodeOf(*this, scope);
    if (CanRepeat(scope, operand, at)) {
      FHeldValue->Assign(*FCachedResult, this);
      return true;
    }
    FLastScopeNode = at;
    if (at == NullNode) {
      // With a scalar operand the null node still counts as one element, whose value is null. With
      // a list operand it contributes no elements and the search moves on.
      if (operand.FResultContent == rcScalar) {
        FHeldValue->Clear();
        FHeldValue->Code = KivCodeNull;
        return true;
      }
      if (scope.FResultContent != rcElement) return false;
      // The operand was not evaluated here, so its FResultContent may still be rcElement from
      // typing or an earlier node. Without this mark the scope would not be stepped and the loop
      // would meet the same null node for ever.
      advance = true;
      flags.Exclude(ffLoopReset);
      continue;
    }
    operand.EvaluateAt(at, flags);
    if (operand.FResultContent != rcEmpty) {
      FHeldValue->Assign(*operand.FEvalOut, this);
      return true;
    }
    // The operand's list is empty at this node. Dropping the reset makes the next round step the
    // scope instead of restarting it.
    if (scope.FResultContent != rcElement) return false;
    flags.Exclude(ffLoopReset);
  }
}

void TKivChangeOfScope::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !FHeldValue) return;
  if (FResultContent == rcScalar) {
    if (!FetchNext(node, flags)) {
      // No value in a scalar context becomes null, so the parent always has a value to read.
      FHeldValue->Clear();
      FHeldValue->Code = KivCodeNull;
    }
    FEvalOut->Assign(*FHeldValue, this);
    if (FCachedResult) {
      FCachedResult->Assign(*FEvalOut, this);
    } else {
      CachedResult();
    }
    return;
  }
  // Same protocol as the list base, but FHeldValue holds the value that is one ahead.
  if (flags.Contains(ffLoopReset)) FHasNext = FetchNext(node, flags);
  if (!FHasNext) {
    FResultContent = rcEmpty;
    return;
  }
  FEvalOut->Assign(*FHeldValue, this);
  flags.Exclude(ffLoopReset);
  FHasNext = FetchNext(node, flags);
  FResultContent = FHasNext ? rcElement : rcLast;
}

// Only the operand is asked, because the result is its value; an attribute used in the scope alone
// does not count.
TKivAttributeRefState TKivChangeOfScope::SingleAttributeRef(TKivAttributeRefState state) {
  if (FParams.size() != 2 || !FParams[1]) return {2, nullptr};
  return FParams[1]->SingleAttributeRef(state);
}

void TKivFunc_Filter::DetermineTypesImpl(const TTreeLevel* level) {
  if (FParams.size() != 2 || !FParams[0] || !FParams[1]) {
    TypeIncomplete(*this, level, rcElement);
    return;
  }
  TKivExpression& scope = *FParams[0];
  scope.DetermineTypes(level);
  // The condition is typed where it will be evaluated, at the level of the scope's nodes and not
  // at the caller's.
  FParams[1]->DetermineTypes(scope.FResultLevel);
  SetResult(CloneVar(*scope.FEvalOut));
  SetResultLevel(scope.FResultLevel);
  FResultContent = rcElement;
}

bool TKivFunc_Filter::NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped()) return false;
  TKivExpression& scope = *FParams[0];
  TKivExpression& condition = *FParams[1];
  // The reset lets the first round in whatever the scope's state. Afterwards only rcElement
  // continues, so a scalar scope is tested once and a scope that has reported rcLast is not
  // evaluated again.
  while (scope.FResultContent == rcElement || flags.Contains(ffLoopReset)) {
    scope.EvaluateAt(node, flags);
    if (FEvalFlags.Contains(efError) || scope.FResultContent == rcEmpty) return false;
    if (FOwner->CheckUserAbort(this)) return false;
    const TTreeMapNodeConst at = ScopeNodeOf(*this, scope);
    if (!(at == NullNode)) {
      // Each node gets a fresh reset, so a list inside the condition starts over and does not
      // continue from the previous node.
      condition.EvaluateAt(at, TKivEvalFWFlags{ffLoopReset});
      const TKivVar& holds = *condition.FEvalOut;
      if (holds.Code >= 0 && holds.AsBoolean(this)) {
        FCurrentNode.Assign(*scope.FEvalOut, this);
        return true;
      }
    }
    flags.Exclude(ffLoopReset);
  }
  return false;
}

void TKivFunc_SelectedNodes::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                       bool operatorSyntax) {
  TKivFuncSetScopeBase::Construct(parent, slices, operatorSyntax);
  CheckScopesAllowed(1 << ssTreeComplete);
}

void TKivFunc_SelectedNodes::DetermineTypesImpl(const TTreeLevel* level) {
  // A change of the selection filters changes what is selected: the expression depends on their list.
  IModelSession* contextSession = ModelSession();
  FSelectionControls = contextSession != nullptr ? contextSession->GetSelectionFilterSelections(RegisterDependencyCallback())
                                                 : std::vector<IValueSelection*>();
  TKivFunction::DetermineTypesImpl(level);
  // Set before the early return, so the parent sees a list even when the parameters could not be
  // typed.
  FResultContent = rcElement;
  if (!ParamsTyped()) return;
  if (FParams[0]->FEvalOut->Type != varScope) AddError(efError, "Incompatible type for function selected.");
}

// Either source is enough: selected records counted at the node, or a selection made by one of the
// controls gathered during typing.
bool TKivFunc_SelectedNodes::IsSelected(TTreeMapNodeConst at) {
  if (at.TreeLevel == nullptr) return false;
  return at.TreeLevel->SelectedCount(at.NodeIndex) > 0 ||
         at.TreeLevel->IsNodeSelectedByControl(at.NodeIndex, FSelectionControls, nullptr);
}

bool TKivFunc_SelectedNodes::NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped()) return false;
  TKivExpression& scope = *FParams[0];
  for (;;) {
    // A scalar scope passes once, at the reset, and ends the list on the next call.
    if (scope.FResultContent != rcElement && !flags.Contains(ffLoopReset)) return false;
    scope.EvaluateAt(node, flags);
    FCurrentNode.Code = scope.FEvalOut->Code;
    FCurrentNode.Value = ScopeNodeOf(*this, scope);
    if (FEvalFlags.Contains(efError) || scope.FResultContent == rcEmpty) return false;
    if (FOwner->CheckUserAbort(this)) return false;
    const bool selected = FCurrentNode.Code >= 0 && IsSelected(FCurrentNode.Value);
    flags.Exclude(ffLoopReset);
    if (selected) return true;
  }
}

void TKivFunc_UniqueRecords::DetermineTypesImpl(const TTreeLevel* level) {
  FAttribute = nullptr;
  FRecordsLevel = nullptr;
  FUniqueNodes.clear();
  FPosition = 0;
  if (FParams.size() != 2 || !FParams[0] || !FParams[1]) {
    TypeIncomplete(*this, level, rcElement);
    return;
  }
  TKivExpression& records = *FParams[0];
  TKivExpression& attribute = *FParams[1];
  records.DetermineTypes(level);
  const TTreeLevel* recordsLevel = records.FResultLevel;
  if (recordsLevel == nullptr || !recordsLevel->IsBottom() || records.FResultContent == rcScalar)
    records.AddError(efConstructError, "Argument should be a list of records.");
  // The attribute is typed but never evaluated; it only supplies the table item whose value
  // indexes are compared.
  attribute.DetermineTypes(level);
  if (const auto* reference = dynamic_cast<const TKivExpr_Var*>(&attribute)) {
    FAttribute = reference->FTableItemRecordValues;
    if (FAttribute == nullptr) attribute.AddError(efConstructError, "Attribute not found.");
  } else {
    attribute.AddError(efConstructError, "Argument should be an attributes.");
  }
  FRecordsLevel = recordsLevel;
  SetResult(std::make_unique<TKivVar_Scope>());
  SetResultLevel(recordsLevel);
  FResultContent = rcElement;
}

// With 15 slots the shared one is 14: index -4 goes to slot 0, 9 to slot 13, and both 10 and -5 to
// slot 14. Values that share that slot count as one value.
uint32_t TKivFunc_UniqueRecords::SlotOf(int32_t valueIndex) const {
  // The last slot is shared by the indexes outside the table: the Rest, and values added after typing.
  const auto outside = static_cast<int32_t>(FValueMarks.Stamps.size()) - 1;
  return valueIndex >= -4 && valueIndex + 4 < outside ? static_cast<uint32_t>(valueIndex + 4)
                                                      : static_cast<uint32_t>(outside);
}

void TKivFunc_UniqueRecords::Mark(const TTreeLevel& records, int32_t index) {
  if (index < 0 || static_cast<uint64_t>(index) >= records.NRecord.size()) return;
  const int32_t record = records.NRecord[static_cast<uint64_t>(index)].Index;
  // An empty records node stands for no record, whose value is the empty one.
  const TValueIndex v = record >= 0 ? FAttribute->ValueIndexOfRecord(record) : EmptyValueIndex;
  // What is kept is the node's index on the records level, not the record number, because Evaluate
  // turns it back into a node.
  if (FValueMarks.Add(SlotOf(v))) FUniqueNodes.push_back(index);
}

void TKivFunc_UniqueRecords::CollectRecordRange(TTreeMapNodeConst node) {
  if (node.TreeLevel == nullptr) return;
  const TTreeMapNodeConst first = node.TreeLevel->FirstDescendant(node.NodeIndex, -1);
  if (first.TreeLevel == nullptr) return;
  FRecordsLevel = first.TreeLevel;
  const int32_t count = node.TreeLevel->RecordCount(node.NodeIndex);
  // Relies on the records below a node being consecutive: first index 20 with a count of 3 marks
  // 20, 21 and 22.
  for (int32_t i = first.NodeIndex; i < first.NodeIndex + count; ++i) Mark(*first.TreeLevel, i);
}

void TKivFunc_UniqueRecords::CollectListed(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  TKivExpression& records = *FParams[0];
  flags.Include(ffLoopReset);
  do {
    records.EvaluateAt(node, flags);
    flags.Exclude(ffLoopReset);
    if (records.FResultContent == rcEmpty) break;
    const TTreeMapNodeConst at = ScopeNodeOf(*this, records);
    // In a do-while loop, continue jumps to the condition at the end, so a skipped node still
    // moves the list on or ends it.
    if (at.TreeLevel == nullptr || !at.TreeLevel->IsBottom()) continue;
    FRecordsLevel = at.TreeLevel;
    Mark(*at.TreeLevel, at.NodeIndex);
  } while (records.FResultContent == rcElement && !FEvalFlags.Contains(efError));
}

void TKivFunc_UniqueRecords::BuildList(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FUniqueNodes.clear();
  FPosition = 0;
  if (FAttribute == nullptr) return;
  // Four slots before value index 0 and one after the last; the count may have grown since typing.
  FValueMarks.Resize(static_cast<uint32_t>(std::max(FAttribute->UniqueValueCount(), 0)) + 5);
  FValueMarks.Clear();
  const auto* function = dynamic_cast<const TKivFunction*>(FParams[0].get());
  // A plain records list is read straight from the node's range, without evaluating the parameter
  // for each record. Other lists must be stepped through.
  if (function != nullptr && function->NodeClassName() == "TKivFunc_COS_Records") {
    CollectRecordRange(node);
  } else {
    CollectListed(node, flags);
  }
}

void TKivFunc_UniqueRecords::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped()) return;
  if (flags.Contains(ffLoopReset)) {
    BuildList(node, flags);
  } else {
    ++FPosition;
  }
  // Also a call after the last element, which a consumer should not make, finds no element.
  if (FPosition >= FUniqueNodes.size() || FRecordsLevel == nullptr) {
    FResultContent = rcEmpty;
    return;
  }
  // The full list is known, so no look-ahead is needed: of three nodes, positions 0 and 1 report
  // rcElement and 2 reports rcLast.
  FResultContent = FPosition + 1 >= FUniqueNodes.size() ? rcLast : rcElement;
  FEvalOut->SetScope(FRecordsLevel->Node(FUniqueNodes[FPosition]), this);
}

}  // namespace DudizezAzevoz
