#include "ukiv/optimizer/UAggregatorFunction.h"

namespace DudizezAzevoz {

// No aggregation class exists yet.
std::unique_ptr<IOptimizedAggregatorFunction> CreateOptimizedAggregatorFunction(int32_t, int32_t, int32_t, int32_t) {
  return nullptr;
}

}  // namespace DudizezAzevoz
