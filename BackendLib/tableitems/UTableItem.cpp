#include "tableitems/UTableItem.h"

#include "UAssert.h"
#include "service/ULogging.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"

#include <algorithm>
#include <vector>

namespace DudizezAzevoz {

bool TInitializationState::HasHashes() const {
  const THash128 empty;
  return !(FInputHash == empty) && !(FSettingsHash == empty) && !(FOutputHash == empty);
}

TUID TTableItem::UID() const {
  LU_ASSERT(!FUID.empty() || !Table());
  return FUID;
}

void TTableItem::SetUID(const TUID& v) {
  LU_ASSERT(!v.empty());
  if (!FUID.empty() && Table() && Table()->MultiDataSet) {
    const TTableItem* hit = Table()->MultiDataSet->GetAttributeByUIDNoCreate(FUID);
    if (hit && hit->Table() != Table() && FUID != TUID::BrokenReference()) hit = nullptr;
    LU_ASSERT_REPORT(hit != this, "FUID.empty() || !Table() || Table()->GetAttributeByUIDNoCreate(FUID) != this",
                     __LINE__, "Is this always true, if not, the Table's attribute tree needs to be updated.");
  }
  FUID = v;
}

void TTableItem::AssignNewUID() { SetUID(TUID::CreateUnique()); }

void TTableItem::SetName(std::string name) {
  const bool allowDot = Typeid == attUnion || dynamic_cast<const TTableItemGhost*>(this) != nullptr;
  FName = MakeValidIdentifier(name, allowDot, false, true);
}

void TTableItem::SetDisplayName(std::string text) {
  if (text == FDisplayName) return;
  FDisplayName = std::move(text);
  DeInitialize("Change display name");
}

std::string TTableItem::QualifiedShortName() const { return JoinPathDescription() + std::string(ShortName()); }

std::string TTableItem::LogName() const {
  return (Table() ? Table()->Name() : std::string()) + "." + Name() + "(" + FUID.ToString() + ")";
}

void TTableItem::DeInitialize(std::string_view reason) {
  if (!PartiallyInitialized() && !FInitializationState.FCancelledInitializing) return;
  FInitializationState = TInitializationState();
  const std::string tableName = Table() ? Table()->Name() : std::string();
  const std::string shortName(ShortName());
  LogAttr("DEI " + tableName + "." + shortName + " reason:\t" + std::string(reason));
  TMultiDataSet* dataSet = Table() ? Table()->MultiDataSet : nullptr;
  if (!dataSet) return;
  dataSet->DependencyTracker.NotifyChanged(FUID, "DeInitialized " + tableName + "." + shortName);
  std::vector<TUID> dependents;
  for (const auto& entry : FDependentTables) dependents.push_back(entry.first);
  std::sort(dependents.begin(), dependents.end());
  for (const TUID& uid : dependents) {
    TTable* table = dataSet->GetTableByUID(uid);
    if (table && table->HasDependency(this)) table->DeInitialize(doAttributes, tableName + "." + shortName);
  }
}

}  // namespace DudizezAzevoz
