#include "tableitems/system/UNativeChartValueOrders.h"

#include "UAssert.h"

#include <cmath>

namespace DudizezAzevoz {

namespace {

int Sign(bool less, bool greater) { return less ? -1 : (greater ? 1 : 0); }

// A total order on doubles: numbers as usual, NaN after them all.
int CompareNumbers(double a, double b) {
  const bool nanA = std::isnan(a), nanB = std::isnan(b);
  if (nanA || nanB) return Sign(!nanA, !nanB);
  return Sign(a < b, b < a);
}

bool IsNaNValue(const TCellValue& value) { return value.Type == cvtDouble && std::isnan(value.Double); }

// The order in a direction, NaN values last either way: the NaN test comes before the flipped
// comparison, and both are strict weak orders, so their combination is one too.
bool LessInDirection(const TCellValue& a, const TCellValue& b, THeaderSortDirection direction) {
  if (a.Type == b.Type && a.Type == cvtDouble) {
    const bool nanA = IsNaNValue(a), nanB = IsNaNValue(b);
    if (nanA != nanB) return nanB;
    if (nanA) return false;
  }
  return direction == hsdAscending ? CompareCellValues(a, b) < 0 : CompareCellValues(b, a) < 0;
}

}  // namespace

int CompareCellValues(const TCellValue& a, const TCellValue& b) {
  if (a.Type != b.Type) return Sign(a.Type.ToInt() < b.Type.ToInt(), a.Type.ToInt() > b.Type.ToInt());
  switch (a.Type) {
    case cvtString: {
      const int c = a.String.compare(b.String);
      return Sign(c < 0, c > 0);
    }
    case cvtDouble:
      return CompareNumbers(a.Double, b.Double);
    case cvtInteger:
      return Sign(a.Integer < b.Integer, a.Integer > b.Integer);
    case cvtStacks:
      return 0;
    case cvtMetrics:
      LU_ASSERT_MSG(false, "should sort on size instead.");
      return 0;
    default:
      LU_ASSERT(false);
      return 0;
  }
}

bool ChartRowLess(const TChartRow& value1, const TChartRow& value2, TNativeChartColumnSorting sorting,
                  THeaderSortDirection direction) {
  LU_ASSERT(!value1.empty() && !value2.empty());
  const TChartCell& cell1 = value1.back();
  const TChartCell& cell2 = value2.back();
  if (sorting == nccsSize) {
    const auto s1 = cell1.find("sizeDbl"), s2 = cell2.find("sizeDbl");
    const bool size1 = s1 != cell1.end(), size2 = s2 != cell2.end();
    LU_ASSERT(size1 && size2);
    return LessInDirection(s1->second, s2->second, direction);
  }
  const auto o1 = cell1.find("sortedIndex"), o2 = cell2.find("sortedIndex");
  const bool order1 = o1 != cell1.end(), order2 = o2 != cell2.end();
  LU_ASSERT(order1 && order2);
  return LessInDirection(o1->second, o2->second, direction);
}

bool ChartColumnLess(TValueIndex a, TValueIndex b, TNativeChartColumnSorting sorting, THeaderSortDirection direction,
                     const std::function<int32_t(TValueIndex)>& sortPosition, const std::vector<double>& sizeTotals) {
  TCellValue va, vb;
  if (sorting == nccsValue) {
    va.Type = vb.Type = cvtInteger;
    va.Integer = sortPosition(a);
    vb.Integer = sortPosition(b);
  } else {
    const auto total = [&](TValueIndex v) {
      const int64_t position = static_cast<int64_t>(v) + SpecialValueIndexCount;
      LU_ASSERT(position >= 0 && position < static_cast<int64_t>(sizeTotals.size()));
      return sizeTotals[static_cast<size_t>(position)];
    };
    va.Type = vb.Type = cvtDouble;
    va.Double = total(a);
    vb.Double = total(b);
  }
  return LessInDirection(va, vb, direction);
}

TExpressionStringSettings ChartExpressionSettings(const TExpressionStringSettings& requested) {
  TExpressionStringSettings settings = requested;
  settings.AllowedScopes.Exclude(ssTreeComplete);
  return settings;
}

}  // namespace DudizezAzevoz
