// The instances of the aggregators that fold numbers and truths: sum, average, exists, for-all.

#include "ukiv/optimizer/UAggregatorFunctionScan.h"

namespace DudizezAzevoz {

LU_OPTIMIZED_INSTANCES(TAggregatorSum)
LU_OPTIMIZED_INSTANCES(TAggregatorAvg)
LU_OPTIMIZED_INSTANCES(TAggregatorExists)
LU_OPTIMIZED_INSTANCES(TAggregatorForAll)

}  // namespace DudizezAzevoz
