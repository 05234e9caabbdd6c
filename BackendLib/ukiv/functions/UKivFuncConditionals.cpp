// if, case, ifnull and firstnonnull: lazy choices between values.

#include "UAssert.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivReference.h"
#include "ukiv/functions/UKivFuncBasic.h"

#include <algorithm>
#include <string>

namespace DudizezAzevoz {

namespace {

// Everything but rcScalar counts as a list here, so rcElement and rcEmpty both answer true.
bool IsList(const TKivExpression& node) { return node.FResultContent != rcScalar; }

// The type checks below dereference FEvalOut of their parameters, so they run only once this has
// found every slot filled and typed.
bool AllParams(const TKivFunction& node) {
  for (const auto& param : node.FParams) {
    if (!param || !param->FEvalOut) return false;
  }
  return true;
}

// A value whose kind differs from the result, where one of the two is money-like, is only warned about.
void WarnMismatchedReturnType(TKivFunction& node, size_t index) {
  const TKivVarType result = node.FEvalOut->Type;
  const TKivVarType value = node.FParams[index]->FEvalOut->Type;
  // A special value such as a plain null has no kind of its own to clash with the result, so it
  // never warns.
  if (value == result || value == varSpecialValue) return;
  const auto moneyLike = [](TKivVarType t) { return t == varCurrency || t == varPercentage; };
  if (moneyLike(value) || moneyLike(result)) node.AddWarning("Return types do not match.");
}

bool SameLevel(const TKivExpression& a, const TKivExpression& b) { return a.ReturnedLevel() == b.ReturnedLevel(); }

// The flags arrive by value, so the caller's set stays as it was and one evaluation can use both
// variants in turn.
TKivEvalFWFlags WithoutLoopReset(TKivEvalFWFlags flags) {
  flags.Exclude(ffLoopReset);
  return flags;
}

TKivEvalFWFlags WithLoopReset(TKivEvalFWFlags flags) {
  flags.Include(ffLoopReset);
  return flags;
}

}  // namespace

// The values at odd indexes, then the default (the last index of an odd count).
int32_t TKivFunc_IfThenElse::NextTypedParam(int32_t index) const {
  const auto n = static_cast<int32_t>(FParams.size());
  // With five parameters the walk from 1 gives 3, then 4 (the default), then 5, which ends the
  // callers' loops; with four it gives 3, then 4 as the end.
  if (index + 2 < n) return index + 2;
  return n % 2 == 1 && index < n - 1 ? n - 1 : n;
}

void TKivFunc_IfThenElse::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  const size_t n = FParams.size();
  // Leaving here keeps FEvalOut without a type from this method; every index used below relies on
  // at least one guard and one value.
  if (n < 2 || !AllParams(*this)) return;
  for (int32_t i = NextTypedParam(1); i < static_cast<int32_t>(n); i = NextTypedParam(i)) {
    if (SameLevel(*FParams[1], *FParams[static_cast<size_t>(i)])) continue;
    AddError(efSpecificError, "Some arguments do not return the same level.");
    break;
  }
  // Recorded while typing because FResultContent is overwritten at each evaluation; Evaluate picks
  // its path from this flag.
  FListGuard = IsList(*FParams[0]);
  // A list as a later guard would reach evaluation with a list content and no default; it is refused
  // here like a list first guard among several.
  bool listGuard = FListGuard && n >= 4;
  // The bound i + 1 < n leaves out a trailing default, which sits at an even index too: with five
  // parameters just index 2 is tested, not 4.
  for (size_t i = 2; i + 1 < n; i += 2) listGuard = listGuard || IsList(*FParams[i]);
  if (listGuard) AddError(efSpecificError, "Lists for 'if' guards are not allowed when using multiple guards.");
  const bool listValue = IsList(*FParams[1]);
  for (size_t i = 3; i < n; i += 2) {
    if (IsList(*FParams[i]) != listValue)
      FParams[i]->AddError(efSpecificError, "Parameter for 'if' returns a list while another does not.");
  }
  if (n % 2 == 1 && IsList(*FParams[n - 1]) != listValue)
    FParams[n - 1]->AddError(efSpecificError, "Parameter for 'if' returns a list while another does not.");
  // An even count means no default. A list result without one would have nothing to yield for an
  // element whose guards all fail.
  if (listValue && n % 2 == 0) AddError(efSpecificError, "When returning lists, 'if', requires a default value.");
  for (size_t i = 0; i + 1 < n; i += 2) CheckParamType(static_cast<int32_t>(i), varBool);
  DetermineCommonType(1, varNone);
  if (!FEvalOut) return;
  for (int32_t i = 1; i < static_cast<int32_t>(n); i = NextTypedParam(i)) {
    WarnMismatchedReturnType(*this, static_cast<size_t>(i));
  }
  CombineResultContents();
  // The guards are typed where the node is; what it yields stands where its values do.
  SetResultLevel(FParams[1]->FResultLevel);
}

// Guards are tried in order and nothing after the first true one is evaluated. With five
// parameters and a false first guard, indexes 0, 2 and 3 are evaluated when the second guard is
// true, and 0, 2 and 4 when it is false too.
void TKivFunc_IfThenElse::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  const size_t n = FParams.size();
  if (n < 2) return;
  if (FListGuard && n <= 3) {
    EvaluateListGuard(node, flags);
    return;
  }
  for (size_t i = 0; i + 1 < n; i += 2) {
    TKivExpression* guard = FParams[i].get();
    EvaluateParam(*guard, node, flags);
    // A guard with a negative code, such as null, counts as not met, and its boolean is not read.
    if (guard->FEvalOut->Code < 0 || !guard->FEvalOut->AsBoolean(this)) continue;
    if (FEvalFlags.Contains(efError)) return;
    // The content starts as the guard's and the value's is merged in afterwards, so this
    // assignment has to come before MergeResultContent.
    FResultContent = guard->FResultContent;
    EvaluateParam(*FParams[i + 1], node, flags);
    MergeResultContent(static_cast<int32_t>(i + 1));
    // On rcEmpty the holder keeps its former value, so a consumer must look at FResultContent
    // before it reads FEvalOut.
    if (FResultContent != rcEmpty) FEvalOut->Assign(*FParams[i + 1]->FEvalOut, this);
    return;
  }
  if (n % 2 == 1) {
    // No guard was met; the default's content is merged into that of the first guard, the one
    // guard that is sure to have been evaluated.
    FResultContent = FParams[0]->FResultContent;
    EvaluateParam(*FParams[n - 1], node, flags);
    MergeResultContent(static_cast<int32_t>(n - 1));
    if (FResultContent != rcEmpty) FEvalOut->Assign(*FParams[n - 1]->FEvalOut, this);
    return;
  }
  // Reached with an even count and no guard met. A list result requires a default, so the outcome
  // here is a single null.
  LU_ASSERT_MSG(FResultContent == rcScalar, "FResultContent == rcScalar");
  FEvalOut->Code = KivCodeNull;
}

// Handles one list guard with a value and an optional default, one element per call. For guards
// true, false, true with values a, b, c and defaults x, y, z, successive calls yield a, y, c.
void TKivFunc_IfThenElse::EvaluateListGuard(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  const size_t n = FParams.size();
  TKivExpression* guard = FParams[0].get();
  guard->EvaluateAt(node, flags);
  FResultContent = guard->FResultContent;
  // The guard's list sets the length: once it is exhausted, neither value is evaluated.
  if (FResultContent == rcEmpty) return;
  // Both branches are evaluated whichever is chosen, unlike in Evaluate. Skipping the unchosen one
  // would leave its list an element behind, and later guards would pair with the wrong values.
  FParams[1]->EvaluateAt(node, flags);
  if (n == 3) FParams[2]->EvaluateAt(node, flags);
  // Value and default must agree in content, and that content must be the guard's or scalar. Two
  // scalars pass and are repeated per element; a default that runs out while guard and value still
  // give elements is an error.
  const TKivResultContent valueContent = FParams[1]->FResultContent;
  if (n == 3 && (FParams[2]->FResultContent != valueContent ||
                 (FParams[2]->FResultContent != guard->FResultContent && FParams[2]->FResultContent != rcScalar)))
    AddError(efError, "The guard is a list, all parameters should return lists of the same size.");
  // The error flag is tested last, after the guard was read as a boolean, so an error recorded
  // during that read also leads to the default.
  const bool takeDefault =
      guard->FEvalOut->Code < 0 || !guard->FEvalOut->AsBoolean(this) || FEvalFlags.Contains(efError);
  const size_t chosen = takeDefault ? 2 : 1;
  // True just for two parameters with an unmet guard: the element becomes null while the content
  // stays the guard's, so the list goes on.
  if (chosen >= n) {
    FEvalOut->Code = KivCodeNull;
    return;
  }
  MergeResultContent(static_cast<int32_t>(chosen));
  if (FResultContent != rcEmpty) FEvalOut->Assign(*FParams[chosen]->FEvalOut, this);
}

// Match values (odd indexes followed by a value) are consumed as lists.
bool TKivFunc_Case::ParamAcceptsList(int32_t index) const {
  const auto n = static_cast<int32_t>(FParams.size());
  // The last index of an even count is odd as well but is the default: with six parameters 1 and 3
  // are match values, while 5 has no value after it and goes to the inherited rule.
  if (index % 2 == 1 && index + 1 < n) return true;
  return TKivConstnessFunc::ParamAcceptsList(index);
}

// From the selector over the match values; from value 1 over the values and the default.
int32_t TKivFunc_Case::NextTypedParam(int32_t index) const {
  const auto n = static_cast<int32_t>(FParams.size());
  if (index == 0) return 1;
  // The next match value counts only if a value follows it, hence index + 3. With six parameters
  // the walk from 0 gives 1, 3, 6, and the walk from 2 gives 4, 5, 6; the default at 5 belongs to
  // the second walk alone.
  if (index % 2 == 1) return index + 3 < n ? index + 2 : n;
  if (index + 2 < n) return index + 2;
  return n % 2 == 0 && index < n - 1 ? n - 1 : n;
}

void TKivFunc_Case::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  const size_t n = FParams.size();
  if (n < 3 || !AllParams(*this)) return;
  // A holder of the selector's type, made once per typing and refilled at each evaluation.
  // Evaluate does nothing while it is missing.
  FSelectorValue = CloneVar(*FParams[0]->FEvalOut);
  for (int32_t i = NextTypedParam(2); i < static_cast<int32_t>(n); i = NextTypedParam(i)) {
    if (SameLevel(*FParams[2], *FParams[static_cast<size_t>(i)])) continue;
    AddError(efSpecificError, "Some arguments do not return the same level.");
    break;
  }
  const bool listValue = IsList(*FParams[2]);
  for (size_t i = 4; i < n; i += 2) {
    if (IsList(*FParams[i]) != listValue)
      FParams[i]->AddError(efSpecificError, "Parameter for 'case' returns a list while another does not.");
  }
  // The default of an even count has an odd index, so the loop over even indexes does not reach
  // it.
  if (n % 2 == 0 && IsList(*FParams[n - 1]) != listValue)
    FParams[n - 1]->AddError(efSpecificError, "Parameter for 'case' returns a list while another does not.");
  if (listValue) {
    if (n % 2 == 1) AddError(efSpecificError, "When returning a list, 'case', requires a default value.");
    if (IsList(*FParams[0])) AddError(efSpecificError, "Both guard and value as lists for 'case' not allowed.");
  }
  // The selector's walk only checks the match values; with nothing but special values there is
  // nothing to check (null matches null).
  bool typedMatch = FParams[0]->FEvalOut->Type != varSpecialValue;
  for (int32_t i = 1; i < static_cast<int32_t>(n); i = NextTypedParam(i)) {
    typedMatch = typedMatch || FParams[static_cast<size_t>(i)]->FEvalOut->Type != varSpecialValue;
  }
  if (typedMatch) DetermineCommonType(0, varNone);
  DetermineCommonType(2, varNone);
  if (!FEvalOut) return;
  for (int32_t i = 2; i < static_cast<int32_t>(n); i = NextTypedParam(i)) {
    WarnMismatchedReturnType(*this, static_cast<size_t>(i));
  }
  // Lists among the match values do not count here: Evaluate searches them to the end or to a hit,
  // so they never make the result a list.
  FResultContent = listValue || IsList(*FParams[0]) ? rcElement : rcScalar;
  SetResultLevel(FParams[2]->FResultLevel);
}

// The selector is evaluated once, then compared with each match value in order; the value after
// the first match is the result. Later match values and the other results are not evaluated.
void TKivFunc_Case::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  const size_t n = FParams.size();
  if (n < 3 || !FSelectorValue) return;
  EvaluateParam(*FParams[0], node, flags);
  FResultContent = FParams[0]->FResultContent;
  if (FResultContent == rcEmpty) return;
  FSelectorValue->Assign(*FParams[0]->FEvalOut, this);
  for (size_t m = 1; m + 1 < n; m += 2) {
    TKivExpression* match = FParams[m].get();
    bool matched = false;
    // Searches one match parameter. A scalar takes a single round; a list is restarted in the
    // first round and advanced in the later ones. For selector 3 and the list 1, 3, 5 the search
    // stops at the second element, so without the restart the next selector would begin at 5.
    for (bool first = true;; first = false) {
      EvaluateParam(*match, node, first ? WithLoopReset(flags) : WithoutLoopReset(flags));
      const TKivResultContent content = match->FResultContent;
      if (content != rcEmpty) {
        const TKivVar& element = *match->FEvalOut;
        if (element.Code >= 0 && FSelectorValue->Code >= 0 && element.Type == varInt &&
            FSelectorValue->Type == varInt) {
          // Two integers, the most frequent match: compared as their Equal compares them.
          FMatchResult.Value = static_cast<const TKivVar_Integer&>(element).Value ==
                               static_cast<const TKivVar_Integer&>(*FSelectorValue).Value;
        } else if (element.Code >= 0 && FSelectorValue->Code >= 0 && KivComparesAsDoubles(element, *FSelectorValue)) {
          FMatchResult.Value = element.AsDouble(this) == FSelectorValue->AsDouble(this);
        } else if (element.Code >= 0 && FSelectorValue->Code >= 0) {
          element.Equal(FMatchResult, *FSelectorValue, this);
        } else {
          // At least one side has a negative code, so the codes decide: null matches null, and no
          // special value matches an ordinary one.
          FMatchResult.Value = element.Code == FSelectorValue->Code;
        }
        matched = FMatchResult.Value;
      }
      // An exhausted list ends the search with matched still false, since a hit would have ended
      // it in an earlier round.
      if (matched || content != rcElement) break;
    }
    if (!matched) continue;
    EvaluateParam(*FParams[m + 1], node, flags);
    // FResultContent still holds the selector's content at this point, so a list selector gives
    // one result per element.
    MergeResultContent(static_cast<int32_t>(m + 1));
    if (FResultContent != rcEmpty) FEvalOut->Assign(*FParams[m + 1]->FEvalOut, this);
    return;
  }
  if (n % 2 == 0) {
    EvaluateParam(*FParams[n - 1], node, flags);
    MergeResultContent(static_cast<int32_t>(n - 1));
    if (FResultContent != rcEmpty) FEvalOut->Assign(*FParams[n - 1]->FEvalOut, this);
    return;
  }
  // Neither a match nor a default: null, with the selector's content kept, so a list selector
  // continues with its next element.
  FEvalOut->Code = KivCodeNull;
}

void TKivFunc_IfNULL::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (FParams.empty() || !AllParams(*this)) return;
  const TKivVar& first = *FParams[0]->FEvalOut;
  for (size_t i = 1; i < FParams.size(); ++i) {
    TKivExpression& param = *FParams[i];
    if (!SameLevel(*FParams[0], param)) param.AddError(efConstructError, "levels not the same.");
    const TKivVarType type = param.FEvalOut->Type;
    // ComprehendedTypes is a bit set indexed by type number. A first argument that is itself a
    // bare special value accepts nothing but special values, as the result takes its type from the
    // first argument.
    const bool accepted = (first.ComprehendedTypes() & (1u << type.ToInt())) != 0 &&
                          (first.Type != varSpecialValue || type == varSpecialValue);
    if (!accepted) param.ReportIncompatibleTypes(first.TypeName(), param.FEvalOut->TypeName());
    if (IsList(param)) param.AddError(efConstructError, FunctionName() + " only accepts sets as its first argument.");
  }
  SetResult(CreateVar(first.Type));
  CombineResultContents();
}

void TKivFunc_IfNULL::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  // Evaluation starts from scalar and merges the content of each argument it reaches, including
  // those that turn out null.
  FResultContent = rcScalar;
  for (size_t i = 0; i < FParams.size(); ++i) {
    FParams[i]->EvaluateAt(node, flags);
    MergeResultContent(static_cast<int32_t>(i));
    // Only null moves on to the next argument; other special codes are returned as the result. For
    // null, 7, 9 the answer is 7 and the third argument is not evaluated.
    if (FParams[i]->FEvalOut->Code != KivCodeNull) {
      FEvalOut->Assign(*FParams[i]->FEvalOut, this);
      return;
    }
  }
  FEvalOut->Code = KivCodeNull;
}

void TKivFunc_FirstNonNull::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  if (FParams.empty() || !AllParams(*this)) return;
  SetResult(CreateVar(FParams[0]->FEvalOut->Type));
  // The argument may be a list, but Evaluate consumes it within one call, so the result is a
  // single value.
  FResultContent = rcScalar;
}

void TKivFunc_FirstNonNull::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (FParams.empty()) return;
  TKivExpression* list = FParams[0].get();
  // A consumer starts its pass over the list itself, so that every evaluation begins at the first element:
  // with the caller's flags, an evaluation at the next node would go on in the list where the previous
  // node's answer stopped, a plainly wrong answer.
  list->EvaluateAt(node, WithLoopReset(flags));
  while (list->FResultContent == rcElement && list->FEvalOut->Code < 0) list->EvaluateAt(node, WithoutLoopReset(flags));
  // The list ran out, or was empty from the start, without an element of non-negative code. Unlike
  // ifnull, the loop above passes over every negative code, not just null.
  if (list->FResultContent == rcEmpty) {
    FEvalOut->Code = KivCodeNull;
    return;
  }
  // Either the first element with a non-negative code or a scalar argument, which leaves the loop
  // at once whatever its code.
  FEvalOut->Assign(*list->FEvalOut, this);
}

}  // namespace DudizezAzevoz
