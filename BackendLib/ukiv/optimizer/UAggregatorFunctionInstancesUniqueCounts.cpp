// The instances of the unique counts by counting set and by vector; the instances are spread over several units so that they compile in
// parallel.

#include "ukiv/optimizer/UAggregatorFunctionScan.h"

namespace DudizezAzevoz {

LU_OPTIMIZED_INSTANCES(TAggregatorCountUniqueCountingset)
LU_OPTIMIZED_INSTANCES(TAggregatorCountUniqueVector)

}  // namespace DudizezAzevoz
