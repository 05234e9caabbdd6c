#pragma once

#include "UDateTime.h"

#include <cstdint>

namespace DudizezAzevoz {

// Adds calendar months; the day is clamped to the last day of the resulting
// month and the time of day stays the same.
TDateTime IncMonth(TDateTime value, int32_t months);

}  // namespace DudizezAzevoz
