#include "dashboards/UUsesList.h"

#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "model/UModelReader.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

TUsesList::TUsesList(IModelReader* application, TUsesListOptions options) : FApplication(application) {
  if (!application) return;
  // The application's listing pass skips join attributes, union branches and dependency lists.
  application->ScanApplicationUses(
      [&](const TUID& uid, std::string&, TListUsedType, const std::string&, TLoadSaveContext*) {
        if (!uid.empty()) UsedUIDs.insert(uid);
      });
  // What an item read in its last initialization never makes an item used: an unused join attribute
  // would keep its original in use. The viewer list is a reference of its table, which the pass
  // reports; the node-information columns are the user's workspace, not the application's, and count
  // for nothing.
  if (options.Contains(uloIncludeExportOutputDatasetAttributes)) {
    for (TTable* table : application->MultiDataSet().GetTables()) {
      if (!table->FOutputInDataServer) continue;
      for (TTableItem* item : table->GetAttributes())
        if (item->IsExportedColumn(true, 0) && item->FAvailability == aaPublic) UsedUIDs.insert(item->FUID);
    }
  }
}

bool TUsesList::AttrIsUsed(const TUID& uid) const {
  std::unordered_set<TUID> derived{uid};
  if (FApplication) {
    TMultiDataSet& dataSet = FApplication->MultiDataSet();
    size_t before = 0;
    while (before != derived.size()) {
      before = derived.size();
      for (TTable* table : dataSet.GetTables()) {
        for (TTableItem* item : table->GetAttributes()) {
          if (const auto* join = dynamic_cast<const TTableItemJoin*>(item)) {
            if (derived.contains(join->OriginalAttribute.Attribute.UID)) derived.insert(item->FUID);
          } else if (const auto* unionItem = dynamic_cast<const TAttributeUnion*>(item)) {
            for (const TOriginalAttribute& branch : unionItem->FOriginalAttributes) {
              const TTableItem* original = dataSet.GetAttributeByUIDNoCreate(branch.Attribute.UID);
              if (original && derived.contains(original->FUID)) derived.insert(item->FUID);
            }
          }
        }
      }
    }
  }
  for (const TUID& candidate : derived)
    if (UsedUIDs.contains(candidate)) return true;
  return false;
}

bool TUsesList::IsUsed(const TUID& uid) const {
  if (FApplication) {
    if (const TDashboard* dashboard = NavInfoOf(*FApplication).FindDashboard(uid)) {
      for (const auto& item : dashboard->Dashels)
        if (UsedUIDs.contains(item->UID())) return true;
    }
  }
  return UsedUIDs.contains(uid);
}

std::function<bool(const TUID& attribute)> LazyAttrIsUsed(IModelReader* application) {
  auto uses = std::make_shared<std::optional<TUsesList>>();
  return [application, uses](const TUID& attribute) {
    if (application == nullptr) return false;
    if (!*uses) uses->emplace(application);
    return (*uses)->AttrIsUsed(attribute);
  };
}

}  // namespace DudizezAzevoz
