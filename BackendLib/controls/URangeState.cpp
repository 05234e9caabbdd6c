/*
 * Turns typed texts into the numeric interval of a range filter and streams that interval.
 * RangeStateFromTexts sends each text through ParseRangeValue, which picks a reader by data type,
 * and widens the bounds with every number that reads.
 */
#include "controls/URangeState.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "controls/UAvailableValuesRange.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"

#include <algorithm>

namespace DudizezAzevoz {

// The call order is the stored layout: 8 + 8 + 1 + 1 + 1 bytes, the 19 of RangeStateStreamBytes.
void TRangeState::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  ToFrom.tofromBinary64(stream, Min);
  ToFrom.tofromBinary64(stream, Max);
  ToFrom.tofromBinaryBool(stream, IncludeEnd);
  ToFrom.tofromBinaryBool(stream, InputMinError);
  ToFrom.tofromBinaryBool(stream, InputMaxError);
}

TRangeValue ParseRangeValue(const std::string& text, const TFormatSettings& settings, TAttributeDataType type) {
  TRangeValue result;
  switch (type.ToInt()) {
    case adtDuration:
      result.Ok = TryStrToDuration(text, result.Value, settings);
      return result;
    case adtBoolean: {
      bool truth = false;
      result.Ok = TryStrToBool(text, truth);
      if (result.Ok) result.Value = truth ? 1 : 0;
      return result;
    }
    case adtInteger:
    case adtDouble:
    case adtDateTime:
    case adtDate:
    case adtTime:
    case adtCurrency:
    case adtPercentage:
    case adtUnknown: {
      // The value readers know no unknown type; its values are numbers.
      const TAttributeDataType reader = type == adtUnknown ? TAttributeDataType(adtDouble) : type;
      // Validity is tested first, so Ok, not the number, tells an unreadable text from a real 0.
      result.Ok = IsValidValueStringForDataType(reader, text, settings);
      if (result.Ok) result.Value = StringToDoubleForDataType(reader, text, 0, settings);
      return result;
    }
    default:
      return result;
  }
}

TRangeState RangeStateFromTexts(const std::vector<std::string>& texts, const TFormatSettings& settings,
                                const TRangeState& seed, TAvailableValuesRange& available, TAttributeDataType type) {
  // Copying the seed carries over IncludeEnd and both error flags; nothing here clears a flag the
  // seed has set.
  TRangeState state = seed;
  state.Min = RangeStateNoMin;
  state.Max = RangeStateNoMax;
  if (texts.empty()) {
    const TAvailableValuesRange::TOutput& range = *available.TypedInitializedOutput();
    state.Min = range.Min;
    state.Max = range.Max;
    state.InputMinError = true;
    state.InputMaxError = true;
    return state;
  }
  for (const std::string& text : texts) {
    const TRangeValue value = ParseRangeValue(text, settings, type);
    if (!value.Ok) {
      state.InputMinError = true;
      state.InputMaxError = true;
      continue;
    }
    // Starting from inverted bounds, the first number sets both ends. Integer texts "5", "x", "2"
    // give Min 2 and Max 5, with both flags set by "x".
    state.Min = std::min(state.Min, value.Value);
    state.Max = std::max(state.Max, value.Value);
  }
  return state;
}

}  // namespace DudizezAzevoz
