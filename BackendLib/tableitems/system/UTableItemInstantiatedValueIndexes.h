#pragma once

#include "storage/arrays/UMemoryMappedFile.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// The value index of every record of its table in the item it is based on, as one flat array, so
// that per-record loops read it without a virtual call per record. Made on first use, one per
// based-on item.
class TTableItemInstantiatedValueIndexes
    : public TWithBasedOnTableItem<TTableItemInstantiatedValueIndexes, TTableItemDummy, TTableItem, TTableItemRef> {
 public:
  using TWithBasedOnTableItem::TWithBasedOnTableItem;

  // Element r is the based-on item's value index of record r. Readers that keep it across requests
  // depend on this item's UID: the array is replaced when the item computes again.
  TMemoryMappedFileArray<int32_t> FRecordValueIndexes;
  const TMemoryMappedFileArray<int32_t>* RecordValueIndexes() const override { return &FRecordValueIndexes; }

  // The table's item for the based-on item, new or the equal one it holds already; not initialized.
  static TTableItemInstantiatedValueIndexes* Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                                    AttributeAvailability availability, const TTableItem& item);

  // Every record gets the value index.
  void OverrideInitialized(int32_t valueIndex) override;
  void ClearOutput() override;
  void tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) override;
  // The framework's output hash and the input hash: the array follows from the settings and the
  // outputs of what the item read, so it is not hashed itself.
  luhash_t HashOutput(const luhash_t& settingsHash) override;

 protected:
  void InitializeImpl() override;
};

// The initialized instantiated value indexes of the item, made in the table (callers pass the item's
// own table); null for a null item, without making anything.
TTableItemInstantiatedValueIndexes* GetInstantiatedValueIndexesItem(TTable& table, const TTableItem* item);

}  // namespace DudizezAzevoz
