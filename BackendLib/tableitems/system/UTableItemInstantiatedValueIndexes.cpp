/*
 * Flattens the value indexes of another item into one array with an element per record. A caller
 * asks for the array through the based-on item, which finds or creates this item in its own table
 * and initializes it on demand; initialization then reads all indexes in one bulk call and checks
 * their number against the table. The array lives outside the framework's output, so clearing,
 * caching and overriding each handle it next to the inherited part.
 */
#include "tableitems/system/UTableItemInstantiatedValueIndexes.h"

#include "UAssert.h"
#include "model/UDisplaySettings.h"
#include "model/UModelSettings.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

TTableItemInstantiatedValueIndexes* TTableItemInstantiatedValueIndexes::Create(TTable& table, const std::string& name,
                                                                               TTmpAttributeUse use,
                                                                               AttributeAvailability availability,
                                                                               const TTableItem& item) {
  return AddCacheableTemporaryBasedOnItem<TTableItemInstantiatedValueIndexes>(table, name, use, availability, item);
}

TTableItemInstantiatedValueIndexes* GetInstantiatedValueIndexesItem(TTable& table, const TTableItem* item) {
  if (!item) return nullptr;
  TTableItemInstantiatedValueIndexes* instantiated = TTableItemInstantiatedValueIndexes::Create(
      table, "InstantiatedValueIndexes", taInstantiatedValueIndexes, aaPrivate, *item);
  // Create may return an item that the table already holds with its values computed, so only one
  // that is not yet initialized is computed here.
  if (!instantiated->Initialized()) instantiated->Initialize();
  return instantiated;
}

TTableItem* TTableItem::InstantiatedValueIndexesItem() const { return GetInstantiatedValueIndexesItem(*Table(), this); }

void TTableItemInstantiatedValueIndexes::OverrideInitialized(int32_t valueIndex) {
  // The length is set before the fill because the fill covers the array's current size: with 3
  // records and value index 5 the array becomes 5, 5, 5, and with no records it stays empty.
  FRecordValueIndexes.SetLength(static_cast<uint64_t>(Table()->DataCount()));
  std::fill_n(FRecordValueIndexes.WritableData(), FRecordValueIndexes.size(), valueIndex);
  CheckOverrideInitialized();
}

void TTableItemInstantiatedValueIndexes::ClearOutput() {
  TTableItem::ClearOutput();
  FRecordValueIndexes.SetLength(0);
}

void TTableItemInstantiatedValueIndexes::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  TTableItem::tofromAttrCache(ToFrom, stream);
  ToFrom.tofromArray(*stream, FRecordValueIndexes);
}

luhash_t TTableItemInstantiatedValueIndexes::HashOutput(const luhash_t& settingsHash) {
  return HashList({TTableItem::HashOutput(settingsHash), CalcInputHash(FInitializationState.Dependencies())});
}

void TTableItemInstantiatedValueIndexes::InitializeImpl() {
  // Emptied first, so that a failure while reading the based-on item leaves no values of an
  // earlier computation behind.
  FRecordValueIndexes.SetLength(0);
  // Resolving through the callback records the based-on item as a dependency, which HashOutput
  // later takes into the hash.
  TTableItem* basedOn = BasedOnTableItem(RegisterDependencyCallback());
  // The vector's storage becomes the array's: no element is copied.
  TMemoryMappedFileArray<int32_t> values(basedOn->ValueIndexesForTable(*Table()));
  FRecordValueIndexes.Swap(values);
  // The application first: without it no record count vouches for the array's length.
  LU_ASSERT_REPORT(Table() && Table()->GetApplication(), "Table() && Table()->Application()", __LINE__, "");
  // Readers use the record number as the position in the array, so a shorter or longer array would
  // give wrong values or reads past its end.
  LU_ASSERT_REPORT(FRecordValueIndexes.size() == static_cast<uint64_t>(Table()->DataCount()),
                   "FRecordValueIndexes.size() == Table()->DataCount()", __LINE__, "");
  SetComputedDisplaySettings(TableModelSettings(Table()).ApplicationDisplaySettings().OverrideWith(FDisplaySettings));
}

}  // namespace DudizezAzevoz
