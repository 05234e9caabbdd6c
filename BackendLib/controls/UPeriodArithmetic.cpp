/*
 * Converts period selections into dates, fits a selection to a date range and derives the period
 * to compare with. The free functions do month arithmetic on a running month number, which makes
 * year boundaries ordinary additions. In the class, PeriodBegin feeds RawPeriodEnd, CutOffEnd
 * trims that to give PeriodEnd, and CompareBegin and CompareEnd build on these results. A state's
 * SelectedSub counts from 0, while SubOf, FirstSub and LastSub count from 1, so code mixing them
 * must convert. Now is an input held in FInputs, so all answers of one instance refer to the same
 * moment.
 */
#include "controls/UPeriodArithmetic.h"

#include "DateUtils.h"
#include "UAssert.h"
#include "lu/exception.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

// The month must be 1 to 12, because it indexes the table unchecked.
int32_t DaysInMonth(int32_t year, int32_t month) {
  static constexpr std::array<int32_t, 12> Days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return Days[static_cast<size_t>(month - 1)];
}

// The day of the calendar fields; fields that no day has, years outside 1..9999 included, are
// "invalid EncodeDate". The encoder takes 16-bit fields, so wider numbers are checked here first.
TDateTime Encode(int64_t year, int64_t month, int64_t day) {
  // Without this check the casts below could wrap: year 65537 would become year 1. A day such as
  // 31 February passes here and is left to EncodeDate.
  if (year < 1 || year > PeriodMaxYear || month < 1 || month > 12 || day < 1 || day > 31)
    throw lu::parse_error("invalid EncodeDate");
  return EncodeDate(static_cast<uint16_t>(year), static_cast<uint16_t>(month), static_cast<uint16_t>(day));
}

// A month counted from year 0 (year * 12 + month - 1) and back.
int64_t MonthNumber(int32_t year, int32_t month) { return int64_t{year} * 12 + month - 1; }
// March 2024 is 2024 * 12 + 2 = 24290, and 24290 / 12 = 2024 with remainder 2 gives month 3 again.
TDateTime FirstOfMonthNumber(int64_t number) { return Encode(number / 12, number % 12 + 1, 1); }
TDateTime LastOfMonthNumber(int64_t number) {
  const int64_t year = number / 12;
  const int64_t month = number % 12 + 1;
  // Must come before DaysInMonth: number -1 gives year 0 and month 0, which would index outside
  // its table.
  if (year < 1 || year > PeriodMaxYear) throw lu::parse_error("invalid EncodeDate");
  return Encode(year, month, DaysInMonth(static_cast<int32_t>(year), static_cast<int32_t>(month)));
}

struct TYmd {
  int32_t Year = 0;
  int32_t Month = 0;
  int32_t Day = 0;
};

TYmd Decode(TDateTime value) {
  TYmd ymd;
  uint16_t month = 0;
  uint16_t day = 0;
  DecodeDate(value, ymd.Year, month, day);
  ymd.Month = month;
  ymd.Day = day;
  return ymd;
}

// Dates count days, so a fraction is a time of day: 45000.5 is noon.
bool HasTimeOfDay(double value) { return value != std::floor(value); }

// The flag decides how end is read: the last included day when false, an exclusive moment when
// true.
TPeriodState CustomPeriodState(TDateTime begin, TDateTime end, bool hasTimeOfDay) {
  TPeriodState state;
  state.granularity = pcgCustom;
  state.SelectedYear = 0;
  state.SelectedSub = 0;
  state.CustomBegin = begin;
  state.CustomEnd = end;
  state.HasTimeOfDay = hasTimeOfDay;
  return state;
}

int32_t LastXDays(int32_t sub) {
  LU_ASSERT_MSG(sub >= 0 && sub < static_cast<int32_t>(LastXDaysOptions.size()), "Invalid sub-period");
  return LastXDaysOptions[static_cast<size_t>(sub)];
}

}  // namespace

int32_t YearOfDate(TDateTime day) { return Decode(day).Year; }
int32_t MonthOfDate(TDateTime day) { return Decode(day).Month; }
int32_t DayOfMonthOfDate(TDateTime day) { return Decode(day).Day; }

bool IsLeapYear(int32_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

// p gives the weekday of 31 December, with 0 for Sunday. A year has 53 weeks when it ends on a
// Thursday, or when the year before ended on a Wednesday so that this one starts on a Thursday.
// For 2020, (2020 + 505 - 20 + 5) % 7 = 4, hence 53.
int32_t WeeksInYear(int32_t year) {
  const auto p = [](int64_t x) {
    const int64_t v = (x + x / 4 - x / 100 + x / 400) % 7;
    return v < 0 ? v + 7 : v;
  };
  return p(year) == 4 || p(int64_t{year} - 1) == 3 ? 53 : 52;
}

int32_t SubPeriodCount(int32_t granularity, int32_t year) {
  switch (granularity) {
    case pcgYear:
      return 1;
    case pcgQuarter:
      return 4;
    case pcgMonth:
      return 12;
    case pcgWeek:
      return WeeksInYear(year);
    case pcgDay:
      return IsLeapYear(year) ? 366 : 365;
    case pcgLastXDays:
      return static_cast<int32_t>(LastXDaysOptions.size());
    default:
      lu::ReportAssertionFailureNoThrow("false", "Not valid");
      return 0;
  }
}

bool IsWholeMonthRange(TDateTime begin, TDateTime end) {
  // A moment within a day is no whole day, so a range given with times of day is never whole months.
  if (HasTimeOfDay(begin) || HasTimeOfDay(end)) return false;
  const TYmd b = Decode(begin);
  const TYmd e = Decode(end);
  // Both ends are included days: 1 January to 31 March qualifies, 1 January to 1 April does not.
  return b.Day == 1 && e.Day == DaysInMonth(e.Year, e.Month);
}

TShiftedRange ShiftWholeMonthRange(TDateTime begin, TDateTime end, bool forward) {
  TShiftedRange result;
  if (!IsWholeMonthRange(begin, end)) return result;
  const TYmd b = Decode(begin);
  const TYmd e = Decode(end);
  const int64_t first = MonthNumber(b.Year, b.Month);
  const int64_t last = MonthNumber(e.Year, e.Month);
  const int64_t length = last - first + 1;
  // Only a length of 0 has nothing to move by; an end before the begin moves by its (negative) length.
  if (length == 0) return result;
  // January to March 2024 is 24288 to 24290, length 3. Moved back it becomes 24285 to 24287,
  // October to December 2023. The end is rebuilt from its month, so February moved forward ends on
  // 31 March.
  const int64_t step = forward ? length : -length;
  result.Begin = FirstOfMonthNumber(first + step);
  result.End = LastOfMonthNumber(last + step);
  result.Ok = true;
  return result;
}

TDateTime PeriodToday(TDateTime now) {
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t msec = 0;
  DecodeTime(now, hour, minute, second, msec);
  // Noon is the turning point: on the 10th at 09:00 this gives the 10th, at 14:00 the 11th.
  // Today() - 1, used as the last day under the cut-off, is therefore the 9th in the morning and
  // the 10th in the afternoon.
  return std::floor(now.Val()) + (hour >= 12 ? 1 : 0);
}

TPeriodState PeriodStateFromRange(TDateTime begin, TDateTime end) {
  // The report does not throw, so a reversed range continues and ends up as a custom state.
  if (begin > end) lu::ReportAssertionFailureNoThrow("Begin <= EndDate", "");
  TPeriodState state;
  // Checked before a day is subtracted, since the end of such a range is a moment and has no last
  // whole day.
  if (HasTimeOfDay(begin) || HasTimeOfDay(end)) return CustomPeriodState(begin, end, true);
  // Turns the exclusive end into the last included day: for [1 March, 1 April) it is 31 March.
  const TDateTime last = end - 1;
  const TYmd b = Decode(begin);
  const TYmd l = Decode(last);
  if (begin == last) {
    state.granularity = pcgDay;
    state.SelectedYear = b.Year;
    state.SelectedSub = DayOfTheYear(begin) - 1;
    return state;
  }
  // Six days apart and starting on a Monday, which is weekday 1.
  if (last - begin == 6 && DayOfTheWeek(begin) == 1) {
    // The Thursday of the week decides its week-numbering year.
    state.granularity = pcgWeek;
    // The week from Monday 30 December 2024 has its Thursday on 2 January 2025, so it is stored as
    // year 2025, sub-period 0.
    state.SelectedYear = Decode(begin + 3).Year;
    state.SelectedSub = WeekOfTheYear(begin) - 1;
    return state;
  }
  // Whole months count only within one calendar year, so November to January stays custom.
  if (b.Day == 1 && l.Day == DaysInMonth(l.Year, l.Month) && b.Year == l.Year) {
    const int32_t months = l.Month - b.Month + 1;
    if (months == 12) {
      state.granularity = pcgYear;
      state.SelectedYear = b.Year;
      state.SelectedSub = 0;
      return state;
    }
    if (months == 1) {
      state.granularity = pcgMonth;
      state.SelectedYear = b.Year;
      state.SelectedSub = b.Month - 1;
      return state;
    }
    // Three months form a quarter only from January, April, July or October: April to June gives
    // (4 - 1) / 3 = 1, while February to April becomes custom.
    if (months == 3 && (b.Month - 1) % 3 == 0) {
      state.granularity = pcgQuarter;
      state.SelectedYear = b.Year;
      state.SelectedSub = (b.Month - 1) / 3;
      return state;
    }
  }
  return CustomPeriodState(begin, last, false);
}

const char* PeriodStateStoreError(const TPeriodState& state) {
  // A quarter or month below -1 names a month no date encodes, and a last-x-days option below -1 lies
  // outside the options: every reader of such a state would fail. The other granularities compute a
  // date from any sub-period, so theirs is stored as the request gave it.
  const int32_t g = state.granularity;
  // A sub-period of exactly -1 passes. This test comes first, so a state that fails both reports
  // the sub-period.
  if (state.SelectedSub < -1 && (g == pcgQuarter || g == pcgMonth || g == pcgLastXDays)) return "Invalid sub-period";
  if (state.SelectedYear > PeriodMaxYear) return "Invalid year";
  return "";
}

// --- TPeriodArithmetic ---

TDateTime TPeriodArithmetic::Today() const { return PeriodToday(FInputs.Now); }

TDateTime TPeriodArithmetic::MinDate() const { return FInputs.HasDateAttribute ? std::floor(FInputs.MinValue) : 0.0; }

TDateTime TPeriodArithmetic::MaxDate() const { return FInputs.HasDateAttribute ? std::floor(FInputs.MaxValue) : 0.0; }

TDateTime TPeriodArithmetic::MaxShown(int32_t granularity) const {
  // The earlier date wins, so data that stops before the cut-off keeps its own last day.
  if (FInputs.CutOffAfterNow && granularity != pcgCustom) return std::min(Today() - 1, MaxDate().Val());
  return MaxDate();
}

TDateTime TPeriodArithmetic::BeginOfSub(int32_t granularity, int32_t year, int32_t sub) const {
  switch (granularity) {
    case pcgYear:
      return Encode(year, 1, 1);
    case pcgQuarter:
      // Widened to 64 bits so that an extreme sub-period cannot overflow and Encode rejects the
      // month instead. Sub-period 2 gives month 7.
      return Encode(year, int64_t{3} * sub + 1, 1);
    case pcgMonth:
      return Encode(year, int64_t{sub} + 1, 1);
    case pcgWeek: {
      const TDateTime january4 = Encode(year, 1, 4);
      // 4 January lies in ISO week 1 of its year, so stepping back to its Monday gives that week's
      // start. In 2025 it is a Saturday, weekday 6, which leads to 30 December 2024; each
      // sub-period adds seven days.
      return january4 - DayOfTheWeek(january4) + 1 + 7.0 * sub;
    }
    case pcgDay:
      return Encode(year, 1, 1) + static_cast<double>(sub);
    case pcgLastXDays:
      // With an option of 7 days this is Today() - 7. PeriodEnd gives Today() - 1, so exactly 7
      // days are included.
      return Today() - LastXDays(sub);
    default:
      lu::ReportAssertionFailureNoThrow("false", "");
      return 0;
  }
}

TDateTime TPeriodArithmetic::PeriodBegin(const TPeriodState& state) const {
  if (!FInputs.HasDateAttribute) return 0;
  // Tested before the granularity, so a state without a selection spans the data's dates whatever
  // else it holds.
  if (!state.AnySelected()) return MinDate();
  if (state.granularity == pcgCustom) return state.CustomBegin;
  return BeginOfSub(state.granularity, state.SelectedYear, state.SelectedSub);
}

TDateTime TPeriodArithmetic::RawPeriodEnd(const TPeriodState& state) const {
  if (!FInputs.HasDateAttribute) return 0;
  if (!state.AnySelected()) return MaxDate();
  const TDateTime begin = PeriodBegin(state);
  // The last day of the period's last month; the same day as one more period less a day, without
  // running past the calendar's last year.
  const auto lastDayAfterMonths = [begin](int32_t months) {
    const TYmd b = Decode(begin);
    return LastOfMonthNumber(MonthNumber(b.Year, b.Month) + months - 1);
  };
  switch (state.granularity) {
    case pcgYear:
      return lastDayAfterMonths(12);
    case pcgQuarter:
      return lastDayAfterMonths(3);
    case pcgMonth:
      return lastDayAfterMonths(1);
    case pcgWeek:
      return begin + 6;
    case pcgDay:
      return begin;
    case pcgLastXDays:
      // Never lies before midnight of the current date, so CutOffEnd replaces it with Today() - 1.
      return FInputs.Now;
    default:
      return state.CustomEnd;
  }
}

TDateTime TPeriodArithmetic::CutOffEnd(const TPeriodState& state, TDateTime end) const {
  const bool cut =
      state.granularity == pcgLastXDays || (FInputs.CutOffAfterNow && state.granularity != pcgCustom);
  // The test uses the calendar date, the result the rounded Today(). A period ending on the 10th
  // is cut to the 9th at 09:00 but still ends on the 10th at 14:00; one that ended on the 9th is
  // untouched.
  if (cut && end >= std::floor(FInputs.Now.Val())) return Today() - 1;
  return end;
}

TDateTime TPeriodArithmetic::PeriodEnd(const TPeriodState& state) const {
  return CutOffEnd(state, RawPeriodEnd(state));
}

// Undoes the day that PeriodStateFromRange takes off whole-day ranges.
TDateTime TPeriodArithmetic::ExclusiveEnd(const TPeriodState& state, TDateTime end) {
  return state.HasTimeOfDay ? end : TDateTime(end + 1);
}

void TPeriodArithmetic::IsoWeek(TDateTime day, int32_t& year, int32_t& week) {
  week = WeekOfTheYear(day);
  // Moves to the Thursday of the day's week, whose calendar year is the week-numbering year.
  // Tuesday 31 December 2024 moves to 2 January 2025 and yields 2025.
  year = Decode(std::floor(day.Val()) - DayOfTheWeek(day) + 4).Year;
}

int32_t TPeriodArithmetic::YearOf(int32_t granularity, TDateTime day) const {
  // The week number from SubOf is only meaningful with this year; the calendar year would pair
  // week 1 with the wrong year in late December.
  if (granularity == pcgWeek) {
    int32_t year = 0;
    int32_t week = 0;
    IsoWeek(day, year, week);
    return year;
  }
  return Decode(day).Year;
}

int32_t TPeriodArithmetic::SubOf(int32_t granularity, TDateTime day) {
  switch (granularity) {
    case pcgQuarter:
      return (Decode(day).Month - 1) / 3 + 1;
    case pcgMonth:
      return Decode(day).Month;
    case pcgWeek:
      return WeekOfTheYear(day);
    case pcgDay:
      return DayOfTheYear(day);
    default:
      return 0;
  }
}

int32_t TPeriodArithmetic::FirstYear(int32_t granularity) const {
  return FInputs.HasDateAttribute ? YearOf(granularity, MinDate()) : 0;
}

int32_t TPeriodArithmetic::LastYear(int32_t granularity) const {
  return FInputs.HasDateAttribute ? YearOf(granularity, MaxShown(granularity)) : 0;
}

int32_t TPeriodArithmetic::FirstSub(int32_t granularity) const {
  return FInputs.HasDateAttribute ? SubOf(granularity, MinDate()) : 0;
}

int32_t TPeriodArithmetic::LastSub(int32_t granularity) const {
  return FInputs.HasDateAttribute ? SubOf(granularity, MaxShown(granularity)) : 0;
}

int64_t TPeriodArithmetic::SubIndex(const TPeriodState& state) const {
  const int32_t g = state.granularity;
  const int32_t firstYear = FirstYear(g);
  if (g == pcgYear) return int64_t{state.SelectedYear} - firstYear;
  if (g == pcgLastXDays) return state.SelectedSub;
  const int32_t firstSub = FirstSub(g);
  // firstSub counts from 1 and SelectedSub from 0: with data from March, firstSub is 3 and March
  // is sub-period 2, so the index is 0.
  if (state.SelectedYear == firstYear) return int64_t{state.SelectedSub} - (firstSub - 1);
  if (state.SelectedYear < firstYear) {
    // Before the data's first sub-period: counted back from it, so negative.
    int64_t before = int64_t{firstSub} - 1;
    // With monthly data from March 2024, November 2023 gives before = 2 + 12 = 14 and the index 10
    // - 14 = -4.
    for (int32_t y = state.SelectedYear; y < firstYear; ++y) before += SubPeriodCount(g, y);
    return int64_t{state.SelectedSub} - before;
  }
  // Starts with what remains of the first year: from March, 12 - 3 + 1 = 10 months, so January of
  // the next year has index 10. The years between are added one by one because their week and day
  // counts differ.
  int64_t index = int64_t{SubPeriodCount(g, firstYear)} - firstSub + 1;
  for (int32_t y = firstYear + 1; y < state.SelectedYear; ++y) index += SubPeriodCount(g, y);
  return index + state.SelectedSub;
}

void TPeriodArithmetic::ClampYear(TPeriodState& state) const {
  if (!FInputs.HasDateAttribute) return;
  const int32_t minYear = YearOf(state.granularity, MinDate());
  // Uses MaxDate, not MaxShown, so a year hidden only by the cut-off is kept. SelectedSub is left
  // as it is.
  const int32_t maxYear = YearOf(state.granularity, MaxDate());
  if (state.SelectedYear > maxYear || state.SelectedYear < minYear) state.SelectedYear = minYear;
}

TDateTime TPeriodArithmetic::CompareBegin(const TPeriodState& state) const {
  const TDateTime begin = PeriodBegin(state);
  if (!state.AnySelected()) return begin;
  // Applies to every granularity, so a week or day moves by calendar date and not by week number.
  if (state.CompareRange == crSameOneYearBefore) return IncMonth(begin, -12);
  if (state.CompareRange != crPreviousSelectedPeriod) return begin;
  switch (state.granularity) {
    case pcgYear:
      return IncMonth(begin, -12);
    case pcgQuarter:
      return IncMonth(begin, -3);
    case pcgMonth:
      return IncMonth(begin, -1);
    case pcgWeek:
      return begin - 7;
    case pcgDay:
      return begin - 1;
    case pcgLastXDays:
      return begin - LastXDays(state.SelectedSub);
    default: {
      const TShiftedRange shifted = ShiftWholeMonthRange(state.CustomBegin, state.CustomEnd, false);
      if (shifted.Ok) return shifted.Begin;
      const TDateTime end = PeriodEnd(state);
      // Other custom ranges move by their length in days: 10 to 14 March is 5 days, so the
      // comparison begins on 5 March and CompareEnd puts its end on the 9th.
      return begin - (end - begin + 1);
    }
  }
}

TDateTime TPeriodArithmetic::CompareEnd(const TPeriodState& state) const {
  const TDateTime begin = PeriodBegin(state);
  const TDateTime end = PeriodEnd(state);
  if (!state.AnySelected()) return end;
  const int32_t g = state.granularity;
  const auto yearBefore = [&]() -> TDateTime {
    // A period reaching Today() or later compares up to its own end a year earlier, so a cut
    // period is not set against a full one.
    if (RawPeriodEnd(state) >= Today()) return IncMonth(end, -12);
    switch (g) {
      case pcgQuarter:
        return LastOfMonthNumber(MonthNumber(state.SelectedYear - 1, 3 * (state.SelectedSub + 1)));
      case pcgMonth:
        // Rebuilding the month's end respects leap years: February 2025 compares up to 29 February
        // 2024, where moving 28 February back 12 months would stop at the 28th.
        return LastOfMonthNumber(MonthNumber(state.SelectedYear - 1, state.SelectedSub + 1));
      case pcgCustom:
        return IncMonth(state.CustomEnd, -12);
      default:
        return IncMonth(end, -12);
    }
  };
  switch (state.CompareRange) {
    case crPreviousSelectedPeriod:
      // For a year, the previous period and the same period one year before are the same dates.
      if (g == pcgYear) return yearBefore();
      if (g == pcgCustom) {
        const TShiftedRange shifted = ShiftWholeMonthRange(state.CustomBegin, state.CustomEnd, false);
        return shifted.Ok ? shifted.End : TDateTime(begin - 1);
      }
      // A period cut at today compares with a period cut to the same length.
      if (FInputs.CutOffAfterNow && RawPeriodEnd(state) >= Today()) return CompareBegin(state) + (end - begin);
      // The previous period ends the day before this one begins: for June, on 31 May.
      return begin - 1;
    case crSameOneYearBefore:
      return yearBefore();
    default:
      if (g == pcgYear) return yearBefore();
      // CompareBegin returns the period's own begin for these ranges, so the comparison runs from
      // there to the current date.
      return std::floor(FInputs.Now.Val());
  }
}

// CompareBegin and CompareEnd return dates even when this is false, so their results cannot show
// that there is nothing to compare.
bool TPeriodArithmetic::HasComparePeriod(const TPeriodState& state) {
  return state.AnySelected() && state.CompareRange != crNone;
}

}  // namespace DudizezAzevoz
