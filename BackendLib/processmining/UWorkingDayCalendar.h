#pragma once

#include "UDateTime.h"

namespace DudizezAzevoz {

// The application's working day: Monday to Friday from 09:00 to 17:00. Durations counted in working
// time and the day length the browser converts them with both come from here, so the two agree.
struct TWorkingDayCalendar {
  // Fractions of a day.
  double WorkdayStart = 9.0 / 24.0;
  double WorkdayEnd = 17.0 / 24.0;

  // The working day in days (1/3 for the standard day).
  constexpr double DayLength() const { return WorkdayEnd - WorkdayStart; }
  constexpr double HoursPerDay() const { return 24 * DayLength(); }
  // The working time from one moment to another, in working days.
  double WorkingTimeBetween(TDateTime from, TDateTime to) const {
    return WorkDaysBetween(from, to, WorkdayStart, WorkdayEnd);
  }
};

inline constexpr TWorkingDayCalendar ApplicationWorkingDayCalendar{};

}  // namespace DudizezAzevoz
