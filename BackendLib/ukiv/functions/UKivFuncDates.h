#pragma once

// The node classes of the date and time functions: the current moment and the parts of a date
// (UKivFuncDates.cpp), distances and moves between dates (UKivFuncDateArithmetic.cpp), and dates
// written and read by a format (UKivFuncDateFormat.cpp). Dates are days since 1899-12-30; calendar
// parts come from the value rounded to the millisecond, with the day number floored.

#include "UDateTime.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/functions/UKivFuncStrings.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

class TKivVar;

// The day number (days since 1970-01-01, floored) of a finite value. A value that is not a finite
// number lies outside every calendar: node's holder gets code -3 and, once, an information text.
bool KivDayNumberOf(TKivFunction& node, double value, int64_t& dayNumber);
// The Monday of the day's week, as a day number.
int64_t KivMondayOf(int64_t dayNumber);

// The moment that the application treats as "now": its override item's, with the expression
// depending on that item; the machine clock when there is no application or it has no moment yet.
class TKivFunc_Now : public TKivNoParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Now)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  virtual void Store(double moment);
};

class TKivFunc_Today : public TKivFunc_Now {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Today)
  using TKivFunc_Now::TKivFunc_Now;
  TKivConstness Constness() const override { return mcAlways; }
  void DetermineTypesImpl(const TTreeLevel* level) override;

 protected:
  void Store(double moment) override;
};

// The machine's local wall clock, read at every evaluation.
class TKivFunc_RealNow : public TKivNoParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RealNow)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_RealToday : public TKivNoParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RealToday)
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The creation stamp of the expression's first table; without a table the error "No table found.".
class TKivFunc_DateTimeActiveDatasource : public TKivNoParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DateTimeActiveDatasource)
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// A part of parameter 1's date, element by element; a value outside the calendar gives Error.
class TKivDatePartFunc : public TKivTextMapFunc {
 public:
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  TKivVarType ResultType() const override { return varInt; }
  void Compute(const TKivVar& value) override;
  // The part of the date with the day number; the default fails as an abstract call.
  virtual void ComputeDay(int64_t dayNumber);
};

class TKivFunc_WeekOf : public TKivDatePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_WeekOf)
  using TKivDatePartFunc::TKivDatePartFunc;

 protected:
  void ComputeDay(int64_t dayNumber) override;
};

class TKivFunc_DayOfTheWeek : public TKivDatePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DayOfTheWeek)
  using TKivDatePartFunc::TKivDatePartFunc;

 protected:
  void ComputeDay(int64_t dayNumber) override;
};

// 1 = Sunday ... 7 = Saturday.
class TKivFunc_DayOfWeek : public TKivDatePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DayOfWeek)
  using TKivDatePartFunc::TKivDatePartFunc;

 protected:
  void ComputeDay(int64_t dayNumber) override;
};

class TKivFunc_DayOfYear : public TKivDatePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DayOfYear)
  using TKivDatePartFunc::TKivDatePartFunc;

 protected:
  void ComputeDay(int64_t dayNumber) override;
};

class TKivFunc_DayOfMonth : public TKivDatePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DayOfMonth)
  using TKivDatePartFunc::TKivDatePartFunc;

 protected:
  void ComputeDay(int64_t dayNumber) override;
};

class TKivFunc_MonthOf : public TKivDatePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_MonthOf)
  using TKivDatePartFunc::TKivDatePartFunc;

 protected:
  void ComputeDay(int64_t dayNumber) override;
};

class TKivFunc_QuarterOf : public TKivDatePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_QuarterOf)
  using TKivDatePartFunc::TKivDatePartFunc;

 protected:
  void ComputeDay(int64_t dayNumber) override;
};

// Names in the language of the expression's format settings.
class TKivFunc_DayName : public TKivDatePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DayName)
  using TKivDatePartFunc::TKivDatePartFunc;

 protected:
  TKivVarType ResultType() const override { return varString; }
  void ComputeDay(int64_t dayNumber) override;
};

class TKivFunc_MonthOfName : public TKivDatePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_MonthOfName)
  using TKivDatePartFunc::TKivDatePartFunc;

 protected:
  TKivVarType ResultType() const override { return varString; }
  void ComputeDay(int64_t dayNumber) override;
};

// The parts of the time of day of parameter 1's time.
class TKivTimePartFunc : public TKivTextMapFunc {
 public:
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  TKivVarType ResultType() const override { return varInt; }
  void Compute(const TKivVar& value) override;
  virtual int64_t Part(uint16_t hour, uint16_t minute, uint16_t second) const = 0;
};

class TKivFunc_HourOf : public TKivTimePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_HourOf)
  using TKivTimePartFunc::TKivTimePartFunc;

 protected:
  int64_t Part(uint16_t hour, uint16_t, uint16_t) const override { return hour; }
};

class TKivFunc_MinuteOf : public TKivTimePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_MinuteOf)
  using TKivTimePartFunc::TKivTimePartFunc;

 protected:
  int64_t Part(uint16_t, uint16_t minute, uint16_t) const override { return minute; }
};

class TKivFunc_SecondOf : public TKivTimePartFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_SecondOf)
  using TKivTimePartFunc::TKivTimePartFunc;

 protected:
  int64_t Part(uint16_t, uint16_t, uint16_t second) const override { return second; }
};

// The calendar year, or with a true second parameter the ISO 8601 week-based year.
class TKivFunc_YearOf : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_YearOf)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Seconds since 1970-01-01 as a date-time, without rounding.
class TKivFunc_DateFromUnixTimestamp : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DateFromUnixTimestamp)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  TKivVarType ResultType() const override { return varDateTime; }
  void Compute(const TKivVar& value) override;
};

// Date arithmetic; the unit texts are compared in lower case.

// Whole units between two dates, negative when the first is later.
class TKivFunc_DateDiff : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DateDiff)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Working time between two moments in working days of a daily window.
class TKivFunc_WorkdayDiff : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_WorkdayDiff)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// A date moved by a count of units; a result outside the calendar gives Error.
class TKivFunc_DateAdd : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_DateAdd)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Whole years from the first date to the second, the anniversary by month and day.
class TKivFunc_Age : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Age)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateFirst() override;
  void EvaluateNext(int32_t index) override;
};

// True when both dates lie in one Monday-to-Sunday week; a special value on either side is false.
class TKivFunc_SameWeek : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_SameWeek)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Formatting and parsing: the format letters are those of the runtime library.

// A bad format is an error of the expression; the result keeps its previous value then.
class TKivFunc_FormatDateTime : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_FormatDateTime)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateFirst() override {}
  void EvaluateNext(int32_t index) override;
};

// A text that does not fit the format gives Error, the first such text the node's information.
class TKivFunc_ParseDateTime : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ParseDateTime)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateFirst() override {}
  void EvaluateNext(int32_t index) override;

 protected:
  virtual TKivVarType ResultType() const { return varDateTime; }
  virtual void StoreResult(double value);
};

class TKivFunc_ParseDate : public TKivFunc_ParseDateTime {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ParseDate)
  using TKivFunc_ParseDateTime::TKivFunc_ParseDateTime;

 protected:
  TKivVarType ResultType() const override { return varDate; }
  void StoreResult(double value) override;
};

}  // namespace DudizezAzevoz
