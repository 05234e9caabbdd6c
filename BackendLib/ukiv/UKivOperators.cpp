#include "ukiv/UKivOperators.h"

#include "ukiv/UKivConst.h"

namespace DudizezAzevoz {

namespace {

TKivOperatorEntry Row(int32_t token, std::string_view type, int32_t priority, bool isTable = false,
                      bool flatChain = false) {
  TKivOperatorEntry row;
  row.Token = token;
  row.Descriptor.Type = type;
  row.Descriptor.IsTable = isTable;
  row.Priority = priority;
  row.FlatChain = flatChain;
  return row;
}

}  // namespace

// The row order is the search order: the first row of a token wins, and the table-prefix "." follows the
// change of scope so that the parser can step to it.
std::vector<TKivOperatorEntry> BinaryOperators = {
    Row(mtWhere, "TKivVirtualJoinWhere", -4, true),
    Row(mtWhereNoLink, "TKivVirtualJoinWhereNoLink", -4, true),
    Row(mtLeftJoin, "TKivLeftOuterJoin", -3),
    Row(mtRightJoin, "TKivRightOuterJoin", -3),
    Row(mtInnerJoin, "TKivInnerJoin", -3),
    Row(mtFullJoin, "TKivFullJoin", -3),
    Row(mtUnionJoin, "TKivVirtualJoinUnion", -5, true),
    Row(mtOn, "TKivVirtualJoinOn", -3, true),
    Row(mtOrderBy, "TKivOrderBy", -4, true),
    Row(mtSemicolon, "TKivStatements", -100),
    Row(mtAssign, "TKivAssign", -50),
    Row(mtDot, "TKivChangeOfScope", 10),
    Row(mtDot, "TKivTablePrefix", 11),
    Row(mtMax, "TKivFunc_MaxOp", 2),
    Row(mtMin, "TKivFunc_MinOp", 2),
    Row(mtPlus, "TKivFunc_Plus", 2),
    Row(mtMinus, "TKivFunc_Minus", 2),
    Row(mtMult, "TKivFunc_Mult", 3),
    Row(mtDiv, "TKivFunc_DivOp", 3),
    Row(mtIntDiv, "TKivFunc_IntDiv", 3),
    Row(mtMod, "TKivFunc_Mod", 3),
    Row(mtSetIn, "TKivFunc_IsMemberOp", 1),
    Row(mtNotEqual, "TKivFunc_NotEqual", 1),
    Row(mtLargerEq, "TKivFunc_LargerEq", 1),
    Row(mtSmallerEq, "TKivFunc_SmallerEq", 1),
    Row(mtSmaller, "TKivFunc_Smaller", 1),
    Row(mtEqual, "TKivFunc_Equal", 1),
    Row(mtLarger, "TKivFunc_Larger", 1),
    Row(mtAnd, "TKivFunc_And", 0, false, true),
    Row(mtOr, "TKivFunc_Or", 0, false, true),
    Row(mtPower, "TKivFunc_PowerOp", 4),
};

std::vector<TKivOperatorEntry> PrefixOperators = {
    Row(mtNot, "TKivFunc_Not", 7),
    Row(mtMinus, "TKivFunc_NegOp", 7),
    Row(mtPlus, "TKivFunc_Plus", 7),
};

int32_t FindOperatorRow(const std::vector<TKivOperatorEntry>& table, std::string_view type) {
  for (size_t row = 0; row < table.size(); ++row) {
    if (table[row].Descriptor.Type == type) return static_cast<int32_t>(row);
  }
  return -1;
}

const TKivOperatorEntry* FindOperatorEntry(std::string_view type) {
  const int32_t row = FindOperatorRow(BinaryOperators, type);
  return row < 0 ? nullptr : &BinaryOperators[static_cast<size_t>(row)];
}

namespace {

TKivItemBuilders MakeItemBuilders() {
  TKivItemBuilders builders;
  builders.Constant = [](TKivExpression* parent, TKivTokens& slice, int32_t constantRow) -> TKivExpressionPtr {
    return std::make_unique<TKivExpr_Const>(parent, &slice, constantRow);
  };
  return builders;
}

}  // namespace

TKivItemBuilders KivItemBuilders = MakeItemBuilders();

}  // namespace DudizezAzevoz
