#pragma once

#include "tableitems/UTableItem.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// An item without values of its own: it stands for another item, its target, and answers every
// question about values by asking it. A missing target (removed after this item was computed)
// answers as no value: value index -2, empty texts, 0.0, no helper items.
class TTableItemVirtual : public TTableItem {
 public:
  using TTableItem::TTableItem;

  int32_t CalcColumnWidth(int32_t fontSize, bool nameAsHeader, int32_t extraWidth) override;
  int32_t ColumnWidth() const override;
  std::string ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const override;
  std::string ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const override;
  double NumericValue(TValueIndex valueIndex) const override;
  TTableItemUniqueValueColors* GetUniqueValueColorsItem(const TDependencyCallback& callback) override;
  int32_t UniqueValueCount() const override;
  TValueIndex StringToValueIndex(const std::string& text, int32_t mode) const override;
  TValueIndex StringToValueIndexExact(const std::string& text) const override;
  TTableItemSortOrder* GetSortOrderItem(const TDependencyCallback& callback) override;
  // The item's own table is initialized first.
  bool HasPictures() override;
  const TIcon* GetValuePicture(TValueIndex valueIndex) override;
  TAttributeDataType DataType() const override;
  // The target's own range, which for a text or a special attribute is not its first and last value.
  double MinValue() const override;
  double MaxValue() const override;

  // The item this one forwards to; an item that computes its target first computes itself when it is
  // neither computed nor computing.
  virtual TTableItem* TargetItem() const = 0;
};

}  // namespace DudizezAzevoz
