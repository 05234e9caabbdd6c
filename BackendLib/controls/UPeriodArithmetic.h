#pragma once

#include "UDateTime.h"
#include "controls/UPeriodState.h"

#include <cstdint>

namespace DudizezAzevoz {

// Calendar counts of the period filter's years.
bool IsLeapYear(int32_t year);
// The ISO 8601 weeks of a week-numbering year: 52 or 53.
int32_t WeeksInYear(int32_t year);
// The sub-periods of a year: 1, 4, 12, the ISO weeks, the days, or the number of last-x-days options.
// Custom ranges have none: the assertion "false" ("Not valid") is reported and 0 returned.
int32_t SubPeriodCount(int32_t granularity, int32_t year);

// The calendar year, month (1 to 12) and day of the month (1 to 31) of a date.
int32_t YearOfDate(TDateTime day);
int32_t MonthOfDate(TDateTime day);
int32_t DayOfMonthOfDate(TDateTime day);

// The first day of its month and the last day of its month.
bool IsWholeMonthRange(TDateTime begin, TDateTime end);
struct TShiftedRange {
  bool Ok = false;
  TDateTime Begin = 0;
  TDateTime End = 0;
};
// A whole-month range moved by its own length in months, to the first day and the last day of the new
// months; not ok for other ranges.
TShiftedRange ShiftWholeMonthRange(TDateTime begin, TDateTime end, bool forward);

// The best-fitting selection of the half-open range [begin, end): a day, an ISO week, a year, a
// quarter or a month of whole days, else a custom range (with a time of day, end exclusive).
TPeriodState PeriodStateFromRange(TDateTime begin, TDateTime end);

// The rounding of now to its nearest midnight that the cut-off and the last x days use.
TDateTime PeriodToday(TDateTime now);

// What the period rules read of a filter: now, its date attribute's first and last value and its
// cut-off setting. The rules change nothing.
struct TPeriodInputs {
  TDateTime Now = 0;
  bool HasDateAttribute = false;
  double MinValue = 0;
  double MaxValue = 0;
  bool CutOffAfterNow = true;
};

// The dates of the period filter's selections, computed from a state and the filter's inputs. Dates
// are whole days; a period runs from its begin to its end, both included, unless the state has a time
// of day (then its end is exclusive). Without a date attribute the data's dates are 0. Calendar values
// that cannot be encoded throw lu::parse_error "invalid EncodeDate".
class TPeriodArithmetic {
 public:
  explicit TPeriodArithmetic(const TPeriodInputs& inputs) : FInputs(inputs) {}

  const TPeriodInputs& Inputs() const { return FInputs; }
  TDateTime Now() const { return FInputs.Now; }
  TDateTime Today() const;
  TDateTime MinDate() const;
  TDateTime MaxDate() const;
  // The last day the data shows: before Today under the cut-off (custom ranges are never cut).
  TDateTime MaxShown(int32_t granularity) const;

  // The first day of a sub-period; custom ranges have none (assertion "false", 0).
  TDateTime BeginOfSub(int32_t granularity, int32_t year, int32_t sub) const;

  TDateTime PeriodBegin(const TPeriodState& state) const;
  TDateTime RawPeriodEnd(const TPeriodState& state) const;
  TDateTime CutOffEnd(const TPeriodState& state, TDateTime end) const;
  TDateTime PeriodEnd(const TPeriodState& state) const;
  // The exclusive bound of a range that ends at end: end + 1, or end itself with a time of day.
  static TDateTime ExclusiveEnd(const TPeriodState& state, TDateTime end);

  // The years and 1-based sub-periods of the data's first day and of MaxShown (weeks by their
  // week-numbering year).
  int32_t FirstYear(int32_t granularity) const;
  int32_t LastYear(int32_t granularity) const;
  int32_t FirstSub(int32_t granularity) const;
  int32_t LastSub(int32_t granularity) const;
  // The position of the state's sub-period among the data's sub-periods from the first one.
  int64_t SubIndex(const TPeriodState& state) const;
  // A year outside the data's years becomes the first year of the data.
  void ClampYear(TPeriodState& state) const;

  TDateTime CompareBegin(const TPeriodState& state) const;
  TDateTime CompareEnd(const TPeriodState& state) const;
  static bool HasComparePeriod(const TPeriodState& state);

 private:
  // A year and ISO week of a day: the week-numbering year and the week number 1..53.
  static void IsoWeek(TDateTime day, int32_t& year, int32_t& week);
  int32_t YearOf(int32_t granularity, TDateTime day) const;
  static int32_t SubOf(int32_t granularity, TDateTime day);

  TPeriodInputs FInputs;
};

// Why a state cannot be stored: its quarter, month or last-x-days option is below -1 ("Invalid
// sub-period") or its year lies after the calendar's last ("Invalid year"); empty when it can.
// Requests check their state with it before storing, so that no later date rule fails on it.
const char* PeriodStateStoreError(const TPeriodState& state);

}  // namespace DudizezAzevoz
