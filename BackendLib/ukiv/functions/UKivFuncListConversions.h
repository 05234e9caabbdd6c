#pragma once

// The list conversions: texts cut into lists (split), JSON arrays read into lists (jsontolist) and lists
// written as JSON arrays (listtojson).

#include "ukiv/UKivFunction.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The texts that a conversion hands out one per evaluation; refilled on every pass, read from the start.
struct TKivTextParts {
  std::vector<std::string> FTexts;
  size_t FReadPosition = 0;

  void Restart();
  // The next text into the node's result, rcLast with the final one; past the end rcEmpty and the empty text.
  void HandOutNext(TKivExpression& node);
  // The text at index; outside the texts the empty value (-2).
  void HandOutAt(TKivExpression& node, int64_t index) const;
  // The text at index for a conversion that gives one value, else the next; a special parameter's code
  // marks it.
  void HandOut(TKivExpression& node, bool oneValue, int64_t index, int32_t specialCode);
};

// Without an index, or over a list of texts, the non-empty parts of every text as one list; with an
// index over one text, that part.
class TKivFunc_Split : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Split)
  using TKivConstnessFunc::TKivConstnessFunc;
  // The special codes of the scalar parameters are passed on here: those of a list's elements belong to
  // elements that are skipped, not to the parts handed out.
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FHasIndex = false;
  bool FListInput = false;
  TKivTextParts FParts;

 private:
  void CollectParts(TTreeMapNodeConst node, TKivEvalFWFlags flags, const std::string& separator, int64_t index);
};

// Every element of a JSON array as text (strings bare, other values as JSON text), or the indexed one.
class TKivFunc_JSONToList : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_JSONToList)
  using TKivConstnessFunc::TKivConstnessFunc;
  // As for split: special elements are skipped, the index's code is passed on.
  bool HandlesSpecialValues() const override { return true; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FHasIndex = false;
  TKivTextParts FParts;

 private:
  // A text that is no JSON array (or no JSON) is an error of the node, never an exception.
  void CollectElements(TTreeMapNodeConst node, TKivEvalFWFlags flags);
};

// The texts of a list's elements as a JSON array of strings; special elements are left out.
class TKivFunc_ListToJSON : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ListToJSON)
  using TKivConstnessFunc::TKivConstnessFunc;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

}  // namespace DudizezAzevoz
