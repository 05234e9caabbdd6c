#include "ukiv/UKivOperators.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

// One operator row as data: token, node class, priority, table flag, flat chain.
struct TOperatorRowData {
  int32_t Token;
  std::string_view Type;
  int32_t Priority;
  bool IsTable;
  bool FlatChain;
};

// The row order is the search order: the first row of a token wins, and the table-prefix "." follows the
// change of scope so that the parser can step to it.
constexpr TOperatorRowData BinaryOperatorRows[] = {
    {mtWhere, "TKivVirtualJoinWhere", -4, true, false},
    {mtWhereNoLink, "TKivVirtualJoinWhereNoLink", -4, true, false},
    {mtLeftJoin, "TKivLeftOuterJoin", -3, false, false},
    {mtRightJoin, "TKivRightOuterJoin", -3, false, false},
    {mtInnerJoin, "TKivInnerJoin", -3, false, false},
    {mtFullJoin, "TKivFullJoin", -3, false, false},
    {mtUnionJoin, "TKivVirtualJoinUnion", -5, true, false},
    {mtOn, "TKivVirtualJoinOn", -3, true, false},
    {mtOrderBy, "TKivOrderBy", -4, true, false},
    {mtSemicolon, "TKivStatements", -100, false, false},
    {mtAssign, "TKivAssign", -50, false, false},
    {mtDot, "TKivChangeOfScope", 10, false, false},
    {mtDot, "TKivTablePrefix", 11, false, false},
    {mtMax, "TKivFunc_MaxOp", 2, false, false},
    {mtMin, "TKivFunc_MinOp", 2, false, false},
    {mtPlus, "TKivFunc_Plus", 2, false, false},
    {mtMinus, "TKivFunc_Minus", 2, false, false},
    {mtMult, "TKivFunc_Mult", 3, false, false},
    {mtDiv, "TKivFunc_DivOp", 3, false, false},
    {mtIntDiv, "TKivFunc_IntDiv", 3, false, false},
    {mtMod, "TKivFunc_Mod", 3, false, false},
    {mtSetIn, "TKivFunc_IsMemberOp", 1, false, false},
    {mtNotEqual, "TKivFunc_NotEqual", 1, false, false},
    {mtLargerEq, "TKivFunc_LargerEq", 1, false, false},
    {mtSmallerEq, "TKivFunc_SmallerEq", 1, false, false},
    {mtSmaller, "TKivFunc_Smaller", 1, false, false},
    {mtEqual, "TKivFunc_Equal", 1, false, false},
    {mtLarger, "TKivFunc_Larger", 1, false, false},
    {mtAnd, "TKivFunc_And", 0, false, true},
    {mtOr, "TKivFunc_Or", 0, false, true},
    {mtPower, "TKivFunc_PowerOp", 4, false, false},
};

constexpr TOperatorRowData PrefixOperatorRows[] = {
    {mtNot, "TKivFunc_Not", 7, false, false},
    {mtMinus, "TKivFunc_NegOp", 7, false, false},
    {mtPlus, "TKivFunc_Plus", 7, false, false},
};

template <size_t N>
std::vector<TKivOperatorEntry> MakeRows(const TOperatorRowData (&data)[N]) {
  std::vector<TKivOperatorEntry> rows;
  rows.reserve(N);
  for (const TOperatorRowData& d : data) {
    TKivOperatorEntry row;
    row.Token = d.Token;
    row.Descriptor.Type = d.Type;
    row.Descriptor.IsTable = d.IsTable;
    row.Priority = d.Priority;
    row.FlatChain = d.FlatChain;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace

std::vector<TKivOperatorEntry> BinaryOperators;
std::vector<TKivOperatorEntry> PrefixOperators;

void BuildOperatorTables() {
  BinaryOperators = MakeRows(BinaryOperatorRows);
  PrefixOperators = MakeRows(PrefixOperatorRows);
}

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

TKivItemBuilders KivItemBuilders;

}  // namespace DudizezAzevoz
