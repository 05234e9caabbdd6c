/*
 * Counts how many records of the table carry each value index of another item. InitializeImpl
 * finds that item by its UID, has it initialized and tallies its value indexes for this table into
 * one list, with the special indexes in the first slots. Frequency reads a single slot and has the
 * list computed first if needed.
 */
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"

#include "UAssert.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/UInitializeError.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <memory>
#include <string>
#include <utility>

namespace DudizezAzevoz {

void TTableItemUniqueValueFrequencies::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  tofromInt32List(ls, stream, FUniqueValueFrequencies);
}

int32_t TTableItemUniqueValueFrequencies::Frequency(TValueIndex index) {
  const std::vector<int32_t>& frequencies = TypedInitializedOutput()->FUniqueValueFrequencies;
  // Widened to 64 bits before adding, so an index near the 32-bit limit cannot overflow past the
  // check. Index -2 reads slot 2, index 0 reads slot 4, and -1337 gives -1333 and is refused.
  const int64_t position = static_cast<int64_t>(index) + SpecialValueIndexCount;
  LU_ASSERT_REPORT(position >= 0 && position < static_cast<int64_t>(frequencies.size()),
                   "index >= 0 && index < FUniqueValueFrequencies.size()", __LINE__, "");
  return frequencies[static_cast<size_t>(position)];
}

TTableItemUniqueValueFrequencies* GetUniqueValueFrequenciesItem(TTable& table, const std::string& name,
                                                                TTmpAttributeUse use, AttributeAvailability availability,
                                                                const TTableItemRef& reference) {
  auto item = std::make_unique<TTableItemUniqueValueFrequencies>(&table);
  // The reference must be in place before registration, which can return an equal item the table
  // already holds instead of this one.
  item->FBasedOnTableItemRef = reference;
  return with_output_detail::RegisterCacheableTemporary(table, std::move(item), name, use, availability);
}

void TTableItemUniqueValueFrequencies::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TTableItemDummy::tofromXML(ToFrom, node);
  ToFrom.tofromAttributeRefNode(node, FBasedOnTableItemRef, "ForTableItem");
}

void TTableItemUniqueValueFrequencies::InitializeImpl() {
  const TUID uid = FBasedOnTableItemRef.UID;
  // The dependency comes first, also for an item that is not there: its later arrival must count
  // again. Refusing before registering would leave the item without that dependency, and an
  // attribute re-added under the UID would never clear its stale failure (a plainly wrong result).
  RegisterDependency(uid);
  TTableItem* counted = Table()->MultiDataSet ? Table()->MultiDataSet->GetAttributeByUID(uid) : nullptr;
  // An item of another table is refused, except under the broken-reference UID.
  if (!counted || (counted->Table() != Table() && uid != TUID::BrokenReference()))
    throw InitializeError(
        "Unique value frequencies depend on attribute that does not exist in the table it is created on.");
  // The count of values is read once the item is initialized: before, it may still be 0.
  counted->EnsureInitialized();
  const int32_t n = counted->UniqueValueCount();
  std::vector<int32_t> frequencies(static_cast<size_t>(n) + SpecialValueIndexCount, 0);
  if (counted->HasFatalErrors()) {
    // Every record counts as an error.
    frequencies[1] = Table()->DataCount();
  } else {
    // With 3 values and records carrying 0, 2, 0 and -2, the seven slots end as 0, 0, 1, 0, 2, 0,
    // 1.
    for (const TValueIndex index : counted->ValueIndexesForTable(*Table())) {
      const int64_t position = static_cast<int64_t>(index) + SpecialValueIndexCount;
      // The check comes before the increment, which would otherwise write outside the list.
      if (position < 0 || position >= static_cast<int64_t>(frequencies.size()))
        LU_ASSERT_REPORT(false, "value index inside the frequencies", __LINE__,
                         std::to_string(frequencies.size()) + " " + std::to_string(counted->UniqueValueCount()) + " " +
                             std::to_string(n));
      ++frequencies[static_cast<size_t>(position)];
    }
  }
  TypedEditableOutput()->FUniqueValueFrequencies = std::move(frequencies);
  // The local list has been moved from, so the size is read from the output. An item without
  // values still has its four special slots.
  LU_ASSERT_REPORT(TypedEditableOutput()->FUniqueValueFrequencies.size() >= 4, "FUniqueValueFrequencies.size() >= 4",
                   __LINE__, "");
  LU_ASSERT_REPORT(Table() && Table()->ModelSettings(), "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
