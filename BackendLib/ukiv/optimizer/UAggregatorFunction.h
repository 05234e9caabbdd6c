#pragma once

// Optimized aggregations: an aggregate over the records of a node, with at most two filters that
// compare an attribute's value index with a constant, computed from the per-record value indexes
// without evaluating an expression per record.

#include "lu/enums.h"
#include "views/UTreeLevel.h"

#include <cstdint>
#include <memory>

namespace DudizezAzevoz {

class TTable;
class TTableItem;
class TTableItemPropagatedSelectedRecords;
struct TDependencyCallback;

// The kinds are stored as integer constants in internal_optimized_agg nodes: the values are fixed.
LU_ENUM(TOptimizerAggregator, oaNone, oaSum, oaAvg, oaExists, oaForAll, oaCount, oaCountUnique, oaCountUniqueSorted,
        oaCountUniqueCountingSet, oaCountUniqueVector, oaMin, oaMax)
LU_ENUM(TOptimizerFilter, ofNone, ofTrue, ofFalse, ofFilterattrisconst, ofFilterattrnotisconst, ofBoolattribute,
        ofNotboolattribute)
LU_ENUM(TOptimizerScope, osNone, osRecords, osAllRecords, osCategoryscopeRecords)

// The result for one node: Code 0 (or another non-special code) with Value, or a special code -1 to -4.
struct TAggregateResult {
  int32_t Code = 0;
  double Value = 0;
};

class IOptimizedAggregatorFunction {
 public:
  virtual void SetAttr(TTableItem* attribute, const TDependencyCallback& callback) = 0;
  // index 0 is the first filter, 1 the second.
  virtual void SetFilter(int32_t index, TTableItem* attribute, int32_t constant) = 0;
  // unused is not read (callers pass 0).
  virtual void Aggregate(TAggregateResult& result, TTreeMapNodeConst node, TTable* table,
                         TTableItemPropagatedSelectedRecords* visibleData, int32_t unused,
                         const TDependencyCallback& callback) = 0;
  virtual ~IOptimizedAggregatorFunction() = default;
};

// One new aggregation for the kinds; null for kinds without one.
std::unique_ptr<IOptimizedAggregatorFunction> CreateOptimizedAggregatorFunction(int32_t aggregator,
                                                                                int32_t firstFilter,
                                                                                int32_t secondFilter, int32_t scope);

}  // namespace DudizezAzevoz
