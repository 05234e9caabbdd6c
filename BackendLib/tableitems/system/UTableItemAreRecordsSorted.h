#pragma once

#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "uid/UUIDAndName.h"

#include <string>

namespace DudizezAzevoz {

// The settings of an item asked about one other item: "ForAttribute".
struct TForAttributeSettings : TSettingsBase {
  TTableItemRef ForAttribute;
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
};

// Whether the records of a table, in their stored order, never decrease in one item's value index:
// what aggregations over sorted input need to know. Made on first use, one per item.
class TTableItemAreRecordsSorted
    : public TWithOutput<TTableItemAreRecordsSorted, TWithSettings<TTableItemAreRecordsSorted, TTableItemDummy>> {
 public:
  using TSettings = TForAttributeSettings;
  struct TOutput : TOutputBase {
    bool FSorted = false;
    // One byte.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The table's item for the UID, new or the equal one it holds already; not initialized.
  static TTableItemAreRecordsSorted* Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                            AttributeAvailability availability, const TUID& uid);

 protected:
  // An input that is missing or in another table fails the item.
  void InitializeImpl() override;
};

}  // namespace DudizezAzevoz
