#include "checks/UUsesList.h"

#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "model/UModelContext.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

namespace DudizezAzevoz {

// The uses are the references that the listing pass meets in what the application serialises, each
// counted for the innermost object being visited (the application itself outside any), and what the
// items and tables read in their last initialization and the attributes that tables list for viewers
// and node information.
TUsesList::TUsesList(IModelContext& application) : FApplication(application) {
  const auto onUse = [&](const TUID& uid, std::string&, TListUsedType kind, const std::string&,
                         TLoadSaveContext* context) {
    if (uid.empty()) return;
    FUsed.insert(uid);
    if (kind != ltAttribute && kind != ltBaseref) return;
    TUID user;
    if (!context->ObjectPath.empty()) TUID::TryFromString(context->ObjectPath.back().second, user);
    if (user != uid) FUsers[uid].insert(user);
  };
  application.ScanApplicationUses(onUse);
  for (TTable* table : application.MultiDataSet().GetTables()) {
    for (const TUID& uid : table->FDependencies) FUsers[uid].insert(table->UID());
    for (const auto* list : {&table->FViewerAttributesList, &table->FNodeInfoColumns})
      for (const auto& [uid, name] : *list) FUsers[uid].insert(table->UID());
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

bool TUsesList::IsUsed(const TUID& uid) const {
  if (const TDashboard* dashboard = FApplication.NavInfo().FindDashboard(uid)) {
    for (const auto& item : dashboard->Dashels)
      if (FUsed.contains(item->UID())) return true;
  }
  return FUsed.contains(uid);
}

}  // namespace DudizezAzevoz
