// Dates written as text and read from text by a format of the runtime library.

#include "ukiv/functions/UKivFuncDates.h"

#include "DateUtils.h"
#include "SysUtils.h"
#include "UDateTime.h"
#include "lu/exception.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <cmath>
#include <string>

namespace DudizezAzevoz {

namespace {

// The third parameter's text, or the language of the expression's format settings.
std::string LanguageParam(TKivFunction& node) {
  if (node.FParams.size() == 3) return node.FParams[2]->FEvalOut->AsString(&node);
  const TFormatSettings* settings = node.Context();
  return (settings != nullptr ? *settings : StandardFormatSettings).LanguageOrDefault();
}

bool IsLastParam(const TKivFunction& node, int32_t index) {
  return static_cast<size_t>(index) + 1 == node.FParams.size();
}

}  // namespace

void TKivFunc_FormatDateTime::DetermineTypesImpl(const TTreeLevel* level) {
  TKivConstnessFunc2Param::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varString));
  CombineResultContents();
}

void TKivFunc_FormatDateTime::EvaluateNext(int32_t index) {
  // Every parameter has its value of this evaluation only after the last one.
  if (!IsLastParam(*this, index)) return;
  CombineResultContents();
  if (KivTakeSpecialCode(*this)) return;
  const double value = FParams[0]->FEvalOut->AsDateTime(this);
  int64_t dayNumber = 0;
  if (!KivDayNumberOf(*this, value, dayNumber)) return;
  const std::string& format = FParams[1]->FEvalOut->AsString(this);
  try {
    FEvalOut->SetString(FormatDateTime(value, format, LanguageParam(*this)), this);
  } catch (const lu::parse_error& e) {
    AddError(efSpecificError, e.what());
  }
}

void TKivFunc_ParseDateTime::DetermineTypesImpl(const TTreeLevel* level) {
  TKivConstnessFunc2Param::DetermineTypesImpl(level);
  SetResult(CreateVar(ResultType()));
  CombineResultContents();
}

void TKivFunc_ParseDateTime::EvaluateNext(int32_t index) {
  if (!IsLastParam(*this, index)) return;
  CombineResultContents();
  if (KivTakeSpecialCode(*this)) return;
  const std::string& text = FParams[0]->FEvalOut->AsString(this);
  const std::string& format = FParams[1]->FEvalOut->AsString(this);
  TDateTime value = 0.0;
  const bool parsed = format.empty() ? TryStrToDateTime(text, value, StandardFormatSettings)
                                     : TryScanDateTime(text, value, format, LanguageParam(*this));
  if (!parsed) {
    value = 0.0;
    FEvalOut->Code = KivCodeError;
    if (!HasEvalInfo())
      SetEvalInfo("\"" + text + "\" is not a valid date-time according to the date-time format \"" + format + "\"");
  }
  StoreResult(value);
}

void TKivFunc_ParseDateTime::StoreResult(double value) { FEvalOut->SetDateTime(value, this); }

// Rounded down, not cut towards zero: before 1899-12-30 a time of day still belongs to its own day.
void TKivFunc_ParseDate::StoreResult(double value) { FEvalOut->SetDate(std::floor(value), this); }

}  // namespace DudizezAzevoz
