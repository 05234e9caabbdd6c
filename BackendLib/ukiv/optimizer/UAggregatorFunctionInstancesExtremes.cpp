// The instances of minimum and maximum; the instances are spread over several units so that they compile in
// parallel.

#include "ukiv/optimizer/UAggregatorFunctionScan.h"

namespace DudizezAzevoz {

LU_OPTIMIZED_INSTANCES(TAggregatorMin)
LU_OPTIMIZED_INSTANCES(TAggregatorMax)

}  // namespace DudizezAzevoz
