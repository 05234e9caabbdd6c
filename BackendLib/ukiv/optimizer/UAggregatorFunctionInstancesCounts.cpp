// The instances of the aggregators that count and pick extremes: count, the three unique counts,
// minimum and maximum.

#include "ukiv/optimizer/UAggregatorFunctionInstances.h"
#include "ukiv/optimizer/UAggregatorFunctionScan.h"

namespace DudizezAzevoz {

#define LU_OPTIMIZED_INSTANCE(A, F1, F2) template class TAggregatorFunction<A, F1, F2>;
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorCount)
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorCountUniqueSorted)
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorCountUniqueCountingset)
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorCountUniqueVector)
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorMin)
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorMax)
#undef LU_OPTIMIZED_INSTANCE

}  // namespace DudizezAzevoz
