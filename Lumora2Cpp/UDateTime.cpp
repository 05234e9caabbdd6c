/*
 * Converts between TDateTime day counts, calendar fields and QDateTime, and measures working time.
 * Decoding first rounds a value to whole milliseconds since 1970 in MillisecondsSinceUnixEpoch,
 * and the date, time and weekday functions all start from that integer, so they agree on which day
 * a value near midnight belongs to. Encoding goes the other way: the Try functions validate and
 * compute, and the throwing forms wrap them. Clock and file times enter through
 * QDateTimeToDateTime, which keeps the displayed fields and drops the zone.
 */
#include "UDateTime.h"
#include "UDateTimeClock.h"

#include "UAssert.h"
#include "lu/exception.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {
namespace {

// Julian day number of 1899-12-30.
constexpr int64_t JulianDayOfZero = UnixEpochJulianDay - UnixDateDelta;

// Integer division rounded down, where the built-in one truncates toward zero. One millisecond
// before the epoch must fall on day -1, not day 0: -1 / 86400000 is 0 with a remainder, so the
// signs differ and the result becomes -1.
int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

QDate DateOfDayNumber(int64_t z) { return QDate::fromJulianDay(z + UnixEpochJulianDay); }

TDateTime DateValue(const QDate& date) { return static_cast<double>(date.toJulianDay() - JulianDayOfZero); }

// Day index of a value, rounded down (a time of day before 1899-12-30 still belongs to its own day) and
// kept inside 32 bits.
int32_t FloorDay(double x) {
  const double t = std::floor(x);
  // Written as a negated comparison so that NaN also lands here; casting NaN to an integer would
  // be undefined.
  if (!(t > INT32_MIN)) return INT32_MIN;
  if (t > INT32_MAX) return INT32_MAX;
  return static_cast<int32_t>(t);
}

}  // namespace

// Saturating keeps every calendar function defined for any input.
int64_t MillisecondsSinceUnixEpoch(TDateTime value) {
  const double ms = std::round((value.Val() - UnixDateDelta) * MSecsPerDay);
  if (std::isnan(ms)) return 0;
  // Slightly below the largest int64_t (about 9.22e18), so the casts below stay in range;
  // infinities end up at these limits too.
  constexpr double Limit = 9.2e18;
  if (ms >= Limit) return static_cast<int64_t>(Limit);
  if (ms <= -Limit) return -static_cast<int64_t>(Limit);
  return static_cast<int64_t>(ms);
}

int64_t DaysSinceUnixEpoch(TDateTime value) { return FloorDiv(MillisecondsSinceUnixEpoch(value), MSecsPerDay); }

TDateTime Now() { return QDateTimeToDateTime(QDateTime::currentDateTime()); }

int64_t NowMSecsSinceEpoch() { return QDateTime::currentMSecsSinceEpoch(); }

TDateTime LocalDateTimeAt(int64_t msecsSinceEpoch) {
  return QDateTimeToDateTime(QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::LocalTime));
}

TDateTime NowUtc() { return QDateTimeToDateTime(QDateTime::currentDateTimeUtc()); }

// startOfDay gives the first moment that exists on the day, so in a zone that skips midnight today
// the result has a fraction.
TDateTime Today() { return QDateTimeToDateTime(QDate::currentDate().startOfDay()); }

QDateTime DateTimeToQDateTime(TDateTime value) {
  QDateTime result(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
  result.setMSecsSinceEpoch(MillisecondsSinceUnixEpoch(value));
  // Changing the specification keeps the date and time fields and reinterprets them as local;
  // toLocalTime would shift them by the zone offset.
  result.setTimeSpec(Qt::LocalTime);
  return result;
}

TDateTime QDateTimeToDateTime(const QDateTime& value) {
  QDateTime utc = value;
  // Relabelling the copy as UTC makes toMSecsSinceEpoch count the displayed fields themselves:
  // 18:00 local stays 18:00, whatever the offset.
  utc.setTimeSpec(Qt::UTC);
  return static_cast<double>(utc.toMSecsSinceEpoch()) / MSecsPerDay + UnixDateDelta;
}

TDateTime FileAge(const std::string& path) {
  const QFileInfo info(QString::fromStdString(path));
  if (!info.exists() || info.isDir()) return 0.0;
  return QDateTimeToDateTime(info.lastModified());
}

// The day value is computed from the Julian day, not through a local
// QDateTime, so a zone whose midnight is skipped still gives a whole day.
bool TryEncodeDate(uint16_t Year, uint16_t Month, uint16_t Day, TDateTime& result) {
  const QDate date(Year, Month, Day);
  if (!date.isValid()) return false;
  result = DateValue(date);
  return true;
}

TDateTime EncodeDate(uint16_t Year, uint16_t Month, uint16_t Day) {
  TDateTime result;
  if (!TryEncodeDate(Year, Month, Day, result)) throw lu::parse_error("invalid EncodeDate");
  return result;
}

TDateTime EncodeDateDay(uint16_t Year, uint16_t DayOfYear) {
  TDateTime result;
  if (!TryEncodeDate(Year, 1, 1, result)) throw lu::parse_error("invalid EncodeDate");
  // Only January 1 is validated. Day 366 of 2023 gives 2024-01-01, and day 0 gives December 31 of
  // the year before.
  return result + (static_cast<double>(DayOfYear) - 1);
}

bool TryEncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec, TDateTime& result) {
  if (Hour > 23 || Min > 59 || Sec > 59 || MSec > 999) return false;
  const int64_t ms = ((Hour * 60 + Min) * 60 + Sec) * int64_t{1000} + MSec;
  result = static_cast<double>(ms) / MSecsPerDay;
  return true;
}

TDateTime EncodeTime(uint16_t Hour, uint16_t Min, uint16_t Sec, uint16_t MSec) {
  TDateTime result;
  if (!TryEncodeTime(Hour, Min, Sec, MSec, result)) throw lu::parse_error("invalid EncodeTime");
  return result;
}

TDateTime EncodeDateTime(uint16_t Year, uint16_t Month, uint16_t Day, uint16_t Hour, uint16_t Min, uint16_t Sec,
                         uint16_t MSec) {
  TDateTime date, time;
  if (!TryEncodeDate(Year, Month, Day, date) || !TryEncodeTime(Hour, Min, Sec, MSec, time))
    throw lu::parse_error("invalid EncodeDateTime");
  return date + time;
}

// Civil date from the day number (proleptic Gregorian, eras of 400 years).
void DecodeDate(TDateTime value, int32_t& Year, uint16_t& Month, uint16_t& Day) {
  // Shifts the count to start at 0000-03-01. With years that begin in March, the leap day comes
  // last and needs no special case. 1970-01-01 gives z = 719468, era 4, doe 135080, yoe 369, doy
  // 306 and mp 10, which is day 1 of month 1.
  const int64_t z = DaysSinceUnixEpoch(value) + 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  Day = static_cast<uint16_t>(doy - (153 * mp + 2) / 5 + 1);
  Month = static_cast<uint16_t>(mp < 10 ? mp + 3 : mp - 9);
  // January and February belong to the March-based year that began before them, hence the extra 1:
  // 369 + 1600 + 1 = 1970.
  Year = static_cast<int32_t>(yoe + 400 * era + (Month <= 2 ? 1 : 0));
}

void DecodeTime(TDateTime value, uint16_t& Hour, uint16_t& Min, uint16_t& Sec, uint16_t& MSec) {
  int64_t r = MillisecondsSinceUnixEpoch(value) % MSecsPerDay;
  // The remainder takes the sign of the dividend. For -0.25 it is -21600000, and adding a day
  // gives 64800000, which is 18:00.
  if (r < 0) r += MSecsPerDay;
  MSec = static_cast<uint16_t>(r % 1000);
  Sec = static_cast<uint16_t>((r / 1000) % 60);
  Min = static_cast<uint16_t>((r / 60000) % 60);
  Hour = static_cast<uint16_t>(r / 3600000);
}

uint16_t DayOfTheWeek(TDateTime value) {
  const int64_t z = DaysSinceUnixEpoch(value);
  // 1970-01-01 was a Thursday.
  const int64_t w = z >= -4 ? (z + 4) % 7 : ((z + 5) % 7) + 6;
  return static_cast<uint16_t>(w == 0 ? 7 : w);
}

uint16_t DayOfTheYear(TDateTime value) {
  return static_cast<uint16_t>(DateOfDayNumber(DaysSinceUnixEpoch(value)).dayOfYear());
}

uint16_t WeekOfTheYear(TDateTime value) {
  // The week may belong to a neighbouring year: early January can give 52 or 53, late December 1.
  return static_cast<uint16_t>(DateOfDayNumber(DaysSinceUnixEpoch(value)).weekNumber());
}

// Adds the clipped parts of the first and last day to the count of whole working days strictly
// between them. Needs workStart < workEnd, since their difference is the divisor.
double WorkDaysBetween(TDateTime start, TDateTime end, TDateTime workStart, TDateTime workEnd) {
  const double s = start, e = end, a = workStart, b = workEnd;
  auto timeOfDay = [](double x) { return x - std::floor(x); };
  auto isWorkDay = [](int32_t day) { return DayOfTheWeek(static_cast<double>(day)) <= 5; };
  const bool sameDay = std::floor(s) == std::floor(e);

  double f = 0;
  if (isWorkDay(FloorDay(s))) {
    const double firstEnd = sameDay ? timeOfDay(e) : b;
    // Clips to the window: with 9:00 to 17:00, a start at 13:00 leaves 4 of 8 hours, so 0.5. A
    // start after the window gives 0, not a negative share.
    f = std::max(std::min(firstEnd, b) - std::max(timeOfDay(s), a), 0.0) / (b - a);
  }
  if (sameDay) return f;
  if (isWorkDay(FloorDay(e))) f += std::max(std::min(timeOfDay(e), b) - a, 0.0) / (b - a);

  const int64_t d1 = FloorDay(s + 1);
  const int64_t i1 = DayOfTheWeek(static_cast<double>(d1)) - 1;
  const int64_t dE = FloorDay(e);
  const int64_t iE = DayOfTheWeek(static_cast<double>(dE)) - 1;
  // The Monday of the week holding the day after the start; EndWorkDay is the Monday after the
  // week of the end. Their distance is therefore a whole number of weeks.
  const int64_t StartWorkDay = d1 - i1;
  const int64_t EndWorkDay = dE + 7 - iE;
  LU_ASSERT_AT((EndWorkDay - StartWorkDay) % 7 == 0, 322, "");
  const int64_t weeks = (EndWorkDay - StartWorkDay) / 7;
  // Takes five days per week, then removes the working days before d1 and those from dE onward.
  // From a Friday to the next Tuesday, d1 is a Saturday (i1 = 5) and iE is 1: 5 * 2 - 5 - 4 = 1,
  // the Monday between.
  return static_cast<double>(5 * weeks - std::min<int64_t>(i1, 5) - std::max<int64_t>(5 - iE, 0)) + f;
}

}  // namespace DudizezAzevoz
