#include "ukiv/functions/UKivFuncAggregates.h"

#include "ukiv/UKivFunctions.h"

#include <cmath>
#include <string>

namespace DudizezAzevoz {

namespace {

std::string RegisteredName(std::string_view className) {
  return KivFunctionName(KivFunctionIndexOfClass(className));
}

}  // namespace

bool IsEmptyNodeElement(const TKivVar& element, TKivExpression* node) {
  if (element.Type != varScope || element.Code < 0) return false;
  const TTreeMapNodeConst n = element.AsScope(node);
  if (n.TreeLevel == nullptr || n.NodeIndex < 0) return false;
  const auto index = static_cast<uint64_t>(n.NodeIndex);
  // A node outside the level's arrays has nothing to count; IsEmptyNode would read past them.
  if (index >= n.TreeLevel->NChildCount.size() && index >= n.TreeLevel->NLeafCount.size()) return false;
  return n.TreeLevel->IsEmptyNode(n.NodeIndex);
}

void TKivFunc_LoopBase::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc::Construct(parent, slices, operatorSyntax);
  if (FConstructedHolder != varNone) SetResult(CreateVar(FConstructedHolder));
}

TKivVarType TKivFunc_LoopBase::ListType() const {
  if (FParams.empty() || !FParams[0] || !FParams[0]->FEvalOut) return varNone;
  return FParams[0]->FEvalOut->Type;
}

bool TKivPerNodeCache::CacheHolds(const TKivFunction& self, TTreeMapNodeConst node, TKivEvalFWFlags flags) const {
  return !flags.Contains(ffLoopReset) && self.FCachedResult && self.FEvalOut && self.FOwner != nullptr &&
         FLastRun == self.FOwner->FEvaluationRun && node == FLastNode && !self.FUsesUserVariable &&
         self.FCachedResult->Type == self.FEvalOut->Type;
}

void TKivPerNodeCache::ForgetNode(TKivFunction& self) {
  FLastNode = NullNode;
  FLastRun = 0;
  self.FCachedResult.reset();
}

void TKivPerNodeCache::StartNode(const TKivFunction& self, TTreeMapNodeConst node) {
  FLastNode = node;
  FLastRun = self.FOwner != nullptr ? self.FOwner->FEvaluationRun : 0;
}

void TKivPerNodeCache::KeepResult(TKivFunction& self) {
  if (self.FCachedResult && self.FCachedResult->Type != self.FEvalOut->Type) self.FCachedResult.reset();
  self.CachedResult()->Assign(*self.FEvalOut, nullptr);
}

void TKivFunc_LoopBase::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = rcScalar;
  ForgetNode(*this);
}

void TKivFunc_LoopBase::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  if (CacheHolds(*this, node, flags)) {
    FEvalOut->Assign(*FCachedResult, this);
    return;
  }
  StartNode(*this, node);
  for (size_t i = 1; i < FParams.size(); ++i) FParams[i]->EvaluateAt(node, flags);
  // A code left by the previous node (an error, an empty result) must not outlive it.
  FEvalOut->Code = 0;
  FCount = 0;
  LoopInit();
  TKivExpression& list = *FParams[0];
  FCursor.Restart();
  while (FCursor.Next(*this, list, node, flags)) {
    const TKivVar& element = *list.FEvalOut;
    if (SkipsElement(element)) continue;
    LoopEval(element);
    ++FCount;
  }
  LoopDone();
  if (FEvalFlags.Contains(efError)) FEvalOut->Code = KivCodeError;
  KeepResult(*this);
}

void TKivFunc_LoopBase::TakeFirst(const TKivVar& element) {
  FEvalOut->Assign(element, this);
  FEvalOut->Code = 0;
}

void TKivFunc_Sum::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_LoopBase::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  SetResult(CreateVar(ListType()));
  if (ListType() == varScope) {
    AddError(efIncompTypes, "Sum of scope.");
  } else if (ListType() == varSpecialValue) {
    AddError(efConstructError, "Cannot determine type of input value.");
  }
}

void TKivFunc_Sum::LoopInit() { FEvalOut->Clear(); }

void TKivFunc_Sum::LoopEval(const TKivVar& element) {
  if (FCount == 0) {
    TakeFirst(element);
  } else {
    FEvalOut->Plus(element, this);
  }
}

void TKivFunc_Prod::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_LoopBase::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  const TKivVarType list = ListType();
  // A list of nodes, or one of no kind, is typed as the integer 1: a first node copied into it is the
  // incompatible-types error, and without elements the 1 stands. A list of no kind keeps the integer
  // holder because the parents copy the empty product into holders of this kind: a SpecialValue
  // holder would make prod([]) empty instead of 1.
  FTypedHolder = list == varScope || list == varSpecialValue ? TKivVarType(varInt) : list;
  SetResult(CreateVar(FTypedHolder));
}

void TKivFunc_Prod::LoopEval(const TKivVar& element) {
  if (FCount == 0) {
    // A node without factors left the integer holder of the empty product in place of the typed one.
    if (FEvalOut->Type != FTypedHolder) SetResult(CreateVar(FTypedHolder));
    TakeFirst(element);
  } else {
    FEvalOut->Mult(element, this);
  }
}

void TKivFunc_Prod::LoopDone() {
  if (FCount > 0) return;
  // A text or boolean holder cannot take the integer: a parent that copies it reports incompatible
  // types, and the expression's own result reads an empty text or true as a valid value, a plainly
  // wrong result either way. The empty product of such a list stays empty instead.
  if (FTypedHolder == varString || FTypedHolder == varBool) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeNull;
    return;
  }
  // The empty product is the integer 1; the parents of number and date kinds copy it into their own.
  SetResult(CreateVar(varInt));
  FEvalOut->SetInteger(1, this);
  FEvalOut->Code = 0;
}

void TKivFunc_Average::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_LoopBase::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  if (ListType() == varScope) {
    SetResult(CreateVar(varDouble));
    AddError(efIncompTypes, "Mean is not defined on scopes.");
    return;
  }
  DetermineCommonType(0, varDouble);
}

void TKivFunc_Average::LoopDone() {
  if (FCount > 0) {
    FEvalOut->SetDouble(FSum / FCount, this);
  } else {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeNull;
  }
}

void TKivFunc_Variance::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_LoopBase::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  if (ResultTakesListKind()) {
    DetermineCommonType(0, varDouble);
  } else if (!FEvalOut || FEvalOut->Type != varDouble) {
    SetResult(CreateVar(varDouble));
  }
}

void TKivFunc_Variance::LoopInit() {
  FMean = 0;
  FSquaredDeviations = 0;
}

void TKivFunc_Variance::LoopEval(const TKivVar& element) {
  const double x = element.AsDouble(this);
  const double delta = x - FMean;
  FMean += delta / (FCount + 1);
  FSquaredDeviations += delta * (x - FMean);
}

void TKivFunc_Variance::LoopDone() { FEvalOut->SetDouble(FCount < MinCount() ? 0.0 : Finish(), this); }

double TKivFunc_Variance::Finish() const { return SampleVariance(); }

double TKivFunc_StandardDeviation::Finish() const { return std::sqrt(SampleVariance()); }

double TKivFunc_StandardDeviationP::Finish() const { return std::sqrt(PopulationVariance()); }

double TKivFunc_RootMeanSquare::Finish() const { return std::sqrt(FMean * FMean + PopulationVariance()); }

void TKivFunc_StandardDeviationRange::LoopDone() {
  const TKivVar& value = *FParams[1]->FEvalOut;
  if (FCount < MinCount()) {
    FEvalOut->SetDouble(0.0, this);
    return;
  }
  const double deviation = std::sqrt(SampleVariance());
  // Without spread no number of deviations says anything: empty, as a correlation without spread.
  // The formula would divide by zero, and an empty or error value would become a plain number (a
  // plainly wrong result).
  if (deviation == 0 || value.Code < 0) {
    FEvalOut->Clear();
    FEvalOut->Code = value.Code < 0 ? value.Code : KivCodeNull;
    return;
  }
  FEvalOut->SetDouble((value.AsDouble(this) - FMean) / deviation, this);
}

void TKivFunc_ListMax::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_LoopBase::DetermineTypesImpl(level);
  if (!ParamsTyped()) return;
  SetResult(CreateVar(ListType()));
  if (ListType() == varScope)
    AddError(efIncompTypes,
             NodeClassName() == TKivFunc_ListMin::ClassName ? "Listmin of scopes is not defined."
                                                             : "Listmax of scopes is not defined.");
}

void TKivFunc_ListMax::LoopEval(const TKivVar& element) {
  if (FCount == 0) {
    TakeFirst(element);
  } else {
    Fold(element);
  }
}

void TKivFunc_ListMax::LoopDone() {
  if (FCount > 0) return;
  FEvalOut->Clear();
  FEvalOut->Code = KivCodeNull;
}

void TKivFunc_Count::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunc_LoopBase::DetermineTypesImpl(level);
  if (!ParamsTyped() || ListType() != varBool) return;
  const std::string text = "'" + FunctionName() + "' counts all elements in a list, irregardless of their values. '" +
                           RegisteredName(TKivFunc_CountTrue::ClassName) +
                           "' can be used to count only the True values, Or '" + RegisteredName("TKivFunc_Filter") +
                           "' can be used to remove elements before counting.";
  // Types are determined again after optimizing and at every level; the message stands once.
  for (const TKivNodeMessage& info : FInfos) {
    if (info.Text == text) return;
  }
  AddInfo(text);
}

void TKivFunc_Count::LoopInit() {
  FCountSpecial = true;
  if (FParams.size() < 2) return;
  const TKivVar& countSpecial = *FParams[1]->FEvalOut;
  if (countSpecial.Code >= 0) FCountSpecial = countSpecial.AsBoolean(this);
}

bool TKivFunc_Count::SkipsElement(const TKivVar& element) const {
  if (ListType() == varScope) return element.Code < 0 || IsEmptyNodeElement(element, nullptr);
  return element.Code < 0 && !FCountSpecial;
}

void TKivFunc_CountTrue::LoopEval(const TKivVar& element) {
  if (element.AsBoolean(this)) ++FTrueCount;
}

void TKivFunc_CountEmpty::LoopEval(const TKivVar& element) {
  if (IsEmptyNodeElement(element, this)) ++FEmptyCount;
}

}  // namespace DudizezAzevoz
