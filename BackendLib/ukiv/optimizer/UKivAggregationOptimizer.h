#pragma once

// The aggregation optimizer: the hand-over of aggregates and the record-count rewrites.

#include "ukiv/UKivOperators.h"

#include <vector>

namespace DudizezAzevoz {

class TKivExpression;

// Replaces an aggregate by an optimized aggregator when it recognises its form; true when it did.
bool OptimizeAggregator(TKivExpression* node);
// Replaces node by "count" over the prepared nodes; node is destroyed.
bool ReplaceWithCount(TKivExpression* node, std::vector<TKivExpressionPtr> prepared);
// Replaces node by "recordcount" over the prepared nodes (none from the optimizer); node is destroyed.
bool ReplaceWithRecordCount(TKivExpression* node, std::vector<TKivExpressionPtr> prepared);

}  // namespace DudizezAzevoz
