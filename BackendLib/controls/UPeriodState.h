#pragma once

#include "UDateTime.h"
#include "UEnumerations.h"
#include "lu/enums.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// What a selected period is compared with: the period of the same kind just before it, the same
// dates a year earlier, or nothing.
LU_ENUM(TCompareRange, crPreviousSelectedPeriod, crSameOneYearBefore, crNone)

// The granularities a filter offers; bit i stands for the granularity of value i.
using TPeriodGranularities = enums::EnumSet<PeriodControlGranularityDef, PeriodControlGranularity::Count>;
inline constexpr TPeriodGranularities AllPeriodGranularities =
    TPeriodGranularities::FromBits((1u << PeriodControlGranularity::Count) - 1);

// The lengths in days of the "last x days" selections; SelectedSub of such a selection indexes them.
inline constexpr std::array<int32_t, 7> LastXDaysOptions{7, 14, 30, 60, 90, 180, 365};

// The word a selection's text form starts with ("year" .. "custom"); null outside the granularities.
const char* GranularityTextName(int32_t granularity);
// The granularity whose word the text is, in any letter case; -1 for another text.
int32_t GranularityFromTextName(std::string_view text);
// Whether a number is one of the comparison kinds.
inline bool IsCompareRangeValue(int64_t value) { return value >= 0 && value < TCompareRange::Count; }
// Whether either end of a custom range has a time of day, which makes its end exclusive.
inline bool RangeHasTimeOfDay(TDateTime begin, TDateTime end) {
  return begin.Val() != std::floor(begin.Val()) || end.Val() != std::floor(end.Val());
}

// One end user's selection in a period filter: a plain value, copied freely. SelectedSub -1 selects
// nothing, so that every date of the data applies. A custom range runs from CustomBegin to the day
// CustomEnd, or up to (not including) CustomEnd when HasTimeOfDay is set.
struct TPeriodState {
  int32_t granularity = pcgMonth;
  int32_t SelectedYear = 0;
  int32_t SelectedSub = -1;
  TDateTime CustomBegin = 0;
  TDateTime CustomEnd = 0;
  // The last request's text for that end of a custom range did not read.
  bool CustomBeginError = false;
  bool CustomEndError = false;
  int32_t CompareRange = crPreviousSelectedPeriod;
  bool HasTimeOfDay = false;
  // Why the last text-form selection was refused; empty otherwise.
  std::string Message;

  bool AnySelected() const { return SelectedSub != -1; }

  // Every field equal, the dates by their numbers.
  bool operator==(const TPeriodState& other) const;

  // The cached and hashed form: granularity, year and sub as 4 bytes each, the custom dates as 8, the
  // two error flags as 1, the comparison kind as 4, HasTimeOfDay as 1, then the message. Reading a
  // granularity outside the granularities or a comparison kind outside the kinds throws
  // "Invalid enum value: N".
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);
};

// The largest year a selection may name: the last year the calendar routines encode.
inline constexpr int32_t PeriodMaxYear = 9999;

}  // namespace DudizezAzevoz
