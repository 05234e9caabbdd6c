// The instances of the aggregators that count and pick extremes: count, the three unique counts,
// minimum and maximum.

#include "ukiv/optimizer/UAggregatorFunctionScan.h"

namespace DudizezAzevoz {

LU_OPTIMIZED_INSTANCES(TAggregatorCount)
LU_OPTIMIZED_INSTANCES(TAggregatorCountUniqueSorted)
LU_OPTIMIZED_INSTANCES(TAggregatorCountUniqueCountingset)
LU_OPTIMIZED_INSTANCES(TAggregatorCountUniqueVector)
LU_OPTIMIZED_INSTANCES(TAggregatorMin)
LU_OPTIMIZED_INSTANCES(TAggregatorMax)

}  // namespace DudizezAzevoz
