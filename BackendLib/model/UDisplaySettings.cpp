/*
 * Keeps how values are shown and sorted, and turns numbers, currency amounts, percentages,
 * durations and dates into text by those settings. Most values are paired with a Use flag that
 * says whether this set decides the value. OverrideWith lets a more specific set win where its
 * flags are on, while the formatters and ToJSON read the values without looking at the flags, so
 * layers have to be merged before formatting. The XML and binary methods each serve loading and
 * saving, and the hash is taken over the binary form, so a change to that form changes the hashes
 * too.
 */
#include "model/UDisplaySettings.h"

#include "DateUtils.h"
#include "StringConvert.h"
#include "UFormat.h"
#include "lu/exception.h"
#include "model/UFormatSettingsManager.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "text/UStringConversion.h"

#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

namespace DudizezAzevoz {

// tofromStream rebuilds a loaded sort expression with these settings, because the stream holds
// only its text.
TExpressionStringSettings TDisplaySettings::DefaultSortExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, {ssAllRecords, ssTreePartial}, genNoHTML);
}

namespace {

// The flags in one place, so that comparing and setting them cannot miss one.
template <class Settings, class F>
void ForEachFlag(Settings& s, F&& f) {
  // A template, so that one list yields const flags for comparing and writable ones for setting.
  // tofromXML and tofromStream keep lists of their own, in other orders: a new flag has to be
  // added there as well.
  for (auto* flag : {&s.UseTrueStr,
                     &s.UseFalseStr,
                     &s.UseMinDecimals,
                     &s.UseMaxDecimals,
                     &s.UseNullValueDisplayString,
                     &s.UseAddPlusToPositiveNumbers,
                     &s.UseNumberSuffix,
                     &s.UseNumberPrefix,
                     &s.UseAllowShortDurations,
                     &s.UseCurrencyFormat,
                     &s.UseCurrencyDecimals,
                     &s.UseThousandSeparator,
                     &s.UseDecimalSeparator,
                     &s.UseDateTimeSeparator,
                     &s.UseArgSeparator,
                     &s.UseCurrencyString,
                     &s.UseDateFormat,
                     &s.UseTimeFormat,
                     &s.UseDurationFormat,
                     &s.UseLocaleString,
                     &s.UseCustomSort}) {
    f(*flag);
  }
}

// Tells whether a formatted number still shows something other than zero after rounding: "0.05"
// does, "0.00" does not. The callers ask before they add the prefix and suffix, whose digits would
// otherwise count.
bool HasNonZeroDigit(const std::string& text) {
  for (char c : text) {
    if (c >= '1' && c <= '9') return true;
  }
  return false;
}

}  // namespace

// Values count even where their Use flag is off, so two sets that override alike can still be
// unequal. The sort expression is compared by its text.
bool TDisplaySettings::operator==(const TDisplaySettings& o) const {
  std::vector<bool> mine;
  std::vector<bool> theirs;
  // Both lists are filled in the order of ForEachFlag, so equal positions stand for the same flag.
  ForEachFlag(*this, [&](const bool& flag) { mine.push_back(flag); });
  ForEachFlag(o, [&](const bool& flag) { theirs.push_back(flag); });
  return mine == theirs && SortExpressionValue.Text() == o.SortExpressionValue.Text() && OwnerUID == o.OwnerUID &&
         SortCompareMethod == o.SortCompareMethod && SortDirection == o.SortDirection && Format == o.Format &&
         NullValueDisplayString == o.NullValueDisplayString && MinDecimals == o.MinDecimals &&
         MaxDecimals == o.MaxDecimals && TrueStr == o.TrueStr && FalseStr == o.FalseStr &&
         AddPlusToPositiveNumbers == o.AddPlusToPositiveNumbers && AllowShortDurations == o.AllowShortDurations &&
         NumberSuffixString == o.NumberSuffixString && NumberPrefixString == o.NumberPrefixString;
}

// Changes the flags only; the values keep what they hold. With true, this set then replaces all
// the values OverrideWith can take over; with false, it replaces none.
void TDisplaySettings::SetAllUseFlags(bool value) {
  ForEachFlag(*this, [value](bool& flag) { flag = value; });
}

// Starts from a copy of this set and takes from the other one only what its flags switch on. Flags
// are turned on but never off, so overrides can be chained. With MinDecimals 2 here and 0 in the
// other set, the result is 0 if the other's UseMinDecimals is on, else 2.
TDisplaySettings TDisplaySettings::OverrideWith(const TDisplaySettings& o) const {
  TDisplaySettings r(*this);
  // The sort fields share one flag and move together; otherwise one set's expression could end up
  // with the other's direction or owner.
  if (o.UseCustomSort) {
    r.UseCustomSort = true;
    r.SortCompareMethod = o.SortCompareMethod;
    r.SortDirection = o.SortDirection;
    r.SortExpressionValue = o.SortExpressionValue;
    r.OwnerUID = o.OwnerUID;
  }
  // Sets flag and value as a pair, so the result also records that it decides this value and
  // passes it on in a further override.
  auto take = [](bool use, bool& flag, auto& field, const auto& value) {
    if (!use) return;
    flag = true;
    field = value;
  };
  take(o.UseTrueStr, r.UseTrueStr, r.TrueStr, o.TrueStr);
  take(o.UseFalseStr, r.UseFalseStr, r.FalseStr, o.FalseStr);
  take(o.UseMinDecimals, r.UseMinDecimals, r.MinDecimals, o.MinDecimals);
  take(o.UseMaxDecimals, r.UseMaxDecimals, r.MaxDecimals, o.MaxDecimals);
  take(o.UseNullValueDisplayString, r.UseNullValueDisplayString, r.NullValueDisplayString, o.NullValueDisplayString);
  take(o.UseAddPlusToPositiveNumbers, r.UseAddPlusToPositiveNumbers, r.AddPlusToPositiveNumbers,
       o.AddPlusToPositiveNumbers);
  take(o.UseAllowShortDurations, r.UseAllowShortDurations, r.AllowShortDurations, o.AllowShortDurations);
  take(o.UseNumberSuffix, r.UseNumberSuffix, r.NumberSuffixString, o.NumberSuffixString);
  take(o.UseNumberPrefix, r.UseNumberPrefix, r.NumberPrefixString, o.NumberPrefixString);
  take(o.UseCurrencyFormat, r.UseCurrencyFormat, r.Format.CurrencyFormat, o.Format.CurrencyFormat);
  take(o.UseCurrencyDecimals, r.UseCurrencyDecimals, r.Format.CurrencyDecimals, o.Format.CurrencyDecimals);
  take(o.UseThousandSeparator, r.UseThousandSeparator, r.Format.ThousandSeparator, o.Format.ThousandSeparator);
  take(o.UseDecimalSeparator, r.UseDecimalSeparator, r.Format.FDecimalSeparator, o.Format.FDecimalSeparator);
  take(o.UseDateTimeSeparator, r.UseDateTimeSeparator, r.Format.DateTimeSeparator, o.Format.DateTimeSeparator);
  take(o.UseArgSeparator, r.UseArgSeparator, r.Format.ArgSeparator, o.Format.ArgSeparator);
  take(o.UseCurrencyString, r.UseCurrencyString, r.Format.CurrencyString, o.Format.CurrencyString);
  take(o.UseDateFormat, r.UseDateFormat, r.Format.DateFormat, o.Format.DateFormat);
  take(o.UseTimeFormat, r.UseTimeFormat, r.Format.TimeFormat, o.Format.TimeFormat);
  take(o.UseLocaleString, r.UseLocaleString, r.Format.LocaleString, o.Format.LocaleString);
  // One flag covers both the format text and its elements, which is more than the helper above can
  // carry.
  if (o.UseDurationFormat) {
    r.UseDurationFormat = true;
    r.Format.DurationFormat() = o.Format.DurationFormat();
    r.Format.DurationElements = o.Format.DurationElements;
  }
  return r;
}

void TDisplaySettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Comes before the early return because a pass over references has to visit the expression too.
  ToFrom.tofromExpressionString(node, SortExpressionValue, "SortExpressionValue", "value");
  const TLoadSaveContext* context = ToFrom.Context();
  // With a context of a kind other than rtNone, the plain settings below are left alone. The
  // exception is an rtListUsed pass that also asks for strings, which goes on to the texts.
  if (context && context->Kind != rtNone && !(context->Kind == rtListUsed && context->ListUsedStrings)) return;
  Format.tofromXML(ToFrom, node->GetOrAddChild("Format"));
  ToFrom.tofromString(node, NullValueDisplayString, "NullValueDisplayString", "");
  ToFrom.tofromInt(node, MinDecimals, "MinDecimals", 0);
  ToFrom.tofromInt(node, MaxDecimals, "MaxDecimals", 6);
  ToFrom.tofromString(node, TrueStr, "TrueStr", "");
  ToFrom.tofromString(node, FalseStr, "FalseStr", "");
  ToFrom.tofromBool(node, AddPlusToPositiveNumbers, "AddPlusToPositiveNumbers", false);
  ToFrom.tofromBool(node, AllowShortDurations, "AllowShortDurations", true);
  // A negative count from the document becomes 0: -3 loads as 0.
  if (MaxDecimals < 0) MaxDecimals = 0;
  if (MinDecimals < 0) MinDecimals = 0;
  ToFrom.tofromEnum(node, SortCompareMethod, "SortCompareMethod", TAttributeSort(asLess));
  ToFrom.tofromEnum(node, SortDirection, "SortDirection", TSortDirection(stAscending));
  // The names are part of the document format. A renamed flag would no longer be found in existing
  // documents and would load as false.
  const std::pair<bool*, const char*> flags[] = {
      {&UseTrueStr, "UseTrueStr"},
      {&UseFalseStr, "UseFalseStr"},
      {&UseMinDecimals, "UseMinDecimals"},
      {&UseMaxDecimals, "UseMaxDecimals"},
      {&UseNullValueDisplayString, "UseNullValueDisplayString"},
      {&UseAddPlusToPositiveNumbers, "UseAddPlusToPositiveNumbers"},
      {&UseAllowShortDurations, "UseAllowShortDurations"},
      {&UseDurationFormat, "UseDurationFormat"},
      {&UseCustomSort, "UseCustomSort"},
      {&UseCurrencyFormat, "UseCurrencyFormat"},
      {&UseCurrencyDecimals, "UseCurrencyDecimals"},
      {&UseThousandSeparator, "UseThousandSeparator"},
      {&UseDecimalSeparator, "UseDecimalSeparator"},
      {&UseDateTimeSeparator, "UseDateTimeSeparator"},
      {&UseArgSeparator, "UseArgSeparator"},
      {&UseCurrencyString, "UseCurrencyString"},
      {&UseDateFormat, "UseDateFormat"},
      {&UseTimeFormat, "UseTimeFormat"},
      {&UseLocaleString, "UseLocaleString"},
      {&UseNumberSuffix, "UseNumberSuffix"},
      {&UseNumberPrefix, "UseNumberPrefix"},
  };
  for (const auto& [flag, name] : flags) ToFrom.tofromBool(node, *flag, name, false);
  ToFrom.tofromString(node, NumberSuffixString, "NumberSuffixString", "");
  ToFrom.tofromString(node, NumberPrefixString, "NumberPrefixString", "");
}

// The binary form has no field names, so the order of the calls is the format: moving, adding or
// removing one makes existing streams unreadable and changes the result of Hash.
void TDisplaySettings::tofromStream(const TLoadSave& ToFrom, TStream& stream) {
  // Written as 0 or 1; on loading, any byte other than 0 means true.
  const auto byte = [&](bool& value) {
    uint8_t b = value ? 1 : 0;
    ToFrom.tofromBinary8(stream, b);
    value = b != 0;
  };
  const auto enumeration = [&](auto& value) {
    int32_t number = value.ToInt();
    ToFrom.tofromBinary32(stream, number);
    if (ToFrom.isLoading()) {
      using E = std::decay_t<decltype(value)>;
      // Checked before the conversion, so a damaged stream cannot produce a value outside the
      // enumeration. The highest number accepted is Count - 1.
      if (number < 0 || number >= E::Count) throw lu::exception("Invalid display settings in stream");
      value = E::FromInt(number);
    }
  };
  tofromFormatSettingsStream(Format, ToFrom, stream);
  ToFrom.tofromBinaryString(stream, NullValueDisplayString);
  ToFrom.tofromBinary32(stream, MinDecimals);
  ToFrom.tofromBinary32(stream, MaxDecimals);
  ToFrom.tofromBinaryString(stream, TrueStr);
  ToFrom.tofromBinaryString(stream, FalseStr);
  byte(AddPlusToPositiveNumbers);
  // Goes through a local text, since loading builds a new expression instead of changing the
  // present one in place.
  std::string sortExpression = SortExpressionValue.Text();
  ToFrom.tofromBinaryString(stream, sortExpression);
  if (ToFrom.isLoading()) SortExpressionValue = TExpressionString(DefaultSortExpressionSettings(), sortExpression);
  ToFrom.tofromBinaryUID(stream, OwnerUID);
  enumeration(SortCompareMethod);
  enumeration(SortDirection);
  ToFrom.tofromBinaryString(stream, NumberSuffixString);
  ToFrom.tofromBinaryString(stream, NumberPrefixString);
  // UseAllowShortDurations is not in this list: it follows at the very end, after the value it
  // belongs to.
  for (bool* flag : {&UseTrueStr,
                     &UseFalseStr,
                     &UseMinDecimals,
                     &UseMaxDecimals,
                     &UseNullValueDisplayString,
                     &UseAddPlusToPositiveNumbers,
                     &UseDurationFormat,
                     &UseCustomSort,
                     &UseCurrencyFormat,
                     &UseCurrencyDecimals,
                     &UseThousandSeparator,
                     &UseDecimalSeparator,
                     &UseDateTimeSeparator,
                     &UseArgSeparator,
                     &UseCurrencyString,
                     &UseDateFormat,
                     &UseTimeFormat,
                     &UseLocaleString,
                     &UseNumberSuffix,
                     &UseNumberPrefix}) {
    byte(*flag);
  }
  byte(AllowShortDurations);
  byte(UseAllowShortDurations);
}

// Works on a copy because tofromStream can also load and so is not const. ToFrom has to be a
// saving one; a loading one would read from the stream into the copy.
void TDisplaySettings::WriteForHash(const TLoadSave& ToFrom, TStream& stream) const {
  TDisplaySettings copy = *this;
  copy.tofromStream(ToFrom, stream);
}

// Values whose Use flag is off enter the hash as well, since the binary form holds them.
THash128 TDisplaySettings::Hash() const {
  const TLoadSave toFrom(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  THashStream stream;
  WriteForHash(toFrom, stream);
  return stream.Finalize();
}

// Gives the values without the Use flags, and leaves out the sorting and the date, time and
// duration formats. The currency format goes out as its number.
TJSONObject TDisplaySettings::ToJSON() const {
  TJSONObject json;
  json.Add("DecimalSeparator", Format.DecimalSeparator())
      .Add("MinDecimals", MinDecimals)
      .Add("MaxDecimals", MaxDecimals)
      .Add("ThousandSeparator", Format.ThousandSeparator)
      .Add("NumberPrefixString", NumberPrefixString)
      .Add("NumberSuffixString", NumberSuffixString)
      .Add("AddPlusToPositiveNumbers", AddPlusToPositiveNumbers)
      .Add("AllowShortDurations", AllowShortDurations)
      .Add("CurrencyString", Format.CurrencyString)
      .Add("CurrencyDecimals", Format.CurrencyDecimals)
      .Add("CurrencyFormat", static_cast<int32_t>(Format.CurrencyFormat))
      .Add("NullValueDisplayString", NullValueDisplayString)
      .Add("TrueStr", TrueStr)
      .Add("FalseStr", FalseStr);
  return json;
}

std::string FormatIntegerForDisplay(int64_t value, const TDisplaySettings& settings) {
  std::string text = value == 0 ? "0" : IntToStrOptSep(value, settings.Format.ThousandSeparator);
  // The plus stands between prefix and number: 5 with prefix "~" and suffix " kg" gives "~+5 kg".
  // Zero gets none.
  if (settings.AddPlusToPositiveNumbers && value > 0) text.insert(0, "+");
  return settings.NumberPrefixString + text + settings.NumberSuffixString;
}

std::string FormatDoubleForDisplay(double value, const TDisplaySettings& settings) {
  // Moves to the next double upwards, so that a decimal stored slightly too low can round as it
  // reads: 1.005 is held as 1.00499999999999989, and its neighbour 1.00500000000000012 lies above
  // the tie for two decimals.
  double y = std::nextafter(value, std::numeric_limits<double>::infinity());
  // For large numbers that step would itself be visible, so it is dropped. At 1e17 neighbouring
  // doubles are 16 apart, far more than the 0.01 of two decimals.
  if (y - value > std::pow(10.0, -settings.MaxDecimals)) y = value;
  std::string text = FloatToStrSep(y, settings.MinDecimals, settings.MaxDecimals, settings.Format.DecimalSeparator(),
                                   settings.Format.ThousandSeparator);
  // The digits have to be checked as well: the step above turns 0 into a tiny positive number, and
  // 0.001 with two decimals shows only zeros. Neither may get a plus.
  if (settings.AddPlusToPositiveNumbers && y > 0 && HasNonZeroDigit(text)) text.insert(0, "+");
  return settings.NumberPrefixString + text + settings.NumberSuffixString;
}

// MinDecimals, MaxDecimals and the number prefix and suffix play no part here; the layout comes
// from Format alone.
std::string FormatCurrencyForDisplay(double value, const TDisplaySettings& settings) {
  return Format(settings.AddPlusToPositiveNumbers ? "%+m" : "%m", {TFormatArg::Double(value)}, settings.Format);
}

// The value is taken as a percentage already, without multiplying by 100: 12.5 stands for 12.5%.
// The number prefix and suffix are not added.
std::string FormatPercentageForDisplay(double value, const TDisplaySettings& settings) {
  std::string text = FloatToStrSep(value, settings.MinDecimals, settings.MaxDecimals,
                                   settings.Format.DecimalSeparator(), settings.Format.ThousandSeparator) +
                     "%";
  if (settings.AddPlusToPositiveNumbers && value > 0 && HasNonZeroDigit(text)) text.insert(0, "+");
  return text;
}

// hoursPerDay, the decimal limits and AllowShortDurations matter only with a duration format of
// its own; without one, DurationToStr gets just the days and the format settings.
std::string FormatDurationForDisplay(double days, double hoursPerDay, const TDisplaySettings& settings) {
  const bool custom = !settings.Format.DurationFormat().empty();
  std::string text;
  // The sign depends on the days, not on the finished text, and is followed by a space only in the
  // default form.
  if (settings.AddPlusToPositiveNumbers && days > 0) text = custom ? "+" : "+ ";
  if (custom) {
    text += FormatDuration(days, settings.Format, hoursPerDay, settings.MinDecimals, settings.MaxDecimals,
                           settings.AllowShortDurations);
  } else {
    text += DurationToStr(days, settings.Format);
  }
  return text;
}

namespace {
// The limit holds in both directions and is itself still accepted. NaN fails the comparison and so
// counts as not displayable.
bool Displayable(TDateTime value) { return std::fabs(value.Val()) <= 4294967295.0; }
}  // namespace

// A value beyond the limit gives an empty text instead of reaching the conversion; the date and
// time formatters below do the same.
std::string FormatDateTimeForDisplay(TDateTime value, const TDisplaySettings& settings) {
  return Displayable(value) ? DateTimeToStr(value, settings.Format) : std::string();
}

std::string FormatDateForDisplay(TDateTime value, const TDisplaySettings& settings) {
  return Displayable(value) ? DateToStr(value, settings.Format) : std::string();
}

std::string FormatTimeForDisplay(TDateTime value, const TDisplaySettings& settings) {
  return Displayable(value) ? TimeToStr(value, settings.Format) : std::string();
}

std::string FormatDateRangeForDisplay(TDateTime start, TDateTime end, std::string_view rangeSeparator,
                                      bool smartGrouping, const TDisplaySettings& settings) {
  return DateRangeToStr(start, end, settings.Format, rangeSeparator, smartGrouping);
}

}  // namespace DudizezAzevoz
