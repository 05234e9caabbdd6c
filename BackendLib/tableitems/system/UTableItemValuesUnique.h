#pragma once

#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/system/UTableItemAreRecordsSorted.h"

#include <string>

namespace DudizezAzevoz {

// Whether no two records of a table share a value index of one item, so that a count of its unique
// values over any records is their count. Made on first use, one per item.
class TTableItemValuesUnique
    : public TWithOutput<TTableItemValuesUnique, TWithSettings<TTableItemValuesUnique, TTableItemDummy>> {
 public:
  using TSettings = TForAttributeSettings;
  struct TOutput : TOutputBase {
    bool FValuesUnique = false;
    // One byte.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

 protected:
  // An input that is missing or in another table fails the item.
  void InitializeImpl() override;
};

// The table's item for the UID, new or the equal one it holds already; not initialized.
TTableItemValuesUnique* CreateValuesUniqueItem(TTable& table, const std::string& name, TTmpAttributeUse use,
                                               AttributeAvailability availability, const TUID& uid);

}  // namespace DudizezAzevoz
