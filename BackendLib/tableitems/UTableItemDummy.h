#pragma once

#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItem.h"

#include <memory>

namespace DudizezAzevoz {

// A table item without values of its own: the base of actions and of the items made on demand.
class TTableItemDummy : public TTableItem {
 public:
  explicit TTableItemDummy(TTable* table = nullptr, std::unique_ptr<TSettings> settings = nullptr);

  // Nothing to give each record: the item is initialized as it is.
  void OverrideInitialized(int32_t valueIndex) override;
  int32_t UniqueValueCount() const override;
  // Every record shows the empty value.
  int32_t ValueIndexOfRecord(int32_t record) const override;
  // No values: empty answers, empty texts, the data type adtString.
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  std::string ValueStringOfRecord(int32_t record) const override;
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const override;
  std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const override;
  double NumericValueOfRecord(int32_t record) const override;
  double NumericValue(TValueIndex valueIndex) const override;
  TValueIndex StringToValueIndex(const std::string& text, int32_t mode) const override;
  TValueIndex StringToValueIndexExact(const std::string& text) const override;
  TAttributeDataType DataType() const override;
};

}  // namespace DudizezAzevoz
