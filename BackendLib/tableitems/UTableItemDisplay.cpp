// The display settings of a table item and what the base class offers on top of them: frequencies of
// single values and record orders by value. The helper items the item makes for itself on first use are
// made with the system items (system/UTableItemCompanions.cpp), its column width is measured with the
// fonts (rendering/UTableItemColumnWidth.cpp).

#include "UAssert.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"

#include <cmath>
#include <numeric>
#include <vector>

namespace DudizezAzevoz {

const TDisplaySettings& TTableItem::DisplaySettings() const { return FDisplaySettings; }

TDisplaySettings TTableItem::CopyOfDisplaySettings() const { return FDisplaySettings; }

void TTableItem::SetDisplaySettings(const TDisplaySettings& settings) {
  // The owner of the settings is always this item, whatever the given settings say: settings copied
  // from another item would otherwise name that item as their owner, a plainly wrong result.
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

int32_t TTableItem::UsedValueCount() {
  const int32_t count = UniqueValueCount();
  int32_t used = 0;
  for (int32_t v = 0; v < count; ++v) used += UniqueValueFrequency(v) > 0 ? 1 : 0;
  return used;
}

int32_t TTableItem::OccurringValueCount() { return ResolvedItem() == this ? UniqueValueCount() : UsedValueCount(); }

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

}  // namespace DudizezAzevoz
