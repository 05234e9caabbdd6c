#pragma once

#include "UEnumerations.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TAvailableValuesRange;
class TLoadSave;
class TStream;
struct TFormatSettings;

// The interval a range filter selects, in the unit of its values data type (dates as days since
// 1899-12-30, durations in days, truth values as 0 and 1): [Min, Max], or [Min, Max) without
// IncludeEnd. The two error flags tell the viewer that the text last typed for a side did not read.
struct TRangeState {
  double Min = 0;
  double Max = 1;
  bool IncludeEnd = true;
  bool InputMinError = false;
  bool InputMaxError = false;

  // Plain numeric equality of the bounds: a NaN bound makes a state unequal to every state.
  bool operator==(const TRangeState&) const = default;
  // Min and Max as 8-byte doubles, then the three flags one byte each.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);
};

inline constexpr int32_t RangeStateStreamBytes = 19;

// The bounds that a list of texts of which none reads leaves: Min above Max, so nothing is inside.
inline constexpr double RangeStateNoMin = 2147483647.0;
inline constexpr double RangeStateNoMax = -2147483647.0;

struct TRangeValue {
  bool Ok = false;
  double Value = 0;
};

// A value text as a number of the data type; never ok for texts, the retired types and special
// values. A value of unknown type reads as a plain number.
TRangeValue ParseRangeValue(const std::string& text, const TFormatSettings& settings, TAttributeDataType type);

// The smallest and the largest value that the texts give, with the seed's flags. A text that does
// not read sets both error flags and is skipped; an empty list gives the available range, both flags
// set (the available values item is initialized only then).
TRangeState RangeStateFromTexts(const std::vector<std::string>& texts, const TFormatSettings& settings,
                                const TRangeState& seed, TAvailableValuesRange& available, TAttributeDataType type);

}  // namespace DudizezAzevoz
