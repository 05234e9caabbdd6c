// The application's document form and the upkeep of its ghosts.

#include "application/UApplication.h"

#include "checks/UUsesList.h"
#include "lu/exception.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <vector>

namespace DudizezAzevoz {

void TApplication::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  // Checked before the call below, which would otherwise add the absent section to the document
  // being read; saving relies on that call to create it.
  if (ToFrom.isLoading() && !node->FindChild("LumoraMultiDataset80"))
    throw lu::exception("Invalid application, maybe too old?");
  const TLoadSave copy = ToFrom;
  FMultiDataSet->tofromXML(copy, node->GetOrAddChild("LumoraMultiDataset80"));
}

// Works in two passes, because removing a ghost while walking its table's attributes would change
// the list being walked. The uses are gathered once, before the first removal, so a ghost that
// loses its last user here is not added to the list.
void TApplication::RemoveUnusedGhosts() {
  const TUsesList uses(*this);
  std::vector<TUID> unused;
  for (TTable* table : FMultiDataSet->GetTables()) {
    for (TTableItem* item : table->GetAttributes())
      if (dynamic_cast<TTableItemGhost*>(item) && !uses.AttrIsUsed(item->UID())) unused.push_back(item->UID());
  }
  // Looked up again each time: removing one ghost may take others along.
  for (const TUID& uid : unused) {
    TTableItem* ghost = FMultiDataSet->GetAttributeByUIDNoCreate(uid);
    if (ghost && ghost->Table()) ghost->Table()->RemoveAttribute(ghost, adRemoveUnusedAttributeAndDescendents, catUnknown);
  }
}

}  // namespace DudizezAzevoz
