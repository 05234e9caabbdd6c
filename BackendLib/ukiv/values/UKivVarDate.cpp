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

constexpr double DateTimeClearValue = -693593.0;

bool DateShowable(double value) { return std::fabs(value) <= 4294967295.0; }

}  // namespace

std::string TKivVar_Date::ToString(const TDisplaySettings& settings) const {
  return FormatDateForDisplay(Value, settings);
}
std::string TKivVar_Date::ToStandardString(const TFormatSettings& settings) const {
  return DateShowable(Value) ? DateToStr(Value, settings) : std::string();
}
double TKivVar_Date::AsDate(TKivExpression*) const {
  if (std::isfinite(Value)) return std::trunc(Value);
  if (std::isnan(Value) || Value < 0) return 0;
  TDateTime last;
  if (!TryEncodeDate(2999, 12, 30, last)) throw lu::parse_error("invalid EncodeDate");
  return last.Val();
}
// Rounded down, so that a date-time before 1899-12-30 keeps its own day rather than the next one.
void TKivVar_Date::SetDate(double value, TKivExpression*) { Value = std::floor(value); }
bool TKivVar_Date::ParseValue(std::string_view text, const TFormatSettings& settings) {
  TDateTime date;
  if (!TryStrToDate(text, date, settings)) return false;
  Value = date.Val();
  return true;
}
const char* TKivVar_Date::ParseFailureEnding() const { return " into a date."; }

std::string TKivVar_DateTime::ToString(const TDisplaySettings& settings) const {
  return FormatDateTimeForDisplay(Value, settings);
}
std::string TKivVar_DateTime::ToStandardString(const TFormatSettings& settings) const {
  return DateShowable(Value) ? DateTimeToStr(Value, settings) : std::string();
}
// Rounded down: before 1899-12-30 a time of day still belongs to its own day, as the calendar shows it.
double TKivVar_DateTime::AsDate(TKivExpression*) const { return std::floor(Value); }
double TKivVar_DateTime::AsTime(TKivExpression*) const { return DayFraction(Value); }
void TKivVar_DateTime::Clear() { Value = DateTimeClearValue; }
void TKivVar_DateTime::SetDateTime(double value, TKivExpression*) { Value = value; }
void TKivVar_DateTime::SetDate(double value, TKivExpression*) { Value = value; }
void TKivVar_DateTime::SetTime(double value, TKivExpression*) { Value = value; }
bool TKivVar_DateTime::ParseValue(std::string_view text, const TFormatSettings& settings) {
  TDateTime value;
  if (!TryStrToDateTime(text, value, settings)) return false;
  Value = value.Val();
  return true;
}
const char* TKivVar_DateTime::ParseFailureEnding() const { return " into a datetime."; }

std::string TKivVar_Time::ToString(const TDisplaySettings& settings) const {
  return FormatTimeForDisplay(Value, settings);
}
std::string TKivVar_Time::ToStandardString(const TFormatSettings& settings) const {
  return DateShowable(Value) ? TimeToStr(Value, settings) : std::string();
}
double TKivVar_Time::AsTime(TKivExpression*) const { return Value; }
void TKivVar_Time::SetTime(double value, TKivExpression*) { Value = value; }
bool TKivVar_Time::ParseValue(std::string_view text, const TFormatSettings& settings) {
  TDateTime value;
  if (!TryStrToTime(text, value, settings)) return false;
  Value = value.Val();
  return true;
}
const char* TKivVar_Time::ParseFailureEnding() const { return " into a time."; }

std::string TKivVar_Duration::ToString(const TDisplaySettings& settings) const {
  return FormatDurationForDisplay(Value, 24, settings);
}
std::string TKivVar_Duration::ToStandardString(const TFormatSettings& settings) const {
  return DurationToStr(Value, settings);
}
double TKivVar_Duration::AsTime(TKivExpression*) const { return Value; }
void TKivVar_Duration::SetDuration(double value, TKivExpression*) { Value = value; }
bool TKivVar_Duration::ParseValue(std::string_view text, const TFormatSettings& settings) {
  return TryStrToDuration(text, Value, settings);
}
const char* TKivVar_Duration::ParseFailureEnding() const { return " into a duration."; }

}  // namespace DudizezAzevoz
