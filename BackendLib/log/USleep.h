#pragma once

#include <cstdint>

namespace DudizezAzevoz {

// Blocks until the steady clock has advanced by that many milliseconds; no wait for 0 or less.
void SleepMilliseconds(int64_t milliseconds);

}  // namespace DudizezAzevoz
