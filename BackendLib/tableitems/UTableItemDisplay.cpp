// The display settings of a table item, the helper items it makes for itself on first use, and what
// the base class offers on top of them: frequencies, record orders and column widths.

#include "UAssert.h"
#include "model/UModelContext.h"
#include "rendering/UBitmap32.h"
#include "rendering/UFontSettings.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/system/UTableItemSortOrder.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"
#include "tables/UTable.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The value whose font the designer did not choose: the text size all widths are measured against.
const TFontSettings& DefaultFont() {
  static const TFontSettings font;
  return font;
}

// Widest value shown and header of a column, at most this many values looked at, and its bounds.
constexpr int32_t ColumnWidthValueLimit = 100;
constexpr int32_t ColumnWidthPadding = 10;
constexpr int32_t ColumnWidthStart = 20;
constexpr int32_t ColumnWidthMaximum = 400;
// Font sizes of columns are given in pixels at the designer's scale.
constexpr double ColumnFontScale = 1.6;

}  // namespace

const TDisplaySettings& TTableItem::DisplaySettings() const { return FDisplaySettings; }

TDisplaySettings TTableItem::CopyOfDisplaySettings() const { return FDisplaySettings; }

void TTableItem::SetDisplaySettings(const TDisplaySettings& settings) {
  // The owner of the settings is always this item, whatever the given settings say.
  TDisplaySettings owned = settings;
  owned.OwnerUID = FUID;
  if (owned == FDisplaySettings) return;
  FDisplaySettings = owned;
  DeInitialize("Updated display settings.");
}

TDisplaySettings TTableItem::ComputedDisplaySettings() {
  EnsureInitialized();
  return FComputedDisplaySettings;
}

std::string TTableItem::FormatValueForDisplay(TValueIndex valueIndex) {
  EnsureInitialized();
  return ValueToDisplayString(valueIndex, FComputedDisplaySettings);
}

int32_t TTableItem::UniqueValueFrequency(TValueIndex valueIndex) {
  if (!FUniqueValueFrequenciesItem) {
    FUniqueValueFrequenciesItem.Set(AddCacheableTemporaryBasedOnItem<TTableItemUniqueValueFrequencies>(
                                        *Table(), "UniqueValueFrequencies", taUniqueValueFrequencies, aaPrivate, *this),
                                    CachedReferenceRegistry());
  }
  return FUniqueValueFrequenciesItem->Frequency(valueIndex);
}

int32_t TTableItem::UsedValueCount() {
  const int32_t count = UniqueValueCount();
  int32_t used = 0;
  for (int32_t v = 0; v < count; ++v) used += UniqueValueFrequency(v) > 0 ? 1 : 0;
  return used;
}

TTableItemUniqueValueColors* TTableItem::GetUniqueValueColorsItem(const TDependencyCallback& callback) {
  if (!FUniqueValueColorsItem) {
    FUniqueValueColorsItem.Set(AddCacheableTemporaryBasedOnItem<TTableItemUniqueValueColors>(
                                   *Table(), "TableItemUniqueValueColors", taUniqueValueColors, aaPrivate, *this),
                               CachedReferenceRegistry());
  }
  callback(FUniqueValueColorsItem->UID());
  return FUniqueValueColorsItem;
}

TTableItemSortOrder* TTableItem::GetSortOrderItem(const TDependencyCallback& callback) {
  if (!FSortOrderItem) {
    FSortOrderItem.Set(AddCacheableTemporaryBasedOnItem<TTableItemSortOrder>(*Table(), "UniqueValuesSortOrder",
                                                                             taUniqueValuesSortOrder, aaPrivate, *this),
                       CachedReferenceRegistry());
  }
  callback(FSortOrderItem->UID());
  return FSortOrderItem;
}

bool TTableItem::IsSingleValued() {
  if (UniqueValueCount() > 2) return false;
  const int32_t records = Table()->DataCount();
  if (records < 1) return false;
  return UniqueValueFrequency(ValueIndexOfRecord(0)) == records;
}

std::vector<int32_t> TTableItem::RecordsOrderedByValue(bool absoluteValues) {
  EnsureInitialized();
  const int32_t count = UniqueValueCount();
  std::vector<TValueIndex> groups;
  groups.reserve(static_cast<size_t>(count) + SpecialValueIndexCount);
  if (absoluteValues && count > 0 && NumericValue(0) < 0) {
    // The values are sorted: walk down from the last value that is not positive and up from the first
    // positive one, taking the smaller absolute value first (the one that is not positive on a tie).
    TValueIndex up = 0;
    while (up < count && NumericValue(up) <= 0) ++up;
    TValueIndex down = up - 1;
    while (down >= 0 || up < count) {
      if (up >= count || (down >= 0 && std::fabs(NumericValue(down)) <= std::fabs(NumericValue(up)))) {
        groups.push_back(down--);
      } else {
        groups.push_back(up++);
      }
    }
  } else {
    for (TValueIndex index = 0; index < count; ++index) groups.push_back(index);
  }
  for (const TValueIndex special : {EmptyValueIndex, ErrorValueIndex, UnknownValueIndex, CircularReferenceValueIndex})
    groups.push_back(special);
  // The group of each value index, at index + 4.
  std::vector<int32_t> groupOf(static_cast<size_t>(count) + SpecialValueIndexCount, 0);
  for (size_t group = 0; group < groups.size(); ++group)
    groupOf[static_cast<size_t>(groups[group] + SpecialValueIndexCount)] = static_cast<int32_t>(group);
  struct TGroups {
    const std::vector<int32_t>& Of;
    int32_t SortPosition(TValueIndex index) const { return Of[static_cast<size_t>(index + SpecialValueIndexCount)]; }
  };
  std::vector<int32_t> records(static_cast<size_t>(Table()->DataCount()));
  std::iota(records.begin(), records.end(), 0);
  CountingSortRecords(records, static_cast<int32_t>(groups.size()) - 1, TGroups{groupOf}, *this);
  return records;
}

std::vector<int32_t> TTableItem::RecordsInSortOrder(const TDependencyCallback& callback) {
  struct TPositions {
    TTableItemSortOrder* Order;
    int32_t SortPosition(TValueIndex index) const { return Order->SortPosition(index); }
  };
  const TPositions positions{GetSortOrderItem(callback)};
  std::vector<int32_t> records(static_cast<size_t>(Table()->DataCount()));
  std::iota(records.begin(), records.end(), 0);
  CountingSortRecords(records, UniqueValueCount() + SpecialValueIndexCount - 1, positions, *this);
  return records;
}

int32_t TTableItem::CalcColumnWidth(int32_t fontSize, bool nameAsHeader, int32_t extraWidth) {
  int32_t width = extraWidth + ColumnWidthStart;
  TBitmap32 bitmap(200, 50);
  QPainter painter(&bitmap.Image());
  QFont font = DefaultFont().ToQFont();
  if (fontSize != DefaultFont().Size()) {
    font.setStyleStrategy(static_cast<QFont::StyleStrategy>(QFont::PreferAntialias | QFont::PreferMatch));
    font.setStretch(100);
    font.setPointSizeF(fontSize / ColumnFontScale);
  }
  painter.setFont(font);
  const QFontMetrics metrics = painter.fontMetrics();
  const IModelContext* context = Table() ? Table()->ModelContext() : nullptr;
  const TFormatSettings format = context ? context->ApplicationDisplaySettings().Format : TFormatSettings();
  const int32_t values = std::min(UniqueValueCount(), ColumnWidthValueLimit);
  for (TValueIndex index = 0; index < values; ++index)
    width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(ValueToString(index, format))));
  const std::string header = nameAsHeader ? Name() : DisplayName();
  width = std::max(width, metrics.horizontalAdvance(QString::fromStdString(header)));
  return std::min(width + ColumnWidthPadding, ColumnWidthMaximum);
}

}  // namespace DudizezAzevoz
