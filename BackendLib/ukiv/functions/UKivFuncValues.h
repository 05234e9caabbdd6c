#pragma once

// What a node of the level tree stands for: its category's value index and text, the level
// attribute's value, the sort position of a value and whether the node is selected.

#include "ukiv/UKivFunction.h"

#include <memory>

namespace DudizezAzevoz {

class TTableItem;

// The value index of the level attribute for the node; -1 outside the level's nodes.
class TKivFunc_CategoryIndex : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_CategoryIndex)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The display text of the node's category; Error (empty) outside the level's nodes.
class TKivFunc_CategoryName : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_CategoryName)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The level attribute's value at the node, typed by the attribute; a metric level evaluates its metric.
class TKivFunc_Value : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_Value)
  using TKivNoParamFunc::TKivNoParamFunc;
  ~TKivFunc_Value() override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  void Reset(int32_t pass) override;

  TTableItem* FAttribute = nullptr;
  // The attribute whose display settings and bin labels the values take: FAttribute, or on a level of
  // value pairs the attribute that it stands for.
  TTableItem* FShown = nullptr;
  // The metric that a metric level attribute stands for, typed at the level.
  std::unique_ptr<TKivExpression> FMetric;
  // A bin level gives the bin's label rather than its typed value.
  bool FBinLabel = false;

 protected:
  // Whether a bin level answers its label (value) or its typed value (internal_bar_start_value).
  virtual bool GivesBinLabel() const { return true; }
};

// As value, but a bin attribute gives its typed value instead of its label.
class TKivFunc_InternalBarStartValue : public TKivFunc_Value {
  KIV_FUNCTION_CLASS(TKivFunc_InternalBarStartValue)
  using TKivFunc_Value::TKivFunc_Value;

 protected:
  bool GivesBinLabel() const override { return false; }
};

// The level attribute's value at the node as invariant text, with the value's special code.
class TKivFunc_InternalValue : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_InternalValue)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  std::unique_ptr<TKivVar> FValue;
};

// The value index the node stands for: its category's on a category level, the given attribute's for
// the record on the records level. The result's code is the index, so negative indexes are special.
class TKivFunc_UnsortedIndex : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_UnsortedIndex)
  using TKivFunction::TKivFunction;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  // The attribute and value index of the node; -2 with a message when there is none.
  std::pair<TTableItem*, int32_t> IndexAt(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  void SetIndex(int32_t index);
};

// The position of that value index in the attribute's sort order; Rest sorts as Error.
class TKivFunc_SortedIndex : public TKivFunc_UnsortedIndex {
  KIV_FUNCTION_CLASS(TKivFunc_SortedIndex)
  using TKivFunc_UnsortedIndex::TKivFunc_UnsortedIndex;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Whether the node's selection state is above 0; false at the empty node.
class TKivFunc_IsSelected : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_IsSelected)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

}  // namespace DudizezAzevoz
