#include "data/UTableJoin.h"

#include <algorithm>

namespace DudizezAzevoz {

bool TTableJoin::UsesTable(const TTable* table) const {
  return std::find(FPathTables.begin(), FPathTables.end(), table) != FPathTables.end();
}

TExpressionStringSettings TVirtualTableJoin::ExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(260), genNoHTML);
}

TTableItem* TVirtualTableJoin::TemporaryAttributeFor(TTableItem* attribute, int32_t, TJoinDirection& side) {
  side = jdLeft;
  return attribute;
}

}  // namespace DudizezAzevoz
