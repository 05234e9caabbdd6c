/*
 * Sorts a table's records by several keys and lays out the values of chosen items in that order.
 * The getter reverses the caller's keys into their stored order and registers the item with the
 * table; nothing is sorted until the item initializes. Initialization resolves the keys, sorts by
 * their instantiated value indexes, and then gathers each requested item through the sorted record
 * numbers. ValueIndexesOf triggers this when needed and returns one gathered array, while the
 * cache code saves and restores the same results.
 */
#include "tableitems/system/UTableItemSortDataRecordsForTable.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/USortDataRecords.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <algorithm>
#include <memory>
#include <span>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The item of a reference as the sorting takes it: one of its own table, of the global table, or the
// broken reference's ghost; anything else is missing, a broken invariant of the caller. The UID is a
// dependency either way, so that an item that appears later computes the sorting again.
TTableItem* ResolveForSorting(TTableItem& self, const TTableItemRef& ref) {
  TTableItem* item = self.Table()->FindAttributeByUID(ref.UID, loSearchCurrentTableAndGlobals);
  self.RegisterDependency(ref.UID);
  LU_ASSERT_REPORT(item, "t", __LINE__, "Missing attribute for sorting table.");
  return item;
}

}  // namespace

TTableItemSortDataRecordsForTable* TTableItemSortDataRecordsForTable::Create(
    TTable& table, const std::string& name, TTmpAttributeUse use, AttributeAvailability availability,
    const std::vector<TTableItemRef>& sortKeys, const std::vector<TTableItemRef>& instantiateItems) {
  auto item = std::make_unique<TTableItemSortDataRecordsForTable>(&table);
  // Both lists are filled in before registration, because the table compares the new item with
  // those it holds. The returned pointer may therefore be an older equal item and not the one made
  // here.
  item->FSortKeys = sortKeys;
  item->FInstantiateTableItems = instantiateItems;
  return with_output_detail::RegisterCacheableTemporary(table, std::move(item), name, use, availability);
}

TTableItemSortDataRecordsForTable* GetSortDataRecordsForTableItem(TTable& table, std::vector<TTableItemRef> sortKeys,
                                                                  const std::vector<TTableItemRef>& instantiateItems) {
  // The list was passed by value, so the caller's own order is untouched. Keys given as A, B are
  // stored as B, A, and InitializeImpl walks them backwards to sort by A first.
  std::reverse(sortKeys.begin(), sortKeys.end());
  return TTableItemSortDataRecordsForTable::Create(table, "sortDataRecords", taSortDataRecordsForTable, aaPrivate,
                                                   sortKeys, instantiateItems);
}

const TMemoryMappedFileArray<int32_t>& TTableItemSortDataRecordsForTable::ValueIndexesOf(const TTableItemRef& ref) {
  EnsureInitialized();
  // A failed sorting holds whatever it had computed when it stopped: no caller may read that.
  if (!FFatalErrors.empty()) throw InitializeError(FFatalErrors);
  // The map compares UIDs only, so a reference with another name still finds its array. The
  // returned reference points into the map and lasts only until the output is cleared.
  const auto it = FInstantiated.find(ref);
  if (it == FInstantiated.end())
    throw lu::exception("Cannot return value indices of table items that was not instantiated.");
  return it->second;
}

luhash_t TTableItemSortDataRecordsForTable::HashOutput(const luhash_t& settingsHash) {
  return HashList({TTableItem::HashOutput(settingsHash), CalcInputHash(FInitializationState.Dependencies())});
}

void TTableItemSortDataRecordsForTable::ClearOutput() {
  TTableItem::ClearOutput();
  FSortedRecords.SetLength(0);
  // Both results go together, since the gathered arrays only make sense with the record order they
  // were built from.
  FInstantiated.clear();
}

void TTableItemSortDataRecordsForTable::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  TTableItem::tofromAttrCache(ToFrom, stream);
  ToFrom.tofromArray(*stream, FSortedRecords);
  int32_t count = static_cast<int32_t>(FInstantiated.size());
  ToFrom.tofromBinary32(*stream, count);
  if (ToFrom.isLoading()) {
    FInstantiated.clear();
    // A negative count would make the loop below run zero times and pass for a cache without
    // instantiated items, so it is refused as a broken cache.
    if (count < 0) throw TLoadAttrCacheException("Invalid count of instantiated items in attribute cache");
    for (int32_t i = 0; i < count; ++i) {
      const TTableItemRef ref = ToFrom.ReadBinaryItemRef(*stream);
      TMemoryMappedFileArray<int32_t> values;
      ToFrom.tofromArray(*stream, values);
      // The array is moved into the map; if the same UID occurs twice in the stream, the first one
      // stays.
      FInstantiated.try_emplace(ref, std::move(values));
    }
    return;
  }
  // An unordered map promises no iteration order, so pointers to its arrays are collected and
  // sorted by UID before writing; the arrays themselves are not copied.
  std::vector<std::pair<TUID, TMemoryMappedFileArray<int32_t>*>> entries;
  for (auto& [ref, values] : FInstantiated) entries.emplace_back(ref.UID, &values);
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [uid, values] : entries) {
    TUID written = uid;
    ToFrom.tofromBinaryUID(*stream, written);
    ToFrom.tofromArray(*stream, *values);
  }
}

void TTableItemSortDataRecordsForTable::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableItemDummy::tofromXML(ToFrom, node);
  ToFrom.tofromTableItemRefArray(node, FSortKeys, "SortKeys");
  ToFrom.tofromTableItemRefArray(node, FInstantiateTableItems, "InstantiateTableItems");
}

void TTableItemSortDataRecordsForTable::InitializeImpl() {
  TTable& table = *Table();
  std::vector<TTableItem*> keys;
  for (const TTableItemRef& ref : FSortKeys) {
    TTableItem* key = ResolveForSorting(*this, ref);
    // The lookup also finds items of the global table, but a sort key has to supply one value
    // index for each record of this table.
    if (key->Table() != &table) throw lu::exception("Cannot sort on global table");
    keys.push_back(key);
  }
  // The keys are stored least significant first; the sort takes the most significant first.
  std::vector<TSortKeyColumn> columns;
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    TTableItemInstantiatedValueIndexes* values = TTableItemInstantiatedValueIndexes::Create(
        table, "InstantiatedValueIndexes", taInstantiatedValueIndexes, aaPrivate, **it);
    // The value indexes are computed before the span is taken, as the span only points into the
    // other item's array. That array must stay in place until SortDataRecords has returned.
    values->EnsureInitialized();
    columns.push_back({std::span<const int32_t>(values->FRecordValueIndexes.data(), values->FRecordValueIndexes.size()),
                       (*it)->UniqueValueCount()});
  }
  FSortedRecords = TMemoryMappedFileArray<int32_t>(SortDataRecords(table.DataCount(), columns));

  std::vector<TTableItem*> instantiated;
  // All references are resolved and checked before the first gather, so an item of another table
  // is refused before any values are read.
  for (const TTableItemRef& ref : FInstantiateTableItems) {
    TTableItem* item = ResolveForSorting(*this, ref);
    if (item->Table() != &table) throw lu::exception("Cannot instantiate table items in a different table.");
    instantiated.push_back(item);
  }
  for (size_t i = 0; i < instantiated.size(); ++i) {
    // The same item may be listed twice; one array per UID is enough, and skipping it saves a
    // second bulk read.
    if (FInstantiated.contains(FInstantiateTableItems[i])) continue;
    // One bulk read of the item's values, then one gather in sorted order.
    const std::vector<TValueIndex> byRecord = instantiated[i]->ValueIndexesForTable(table);
    // The record numbers in FSortedRecords index byRecord in the loop below, so both must cover
    // the same records.
    LU_ASSERT(byRecord.size() == FSortedRecords.size());
    std::vector<int32_t> sorted(FSortedRecords.size());
    // With sorted records 2, 0, 1 and values 7, 4, 9 by record, the result is 9, 7, 4: position 0
    // takes the value of record 2.
    for (size_t p = 0; p < sorted.size(); ++p) sorted[p] = byRecord[static_cast<size_t>(FSortedRecords[p])];
    FInstantiated.emplace(FInstantiateTableItems[i], TMemoryMappedFileArray<int32_t>(std::move(sorted)));
  }

  LU_ASSERT_REPORT(Table() && Table()->ModelSettings(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
