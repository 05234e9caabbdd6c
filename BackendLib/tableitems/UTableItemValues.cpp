// The value-index operations of the table item and the value-index combinations read from table
// items: kept with the items so that storage does not depend on them.

#include "tableitems/UTableItemValues.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "UTextHelpers.h"
#include "storage/arrays/UDataRecord.h"
#include "storage/arrays/UHashedArray.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UTable.h"

#include <algorithm>
#include <limits>

namespace DudizezAzevoz {

std::pair<int64_t*, bool> AddOrFindCombination(TValueIndexCombinations& combinations, int32_t r,
                                               std::span<TTableItem* const> inputs) {
  // The callback below indexes the inputs by column number, so fewer inputs than columns would
  // read past the end of the span.
  LU_ASSERT(inputs.size() == static_cast<size_t>(combinations.Width()));
  return combinations.AddOrFindBy([&](int32_t j) { return inputs[static_cast<size_t>(j)]->ValueIndexOfRecord(r); });
}

// The range is half open. Special values have the negative indexes, so the wider form starts below
// 0; with three unique values the narrow form is 0 to 3 and covers 0, 1 and 2.
TValueIndexRange TTableItem::ValueIndexRange(bool uniqueValuesOnly) const {
  return {uniqueValuesOnly ? 0 : -SpecialValueIndexCount, UniqueValueCount()};
}

// A linear search that makes the text of each value until one matches, so it costs more the more
// unique values there are. Special values come first: a text shared by a special and an ordinary
// value gives the special one's index. The text must match exactly in the given settings.
TValueIndex TTableItem::ValueIndexOfString(const std::string& text, const TFormatSettings& settings) const {
  const TValueIndexRange range = ValueIndexRange(false);
  for (TValueIndex v = range.first; v < range.end; ++v)
    if (ValueToString(v, settings) == text) return v;
  return NotFoundValueIndex;
}

// The result runs parallel to the records, one index for each. A negative record index means no
// record and gives the empty value without asking for a record's value.
std::vector<TValueIndex> TTableItem::ValueIndexesOfRecords(const std::vector<TDataRecord>& records) const {
  std::vector<TValueIndex> result;
  result.reserve(records.size());
  for (const TDataRecord& record : records)
    result.push_back(record.Index < 0 ? EmptyValueIndex : ValueIndexOfRecord(record.Index));
  return result;
}

// Goes through ValueIndexesOfRecords, so both give the same indexes: first 10 and count 3 ask for
// records 10, 11 and 12. A negative count is treated as 0. The caller must provide room for count
// indexes at out.
void TTableItem::ValueIndexesOfRun(int32_t first, int32_t count, TValueIndex* out) const {
  std::vector<TDataRecord> records(static_cast<size_t>(std::max(count, 0)));
  for (size_t k = 0; k < records.size(); ++k) records[k] = TDataRecord(first + static_cast<int32_t>(k));
  const std::vector<TValueIndex> values = ValueIndexesOfRecords(records);
  std::copy(values.begin(), values.end(), out);
}

std::vector<TValueIndex> TTableItem::ValueIndexesForTable(const TTable& otherTable) {
  EnsureInitialized();
  LU_ASSERT_REPORT(FInGlobalTable || &otherTable == Table(), "FInGlobalTable || otherTable == Table()", __LINE__, "");
  // An item in the global table has one value for all records, so the value of record 0 is
  // repeated for each record of the other table. It is read even when that table has no records.
  if (FInGlobalTable)
    return std::vector<TValueIndex>(static_cast<size_t>(otherTable.DataCount()), ValueIndexOfRecord(0));
  return UniqueValueOfDataRecords();
}

double TTableItem::StringToDouble(const std::string& text, double def, const TFormatSettings& settings) const {
  return StringToDoubleForDataType(DataType(), text, def, settings);
}

double TTableItem::StringToDoubleOrZero(const std::string& text, const TFormatSettings& settings) const {
  return StringToDouble(text, 0, settings);
}

bool TTableItem::IsValidValueString(const std::string& text, const TFormatSettings& settings) const {
  return IsValidValueStringForDataType(DataType(), text, settings);
}

std::string TTableItem::DoubleToString(double value, const TFormatSettings& settings, bool thousandSeparators) const {
  return DoubleToStringForDataType(DataType(), value, settings, thousandSeparators);
}

// Looks the number up by its standard text, so it is matched only as closely as that text shows
// it. For an integer item 2.6 becomes "3" and finds the index of 3.
TValueIndex TTableItem::DoubleToValueIndex(double value, int32_t mode) const {
  return StringToValueIndex(DoubleToString(value, StandardFormatSettings, false), mode);
}

// A bound of blanks only is open too, since it is trimmed before the test. Low "" with high "10"
// on a number item gives minus infinity to 10. A bound that cannot be read takes StringToDouble's
// fallback, for which 0 is passed on the low side and 2 on the high side.
TParsedRange TTableItem::ParseRange(const std::string& low, const std::string& high) const {
  // An empty bound is open. Its number is an infinity, not the largest 32-bit value: a value above
  // that would otherwise fall out of a range that has no end on its side, a plainly wrong answer.
  constexpr double infinity = std::numeric_limits<double>::infinity();
  const double lowNumber = Trim(low).empty() ? -infinity : StringToDouble(low, 0, StandardFormatSettings);
  const double highNumber = Trim(high).empty() ? infinity : StringToDouble(high, 2, StandardFormatSettings);
  return {lowNumber, highNumber};
}

bool TTableItem::ValueStringInRange(const std::string& value, const std::string& low, const std::string& high,
                                    bool lowExclusive, bool highExclusive, bool caseSensitive) const {
  return ValueStringInRangeForDataType(DataType(), value, low, high, lowExclusive, highExclusive, caseSensitive);
}

// The item stands only for itself: it answers for its own table or when no table is named, and the
// options make no difference.
TTableItem* TTableItem::ResolveForTable(TBaseOptions, const TTable* table) {
  return !table || table == Table() ? this : nullptr;
}

// Asks the resolved item, not this one, so an item that stands for a control gives that control.
// Null when nothing is resolved or the resolved item is no control.
TTableItemControl* TTableItem::AsTableItemControl() {
  TTableItem* resolved = ResolvedItem();
  return resolved ? resolved->AsControl() : nullptr;
}

// The order of the tests matters: an item that is both a control and a metric counts as a filter.
AttributeCategory TTableItem::Category() const {
  // Resolving without options leads elsewhere only for a join, and a join answers with its original's
  // category itself: every item that gets here is its own resolved item.
  if (AsControl()) return catFilter;
  if (dynamic_cast<const TTableItemMetric*>(this)) return catMetric;
  return catBasic;
}

// An item that resolves to itself has no drill-down, and this ends the recursion. Otherwise the
// switched item is asked, and its answer is brought back to this item's table, giving null if it
// has no match there. ResolveForTable must lead to a different item here; returning this one would
// recurse without end.
TTableItem* TTableItem::DrilldownAttribute() {
  if (ResolvedItem() == this) return nullptr;
  TTableItem* switched = ResolveForTable(boResolveSwitchAttributes, nullptr);
  TTableItem* target = switched ? switched->DrilldownAttribute() : nullptr;
  return target ? MatchItemInTable(target, 0) : nullptr;
}

TTableItem* TTableItem::MatchItemInTable(TTableItem* item, TBaseOptions) {
  return item && item->Table() == Table() ? item : nullptr;
}

// The list holds addresses of this item's own members, so it must not outlive the item. An
// override has to start from this list and add its own cached pointers, as TWithBasedOnTableItem
// does; a pointer left out is not offered for invalidation.
std::vector<TCachedTableItemReferenceInvalidator> TTableItem::GetCachedTableItemReferences() {
  std::vector<TCachedTableItemReferenceInvalidator> references;
  references.emplace_back(&FUniqueValueFrequenciesItem);
  references.emplace_back(&FSortOrderItem);
  references.emplace_back(&FUniqueValueColorsItem);
  return references;
}

}  // namespace DudizezAzevoz
