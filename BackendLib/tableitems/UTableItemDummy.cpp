#include "tableitems/UTableItemDummy.h"

#include <utility>

namespace DudizezAzevoz {

TTableItemDummy::TTableItemDummy(TTable* table, std::unique_ptr<TSettings> settings)
    : TTableItem(table, std::move(settings)) {}

void TTableItemDummy::OverrideInitialized(int32_t) { CheckOverrideInitialized(); }

int32_t TTableItemDummy::UniqueValueCount() const { return 0; }

int32_t TTableItemDummy::ValueIndexOfRecord(int32_t) const { return EmptyValueIndex; }

}  // namespace DudizezAzevoz
