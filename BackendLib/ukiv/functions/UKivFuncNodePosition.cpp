/*
 * Computes a node's place in the level tree from its index, its parent's child range and its
 * level's arrays, picks the best node of a scope, and detects the first record with a combination
 * of values. Construct checks which scopes the expression may use, DetermineTypesImpl creates the
 * result holder, and Evaluate then writes into that same holder for one node after another, so
 * typing has to come before evaluation. The level depth is the exception: it is written once while
 * typing. The answers depend on the node passed in, except for the first-unique test, which also
 * remembers the keys met since its last reset.
 */
#include "ukiv/functions/UKivFuncNodePosition.h"

#include "UAssert.h"
#include "tableitems/UTableItem.h"
#include "ukiv/functions/UKivFuncRelativeScopes.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelArrays.h"

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

inline constexpr int32_t KivTreeComplete = KivScopeBit(ssTreeComplete);

// An index that the array does not cover reads as 0 instead of reaching outside it; ChildCountOf
// does the same for the counts.
int32_t FirstChildOf(const TTreeLevel& level, int32_t index) {
  return Covers(level.NFirstChild, index) ? level.NFirstChild[static_cast<uint64_t>(index)] : 0;
}

int32_t ChildCountOf(const TTreeLevel& level, int32_t index) {
  return Covers(level.NChildCount, index) ? level.NChildCount[static_cast<uint64_t>(index)] : 0;
}

// Whether the node is its parent's first (last) child; a node of the root level counts as both. A
// node whose parent is not known is neither.
bool IsEndChild(TTreeMapNodeConst node, bool last) {
  // The root level has no parent whose child range could be compared, so this must be answered
  // before ParentNode is asked.
  if (node.TreeLevel->Up == nullptr) return true;
  const TTreeMapNodeConst parent = node.TreeLevel->ParentNode(node.NodeIndex);
  if (IsNull(parent)) return false;
  const int32_t first = FirstChildOf(*parent.TreeLevel, parent.NodeIndex);
  // Children of one parent lie next to each other on their level, so the range gives both ends.
  // With a first child at 4 and 3 children, the first is node 4 and the last is 4 + 3 - 1 = 6.
  return node.NodeIndex == (last ? first + ChildCountOf(*parent.TreeLevel, parent.NodeIndex) - 1 : first);
}

// The null code is written after Clear, so that it is the code the holder ends up with.
void SetEmpty(TKivVar& holder) {
  holder.Clear();
  holder.Code = KivCodeNull;
}

}  // namespace

void TKivFuncSiblingPositionBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                            bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  CheckScopesAllowed(KivTreePartial);
}

void TKivFuncSiblingPositionBase::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
  CheckNodeAvailable(level);
}

// Without an argument only the node itself is tested. A depth of n tests the node and n ancestors:
// for 2 the loop tests the node and its parent, and the final call tests the grandparent. A depth
// of 0 or less skips the loop and equals the call without argument.
void TKivFuncSiblingPositionBase::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (IsNull(node)) {
    SetEmpty(*FEvalOut);
    return;
  }
  // The holder is kept between nodes, so a null code left by an earlier one must not remain.
  FEvalOut->Code = 0;
  if (!FParams.empty()) {
    if (!ParamsTyped()) return;
    TKivExpression& depth = *FParams[0];
    depth.EvaluateAt(node, flags);
    // A depth that failed to evaluate has no usable number, so the climb is not started.
    if (FEvalFlags.Contains(efError)) return;
    const int64_t steps = depth.FEvalOut->AsInteger(this);
    for (int64_t i = 0; i < steps; ++i) {
      if (node.TreeLevel->Up == nullptr) {
        AddError(efScopeError, "No parent level at this depth.");
        continue;
      }
      // The test comes before the climb: one node that is not at its end settles the answer as
      // false, whatever its ancestors are.
      if (!AtEnd(node)) {
        FEvalOut->SetBoolean(false, this);
        return;
      }
      node = node.TreeLevel->ParentNode(node.NodeIndex);
      if (IsNull(node)) {
        FEvalOut->SetBoolean(false, this);
        return;
      }
    }
  }
  FEvalOut->SetBoolean(AtEnd(node), this);
}

bool TKivFunc_IsFirstNode::AtEnd(TTreeMapNodeConst node) const { return IsEndChild(node, false); }

bool TKivFunc_IsLastNode::AtEnd(TTreeMapNodeConst node) const { return IsEndChild(node, true); }

void TKivFuncNodePlaceBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  // A class that returns 0 asks for no particular scope and skips the check, as the index among
  // siblings does.
  if (NeededScopes() != 0) CheckScopesAllowed(NeededScopes());
}

void TKivFuncNodePlaceBase::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(IsBooleanResult() ? varBool : varInt));
  FResultContent = rcScalar;
  CheckNodeAvailable(level);
}

void TKivFuncNodePlaceBase::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  // Classes whose Answer reads node.TreeLevel rely on this exit, because the null node has no
  // level. Those that opt in through AnswersAtNullNode must cope with index -1 themselves.
  if (IsNull(node) && !AnswersAtNullNode()) {
    SetEmpty(*FEvalOut);
    return;
  }
  const int64_t answer = Answer(node);
  if (IsBooleanResult()) {
    FEvalOut->SetBoolean(answer != 0, this);
  } else {
    FEvalOut->SetInteger(answer, this);
  }
  FEvalOut->Code = 0;
}

int32_t TKivFunc_IsFirstNodeInLevel::NeededScopes() const { return KivTreePartialAndComplete; }

// The null node's index of -1 gives false here without a test of its own.
int64_t TKivFunc_IsFirstNodeInLevel::Answer(TTreeMapNodeConst node) const { return node.NodeIndex == 0; }

int32_t TKivFunc_IsLastNodeInLevel::NeededScopes() const { return KivTreePartialAndComplete; }

int64_t TKivFunc_IsLastNodeInLevel::Answer(TTreeMapNodeConst node) const {
  // No node is the last one, also a negative index on a level without nodes.
  if (IsNull(node)) return false;
  return node.NodeIndex == node.TreeLevel->LevelNodesCount - 1;
}

int64_t TKivFunc_NodeIndex::Answer(TTreeMapNodeConst node) const {
  const TTreeMapNodeConst parent = node.TreeLevel->ParentNode(node.NodeIndex);
  if (IsNull(parent)) return 0;
  // Turns the index on the level into one among siblings: node 14 under a parent whose first child
  // is 12 gives 2.
  return node.NodeIndex - FirstChildOf(*parent.TreeLevel, parent.NodeIndex);
}

int32_t TKivFunc_NodeIndexInLevel::NeededScopes() const { return KivTreeComplete; }

void TKivFunc_LevelIndex::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  CheckScopesAllowed(KivTreeComplete);
}

void TKivFunc_LevelIndex::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
  FResultContent = rcScalar;
  CheckNodeAvailable(level);
  // This is the only place where the value is written, since Evaluate does nothing; typing for
  // another level replaces it.
  if (level != nullptr) FEvalOut->SetInteger(level->Depth, this);
}

void TKivFunc_RowNumber::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  // Its value depends on where it is evaluated, so no part of the expression may be computed once;
  // it reads no attribute, so owners must not take the expression for a constant either.
  if (FOwner != nullptr) {
    FOwner->METAInfo.UsesDynamicFunctions = true;
    FOwner->FNoSubExpressionCache = true;
    FOwner->FEvaluateEveryRecord = true;
  }
}

void TKivFunc_RowNumber::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
  FResultContent = rcScalar;
  if (level == nullptr || !level->IsBottom()) AddError(efError, "Rownumber is not defined on non-leaf nodes.");
}

void TKivFunc_RowNumber::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  // The level is tested again for each node, and the array bound before the read, so a node
  // without a record gives the error value.
  if (IsNull(node) || !node.TreeLevel->IsBottom() || !Covers(node.TreeLevel->NRecord, node.NodeIndex)) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeError;
    return;
  }
  FEvalOut->SetInteger(node.TreeLevel->NRecord[static_cast<uint64_t>(node.NodeIndex)].Index, this);
  FEvalOut->Code = 0;
}

void TKivFunc_MaxNode::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  CheckScopesAllowed(KivTreeComplete);
  SetResult(std::make_unique<TKivVar_Scope>());
}

// Types the parameters itself, because they belong to different levels: the scope is typed where
// the call stands, the value on the level the scope leads to. The scope must therefore go first,
// as its FResultLevel is an input for the second.
void TKivFunc_MaxNode::DetermineTypesImpl(const TTreeLevel* level) {
  CheckNodeAvailable(level);
  FResultContent = rcScalar;
  if (!FEvalOut) SetResult(std::make_unique<TKivVar_Scope>());
  if (FParams.size() != 2 || !FParams[0] || !FParams[1]) {
    SetResultLevel(nullptr);
    return;
  }
  TKivExpression& scope = *FParams[0];
  scope.DetermineTypes(level);
  FParams[1]->DetermineTypes(scope.FResultLevel);
  if (FParams[1]->FEvalOut) CheckParamType(1, varInt);
  // The winner is one of the scope's nodes, so the result carries the scope's level.
  SetResultLevel(scope.FResultLevel);
}

void TKivFunc_MaxNode::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  auto& out = static_cast<TKivVar_Scope&>(*FEvalOut);
  // The result starts out empty, so each early return below leaves an empty value and not the
  // winner of the previous call.
  out.Value = NullNode;
  out.Code = KivCodeNull;
  if (!ParamsTyped()) return;
  TKivExpression& scope = *FParams[0];
  TKivExpression& value = *FParams[1];
  double best = FIsMax ? std::numeric_limits<double>::lowest() : std::numeric_limits<double>::max();
  TTreeMapNodeConst bestNode = NullNode;
  bool found = false;
  TKivEvalFWFlags step = flags;
  // Only the first step restarts the scope's iteration. With the flag left on, each call would
  // begin again at the first element.
  step.Include(ffLoopReset);
  do {
    scope.EvaluateAt(node, step);
    step.Exclude(ffLoopReset);
    if (FEvalFlags.Contains(efError) || scope.FResultContent == rcEmpty) break;
    const TTreeMapNodeConst at = scope.FEvalOut->Code < 0 ? NullNode : scope.FEvalOut->AsScope(this);
    TKivEvalFWFlags valueFlags = flags;
    // The value is computed for a different node in each round, so loops inside it restart each
    // time.
    valueFlags.Include(ffLoopReset);
    value.EvaluateAt(at, valueFlags);
    const double x = value.FEvalOut->AsDouble(this);
    // The comparison is strict: for the values 3, 7, 7 the maximum stays at the second node. A NaN
    // compares false both ways and so never wins.
    if (FIsMax ? best < x : x < best) {
      best = x;
      bestNode = at;
      found = true;
    }
  } while (scope.FResultContent == rcElement);
  // A winner that is the null node (an element without a node) is no best node either.
  if (!found || IsNull(bestNode)) return;
  out.Value = bestNode;
  out.Code = 0;
}

size_t TKivFunc_IsFirstUnique::TKeyHash::operator()(const std::vector<int32_t>& key) const {
  uint32_t h = 0;
  // Unsigned arithmetic wraps on overflow, and negative entries convert without trouble. The order
  // of entries counts: {2, 5} gives 2 * 65599 + 5 = 131203, while {5, 2} gives 327997.
  for (const int32_t entry : key) h = h * 65599u + static_cast<uint32_t>(entry);
  return h & 0x7FFFFFFFu;
}

void TKivFunc_IsFirstUnique::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                       bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  CheckScopesAllowed(KivTreeComplete);
  FResultContent = rcScalar;
  // The answer depends on the order in which records are evaluated.
  if (FOwner != nullptr) FOwner->METAInfo.UsesDynamicFunctions = true;
}

void TKivFunc_IsFirstUnique::DetermineTypesImpl(const TTreeLevel* level) {
  // Without an owner no scope bit is set, so the call is refused with the second message.
  const int32_t allowed = FOwner != nullptr ? FOwner->FAllowedScopes : 0;
  if ((allowed & KivScopeBit(ssDeprecatedIsFirstUnique)) != 0) {
    AddError(efScopeError, "Use of \"isfirstunique\" function is not allowed here.");
  } else if ((allowed & KivScopeBit(ssIsFirstUnique)) == 0) {
    AddError(efScopeError,
             "Use of \"isfirstunique\" function not allowed here, try using the 'uniqueRecords' function instead.");
  }
  for (const auto& param : FParams) {
    if (auto* reference = dynamic_cast<IAttributeRef*>(param.get())) reference->UsedAsAttribute();
  }
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
  // FKey and FAttributes run parallel to FParams, one slot per argument; Evaluate fills the key by
  // the same index.
  FKey.assign(FParams.size(), 0);
  FAttributes.assign(FParams.size(), nullptr);
  if (level != nullptr && level->Down != nullptr)
    AddError(efConstructError, FunctionName() + " Only works on records level.");
  for (size_t i = 0; i < FParams.size(); ++i) {
    auto* reference = dynamic_cast<IAttributeRef*>(FParams[i].get());
    FAttributes[i] = reference != nullptr ? reference->GetAttribute() : nullptr;
    if (FAttributes[i] == nullptr && FParams[i] != nullptr)
      FParams[i]->AddError(efConstructError, FunctionName() + " Only works when parameter is an attribute.");
  }
}

void TKivFunc_IsFirstUnique::Reset(int32_t pass) {
  TKivFunction::Reset(pass);
  // Only pass 0 forgets the keys; with other pass numbers the combinations already met still count
  // as seen.
  if (pass != 0) return;
  FSeen.clear();
  FSeen.reserve(ReservedKeys);
}

// With fixed records the record is looked up by the attribute's table and the node is ignored; a
// table that is not listed is an error. Otherwise the record comes from the node, which must be on
// the bottom level.
int32_t TKivFunc_IsFirstUnique::RecordOf(const TTableItem& attribute, TTreeMapNodeConst node) {
  if (FOwner->FUseFixedRecords) {
    if (FOwner->FFixedRecords != nullptr) {
      for (const TKivFixedRecord& fixed : *FOwner->FFixedRecords) {
        if (fixed.Table != attribute.Table()) continue;
        LU_ASSERT_REPORT(fixed.Record >= 0, "dr.Index >= 0", __LINE__,
                         "We are using fixed records, so we should find a valid record here.");
        return fixed.Record;
      }
    }
    AddError(efError, "Scope not found.");
    return -1;
  }
  if (IsNull(node) || !node.TreeLevel->IsBottom() || !Covers(node.TreeLevel->NRecord, node.NodeIndex)) return -1;
  return node.TreeLevel->NRecord[static_cast<uint64_t>(node.NodeIndex)].Index;
}

void TKivFunc_IsFirstUnique::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  FEvalOut->Code = 0;
  for (size_t i = 0; i < FAttributes.size(); ++i) {
    const TTableItem* attribute = FAttributes[i];
    if (attribute == nullptr) return;
    const int32_t record = RecordOf(*attribute, node);
    // Leaves before the insert, so a record that cannot be resolved adds no partial key to the
    // set.
    if (record < 0) {
      FEvalOut->Clear();
      FEvalOut->Code = KivCodeError;
      return;
    }
    FKey[i] = attribute->ValueIndexOfRecord(record);
  }
  // The insert both asks and remembers: second is true only if the key was new. Keys (2, 5), (2,
  // 6), (2, 5) give true, true, false, and evaluating the same record twice gives false the second
  // time. The set stores a copy, so FKey can be overwritten for the next record.
  FEvalOut->SetBoolean(FSeen.insert(FKey).second, this);
}

}  // namespace DudizezAzevoz
