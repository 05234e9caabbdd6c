/*
 * Computes counts and record lookups for the evaluation node, a table or an attribute. Typing
 * (DetermineTypesImpl) creates the result holder once, and Evaluate then overwrites that same
 * holder for each node, setting Code along with the value. The node functions read the per-level
 * arrays of the tree, where a node's children and records lie as consecutive indexes on a lower
 * level. AllRecordCount and AttributeValueCount do not read those arrays: one keeps the table
 * found during typing, the other asks the attribute.
 */
#include "ukiv/functions/UKivFuncNodeCounts.h"

#include "SysUtils.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "ukiv/functions/UKivFuncRelativeScopes.h"
#include "ukiv/values/UKivConst.h"
#include "ukiv/values/UKivVar.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelArrays.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// An index the array does not cover counts as 0, so a level without the array needs no separate
// test.
int32_t At(const TMemoryMappedFileArray<int32_t>& array, int32_t index) {
  return Covers(array, index) ? array[static_cast<uint64_t>(index)] : 0;
}

// The records under a node of a level above the records level; the child count where the level
// keeps no record counts.
int32_t RecordsOrChildren(const TTreeLevel& level, int32_t index) {
  return level.NLeafCount.empty() ? At(level.NChildCount, index) : At(level.NLeafCount, index);
}

// The holder is reused from node to node, so Code is set back to 0 to drop a null or error code
// left by an earlier result.
void SetInteger(TKivExpression& function, int64_t value) {
  function.FEvalOut->SetInteger(value, &function);
  function.FEvalOut->Code = 0;
}

void SetSpecial(TKivVar& holder, int32_t code) {
  holder.Clear();
  holder.Code = code;
}

// The table named by every token of the slice, without parsing it.
std::string RawText(const TKivTokens& slice) {
  // The token texts are joined with nothing between them, so the tokens "My" and "Table" give
  // "MyTable".
  std::string text;
  for (const TKivToken* token : slice.Tokens) text += token->Text;
  return text;
}

}  // namespace

void TKivFunc_RecordCount::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
  CheckNodeAvailable(level);
}

void TKivFunc_RecordCount::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  // The null node has no records.
  const int32_t count = node.TreeLevel != nullptr && node.NodeIndex >= 0 ? node.TreeLevel->RecordCount(node.NodeIndex) : 0;
  FEvalOut->SetInteger(count, this);
  FEvalOut->Code = 0;
}

void TKivFunc_ChildCount::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  // The restriction is added after the base has constructed the node: counting children needs the
  // finished tree.
  CheckScopesAllowed(KivScopeBit(ssTreeComplete));
}

// No node check: without a level, as behind the parent of the root, there is no child to count.
void TKivFunc_ChildCount::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
  FResultContent = rcScalar;
}

void TKivFunc_ChildCount::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  const TTreeLevel* children = IsNull(node) ? nullptr : node.TreeLevel->Down;
  if (children == nullptr) {
    SetInteger(*this, 0);
    return;
  }
  const int32_t count = At(node.TreeLevel->NChildCount, node.NodeIndex);
  // The level's building step of the same name hides the setting.
  const bool addsEmpty = static_cast<const TViewLevel&>(*children).AddEmptyNodes;
  // A child can be empty for two reasons: its level adds empty nodes, or the visibility filter one
  // level further down has removed what it held.
  const bool mayHoldEmpty =
      addsEmpty || (children->Down != nullptr && children->Down->UseVisibilityFilterExpression);
  // When the children are on the bottom level they are records themselves, so none can be empty
  // and the plain child count is exact.
  if (!mayHoldEmpty || children->Down == nullptr) {
    SetInteger(*this, count);
    return;
  }
  const int32_t first = At(node.TreeLevel->NFirstChild, node.NodeIndex);
  int32_t filled = 0;
  // Children are consecutive on their level. With first 4 and count 3, nodes 4, 5 and 6 are
  // tested; if they hold 2, 0 and 5 records, the result is 2.
  for (int32_t child = first; child < first + count; ++child) {
    if (RecordsOrChildren(*children, child) != 0) ++filled;
  }
  SetInteger(*this, filled);
}

void TKivFunc_IsEmptyNode::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivNoParamFunc::Construct(parent, slices, operatorSyntax);
  CheckScopesAllowed(KivScopeBit(ssTreeComplete));
}

void TKivFunc_IsEmptyNode::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
  CheckNodeAvailable(level);
}

void TKivFunc_IsEmptyNode::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  // The null test must come first because the rest dereferences the level. The bottom test keeps
  // record nodes out of the count lookup, where a missing count reads as 0 and would make them
  // look empty.
  const bool empty =
      IsNull(node) || (!node.TreeLevel->IsBottom() && RecordsOrChildren(*node.TreeLevel, node.NodeIndex) == 0);
  FEvalOut->SetBoolean(empty, this);
  FEvalOut->Code = 0;
}

void TKivFunc_AnyRecords::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  // An existing scope holder is kept when the expression is typed again; only a missing holder or
  // one of another type is replaced.
  if (!FEvalOut || FEvalOut->Type != varScope) SetResult(std::make_unique<TKivVar_Scope>());
  FResultContent = rcScalar;
  const TTreeLevel* lowest = level;
  while (lowest != nullptr && lowest->Down != nullptr) lowest = lowest->Down;
  CheckNodeAvailable(lowest);
  // The result is a node of the lowest level, not of the level the function is evaluated on, so
  // both the availability check and the result level use the lowest one.
  SetResultLevel(lowest);
}

void TKivFunc_AnyRecords::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  auto& out = static_cast<TKivVar_Scope&>(*FEvalOut);
  if (IsNull(node)) {
    // A null input gives the null code. A real node without records also gives NullNode, but with
    // code 0, so the two cases stay distinguishable.
    out.Value = NullNode;
    out.Code = KivCodeNull;
    return;
  }
  const TTreeMapNodeConst first = node.TreeLevel->FirstDescendant(node.NodeIndex, -1);
  out.Value = first.TreeLevel != nullptr && first.TreeLevel->IsBottom() && first.NodeIndex >= 0 ? first : NullNode;
  out.Code = 0;
}

void TKivFunc_MinRownumber::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
  FResultContent = rcScalar;
}

void TKivFunc_MinRownumber::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags) {
  if (IsNull(node)) {
    // The null node answers -1, unlike a real node without records, which keeps the maximum that
    // the search starts from.
    SetInteger(*this, -1);
    return;
  }
  int32_t smallest = std::numeric_limits<int32_t>::max();
  const TTreeMapNodeConst first = node.TreeLevel->FirstDescendant(node.NodeIndex, -1);
  if (first.TreeLevel != nullptr && first.TreeLevel->IsBottom() && first.NodeIndex >= 0) {
    const auto& records = first.TreeLevel->NRecord;
    // A count that runs past the records level (a tree not in its order) reads only what is there.
    const int64_t end = std::min<int64_t>(int64_t{first.NodeIndex} + node.TreeLevel->RecordCount(node.NodeIndex),
                                          static_cast<int64_t>(records.size()));
    // The records of a node are consecutive from its first one. With first 10 and a count of 3,
    // entries 10 to 12 are read; if the level holds only 12 entries, the end is 12 and the loop
    // stops after entry 11.
    for (int64_t i = first.NodeIndex; i < end; ++i) smallest = std::min(smallest, records[static_cast<uint64_t>(i)].Index);
  }
  SetInteger(*this, smallest);
}

void TKivFunc_AllRecordCount::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices,
                                        bool operatorSyntax) {
  FHasArgument = !slices.empty();
  FTableName = FHasArgument ? RawText(slices.front()) : std::string();
  // The base receives an empty list, so the table name is never parsed as an expression parameter.
  std::vector<TKivTokens> none;
  TKivNoParamFunc::Construct(parent, none, operatorSyntax);
}

void TKivFunc_AllRecordCount::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
  FResultContent = rcScalar;
  // Cleared on each typing, so a failed lookup cannot leave the table of an earlier one.
  FTable = nullptr;
  std::string name = FTableName;
  if (!FHasArgument && FOwner != nullptr) {
    for (size_t i = 0; i < FOwner->FTables.size(); ++i) {
      const TTable* table = FOwner->FTables[i];
      // There is no break, so the last match wins. Global G, local A, global H gives A; global G,
      // global H gives G, because index 0 is accepted even when global.
      if (table != nullptr && (i == 0 || !table->IsGlobal())) name = table->Name();
    }
  }
  if (FOwner != nullptr) {
    for (TTable* table : FOwner->FTables) {
      if (table != nullptr && CompareText(table->Name(), name) == 0) {
        FTable = table;
        break;
      }
    }
  }
  if (FTable == nullptr) {
    AddError(efError, "Table " + name + " not found.");
    return;
  }
  // The count is available right after typing; Evaluate reads it from the table again.
  FEvalOut->SetInteger(FTable->DataCount(), this);
}

void TKivFunc_AllRecordCount::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  if (FTable == nullptr) {
    SetSpecial(*FEvalOut, KivCodeError);
    return;
  }
  SetInteger(*this, FTable->DataCount());
}

std::string TKivFunc_AllRecordCount::ExportText(TKivExportOptions options) const {
  // The base was constructed without parameters, so the argument is put back here from its raw
  // text.
  const std::string name = TKivNoParamFunc::ExportText(options);
  return FHasArgument ? name + "(" + FTableName + ")" : name;
}

TKivConstness TKivFunc_AttributeValueCount::Constness() const {
  // Without a second argument, or with a constant one, the count is the same for every node.
  // Another flag expression may change with the node.
  if (FParams.size() < 2) return mcAlways;
  return dynamic_cast<const TKivExpr_Const*>(FParams[1].get()) != nullptr ? mcAlways : mcNever;
}

void TKivFunc_AttributeValueCount::DetermineTypesImpl(const TTreeLevel* level) {
  RequireAttributeParam();
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varInt));
  CombineResultContents();
}

void TKivFunc_AttributeValueCount::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  auto* reference = FParams.empty() ? nullptr : dynamic_cast<IAttributeRef*>(FParams[0].get());
  TTableItem* attribute = reference != nullptr ? reference->GetAttribute() : nullptr;
  if (attribute == nullptr) {
    SetSpecial(*FEvalOut, KivCodeError);
    return;
  }
  bool withEmpty = false;
  if (FParams.size() > 1 && FParams[1] != nullptr) {
    FParams[1]->EvaluateAt(node, flags);
    // A flag with a negative code, such as a null or error result, counts as false.
    withEmpty = FParams[1]->FEvalOut->Code >= 0 && FParams[1]->FEvalOut->AsBoolean(this);
  }
  int64_t count = attribute->UniqueValueCount();
  // The empty value adds one, however many records are empty: 5 unique values and 3 empty records
  // give 6 with the flag and 5 without.
  if (withEmpty && attribute->UniqueValueFrequency(KivCodeNull) > 0) ++count;
  SetInteger(*this, count);
}

}  // namespace DudizezAzevoz
