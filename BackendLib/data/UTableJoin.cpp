#include "data/UTableJoin.h"

#include "tableitems/UTableItem.h"

#include <algorithm>

namespace DudizezAzevoz {

bool TTableJoin::UsesTable(const TTable* table) const {
  return std::find(FPathTables.begin(), FPathTables.end(), table) != FPathTables.end();
}

TExpressionStringSettings TVirtualTableJoin::ExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(260), genNoHTML);
}

TUID TVirtualTableJoin::SideTableUID(TJoinDirection side) const {
  if (FCurrentEntry < 0 || FCurrentEntry >= FLookupInfo.size()) return {};
  const TTableLookupPathEntry& current = FLookupInfo.Entry(FCurrentEntry);
  const TTableLookupPathEntry* child = side == jdLeft ? current.Left() : side == jdRight ? current.Right() : nullptr;
  return child != nullptr ? child->TableName.UID : TUID();
}

TTableItem* TVirtualTableJoin::TemporaryAttributeFor(TTableItem* attribute, int32_t pathIndex, TJoinDirection& side) {
  side = jdUnknown;
  if (attribute == nullptr || pathIndex < 0 || pathIndex >= FLookupInfo.size()) return attribute;
  // Up from the leaf until the next step is the current entry: the entry reached is one of its sides.
  const TTableLookupPathEntry* below = &FLookupInfo.Entry(pathIndex);
  for (const TTableLookupPathEntry* up = below->Parent(); up != nullptr; below = up, up = up->Parent()) {
    if (up->Index() != FCurrentEntry) continue;
    const TJoinDirection reached = below == up->Left() ? jdLeft : jdRight;
    if (attribute->Table() != nullptr && attribute->Table()->FUID == SideTableUID(reached)) side = reached;
    return attribute;
  }
  return attribute;
}

}  // namespace DudizezAzevoz
