#include "tableitems/system/UNativeChartValueOrders.h"

#include "UAssert.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace DudizezAzevoz {

namespace {

int Sign(bool less, bool greater) { return less ? -1 : (greater ? 1 : 0); }

// A total order on doubles: numbers as usual, NaN after them all.
int CompareNumbers(double a, double b) {
  const bool nanA = std::isnan(a), nanB = std::isnan(b);
  if (nanA || nanB) return Sign(!nanA, !nanB);
  return Sign(a < b, b < a);
}

bool IsNaNValue(const TCellValueEntry& value) { return value.Type == cvtDouble && std::isnan(value.Double); }

// The order in a direction, NaN values last either way: the NaN test comes before the flipped
// comparison, and both are strict weak orders, so their combination is one too.
bool LessInDirection(const TCellValueEntry& a, const TCellValueEntry& b, THeaderSortDirection direction) {
  if (a.Type == b.Type && a.Type == cvtDouble) {
    const bool nanA = IsNaNValue(a), nanB = IsNaNValue(b);
    if (nanA != nanB) return nanB;
    if (nanA) return false;
  }
  return direction == hsdAscending ? CompareCellEntries(a, b) < 0 : CompareCellEntries(b, a) < 0;
}

}  // namespace

int CompareCellEntries(const TCellValueEntry& a, const TCellValueEntry& b) {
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

bool CompareStacks(const TChartRow& value1, const TChartRow& value2, TNativeChartColumnSorting sorting,
                  THeaderSortDirection direction) {
  LU_ASSERT(!value1.empty() && !value2.empty());
  const TCellValue& cell1 = value1.back();
  const TCellValue& cell2 = value2.back();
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
  TCellValueEntry va, vb;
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

const TCellValueEntry* FindEntry(const TCellValue& cell, const std::string& name) {
  const auto found = cell.find(name);
  return found != cell.end() ? &found->second : nullptr;
}

int CompareCells(const TCellValue& a, const TCellValue& b) {
  // Fewer entries first, and so more entries after: going on to the keys for the longer cell could
  // order one pair both ways, which the sort must never meet.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  if (a.empty()) return 0;
  for (const char* key : {"sizeDbl", "sortedIndex", "contextDbl"}) {
    const TCellValueEntry* value1 = FindEntry(a, key);
    const TCellValueEntry* value2 = FindEntry(b, key);
    const bool size1 = value1 != nullptr, size2 = value2 != nullptr;
    if (!size1 && !size2) continue;
    LU_ASSERT_MSG(size1 && size2, "Rows to compare should have matching layout.");
    return CompareCellEntries(*value1, *value2);
  }
  // A column of texts only (a label, an error): no order of its own, the computed one stands. The
  // end user's sort request names the column, so this is client input, not a broken invariant.
  return 0;
}

namespace {

// The cell of the stacks whose "vi" is valueIndex, none when no stack holds it.
const TCellValue* FindStackEntry(const TCellValueEntry& stacks, int64_t valueIndex) {
  LU_ASSERT(stacks.Type == cvtStacks);
  for (const TChartRow& stack : stacks.Stacks) {
    for (const TCellValue& cell : stack) {
      const TCellValueEntry* vi = FindEntry(cell, "vi");
      LU_ASSERT_MSG(vi != nullptr, "Object is nullptr");
      if (vi->Integer == valueIndex) return &cell;
    }
  }
  return nullptr;
}

// Missing ones first, two missing ones equal.
int CompareMissing(const void* a, const void* b) {
  if (a == nullptr || b == nullptr) return Sign(a == nullptr && b != nullptr, a != nullptr && b == nullptr);
  return 2;
}

}  // namespace

int CompareRows(const TChartSortColumn& column, int64_t valueIndex, const TChartRow& row1, const TChartRow& row2) {
  const auto index = static_cast<size_t>(column.Index);
  LU_ASSERT(column.Index >= 0);
  LU_ASSERT_REPORT(index < row1.size(), "column.first < row1.size()", __LINE__, "");
  LU_ASSERT_REPORT(index < row2.size(), "column.first < row2.size()", __LINE__, "");
  if (!column.InStacks) return CompareCells(row1[index], row2[index]);
  const TCellValueEntry* stacks1 = FindEntry(row1[index], "stacks");
  const TCellValueEntry* stacks2 = FindEntry(row2[index], "stacks");
  if (const int missing = CompareMissing(stacks1, stacks2); missing != 2) return missing;
  const TCellValue* cell1 = FindStackEntry(*stacks1, valueIndex);
  const TCellValue* cell2 = FindStackEntry(*stacks2, valueIndex);
  if (const int missing = CompareMissing(cell1, cell2); missing != 2) return missing;
  return CompareCells(*cell1, *cell2);
}

void SortRows(std::vector<TChartRow>& rows, const TChartSortColumn& column, int64_t valueIndex, bool descending) {
  if (column.Index < 0) return;
  std::stable_sort(rows.begin(), rows.end(), [&](const TChartRow& a, const TChartRow& b) {
    return descending ? CompareRows(column, valueIndex, b, a) < 0 : CompareRows(column, valueIndex, a, b) < 0;
  });
}

namespace {

template <class T>
void LimitValues(std::vector<T>& values, std::set<std::string>& messages) {
  if (values.size() <= MaxChartColumnValues) return;
  messages.insert("Your column attribute has too many values, only the first " + std::to_string(MaxChartColumnValues) +
                  " are shown.");
  values.resize(MaxChartColumnValues);
}

}  // namespace

void LimitStacks(std::vector<TChartRow>& stacks, std::set<std::string>& messages) { LimitValues(stacks, messages); }

void LimitColumnValues(std::vector<TValueIndex>& values, std::set<std::string>& messages) {
  LimitValues(values, messages);
}

TExpressionStringSettings ChartExpressionSettings(const TExpressionStringSettings& requested) {
  TExpressionStringSettings settings = requested;
  settings.AllowedScopes.Exclude(ssTreeComplete);
  return settings;
}

}  // namespace DudizezAzevoz
