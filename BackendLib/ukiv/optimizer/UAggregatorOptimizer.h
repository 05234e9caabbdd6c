#pragma once

// The aggregation optimizer: the recognition of aggregates that an optimized aggregator computes, and
// the record-count rewrites.

#include "ukiv/UKivOperators.h"
#include "ukiv/optimizer/UAggregatorFunction.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class TKivExpression;
class TTableItem;

// One recognised condition; ofNone (no attribute, value index -1) when not recognised.
struct TOptimizerFilterInfo {
  int32_t Filter = ofNone;
  TTableItem* Attribute = nullptr;
  int32_t ValueIndex = -1;
};

// One recognised scope with at most two conditions (the outer one first) and the aggregated attribute;
// osNone when not recognised.
struct TOptimizerScopeInfo {
  int32_t Scope = osNone;
  TOptimizerFilterInfo Filters[2];
  TTableItem* Attribute = nullptr;
};

// Replaces an aggregate by internal_optimized_agg when it recognises its form and the node can answer
// it wherever the aggregate is evaluated; true when it did, and node is destroyed then.
bool OptimizeAggregator(TKivExpression* node);
// records, allrecords or categoryscope.records, each narrowed by at most two filter conditions.
TOptimizerScopeInfo DetectOptimizerScope(TKivExpression* node);
// A = k, A <> k, A, not A on an attribute reference A and a constant k, or a boolean constant.
TOptimizerFilterInfo DetectOptimizerFilter(TKivExpression* node);
// Replaces node by "count" over the prepared nodes; node is destroyed.
bool ReplaceWithCount(TKivExpression* node, std::vector<TKivExpressionPtr> prepared);
// Replaces node by "recordcount" over the prepared nodes (none from the optimizer); node is destroyed.
bool ReplaceWithRecordCount(TKivExpression* node, std::vector<TKivExpressionPtr> prepared);

}  // namespace DudizezAzevoz
