#pragma once

// The list predicates exists, forall, indexof and listisempty, and the correlation of two expressions
// over a list of nodes. They walk their list themselves and stop early where the answer is known.

#include "ukiv/UKivFunction.h"
#include "ukiv/functions/UKivFuncAggregates.h"
#include "ukiv/values/UKivVar.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

// Tests the condition of parameter 2 at each node of the list of parameter 1 until the answer is
// known: exists at the first true condition, forall at the first false one. Special conditions do not
// decide; the most negative of their codes becomes the code of an undecided answer. Special elements
// (the null node) are passed over.
class TKivFuncNodeQuantifier : public TKivTwoParamFunc, public TKivPerNodeCache {
 public:
  using TKivTwoParamFunc::TKivTwoParamFunc;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  // The condition is typed at the level of the list's nodes.
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  // The truth of a condition that ends the walk: true for exists, false for forall.
  virtual bool DecidingTruth() const = 0;
};

class TKivFunc_Exists : public TKivFuncNodeQuantifier {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Exists)
  using TKivFuncNodeQuantifier::TKivFuncNodeQuantifier;

 protected:
  bool DecidingTruth() const override { return true; }
};

class TKivFunc_ForAll : public TKivFuncNodeQuantifier {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ForAll)
  using TKivFuncNodeQuantifier::TKivFuncNodeQuantifier;

 protected:
  bool DecidingTruth() const override { return false; }
};

// The 0-based position of the first element of the list (parameter 2) that equals the value
// (parameter 1); empty when none does.
class TKivFunc_IndexOf : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_IndexOf)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 1; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  TKivVar_Boolean FCompare;
};

// Whether the list yields no element; a special scalar gives its code.
class TKivFunc_ListIsEmpty : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ListIsEmpty)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t) const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// Pearson's coefficient of x (parameter 2) and y (parameter 3) over the nodes of the list, from running
// means and co-moments so that values far from zero keep their digits. Pairs with a special value do
// not count; no pair, or no spread in x or y, gives the empty value.
class TKivFunc_Correlation : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Correlation)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  // x and y are typed at the level of the list's nodes.
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  void AddPair(double x, double y);

  int64_t FPairs = 0;
  double FMeanX = 0;
  double FMeanY = 0;
  double FSquaresX = 0;
  double FSquaresY = 0;
  double FCoMoment = 0;
};

}  // namespace DudizezAzevoz
