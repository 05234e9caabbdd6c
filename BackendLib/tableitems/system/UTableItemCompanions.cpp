// The helper items a table item makes for itself on first use: its value frequencies, its value colours
// and its sort order, each kept by the table among its cacheable temporary items.

#include "model/UDependencyCallback.h"
#include "model/UValueLookups.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UUniqueValueFrequencies.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"
#include "tables/UTable.h"

#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace DudizezAzevoz {

// The first call makes the frequencies item and keeps a reference to it; later calls go straight
// to the lookup.
int32_t TTableItem::UniqueValueFrequency(TValueIndex valueIndex) {
  if (!FUniqueValueFrequenciesItem) {
    FUniqueValueFrequenciesItem.Set(AddCacheableTemporaryBasedOnItem<TTableItemUniqueValueFrequencies>(
                                        *Table(), "UniqueValueFrequencies", taUniqueValueFrequencies, aaPrivate, *this),
                                    CachedReferenceRegistry());
  }
  return FUniqueValueFrequenciesItem->Frequency(valueIndex);
}

// Unlike UniqueValueFrequency, this never makes the item: the result is null until something else
// has made it. The returned pointer leads into that item's output, so it must not be kept beyond
// the output's life.
const std::vector<int32_t>* MadeUniqueValueFrequencies(TTableItem& item) {
  TTableItemUniqueValueFrequencies* frequencies = item.FUniqueValueFrequenciesItem;
  return frequencies != nullptr ? &frequencies->TypedInitializedOutput()->FUniqueValueFrequencies : nullptr;
}

TTableItemUniqueValueColors* TTableItem::GetUniqueValueColorsItem(const TDependencyCallback& callback) {
  if (!FUniqueValueColorsItem) {
    FUniqueValueColorsItem.Set(GetTableItemUniqueValueColors(*Table(), *this), CachedReferenceRegistry());
  }
  // Called on every request and not just on the one that makes the item, since each caller has its
  // own dependency to record.
  callback(FUniqueValueColorsItem->UID());
  return FUniqueValueColorsItem;
}

TTableItemSortOrder* TTableItem::GetSortOrderItem(const TDependencyCallback& callback) {
  if (!FSortOrderItem) {
    FSortOrderItem.Set(GetUniqueValuesSortOrder(*Table(), *this), CachedReferenceRegistry());
  }
  callback(FSortOrderItem->UID());
  return FSortOrderItem;
}

std::vector<int32_t> TTableItem::RecordsInSortOrder(const TDependencyCallback& callback) {
  struct TPositions {
    TTableItemSortOrder* Order;
    int32_t SortPosition(TValueIndex index) const { return Order->SortPosition(index); }
  };
  const TPositions positions{GetSortOrderItem(callback)};
  std::vector<int32_t> records(static_cast<size_t>(Table()->DataCount()));
  std::iota(records.begin(), records.end(), 0);
  // The special values have sort positions too, so the number of keys is the unique values plus
  // SpecialValueIndexCount.
  CountingSortRecords(records, UniqueValueCount() + SpecialValueIndexCount, positions, *this);
  return records;
}

std::vector<TValueIndex> TTableItem::ValueIndexesInSortOrder() { return ValueIndexesInSortOrder(NoDependencyTracking); }

// Returns the value indexes from -SpecialValueIndexCount to count - 1, arranged by sort position.
std::vector<TValueIndex> TTableItem::ValueIndexesInSortOrder(const TDependencyCallback& callback) {
  const int32_t count = UniqueValueCount();
  const auto total = static_cast<size_t>(count) + SpecialValueIndexCount;
  // Shifts a value index to a vector place, as special values are negative: if
  // SpecialValueIndexCount were 2, index -2 would go to place 0 and index 0 to place 2.
  const auto slot = [](TValueIndex v) { return static_cast<size_t>(v + SpecialValueIndexCount); };
  std::vector<TValueIndex> order(total);
  std::iota(order.begin(), order.end(), -SpecialValueIndexCount);
  ISortPositions* positions = SortPositions(callback);
  // With a failed sort order no position is asked for, and the values come back in index order,
  // special values first.
  if (positions->SortOrderFailed()) return order;
  std::vector<int32_t> keys(total);
  for (TValueIndex v = -SpecialValueIndexCount; v < count; ++v) keys[slot(v)] = positions->SortPosition(v);
  // The positions are a permutation: each value goes to its place in one pass. Should two share a
  // place, a sort by position still gives an order.
  std::vector<TValueIndex> placed(total, std::numeric_limits<TValueIndex>::min());
  bool permutation = true;
  for (TValueIndex v = -SpecialValueIndexCount; v < count && permutation; ++v) {
    // A negative position turns into a huge unsigned number here, so the single upper-bound test
    // below rejects it as well.
    const auto position = static_cast<size_t>(keys[slot(v)]);
    // The minimum value marks a free place; no real index equals it. Take values -1, 0, 1:
    // positions 2, 0, 1 give the order 0, 1, -1 in one pass. With positions 2, 0, 0 the value 1
    // finds its place taken, and the sort below takes over.
    permutation = position < total && placed[position] == std::numeric_limits<TValueIndex>::min();
    if (permutation) placed[position] = v;
  }
  if (permutation) return placed;
  // Being stable, the sort leaves values that share a position in index order.
  std::stable_sort(order.begin(), order.end(), [&](TValueIndex a, TValueIndex b) { return keys[slot(a)] < keys[slot(b)]; });
  return order;
}

}  // namespace DudizezAzevoz
