#pragma once

// Functions that trade memory for speed where many nodes share a result: the per-category cache,
// the per-value expression cache and the process filter over a control's selected activities.

#include "ukiv/UKivFunction.h"
#include "ukiv/values/UKivVarList.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace DudizezAzevoz {

class IValueSelection;

// What the selections that an evaluation may read look like: the tree's visible records and the
// end user's selection filters. Caches kept over many evaluations compare stamps and start afresh
// when a selection changed in between.
uint64_t SelectionStamp(const TKivExpression& node, const TTreeLevel* level);

// The full value list of its argument per category of the evaluation node: the first node of a
// category evaluates it, the later ones of the same pass replay it.
class TKivFunc_CategoryCache : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_CategoryCache)
  using TKivFunction::TKivFunction;
  bool HandlesSpecialValues() const override { return true; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Reset(int32_t pass) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  // Empty entries for the categories of the level (value index + 4, so that -4 to -1 have theirs).
  void ClearCache();
  // The argument's value at the node, uncached: for nodes without a category in the table.
  void EvaluateUncached(TTreeMapNodeConst node, TKivEvalFWFlags flags);

  int32_t FPosition = 0;
  const TTreeLevel* FCacheLevel = nullptr;
  uint64_t FStamp = 0;
  std::vector<std::unique_ptr<TKivVarList>> FCache;
};

// The value of an expression per value of an attribute, for the records of the lowest level.
class TKivFunc_CacheExpr : public TKivTwoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_CacheExpr)
  using TKivTwoParamFunc::TKivTwoParamFunc;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  TTableItem* FAttribute = nullptr;

 private:
  void EvaluateUncached(TTreeMapNodeConst node, TKivEvalFWFlags flags);

  uint64_t FStamp = 0;
  std::vector<std::unique_ptr<TKivVar>> FCache;
};

// Whether the case of the record passes a process filter made of the control's selected activities;
// the answer per case is computed in one pass over the table and looked up per record.
class TKivFunc_Process_Filter : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_Process_Filter)
  using TKivFunction::TKivFunction;
  bool HandlesSpecialValues() const override { return true; }
  void Reset(int32_t pass) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  TTableItem* FCaseAttribute = nullptr;
  TTableItem* FActivityAttribute = nullptr;
  TTableItem* FOrderAttribute = nullptr;
  IValueSelection* FControl = nullptr;

 private:
  // The item that parameter index (a uid node) names; null after reporting why not.
  // The argument that names the control.
  static constexpr size_t ControlParam = 3;
  TTableItem* UIDParam(size_t index);
  void BuildTable();

  // One entry per case value index + 4; empty until built.
  std::vector<uint8_t> FTable;
  uint64_t FBuiltSelection = 0;
};

}  // namespace DudizezAzevoz
