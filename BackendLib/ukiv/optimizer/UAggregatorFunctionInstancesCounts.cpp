// The instances of count and the sorted unique count; the instances are spread over several units so that they compile in
// parallel.

#include "ukiv/optimizer/UAggregatorFunctionScan.h"

namespace DudizezAzevoz {

LU_OPTIMIZED_INSTANCES(TAggregatorCount)
LU_OPTIMIZED_INSTANCES(TAggregatorCountUniqueSorted)

}  // namespace DudizezAzevoz
