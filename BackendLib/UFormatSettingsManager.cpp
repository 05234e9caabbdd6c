/*
 * Keeps detected and user-chosen formats side by side and builds a format record from one of the
 * two sets. GetFormatSettings reads AutoDetect on each call, so a changed flag or field shows in
 * the next record, while records already handed out stay as they are. ResetToStandard and
 * CopySettingsFrom fill the fields it reads. ReplaceQuestionMarks stands apart and uses no
 * settings.
 */
#include "UFormatSettingsManager.h"

#include "UEnumTables.h"

namespace DudizezAzevoz {

TFormatSettingsManager::~TFormatSettingsManager() = default;

TFormatSettings TFormatSettingsManager::GetFormatSettings() const {
  TFormatSettings result;
  result.CurrencyDecimals = 2;
  result.CurrencyFormat = cfStringSpaceMinusVal;
  result.TimeFormat = AutoDetect ? DetectedTimeFormat : UserTimeFormat;
  result.DateFormat = AutoDetect ? DetectedShortDateFormat : UserShortDateFormat;
  result.DateTimeSeparator = AutoDetect ? DetectedDateTimeSeparator : UserDateTimeSeparator;
  result.LocaleString = AutoDetect ? DetectedLocale : UserLocale;
  // Separators and the currency are held as enum choices, so they become text through lookup
  // tables, unlike the formats above.
  result.DecimalSeparator() = DecimalSeparatorTexts.Lookup(DecimalSeparatorChoice());
  result.ThousandSeparator = ThousandSeparatorTexts.Lookup(ThousandSeparatorChoice());
  result.CurrencyString = CurrencyStringTexts.Lookup(AutoDetect ? DetectedCurrencyString : CurrencyString);
  return result;
}

void TFormatSettingsManager::ResetToStandard() {
  // With the flag left on, GetFormatSettings would go on returning detected formats and hide the
  // values set below.
  AutoDetect = false;
  UserDecimalSeparator = decSepDot;
  UserThousandSeparator = tsSpace;
  UserTimeFormat = "h:nn[:ss[[.zzz]]]";
  UserShortDateFormat = "YYYY-M-D";
  CurrencyString = csDollar;
  UserLocale = "en-us";
}

void TFormatSettingsManager::CopySettingsFrom(const TFormatSettingsManager& other, int mode) {
  // Mode 0 copies the user choices as they are, mode 2 turns what other detected into fixed user
  // choices, and any other mode leaves the user choices untouched.
  if (mode == 0) {
    AutoDetect = other.AutoDetect;
    UserDecimalSeparator = other.UserDecimalSeparator;
    UserThousandSeparator = other.UserThousandSeparator;
    UserTimeFormat = other.UserTimeFormat;
    UserShortDateFormat = other.UserShortDateFormat;
    UserLocale = other.UserLocale;
    CurrencyString = other.CurrencyString;
    UserDateTimeSeparator = other.UserDateTimeSeparator;
  } else if (mode == 2) {
    AutoDetect = false;
    UserDecimalSeparator = other.DetectedDecimalSeparator;
    UserThousandSeparator = other.DetectedThousandSeparator;
    UserTimeFormat = other.DetectedTimeFormat;
    UserShortDateFormat = other.DetectedShortDateFormat;
    UserDateTimeSeparator = other.DetectedDateTimeSeparator;
    UserLocale = other.DetectedLocale;
    CurrencyString = other.DetectedCurrencyString;
  }
  DetectedDecimalSeparator = other.DetectedDecimalSeparator;
  DetectedThousandSeparator = other.DetectedThousandSeparator;
  DetectedTimeFormat = other.DetectedTimeFormat;
  DetectedShortDateFormat = other.DetectedShortDateFormat;
  DetectedCurrencyString = other.DetectedCurrencyString;
  DetectedDateTimeSeparator = other.DetectedDateTimeSeparator;
}

std::string ReplaceQuestionMarks(const std::string& pattern, const std::string& separator) {
  std::string result;
  result.reserve(pattern.size());
  for (char c : pattern) {
    // "h?nn" with ":" gives "h:nn"; an empty separator drops the marks.
    if (c == '?') {
      result += separator;
    } else {
      result += c;
    }
  }
  return result;
}

}  // namespace DudizezAzevoz
