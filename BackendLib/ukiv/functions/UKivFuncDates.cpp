// The current moment and the parts of dates and times.

#include "ukiv/functions/UKivFuncDates.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "UDateTime.h"
#include "UThreadUtils.h"
#include "model/UModelSession.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <QLocale>
#include <QString>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

namespace DudizezAzevoz {

namespace {

// Beyond this many days from 1899-12-30 the millisecond count of a value no longer fits 64 bits and
// the calendar parts would be those of a clamped value.
constexpr double CalendarDays = 1.0e11;

constexpr int32_t FirstIsoYear = 1;
constexpr int32_t LastIsoYear = 9999;

double DateOfDayNumber(int64_t dayNumber) { return static_cast<double>(dayNumber + UnixDateDelta); }

void DecodeDay(int64_t dayNumber, int32_t& year, uint16_t& month, uint16_t& day) {
  DecodeDate(DateOfDayNumber(dayNumber), year, month, day);
}

// ISO weekday 1 (Monday) .. 7 (Sunday) of a day number; 1970-01-01 was a Thursday.
int64_t IsoWeekday(int64_t dayNumber) {
  int64_t w = (dayNumber + 4) % 7;
  if (w < 0) w += 7;
  return w == 0 ? 7 : w;
}

const std::string& LanguageOf(const TKivExpression& node) {
  const TFormatSettings* settings = node.Context();
  return (settings != nullptr ? *settings : StandardFormatSettings).LanguageOrDefault();
}

void MarkOutsideCalendar(TKivFunction& node, const std::string& text) {
  node.FEvalOut->Code = KivCodeError;
  if (!node.HasEvalInfo()) node.SetEvalInfo(text);
}

}  // namespace

bool KivDayNumberOf(TKivFunction& node, double value, int64_t& dayNumber) {
  if (std::isfinite(value) && std::fabs(value) < CalendarDays) {
    dayNumber = DaysSinceUnixEpoch(value);
    return true;
  }
  MarkOutsideCalendar(node, "The value lies outside the calendar.");
  return false;
}

int64_t KivMondayOf(int64_t dayNumber) { return dayNumber - (IsoWeekday(dayNumber) - 1); }

void TKivFunc_Now::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varDateTime));
}

void TKivFunc_Now::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) {
  FEvalOut->Code = 0;
  // Before data loading has fixed a moment (and for expressions outside an application) the clock
  // stands in, instead of initializing the item without one.
  IModelSession* context = ModelSession();
  const std::optional<double> moment =
      context != nullptr ? context->OverrideNowMoment(RegisterDependencyCallback()) : std::nullopt;
  Store(moment.has_value() ? *moment : Now().Val());
}

void TKivFunc_Now::Store(double moment) { FEvalOut->SetDateTime(moment, this); }

void TKivFunc_Today::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varDate));
}

void TKivFunc_Today::Store(double moment) { FEvalOut->SetDate(moment, this); }

void TKivFunc_RealNow::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varDateTime));
}

void TKivFunc_RealNow::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) { FEvalOut->SetDateTime(Now(), this); }

void TKivFunc_RealToday::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varDate));
}

void TKivFunc_RealToday::Evaluate(TTreeMapNodeConst, TKivEvalFWFlags) { FEvalOut->SetDate(Today(), this); }

void TKivFunc_DateTimeActiveDatasource::DetermineTypesImpl(const TTreeLevel* level) {
  TKivNoParamFunc::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varDateTime));
}

void TKivFunc_DateTimeActiveDatasource::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  TKivNoParamFunc::Evaluate(node, flags);
  if (FOwner == nullptr || FOwner->FTables.empty() || FOwner->FTables.front() == nullptr) {
    AddError(efError, "No table found.");
    FEvalOut->SetDateTime(0.0, this);
    return;
  }
  FEvalOut->SetDateTime(FOwner->FTables.front()->CreationStamp(), this);
}

void TKivDatePartFunc::Compute(const TKivVar& value) {
  int64_t dayNumber = 0;
  if (KivDayNumberOf(*this, value.AsDate(this), dayNumber)) ComputeDay(dayNumber);
}

void TKivDatePartFunc::ComputeDay(int64_t) { LU_ASSERT_MSG(false, "abstract function called"); }

void TKivFunc_WeekOf::ComputeDay(int64_t dayNumber) {
  FEvalOut->SetInteger(WeekOfTheYear(DateOfDayNumber(dayNumber)), this);
}

void TKivFunc_DayOfTheWeek::ComputeDay(int64_t dayNumber) { FEvalOut->SetInteger(IsoWeekday(dayNumber), this); }

void TKivFunc_DayOfWeek::ComputeDay(int64_t dayNumber) {
  FEvalOut->SetInteger(IsoWeekday(dayNumber) % 7 + 1, this);
}

void TKivFunc_DayOfYear::ComputeDay(int64_t dayNumber) {
  FEvalOut->SetInteger(DayOfTheYear(DateOfDayNumber(dayNumber)), this);
}

void TKivFunc_DayOfMonth::ComputeDay(int64_t dayNumber) {
  int32_t year;
  uint16_t month, day;
  DecodeDay(dayNumber, year, month, day);
  FEvalOut->SetInteger(day, this);
}

void TKivFunc_MonthOf::ComputeDay(int64_t dayNumber) {
  int32_t year;
  uint16_t month, day;
  DecodeDay(dayNumber, year, month, day);
  FEvalOut->SetInteger(month, this);
}

void TKivFunc_QuarterOf::ComputeDay(int64_t dayNumber) {
  int32_t year;
  uint16_t month, day;
  DecodeDay(dayNumber, year, month, day);
  FEvalOut->SetInteger((month - 1) / 3 + 1, this);
}

void TKivFunc_DayName::ComputeDay(int64_t dayNumber) {
  const QLocale* locale = LocaleByName(LanguageOf(*this));
  FEvalOut->SetString(locale->dayName(static_cast<int>(IsoWeekday(dayNumber)), QLocale::LongFormat).toStdString(),
                      this);
}

void TKivFunc_MonthOfName::ComputeDay(int64_t dayNumber) {
  int32_t year;
  uint16_t month, day;
  DecodeDay(dayNumber, year, month, day);
  const QLocale* locale = LocaleByName(LanguageOf(*this));
  FEvalOut->SetString(locale->monthName(month, QLocale::LongFormat).toStdString(), this);
}

void TKivTimePartFunc::Compute(const TKivVar& value) {
  const double time = value.AsTime(this);
  if (!std::isfinite(time) || std::fabs(time) >= CalendarDays) {
    MarkOutsideCalendar(*this, "The value lies outside the calendar.");
    return;
  }
  uint16_t hour, minute, second, msec;
  DecodeTime(time, hour, minute, second, msec);
  FEvalOut->SetInteger(Part(hour, minute, second), this);
}

void TKivFunc_YearOf::DetermineTypesImpl(const TTreeLevel* level) {
  TKivConstnessFunc::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varInt));
  // The calendar year is the date's: its content is the date's. The week-based year combines both.
  if (!FParams.empty() && FParams[0]) FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_YearOf::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!ParamsTyped()) return;
  FEvalOut->Code = 0;
  // A list stays in step even where an element is special.
  for (size_t i = 0; i < FParams.size(); ++i) {
    FParams[i]->EvaluateAt(node, flags);
    if (FEvalFlags.Contains(efError) || FParams[i]->FEvalOut->Code < 0) {
      if (i == 0) {
        FResultContent = FParams[0]->FResultContent;
      } else {
        CombineResultContents();
      }
      return;
    }
  }
  const bool isoYear = FParams.size() == 2 && FParams[1]->FEvalOut->AsBoolean(this);
  int64_t dayNumber = 0;
  if (!KivDayNumberOf(*this, FParams[0]->FEvalOut->AsDate(this), dayNumber)) {
    if (isoYear) {
      CombineResultContents();
    } else {
      FResultContent = FParams[0]->FResultContent;
    }
    return;
  }
  int32_t year;
  uint16_t month, day;
  if (!isoYear) {
    DecodeDay(dayNumber, year, month, day);
    FEvalOut->SetInteger(year, this);
    FResultContent = FParams[0]->FResultContent;
    return;
  }
  // The week belongs to the year of its Thursday: the Sunday before the week's Monday plus four days.
  // That is the rule "the last day of the Sunday's year lies at most three days on", without encoding
  // a date: the last day of year 0 cannot be encoded, and throwing there would fail the valid dates of
  // the first week of year 1, whose week-based year is plainly 1.
  DecodeDay(dayNumber - IsoWeekday(dayNumber) + 4, year, month, day);
  // Any other year whose last day cannot be encoded ends the evaluation as encoding it would.
  if (year < FirstIsoYear || year > LastIsoYear) throw lu::parse_error("invalid EncodeDate");
  FEvalOut->SetInteger(year, this);
  CombineResultContents();
}

void TKivFunc_DateFromUnixTimestamp::Compute(const TKivVar& value) {
  FEvalOut->SetDateTime(value.AsDouble(this) / 86400.0 + static_cast<double>(UnixDateDelta), this);
}

}  // namespace DudizezAzevoz
