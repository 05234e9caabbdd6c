#pragma once

#include "SysUtils.h"
#include "UDateTime.h"
#include "UEnumerations.h"
#include "json/UJSONBuilder.h"
#include "model/UExpressionString.h"
#include "uid/UUID.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TBXMLNode;
class TLoadSave;
class TStream;
struct THash128;

// How the values of one attribute or item are shown and sorted. Each field has
// a Use flag that says whether it overrides the layer above (OverrideWith).
struct TDisplaySettings {
  bool UseTrueStr = false;
  bool UseFalseStr = false;
  bool UseMinDecimals = false;
  bool UseMaxDecimals = false;
  bool UseNullValueDisplayString = false;
  bool UseAddPlusToPositiveNumbers = false;
  bool UseNumberSuffix = false;
  bool UseNumberPrefix = false;
  bool UseAllowShortDurations = false;
  bool UseCurrencyFormat = false;
  bool UseCurrencyDecimals = false;
  bool UseThousandSeparator = false;
  bool UseDecimalSeparator = false;
  bool UseDateTimeSeparator = false;
  bool UseArgSeparator = false;
  bool UseCurrencyString = false;
  bool UseDateFormat = false;
  bool UseTimeFormat = false;
  bool UseDurationFormat = false;
  bool UseLocaleString = false;
  bool UseCustomSort = false;

  // The table item owning the settings; set on load, not stored.
  TUID OwnerUID;
  TExpressionString SortExpressionValue{DefaultSortExpressionSettings(), "Value"};
  TAttributeSort SortCompareMethod = asLess;
  TSortDirection SortDirection = stAscending;
  TFormatSettings Format;
  std::string NullValueDisplayString;
  int32_t MinDecimals = 0;
  int32_t MaxDecimals = 6;
  std::string TrueStr = "True";
  std::string FalseStr = "False";
  bool AddPlusToPositiveNumbers = false;
  bool AllowShortDurations = true;
  std::string NumberSuffixString;
  std::string NumberPrefixString;

  static TExpressionStringSettings DefaultSortExpressionSettings();

  // The sort expression is compared by its text only.
  bool operator==(const TDisplaySettings& o) const;

  void SetAllUseFlags(bool value);
  // Passes other than listing with used strings visit only the sort expression.
  // Negative decimals load as 0.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node);
  // The binary form in the direction of the context; a damaged enumeration throws lu::exception.
  void tofromStream(const TLoadSave& ToFrom, TStream& stream);
  // The binary form at the writer's versions, for the input hashes of table items.
  void WriteForHash(const TLoadSave& ToFrom, TStream& stream) const;
  THash128 Hash() const;
  // The number settings the viewer formats with; the caller closes the object.
  TJSONObject ToJSON() const;
  // A copy of this in which every field flagged in overriding is taken from it (and flagged).
  TDisplaySettings OverrideWith(const TDisplaySettings& overriding) const;
};

std::string FormatIntegerForDisplay(int64_t value, const TDisplaySettings& settings);
// Values just below a rounding boundary only because of their binary form round upwards.
std::string FormatDoubleForDisplay(double value, const TDisplaySettings& settings);
std::string FormatCurrencyForDisplay(double value, const TDisplaySettings& settings);
// The value is in percent units: 12.5 is "12.5%".
std::string FormatPercentageForDisplay(double value, const TDisplaySettings& settings);
std::string FormatDurationForDisplay(double days, double hoursPerDay, const TDisplaySettings& settings);
// Values beyond 4294967295 days and NaN give the empty text.
std::string FormatDateTimeForDisplay(TDateTime value, const TDisplaySettings& settings);
std::string FormatDateForDisplay(TDateTime value, const TDisplaySettings& settings);
std::string FormatTimeForDisplay(TDateTime value, const TDisplaySettings& settings);
std::string FormatDateRangeForDisplay(TDateTime start, TDateTime end, std::string_view rangeSeparator,
                                      bool smartGrouping, const TDisplaySettings& settings);

}  // namespace DudizezAzevoz
