#pragma once

// The list functions that read a whole list at the start of each pass: listsort, sort and the natural
// sorts yield its elements in order; mode, percentile and median summarise it in one value.

#include "ukiv/UKivFunction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TKivDynamicHash;

// The elements of a list in ascending or descending order, duplicates kept: the distinct values are
// sorted once and each is handed out as often as it occurred.
class TKivFunc_ListSort : public TKivConstnessFunc2Param {
  KIV_FUNCTION_CLASS(TKivFunc_ListSort)
 public:
  explicit TKivFunc_ListSort(TKivExpression* parent);
  ~TKivFunc_ListSort() override;
  bool ParamAcceptsList(int32_t index) const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  // False when the values have no order; the error is reported then.
  bool Collect(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  void HandOut();

  std::unique_ptr<TKivDynamicHash> FHash;
  // Special-valued elements keep their codes, in order of appearance; they come before the values
  // ascending and after them descending, each as the kind's empty value.
  std::vector<int32_t> FSpecialCodes;
  bool FAscending = true;
  bool FSorted = false;
  // Elements handed out in this pass; the position among the distinct values in walk order, and how
  // often the current one was handed out.
  size_t FHanded = 0;
  int32_t FPosition = 0;
  int32_t FRepeat = 0;
};

// The scopes of a scope list ordered by a numeric key evaluated in each of them; scopes whose key has a
// special code come last in both directions, and scopes with equal keys keep their order.
class TKivFunc_Sort : public TKivFunction {
  KIV_FUNCTION_CLASS(TKivFunc_Sort)
 public:
  using TKivFunction::TKivFunction;
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  void Collect(TTreeMapNodeConst node, TKivEvalFWFlags flags);

  std::vector<std::pair<TTreeMapNodeConst, double>> FScopes;
  size_t FPosition = 0;
  bool FCollected = false;
};

// Texts in natural order: digit runs compare as numbers, so a9 comes before a10. Equal texts keep their
// order of appearance.
class TKivFunc_ListSort_Natural : public TKivConstnessFunc2Param {
  KIV_FUNCTION_CLASS(TKivFunc_ListSort_Natural)
 public:
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool ParamAcceptsList(int32_t index) const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  bool FCaseSensitive = true;

 private:
  void Collect(TTreeMapNodeConst node, TKivEvalFWFlags flags);

  // The texts with their codes: a special-valued element sorts as the empty text and keeps its code.
  std::vector<std::pair<std::string, int32_t>> FTexts;
  size_t FPosition = 0;
  bool FCollected = false;
};

// Letters compared without regard to case; texts equal that way are ordered by the case-sensitive
// comparison.
class TKivFunc_ListSort_NaturalI : public TKivFunc_ListSort_Natural {
  KIV_FUNCTION_CLASS(TKivFunc_ListSort_NaturalI)
 public:
  explicit TKivFunc_ListSort_NaturalI(TKivExpression* parent) : TKivFunc_ListSort_Natural(parent) {
    FCaseSensitive = false;
  }
};

// The most frequent value of a list; of equally frequent values the first to appear. Empty for a list
// without a value.
class TKivFunc_Mode : public TKivConstnessFunc {
  KIV_FUNCTION_CLASS(TKivFunc_Mode)
 public:
  explicit TKivFunc_Mode(TKivExpression* parent);
  ~TKivFunc_Mode() override;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t) const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  std::unique_ptr<TKivDynamicHash> FHash;
  // The first occurrence of each distinct scope, by its index in the hash.
  std::vector<TTreeMapNodeConst> FFirstScopes;
};

// The p-quantile of a list: numbers interpolated between the closest ranks, texts by nearest rank in
// byte order. Empty for a list without a value, Error for p outside 0 to 1.
class TKivFunc_Percentile : public TKivConstnessFunc {
  KIV_FUNCTION_CLASS(TKivFunc_Percentile)
 public:
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t) const override { return true; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  // The quantile to take; false after giving the result the code Error.
  bool ReadQuantile(TTreeMapNodeConst node, TKivEvalFWFlags flags, double& p);
  void NumberQuantile(TTreeMapNodeConst node, TKivEvalFWFlags flags, double p);
  void TextQuantile(TTreeMapNodeConst node, TKivEvalFWFlags flags, double p);

  // Reused between evaluations.
  std::vector<double> FNumbers;
  std::vector<std::string> FTexts;
};

// The percentile at 0.5.
class TKivFunc_Median : public TKivFunc_Percentile {
  KIV_FUNCTION_CLASS(TKivFunc_Median)
 public:
  using TKivFunc_Percentile::TKivFunc_Percentile;
};

}  // namespace DudizezAzevoz
