#pragma once

#include "attributes/UTableLookupInfo.h"
#include "tables/UTable.h"
#include "ukiv/UExpressionString.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

// A join of tables along path infos; only its source tables are needed so far.
class TTableJoin : public TTable {
 public:
  // The tables referenced by the join's path infos, in order.
  std::vector<TTable*> SourceTables() const { return FPathTables; }
  bool UsesTable(const TTable* table) const override;

  std::vector<TTable*> FPathTables;
};

// A temporary join that a Kiv expression builds for itself; never part of a document.
class TVirtualTableJoin : public TTableJoin {
 public:
  int32_t FJoinKind = 0;
  TExpressionString FExpression{ExpressionSettings(), ""};
  std::vector<int32_t> FLeftRecords;
  std::vector<int32_t> FRightRecords;
  // The lookup tree of the join text this join is a node of, and the index of that node's entry.
  TTableLookupInfo FLookupInfo;
  int32_t FCurrentEntry = 0;

  // The UID of the source table on one side (jdLeft or jdRight) of the current entry; empty when
  // that side is no leaf with a table.
  TUID SideTableUID(TJoinDirection side) const;
  // The join table's own attribute that stands for attribute reached through the lookup path
  // pathIndex, and in side the join side it comes from. So far a side is a source table, which stands
  // for its attributes itself; for an attribute of another table, or a path that does not lead through
  // the current entry, the answer is the attribute with side jdUnknown, which no side claims.
  TTableItem* TemporaryAttributeFor(TTableItem* attribute, int32_t pathIndex, TJoinDirection& side);

  // Scalar, any type, the scopes complete tree and is-first-unique, no HTML.
  static TExpressionStringSettings ExpressionSettings();
};

}  // namespace DudizezAzevoz
