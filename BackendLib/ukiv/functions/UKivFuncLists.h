#pragma once

// The list functions: unique, listminus, listintersect, listequal, ismember and the operator in,
// listjoin and the list literal, any/first, last, linseries and same. Lists are generators: each
// producer hands out one element per call and looks one element ahead, so that it can report the last.

#include "ukiv/UCountingSet.h"
#include "ukiv/UKivDynamicHash.h"
#include "ukiv/UKivFunction.h"
#include "ukiv/values/UKivVar.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The most elements that one linseries pass may hand out; a longer series is refused before it starts.
int64_t LinSeriesElementLimit();
// Process-wide; values below 1 count as 1.
void SetLinSeriesElementLimit(int64_t limit);
inline constexpr int64_t DefaultLinSeriesElementLimit = 10000000;

// The = of the value kinds for list elements: special codes compare as codes, an integer beside a
// number of the double family as doubles; compare is the scratch holder of the comparison.
bool KivElementsEqual(const TKivVar& a, const TKivVar& b, TKivVar_Boolean& compare, TKivExpression* node);

// Pulls the elements of one list parameter in a pass that starts (with ffLoopReset) at the first call.
class TKivListCursor {
 public:
  void Restart() {
    FStarted = false;
    FDone = false;
  }
  // Evaluates the next element into the list's result; false when there is none: the list ended at the
  // previous element or is empty, or the owner met an error or a cancel request.
  bool Next(TKivFunction& owner, TKivExpression& list, TTreeMapNodeConst node, TKivEvalFWFlags flags);
  // The element that Next gave last is the list's last one.
  bool AtEnd() const { return FDone; }

 private:
  bool FStarted = false;
  bool FDone = false;
};

// The element handed out at the next call, found one call ahead. A pass starts at ffLoopReset, and also
// at a call after the previous pass ended, so that a list read as one value gives its first element.
class TKivListLookAhead {
 public:
  TKivVarPtr FPending;
  bool FFound = false;
  bool FPassActive = false;
};

// The distinct elements in order of first appearance; special values are kept unless parameter 2 is
// false. Bound by the optimizer to an attribute, it counts value indexes in a counting set instead.
class TKivFunc_Unique : public TKivConstnessFunc, public TKivListLookAhead {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Unique)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0 && FConsumedAsList; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FConsumedAsList = false;
  bool FKeepSpecial = true;
  std::unique_ptr<TKivValueSet> FSeen;
  TCountingSet FVisited;

 private:
  void FindNext(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  bool IsNew(const TKivVar& element);
  void TakeElement(TKivVar& target, const TKivVar& element);

  TKivListCursor FCursor;
};

// The elements of parameter 1, in order and with repetitions, that parameter 2 does not hold.
class TKivFunc_ListMinus : public TKivConstnessFunc2Param, public TKivListLookAhead {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ListMinus)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t) const override { return true; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  std::unique_ptr<TKivValueSet> FMembers;
  bool FKeepMembers = false;

 private:
  void CollectMembers(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  void FindNext(TTreeMapNodeConst node, TKivEvalFWFlags flags);

  TKivListCursor FCursor;
};

// The elements of parameter 1 that parameter 2 holds too.
class TKivFunc_ListIntersect : public TKivFunc_ListMinus {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ListIntersect)
  explicit TKivFunc_ListIntersect(TKivExpression* parent) : TKivFunc_ListMinus(parent) { FKeepMembers = true; }
};

// Both lists have the same length and equal elements in the same order; two empty lists are equal.
class TKivFunc_ListEqual : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ListEqual)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t) const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  bool ListsEqual(TTreeMapNodeConst node, TKivEvalFWFlags flags);
};

// Whether the list of parameter 2 holds the element of parameter 1; a constant list is hashed once.
class TKivFunc_IsMember : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_IsMember)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 1; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  TKivVar_Boolean FCompare;
  std::unique_ptr<TKivValueSet> FConstantSet;
  bool FConstantSetEmpty = true;

 private:
  void HashConstantSet();
  bool FindInList(const TKivVar& element, TTreeMapNodeConst node, TKivEvalFWFlags flags);
};

// element in list.
class TKivFunc_IsMemberOp : public TKivFunc_IsMember {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_IsMemberOp)
  using TKivFunc_IsMember::TKivFunc_IsMember;
};

// The parameters' elements in parameter order; also the list literal in square brackets.
class TKivFunc_ListJoin : public TKivConstnessFunc, public TKivListLookAhead {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ListJoin)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  void EvaluateNext(int32_t index) override;
  std::string ExportText(TKivExportOptions options) const override;

  size_t FParamIndex = 0;
  bool FBracketForm = false;

 private:
  void FindNext(TTreeMapNodeConst node, TKivEvalFWFlags flags);

  TKivListCursor FCursor;
};

// The element with the 0-based index of parameter 2 (default 0); empty when the list is shorter or the
// index negative. Repeated calls at the same node within a pass give the cached element.
class TKivFunc_First : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_First)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FHasLastNode = false;
  TTreeMapNodeConst FLastNode = NullNode;

 private:
  bool TakeElement(int64_t index, TTreeMapNodeConst node, TKivEvalFWFlags flags);
};

// The last element that the list yields; empty for an empty list.
class TKivFunc_Last : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Last)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool ParamAcceptsList(int32_t) const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// start, start + step, ... up to end, by accumulated sums. A step of 0, a step too small to change the
// value, and a series longer than LinSeriesElementLimit are errors, so that no pass runs forever.
class TKivFunc_LinSeries : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_LinSeries)
  using TKivFunction::TKivFunction;
  bool ParamAcceptsList(int32_t) const override { return false; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  double FStep = 1.0;
  double FValue = 0;
  double FEnd = 0;
  bool FPassActive = false;

 private:
  // False when the pass yields nothing.
  bool StartPass(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  bool Advance();
  TKivResultContent ContentAfter(double value) const;
};

// Approximate equality, element-wise over lists: texts without regard to case, numbers closer than the
// tolerance (parameter 3, default 1e-10).
class TKivFunc_Same : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Same)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

}  // namespace DudizezAzevoz
