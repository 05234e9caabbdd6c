#include "attributes/clustering/UNiceBinRange.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdlib>

#include "UDateTime.h"
#include "lu/exception.h"

namespace DudizezAzevoz {

namespace {

constexpr double MinutesPerDay = 24.0 * 60.0;
// Counts stay well inside 32 bits, so that the fitting loops below cannot overflow.
constexpr int32_t MaxBinCount = INT32_MAX - 2;

// Calendar steps in minutes, ascending: one millisecond up to 1000 years of 364 days, so that year-like steps
// stay multiples of whole weeks.
constexpr std::array<double, 39> NiceDateSteps = {
    1.0 / 60000, 30.0 / 60000, 100.0 / 60000, 300.0 / 60000, 1.0 / 60, 10.0 / 60, 30.0 / 60, 1, 2, 4, 5, 10,
    15, 20, 30, 60, 120, 240, 360, 480, 720, 1440, 2880, 5760, 10080, 20160, 43200, 86400, 129600, 172800,
    259200, 524160, 1048320, 2620800, 5241600, 26208000, 52416000, 262080000, 524160000};

// Values outside the 64-bit range (and NaN) convert to the smallest 64-bit integer, as the stored bins
// of earlier versions did.
int64_t ToInt64(double value) {
  if (!(std::fabs(value) < 9.223372036854776e18)) return INT64_MIN;
  return static_cast<int64_t>(value);
}

// Differences wrap instead of overflowing: the extreme conversions above must not become undefined.
int64_t WrappingDifference(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}

int64_t UpperIndex(double scaledHi, bool ceiling, bool upper) {
  if (!upper) return ToInt64(std::floor(scaledHi));
  if (ceiling) return ToInt64(std::ceil(scaledHi));
  return static_cast<int64_t>(static_cast<uint64_t>(ToInt64(std::floor(scaledHi))) + 1);
}

bool IsDateType(TAttributeDataType dataType) {
  return dataType == adtDateTime || dataType == adtDate || dataType == adtTime || dataType == adtDuration;
}

// The distance of a candidate's bin count from the wanted count, as a 32-bit figure.
double CountDistance(int64_t count, int32_t wanted) {
  return std::abs(static_cast<int32_t>(static_cast<uint32_t>(WrappingDifference(count, wanted))));
}

}  // namespace

void NiceNumberStep(double lo, double hi, bool ceiling, int32_t maxCount, int32_t targetCount, bool integer,
                    bool upper, TNiceBinRange& result) {
  result.Step = 1;
  const double range = hi - lo;
  double base = std::pow(10.0, std::trunc(std::log10(range / maxCount)) - 1);
  if (integer) base = std::max(1.0, base);
  if (!std::isnormal(base)) return;
  double best = DBL_MAX;
  static constexpr std::array<double, 6> Multipliers = {1, 2, 3, 4, 5, 25};
  while (10 * range > base) {
    for (const double multiplier : Multipliers) {
      const double step = multiplier * base;
      const int64_t difference = WrappingDifference(UpperIndex(hi / step, ceiling, upper), ToInt64(std::floor(lo / step)));
      const int32_t count = static_cast<int32_t>(static_cast<uint32_t>(difference));
      // Steps of exactly 3 and 4 read badly over many bins; their multiples by ten do not.
      if ((step == 3.0 || step == 4.0) && count >= 5) continue;
      const double distance = std::abs(static_cast<double>(count) - targetCount);
      if (distance < best && count <= maxCount) {
        result.Step = step;
        best = distance;
      }
    }
    base *= 10;
  }
  result.Start = static_cast<double>(ToInt64(std::floor(lo / result.Step))) * result.Step;
}

void NiceDateStep(double lo, double hi, bool ceiling, int32_t maxCount, TAttributeDataType dataType, bool upper,
                  TNiceBinRange& result) {
  double chosen = NiceDateSteps.back();
  double origin = 0;
  if (dataType != adtDuration) {
    int32_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
    if (!std::isfinite(lo)) throw lu::parse_error("invalid EncodeDate");
    DecodeDate(lo, year, month, day);
    TDateTime yearStart;
    if (year < 1 || year > 9999 || !TryEncodeDate(static_cast<uint16_t>(year), 1, 1, yearStart))
      throw lu::parse_error("invalid EncodeDate");
    origin = yearStart.Val();
  }
  double best = DBL_MAX;
  for (const double minutes : NiceDateSteps) {
    if (dataType == adtDate && minutes < MinutesPerDay) continue;
    const int64_t upperIndex = UpperIndex((hi - origin) * MinutesPerDay / minutes, ceiling, upper);
    const int64_t lowerIndex = ToInt64(std::floor((lo - origin) * MinutesPerDay / minutes));
    const int64_t count = WrappingDifference(upperIndex, lowerIndex);
    const double distance = CountDistance(count, maxCount);
    if (distance < best && count <= maxCount) {
      chosen = minutes;
      best = distance;
    }
  }
  result.Step = chosen / MinutesPerDay;
  // Counted from day 0, not from the year's start, so that bins of different ranges line up.
  result.Start = static_cast<double>(ToInt64(std::floor(lo * MinutesPerDay / chosen))) * result.Step;
}

TNiceBinRange NiceBinRange(double a, double b, bool ceiling, TAttributeDataType dataType, int32_t maxCount,
                           int32_t targetCount, bool upper) {
  TNiceBinRange result;
  // Bounds that are not numbers have no bins, like equal bounds.
  if (a == b || !std::isfinite(a) || !std::isfinite(b)) {
    result.Step = 1.0;
    return result;
  }
  const double lo = std::min(a, b);
  const double hi = std::max(a, b);
  maxCount = std::max(maxCount, 1);
  targetCount = std::max(targetCount, 1);
  if (IsDateType(dataType))
    NiceDateStep(lo, hi, ceiling, maxCount, dataType, upper, result);
  else
    NiceNumberStep(lo, hi, ceiling, maxCount, targetCount, dataType == adtInteger, upper, result);
  const double count = std::trunc((hi - lo) / result.Step);
  if (!(count < MaxBinCount)) throw lu::exception("The range is too wide for its bins.");
  result.Count = static_cast<int32_t>(count);
  // The bins are fitted to the ordered bounds: fitting them to reversed bounds would leave none, so that
  // no bin covers the values (a plainly wrong result). A step below the precision of the start cannot
  // move it, so such a loop ends instead of spinning. Fitted so, the start of reversed bins lies at or
  // above the first bound and needs no further bin above it.
  while (result.Start > lo && result.Start - result.Step < result.Start) result.Start -= result.Step;
  while (result.Count > 0 && result.Count * result.Step + result.Start > hi) --result.Count;
  while (hi > result.Count * result.Step + result.Start) {
    if (result.Count >= MaxBinCount) throw lu::exception("The range is too wide for its bins.");
    ++result.Count;
  }
  if (a > b) {
    result.Start = result.Count * result.Step + result.Start;
    result.Step = -result.Step;
  }
  return result;
}

}  // namespace DudizezAzevoz
