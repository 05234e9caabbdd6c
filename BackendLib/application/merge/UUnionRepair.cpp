// The repair of union attributes whose members went away or stopped being plain attributes.

#include "UAssert.h"
#include "data/UAttributeUnion.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <set>
#include <vector>

namespace DudizezAzevoz {

// Works in two passes over the data set. The first splits unsuitable members off each union and
// leaves ghosts under the removed items' UIDs, remembering those UIDs. The second asks the model
// reader once which of them are used, then logs the used ghosts and removes the others.
void TMultiDataSet::RepairUnionAttributes() {
  TMultiDataSet& dataSet = *this;
  std::vector<TUID> remembered;
  for (TTable* table : dataSet.GetTables()) {
    // Collected up front, because the repair below removes attributes from this same table.
    std::vector<TAttributeUnion*> unions;
    for (TTableItem* a : table->GetAttributes())
      if (auto* merged = dynamic_cast<TAttributeUnion*>(a)) unions.push_back(merged);
    for (TAttributeUnion* merged : unions) {
      // A copy of the UIDs: a member named by several entries is split off once, and the loop
      // doesn't depend on FOriginalAttributes while splitting.
      std::set<TUID> members;
      for (const TOriginalAttribute& entry : merged->FOriginalAttributes) members.insert(entry.Attribute.UID);
      for (const TUID& uid : members) {
        const TTableItem* member = dataSet.GetAttributeByUIDNoCreate(uid);
        if (member && member->Category() == catBasic) continue;
        // The split-off union stands for the member alone; a ghost takes its place, so that whatever
        // still names it finds an item.
        TAttributeUnion* split = lu::assert_not_null(merged->SplitOffAttribute(uid));
        const TUID splitUID = split->FUID;
        table->RemoveAttribute(split, adLeaveGhost, catUnknown);
        LU_ASSERT_REPORT(table->FindAttributeByUID(splitUID, loSearchCurrentTableOnly), "t", __LINE__,
                         "Object is nullptr");
        remembered.push_back(splitUID);
        if (merged->OriginalCount() == 0) {
          remembered.push_back(merged->FUID);
          table->RemoveAttribute(merged, adLeaveGhost, catUnknown);
          // With two members both missing, the second split brings the count to 0; merged has then
          // been removed and must not be touched again.
          break;
        }
      }
    }
  }
  if (remembered.empty()) return;
  const std::set<TUID> used = lu::assert_not_null(dataSet.ModelReader())->UsedItems(remembered);
  for (const TUID& uid : remembered) {
    // Looked up afresh by UID, since removing an earlier ghost with its descendents can take a
    // later one along.
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
    if (!item) continue;
    lu::assert_cast<TTableItemGhost>(item);
    TTable* table = lu::assert_not_null(item->Table());
    if (used.contains(uid)) {
      Log("Warning: Added ghost from special: " + table->Name() + "." + item->Name() + ".");
    } else {
      table->RemoveAttribute(item, adRemoveUnusedAttributeAndDescendents, catUnknown);
    }
  }
}

}  // namespace DudizezAzevoz
