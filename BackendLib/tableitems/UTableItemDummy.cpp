/*
 * Gives fixed answers to the value questions a table item can be asked, so a subclass overrides
 * just what it really has. Lookups by record or by text yield the error value index, texts are
 * empty and numbers are zero. The table is consulted for nothing but its record count.
 */
#include "tableitems/UTableItemDummy.h"

#include "UAssert.h"
#include "tables/UTable.h"

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {

TTableItemDummy::TTableItemDummy(TTable* table, std::unique_ptr<TSettings> settings)
    : TTableItem(table, std::move(settings)) {}

void TTableItemDummy::OverrideInitialized(int32_t) { CheckOverrideInitialized(); }

std::vector<TValueIndex> TTableItemDummy::UniqueValueOfDataRecords() const {
  // Without a table the count is 0. A negative DataCount() is raised to 0, because the cast to
  // size_t below would turn -1 into a huge vector length.
  const int32_t count = Table() != nullptr ? std::max(Table()->DataCount(), 0) : 0;
  return std::vector<TValueIndex>(static_cast<size_t>(count), ErrorValueIndex);
}

int32_t TTableItemDummy::ValueIndexOfRecord(int32_t) const { return ErrorValueIndex; }

std::string TTableItemDummy::ValueStringOfRecord(int32_t) const { return ""; }

std::string TTableItemDummy::ValueToDisplayString(TValueIndex, const TDisplaySettings&) const { return ""; }

std::string TTableItemDummy::ValueToString(TValueIndex, const TFormatSettings&) const { return ""; }

double TTableItemDummy::NumericValueOfRecord(int32_t) const { return 0.0; }

double TTableItemDummy::NumericValue(TValueIndex) const { return 0.0; }

// Stays 0 even when UniqueValueOfDataRecords() returns entries: those are error indexes, not
// values of the item.
int32_t TTableItemDummy::UniqueValueCount() const { return 0; }

TValueIndex TTableItemDummy::StringToValueIndex(const std::string&, int32_t) const { return ErrorValueIndex; }

TValueIndex TTableItemDummy::StringToValueIndexExact(const std::string&) const { return ErrorValueIndex; }

TAttributeDataType TTableItemDummy::DataType() const { return adtString; }

void TTableItemDummy::SetDataType(TAttributeDataType) { LU_ASSERT(false); }

}  // namespace DudizezAzevoz
