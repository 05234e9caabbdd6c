// Casts, the composing forms of date, time and duration, and datatype.

#include "SysUtils.h"
#include "UDateTime.h"
#include "ukiv/UKiv.h"
#include "ukiv/functions/UKivFuncBasic.h"

#include <algorithm>
#include <array>
#include <string>

namespace DudizezAzevoz {

namespace {

// The largest year the date type holds.
constexpr int64_t MaxEncodableYear = 9999;

// The sum of the parameters' values times their factors, read as doubles; a failed read is reported on
// node. A special part is not read: the engine gives the result its code.
double SumOfParts(TKivFunction& node, const double* factors) {
  double sum = 0;
  for (size_t i = 0; i < node.FParams.size(); ++i) {
    const TKivVar& part = *node.FParams[i]->FEvalOut;
    if (part.Code >= 0) sum += part.AsDouble(&node) * factors[i];
  }
  return sum;
}

void EvaluateAll(TKivFunction& node, TTreeMapNodeConst at, TKivEvalFWFlags flags) {
  for (const auto& param : node.FParams) param->EvaluateAt(at, flags);
}

constexpr std::array<double, 4> TimeFactors = {1.0 / 24, 1.0 / 1440, 1.0 / 86400, 1.0 / 86400000};
constexpr std::array<double, 5> DurationFactors = {1.0, 1.0 / 24, 1.0 / 1440, 1.0 / 86400, 1.0 / 86400000};

}  // namespace

void TKivFuncCast::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateResultVar());
  CombineResultContents();
}

void TKivFuncCast::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  FParams[0]->EvaluateAt(node, flags);
  FParams[0]->FEvalOut->CastTo(*FEvalOut, this);
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_CastDate::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFuncCast::DetermineTypesImpl(level);
  if (FParams.size() != 3) return;
  for (int32_t i = 0; i < 3; ++i) {
    if (FParams[static_cast<size_t>(i)] && FParams[static_cast<size_t>(i)]->FEvalOut) CheckParamType(i, varInt);
  }
}

void TKivFunc_CastDate::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() == 1) return TKivFuncCast::Evaluate(node, flags);
  if (FParams.size() == 2) {
    AddError(efError, "Not enough parameters.");
    return;
  }
  EvaluateAll(*this, node, flags);
  // A list part makes a list of dates, one per element: the content tells the consumer where it ends.
  CombineResultContents();
  int32_t code = 0;
  for (const auto& param : FParams) code = std::min(code, param->FEvalOut->Code);
  if (code < 0) {
    FEvalOut->Code = code;
    return;
  }
  std::array<int64_t, 3> parts{};
  for (size_t i = 0; i < 3; ++i) parts[i] = std::max<int64_t>(FParams[i]->FEvalOut->AsInteger(this), 0);
  // Range-checked before the 16-bit encoder, so that a year like 67501 is not read as 1965.
  TDateTime date = 0;
  if (parts[0] <= MaxEncodableYear && parts[1] <= 12 && parts[2] <= 31 &&
      TryEncodeDate(static_cast<uint16_t>(parts[0]), static_cast<uint16_t>(parts[1]), static_cast<uint16_t>(parts[2]),
                    date)) {
    FEvalOut->SetDate(date, this);
    // The holder keeps its code between the elements of a list: an invalid element before must not stick.
    FEvalOut->Code = 0;
    return;
  }
  if (!HasEvalInfo()) {
    std::string message = std::to_string(parts[0]);
    message += "-";
    message += std::to_string(parts[1]);
    message += "-";
    message += std::to_string(parts[2]);
    message += " is not a valid date.";
    SetEvalInfo(message);
  }
  // Error, never a plain code: any value with code 0 (the previous one, or 0 = 1899-12-30) would read
  // as a valid date to every consumer, a plainly wrong result.
  FEvalOut->Code = KivCodeError;
}

void TKivFunc_CastTime::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  if (FParams.size() == 1) {
    FParams[0]->EvaluateAt(node, flags);
    if (FParams[0]->FEvalOut->Type != varInt) {
      FParams[0]->FEvalOut->CastTo(*FEvalOut, this);
      FResultContent = FParams[0]->FResultContent;
      return;
    }
  } else {
    EvaluateAll(*this, node, flags);
  }
  // A special part before, in the same list, must not stick: the engine gives this element its own code.
  FEvalOut->Code = 0;
  FEvalOut->SetTime(SumOfParts(*this, TimeFactors.data()), this);
  CombineResultContents();
}

void TKivFunc_CastDuration::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() <= 1) return TKivFuncCast::Evaluate(node, flags);
  EvaluateAll(*this, node, flags);
  FEvalOut->Code = 0;
  FEvalOut->SetDuration(SumOfParts(*this, DurationFactors.data()), this);
  CombineResultContents();
}

void TKivFunc_CastString::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  FParams[0]->EvaluateAt(node, flags);
  const TKivVar& operand = *FParams[0]->FEvalOut;
  auto& out = static_cast<TKivVar_String&>(*FEvalOut);
  // The standard text: empty for null, the neutral word for the other codes, every kind shown. Always
  // with the default settings, so an expression's result does not change with the user's separators.
  out.Value = operand.ToStandardText(StandardFormatSettings);
  out.Code = operand.Code;
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_CastDisplayString::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  FParams[0]->EvaluateAt(node, flags);
  auto& out = static_cast<TKivVar_String&>(*FEvalOut);
  out.Value = FParams[0]->FEvalOut->DisplayText(FParams[0].get(), true);
  out.Code = 0;
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_DataType::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  const TKivVarType type = !FParams.empty() && FParams[0] && FParams[0]->FEvalOut ? FParams[0]->FEvalOut->Type
                                                                                  : TKivVarType(varSpecialValue);
  SetResult(NewStringVar(KivVarTypeName(type, false)));
}

}  // namespace DudizezAzevoz
