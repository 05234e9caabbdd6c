#pragma once

#include <cstdint>
#include <string>

class QDateTime;

namespace DudizezAzevoz {

// A wall-clock date and time without zone: days since 1899-12-30 00:00 in one
// double, the fraction being the part of the day. The scale is linear also
// before 1899-12-30 (-0.25 is 1899-12-29 18:00). The calendar is the proleptic
// Gregorian one.
class TDateTime {
 public:
  constexpr TDateTime() = default;
  constexpr TDateTime(double days) : FValue(days) {}
  constexpr operator double() const { return FValue; }
  constexpr double Val() const { return FValue; }

 private:
  double FValue = 0.0;
};
static_assert(sizeof(TDateTime) == 8, "stored in mapped arrays as 8 bytes");

// Days from 1899-12-30 to 1970-01-01.
inline constexpr int64_t UnixDateDelta = 25569;
inline constexpr int64_t MSecsPerDay = 86400000;
// Julian day number of 1970-01-01 (QDate::toJulianDay).
inline constexpr int64_t UnixEpochJulianDay = 2440588;

// The millisecond form: milliseconds since 1970-01-01, halves away from zero.
// Values beyond the 64-bit range saturate and NaN counts as the epoch.
int64_t MillisecondsSinceUnixEpoch(TDateTime value);

// Whole days since 1970-01-01, negative before it. Calendar fields are taken
// from the value rounded to the millisecond, so half a millisecond before
// midnight already counts as the next day.
int64_t DaysSinceUnixEpoch(TDateTime value);

TDateTime Now();
// The current time as a UTC wall-clock reading (what stored time stamps hold).
TDateTime NowUtc();
TDateTime Today();

// The same date and time fields in local time (the zone is attached, not applied).
QDateTime DateTimeToQDateTime(TDateTime value);
// The date and time fields of any time specification, as a wall-clock reading.
TDateTime QDateTimeToDateTime(const QDateTime& value);

// Last-modified local time; 0 when the path does not exist or is a directory.
TDateTime FileAge(const std::string& path);

// The encoders take 16-bit fields: callers with wider integers range-check first.
// The Try forms leave the output alone when the fields are not valid.
bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& result);
// Throws lu::parse_error "invalid EncodeDate".
TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day);
// January 1 plus (DayOfYear - 1) days; the day may run outside the year.
// Throws "invalid EncodeDate" for year 0.
TDateTime EncodeDateDay(uint16_t Year, uint16_t DayOfYear);
bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& result);
// Throws lu::parse_error "invalid EncodeTime".
TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec);
// Throws lu::parse_error "invalid EncodeDateTime".
TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Min, uint16_t Sec,
                         uint16_t MSec);

void DecodeDate(TDateTime value, int32_t& Year, uint16_t& Month, uint16_t& Day);
// Negative values give the time of day on the linear scale.
void DecodeTime(TDateTime value, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec);

// 1 (Monday) .. 7 (Sunday).
uint16_t DayOfTheWeek(TDateTime value);
// 1..366.
uint16_t DayOfTheYear(TDateTime value);
// ISO 8601 week number 1..53.
uint16_t WeekOfTheYear(TDateTime value);

// Working time between two moments in working days: Monday to Friday, each
// with the working window [workStart, workEnd] (fractions of a day).
double WorkDaysBetween(TDateTime start, TDateTime end, TDateTime workStart, TDateTime workEnd);

}  // namespace DudizezAzevoz
