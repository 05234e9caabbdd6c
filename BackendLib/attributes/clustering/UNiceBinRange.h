#pragma once

// Rounded, easily read bounds for cutting a range of numbers, dates or durations into bins.

#include <cstdint>

#include "UEnumerations.h"

namespace DudizezAzevoz {

// The bins start, start + step, ... start + count * step. Dates, times and durations count in days.
struct TNiceBinRange {
  int32_t Count = 0;
  double Step = 0;
  double Start = 0;
};

// Bins of steps 1, 2, 3, 4, 5 or 25 times a power of ten (numbers) or of a calendar step (dates, times,
// durations) that cover a and b. With a above b the bins run downwards from the top (a negative step).
// maxCount and targetCount below 1 count as 1. ceiling and upper choose how the upper end is counted.
// Throws lu::parse_error "invalid EncodeDate" for a date whose year cannot be encoded.
TNiceBinRange NiceBinRange(double a, double b, bool ceiling, TAttributeDataType dataType, int32_t maxCount,
                           int32_t targetCount, bool upper);

// The step and start of the number bins between lo and hi (lo < hi); the count is left to the caller.
void NiceNumberStep(double lo, double hi, bool ceiling, int32_t maxCount, int32_t targetCount, bool integer,
                    bool upper, TNiceBinRange& result);
// The step and start of the calendar bins between lo and hi (lo < hi); the count is left to the caller.
void NiceDateStep(double lo, double hi, bool ceiling, int32_t maxCount, TAttributeDataType dataType, bool upper,
                  TNiceBinRange& result);

}  // namespace DudizezAzevoz
