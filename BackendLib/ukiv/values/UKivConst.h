#pragma once

// The constant leaves of expression trees: one value, or a list of values of one type.

#include "UEnumerations.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVarList.h"

#include <cstdint>
#include <memory>
#include <string>

namespace DudizezAzevoz {

class TKivTokens;
class TKivVar;
class TTableItem;

// A value fixed when the node is built: a literal, "null" or "error", a named constant, or a value
// folded by the optimizer. Evaluation never changes it; its export reads back as the same value.
class TKivExpr_Const : public TKivExpression {
 public:
  // The KIVConstants row, -1 for literals and given values.
  int32_t FConstIndex = -1;
  std::string FTokenText;

  // From the first token of tokens (may be null) or from KIVConstants row; literal and count errors
  // are construction errors at their tokens, and the node then has no value.
  TKivExpr_Const(TKivExpression* parent, TKivTokens* tokens, int32_t constantRow);
  // A copy of value; text is the value's display text.
  TKivExpr_Const(TKivExpression* parent, std::string text, const TKivVar& value);
  ~TKivExpr_Const() override;

  // A broken invariant: constants are never evaluated.
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  std::string ExportText(TKivExportOptions options) const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  // Final: EvaluateParam skips constants, unless they carry messages of a fold to show.
  void EvaluateAt(TTreeMapNodeConst, TKivEvalFWFlags) final {
    if (!FFoldMessages.empty()) ShowFoldMessages();
  }
  TKivAttributeRefState SingleAttributeRef(TKivAttributeRefState state) override;

 private:
  void SetLiteral(const TKivTokens& tokens);
  // Export is a read of the tree, but what it meets on the way (a scope, which has no text; the value
  // behind a value index) is reported on this node: the one way in which the const export changes it.
  TKivExpr_Const& ReportingNode() const { return const_cast<TKivExpr_Const&>(*this); }
};

// A constant list, built by the optimizer from a folded subtree; delivers one element per
// evaluation step, the same at every node.
class TKivExpr_Const_Set : public TKivExpression {
 public:
  int32_t FVarIndex = 0;
  TKivVarList Values;

  // Collects every element that node yields at no level-tree node; the set hangs where node hangs.
  explicit TKivExpr_Const_Set(TKivExpression* node);
  ~TKivExpr_Const_Set() override;

  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  std::string ExportText(TKivExportOptions options) const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  TKivAttributeRefState SingleAttributeRef(TKivAttributeRefState state) override;
};

// A null or error text with its type: double(NULL); scope and special values keep the bare text.
std::string TypeWrappedText(TKivVarType type, const std::string& text);
// The value index of the holder's value in the attribute; special codes pass through, a value the
// attribute lacks gives a negative code.
int32_t ValueIndexOfConstant(const TTableItem* item, const TKivVar& holder, TKivExpression* node);

}  // namespace DudizezAzevoz
