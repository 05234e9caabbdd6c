#include "checks/UUsesList.h"

#include "application/UApplication.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

// Until the listing pass can read expressions, the uses are what the items and tables read in their
// last initialization.
TUsesList::TUsesList(TApplication& application) {
  for (TTable* table : application.MultiDataSet().GetTables()) {
    for (const TUID& uid : table->FDependencies) FUsers[uid].insert(table->UID());
    for (TTableItem* item : table->GetAttributes()) {
      for (const TUID& uid : item->FInitializationState.Dependencies())
        if (uid != item->FUID) FUsers[uid].insert(item->FUID);
    }
  }
}

bool TUsesList::AttrIsUsed(const TUID& uid) const {
  const auto it = FUsers.find(uid);
  return it != FUsers.end() && !it->second.empty();
}

}  // namespace DudizezAzevoz
