#pragma once

// The 160 instances of TAggregatorFunction, made in UAggregatorFunctionInstances*.cpp only: other
// units that name one (the factory, tests) compile none of its members.

#include "ukiv/optimizer/UAggregatorFunctionAggregators.h"

#include <array>
#include <memory>

// Expands Each(Aggregator, FirstFilter, SecondFilter) for the 16 filter pairs of one aggregator.
#define LU_OPTIMIZED_FILTER_PAIRS_OF(Each, Aggregator, First) \
  Each(Aggregator, First, TFilterTrue) Each(Aggregator, First, TFilterFalse) \
  Each(Aggregator, First, TFilterAttrEqualsConst) Each(Aggregator, First, TFilterAttrNotEqualsConst)
#define LU_OPTIMIZED_FILTER_PAIRS(Each, Aggregator) \
  LU_OPTIMIZED_FILTER_PAIRS_OF(Each, Aggregator, TFilterTrue) \
  LU_OPTIMIZED_FILTER_PAIRS_OF(Each, Aggregator, TFilterFalse) \
  LU_OPTIMIZED_FILTER_PAIRS_OF(Each, Aggregator, TFilterAttrEqualsConst) \
  LU_OPTIMIZED_FILTER_PAIRS_OF(Each, Aggregator, TFilterAttrNotEqualsConst)

namespace DudizezAzevoz {

using TOptimizedAggregationMaker = std::unique_ptr<IOptimizedAggregatorFunction> (*)(int32_t scope);
// The makers of the instances of one aggregator, at 4 * first filter class + second filter class
// (the order of the filter rows); made with the instances.
template <typename A>
std::array<TOptimizedAggregationMaker, 16> FilterPairMakers();

#define LU_OPTIMIZED_EXTERN(A, F1, F2) extern template class TAggregatorFunction<A, F1, F2>;
#define LU_OPTIMIZED_AGGREGATOR(Kind, Class) LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_EXTERN, Class)
#include "ukiv/optimizer/UAggregatorFunctionInstances.def"
#undef LU_OPTIMIZED_EXTERN

}  // namespace DudizezAzevoz
