#include "ukiv/optimizer/UAggregatorFunction.h"

#include "UAssert.h"
#include "ukiv/optimizer/UAggregatorFunctionInstances.h"

#include <array>

namespace DudizezAzevoz {

namespace {

struct TAggregatorRow {
  int32_t Kind;
  std::array<TOptimizedAggregationMaker, 16> (*Makers)();
};

constexpr TAggregatorRow AggregatorRows[] = {
#define LU_OPTIMIZED_AGGREGATOR(Kind, Class) {Kind, &FilterPairMakers<Class>},
#include "ukiv/optimizer/UAggregatorFunctionInstances.def"
};

// The filter class of each filter kind, in the order of the filter rows: true, false, equal, not equal.
// Boolean filters compare with the value index of true or of false.
constexpr std::array<int32_t, TOptimizerFilter::Count> FilterClassOfKind = {0, 0, 1, 2, 3, 2, 2};

}  // namespace

std::unique_ptr<IOptimizedAggregatorFunction> CreateOptimizedAggregatorFunction(int32_t aggregator,
                                                                                int32_t firstFilter,
                                                                                int32_t secondFilter, int32_t scope) {
  if (aggregator < 0 || aggregator >= TOptimizerAggregator::Count) return nullptr;
  // A unique count arrives with its strategy chosen.
  LU_ASSERT_REPORT(aggregator != oaNone && aggregator != oaCountUnique, "false", __LINE__, "");
  const auto filterClass = [](int32_t kind) {
    return kind >= 0 && kind < TOptimizerFilter::Count ? FilterClassOfKind[static_cast<size_t>(kind)] : -1;
  };
  const int32_t first = filterClass(firstFilter);
  const int32_t second = filterClass(secondFilter);
  if (first < 0 || second < 0) return nullptr;
  for (const TAggregatorRow& row : AggregatorRows)
    if (row.Kind == aggregator) return row.Makers()[static_cast<size_t>(4 * first + second)](scope);
  return nullptr;
}

}  // namespace DudizezAzevoz
