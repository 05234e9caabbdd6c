#pragma once

// The functions that move the point of evaluation: the change of scope "A . B", the functions that
// yield lists of nodes (filter, selectednodes, uniquerecords) and their common base. A list of nodes
// is produced one node per evaluation, looking one node ahead so that the last one says so.

#include "ukiv/UCountingSet.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/values/UKivVar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IValueSelection;
class TTableItem;
class TTableItemControl;

// The base of every function that yields a list of nodes. A class only says how to find the next
// node; the base hands the node found by the previous search out and searches the following one.
class TKivFuncSetScopeBase : public TKivFunction {
 public:
  using TKivFunction::TKivFunction;

  // The node that the last successful NextNode found; code -2 for the null node.
  TKivVar_Scope FCurrentNode;
  bool FHasCurrent = false;

  // A list where the parent reads one value is an error; the result holder is a scope.
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  // Finds the next node of the list at the evaluation node into FCurrentNode (SetCurrent); with
  // ffLoopReset the first one. False when the list has no further node.
  virtual bool NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) = 0;

 protected:
  // FCurrentNode := the node, code -2 when it is the null node, else 0.
  void SetCurrent(TTreeMapNodeConst found);
};

// A second, data-free base of the list scopes without parameters.
class TKivFuncScopeOutNoParamBase {};

// A . B: B evaluated at each node that A yields. Scalar on both sides it keeps the last result, which
// it hands out again while A stays on the same node.
class TKivChangeOfScope : public TKivTwoParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivChangeOfScope)
  using TKivTwoParamFunc::TKivTwoParamFunc;

  bool FHasNext = false;
  TTreeMapNodeConst FLastScopeNode = NullNode;
  std::unique_ptr<TKivVar> FHeldValue;

  bool HandlesSpecialValues() const override { return true; }
  // A constant left operand is a number that a decimal separator other than the point split in two.
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  // B is typed at the level of the nodes that A yields.
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  TKivAttributeRefState SingleAttributeRef(TKivAttributeRefState state) override;

 private:
  // Puts the next value into FHeldValue; false when there is none.
  bool FetchNext(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  bool CanRepeat(const TKivExpression& scope, const TKivExpression& operand, TTreeMapNodeConst at);
};

// The change of scope after a table name.
class TKivTablePrefix : public TKivChangeOfScope {
 public:
  KIV_FUNCTION_CLASS(TKivTablePrefix)
  using TKivChangeOfScope::TKivChangeOfScope;
};

// The nodes of the scope at which the condition is true; unknown, empty and error count as false.
class TKivFunc_Filter : public TKivFuncSetScopeBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Filter)
  using TKivFuncSetScopeBase::TKivFuncSetScopeBase;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  bool NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The nodes of the scope that hold selected records or that the selection filter controls select.
class TKivFunc_SelectedNodes : public TKivFuncSetScopeBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_SelectedNodes)
  using TKivFuncSetScopeBase::TKivFuncSetScopeBase;

  std::vector<IValueSelection*> FSelectionControls;

  bool ParamAcceptsList(int32_t) const override { return true; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  bool NextNode(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  bool IsSelected(TTreeMapNodeConst at);
};

// The first record, in the order of the list, of each distinct value of the attribute. The list is
// built at ffLoopReset and handed out one record per evaluation.
class TKivFunc_UniqueRecords : public TKivTwoParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_UniqueRecords)
  using TKivTwoParamFunc::TKivTwoParamFunc;

  TTableItem* FAttribute = nullptr;
  // Value index v at slot v + 4; one more slot for every index outside -4 .. count - 1 (the Rest).
  TCountingSet FValueMarks;
  std::vector<int32_t> FUniqueNodes;
  size_t FPosition = 0;
  const TTreeLevel* FRecordsLevel = nullptr;

  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  void BuildList(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  void CollectRecordRange(TTreeMapNodeConst node);
  void CollectListed(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  // Appends the records node when its record's value was not seen yet in this build.
  void Mark(const TTreeLevel& records, int32_t index);
  uint32_t SlotOf(int32_t valueIndex) const;
};

}  // namespace DudizezAzevoz
