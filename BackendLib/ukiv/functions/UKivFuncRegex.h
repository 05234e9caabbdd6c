#pragma once

// The regular-expression functions: match, find, pos, count, replace and split, each with a twin whose
// name ends in "i" that ignores the case of ASCII letters.

#include "ukiv/UKivFunction.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The compiled Boost expression, kept out of this header.
struct TKivCompiledRegex;
struct TKivCompiledRegexDelete {
  void operator()(TKivCompiledRegex* regex) const;
};

// The pattern state of a node: recompiled only when the pattern text changes, so that a constant
// pattern compiles once per node.
class TKivRegexPattern {
 public:
  bool FCaseSensitive = true;
  std::string FPatternText;
  std::unique_ptr<TKivCompiledRegex, TKivCompiledRegexDelete> FRegex;

  // A "(?i)" anywhere but at the start, and patterns the engine refuses, throw std::runtime_error and
  // leave the last compiled pattern in place.
  void CompileRegexPattern(const std::string& pattern, bool caseSensitive);
};

class TKivFunc_RE_Match : public TKivFourParamFunc, public TKivRegexPattern {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_Match)
  using TKivFourParamFunc::TKivFourParamFunc;
  TKivConstness Constness() const override { return mcConstArgs; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_RE_MatchI : public TKivFunc_RE_Match {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_MatchI)
  explicit TKivFunc_RE_MatchI(TKivExpression* parent) : TKivFunc_RE_Match(parent) { FCaseSensitive = false; }
};

// The start counts code points, as in re_pos.
class TKivFunc_RE_Find : public TKivThreeParamFunc, public TKivRegexPattern {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_Find)
  using TKivThreeParamFunc::TKivThreeParamFunc;
  TKivConstness Constness() const override { return mcConstArgs; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_RE_FindI : public TKivFunc_RE_Find {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_FindI)
  explicit TKivFunc_RE_FindI(TKivExpression* parent) : TKivFunc_RE_Find(parent) { FCaseSensitive = false; }
};

class TKivFunc_RE_Pos : public TKivConstnessFunc2Param, public TKivRegexPattern {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_Pos)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_RE_PosI : public TKivFunc_RE_Pos {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_PosI)
  explicit TKivFunc_RE_PosI(TKivExpression* parent) : TKivFunc_RE_Pos(parent) { FCaseSensitive = false; }
};

// A pattern that matches the empty text gives the empty value and a warning.
class TKivFunc_RE_Count : public TKivConstnessFunc2Param, public TKivRegexPattern {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_Count)
  using TKivConstnessFunc2Param::TKivConstnessFunc2Param;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_RE_CountI : public TKivFunc_RE_Count {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_CountI)
  explicit TKivFunc_RE_CountI(TKivExpression* parent) : TKivFunc_RE_Count(parent) { FCaseSensitive = false; }
};

class TKivFunc_RE_Replace : public TKivThreeParamFunc, public TKivRegexPattern {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_Replace)
  using TKivThreeParamFunc::TKivThreeParamFunc;
  TKivConstness Constness() const override { return mcConstArgs; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

class TKivFunc_RE_ReplaceI : public TKivFunc_RE_Replace {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_ReplaceI)
  explicit TKivFunc_RE_ReplaceI(TKivExpression* parent) : TKivFunc_RE_Replace(parent) { FCaseSensitive = false; }
};

// Without an index, or over a list of texts, a list of the pieces, split once per loop reset; with an
// index over one text, that piece, or the empty text when there is none.
class TKivFunc_RE_Split : public TKivThreeParamFunc, public TKivRegexPattern {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_Split)
  using TKivThreeParamFunc::TKivThreeParamFunc;
  TKivConstness Constness() const override { return mcConstArgs; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  bool ParamAcceptsList(int32_t index) const override { return index == 0; }
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;

  bool FHasIndex = false;
  bool FListInput = false;
  int32_t FIndex = 0;
  int32_t FNextPiece = 0;
  std::vector<std::string> FPieces;

 private:
  // True when an element matched the empty text.
  bool CollectPieces(TTreeMapNodeConst node, TKivEvalFWFlags flags);
  // False when the pattern matches the empty text: the element's pieces are then dropped.
  bool SplitElement(const std::string& text);
  void HandOutPiece();
};

class TKivFunc_RE_SplitI : public TKivFunc_RE_Split {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_RE_SplitI)
  explicit TKivFunc_RE_SplitI(TKivExpression* parent) : TKivFunc_RE_Split(parent) { FCaseSensitive = false; }
};

}  // namespace DudizezAzevoz
