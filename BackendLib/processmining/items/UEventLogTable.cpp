/*
 * Resolves the items named in the event log settings and gives the miner and the metrics their
 * columns as views. The constructor binds each column to its buffers, resolves the items,
 * registers the dependencies and then reads, in that order, because reading needs both the item
 * and the buffers. A column comes from an attribute's packed store, from an instantiated value
 * index item or from a copy made record by record. The views own nothing, so the table, its items
 * and the buffers must outlive their use.
 */
#include "processmining/items/UEventLogTable.h"

#include "UAssert.h"
#include "attributes/UAttribute.h"
#include "tables/UTable.h"
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"

#include <limits>

namespace DudizezAzevoz {

namespace {

TTableItem* Resolve(TTable& table, const TTableItemRef& ref, bool globalCounts) {
  // An empty reference means that the setting is not used; it gives null, as an item that is not
  // found may, and the constructor decides which columns may be null.
  if (ref.UID.empty()) return nullptr;
  return table.FindAttributeByUID(ref.UID, globalCounts ? loSearchCurrentTableAndGlobals : loSearchCurrentTableOnly);
}

std::vector<double> RecordNumbers(const TAttribute* attribute, int32_t recordCount) {
  std::vector<double> values;
  // No attribute gives an empty list, which stays distinct from a list of zeros.
  if (!attribute) return values;
  values.resize(static_cast<std::size_t>(recordCount));
  for (int32_t r = 0; r < recordCount; ++r) values[static_cast<std::size_t>(r)] = attribute->NumericValueOfRecord(r);
  return values;
}

}  // namespace

TEventLogColumn TEventLogTable::TColumn::View() const {
  if (!Item) return {};
  return {ValueIndexes, Item->UniqueValueCount(), true, Packed};
}

TEventLogTable::TEventLogTable(TTable& table, const TEventLogSettings& settings,
                               const std::function<void(const TUID&)>& registerDependency,
                               TEventLogBuffers* buffers, TEventLogNumbersOrigins* origins, bool numbers)
    : FTable(table), FRecordCount(table.DataCount()) {
  TEventLogBuffers& room = buffers ? *buffers : FOwnBuffers;
  TColumn* const columns[] = {&FCaseId, &FTimestamp, &FTimestampStart, &FActivity, &FSize, &FEventOrder};
  for (std::size_t i = 0; i < std::size(columns); ++i) {
    // The order of columns must match the order documented for TEventLogBuffers, since both the
    // buffers and their origins are found by this position in the next run.
    columns[i]->Copy = &room.Copies[i];
    columns[i]->Numbers = &room.Numbers[i];
    // Origins describe only the buffers they are kept with.
    if (buffers && origins) columns[i]->Origin = &origins->Columns[i];
  }
  FCaseId.Item = Resolve(table, settings.CaseId, true);
  FTimestamp.Item = Resolve(table, settings.Timestamp, true);
  FTimestampStart.Item = Resolve(table, settings.TimestampStart, true);
  FActivity.Item = Resolve(table, settings.Activity, true);
  FSize.Item = Resolve(table, settings.Size, false);
  FEventOrder.Item = Resolve(table, settings.EventOrder, false);
  // Timestamp start, size and event order are optional: their columns stay without an item, and
  // Read and View pass over them.
  LU_ASSERT_REPORT(FCaseId.Item && FActivity.Item && FTimestamp.Item, "CaseID && Activity && Timestamp", __LINE__, "");
  for (const TTableItemRef* ref : {&settings.CaseId, &settings.Timestamp, &settings.TimestampStart, &settings.Activity,
                                   &settings.Size, &settings.EventOrder}) {
    registerDependency(ref->UID);
  }
  Read(FCaseId, false, registerDependency);
  Read(FTimestamp, numbers, registerDependency);
  Read(FTimestampStart, numbers, registerDependency);
  Read(FActivity, false, registerDependency);
  Read(FSize, numbers, registerDependency);
  Read(FEventOrder, false, registerDependency);
}

void TEventLogTable::Read(TColumn& column, bool numbers, const std::function<void(const TUID&)>& registerDependency) {
  if (!column.Item) return;
  column.Item->EnsureInitialized();
  // An attribute of the table is read in place from its packed store: a flat copy would cost four
  // bytes per record of fresh memory on a first request, and a pass of its own.
  const auto* attribute = dynamic_cast<const TAttribute*>(column.Item);
  // An attribute from a global table gets empty stores here, which sends it to the instantiated
  // branch below.
  const TAttributeStores stores =
      attribute && !attribute->FInGlobalTable ? attribute->AttributeStores() : TAttributeStores{};
  if (stores && stores.ValueIndexes->Length() == FRecordCount) {
    column.Packed = stores.ValueIndexes;
    column.ValueIndexes = {};
  } else if (attribute || column.Item->FInGlobalTable) {
    // Only attributes and global items give their values for the whole table in one array.
    const TTableItemInstantiatedValueIndexes* instantiated = GetInstantiatedValueIndexesItem(FTable, column.Item);
    // The column now depends on this derived item too, besides the item named in the settings.
    registerDependency(instantiated->UID());
    column.ValueIndexes = {instantiated->FRecordValueIndexes.data(), instantiated->FRecordValueIndexes.size()};
  } else {
    std::vector<int32_t>& copy = *column.Copy;
    // A buffer kept from an earlier run retains its capacity, so this allocates only when the
    // table has outgrown it.
    copy.resize(static_cast<std::size_t>(FRecordCount));
    for (int32_t r = 0; r < FRecordCount; ++r) copy[static_cast<std::size_t>(r)] = column.Item->ValueIndexOfRecord(r);
    column.ValueIndexes = copy;
  }
  if (numbers) ReadNumbers(column);
}

void TEventLogTable::ReadNumbers(TColumn& column) {
  const int32_t count = column.Item->UniqueValueCount();
  // An item that is no attribute (the broken-reference placeholder) has no numbers.
  const auto* attribute = dynamic_cast<const TAttribute*>(column.Item);
  TValueIndexedVector<double>& values = *column.Numbers;
  // Room for the special value indexes comes first: with an offset of 4, 10 values need 14
  // entries, for value indexes -4 to 9.
  const std::size_t size = static_cast<std::size_t>(count) + TValueIndexedVector<double>::offset;
  // An attribute's numbers follow from its output alone, which its output hash identifies.
  const TInitializationState& state = column.Item->FInitializationState;
  const bool hashed = attribute && state.HasOutputHash();
  TEventLogNumbersOrigins::TOrigin* origin = column.Origin;
  // The numbers of an earlier run are reused only if item, output hash and size all agree. An item
  // without an output hash is read again in each run.
  if (origin && hashed && origin->Item == column.Item && origin->OutputHash == state.OutputHash() &&
      values.size() == size) {
    return;
  }
  // Cleared before the buffer is overwritten and set again only after the last write, so an
  // exception in between cannot leave an origin that vouches for half-filled numbers.
  if (origin) *origin = {};
  // On huge pages: the metrics read the times in case order, all over the table.
  ReserveKept(values, size);
  values.assign(size, std::numeric_limits<double>::quiet_NaN());
  if (!attribute) return;
  // The attribute gets the room from value index 0 on, so the special value indexes before it keep
  // NaN.
  attribute->NumericValues(count, values.data() + TValueIndexedVector<double>::offset);
  if (origin && hashed) *origin = {column.Item, state.OutputHash()};
}

TEventLogColumns TEventLogTable::Columns() const {
  TEventLogColumns c;
  c.RecordCount = FRecordCount;
  c.CaseId = FCaseId.View();
  c.Timestamp = FTimestamp.View();
  c.TimestampStart = FTimestampStart.View();
  c.Activity = FActivity.View();
  c.Size = FSize.View();
  c.EventOrder = FEventOrder.View();
  return c;
}

// A pointer is null only where the column has no item. The numbers behind it are read only if the
// constructor was called with numbers set.
TEventLogNumericValues TEventLogTable::NumericValues() const {
  return {FTimestamp.Item ? FTimestamp.Numbers : nullptr, FTimestampStart.Item ? FTimestampStart.Numbers : nullptr,
          FSize.Item ? FSize.Numbers : nullptr};
}

TActivityNames TEventLogTable::ActivityNames() const {
  // The broken-reference placeholder is no attribute and has no texts; the cast is made once, not per text.
  const auto* attribute = dynamic_cast<const TAttribute*>(FActivity.Item);
  // The function keeps the plain attribute pointer, so it must not be called after the attribute
  // is gone.
  return {FActivity.Item->UniqueValueCount(), [attribute](int32_t valueIndex) {
            return attribute ? attribute->ValueToDisplayString(valueIndex, attribute->DisplaySettings())
                             : std::string();
          }};
}

// The numbers are copied per record, so the attributes are not needed after construction.
TCaseSetValues::TCaseSetValues(const TAttribute* highlightReference, const TAttribute* processA,
                               const TAttribute* processB, int32_t recordCount)
    : FHighlight(RecordNumbers(highlightReference, recordCount)),
      FProcessA(RecordNumbers(processA, recordCount)),
      FProcessB(RecordNumbers(processB, recordCount)) {}

}  // namespace DudizezAzevoz
