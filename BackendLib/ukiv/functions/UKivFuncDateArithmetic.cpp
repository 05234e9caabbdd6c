// Distances between dates, moves of dates by units, ages and same-week tests.

#include "ukiv/functions/UKivFuncDates.h"

#include "DateTokens.h"
#include "DateUtils.h"
#include "UDateTime.h"
#include "lu/exception.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The working-day count of the runtime library steps through 32-bit day indexes.
constexpr double WorkdayDays = 2.0e9;

std::string LowerUnit(TKivFunction& node) {
  std::string unit = node.FParams[0]->FEvalOut->AsString(&node);
  std::transform(unit.begin(), unit.end(), unit.begin(), DateTokens::LowerAscii);
  return unit;
}

bool IsAnyOf(const std::string& unit, std::initializer_list<const char*> names) {
  return std::any_of(names.begin(), names.end(), [&](const char* name) { return unit == name; });
}

// Evaluates every parameter in order and keeps the list contents in step; true when the result is to
// be computed: no error and no special parameter.
bool EvaluatePlainParams(TKivFunction& node, TTreeMapNodeConst at, TKivEvalFWFlags flags) {
  for (const auto& param : node.FParams) param->EvaluateAt(at, flags);
  node.CombineResultContents();
  return !node.FEvalFlags.Contains(efError) && !KivTakeSpecialCode(node);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  const int64_t q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

int64_t IsoWeekdayOfDay(int64_t dayNumber) { return dayNumber - KivMondayOf(dayNumber) + 1; }

struct TCalendarDay {
  int32_t Year = 0;
  uint16_t Month = 0;
  uint16_t Day = 0;
};

TCalendarDay CalendarDay(int64_t dayNumber) {
  TCalendarDay out;
  DecodeDate(static_cast<double>(dayNumber + UnixDateDelta), out.Year, out.Month, out.Day);
  return out;
}

// Whole years from lo to hi: the anniversary is reached when month and day are. Ages use this too,
// not the position in the year, which would make anyone born after February a year younger on their
// birthday in every year after a leap year (a plainly wrong result).
int64_t WholeYears(const TCalendarDay& lo, const TCalendarDay& hi) {
  const bool beforeAnniversary = hi.Month < lo.Month || (hi.Month == lo.Month && hi.Day < lo.Day);
  return int64_t{hi.Year} - lo.Year - (beforeAnniversary ? 1 : 0);
}

// Working days after lo up to hi, counting as the date difference always has: a span that starts on
// a weekend loses the weekend's days too.
int64_t WorkdayCount(int64_t lo, int64_t hi) {
  const int64_t days = hi - lo;
  const int64_t n = IsoWeekdayOfDay(lo);
  const int64_t o = IsoWeekdayOfDay(hi);
  int64_t rest = 2 * (days / 7);
  if (n < 6 && o >= 6) ++rest;
  const int64_t wrapped = o < n ? o + 7 : o;
  if (n <= 6) {
    if (wrapped > 6) ++rest;
    if (wrapped > 7) ++rest;
  } else if (wrapped > 7) {
    ++rest;
  }
  return days - rest;
}

// Whole seconds since 1899-12-30, halves away from zero. Days, hours and minutes are counted by
// flooring, so that before 1899-12-30 a time of day still belongs to its own calendar day.
int64_t SecondsOf(double value) { return static_cast<int64_t>(std::round(value * 86400.0)); }

// The days to add to a day of ISO weekday w (1..7) for n working days: calendar days of whole weeks
// and the rest, with the weekend skipped in the direction of the move. Adding n calendar days and
// then stepping off the weekend would move by fewer working days than asked whenever the span holds
// a weekend, and would disagree with the working-day difference. A start on a weekend counts
// from the working day next to it (Friday going forward, Monday going back); 0 from a weekend goes
// on to Monday.
double WorkdayOffset(int64_t weekday, int64_t n) {
  if (n == 0) return weekday >= 6 ? static_cast<double>(8 - weekday) : 0.0;
  const bool forward = n > 0;
  double offset = 0;
  if (weekday >= 6) {
    offset = forward ? -static_cast<double>(weekday - 5) : static_cast<double>(8 - weekday);
    weekday = forward ? 5 : 1;
  }
  // The magnitude in unsigned arithmetic, which holds that of the smallest int64 too.
  const uint64_t count = forward ? static_cast<uint64_t>(n) : uint64_t{0} - static_cast<uint64_t>(n);
  const uint64_t weeks = count / 5;
  const auto rest = static_cast<int64_t>(count % 5);
  const int64_t index = weekday - 1;
  const bool crossesWeekend = forward ? index + rest > 4 : index - rest < 0;
  const double days = 7.0 * static_cast<double>(weeks) + static_cast<double>(rest) + (crossesWeekend ? 2.0 : 0.0);
  return forward ? offset + days : offset - days;
}

}  // namespace

void TKivFunc_DateDiff::DetermineTypesImpl(const TTreeLevel* level) {
  TKivConstnessFunc::DetermineTypesImpl(level);
  if (ParamsTyped()) {
    CheckParamType(0, varString);
    CheckParamType(1, varDouble);
    CheckParamType(2, varDouble);
  }
  if (!FEvalOut) SetResult(CreateVar(varInt));
  CombineResultContents();
}

void TKivFunc_DateDiff::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !EvaluatePlainParams(*this, node, flags)) return;
  const std::string unit = LowerUnit(*this);
  const double a = FParams[1]->FEvalOut->AsDouble(this);
  const double b = FParams[2]->FEvalOut->AsDouble(this);
  if (!std::isfinite(a) || !std::isfinite(b)) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  const double lo = std::min(a, b), hi = std::max(a, b);
  // A finite day count beyond the calendar would overflow the 64-bit day arithmetic: it is refused
  // with its reason.
  int64_t loDay = 0, hiDay = 0;
  if (!KivDayNumberOf(*this, lo, loDay) || !KivDayNumberOf(*this, hi, hiDay)) return;
  const int64_t sign = a > b ? -1 : 1;
  int64_t count = 0;
  if (IsAnyOf(unit, {"y", "year"})) {
    count = WholeYears(CalendarDay(loDay), CalendarDay(hiDay));
  } else if (unit == "month") {
    const TCalendarDay l = CalendarDay(loDay), h = CalendarDay(hiDay);
    count = (12 * int64_t{h.Year} + h.Month - (h.Day < l.Day ? 1 : 0)) - (12 * int64_t{l.Year} + l.Month);
  } else if (IsAnyOf(unit, {"workday", "workdays", "wd"})) {
    count = WorkdayCount(loDay, hiDay);
  } else if (IsAnyOf(unit, {"week", "w"})) {
    count = (KivMondayOf(hiDay) - KivMondayOf(loDay)) / 7;
  } else if (IsAnyOf(unit, {"day", "d"})) {
    count = hiDay - loDay;
  } else if (IsAnyOf(unit, {"hour", "h"})) {
    count = FloorDiv(SecondsOf(hi), 3600) - FloorDiv(SecondsOf(lo), 3600);
  } else if (unit == "minute") {
    count = FloorDiv(SecondsOf(hi), 60) - FloorDiv(SecondsOf(lo), 60);
  } else if (IsAnyOf(unit, {"second", "s"})) {
    count = SecondsOf(hi) - SecondsOf(lo);
  } else {
    FParams[0]->AddError(efSpecificError, "\"" + unit +
                                              "\" is not a valid date difference specification. Use any of "
                                              "[year,month,day,workday,hour,minute,second].");
    return;
  }
  FEvalOut->SetInteger(sign * count, this);
}

void TKivFunc_WorkdayDiff::DetermineTypesImpl(const TTreeLevel* level) {
  TKivConstnessFunc::DetermineTypesImpl(level);
  if (ParamsTyped()) {
    CheckParamType(0, varString);
    CheckParamType(1, varTime);
    CheckParamType(2, varTime);
    CheckParamType(3, varDateTime);
    CheckParamType(4, varDateTime);
    if (FParams[3]->FEvalOut->Type != FParams[4]->FEvalOut->Type)
      FParams[3]->AddError(efError, "params 3 and 4 should be of the same type.");
  }
  if (!FEvalOut) SetResult(CreateVar(varDouble));
  CombineResultContents();
}

void TKivFunc_WorkdayDiff::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped()) return;
  FEvalOut->Code = 0;
  for (const auto& param : FParams) {
    param->EvaluateAt(node, flags);
    if (FEvalFlags.Contains(efError)) return;
    if (param->FEvalOut->Code < 0) {
      FEvalOut->Code = param->FEvalOut->Code;
      CombineResultContents();
      return;
    }
  }
  CombineResultContents();
  const double dayStart = FParams[1]->FEvalOut->AsTime(this);
  const double dayEnd = FParams[2]->FEvalOut->AsTime(this);
  double from = FParams[3]->FEvalOut->AsDateTime(this);
  double to = FParams[4]->FEvalOut->AsDateTime(this);
  const auto usable = [](double x) { return std::isfinite(x) && std::fabs(x) < WorkdayDays; };
  if (!usable(dayStart) || !usable(dayEnd) || !usable(from) || !usable(to) || dayStart >= dayEnd) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  double sign = 1;
  if (from > to) {
    std::swap(from, to);
    sign = -1;
  }
  if (LowerUnit(*this) != "workdaysdouble") {
    FParams[0]->AddError(efError, "Diff type unknown.");
    return;
  }
  FEvalOut->SetDouble(sign * WorkDaysBetween(from, to, dayStart, dayEnd), this);
  FEvalOut->Code = 0;
}

void TKivFunc_DateAdd::DetermineTypesImpl(const TTreeLevel* level) {
  TKivConstnessFunc::DetermineTypesImpl(level);
  if (ParamsTyped()) {
    CheckParamType(0, varString);
    CheckParamType(1, varInt);
    CheckParamType(2, varDateTime);
  }
  if (!FEvalOut) SetResult(CreateVar(varDateTime));
  CombineResultContents();
}

void TKivFunc_DateAdd::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped() || !EvaluatePlainParams(*this, node, flags)) return;
  const std::string unit = LowerUnit(*this);
  const int64_t n = FParams[1]->FEvalOut->AsInteger(this);
  const double x = FParams[2]->FEvalOut->AsDateTime(this);
  const auto units = static_cast<double>(n);
  int64_t monthFactor = 0;
  if (IsAnyOf(unit, {"y", "yyyy", "year"})) {
    monthFactor = 12;
  } else if (IsAnyOf(unit, {"q", "quarter"})) {
    monthFactor = 3;
  } else if (IsAnyOf(unit, {"m", "month"})) {
    monthFactor = 1;
  } else if (IsAnyOf(unit, {"workday", "workdays", "wd"})) {
    int64_t day = 0;
    if (KivDayNumberOf(*this, x, day)) FEvalOut->SetDateTime(x + WorkdayOffset(IsoWeekdayOfDay(day), n), this);
    return;
  } else if (IsAnyOf(unit, {"week", "w"})) {
    FEvalOut->SetDateTime(x + 7.0 * units, this);
    return;
  } else if (IsAnyOf(unit, {"day", "d"})) {
    FEvalOut->SetDateTime(x + units, this);
    return;
  } else if (IsAnyOf(unit, {"hour", "h"})) {
    FEvalOut->SetDateTime(x + units / 24.0, this);
    return;
  } else if (unit == "minute") {
    FEvalOut->SetDateTime(x + units / 1440.0, this);
    return;
  } else if (IsAnyOf(unit, {"second", "s"})) {
    FEvalOut->SetDateTime(x + units / 86400.0, this);
    return;
  } else {
    FParams[0]->AddError(efSpecificError, "\"" + unit +
                                              "\" is not a valid date addition specification. Use any of "
                                              "[year,quarter,month,week,day,workday,hour,minute,second].");
    return;
  }
  // A count whose months would not fit the 32 bits IncMonth takes, and a date outside the calendar,
  // are Error values.
  try {
    FEvalOut->SetDateTime(IncMonth(x, WholeMonths(static_cast<double>(monthFactor) * units)), this);
  } catch (const lu::parse_error& e) {
    FEvalOut->Code = KivCodeError;
    if (!HasEvalInfo()) SetEvalInfo(e.what());
  }
}

void TKivFunc_Age::DetermineTypesImpl(const TTreeLevel* level) {
  TKivConstnessFunc2Param::DetermineTypesImpl(level);
  if (ParamsTyped()) {
    CheckParamType(0, varDouble);
    CheckParamType(1, varDouble);
  }
  if (!FEvalOut) SetResult(CreateVar(varInt));
  CombineResultContents();
}

void TKivFunc_Age::EvaluateFirst() {}

void TKivFunc_Age::EvaluateNext(int32_t) {
  CombineResultContents();
  if (KivTakeSpecialCode(*this)) return;
  double x = FParams[0]->FEvalOut->AsDouble(this);
  double y = FParams[1]->FEvalOut->AsDouble(this);
  int64_t sign = 1;
  if (x > y) {
    std::swap(x, y);
    sign = -1;
  }
  int64_t birth = 0, day = 0;
  if (!KivDayNumberOf(*this, x, birth) || !KivDayNumberOf(*this, y, day)) return;
  FEvalOut->SetInteger(sign * WholeYears(CalendarDay(birth), CalendarDay(day)), this);
}

void TKivFunc_SameWeek::DetermineTypesImpl(const TTreeLevel* level) {
  TKivConstnessFunc2Param::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varBool));
  CombineResultContents();
}

void TKivFunc_SameWeek::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped()) return;
  for (const auto& param : FParams) param->EvaluateAt(node, flags);
  CombineResultContents();
  if (FEvalFlags.Contains(efError)) return;
  FEvalOut->Code = 0;
  bool same = false;
  if (FParams[0]->FEvalOut->Code >= 0 && FParams[1]->FEvalOut->Code >= 0) {
    const double a = FParams[0]->FEvalOut->AsDate(this);
    const double b = FParams[1]->FEvalOut->AsDate(this);
    const auto inCalendar = [](double x) { return std::isfinite(x) && std::fabs(x) < 1.0e11; };
    if (inCalendar(a) && inCalendar(b))
      same = KivMondayOf(DaysSinceUnixEpoch(a)) == KivMondayOf(DaysSinceUnixEpoch(b));
  }
  FEvalOut->SetBoolean(same, this);
}

}  // namespace DudizezAzevoz
