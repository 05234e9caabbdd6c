#pragma once

#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "storage/arrays/UValueIndex.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

// The kinds of a native chart's cell values, lowest first: values of a lower kind sort before others.
LU_ENUM(TCellValueType, cvtNone, cvtString, cvtDouble, cvtInteger, cvtStacks, cvtMetrics)
// What the rows and columns of a native chart are sorted by.
LU_ENUM(TNativeChartColumnSorting, nccsSize, nccsValue)
LU_ENUM(THeaderSortDirection, hsdAscending, hsdDescending, hsdNone)

struct TCellValue {
  TCellValueType Type = cvtNone;
  std::string String;
  double Double = 0;
  int64_t Integer = 0;
};

// A cell of a chart row: its values by name.
using TChartCell = std::unordered_map<std::string, TCellValue>;
using TChartRow = std::vector<TChartCell>;

// Three-way comparison of two cell values: by kind, then strings byte-wise, numbers numerically
// with NaN after every number and equal to itself, stacks all equal. Two kinds without an order
// (two empty values, two metric values) are broken invariants.
int CompareCellValues(const TCellValue& a, const TCellValue& b);

// Whether row a sorts before row b, by the "sizeDbl" or "sortedIndex" value of their last cells;
// ascending for hsdAscending, descending for the other directions. A NaN sorts last in both
// directions, so the order stays a strict weak order on any data. Rows without cells and cells
// without the value are broken invariants.
bool ChartRowLess(const TChartRow& a, const TChartRow& b, TNativeChartColumnSorting sorting,
                  THeaderSortDirection direction);

// Whether the column value a sorts before b: by sort position with nccsValue, by the size total of
// the level (at value index + 4) with nccsSize, a NaN total last; ascending for hsdAscending,
// descending otherwise.
bool ChartColumnLess(TValueIndex a, TValueIndex b, TNativeChartColumnSorting sorting, THeaderSortDirection direction,
                     const std::function<int32_t(TValueIndex)>& sortPosition, const std::vector<double>& sizeTotals);

// The settings a chart expression is compiled with: the request's, without the complete-tree scope.
TExpressionStringSettings ChartExpressionSettings(const TExpressionStringSettings& requested);

// The chart's compiled expressions, each compiled at most once per level and text. The compiled
// objects live as long as the cache.
template <class TLevel, class TCompiled>
class TChartExpressionCache {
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
