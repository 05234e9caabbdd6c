/*
 * Fills the binary and prefix operator tables from their constant rows and finds rows by node
 * class name. BuildOperatorTables has to run before a lookup can succeed, since both tables start
 * empty.
 */
#include "ukiv/UKivOperators.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

template <size_t N>
std::vector<TKivOperatorEntry> MakeRows(const TKivOperatorRow (&data)[N]) {
  std::vector<TKivOperatorEntry> rows;
  rows.reserve(N);
  for (const TKivOperatorRow& d : data) {
    TKivOperatorEntry row;
    row.Token = d.Token;
    // The descriptor gets only its name and table flag; GetFuncInfo and CreateFunc stay empty
    // until the node classes are bound.
    row.Descriptor.Type = d.ClassName;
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
  // Replaces the whole table, which drops bound factories and invalidates pointers obtained from
  // FindOperatorEntry.
  BinaryOperators = MakeRows(KivBinaryOperatorRows);
  PrefixOperators = MakeRows(KivPrefixOperatorRows);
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
