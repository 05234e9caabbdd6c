#include "ukiv/functions/UKivFuncListSort.h"

#include "SysUtils.h"
#include "UTextHelpers.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivDynamicHash.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

namespace DudizezAzevoz {

namespace {

// A parameter that was typed: a node with a holder of a real kind. Parse errors leave gaps, and a
// kind of none has no type rules.
bool IsTyped(const TKivFunction& self, size_t index) {
  const TKivExpression* param = self.ParamAt(index);
  return param != nullptr && param->FEvalOut && param->FEvalOut->Type != varNone;
}

void RequireParamType(TKivFunction& self, size_t index, TKivVarType wanted) {
  if (IsTyped(self, index)) self.CheckParamType(static_cast<int32_t>(index), wanted);
}

// Calls take for every element of the list in one pass of its own, stopping at the first error of the
// consumer; returns the list's last result content (rcScalar for a single value, rcEmpty for none).
template <class F>
TKivResultContent ForEachElement(TKivFunction& self, TKivExpression& list, TTreeMapNodeConst node,
                                 TKivEvalFWFlags flags, F&& take) {
  TKivEvalFWFlags pass = flags;
  pass.Include(ffLoopReset);
  for (;;) {
    list.EvaluateAt(node, pass);
    pass.Exclude(ffLoopReset);
    if (self.FEvalFlags.Contains(efError)) return list.FResultContent;
    if (list.FResultContent != rcEmpty) take(*list.FEvalOut);
    if (list.FResultContent != rcElement) return list.FResultContent;
  }
}

// The ascending flag of an optional parameter at index; true when it is absent.
bool ReadAscending(TKivFunction& self, size_t index, TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  TKivExpression* param = self.ParamAt(index);
  if (param == nullptr) return true;
  param->EvaluateAt(node, flags);
  return param->FEvalOut->AsBoolean(&self);
}

// The elements were taken one by one with their own codes; the list's last element must not mark the
// ordered results, which the engine would otherwise do for a function that leaves special values to it.
void ForgetListCode(TKivFunction& self, size_t index) {
  TKivExpression* param = self.ParamAt(index);
  if (param != nullptr && param->FEvalOut) param->FEvalOut->Code = 0;
}

// The content of an ordered element: a single value or no value stays what the list gave, an element
// of a list says whether more follow.
TKivResultContent HandedOutContent(TKivResultContent input, bool more) {
  if (input == rcScalar || input == rcEmpty) return input;
  return more ? rcElement : rcLast;
}

// The values of the list's elements that have no special code, read into values (reused); false after
// giving the result the code Error (an error in the list) or empty (no value).
template <class T, class Read>
bool GatherValues(TKivFunction& self, TTreeMapNodeConst node, TKivEvalFWFlags flags, std::vector<T>& values,
                  Read read) {
  values.clear();
  ForEachElement(self, *self.ParamAt(0), node, flags, [&](const TKivVar& element) {
    if (element.Code >= 0) values.push_back(read(element));
  });
  if (self.FEvalFlags.Contains(efError)) {
    self.FEvalOut->Code = KivCodeError;
    return false;
  }
  if (!values.empty()) return true;
  self.FEvalOut->Code = KivCodeNull;
  return false;
}

// The 0-based rank k of the p-quantile among count values (count > 0) and the fraction of the way to
// the next rank.
double RankOf(size_t count, double p, size_t& k) {
  const double h = static_cast<double>(count - 1) * p;
  k = static_cast<size_t>(h);
  return h - static_cast<double>(k);
}

// Whether the walk has an element at position; past its end the content becomes that of no element.
bool WalkHasElement(TKivResultContent& content, size_t position, size_t count) {
  if (position < count) return true;
  content = content == rcScalar ? rcScalar : rcEmpty;
  return false;
}

// A natural comparison of non-digit runs by their bytes, the shorter first when it is a prefix.
int32_t CompareBytes(std::string_view a, std::string_view b) {
  const int r = a.compare(b);
  return r < 0 ? -1 : r > 0 ? 1 : 0;
}

// Texts that differ only in case (or in leading zeros and case) are ordered as listsort orders them, the
// lower-case letter first; a tie left then (leading zeros alone) keeps the order of appearance.
int32_t NaturalCompareCaseless(std::string_view a, std::string_view b) {
  const int32_t caseless = NaturalCompare(a, b, CompareText);
  return caseless != 0 ? caseless : NaturalCompare(a, b, CompareLowerCaseFirst);
}

}  // namespace

TKivFunc_ListSort::TKivFunc_ListSort(TKivExpression* parent) : TKivConstnessFunc2Param(parent) {}

TKivFunc_ListSort::~TKivFunc_ListSort() = default;

bool TKivFunc_ListSort::ParamAcceptsList(int32_t index) const {
  return index == 0 && TKivConstnessFunc2Param::ParamAcceptsList(index);
}

void TKivFunc_ListSort::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  RequireParamType(*this, 1, varBool);
  if (!IsTyped(*this, 0)) return;
  const TKivVar& sample = *FParams[0]->FEvalOut;
  SetResult(CreateVar(sample.Type));
  FHash = CreateDynamicHash(sample);
  FSorted = false;
  FResultContent = FParams[0]->FResultContent;
}

bool TKivFunc_ListSort::Collect(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FAscending = ReadAscending(*this, 1, node, flags);
  FHash->Array().Clear();
  FSpecialCodes.clear();
  FHanded = 0;
  FPosition = 0;
  FRepeat = 0;
  // A special text is the empty text; special values of other kinds keep their codes.
  const TKivVarPtr emptyText = FEvalOut->Type == varString ? CreateVar(varString) : nullptr;
  const TKivResultContent input =
      ForEachElement(*this, *FParams[0], node, flags, [this, &emptyText](const TKivVar& element) {
        if (element.Code >= 0) {
          FHash->Add(element);
        } else if (emptyText) {
          FHash->Add(*emptyText);
        } else {
          FSpecialCodes.push_back(element.Code);
        }
      });
  if (FEvalFlags.Contains(efError)) return false;
  ForgetListCode(*this, 0);
  FResultContent = input;
  // Booleans keep their order of first appearance here; the hash array itself would put false first.
  if (FEvalOut->Type != varBool && !FHash->Array().Sort()) {
    AddError(efIncompTypes, "Sort not supported for lists of type \"" + KivVarTypeName(FEvalOut->Type) + "\".");
    return false;
  }
  return true;
}

void TKivFunc_ListSort::HandOut() {
  const TKivResultContent input = FResultContent;
  const TDynHashArray& values = FHash->Array();
  const size_t specials = FSpecialCodes.size();
  const size_t total = specials + static_cast<size_t>(values.FTotal);
  if (!WalkHasElement(FResultContent, FHanded, total)) return;
  const size_t special = FAscending ? FHanded : FHanded - static_cast<size_t>(values.FTotal);
  if (FAscending ? FHanded < specials : FHanded >= static_cast<size_t>(values.FTotal)) {
    FEvalOut->Clear();
    FEvalOut->Code = FSpecialCodes[special];
  } else {
    const int32_t index = FAscending ? FPosition : values.FCount - 1 - FPosition;
    values.WriteToVar(index, *FEvalOut);
    // A holder of special values has no value to stand for: its elements stay empty.
    FEvalOut->Code = FEvalOut->Type == varSpecialValue ? KivCodeNull : 0;
    if (++FRepeat >= values.FMultiplicity[static_cast<size_t>(index)]) {
      ++FPosition;
      FRepeat = 0;
    }
  }
  FResultContent = HandedOutContent(input, ++FHanded < total);
}

void TKivFunc_ListSort::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FHash || !FParams[0]) return;
  // A single value may differ per node without a loop reset, so it is read at every evaluation.
  if (flags.Contains(ffLoopReset) || FResultContent == rcScalar || !FSorted) FSorted = Collect(node, flags);
  if (!FSorted) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  HandOut();
}

// The key is read in the scope of each element, so it is typed at the level of the elements.
void TKivFunc_Sort::DetermineTypesImpl(const TTreeLevel* level) {
  for (size_t i = 0; i < FParams.size(); ++i) {
    if (!FParams[i]) {
      ReportMissingParameter(FName, static_cast<int32_t>(i));
      continue;
    }
    FParams[i]->DetermineTypes(i == 1 && FParams[0] ? FParams[0]->FResultLevel : level);
    LU_ASSERT_REPORT(FParams[i]->FEvalOut, "FParams[i]->FEvalOut", __LINE__, "function does not return a correct result.");
  }
  RequireParamType(*this, 0, varScope);
  RequireParamType(*this, 1, varDouble);
  RequireParamType(*this, 2, varBool);
  SetResult(CreateVar(varScope));
  FCollected = false;
  if (FParams[0]) FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_Sort::Collect(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FCollected = false;
  const bool ascending = ReadAscending(*this, 2, node, flags);
  FScopes.clear();
  FPosition = 0;
  TKivExpression& key = *FParams[1];
  TKivEvalFWFlags keyFlags = flags;
  keyFlags.Include(ffLoopReset);
  const TKivResultContent input =
      ForEachElement(*this, *FParams[0], node, flags, [&](const TKivVar& element) {
        const TTreeMapNodeConst scope = element.AsScope(this);
        key.EvaluateAt(scope, keyFlags);
        const double value = key.FEvalOut->AsDouble(this);
        // A key without a number, NaN included, sorts last in both directions.
        const bool noKey = key.FEvalOut->Code < 0 || std::isnan(value);
        FScopes.emplace_back(scope, noKey ? std::numeric_limits<double>::infinity() : ascending ? value : -value);
      });
  if (FEvalFlags.Contains(efError)) return;
  ForgetListCode(*this, 0);
  ForgetListCode(*this, 1);
  FResultContent = input;
  FCollected = true;
  std::stable_sort(FScopes.begin(), FScopes.end(),
                   [](const auto& a, const auto& b) { return a.second < b.second; });
}

void TKivFunc_Sort::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.size() < 2 || !FParams[0] || !FParams[1] || !FEvalOut) return;
  if (flags.Contains(ffLoopReset) || FResultContent == rcScalar || !FCollected) Collect(node, flags);
  if (FEvalFlags.Contains(efError)) return;
  const TKivResultContent input = FResultContent;
  if (!WalkHasElement(FResultContent, FPosition, FScopes.size())) return;
  FEvalOut->SetScope(FScopes[FPosition++].first, this);
  FEvalOut->Code = 0;
  FResultContent = HandedOutContent(input, FPosition < FScopes.size());
}

bool TKivFunc_ListSort_Natural::ParamAcceptsList(int32_t index) const {
  return index == 0 && TKivConstnessFunc2Param::ParamAcceptsList(index);
}

void TKivFunc_ListSort_Natural::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  RequireParamType(*this, 1, varBool);
  SetResult(CreateVar(varString));
  FCollected = false;
  if (!FParams[0]) return;
  if (!IsTyped(*this, 0) || FParams[0]->FEvalOut->Type != varString)
    AddError(efIncompTypes, "Natural sort only allowed for strings.");
  FResultContent = FParams[0]->FResultContent;
}

void TKivFunc_ListSort_Natural::Collect(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  FCollected = false;
  const bool ascending = ReadAscending(*this, 1, node, flags);
  FTexts.clear();
  FPosition = 0;
  const TKivResultContent input = ForEachElement(*this, *FParams[0], node, flags, [this](const TKivVar& element) {
    FTexts.emplace_back(element.Code < 0 ? std::string() : element.AsString(this), element.Code < 0 ? element.Code : 0);
  });
  if (FEvalFlags.Contains(efError)) return;
  ForgetListCode(*this, 0);
  FResultContent = input;
  FCollected = true;
  const auto compare = FCaseSensitive ? +[](std::string_view a, std::string_view b) {
    return NaturalCompare(a, b, CompareBytes);
  } : +[](std::string_view a, std::string_view b) { return NaturalCompareCaseless(a, b); };
  // Descending sorts by the reversed comparison rather than reversing, so that equal texts keep their
  // order of appearance in both directions.
  std::stable_sort(FTexts.begin(), FTexts.end(), [compare, ascending](const auto& a, const auto& b) {
    return ascending ? compare(a.first, b.first) < 0 : compare(b.first, a.first) < 0;
  });
}

void TKivFunc_ListSort_Natural::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FParams[0] || !FEvalOut) return;
  if (flags.Contains(ffLoopReset) || FResultContent == rcScalar || !FCollected) Collect(node, flags);
  if (FEvalFlags.Contains(efError)) return;
  const TKivResultContent input = FResultContent;
  if (!WalkHasElement(FResultContent, FPosition, FTexts.size())) return;
  const auto& [text, code] = FTexts[FPosition++];
  FEvalOut->SetString(text, this);
  FEvalOut->Code = code;
  FResultContent = HandedOutContent(input, FPosition < FTexts.size());
}

TKivFunc_Mode::TKivFunc_Mode(TKivExpression* parent) : TKivConstnessFunc(parent) {}

TKivFunc_Mode::~TKivFunc_Mode() = default;

void TKivFunc_Mode::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = rcScalar;
  if (!IsTyped(*this, 0)) return;
  SetResult(CreateVar(FParams[0]->FEvalOut->Type));
  FHash = CreateDynamicHash(*FParams[0]->FEvalOut);
  FFirstScopes.clear();
}

void TKivFunc_Mode::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FHash || !FParams[0]) return;
  FHash->Array().Clear();
  FFirstScopes.clear();
  const bool scopes = FEvalOut->Type == varScope;
  ForEachElement(*this, *FParams[0], node, flags, [&](const TKivVar& element) {
    if (element.Code < 0) return;
    // Scope keys cannot be turned back into nodes, so each distinct scope is kept as it first came.
    if (FHash->Add(element) < 0 && scopes) FFirstScopes.push_back(element.AsScope(this));
  });
  FResultContent = rcScalar;
  const TDynHashArray& values = FHash->Array();
  if (FEvalFlags.Contains(efError) || values.FCount == 0) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeNull;
    return;
  }
  int32_t best = 0;
  for (int32_t i = 1; i < values.FCount; ++i) {
    if (values.FMultiplicity[static_cast<size_t>(i)] > values.FMultiplicity[static_cast<size_t>(best)]) best = i;
  }
  if (scopes) {
    FEvalOut->SetScope(FFirstScopes[static_cast<size_t>(best)], this);
  } else {
    values.WriteToVar(best, *FEvalOut);
  }
  FEvalOut->Code = 0;
}

void TKivFunc_Percentile::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = rcScalar;
  if (!FParams[0] || !FParams[0]->FEvalOut) return;
  const TKivVarType type = FParams[0]->FEvalOut->Type;
  if (type == varNone || type == varBool || type == varScope) {
    SetResult(CreateVar(varSpecialValue));
    AddError(efIncompTypes, FunctionName() + " of type '" + KivVarTypeName(type) + "' is not defined.");
  } else {
    SetResult(CreateVar(type == varInt ? TKivVarType(varDouble) : type));
  }
  if (FParams.size() == 2 && IsTyped(*this, 1) &&
      (ParamTypeStandsFor(FParams[1]->FEvalOut->Type) & (1u << TKivVarType(varDouble).ToInt())) == 0)
    AddError(efIncompTypes, "Second argument should be a double/percentage");
}

bool TKivFunc_Percentile::ReadQuantile(TTreeMapNodeConst node, TKivEvalFWFlags flags, double& p) {
  p = 0.5;
  if (FParams.size() == 2) {
    FParams[1]->EvaluateAt(node, flags);
    const TKivVar& given = *FParams[1]->FEvalOut;
    p = given.Code < 0 ? std::numeric_limits<double>::quiet_NaN() : given.AsDouble(this);
  }
  // Written so that NaN fails too.
  if (p >= 0 && p <= 1) return true;
  FEvalOut->Code = KivCodeError;
  return false;
}

void TKivFunc_Percentile::NumberQuantile(TTreeMapNodeConst node, TKivEvalFWFlags flags, double p) {
  if (!GatherValues(*this, node, flags, FNumbers, [this](const TKivVar& element) { return element.AsDouble(this); }))
    return;
  size_t k = 0;
  const double fraction = RankOf(FNumbers.size(), p, k);
  std::nth_element(FNumbers.begin(), FNumbers.begin() + static_cast<std::ptrdiff_t>(k), FNumbers.end());
  const double lo = FNumbers[k];
  // After the selection every later value is at least lo, so the next rank is their minimum.
  const double hi = k + 1 < FNumbers.size()
                        ? *std::min_element(FNumbers.begin() + static_cast<std::ptrdiff_t>(k + 1), FNumbers.end())
                        : lo;
  FEvalOut->SetNumber(lo + fraction * (hi - lo), this);
}

void TKivFunc_Percentile::TextQuantile(TTreeMapNodeConst node, TKivEvalFWFlags flags, double p) {
  if (!GatherValues(*this, node, flags, FTexts, [this](const TKivVar& element) { return element.AsString(this); }))
    return;
  size_t k = 0;
  // Nearest rank; a fraction of exactly one half goes down. Ranks follow the order of sorted lists
  // (letters without case, lower case first), not the byte order: the built-in row
  // "median(['aa', 'aA', 'Aa', 'AA' ]) = 'aA'" needs it.
  const size_t rank = RankOf(FTexts.size(), p, k) > 0.5 ? k + 1 : k;
  std::nth_element(FTexts.begin(), FTexts.begin() + static_cast<std::ptrdiff_t>(rank), FTexts.end(),
                   [](const std::string& a, const std::string& b) { return CompareKivTexts(a, b) < 0; });
  FEvalOut->SetString(FTexts[rank], this);
}

void TKivFunc_Percentile::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !IsTyped(*this, 0)) return;
  FResultContent = rcScalar;
  const TKivVar& sample = *FParams[0]->FEvalOut;
  // Booleans and scopes were refused while typing (a scope holder would pass for a text); the node only
  // carries that error.
  if (sample.Type == varBool || sample.Type == varScope) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  FEvalOut->Code = 0;
  double p = 0;
  if (!ReadQuantile(node, flags, p)) return;
  switch (sample.DataType.ToInt()) {
    case adtInteger:
    case adtDouble:
    case adtDateTime:
    case adtDate:
    case adtTime:
    case adtDuration:
    case adtCurrency:
    case adtPercentage:
      NumberQuantile(node, flags, p);
      return;
    case adtString:
      TextQuantile(node, flags, p);
      return;
    case adtSpecialValue:
      FEvalOut->Code = KivCodeNull;
      return;
    default:
      FEvalOut->Code = KivCodeError;
  }
}

}  // namespace DudizezAzevoz
