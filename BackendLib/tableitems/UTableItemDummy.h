#pragma once

#include "tableitems/UOutputBase.h"
#include "tableitems/UTableItem.h"

#include <memory>

namespace DudizezAzevoz {

struct TPaletteSettings;

// A table item without values of its own: the base of actions, renderers and of the items made on
// demand. Every value question has a fixed answer, so such an item read as an attribute shows the
// error value for every record.
class TTableItemDummy : public TTableItem {
 public:
  explicit TTableItemDummy(TTable* table = nullptr, std::unique_ptr<TSettings> settings = nullptr);

  // Nothing to give each record: the item is initialized as it is.
  void OverrideInitialized(int32_t valueIndex) override;
  // One error value (-3) per record of the table; none without a table.
  std::vector<TValueIndex> UniqueValueOfDataRecords() const override;
  // The palette a subclass gives the item; none unless one does.
  const TPaletteSettings* Palette() const override { return FPalette; }
  // -3, the error value, for every record.
  int32_t ValueIndexOfRecord(int32_t record) const override;
  std::string ValueStringOfRecord(int32_t record) const override;
  std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const override;
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const override;
  double NumericValueOfRecord(int32_t record) const override;
  double NumericValue(TValueIndex valueIndex) const override;
  int32_t UniqueValueCount() const override;
  // No text names a value: -3.
  TValueIndex StringToValueIndex(const std::string& text, int32_t mode) const override;
  TValueIndex StringToValueIndexExact(const std::string& text) const override;
  double MinValue() const override { return 0.0; }
  double MaxValue() const override { return 0.0; }
  TAttributeDataType DataType() const override;
  // Such an item has no data type to change: a broken invariant (assertion).
  void SetDataType(TAttributeDataType type);

 protected:
  const TPaletteSettings* FPalette = nullptr;
};

}  // namespace DudizezAzevoz
