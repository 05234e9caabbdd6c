#pragma once

// The join condition compiled for the join table's calculation: one-sided parts and key pairs taken out
// as attributes of the sides' tables.

#include "ukiv/UKiv.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

class TKivExpression;
class TTable;
class TTableItem;

// A sub-condition of a join that reads one side only, as an attribute of that side's table.
struct TKivJoinConstExpr {
  TTableItem* Item = nullptr;
  // 0 left, 1 right.
  int32_t Side = 0;
};

// An equality between the two sides, as a key attribute of each side's table.
struct TKivJoinKey {
  TTableItem* Left = nullptr;
  TTableItem* Right = nullptr;
};

// A join condition, compiled so that its one-sided parts and key pairs can be taken out. Its first
// table is the virtual join whose condition it is.
class TKivJoinOptimizer : public TKiv {
 public:
  bool FAnalysed = false;
  // Nothing of the condition is left to evaluate per pair of records.
  bool FReducedToTrue = false;
  std::vector<TKivJoinConstExpr> ConstExprs;
  std::vector<TKivJoinKey> JoinKeys;

  TKivJoinOptimizer(const TExpressionString& expression, const TFormatSettings* formatSettings, TMultiDataSet* dataSet,
                    const std::vector<TTable*>* tables, std::vector<TKivUserVariable>* userVariables,
                    TExprOptions options);
  // Takes the attributes that the analysis made out of their tables.
  ~TKivJoinOptimizer() override;

  // Once, after a type determination without errors: moves one-sided sub-conditions into ConstExprs and
  // equalities between the sides into JoinKeys, each replaced by true. With errors it changes nothing.
  void Analyze();
  // The table of side 0 (left) or 1 (right) of the virtual join.
  TTable* SideTable(int32_t side) const;
  // The attribute of table that node stands for: the attribute a reference names, else a new internal
  // expression attribute of node's text.
  TTableItem* MakeKeyAttribute(TKivExpression* node, TTable* table);
  // Puts the constant true in node's place; node and its subtree are destroyed.
  void ReplaceByTrue(TKivExpression* node);
  bool IsVirtualJoinCondition() const override;
  TTableItem* JoinTemporaryAttribute(TTableItem* item, int32_t path, TJoinDirection& side) override;

 private:
  void Classify(TKivExpression* node);
  bool ClassifyEquality(TKivExpression* node);
};

}  // namespace DudizezAzevoz
