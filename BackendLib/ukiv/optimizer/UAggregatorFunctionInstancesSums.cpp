// The instances of sum and average; the instances are spread over several units so that they compile in
// parallel.

#include "ukiv/optimizer/UAggregatorFunctionScan.h"

namespace DudizezAzevoz {

LU_OPTIMIZED_INSTANCES(TAggregatorSum)
LU_OPTIMIZED_INSTANCES(TAggregatorAvg)

}  // namespace DudizezAzevoz
