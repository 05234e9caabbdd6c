#pragma once

#include "model/UValueLookups.h"
#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/arrays/UValueIndex.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class ScopedTableItem;

// The position at which each value index of the item it is based on is listed, made on first use.
// Without a custom sort the values keep the order of their indexes, with -1, -2, -3, -4 after them.
class TTableItemSortOrder
    : public TWithOutput<TTableItemSortOrder,
                         TWithBasedOnTableItem<TTableItemSortOrder, TTableItemDummy, TTableItem, TTableItemRef>>,
      public ISortPositions {
 public:
  struct TOutput : TOutputBase {
    // Empty without a custom sort; else the position of every value index from -4 on, at index + 4.
    TMemoryMappedFileArray<int32_t> FSortPositions;
    int32_t FOriginalUniqueValueCount = 0;
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // 0 for every index when the item failed; -1337 counts as -3. An index outside -4 .. count - 1 is a
  // broken invariant.
  int32_t SortPosition(TValueIndex index) final;
  bool SortOrderFailed() final { return HasFatalErrors(); }
  // The temporary aggregate the custom order is computed with: the based-on item's sort expression on
  // a level of its tree view grouped by that item. The guard removes it from the table.
  std::unique_ptr<ScopedTableItem> CreateSortAggregate();

 protected:
  void InitializeImpl() override;
  // The framework's output hash with the input hash of the current dependencies, which include those
  // of the custom sort expression.
  luhash_t HashOutput(const luhash_t& settingsHash) override;

 private:
  // The custom order: values by the sort expression's value of their first record, values without
  // a record (or with a special sort value) after them, ties in value-index order.
  void ComputeCustomOrder(TTableItem& basedOn, TOutput& output);
};

// The table's sort-order item of basedOn under this name, kind and availability: new, or the equal
// one the table holds already; not initialized.
TTableItemSortOrder* GetSortOrderItemNamed(TTable& table, const std::string& name, TTmpAttributeUse use,
                                           AttributeAvailability availability, const TTableItem& basedOn);
// The private "UniqueValuesSortOrder" item of basedOn, the one TTableItem::GetSortOrderItem keeps.
TTableItemSortOrder* GetUniqueValuesSortOrder(TTable& table, const TTableItem& basedOn);

}  // namespace DudizezAzevoz
