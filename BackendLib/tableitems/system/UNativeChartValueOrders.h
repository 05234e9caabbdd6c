#pragma once

#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "storage/arrays/UValueIndex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

// The kinds of a native chart's cell values, lowest first: values of a lower kind sort before others.
LU_ENUM(TCellValueType, cvtNone, cvtString, cvtDouble, cvtInteger, cvtStacks, cvtMetrics)
// What the rows and columns of a native chart are sorted by.
LU_ENUM(TNativeChartColumnSorting, nccsSize, nccsValue)
LU_ENUM(THeaderSortDirection, hsdAscending, hsdDescending, hsdNone)

struct TCellValueEntry;
// A cell of a chart row: its values by name.
using TCellValue = std::unordered_map<std::string, TCellValueEntry>;
// A row of a chart, and also one stack inside a row: its cells in order.
using TChartRow = std::vector<TCellValue>;

// One value of a metrics list: the formatted value, its translatable label and the number.
struct TCellMetric {
  std::string Text;
  std::string Label;
  double Value = 0;
  bool operator==(const TCellMetric&) const = default;
};

// One named value of a cell; only the member of its kind is meaningful.
struct TCellValueEntry {
  TCellValueType Type = cvtNone;
  std::string String;
  double Double = 0;
  int64_t Integer = 0;
  std::vector<TChartRow> Stacks;
  std::vector<TCellMetric> Metrics;

  TCellValueEntry() = default;
  TCellValueEntry(TCellValueType type, std::string text, double number, int64_t integer)
      : Type(type), String(std::move(text)), Double(number), Integer(integer) {}
  static TCellValueEntry OfText(std::string text) { return {cvtString, std::move(text), 0, 0}; }
  static TCellValueEntry OfDouble(double number) { return {cvtDouble, "", number, 0}; }
  static TCellValueEntry OfInteger(int64_t number) { return {cvtInteger, "", 0, number}; }
  static TCellValueEntry OfStacks(std::vector<TChartRow> stacks) {
    TCellValueEntry value(cvtStacks, "", 0, 0);
    value.Stacks = std::move(stacks);
    return value;
  }
  bool operator==(const TCellValueEntry&) const = default;
};

// The value of the name in the cell, none when it has none.
const TCellValueEntry* FindEntry(const TCellValue& cell, const std::string& name);

// Three-way comparison of two cell values: by kind, then strings byte-wise, numbers numerically
// with NaN after every number and equal to itself, stacks all equal. Two kinds without an order
// (two empty values, two metric values) are broken invariants.
int CompareCellEntries(const TCellValueEntry& a, const TCellValueEntry& b);

// Whether row a sorts before row b, by the "sizeDbl" or "sortedIndex" value of their last cells;
// ascending for hsdAscending, descending for the other directions. A NaN sorts last in both
// directions, so the order stays a strict weak order on any data. Rows without cells and cells
// without the value are broken invariants.
bool CompareStacks(const TChartRow& a, const TChartRow& b, TNativeChartColumnSorting sorting,
                  THeaderSortDirection direction);

// Whether the column value a sorts before b: by sort position with nccsValue, by the size total of
// the level (at value index + 4) with nccsSize, a NaN total last; ascending for hsdAscending,
// descending otherwise.
bool ChartColumnLess(TValueIndex a, TValueIndex b, TNativeChartColumnSorting sorting, THeaderSortDirection direction,
                     const std::function<int32_t(TValueIndex)>& sortPosition, const std::vector<double>& sizeTotals);

// Three-way comparison of two cells of the sorted column: fewer values first; then by the first of
// "sizeDbl", "sortedIndex" and "contextDbl" that either holds, which both must hold (a broken
// invariant otherwise). Cells holding none of the three compare equal, so a sort keeps their order.
int CompareCells(const TCellValue& a, const TCellValue& b);

// The column rows are sorted on: its index in a row, and whether the sort is on one value of the stacks
// held in that cell. Index -1: the rows keep their order.
struct TChartSortColumn {
  int32_t Index = -1;
  bool InStacks = false;
};

// Three-way comparison of two rows on the column; in stacks, on the stack cell whose "vi" is
// valueIndex (a row without the stacks or without that value first).
int CompareRows(const TChartSortColumn& column, int64_t valueIndex, const TChartRow& row1, const TChartRow& row2);

// Sorts the rows on the column, stable, so that equal rows keep their computed order; descending
// reverses the order of unequal rows only.
void SortRows(std::vector<TChartRow>& rows, const TChartSortColumn& column, int64_t valueIndex, bool descending);

// At most this many stacks or stacked-level columns are shown.
inline constexpr size_t MaxChartColumnValues = 50;
// Cuts the list to its first 50 elements, adding the message to messages when it cuts.
void LimitStacks(std::vector<TChartRow>& stacks, std::set<std::string>& messages);
void LimitColumnValues(std::vector<TValueIndex>& values, std::set<std::string>& messages);

// The settings a chart expression is compiled with: the request's, without the complete-tree scope.
TExpressionStringSettings ChartExpressionSettings(const TExpressionStringSettings& requested);

// The chart's compiled expressions, each compiled at most once per level and text. The compiled
// objects live as long as the cache.
template <class TLevel, class TCompiled>
class TNativeChartExpressionCache {
 public:
  using TCompile = std::function<std::unique_ptr<TCompiled>(const std::string&)>;

  TCompiled& Get(const TLevel* level, const std::string& text, const TCompile& compile) {
    std::unique_ptr<TCompiled>& slot = FCache[level][text];
    if (!slot) slot = compile(text);
    return *slot;
  }
  size_t Size() const {
    size_t count = 0;
    for (const auto& entry : FCache) count += entry.second.size();
    return count;
  }

 private:
  std::unordered_map<const TLevel*, std::unordered_map<std::string, std::unique_ptr<TCompiled>>> FCache;
};

}  // namespace DudizezAzevoz
