/*
 * Lets an expression evaluated at one tree node refer to other nodes, such as its parent,
 * neighbours, children, ancestors or records. Construct checks that the owner allows the scopes
 * needed, DetermineTypesImpl fixes the level on which the result lies, and evaluation writes a
 * node and a code into a TKivVar_Scope. Scalar scopes give one node per evaluation, while list
 * scopes keep a cursor that a call with ffLoopReset restarts, so a loop has to begin with that
 * flag. Ancestor and Descendants find their target level while the types are determined, and their
 * evaluation depends on it.
 */
#include "ukiv/functions/UKivFuncRelativeScopes.h"

#include "SysUtils.h"
#include "model/URecordVisibility.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelArrays.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The check of the scopes a function needs, with the function's own message when it has one.
void RequireScopes(TKivFunction& function, int32_t scopes, const std::string& message) {
  if (message.empty()) {
    function.CheckScopesAllowed(scopes);
    return;
  }
  // Without an owner nothing is allowed, so any needed scope gives the error. With scopes 6 and
  // allowed 2, 6 & ~2 leaves 4, and the message is added.
  const int32_t allowed = function.FOwner != nullptr ? function.FOwner->FAllowedScopes : 0;
  if ((scopes & ~allowed) != 0) function.AddError(efScopeError, message);
}

// The element of a per-node array at a node index the caller has checked.
template <class Array>
auto At(const Array& array, int32_t index) {
  return array[static_cast<uint64_t>(index)];
}

int32_t FirstChildOf(const TTreeLevel& level, int32_t index) {
  // The fallback 0 looks like a real first index, so only a positive ChildCountOf shows that there
  // are children.
  return Covers(level.NFirstChild, index) ? At(level.NFirstChild, index) : 0;
}

// 0 on the lowest level and for a node the level does not cover.
int32_t ChildCountOf(const TTreeLevel& level, int32_t index) {
  // A positive count therefore also proves that Down is set, and callers go through it without a
  // test of their own.
  if (level.Down == nullptr || !Covers(level.NChildCount, index)) return 0;
  return At(level.NChildCount, index);
}

// The cast is unchecked: the function must already hold a TKivVar_Scope as its result, which is
// why the Construct methods create one before anything is evaluated.
void SetScope(TKivExpression& function, TTreeMapNodeConst node, int32_t code) {
  auto& out = static_cast<TKivVar_Scope&>(*function.FEvalOut);
  out.Value = node;
  out.Code = code;
}

void MakeScalarScopeResult(TKivFunction& function) {
  function.SetResult(std::make_unique<TKivVar_Scope>());
  function.FResultContent = rcScalar;
}

// What ancestor and descendants compare: the UID of the item's base, or without an item the level's
// own attribute UID.
TUID BaseKey(TTableItem* item, TBaseOptions options) {
  // An item that resolves to no base stands for itself, so it still compares equal to another
  // reference to the same item.
  TTableItem* base = item->ResolveForTable(options, nullptr);
  return (base != nullptr ? base : item)->UID();
}

// Callers compare this with the BaseKey of their parameter. Both sides need the same options, or
// one attribute could give two different UIDs.
TUID LevelKey(const TTreeLevel& level, TBaseOptions options) {
  return level.DivisionAttribute != nullptr ? BaseKey(level.DivisionAttribute, options) : level.GetAttributeRef().UID;
}

constexpr TBaseOptions BaseItemOptions = boResolveSwitchAttributes | boDoNotResolveInTempAttributes | boResolveBinning;

// The attribute that the first parameter refers to, marked as named rather than read; null when it is
// no attribute reference or does not resolve.
TTableItem* AttributeParam(TKivFunction& function) {
  if (function.FParams.empty() || function.FParams[0] == nullptr) return nullptr;
  auto* reference = dynamic_cast<IAttributeRef*>(function.FParams[0].get());
  return reference != nullptr ? reference->GetAttribute() : nullptr;
}

// Runs in Construct after the parameters have been parsed, since it needs FParams[0]. A parameter
// that is no attribute reference is passed over here and reported later by DetermineTypesImpl.
void MarkAttributeParam(TKivFunction& function) {
  if (function.FParams.empty() || function.FParams[0] == nullptr) return;
  if (auto* reference = dynamic_cast<IAttributeRef*>(function.FParams[0].get())) reference->UsedAsAttribute();
}

}  // namespace

void TKivFuncScalarScopeBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                        bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  RequireScopes(*this, NeededScopes(), ScopeMessage());
  // Made even when the scope check has added an error, so that SetScope finds the type it casts
  // to.
  MakeScalarScopeResult(*this);
}

void TKivFuncScalarScopeBase::DetermineTypesImpl(const TTreeLevel* level) {
  if (ChecksNode()) CheckNodeAvailable(level);
  FResultContent = rcScalar;
  // The LevelOf overrides dereference their argument, so a null level is kept away from them here.
  SetResultLevel(level != nullptr ? LevelOf(level) : nullptr);
}

// Each Step sets the result on every path, because the value object is reused and would otherwise
// still show the node of the last evaluation.
void TKivFuncScalarScopeBase::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) { Step(node); }

void TKivFuncScalarScopeBase::SetNode(TTreeMapNodeConst node, int32_t code) { SetScope(*this, node, code); }

const TTreeLevel* TKivFunc_COS_Parent::LevelOf(const TTreeLevel* level) const { return level->Up; }

void TKivFunc_COS_Parent::Step(TTreeMapNodeConst node) {
  if (IsNull(node)) {
    SetNode(NullNode, KivCodeNull);
  } else if (node.TreeLevel->Up == nullptr) {
    // A null input passes on quietly as null, but asking for the parent of the root is an error.
    // The code stays 0 here, so the added error is what marks the failure.
    SetNode(NullNode, 0);
    AddError(efScopeError, "Already at root level, parent scope not available.");
  } else {
    SetNode(node.TreeLevel->ParentNode(node.NodeIndex), 0);
  }
}

void TKivFunc_COS_Prev::Step(TTreeMapNodeConst node) {
  const TTreeMapNodeConst parent = IsNull(node) ? NullNode : node.TreeLevel->ParentNode(node.NodeIndex);
  // Stays among siblings: if the parent's first child is 5, node 6 gives 5, while node 5 gives
  // null because 4 is below the range. The root has no parent and gives null too.
  if (!IsNull(parent) && node.NodeIndex - 1 >= FirstChildOf(*parent.TreeLevel, parent.NodeIndex)) {
    SetNode(node.TreeLevel->Node(node.NodeIndex - 1), 0);
  } else {
    SetNode(NullNode, KivCodeNull);
  }
}

void TKivFunc_COS_Next::Step(TTreeMapNodeConst node) {
  const TTreeMapNodeConst parent = IsNull(node) ? NullNode : node.TreeLevel->ParentNode(node.NodeIndex);
  // The children are the range from the first child up to first plus count, exclusive. With first
  // child 5 and count 3, node 6 gives 7, and node 7 gives null because 8 < 8 fails.
  if (!IsNull(parent) && node.NodeIndex + 1 < FirstChildOf(*parent.TreeLevel, parent.NodeIndex) +
                                                  ChildCountOf(*parent.TreeLevel, parent.NodeIndex)) {
    SetNode(node.TreeLevel->Node(node.NodeIndex + 1), 0);
  } else {
    SetNode(NullNode, KivCodeNull);
  }
}

void TKivFunc_COS_PrevInLevel::Step(TTreeMapNodeConst node) {
  // Unlike Prev, this crosses from one parent to another: only the start of the level ends it, not
  // the start of the parent's range.
  if (!IsNull(node) && node.TreeLevel->Up != nullptr && node.NodeIndex > 0) {
    SetNode(node.TreeLevel->Node(node.NodeIndex - 1), 0);
  } else {
    SetNode(NullNode, KivCodeNull);
  }
}

void TKivFunc_COS_NextInLevel::Step(TTreeMapNodeConst node) {
  if (!IsNull(node) && node.TreeLevel->Up != nullptr && node.NodeIndex + 1 < node.TreeLevel->LevelNodesCount) {
    SetNode(node.TreeLevel->Node(node.NodeIndex + 1), 0);
  } else {
    SetNode(NullNode, KivCodeNull);
  }
}

const TTreeLevel* TKivFunc_COS_FirstChild::LevelOf(const TTreeLevel* level) const { return level->Down; }

void TKivFunc_COS_FirstChild::Step(TTreeMapNodeConst node) {
  // The count is 0 for a node on the lowest level, so Down is not touched there.
  if (!IsNull(node) && ChildCountOf(*node.TreeLevel, node.NodeIndex) > 0) {
    SetNode(node.TreeLevel->Down->Node(FirstChildOf(*node.TreeLevel, node.NodeIndex)), 0);
  } else {
    // A missing child carries KivCodeError, whereas a missing neighbour or parent node carries
    // KivCodeNull.
    SetNode(NullNode, KivCodeError);
  }
}

const TTreeLevel* TKivFunc_COS_LastChild::LevelOf(const TTreeLevel* level) const { return level->Down; }

void TKivFunc_COS_LastChild::Step(TTreeMapNodeConst node) {
  const int32_t count = IsNull(node) ? 0 : ChildCountOf(*node.TreeLevel, node.NodeIndex);
  if (count > 0) {
    // With first child 5 and count 3 the last child is 5 + 3 - 1 = 7.
    SetNode(node.TreeLevel->Down->Node(FirstChildOf(*node.TreeLevel, node.NodeIndex) + count - 1), 0);
  } else {
    SetNode(NullNode, KivCodeError);
  }
}

void TKivFunc_COS_Current::Step(TTreeMapNodeConst node) { SetNode(node, 0); }

const TTreeLevel* TKivFunc_COS_Root::LevelOf(const TTreeLevel* level) const {
  while (level->Up != nullptr) level = level->Up;
  return level;
}

void TKivFunc_COS_Root::Step(TTreeMapNodeConst node) {
  if (IsNull(node)) {
    SetNode(NullNode, KivCodeNull);
  } else {
    // Uses the same climb as the type step, so the node lies on the level announced as the result
    // level.
    SetNode(LevelOf(node.TreeLevel)->Node(0), 0);
  }
}

void TKivFunc_COS_Ancestor::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  MarkAttributeParam(*this);
  CheckScopesAllowed(KivTreePartialAndComplete);
  MakeScalarScopeResult(*this);
}

void TKivFunc_COS_Ancestor::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // Cleared first because the search below runs only while it is null; a level left from an
  // earlier call would stop it at once.
  FTargetLevel = nullptr;
  TTableItem* attribute = AttributeParam(*this);
  FResultContent = rcScalar;
  if (attribute == nullptr) {
    AddError(efConstructError, "'Ancestor' function expects an attribute as argument.");
  } else {
    const TUID target = BaseKey(attribute, BaseItemOptions);
    // The search starts at the current level itself, so naming that level's own attribute gives
    // the node back. When several levels match, the nearest one wins.
    for (const TTreeLevel* l = level; l != nullptr && FTargetLevel == nullptr; l = l->Up) {
      if (LevelKey(*l, BaseItemOptions) == target) FTargetLevel = l;
    }
  }
  // Stays null when no level matches. Evaluate then climbs past the root and gives null.
  SetResultLevel(FTargetLevel);
}

void TKivFunc_COS_Ancestor::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (IsNull(node)) {
    SetScope(*this, NullNode, KivCodeNull);
    return;
  }
  while (!IsNull(node) && node.TreeLevel != FTargetLevel) node = node.TreeLevel->ParentNode(node.NodeIndex);
  // Above the attribute's level there is no such ancestor: null, as for a missing node elsewhere.
  if (IsNull(node))
    SetScope(*this, NullNode, KivCodeNull);
  else
    SetScope(*this, node, 0);
}

void TKivFunc_COS_Child::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFunction::Construct(parent, slices, operatorSyntax);
  CheckScopesAllowed(KivTreePartialAndComplete);
  MakeScalarScopeResult(*this);
}

void TKivFunc_COS_Child::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (level == nullptr || level->Down == nullptr)
    AddError(efScopeError, "There is no child node under this scope. (This might be a scopeless expression)");
  CombineResultContents();
  SetResultLevel(level != nullptr ? level->Down : nullptr);
}

void TKivFunc_COS_Child::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty() || FParams[0] == nullptr) return;
  TKivExpression& label = *FParams[0];
  label.EvaluateAt(node, flags);
  // The content is taken over from the label, so a list of labels gives one child per label and
  // ends when that list ends.
  FResultContent = label.FResultContent;
  // On an empty label the value is left as it was, so the content has to be checked before the
  // node is used.
  if (FResultContent == rcEmpty) return;
  // A negative code of the label is passed on with a null node instead of being looked up as text.
  if (label.FEvalOut->Code < 0) {
    SetScope(*this, NullNode, label.FEvalOut->Code);
    return;
  }
  const std::string text = label.FEvalOut->AsString(this);
  const TTreeMapNode child = IsNull(node) ? TTreeMapNode() : node.TreeLevel->FindChildByText(node.NodeIndex, text);
  // A text that matches no child gives a null node with code 0, so the node itself shows the miss.
  SetScope(*this, child.IsNull() ? NullNode : child.TreeLevel->Node(child.Index), 0);
}

void TKivFuncCompleteTreeListBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                             bool operatorSyntax) {
  TKivFuncSetScopeBase::Construct(parent, slices, operatorSyntax);
  CheckScopesAllowed(KivTreePartialAndComplete);
}

void TKivFunc_COS_Children::DetermineTypesImpl(const TTreeLevel* level) {
  FResultContent = rcElement;
  CheckNodeAvailable(level);
  if (level != nullptr && level->Down == nullptr)
    AddDeprecationWarning("Already at record level, this level has no children.");
  SetResultLevel(level != nullptr ? level->Down : nullptr);
}

bool TKivFunc_COS_Children::NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // FChild is an offset into the node's children, not a level index. With first child 5 and count
  // 3, the offsets 0, 1 and 2 give nodes 5, 6 and 7, and offset 3 ends the list.
  FChild = flags.Contains(ffLoopReset) ? 0 : FChild + 1;
  if (IsNull(node) || FChild >= ChildCountOf(*node.TreeLevel, node.NodeIndex)) return false;
  SetCurrent(node.TreeLevel->Down->Node(FirstChildOf(*node.TreeLevel, node.NodeIndex) + FChild));
  return true;
}

void TKivFunc_COS_Descendants::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                         bool operatorSyntax) {
  TKivFuncSetScopeBase::Construct(parent, slices, operatorSyntax);
  MarkAttributeParam(*this);
  CheckScopesAllowed(KivTreePartial);
}

void TKivFunc_COS_Descendants::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FTargetLevel = nullptr;
  FResultContent = rcElement;
  TTableItem* attribute = AttributeParam(*this);
  if (attribute == nullptr) AddError(efConstructError, "'Descendants' function expects an attribute as argument.");
  TBaseOptions options = BaseItemOptions;
  if (FParams.size() > 1 && FParams[1] != nullptr) {
    // The second argument decides which level is the target, and that is settled here before any
    // node is evaluated, so it has to be a constant.
    if (dynamic_cast<TKivExpr_Const*>(FParams[1].get()) == nullptr) {
      AddError(efConstructError, "'Descendants' function expects a constant as second argument.");
    } else if (FParams[1]->FEvalOut != nullptr && FParams[1]->FEvalOut->AsBoolean(this)) {
      options |= boResolveSwitchControlsByLastSelected;
    }
  }
  if (attribute != nullptr) {
    // The exact attribute is sought through all levels before bases are compared. If an upper
    // level only shares the attribute's base and a lower one is the attribute itself, the lower
    // one is chosen.
    for (const TTreeLevel* l = level; l != nullptr && FTargetLevel == nullptr; l = l->Down) {
      if (l->GetAttributeRef().UID == attribute->UID()) FTargetLevel = l;
    }
    // Reached with FTargetLevel still null only when no level carries the attribute itself; then
    // the first level downwards with the same base is taken.
    const TUID target = BaseKey(attribute, options);
    for (const TTreeLevel* l = level; l != nullptr && FTargetLevel == nullptr; l = l->Down) {
      if (LevelKey(*l, options) == target) FTargetLevel = l;
    }
  }
  SetResultLevel(FTargetLevel);
}

bool TKivFunc_COS_Descendants::NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (flags.Contains(ffLoopReset)) {
    FCursor = NullNode;
    if (FTargetLevel != nullptr && !IsNull(node)) {
      const TTreeMapNodeConst first = node.TreeLevel->FirstDescendant(node.NodeIndex, FTargetLevel->Depth);
      // The cursor starts one before the first descendant, because each call advances before it
      // reads: first node 5 is stored as 4. A descent that does not reach the target level leaves
      // the cursor null and the list empty.
      if (first.TreeLevel == FTargetLevel) FCursor = FTargetLevel->Node(first.NodeIndex - 1);
    }
  }
  // Tests the level and not the index, since the cursor rightly stands at -1 when the first
  // descendant is node 0.
  if (FCursor.TreeLevel == nullptr) return false;
  ++FCursor.NodeIndex;
  if (FCursor.NodeIndex < FCursor.TreeLevel->LevelNodesCount) {
    // Climbs from the candidate to the depth of the starting node. The first candidate that
    // arrives at a different node ends the list, which relies on the descendants of a node lying
    // side by side.
    TTreeMapNodeConst up = FCursor;
    while (!IsNull(up) && up.TreeLevel->Depth > node.TreeLevel->Depth) up = up.TreeLevel->ParentNode(up.NodeIndex);
    if (up == node) {
      SetCurrent(FCursor);
      return true;
    }
  }
  // Forgetting the cursor makes further calls return false until the next reset.
  FCursor = NullNode;
  return false;
}

void TKivFunc_COS_WholeLevel::DetermineTypesImpl(const TTreeLevel* level) {
  FResultContent = rcElement;
  CheckNodeAvailable(level);
  SetResultLevel(level);
}

bool TKivFunc_COS_WholeLevel::NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (flags.Contains(ffLoopReset) || FCursor.TreeLevel == nullptr) {
    // Only the level of the node matters here, as its index plays no part in the walk.
    if (node.TreeLevel == nullptr) {
      AddError(efScopeError, "scope is empty.");
      return false;
    }
    FCursor = node.TreeLevel->Node(-1);
  }
  ++FCursor.NodeIndex;
  if (FCursor.NodeIndex >= FCursor.TreeLevel->LevelNodesCount) return false;
  SetCurrent(FCursor);
  return true;
}

void TKivFunc_COS_CategoryScope::DetermineTypesImpl(const TTreeLevel* level) {
  bool cached = false;
  // Looks outwards for an enclosing TKivFunc_CategoryCache. The search stops at the nearest
  // function of this same class, so a cache outside that one does not count for this one.
  for (const TKivExpression* e = FParent; e != nullptr; e = e->FParent) {
    const auto* function = dynamic_cast<const TKivFunction*>(e);
    if (function == nullptr) continue;
    if (function->NodeClassName() == "TKivFunc_CategoryCache") cached = true;
    if (cached || function->NodeClassName() == ClassName) break;
  }
  // Only a warning, since the result is the same but costly: without a cache, a level of 1000
  // nodes evaluated at each node means about 1,000,000 comparisons.
  if (!cached) AddWarning("Uses categoryscope without categorycache.");
  FResultContent = rcElement;
  CheckNodeAvailable(level);
  SetResultLevel(level);
}

bool TKivFunc_COS_CategoryScope::NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (flags.Contains(ffLoopReset) || FCursor.TreeLevel == nullptr) {
    if (node.TreeLevel == nullptr) {
      AddError(efScopeError, "scope is empty.");
    } else if (node.TreeLevel->Down == nullptr) {
      AddError(efScopeError, "\"WholeCategory\" is not defined on tiles level.");
    }
    // This return keeps a null TreeLevel from being dereferenced on the next line, so the errors
    // added above must show up as efError in FEvalFlags.
    if (FEvalFlags.Contains(efError)) return false;
    const TTreeLevel& level = *node.TreeLevel;
    if (!Covers(level.NValueIndex, node.NodeIndex)) return false;
    // The category is read once per reset; later calls compare against it and do not look at the
    // node again.
    FCategory = At(level.NValueIndex, node.NodeIndex);
    FCursor = level.Node(-1);
  }
  const TTreeLevel& level = *FCursor.TreeLevel;
  // The value indexes may cover fewer nodes than the level has. With 10 nodes and 8 indexes the
  // scan ends at 8, so At is not read out of range.
  const auto end = static_cast<int32_t>(std::min<uint64_t>(level.NValueIndex.size(), level.LevelNodesCount));
  for (++FCursor.NodeIndex; FCursor.NodeIndex < end; ++FCursor.NodeIndex) {
    if (At(level.NValueIndex, FCursor.NodeIndex) == FCategory) {
      SetCurrent(FCursor);
      return true;
    }
  }
  return false;
}

void TKivFunc_COS_Records::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivFuncSetScopeBase::Construct(parent, slices, operatorSyntax);
  RequireScopes(*this, KivTreePartial, "Use of \"Records\" scope not allowed here.");
}

void TKivFunc_COS_Records::DetermineTypesImpl(const TTreeLevel* level) {
  FResultContent = rcElement;
  if (level != nullptr && level->Tree != nullptr && level->Tree->FIsFastChartTree) {
    // The categories of a deeper level are combinations the record lists by one attribute cannot give.
    // A user's expression there is refused here, not by an assertion while the lists are built
    // (outside input reaching an assertion).
    if (level->Depth > 1)
      AddError(efScopeError, "Records are only available on the first two levels of a fast chart tree.");
    // In a fast chart tree the records are nodes of the table's own record level, not of a level
    // of this tree.
    SetResultLevel(level->Tree->FTable != nullptr ? RecordLevelOf(*level->Tree->FTable) : nullptr);
    return;
  }
  const TTreeLevel* lowest = level;
  while (lowest != nullptr && lowest->Down != nullptr) lowest = lowest->Down;
  CheckNodeAvailable(lowest);
  SetResultLevel(lowest);
}

bool TKivFunc_COS_Records::NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (IsNull(node)) return false;
  if (node.TreeLevel->IsBottom()) {
    // A record's only record is itself: it is given on the reset call, and the next call ends the
    // list.
    if (!flags.Contains(ffLoopReset)) return false;
    SetCurrent(node);
    return true;
  }
  if (node.TreeLevel->Tree != nullptr && node.TreeLevel->Tree->FIsFastChartTree) return NextOfCategory(node, flags);
  return NextInRange(node, flags);
}

bool TKivFunc_COS_Records::NextInRange(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (flags.Contains(ffLoopReset)) {
    FLastIndex = -1;
    const TTreeMapNodeConst first = node.TreeLevel->FirstDescendant(node.NodeIndex, -1);
    // A descent that stops above the records level means the node has no records to give.
    if (first.TreeLevel == nullptr || !first.TreeLevel->IsBottom()) {
      FCursor = NullNode;
      return false;
    }
    FCursor = first.TreeLevel->Node(first.NodeIndex - 1);
    // The last index is inclusive. With first record 10 and 4 records, the cursor starts at 9 and
    // last is 13, so 10 to 13 are handed out; a level of 13 nodes would fail the test below.
    const int32_t last = FCursor.NodeIndex + node.TreeLevel->RecordCount(node.NodeIndex);
    if (last >= first.TreeLevel->LevelNodesCount) {
      // A node's records are a range of the records level only while the tree keeps its order. The data
      // and the user's sort lead here, so this is an error of the expression, not an assertion
      // (outside input reaching an assertion).
      AddError(efScopeError, "The records of the node run past the records level: tree is not sorted.");
      FCursor = NullNode;
      return false;
    }
    // Stored only after the check, so a refused range leaves -1 here and a null cursor.
    FLastIndex = last;
  }
  if (FCursor.TreeLevel == nullptr || FCursor.NodeIndex >= FLastIndex) return false;
  ++FCursor.NodeIndex;
  SetCurrent(FCursor);
  return true;
}

void TKivFunc_COS_Records::BuildCategoryRecords(const TTreeLevel& level) {
  FCategoryRecordsBuilt = true;
  const TTree& tree = *level.Tree;
  TTableItem* attribute = level.Depth == 0 ? nullptr : level.DivisionAttribute;
  const int32_t count = tree.FTable != nullptr ? tree.FTable->DataCount() : 0;
  // Value indexes are shifted by 4, so those from -4 up have a slot: with 3 unique values there
  // are 7 slots, index -4 goes to 0 and index 2 to 6. Without an attribute a single slot takes the
  // records of the whole tree.
  FCategoryRecords.assign(attribute != nullptr ? static_cast<size_t>(attribute->UniqueValueCount()) + 4 : 1, {});
  // The marks, read once for the pass.
  const TVisibilityScan visible =
      tree.FSelectedRecords != nullptr ? tree.FSelectedRecords->VisibilityScan() : TVisibilityScan();
  for (int32_t record = 0; record < count; ++record) {
    if (!visible.IsVisible(static_cast<size_t>(record))) continue;
    size_t slot = 0;
    if (attribute != nullptr) {
      // Widened to 64 bits before the addition, so that a large index cannot overflow. Places
      // outside the slots are skipped on the next line.
      const int64_t place = int64_t{attribute->ValueIndexOfRecord(record)} + 4;
      if (place < 0 || static_cast<size_t>(place) >= FCategoryRecords.size()) continue;
      slot = static_cast<size_t>(place);
    }
    // Records are visited in ascending order, so each list is sorted by record number.
    FCategoryRecords[slot].push_back(record);
  }
}

bool TKivFunc_COS_Records::NextOfCategory(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  const TTreeLevel& level = *node.TreeLevel;
  if (level.Depth > 1 || level.Tree->FTable == nullptr) return false;
  // The pass over all records is made on first use, and its lists then serve the other nodes while
  // the flag stays set.
  if (!FCategoryRecordsBuilt) BuildCategoryRecords(level);
  if (flags.Contains(ffLoopReset)) {
    FList = nullptr;
    FPosition = -1;
    size_t slot = 0;
    // More than one slot means the lists were built by attribute, as even an attribute without
    // values has 4. A single slot holds everything, so slot 0 is right without looking at the
    // node.
    if (FCategoryRecords.size() > 1) {
      if (!Covers(level.NValueIndex, node.NodeIndex)) return false;
      // Must use the same shift by 4 as BuildCategoryRecords. An index of -5 would give -1, which
      // wraps to a huge size_t and fails the bound test below, leaving the list empty.
      slot = static_cast<size_t>(int64_t{At(level.NValueIndex, node.NodeIndex)} + 4);
    }
    // Points into FCategoryRecords, so rebuilding those lists during a loop would leave it
    // dangling; the next reset sets it anew.
    if (slot < FCategoryRecords.size()) FList = &FCategoryRecords[slot];
  }
  if (FList == nullptr || FPosition + 1 >= static_cast<int32_t>(FList->size())) return false;
  ++FPosition;
  SetCurrent(RecordLevelOf(*level.Tree->FTable)->Node((*FList)[static_cast<size_t>(FPosition)]));
  return true;
}

void TKivFunc_COS_AllRecords::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                        bool operatorSyntax) {
  FTableName.clear();
  // Three tokens with a dot in the middle, as in Sales.AllRecords, name a table. The name is only
  // stored here and is looked up when the types are determined.
  if (!slices.empty() && slices.front().size() == 3 && slices.front().At(1)->Token == mtDot)
    FTableName = slices.front().At(0)->Text;
  // The base gets an empty list, so that the table name is not parsed as a parameter.
  std::vector<TKivTokens> none;
  TKivFunction::Construct(parent, none, operatorSyntax);
  RequireScopes(*this, KivScopeBit(ssAllRecords), "\"AllRecords\" scope not allowed here.");
  RefuseListForScalarParent(parent);
  SetResult(std::make_unique<TKivVar_Scope>());
}

void TKivFunc_COS_AllRecords::DetermineTypesImpl(const TTreeLevel*) {
  FResultContent = rcElement;
  FTable = nullptr;
  if (FOwner != nullptr) {
    for (TTable* table : FOwner->FTables) {
      // The comparison ignores case. The loop does not stop at a match, so the last of several
      // equal names wins.
      if (table != nullptr && !FTableName.empty() && CompareText(table->Name(), FTableName) == 0) FTable = table;
    }
    // Without a name, or with one that matches no table, the owner's first table is used and no
    // error is added.
    if (FTable == nullptr && !FOwner->FTables.empty()) FTable = FOwner->FTables.front();
  }
  if (FTable == nullptr) {
    AddError(efSpecificError, "No table available.");
    SetScope(*this, NullNode, 0);
    SetResultLevel(nullptr);
    return;
  }
  SetScope(*this, RecordLevelOf(*FTable)->Node(0), 0);
  SetResultLevel(RecordLevelOf(*FTable));
}

void TKivFunc_COS_AllRecords::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags flags) {
  FPosition = flags.Contains(ffLoopReset) ? 0 : FPosition + 1;
  const int32_t count = FTable != nullptr ? FTable->DataCount() : 0;
  if (FPosition >= count) {
    FResultContent = rcEmpty;
    return;
  }
  SetScope(*this, RecordLevelOf(*FTable)->Node(FPosition), 0);
  // The last row is marked as such, so the loop can end without another call. With 3 rows,
  // positions 0 and 1 give rcElement and 2 gives rcLast; an empty table gives rcEmpty at once.
  FResultContent = FPosition + 1 < count ? rcElement : rcLast;
}

}  // namespace DudizezAzevoz
