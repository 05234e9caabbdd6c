/*
 * Answers questions about a list with one scalar: whether a condition holds over its nodes, where
 * a value stands in it, whether it has elements, and how two values read at its nodes correlate.
 * The quantifier and the correlation evaluate their further parameters at the nodes the list
 * yields, so those are typed at the list's result level. Walks go through a TKivListCursor, which
 * receives the caller's own flags. An error in FEvalFlags turns the result's code into
 * KivCodeError, whatever was computed before.
 */
#include "ukiv/functions/UKivFuncListPredicates.h"

#include "ukiv/functions/UKivFuncLists.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

// The list at the node's level, the parameters evaluated at its nodes at the level of those nodes.
void TypeOverListNodes(TKivFunction& node, const TTreeLevel* level) {
  // Every parameter is checked before the first is typed, as the code below dereferences them all.
  for (size_t i = 0; i < node.FParams.size(); ++i) {
    if (!node.FParams[i]) {
      node.ReportMissingParameter(node.FName, static_cast<int32_t>(i));
      return;
    }
  }
  TKivExpression& list = *node.FParams.front();
  // The list goes first: the loop below reads the FResultLevel that belongs to its typing at this
  // level.
  list.DetermineTypes(level);
  for (size_t i = 1; i < node.FParams.size(); ++i) node.FParams[i]->DetermineTypes(list.FResultLevel);
  node.FResultContent = rcScalar;
}

// The node of a list element; false for an element that is no node. A special-coded node element is
// still an element: it reads as the null node, where the parameters are evaluated too.
bool ElementNode(TKivFunction& owner, const TKivVar& element, TTreeMapNodeConst& at) {
  at = element.AsScope(&owner);
  // Reads the owner's flag, so an error raised before this call gives false too.
  return !owner.FEvalFlags.Contains(efError);
}

// The first evaluation at the list's nodes starts the passes of what it reads; later ones continue.
TKivEvalFWFlags FirstAtNodes(TKivEvalFWFlags flags) {
  flags.Include(ffLoopReset);
  return flags;
}

}  // namespace

void TKivFuncNodeQuantifier::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivTwoParamFunc::Construct(parent, slices, operatorSyntax);
  SetResult(CreateVar(varBool));
  ForgetNode(*this);
}

void TKivFuncNodeQuantifier::DetermineTypesImpl(const TTreeLevel* level) {
  TypeOverListNodes(*this, level);
  // A result kept under the previous typing must not answer for a node after this one.
  ForgetNode(*this);
}

// Walks the list until one condition equals DecidingTruth(), and otherwise to its end. A result
// kept for the node is copied without a walk.
void TKivFuncNodeQuantifier::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  if (CacheHolds(*this, node, flags)) {
    FEvalOut->Assign(*FCachedResult, this);
    return;
  }
  StartNode(*this, node);
  const bool deciding = DecidingTruth();
  bool decided = false;
  int32_t undecidedCode = 0;
  TKivExpression& list = *FParams[0];
  TKivExpression& condition = *FParams[1];
  TKivEvalFWFlags conditionFlags = FirstAtNodes(flags);
  TKivListCursor cursor;
  while (!decided && cursor.Next(*this, list, node, flags)) {
    TTreeMapNodeConst at;
    if (!ElementNode(*this, *list.FEvalOut, at)) continue;
    condition.EvaluateAt(at, conditionFlags);
    // Dropped only after a condition was evaluated, so elements skipped above do not use up the
    // reset.
    conditionFlags.Exclude(ffLoopReset);
    if (FEvalFlags.Contains(efError)) break;
    const TKivVar& truth = *condition.FEvalOut;
    if (truth.Code < 0) {
      // A special code does not stop the walk, since a later element may still decide. The lowest
      // code is kept: -1 and then -3 leave -3.
      undecidedCode = std::min(undecidedCode, truth.Code);
    } else {
      decided = truth.AsBoolean(this) == deciding;
    }
  }
  // With deciding true, one true condition gives true and an empty list false. With deciding
  // false, one false condition gives false and an empty list true.
  FEvalOut->SetBoolean(decided == deciding, this);
  if (FEvalFlags.Contains(efError)) {
    FEvalOut->Code = KivCodeError;
  } else {
    FEvalOut->Code = decided ? 0 : undecidedCode;
  }
  KeepResult(*this);
}

void TKivFunc_IndexOf::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc2Param::Construct(parent, slices, operatorSyntax);
  SetResult(CreateVar(varInt));
}

void TKivFunc_IndexOf::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  FResultContent = rcScalar;
}

void TKivFunc_IndexOf::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  TKivExpression& value = *FParams[0];
  TKivExpression& list = *FParams[1];
  // Evaluated once, before the walk, because every element is compared with this one value.
  value.EvaluateAt(node, FirstAtNodes(flags));
  int64_t position = 0;
  bool found = false;
  TKivListCursor cursor;
  while (!FEvalFlags.Contains(efError) && cursor.Next(*this, list, node, flags)) {
    found = KivElementsEqual(*list.FEvalOut, *value.FEvalOut, FCompare, this);
    if (found) break;
    // Counts from 0 and stops at the first match: b in the list a, b, b gives 1.
    ++position;
  }
  if (FEvalFlags.Contains(efError)) {
    FEvalOut->Code = KivCodeError;
  } else if (found) {
    FEvalOut->SetInteger(position, this);
    FEvalOut->Code = 0;
  } else {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeNull;
  }
}

void TKivFunc_ListIsEmpty::DetermineTypesImpl(const TTreeLevel* level) {
  TKivFunction::DetermineTypesImpl(level);
  SetResult(CreateVar(varBool));
  FResultContent = rcScalar;
}

void TKivFunc_ListIsEmpty::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || !ParamsTyped()) return;
  TKivExpression& list = *FParams[0];
  // One evaluation that starts a new pass is enough: its result content already tells whether
  // there is a first element.
  list.EvaluateAt(node, FirstAtNodes(flags));
  if (FEvalFlags.Contains(efError)) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  const int32_t code = list.FEvalOut->Code;
  // Only a scalar passes its special code on. A list element with such a code still counts as an
  // element, so the answer is false.
  if (list.FResultContent == rcScalar && code < 0) {
    FEvalOut->Code = code;
    return;
  }
  FEvalOut->SetBoolean(list.FResultContent == rcEmpty, this);
  FEvalOut->Code = 0;
}

void TKivFunc_Correlation::Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) {
  TKivConstnessFunc::Construct(parent, slices, operatorSyntax);
  SetResult(CreateVar(varDouble));
}

void TKivFunc_Correlation::DetermineTypesImpl(const TTreeLevel* level) { TypeOverListNodes(*this, level); }

// Updates means and sums of squared deviations in one pass, without storing pairs. Each product
// takes one deviation from the old mean and one from the new, so dx and dy must be computed before
// the means move. The pairs (1, 2) and (3, 6) give sums 2 and 8 and co-moment 4, hence 4 /
// sqrt(16) = 1.
void TKivFunc_Correlation::AddPair(double x, double y) {
  ++FPairs;
  const double dx = x - FMeanX;
  const double dy = y - FMeanY;
  FMeanX += dx / static_cast<double>(FPairs);
  FMeanY += dy / static_cast<double>(FPairs);
  FSquaresX += dx * (x - FMeanX);
  FSquaresY += dy * (y - FMeanY);
  FCoMoment += dx * (y - FMeanY);
}

void TKivFunc_Correlation::Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) {
  if (!FEvalOut || FParams.size() != 3 || !ParamsTyped()) return;
  // The running sums are members, so pairs of an earlier evaluation would otherwise be counted
  // again.
  FPairs = 0;
  FMeanX = FMeanY = FSquaresX = FSquaresY = FCoMoment = 0;
  TKivExpression& list = *FParams[0];
  TKivExpression& x = *FParams[1];
  TKivExpression& y = *FParams[2];
  TKivEvalFWFlags pairFlags = FirstAtNodes(flags);
  TKivListCursor cursor;
  while (cursor.Next(*this, list, node, flags)) {
    TTreeMapNodeConst at;
    if (!ElementNode(*this, *list.FEvalOut, at)) continue;
    x.EvaluateAt(at, pairFlags);
    y.EvaluateAt(at, pairFlags);
    pairFlags.Exclude(ffLoopReset);
    if (FEvalFlags.Contains(efError)) break;
    // One special value drops the whole pair, which keeps both means over the same nodes.
    if (x.FEvalOut->Code < 0 || y.FEvalOut->Code < 0) continue;
    AddPair(x.FEvalOut->AsDouble(this), y.FEvalOut->AsDouble(this));
  }
  if (FEvalFlags.Contains(efError)) {
    FEvalOut->Code = KivCodeError;
    return;
  }
  // Without pairs, or without spread in one of them, no coefficient exists: a 1 there would be a
  // plainly wrong result.
  if (FPairs == 0 || FSquaresX == 0 || FSquaresY == 0) {
    FEvalOut->Clear();
    FEvalOut->Code = KivCodeNull;
    return;
  }
  // One root of the product: for x = y the co-moment equals both sums and the root of its square is
  // exact, so the coefficient is exactly 1.
  FEvalOut->SetDouble(FCoMoment / std::sqrt(FSquaresX * FSquaresY), this);
  FEvalOut->Code = 0;
}

}  // namespace DudizezAzevoz
