#pragma once

// The node classes of the text functions: trimming, case, cutting by code point, search, replacement,
// comparison, Roman numerals and joining a list (UKivFuncStrings.cpp); format, currency texts, HTML and
// URL encoding (UKivFuncTextFormat.cpp).

#include "ukiv/UKivFunction.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace DudizezAzevoz {

class TKivVar;

// The engine's rule for classes that leave special values to it, applied before computing: the code of
// the first special parameter, else 0, so that the holder never keeps the code of an earlier element or
// node (setting a value leaves the code alone). True when a parameter was special.
bool KivTakeSpecialCode(TKivFunction& node);

// A one-parameter text function: the result follows parameter 1 element by element.
class TKivTextMapFunc : public TKivConstnessFunc {
 public:
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateFirst() override;

 protected:
  virtual TKivVarType ResultType() const { return varString; }
  // Writes the result for parameter 1's holder, which holds a plain value.
  virtual void Compute(const TKivVar& value) = 0;
};

// Drops bytes 0 to 32 at both ends.
class TKivFunc_Trim : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Trim)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

class TKivFunc_TrimLeft : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_TrimLeft)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

class TKivFunc_TrimRight : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_TrimRight)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

class TKivFunc_Lower : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Lower)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

class TKivFunc_Upper : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Upper)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

// One blank between words, each word's first byte upper-cased and the rest lower-cased.
class TKivFunc_ProperCase : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ProperCase)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

class TKivFunc_SentenceCase : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_SentenceCase)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

// Code points, not bytes.
class TKivFunc_Len : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Len)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  TKivVarType ResultType() const override { return varInt; }
  void Compute(const TKivVar& value) override;
};

// left and right: the first or last n code points; n below 1 gives the empty text.
class TKivFunc_Left : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Left)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateFirst() override;
  void EvaluateNext(int32_t index) override;

 protected:
  virtual bool FromEnd() const { return false; }
};

class TKivFunc_Right : public TKivFunc_Left {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Right)
  using TKivFunc_Left::TKivFunc_Left;

 protected:
  bool FromEnd() const override { return true; }
};

// Code points from a 1-based start (below 1 counts as 1) for a count, clamped to the text.
class TKivFunc_Mid : public TKivThreeParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Mid)
  using TKivThreeParamFunc::TKivThreeParamFunc;
  TKivConstness Constness() const override { return mcConstArgs; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateFirst() override;
  void EvaluateNext(int32_t index) override;
};

// Every occurrence, or with a false fourth parameter only the first; an empty search changes nothing.
class TKivFunc_Replace : public TKivThreeParamFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Replace)
  using TKivThreeParamFunc::TKivThreeParamFunc;
  TKivConstness Constness() const override { return mcConstArgs; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FCaseSensitive = true;
};

class TKivFunc_ReplaceI : public TKivFunc_Replace {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ReplaceI)
  explicit TKivFunc_ReplaceI(TKivExpression* parent) : TKivFunc_Replace(parent) { FCaseSensitive = false; }
};

// The 1-based code-point position of the needle at or after the start, 0 when absent or empty.
class TKivFunc_Pos : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Pos)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void EvaluateFirst() override {}
  void EvaluateNext(int32_t index) override;

  bool FCaseSensitive = true;
};

class TKivFunc_PosI : public TKivFunc_Pos {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_PosI)
  explicit TKivFunc_PosI(TKivExpression* parent) : TKivFunc_Pos(parent) { FCaseSensitive = false; }
};

// Whether the text contains the needle; an empty needle is always contained.
class TKivFunc_Find : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Find)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FCaseSensitive = true;
};

class TKivFunc_FindI : public TKivFunc_Find {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_FindI)
  explicit TKivFunc_FindI(TKivExpression* parent) : TKivFunc_Find(parent) { FCaseSensitive = false; }
};

// An integer from two texts, element by element: editdist and comparetext.
class TKivTextPairFunc : public TKivConstnessFunc2Param {
 public:
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 protected:
  virtual int64_t Compute(std::string_view a, std::string_view b) const = 0;
};

// Levenshtein distance over bytes.
class TKivFunc_EditDist : public TKivTextPairFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_EditDist)
  using TKivTextPairFunc::TKivTextPairFunc;

 protected:
  int64_t Compute(std::string_view a, std::string_view b) const override;
};

class TKivFunc_CompareText : public TKivTextPairFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_CompareText)
  using TKivTextPairFunc::TKivTextPairFunc;

 protected:
  int64_t Compute(std::string_view a, std::string_view b) const override;
};

// 1 to 3999 as a Roman numeral; other numbers give Error.
class TKivFunc_Roman : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Roman)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The texts of a list's plain elements joined by a separator (", " by default).
class TKivFunc_JoinText : public TKivConstnessFunc2Param {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_JoinText)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  bool HandlesSpecialValues() const override { return true; }
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

 private:
  // The joined elements with a trailing separator each, and whether any element was seen.
  std::string CollectElements(TTreeMapNodeConst node, TKivEvalFWFlags flags, const std::string& separator,
                              bool& sawElement);
};

// Formatting and encoding.

// A printf-like format text with \\, \n and \t escapes, then the values.
class TKivFunc_Format : public TKivConstnessFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Format)
  using TKivConstnessFunc::TKivConstnessFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// An amount as currency text in the expression's currency layout; the class gives the currency sign.
class TKivFunc_Dollar : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Dollar)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  virtual std::string_view CurrencySign() const { return "$"; }
  void Compute(const TKivVar& value) override;
};

class TKivFunc_Euro : public TKivFunc_Dollar {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_Euro)
  using TKivFunc_Dollar::TKivFunc_Dollar;

 protected:
  std::string_view CurrencySign() const override { return "\xE2\x82\xAC"; }
};

// & < > and the double quote as entities; the apostrophe stays.
class TKivFunc_ToHTML : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_ToHTML)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

// Decodes only the four entities that tohtml writes, each once.
class TKivFunc_FromHTML : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_FromHTML)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

// Every byte but the ASCII letters and digits as %HH.
class TKivFunc_URLEncode : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_URLEncode)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

// %HH and + decoded; a malformed escape gives Error.
class TKivFunc_URLDecode : public TKivTextMapFunc {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_URLDecode)
  using TKivTextMapFunc::TKivTextMapFunc;

 protected:
  void Compute(const TKivVar& value) override;
};

}  // namespace DudizezAzevoz
