/*
 * Lets one table item answer with the values of another. Each method asks TargetItem() anew and
 * keeps nothing, so a target that changes or disappears shows at the next call. Value indexes pass
 * through unchanged, which makes this item's indexes those of its target. Every path tests for a
 * missing target before forwarding.
 */
#include "tableitems/UTableItemVirtual.h"

#include "tables/UTable.h"

namespace DudizezAzevoz {

// The one method that falls back to the base class's calculation, so a column can still be sized
// without a target.
int32_t TTableItemVirtual::CalcColumnWidth(int32_t fontSize, bool nameAsHeader, int32_t extraWidth) {
  TTableItem* target = TargetItem();
  return target != nullptr ? target->CalcColumnWidth(fontSize, nameAsHeader, extraWidth)
                           : TTableItem::CalcColumnWidth(fontSize, nameAsHeader, extraWidth);
}

int32_t TTableItemVirtual::ColumnWidth() const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->ColumnWidth() : 0;
}

std::string TTableItemVirtual::ValueToDisplayString(TValueIndex valueIndex, const TDisplaySettings& settings) const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->ValueToDisplayString(valueIndex, settings) : std::string();
}

std::string TTableItemVirtual::ValueToString(TValueIndex valueIndex, const TFormatSettings& settings) const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->ValueToString(valueIndex, settings) : std::string();
}

double TTableItemVirtual::NumericValue(TValueIndex valueIndex) const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->NumericValue(valueIndex) : 0.0;
}

// The colour item returned belongs to the target, so a caller must not take it for a companion of
// this item.
TTableItemUniqueValueColors* TTableItemVirtual::GetUniqueValueColorsItem(const TDependencyCallback& callback) {
  TTableItem* target = TargetItem();
  return target != nullptr ? target->GetUniqueValueColorsItem(callback) : nullptr;
}

// A count of 0 makes ValueIndexRange(true) empty, so loops over the unique values do nothing
// without a target.
int32_t TTableItemVirtual::UniqueValueCount() const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->UniqueValueCount() : 0;
}

TValueIndex TTableItemVirtual::StringToValueIndex(const std::string& text, int32_t mode) const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->StringToValueIndex(text, mode) : NotFoundValueIndex;
}

TValueIndex TTableItemVirtual::StringToValueIndexExact(const std::string& text) const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->StringToValueIndexExact(text) : NotFoundValueIndex;
}

TTableItemSortOrder* TTableItemVirtual::GetSortOrderItem(const TDependencyCallback& callback) {
  TTableItem* target = TargetItem();
  return target != nullptr ? target->GetSortOrderItem(callback) : nullptr;
}

const TIcon* TTableItemVirtual::GetValuePicture(TValueIndex valueIndex) {
  TTableItem* target = TargetItem();
  return target != nullptr ? target->GetValuePicture(valueIndex) : nullptr;
}

bool TTableItemVirtual::HasPictures() {
  // Done before TargetItem() is called, so that the target is looked up in an initialized table.
  if (Table() != nullptr) Table()->Initialize();
  TTableItem* target = TargetItem();
  return target != nullptr && target->HasPictures();
}

// With the text type as fallback, IsValidValueString accepts nothing and DoubleToString gives an
// empty string.
TAttributeDataType TTableItemVirtual::DataType() const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->DataType() : TAttributeDataType(adtString);
}

// A result of 0.0 may also be a real minimum, so it does not tell a caller that the target is
// missing.
double TTableItemVirtual::MinValue() const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->MinValue() : 0.0;
}

double TTableItemVirtual::MaxValue() const {
  const TTableItem* target = TargetItem();
  return target != nullptr ? target->MaxValue() : 0.0;
}

}  // namespace DudizezAzevoz
