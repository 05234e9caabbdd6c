/*
 * Holds which dashboard element is in use, as an input set from outside, and publishes it as an
 * output with the same two fields. setInput stores the pair and drops the computed state,
 * InitializeImpl copies the pair to the output, and CalcInputHash mixes both fields into the hash.
 * A field added to the input has to be added in all three places.
 */
#include "tableitems/system/UTableItemActiveDashboardItem.h"

#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

void TTableItemActiveDashboardItem::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  // The type travels through a local integer, so that a loaded number is range-checked before it
  // becomes an enum value.
  int32_t type = ItemType;
  ls.tofromBinary32(stream, type);
  if (ls.isLoading()) {
    if (type < aiNone || type > aiFilter) throw lu::exception("Invalid enum value: " + std::to_string(type));
    ItemType = static_cast<TActiveItemTypeDef>(type);
  }
  ls.tofromBinaryUID(stream, ItemId);
}

void TTableItemActiveDashboardItem::setInput(const TUID& itemId, TActiveItemType itemType) {
  if (FInput.ItemId == itemId && FInput.ItemType == itemType) return;
  DeInitialize("TTableItemActiveDashboardItem::setInput()");
  FInput.ItemId = itemId;
  FInput.ItemType = itemType;
}

void TTableItemActiveDashboardItem::InitializeImpl() {
  TOutput* output = TypedEditableOutput();
  output->ItemId = FInput.ItemId;
  output->ItemType = FInput.ItemType;
  SetComputedDisplaySettings(TDisplaySettings());
}

luhash_t TTableItemActiveDashboardItem::CalcInputHash(const std::set<TUID>& dependencies) {
  const luhash_t base = TTableItem::CalcInputHash(dependencies);
  // An empty base hash is passed on unchanged; hashing it together with the input would hide from
  // the caller that it was empty.
  if (HashIsEmpty(base)) return base;
  const luhash_t id = HashList({luhash_t{FInput.ItemId.p1, FInput.ItemId.p2}});
  const luhash_t input = HashList({luhash_t{static_cast<uint32_t>(static_cast<int32_t>(FInput.ItemType)), 1}, id});
  return HashList({base, input});
}

}  // namespace DudizezAzevoz
