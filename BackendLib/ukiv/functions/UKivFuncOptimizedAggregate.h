#pragma once

// The node that the aggregation optimizer puts in place of an aggregate over a scope with at most
// two simple filters: its constant arguments describe the aggregation, which answers every node.

#include "ukiv/UKivFunction.h"
#include "ukiv/optimizer/UAggregatorFunction.h"

#include <cstdint>
#include <memory>

namespace DudizezAzevoz {

class IRecordVisibility;
class TTableItem;
struct TDependencyCallback;

// internal_optimized_agg(aggregator, filter 1, filter 2, scope, data type, attribute, filter attribute 1,
// value index 1, filter attribute 2, value index 2). Users may type the name, so arguments that
// describe no aggregation are construction errors of the node, never assertions.
class TKivFunc_OptimizedAggregator : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_OptimizedAggregator)
  using TKivFunction::TKivFunction;
  ~TKivFunc_OptimizedAggregator() override;

  // The parameters are never evaluated: a special code of a constant argument says nothing of the result.
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  std::unique_ptr<IOptimizedAggregatorFunction> FAggregatorFunc;
  IRecordVisibility* FVisibleData = nullptr;
  // The item that holds FVisibleData's marks, found once per typing.
  TTableItem* FVisibleItem = nullptr;

 private:
  // The arguments 1 to 5 as read at type determination.
  struct TKinds {
    int32_t Aggregator = oaNone;
    int32_t Filters[2] = {ofNone, ofNone};
    int32_t Scope = osNone;
    int32_t DataType = 0;
  };

  // Reads parameter index (from 0) as an enumeration value 0..upper into value; false after reporting a
  // construction error on the parameter.
  bool ReadEnumArgument(size_t index, int32_t upper, int32_t& value);
  bool ReadKinds();
  // The attribute of an attribute reference parameter; null for any other parameter.
  TTableItem* AttributeParam(size_t index) const;
  // The value index a filter compares with: -1 when the parameter is not a constant, a value that no
  // record has when the constant lies outside the attribute's value indexes.
  int32_t FilterConstant(size_t index, TTableItem* attribute);
  // Checks that every attribute the kinds need is there; false after reporting the missing one.
  bool CheckAttributes();
  // A new aggregation over the scope, bound to the attribute and the filters; null with an error on
  // the node when none exists for the kinds.
  std::unique_ptr<IOptimizedAggregatorFunction> MakeAggregation(int32_t scope, const TDependencyCallback& callback);

  TKinds FKinds;
};

}  // namespace DudizezAzevoz
