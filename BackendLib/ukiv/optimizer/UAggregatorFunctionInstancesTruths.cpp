// The instances of exists and for-all; the instances are spread over several units so that they compile in
// parallel.

#include "ukiv/optimizer/UAggregatorFunctionScan.h"

namespace DudizezAzevoz {

LU_OPTIMIZED_INSTANCES(TAggregatorExists)
LU_OPTIMIZED_INSTANCES(TAggregatorForAll)

}  // namespace DudizezAzevoz
