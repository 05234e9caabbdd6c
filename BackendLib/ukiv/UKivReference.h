#pragma once

// The least reference node: an attribute of the expression's tables, by name or by UID marker, read
// at the evaluation node.

#include "ukiv/UKiv.h"
#include "ukiv/UKivFunction.h"

#include <string>

namespace DudizezAzevoz {

class TTableItem;

class TKivExpr_Var : public TKivExpression, public IAttributeRef {
 public:
  // The slice is one name ({name} or an identifier), optionally after its UID marker.
  TKivExpr_Var(TKivExpression* parent, const TKivTokens& slice);
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  std::string ExportText(TKivExportOptions options) const override;

  std::string FName;
  TTableItem* FAttribute = nullptr;
  // FAttribute as a TAttribute, found once per type determination, for the direct read of its stores.
  const TAttribute* FStoredAttribute = nullptr;
};

}  // namespace DudizezAzevoz
