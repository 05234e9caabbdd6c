#include "ukiv/functions/UKivFuncListConversions.h"

#include "json/UJSONBuilder.h"
#include "json/UJSONRoutines.h"
#include "json/UParseJson.h"
#include "text/UStringRoutines.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// A conversion without an index can only give a list.
void RefuseScalarPosition(TKivFunction& node, const TKivExpression* parent, bool hasIndex) {
  if (!hasIndex) node.RefuseListForScalarParent(parent);
}

bool AllParamsPresent(const TKivFunction& node) {
  return std::all_of(node.FParams.begin(), node.FParams.end(), [](const auto& param) { return param != nullptr; });
}

// Checks the given parameters against types and creates the text result holder.
void TypeTextConversion(TKivFunction& node, std::initializer_list<TKivVarType> types) {
  int32_t index = 0;
  for (const TKivVarType type : types) {
    const TKivExpression* param = node.ParamAt(static_cast<size_t>(index));
    if (param != nullptr && param->FEvalOut) node.CheckParamType(index, type);
    ++index;
  }
  if (!node.FEvalOut) node.SetResult(CreateVar(varString));
}

bool IsList(const TKivExpression& param) { return param.FResultContent != rcScalar; }

// Walks list from the pass that flags start (a scalar is one element) until it ends or node is in error;
// take receives the standard text of every element that is neither empty nor special.
template <class Take>
void ForEachText(TKivFunction& node, TKivExpression& list, TTreeMapNodeConst at, TKivEvalFWFlags flags, Take&& take) {
  TKivEvalFWFlags pass = flags;
  do {
    list.EvaluateAt(at, pass);
    pass.Exclude(ffLoopReset);
    if (node.FEvalFlags.Contains(efError) || list.FResultContent == rcEmpty) return;
    if (list.FEvalOut->Code >= 0) take(TKivVar::ToStringChecked(*list.FEvalOut, &node));
  } while (list.FResultContent == rcElement && !node.FEvalFlags.Contains(efError));
}

// The first special code among the parameters from first on; a list parameter is left out by the
// caller, its codes being those of its elements.
int32_t SpecialCodeFrom(const TKivFunction& node, size_t first) {
  for (size_t i = first; i < node.FParams.size(); ++i) {
    if (node.FParams[i]->FEvalOut->Code < 0) return node.FParams[i]->FEvalOut->Code;
  }
  return 0;
}

// An error below the node, which stops its walk, leaves no stale value: the result is the error.
void EndInError(TKivFunction& node, bool oneValue) {
  node.FEvalOut->Clear();
  node.FEvalOut->Code = KivCodeError;
  if (!oneValue) node.FResultContent = rcEmpty;
}

void AppendAll(std::vector<std::string>& to, std::vector<std::string>&& from) {
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
}

}  // namespace

void TKivTextParts::Restart() {
  FTexts.clear();
  FReadPosition = 0;
}

void TKivTextParts::HandOutNext(TKivExpression& node) {
  node.FEvalOut->Code = 0;
  if (FReadPosition >= FTexts.size()) {
    node.FEvalOut->SetString(std::string(), &node);
    node.FResultContent = rcEmpty;
    return;
  }
  node.FEvalOut->SetString(FTexts[FReadPosition], &node);
  ++FReadPosition;
  node.FResultContent = FReadPosition == FTexts.size() ? rcLast : rcElement;
}

void TKivTextParts::HandOutAt(TKivExpression& node, int64_t index) const {
  if (index < 0 || static_cast<size_t>(index) >= FTexts.size()) {
    node.FEvalOut->Clear();
    node.FEvalOut->Code = KivCodeNull;
    return;
  }
  node.FEvalOut->SetString(FTexts[static_cast<size_t>(index)], &node);
  node.FEvalOut->Code = 0;
}

void TKivTextParts::HandOut(TKivExpression& node, bool oneValue, int64_t index, int32_t specialCode) {
  if (oneValue) {
    HandOutAt(node, index);
  } else {
    HandOutNext(node);
  }
  if (specialCode < 0) node.FEvalOut->Code = specialCode;
}

void TKivFunc_Split::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc::Construct(parent, slices, operatorSyntax);
  FHasIndex = slices.size() == 3;
  RefuseScalarPosition(*this, parent, FHasIndex);
}

void TKivFunc_Split::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  TypeTextConversion(*this, {varString, varString, varInt});
  FListInput = !FParams.empty() && FParams[0] && IsList(*FParams[0]);
  FResultContent = FHasIndex && !FListInput ? rcScalar : rcElement;
}

void TKivFunc_Split::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() < 2 || !FEvalOut || !AllParamsPresent(*this)) return;
  const bool oneValue = FHasIndex && !FListInput;
  for (size_t i = 1; i < FParams.size(); ++i) FParams[i]->EvaluateAt(node, flags);
  if (FEvalFlags.Contains(efError)) return EndInError(*this, oneValue);
  const std::string separator = FParams[1]->FEvalOut->AsString(this);
  const int64_t index = FHasIndex ? FParams[2]->FEvalOut->AsInteger(this) : 0;
  // One text is split at every evaluation: it may differ per record without a loop reset.
  if (flags.Contains(ffLoopReset) || oneValue) CollectParts(node, flags, separator, index);
  if (FEvalFlags.Contains(efError)) return EndInError(*this, oneValue);
  FParts.HandOut(*this, oneValue, index, SpecialCodeFrom(*this, FListInput ? 1 : 0));
}

void TKivFunc_Split::CollectParts(TTreeMapNodeConst node, TKivEvalFWFlags flags, const std::string& separator,
                                  int64_t index) {
  FParts.Restart();
  ForEachText(*this, *FParams[0], node, flags, [&](const std::string& text) {
    std::vector<std::string> parts = SplitString(text, separator);
    if (!FHasIndex || !FListInput) {
      AppendAll(FParts.FTexts, std::move(parts));
    } else if (index >= 0 && static_cast<size_t>(index) < parts.size()) {
      // A text with fewer parts contributes nothing.
      FParts.FTexts.push_back(std::move(parts[static_cast<size_t>(index)]));
    }
  });
}

void TKivFunc_JSONToList::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc::Construct(parent, slices, operatorSyntax);
  FHasIndex = slices.size() == 2;
  RefuseScalarPosition(*this, parent, FHasIndex);
}

void TKivFunc_JSONToList::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  TypeTextConversion(*this, {varString, varInt});
  if (FHasIndex && !FParams.empty() && FParams[0] && IsList(*FParams[0]))
    AddError(efConstructError, FunctionName() + " does not accept list as first argument when using index.");
  FResultContent = FHasIndex ? rcScalar : rcElement;
}

void TKivFunc_JSONToList::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty() || !FEvalOut || !AllParamsPresent(*this)) return;
  int64_t index = 0;
  if (FHasIndex) {
    FParams[1]->EvaluateAt(node, flags);
    index = FParams[1]->FEvalOut->AsInteger(this);
  }
  // With an index the text is one value, read again at every evaluation.
  if (!FEvalFlags.Contains(efError) && (flags.Contains(ffLoopReset) || FHasIndex)) CollectElements(node, flags);
  // The indexed form stays one value: its error is the value's code.
  if (FEvalFlags.Contains(efError)) return EndInError(*this, FHasIndex);
  FParts.HandOut(*this, FHasIndex, index, SpecialCodeFrom(*this, IsList(*FParams[0]) ? 1 : 0));
}

void TKivFunc_JSONToList::CollectElements(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FParts.Restart();
  ForEachText(*this, *FParams[0], node, flags, [this](const std::string& text) {
    try {
      AppendAll(FParts.FTexts, ParseJSONStringArray(text));
    } catch (const JsonError&) {
      // Also a number beyond the 64-bit integers, which has no text of its own.
      AddError(efSpecificError, "Invalid json: " + text);
    }
  });
}

void TKivFunc_ListToJSON::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (!FEvalOut) SetResult(CreateVar(varString));
  FResultContent = rcScalar;
}

void TKivFunc_ListToJSON::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty() || !FParams[0] || !FEvalOut) return;
  TJSONArray array;
  // A consumer starts its own pass, so that every evaluation writes the list from its first element.
  TKivEvalFWFlags pass = flags;
  pass.Include(ffLoopReset);
  ForEachText(*this, *FParams[0], node, pass, [&array](const std::string& text) { array.Add(text); });
  if (FEvalFlags.Contains(efError)) return EndInError(*this, true);
  std::string json = array.GetJSON();
  FEvalOut->SetStringMove(json, this);
  FEvalOut->Code = 0;
}

}  // namespace DudizezAzevoz
