// The day-count subclasses of the double: date, datetime, time and duration.

#include "DateUtils.h"
#include "UDateTime.h"
#include "model/UDisplaySettings.h"
#include "ukiv/values/UKivVar.h"
#include "ukiv/values/UKivVarInternal.h"

#include <cmath>
#include <string>

namespace DudizezAzevoz {

using namespace KivVarInternal;

namespace {

// Gives the double holder four calendar readings in which the value counts days, fractions
// included. Each subclass hands the base a type tag and a table of text functions, through which
// the base writes and parses its text, and overrides the few readers and setters that differ.
// Casts reach a holder through those setters, so any rounding on the way in belongs there.
constexpr double DateTimeClearValue = -693593.0;

// NaN fails this comparison too, so it gives an empty text just like a count beyond the limit.
bool DateShowable(double value) { return std::fabs(value) <= 4294967295.0; }

// A day count read through one of the date-time parsers.
template <bool (*TryParse)(std::string_view, TDateTime&, const TFormatSettings&)>
bool ParseDayCount(std::string_view text, const TFormatSettings& settings, double& value) {
  // Parsed into a local first, so a failed parse leaves value as the caller set it.
  TDateTime parsed;
  if (!TryParse(text, parsed, settings)) return false;
  value = parsed.Val();
  return true;
}

constexpr TKivDoubleTextForms DateForms{
    [](double value, const TDisplaySettings& settings) { return FormatDateForDisplay(value, settings); },
    [](double value, const TFormatSettings& settings) {
      return DateShowable(value) ? DateToStr(value, settings) : std::string();
    },
    ParseDayCount<TryStrToDate>, " into a date."};

constexpr TKivDoubleTextForms DateTimeForms{
    [](double value, const TDisplaySettings& settings) { return FormatDateTimeForDisplay(value, settings); },
    [](double value, const TFormatSettings& settings) {
      return DateShowable(value) ? DateTimeToStr(value, settings) : std::string();
    },
    ParseDayCount<TryStrToDateTime>, " into a datetime."};

constexpr TKivDoubleTextForms TimeForms{
    [](double value, const TDisplaySettings& settings) { return FormatTimeForDisplay(value, settings); },
    [](double value, const TFormatSettings& settings) {
      return DateShowable(value) ? TimeToStr(value, settings) : std::string();
    },
    ParseDayCount<TryStrToTime>, " into a time."};

// Durations are written without the size limit, and their parser fills a double directly, so
// ParseDayCount is not needed.
constexpr TKivDoubleTextForms DurationForms{
    [](double value, const TDisplaySettings& settings) { return FormatDurationForDisplay(value, 24, settings); },
    [](double value, const TFormatSettings& settings) { return DurationToStr(value, settings); },
    [](std::string_view text, const TFormatSettings& settings, double& value) {
      return TryStrToDuration(text, value, settings);
    },
    " into a duration."};

}  // namespace

TKivVar_Date::TKivVar_Date() : TKivVar_Double(varDate, DateForms) {}
double TKivVar_Date::AsDate(TKivExpression*) const {
  if (std::isfinite(Value)) return std::trunc(Value);
  // Only NaN and the infinities get this far: NaN and minus infinity read as 0, plus infinity as
  // 2999-12-30.
  if (std::isnan(Value) || Value < 0) return 0;
  TDateTime last;
  if (!TryEncodeDate(2999, 12, 30, last)) throw lu::parse_error("invalid EncodeDate");
  return last.Val();
}
// Rounded down, so that a date-time before 1899-12-30 keeps its own day rather than the next one.
void TKivVar_Date::SetDate(double value, TKivExpression*) { Value = std::floor(value); }

TKivVar_DateTime::TKivVar_DateTime() : TKivVar_Double(varDateTime, DateTimeForms) {}
// Rounded down: before 1899-12-30 a time of day still belongs to its own day, as the calendar shows it.
double TKivVar_DateTime::AsDate(TKivExpression*) const { return std::floor(Value); }
double TKivVar_DateTime::AsTime(TKivExpression*) const { return DayFraction(Value); }
// Not the 0 of the base, which as a day count would read as 1899-12-30.
void TKivVar_DateTime::Clear() { Value = DateTimeClearValue; }
void TKivVar_DateTime::SetDateTime(double value, TKivExpression*) { Value = value; }
// Kept whole: 2.75 stays 2.75 here, while TKivVar_Date would floor it to 2.
void TKivVar_DateTime::SetDate(double value, TKivExpression*) { Value = value; }
// Replaces the day as well: setting 0.5 leaves 0.5, not noon of the day held before.
void TKivVar_DateTime::SetTime(double value, TKivExpression*) { Value = value; }

TKivVar_Time::TKivVar_Time() : TKivVar_Double(varTime, TimeForms) {}
double TKivVar_Time::AsTime(TKivExpression*) const { return Value; }
void TKivVar_Time::SetTime(double value, TKivExpression*) { Value = value; }

TKivVar_Duration::TKivVar_Duration() : TKivVar_Double(varDuration, DurationForms) {}
// The full length, not cut to a fraction of a day: 1.5 stays 1.5.
double TKivVar_Duration::AsTime(TKivExpression*) const { return Value; }
void TKivVar_Duration::SetDuration(double value, TKivExpression*) { Value = value; }

}  // namespace DudizezAzevoz
