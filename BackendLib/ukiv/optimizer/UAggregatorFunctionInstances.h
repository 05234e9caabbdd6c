#pragma once

// The 160 instances of TAggregatorFunction, made in UAggregatorFunctionInstances*.cpp only: other
// units that name one (the factory, tests) compile none of its members.

#include "ukiv/optimizer/UAggregatorFunctionAggregators.h"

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

#define LU_OPTIMIZED_EXTERN(A, F1, F2) extern template class TAggregatorFunction<A, F1, F2>;
#define LU_OPTIMIZED_AGGREGATOR(Kind, Class) LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_EXTERN, Class)
#include "ukiv/optimizer/UAggregatorFunctionInstances.def"
#undef LU_OPTIMIZED_EXTERN

}  // namespace DudizezAzevoz
