// Value texts by attribute data type: parsing, validating, writing, re-writing between format
// settings, range tests and display texts.

#include "DateUtils.h"
#include "StringConvert.h"
#include "SysUtils.h"
#include "UAssert.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UMapMarkers.h"
#include "tableitems/UTableItem.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace DudizezAzevoz {

namespace {

// 2^63: the first double that no int64 holds.
constexpr double Int64Limit = 9223372036854775808.0;

// The upper test is strict because -2^63 is an int64 and 2^63 is not. NaN fails both comparisons,
// so it counts as not fitting.
bool FitsInt64(double value) { return value >= -Int64Limit && value < Int64Limit; }

// Matches these three spellings exactly. TryParse reads them as 1.0, a whole day, for the time
// type only.
bool IsEndOfDayText(const std::string& text) { return text == "24" || text == "24:00" || text == "24:00:00"; }

// Removes at most one sign: "50%" gives "50" and "50%%" gives "50%". A space before the sign stays
// in the text.
std::string WithoutTrailingPercent(const std::string& text) {
  return !text.empty() && text.back() == '%' ? text.substr(0, text.size() - 1) : text;
}

bool TryDouble(const std::string& text, double& out, const TFormatSettings& settings) {
  return TryStrToFloatSep(text, out, settings.DecimalSeparator(), settings.ThousandSeparator);
}

// An empty separator is passed when grouping is off, so the separator from the settings cannot get
// into the text.
std::string FloatToStrDecimals(double value, const TFormatSettings& settings, bool thousandSeparators) {
  return FloatToStrSep(value, 0, 6, settings.DecimalSeparator(),
                       thousandSeparators ? std::string_view(settings.ThousandSeparator) : std::string_view());
}

// Rounds halves away from zero: 2.5 becomes 3 and -2.5 becomes -3. FormatDoubleForDataType cuts
// the fraction off instead.
std::string IntegerText(double value, const TFormatSettings& settings, bool thousandSeparators) {
  const double rounded = std::round(value);
  // NaN, infinities and magnitudes from 2^63 have no integer: their floating-point text is kept
  // instead of an undefined conversion.
  if (!FitsInt64(rounded)) return FloatToStrSep(value, 0, 0, settings.DecimalSeparator(), {});
  const auto whole = static_cast<int64_t>(rounded);
  if (!thousandSeparators || settings.ThousandSeparator.empty()) return IntToStr(whole);
  std::string text;
  IntToStrSep(whole, &text, settings.ThousandSeparator);
  return text;
}

// Whether the parse of the text succeeds, with its number.
bool TryParse(TAttributeDataType type, const std::string& text, double& out, const TFormatSettings& settings) {
  switch (type) {
    case adtString:
    case adtSpecialValue:
      return false;
    // Parsed as a 64-bit integer first, so range and syntax are those of an integer. The double
    // holds each whole number only up to 2^53: 9007199254740993 comes out as 9007199254740992.
    case adtInteger: {
      int64_t whole = 0;
      if (!TryStrToInt64(text, whole, settings.ThousandSeparator)) return false;
      out = static_cast<double>(whole);
      return true;
    }
    case adtDouble:
      return TryDouble(text, out, settings);
    case adtDateTime:
    case adtDate:
    case adtTime: {
      // Tested before the time parser runs, so that the end of the day gets its own number, 1.0,
      // and stays distinct from midnight at 0. DoubleToStringForDataType writes 1.0 back as
      // "24:00:00".
      if (type == adtTime && IsEndOfDayText(text)) {
        out = 1.0;
        return true;
      }
      TDateTime moment;
      const bool ok = type == adtDateTime ? TryStrToDateTime(text, moment, settings)
                      : type == adtDate   ? TryStrToDate(text, moment, settings)
                                          : TryStrToTime(text, moment, settings);
      // The output is set only on success, so a caller must look at the result before using the
      // number.
      if (ok) out = moment.Val();
      return ok;
    }
    case adtDuration:
      return TryStrToDuration(text, out, settings);
    case adtCurrency:
      return TryStrToFloat(text, out, settings);
    case adtPercentage:
      // The number is not scaled: "50%" gives 50, not 0.5. DoubleToStringForDataType relies on
      // this when it appends the sign again.
      return TryDouble(WithoutTrailingPercent(text), out, settings);
    case adtBoolean: {
      bool flag = false;
      if (!TryStrToBool(text, flag)) return false;
      out = flag ? 1 : 0;
      return true;
    }
    case adtDeprecated0:
    case adtDeprecated1:
    case adtUnknown:
      LU_ASSERT(false);
      return false;
    default:
      return false;
  }
}

// A present bound excludes values beyond it, and the value equal to it when it is exclusive.
template <class V>
bool Within(const V& value, const V* low, const V* high, bool lowExclusive, bool highExclusive) {
  // Needs nothing but operator< from V, so it serves doubles, integers and booleans alike;
  // equality shows as neither side being less. With low 5 and value 5 the test passes, unless the
  // low bound is exclusive. A NaN would pass inclusive bounds, which is why InRangeAsDoubles and
  // the integer case reject it first.
  if (low && (value < *low || (lowExclusive && !(*low < value)))) return false;
  if (high && (*high < value || (highExclusive && !(value < *high)))) return false;
  return true;
}

// The bound texts only decide whether a bound exists; the numbers beside them are what is
// compared. An empty text therefore leaves its side open whatever number comes with it. NaN is
// outside even when both sides are open.
bool InRangeAsDoubles(double value, const std::string& low, const std::string& high, double lowValue, double highValue,
                      bool lowExclusive, bool highExclusive) {
  if (std::isnan(value)) return false;
  return Within(value, low.empty() ? nullptr : &lowValue, high.empty() ? nullptr : &highValue, lowExclusive,
                highExclusive);
}

// Reads all texts with the standard settings. A bound that is present but unreadable does not fail
// the test: it becomes 0 as the low bound and 2 as the high one, or False and True for booleans.
// An unreadable value may throw lu::parse_error, which ValueStringInRangeForDataType turns into
// false.
bool InRange(TAttributeDataType type, const std::string& valueText, const std::string& lowText,
             const std::string& highText, bool lowExclusive, bool highExclusive, bool caseSensitive) {
  const TFormatSettings& standard = StandardFormatSettings;
  const bool hasLow = !lowText.empty();
  const bool hasHigh = !highText.empty();
  switch (type) {
    case adtString: {
      if (hasLow) {
        // The bound is the first argument, so a positive result means that the low bound sorts
        // after the value. The signs are mirrored for the high bound below.
        const int32_t c = CompareTextMaybeCase(lowText, valueText, caseSensitive);
        if (c > 0 || (c == 0 && lowExclusive)) return false;
      }
      if (hasHigh) {
        const int32_t c = CompareTextMaybeCase(highText, valueText, caseSensitive);
        if (c < 0 || (c == 0 && highExclusive)) return false;
      }
      return true;
    }
    case adtInteger: {
      // The value is read as a floating-point number and its fraction is cut off further down,
      // while the bounds are read as integers. A value "3.7" becomes 3 and so lies within an
      // inclusive high bound of 3.
      const double number = StrToFloatFmt(valueText, standard);
      if (std::isnan(number)) return false;
      int64_t low = 0;
      int64_t high = 2;
      if (hasLow && !TryStrToInt64(lowText, low)) low = 0;
      if (hasHigh && !TryStrToInt64(highText, high)) high = 2;
      // A value beyond the 64-bit range lies beyond every bound on its side; truncating it would be
      // an undefined conversion.
      if (!FitsInt64(number)) {
        // The bound on the other side needs no test. For example, 1e19 is above every possible low
        // bound, so it is in range exactly when there is no high bound.
        if (number > 0) return !hasHigh;
        return !hasLow;
      }
      const auto value = static_cast<int64_t>(std::trunc(number));
      return Within(value, hasLow ? &low : nullptr, hasHigh ? &high : nullptr, lowExclusive, highExclusive);
    }
    case adtDouble:
    case adtPercentage: {
      // The sign is taken off the bounds as well as the value, and the shortened texts decide
      // whether a bound exists. A bound of just "%" thus becomes empty and leaves its side open.
      const bool percent = type == adtPercentage;
      const std::string value = percent ? WithoutTrailingPercent(valueText) : valueText;
      const std::string low = percent ? WithoutTrailingPercent(lowText) : lowText;
      const std::string high = percent ? WithoutTrailingPercent(highText) : highText;
      double lowValue = 0;
      double highValue = 2;
      // The default is assigned again after a failed parse, so nothing the parser may have left in
      // the variable is used.
      if (!TryDouble(low, lowValue, standard)) lowValue = 0;
      if (!TryDouble(high, highValue, standard)) highValue = 2;
      return InRangeAsDoubles(StrToFloatFmt(value, standard), low, high, lowValue, highValue, lowExclusive,
                              highExclusive);
    }
    case adtDateTime:
    case adtDate:
    case adtTime:
    case adtDuration: {
      // All four types are compared as date-time numbers, with the bounds scanned in the standard
      // date-time format.
      const std::string format = standard.DateTimeFormat();
      const std::string& language = standard.LanguageOrDefault();
      TDateTime lowValue(0.0);
      TDateTime highValue(2.0);
      if (!TryScanDateTime(lowText, lowValue, format, language)) lowValue = 0.0;
      if (!TryScanDateTime(highText, highValue, format, language)) highValue = 2.0;
      return InRangeAsDoubles(StrToDateTime(valueText).Val(), lowText, highText, lowValue.Val(), highValue.Val(),
                              lowExclusive, highExclusive);
    }
    case adtCurrency: {
      double value = 0;
      // An unreadable value must not be compared as 0, which could fall inside the range.
      // Unreadable bounds fall back to 0 and 2 as in the other cases.
      if (!TryStrToFloat(valueText, value, standard))
        throw lu::parse_error("Cannot convert '" + valueText + "' to currency");
      return InRangeAsDoubles(value, lowText, highText, StrToFloatDefLenient(lowText, 0, standard),
                              StrToFloatDefLenient(highText, 2, standard), lowExclusive, highExclusive);
    }
    case adtBoolean: {
      // False orders before True, so an exclusive low bound of False lets only True through, and
      // an inclusive low bound of True does the same.
      const bool value = StrToBool(valueText);
      bool low = false;
      bool high = true;
      if (!TryStrToBool(lowText, low)) low = false;
      if (!TryStrToBool(highText, high)) high = true;
      return Within(value, hasLow ? &low : nullptr, hasHigh ? &high : nullptr, lowExclusive, highExclusive);
    }
    case adtSpecialValue:
      return false;
    default:
      LU_ASSERT(false);
      return false;
  }
}

}  // namespace

// The tolerance is 1e-12 for magnitudes up to 1 and grows with the smaller magnitude beyond that:
// at 1,000,000 it is 0.000001. Any comparison with NaN is false, and so is one of two equal
// infinities, whose difference is NaN.
bool SameValue(double a, double b) {
  return std::fabs(a - b) <= std::max(1e-12, std::min(std::fabs(a), std::fabs(b)) * 1e-12);
}

// The default applies only when the text does not parse, and the type still shapes it: an integer
// type rounds it, so 2.5 gives 3. The deprecated and unknown types, and types numbered above
// adtUnknown, give 0 whatever the default is.
double StringToDoubleForDataType(TAttributeDataType type, const std::string& text, double def,
                                 const TFormatSettings& settings) {
  double value = 0;
  if (TryParse(type, text, value, settings)) return value;
  switch (type) {
    case adtInteger:
      // Half away from zero, without leaving floating point: a NaN default stays NaN.
      return std::round(def);
    case adtDeprecated0:
    case adtDeprecated1:
    case adtUnknown:
      return 0;
    default:
      return type.ToInt() > adtUnknown ? 0 : def;
  }
}

// Valid means that the text can be read as a number of this type. Plain text and special values
// are therefore never valid here, and callers that accept them must test the type first, as
// ConvertValueString does.
bool IsValidValueStringForDataType(TAttributeDataType type, const std::string& text, const TFormatSettings& settings) {
  double value = 0;
  return TryParse(type, text, value, settings);
}

// The counterpart of TryParse: with the same settings it writes the numbers that function reads.
// Types without a numeric form, text among them, give an empty string, so a text value must not be
// sent through here.
std::string DoubleToStringForDataType(TAttributeDataType type, double value, const TFormatSettings& settings,
                                      bool thousandSeparators) {
  switch (type) {
    case adtInteger:
      return IntegerText(value, settings, thousandSeparators);
    case adtDouble:
      return FloatToStrDecimals(value, settings, thousandSeparators);
    case adtDateTime:
      return DateTimeToStr(value, settings);
    case adtDate:
      return DateToStr(value, settings);
    case adtTime:
      // SameValue rather than an exact test, so that a 1.0 reached by arithmetic still counts as
      // the end of the day.
      return SameValue(value, 1.0) ? "24:00:00" : TimeToStr(value, settings);
    case adtDuration:
      return DurationToStr(value, settings);
    case adtCurrency:
      return FormatCurrency(value, settings.CurrencyString, settings.CurrencyFormat, settings.CurrencyDecimals,
                            settings.DecimalSeparator(),
                            thousandSeparators ? std::string_view(settings.ThousandSeparator) : std::string_view(),
                            false);
    case adtPercentage:
      return FloatToStrDecimals(value, settings, thousandSeparators) + "%";
    case adtBoolean:
      // Every number that is not practically 0 is written as True, NaN included, because SameValue
      // is false for it.
      return SameValue(value, 0) ? "False" : "True";
    case adtDeprecated0:
    case adtDeprecated1:
    case adtUnknown:
      LU_ASSERT(false);
      return "";
    default:
      return "";
  }
}

bool ConvertValueString(TAttributeDataType AType, std::string& text, const TFormatSettings& source,
                        const TFormatSettings& target) {
  if (AType == adtString) return true;
  // The markers stand in the place of a value and do not depend on format settings. Without this
  // test they would go to the parser as if they were values.
  if (text == NullClusterMarker || text == ErrorClusterMarker) return true;
  LU_ASSERT_MSG(AType != adtUnknown, "Input attribute type should be known while loading maps");
  // Checked before the conversion, because a failed parse would otherwise be written out as the
  // default 0.
  if (!IsValidValueStringForDataType(AType, text, source)) return false;
  text = DoubleToStringForDataType(AType, StringToDoubleForDataType(AType, text, 0, source), target, false);
  return true;
}

// Settings are compared by address: two separate objects with equal contents still go through the
// conversion. Without a control there is no data type to convert by, so the text stays unchanged
// and the result is true.
bool ConvertValueStringForControl(const TTableItem* control, std::string& text, const TFormatSettings& source,
                                  const TFormatSettings& target) {
  if (!control || &source == &target) return true;
  return ConvertValueString(control->DataType(), text, source, target);
}

// Only parse errors mean "outside"; any other exception from InRange reaches the caller.
bool ValueStringInRangeForDataType(TAttributeDataType type, const std::string& value, const std::string& low,
                                   const std::string& high, bool lowExclusive, bool highExclusive, bool caseSensitive) {
  try {
    return InRange(type, value, low, high, lowExclusive, highExclusive, caseSensitive);
  } catch (const lu::parse_error&) {
    // A value text that is not a number, date, currency or boolean is outside every range.
    return false;
  }
}

// Makes texts for showing, not for reading back: a text item gives "-" and a missing item an empty
// string. An integer is cut toward zero, so 2.7 is shown as 2, while DoubleToStringForDataType
// writes it as 3.
std::string FormatDoubleForDataType(const TTableItem* item, double value, const TDisplaySettings& settings) {
  if (!item) return "";
  switch (item->DataType()) {
    case adtString:
      return "-";
    case adtInteger: {
      const double whole = std::trunc(value);
      // NaN and numbers beyond 64 bits have no integer form; the whole part of any other number is
      // shown as it is instead of being cut to 32 bits.
      if (!FitsInt64(whole)) return FormatDoubleForDisplay(value, settings);
      return FormatIntegerForDisplay(static_cast<int64_t>(whole), settings);
    }
    case adtDouble:
      return FormatDoubleForDisplay(value, settings);
    case adtDateTime:
      return FormatDateTimeForDisplay(value, settings);
    case adtDate:
      return FormatDateForDisplay(value, settings);
    case adtTime:
      return FormatTimeForDisplay(value, settings);
    case adtDuration:
      return FormatDurationForDisplay(value, 24, settings);
    case adtCurrency:
      return FormatCurrencyForDisplay(value, settings);
    case adtPercentage:
      return FormatPercentageForDisplay(value, settings);
    case adtBoolean:
      return value == 0 ? settings.FalseStr : settings.TrueStr;
    case adtDeprecated0:
    case adtDeprecated1:
    case adtSpecialValue:
    case adtUnknown:
      LU_ASSERT(false);
      return "";
    default:
      return "";
  }
}

}  // namespace DudizezAzevoz
