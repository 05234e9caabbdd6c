#pragma once

// The loop aggregates: sum, prod, avg, the variance family, listmax, listmin and the counts. Each folds
// the elements of its first parameter, a list, into one value, and keeps that value per node.

#include "ukiv/UKivFunction.h"
#include "ukiv/functions/UKivFuncLists.h"
#include "ukiv/values/UKivVar.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The node whose result a function keeps in its cached holder (TKivFunction::CachedResult), and the
// evaluation run of the owner in which it was evaluated: a later run may see other records, another
// selection or other data at the same node, so it never reads the cache.
class TKivPerNodeCache {
 public:
  TTreeMapNodeConst FLastNode = NullNode;

  // The cached result stands for an evaluation of self at node with flags.
  bool CacheHolds(const TKivFunction& self, TTreeMapNodeConst node, TKivEvalFWFlags flags) const;
  // Type determination: no node is cached.
  void ForgetNode(TKivFunction& self);
  void StartNode(const TKivFunction& self, TTreeMapNodeConst node);
  // The cached holder receives a copy of self's result.
  static void KeepResult(TKivFunction& self);

 private:
  uint64_t FLastRun = 0;
};

// The element loop of every aggregate: pulls the list, passes each element that is not skipped to
// LoopEval and lets the class finish; the result is kept for the node.
class TKivFunc_LoopBase : public TKivConstnessFunc, public TKivPerNodeCache {
 public:
  // holder: the kind of the result holder that construction makes; varNone for none.
  explicit TKivFunc_LoopBase(TKivExpression* parent, TKivVarType holder = varNone)
      : TKivConstnessFunc(parent), FConstructedHolder(holder) {}
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  // Types the parameters and forgets the cached node; the classes make their holder after it.
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  // Starts a fold of no element; the parameters after the list are evaluated at the node by then.
  virtual void LoopInit() {}
  // Adds one element; FCount is the number of elements added before it.
  virtual void LoopEval(const TKivVar& element) = 0;
  // Finishes with FCount elements and stores the result.
  virtual void LoopDone() {}

  int32_t FCount = 0;

 protected:
  // Special elements never take part, except where a class counts them.
  virtual bool SkipsElement(const TKivVar& element) const { return element.Code < 0; }
  // The list's holder kind; varNone when the list is not typed.
  TKivVarType ListType() const;
  // The result := the first element, as a plain value (an attribute's element carries its value index).
  void TakeFirst(const TKivVar& element);

 private:
  const TKivVarType FConstructedHolder;
  TKivListCursor FCursor;
};

class TKivFunc_Sum : public TKivFunc_LoopBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Sum)
  using TKivFunc_LoopBase::TKivFunc_LoopBase;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void LoopInit() override;
  void LoopEval(const TKivVar& element) override;
};

// A product starts at its first element that is not special; without one it is 1.
class TKivFunc_Prod : public TKivFunc_LoopBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Prod)
  using TKivFunc_LoopBase::TKivFunc_LoopBase;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void LoopEval(const TKivVar& element) override;
  void LoopDone() override;

 private:
  // The holder kind of type determination, which a node with factors fills.
  TKivVarType FTypedHolder = varInt;
};

class TKivFunc_Average : public TKivFunc_LoopBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Average)
  using TKivFunc_LoopBase::TKivFunc_LoopBase;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void LoopInit() override { FSum = 0; }
  void LoopEval(const TKivVar& element) override { FSum += element.AsDouble(this); }
  void LoopDone() override;

  double FSum = 0;
};

// The sample variance. The family keeps the running mean and the sum of squared deviations from it
// (Welford), so that values far from zero do not cancel each other's digits.
class TKivFunc_Variance : public TKivFunc_LoopBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Variance)
  explicit TKivFunc_Variance(TKivExpression* parent) : TKivFunc_LoopBase(parent, varDouble) {}
  void DetermineTypesImpl(const TTreeLevel* level) override;
  // Only the list decides the kind of the family's results.
  int32_t NextTypedParam(int32_t) const override { return -1; }
  void LoopInit() override;
  void LoopEval(const TKivVar& element) override;
  void LoopDone() override;

  double FMean = 0;
  double FSquaredDeviations = 0;

 protected:
  // The value stored for at least MinCount elements; fewer give 0.
  virtual double Finish() const;
  virtual int32_t MinCount() const { return 2; }
  // The variance itself is always a double; the others take the kind of the list (durations stay so).
  virtual bool ResultTakesListKind() const { return false; }
  double SampleVariance() const { return FSquaredDeviations / (FCount - 1); }
  double PopulationVariance() const { return FSquaredDeviations / FCount; }
};

class TKivFunc_StandardDeviation : public TKivFunc_Variance {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_StandardDeviation)
  using TKivFunc_Variance::TKivFunc_Variance;

 protected:
  double Finish() const override;
  bool ResultTakesListKind() const override { return true; }
};

class TKivFunc_StandardDeviationP : public TKivFunc_Variance {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_StandardDeviationP)
  using TKivFunc_Variance::TKivFunc_Variance;

 protected:
  double Finish() const override;
  bool ResultTakesListKind() const override { return true; }
};

// How many sample standard deviations parameter 2 lies from the mean; empty when the list has no spread.
class TKivFunc_StandardDeviationRange : public TKivFunc_Variance {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_StandardDeviationRange)
  using TKivFunc_Variance::TKivFunc_Variance;
  void LoopDone() override;

 protected:
  bool ResultTakesListKind() const override { return true; }
};

class TKivFunc_RootMeanSquare : public TKivFunc_Variance {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RootMeanSquare)
  using TKivFunc_Variance::TKivFunc_Variance;

 protected:
  double Finish() const override;
  int32_t MinCount() const override { return 1; }
  bool ResultTakesListKind() const override { return true; }
};

// The largest element; listmin the smallest. Empty for a list without plain elements.
class TKivFunc_ListMax : public TKivFunc_LoopBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ListMax)
  using TKivFunc_LoopBase::TKivFunc_LoopBase;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void LoopEval(const TKivVar& element) override;
  void LoopDone() override;

 protected:
  virtual void Fold(const TKivVar& element) { FEvalOut->Max(element, this); }
};

class TKivFunc_ListMin : public TKivFunc_ListMax {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ListMin)
  using TKivFunc_ListMax::TKivFunc_ListMax;

 protected:
  void Fold(const TKivVar& element) override { FEvalOut->Min(element, this); }
};

// The number of elements. Special elements count unless the list holds nodes or parameter 2 is false;
// of a list of nodes, empty nodes never count.
class TKivFunc_Count : public TKivFunc_LoopBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Count)
  explicit TKivFunc_Count(TKivExpression* parent) : TKivFunc_LoopBase(parent, varInt) {}
  void DetermineTypesImpl(const TTreeLevel* level) override;
  // Reads parameter 2, which the loop has evaluated at the node.
  void LoopInit() override;
  void LoopEval(const TKivVar&) override {}
  void LoopDone() override { FEvalOut->SetInteger(FCount, this); }

 protected:
  bool SkipsElement(const TKivVar& element) const override;

 private:
  bool FCountSpecial = true;
};

class TKivFunc_CountTrue : public TKivFunc_LoopBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CountTrue)
  explicit TKivFunc_CountTrue(TKivExpression* parent) : TKivFunc_LoopBase(parent, varInt) {}
  void LoopInit() override { FTrueCount = 0; }
  void LoopEval(const TKivVar& element) override;
  void LoopDone() override { FEvalOut->SetInteger(FTrueCount, this); }

  int64_t FTrueCount = 0;
};

// The nodes of the list that cover no record; the null node is not one of them.
class TKivFunc_CountEmpty : public TKivFunc_LoopBase {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CountEmpty)
  explicit TKivFunc_CountEmpty(TKivExpression* parent) : TKivFunc_LoopBase(parent, varInt) {}
  void LoopInit() override { FEmptyCount = 0; }
  void LoopEval(const TKivVar& element) override;
  void LoopDone() override { FEvalOut->SetInteger(FEmptyCount, this); }

  int64_t FEmptyCount = 0;
};

// Whether the element is a node of a grouping level without records.
bool IsEmptyNodeElement(const TKivVar& element, TKivExpression* node);

}  // namespace DudizezAzevoz
