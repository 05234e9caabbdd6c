/*
 * Turns a node into a count or record count: each rewrite picks its registry row, and a shared
 * helper builds the new node and swaps it in.
 */
#include "ukiv/optimizer/UKivAggregationOptimizer.h"

#include "ukiv/UKiv.h"
#include "ukiv/UKivFunctions.h"
#include "ukiv/optimizer/UKivOptimizer.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

bool ReplaceWith(int32_t registryRow, TKivExpression* node, std::vector<TKivExpressionPtr> prepared) {
  TKivExpressionPtr replacement = BuildFunctionAround(registryRow, node->FParent, std::move(prepared));
  // The returned old node is discarded, so it dies with this statement; node must not be used
  // afterwards.
  ReplaceSubtree(node, std::move(replacement));
  return true;
}

}  // namespace

// The aggregators it would build have no node class yet: no aggregate is replaced.
bool OptimizeAggregator(TKivExpression*) { return false; }

bool ReplaceWithCount(TKivExpression* node, std::vector<TKivExpressionPtr> prepared) {
  static constexpr int32_t Row = KivFunctionRowOfClass("TKivFunc_Count");
  return ReplaceWith(Row, node, std::move(prepared));
}

bool ReplaceWithRecordCount(TKivExpression* node, std::vector<TKivExpressionPtr> prepared) {
  static constexpr int32_t Row = KivFunctionRowOfClass("TKivFunc_RecordCount");
  // BuildFunctionAround asserts one parameter per prepared node, so an empty list must yield none.
  return ReplaceWith(Row, node, std::move(prepared));
}

}  // namespace DudizezAzevoz
