// The helper items a table item makes for itself on first use: its value frequencies, its value colours
// and its sort order, each kept by the table among its cacheable temporary items.

#include "model/UDependencyCallback.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"
#include "tables/UTable.h"

#include <numeric>
#include <vector>

namespace DudizezAzevoz {

int32_t TTableItem::UniqueValueFrequency(TValueIndex valueIndex) {
  if (!FUniqueValueFrequenciesItem) {
    FUniqueValueFrequenciesItem.Set(AddCacheableTemporaryBasedOnItem<TTableItemUniqueValueFrequencies>(
                                        *Table(), "UniqueValueFrequencies", taUniqueValueFrequencies, aaPrivate, *this),
                                    CachedReferenceRegistry());
  }
  return FUniqueValueFrequenciesItem->Frequency(valueIndex);
}

TTableItemUniqueValueColors* TTableItem::GetUniqueValueColorsItem(const TDependencyCallback& callback) {
  if (!FUniqueValueColorsItem) {
    FUniqueValueColorsItem.Set(GetTableItemUniqueValueColors(*Table(), *this), CachedReferenceRegistry());
  }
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
  CountingSortRecords(records, UniqueValueCount() + SpecialValueIndexCount, positions, *this);
  return records;
}

}  // namespace DudizezAzevoz
