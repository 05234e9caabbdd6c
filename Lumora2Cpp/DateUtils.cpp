#include "DateUtils.h"

#include <QDate>

namespace DudizezAzevoz {

// Works on the date fields as a zone-free reading, so a month step that lands
// in a daylight-saving gap of the local zone keeps its time of day.
TDateTime IncMonth(TDateTime value, int32_t months) {
  const int64_t ms = MillisecondsSinceUnixEpoch(value);
  const int64_t day = DaysSinceUnixEpoch(value);
  const QDate date = QDate::fromJulianDay(day + UnixEpochJulianDay).addMonths(months);
  const int64_t newDay = date.toJulianDay() - UnixEpochJulianDay;
  return static_cast<double>(newDay * MSecsPerDay + (ms - day * MSecsPerDay)) / MSecsPerDay + UnixDateDelta;
}

}  // namespace DudizezAzevoz
