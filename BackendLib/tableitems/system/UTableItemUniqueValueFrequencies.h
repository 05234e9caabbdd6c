#pragma once

#include "tableitems/UTableItemDummy.h"
#include "storage/arrays/UValueIndex.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

// How many records of its table carry each value index of the item it is based on, made on first use.
class TTableItemUniqueValueFrequencies
    : public TWithOutput<
          TTableItemUniqueValueFrequencies,
          TWithBasedOnTableItem<TTableItemUniqueValueFrequencies, TTableItemDummy, TTableItem, TTableItemRef>> {
 public:
  struct TOutput : TOutputBase {
    // One count per value index from -4 to UniqueValueCount - 1, at value index + 4.
    std::vector<int32_t> FUniqueValueFrequencies;
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The count of one value index; -1337 and indexes beyond the item's values are broken invariants.
  int32_t Frequency(TValueIndex index);

 protected:
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
