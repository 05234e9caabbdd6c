#pragma once

// What lies under the evaluation node: its children and records, the records of a table and the
// values of an attribute.

#include "ukiv/UKivFunction.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTable;

// 1 on the records level, else the node's record count (0 on a level that keeps none). The
// optimizer writes count(records) in this form.
class TKivFunc_RecordCount : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_RecordCount)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The node's children; where the child level may hold empty nodes, only those with records.
class TKivFunc_ChildCount : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_ChildCount)
  using TKivNoParamFunc::TKivNoParamFunc;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// True for the null node and a node without records; a record node is never empty.
class TKivFunc_IsEmptyNode : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_IsEmptyNode)
  using TKivNoParamFunc::TKivNoParamFunc;
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The node's first record node; the null node when it has none.
class TKivFunc_AnyRecords : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_AnyRecords)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The smallest record number under the node; 2147483647 for a node without records.
class TKivFunc_MinRownumber : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_MinRownumber)
  using TKivNoParamFunc::TKivNoParamFunc;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

// The record count of the table its argument names as raw text, or of the expression's last table
// that is the first or not global.
class TKivFunc_AllRecordCount : public TKivNoParamFunc {
  KIV_FUNCTION_CLASS(TKivFunc_AllRecordCount)
  using TKivNoParamFunc::TKivNoParamFunc;
  TKivConstness Constness() const override { return mcAlways; }
  void Construct(TKivExpression* parent, std::vector<TKivTokens>& slices, bool operatorSyntax) override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  // Without a table the result is the error value.
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
  std::string ExportText(TKivExportOptions options) const override;

  std::string FTableName;
  bool FHasArgument = false;
  TTable* FTable = nullptr;
};

// The number of unique values of an attribute, with the empty value counted when the second argument
// is true and some record is empty.
class TKivFunc_AttributeValueCount : public TKivFunction {
 public:
  KIV_FUNCTION_CLASS(TKivFunc_AttributeValueCount)
  using TKivFunction::TKivFunction;
  bool HandlesSpecialValues() const override { return true; }
  TKivConstness Constness() const override;
  void DetermineTypesImpl(const TTreeLevel* level) override;
  void Evaluate(TTreeMapNodeConst node, TKivEvalFWFlags flags) override;
};

}  // namespace DudizezAzevoz
