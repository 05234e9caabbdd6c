// The instances of the aggregators that fold numbers and truths: sum, average, exists, for-all.

#include "ukiv/optimizer/UAggregatorFunctionInstances.h"
#include "ukiv/optimizer/UAggregatorFunctionScan.h"

namespace DudizezAzevoz {

#define LU_OPTIMIZED_INSTANCE(A, F1, F2) template class TAggregatorFunction<A, F1, F2>;
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorSum)
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorAvg)
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorExists)
LU_OPTIMIZED_FILTER_PAIRS(LU_OPTIMIZED_INSTANCE, TAggregatorForAll)
#undef LU_OPTIMIZED_INSTANCE

}  // namespace DudizezAzevoz
