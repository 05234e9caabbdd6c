#pragma once

#include "tableitems/UTableItemDummy.h"
#include "storage/arrays/UValueIndex.h"
#include "tableitems/UWithOutput.h"

#include <cstdint>
#include <string>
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

  // The framework's keys, then the counted item's reference as "ForTableItem".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;

 protected:
  void InitializeImpl() override;
};

// The table's item counting the referenced item, new or the equal one it holds already; not
// initialized. Controls count their own values through it as attributes do.
TTableItemUniqueValueFrequencies* GetUniqueValueFrequenciesItem(TTable& table, const std::string& name,
                                                                TTmpAttributeUse use, AttributeAvailability availability,
                                                                const TTableItemRef& reference);

}  // namespace DudizezAzevoz
