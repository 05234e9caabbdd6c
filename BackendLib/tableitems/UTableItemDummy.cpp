#include "tableitems/UTableItemDummy.h"

#include <utility>

namespace DudizezAzevoz {

TTableItemDummy::TTableItemDummy(TTable* table, std::unique_ptr<TSettings> settings)
    : TTableItem(table, std::move(settings)) {}

void TTableItemDummy::OverrideInitialized(int32_t) { CheckOverrideInitialized(); }

int32_t TTableItemDummy::UniqueValueCount() const { return 0; }

int32_t TTableItemDummy::ValueIndexOfRecord(int32_t) const { return EmptyValueIndex; }

std::vector<TValueIndex> TTableItemDummy::UniqueValueOfDataRecords() const { return {}; }

std::string TTableItemDummy::ValueStringOfRecord(int32_t) const { return ""; }

std::string TTableItemDummy::ValueToString(TValueIndex, const TFormatSettings&) const { return ""; }

std::string TTableItemDummy::ValueToDisplayString(TValueIndex, const TDisplaySettings&) const { return ""; }

double TTableItemDummy::NumericValueOfRecord(int32_t) const { return 0; }

double TTableItemDummy::NumericValue(TValueIndex) const { return 0; }

TValueIndex TTableItemDummy::StringToValueIndex(const std::string&, int32_t) const { return NotFoundValueIndex; }

TValueIndex TTableItemDummy::StringToValueIndexExact(const std::string&) const { return NotFoundValueIndex; }

TAttributeDataType TTableItemDummy::DataType() const { return adtString; }

}  // namespace DudizezAzevoz
