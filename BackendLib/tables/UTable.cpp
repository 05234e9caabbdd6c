#include "tables/UTable.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "lu/on_leave.h"
#include "service/ULogging.h"
#include "tableitems/UDependencyTracker.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {

TTable::TTable() = default;

TTable::~TTable() = default;

int32_t TTable::DataCount() const { return 0; }

bool TTable::IsGlobal() const { return FMayBeGlobal; }

void TTable::Initialize() {
  if (FInitialized) return;
  FInitialized = true;
  FOutputHash = CalcOutputHash();
}

void TTable::DeInitialize(TDeinitOption, const std::string& reason) {
  if (!FInitialized) return;
  LogAttr("DEI TABLE " + FName + " reason: " + reason);
  std::vector<TTableItem*> attributes;
  for (const auto& a : FAttributeArray) attributes.push_back(a.get());
  for (TTableItem* a : attributes) a->DeInitialize("deinit all in this table");
  FInitialized = false;
}

luhash_t TTable::CalcOutputHash() const {
  LU_ASSERT(Initialized());
  return {static_cast<uint64_t>(DataCount()), 1};
}

bool TTable::HasDependency(const TTableItem* item) const { return FDependencies.contains(item->UID()); }

TTableItem* TTable::GetAttributeByUIDNoCreate(const TUID& uid) const {
  if (!MultiDataSet) return nullptr;
  TTableItem* item = MultiDataSet->GetAttributeByUIDNoCreate(uid);
  return item && (item->Table() == this || uid == TUID::BrokenReference()) ? item : nullptr;
}

int32_t TTable::IndexOfAttribute(const TTableItem* item) const {
  if (!item) return -1;
  const auto it = std::find_if(FAttributeArray.begin(), FAttributeArray.end(),
                               [item](const std::unique_ptr<TTableItem>& a) { return a.get() == item; });
  return it == FAttributeArray.end() ? -1 : static_cast<int32_t>(it - FAttributeArray.begin());
}

TTableItem* TTable::AddAttribute(std::unique_ptr<TTableItem> item, bool addJoinAttributes, bool makeUniqueName) {
  TTableItem* a = item.get();
  if (a->FUID.empty()) a->SetUID(TUID::CreateUnique());
  const TUID uid = a->FUID;
  const lu::on_leave announce([this, uid] {
    if (MultiDataSet) MultiDataSet->DependencyTracker.DependencyBecameAvailable(uid);
  });
  LU_ASSERT(a->UID() == TUID::BrokenReference() || !MultiDataSet ||
            !MultiDataSet->GetAttributeByUIDNoCreate(a->UID()) || MultiDataSet->GetTableByUID(UID()) != this);
  a->SetTable(this);
  if (a->ShortName().empty()) {
    a->SetName("A_0");
    a->SetDisplayName(a->Name());
  }
  LogAttr("ADDATTR " + FName + "." + std::string(a->ShortName()) + " (" + uid.ToString() + ")");
  if (makeUniqueName) {
    const std::string name = a->Name();
    MakeUniqueAttributeName(a, a->Typeid == attUnion && name.rfind("?U.", 0) == 0 ? name.substr(3) : name);
  }
  FAttributeArray.push_back(std::move(item));
  if (MultiDataSet && MultiDataSet->GetTableByUID(UID()) == this) MultiDataSet->RegisterAttribute(a);
  if (addJoinAttributes && a->Availability() == aaPublic) {
    LU_ASSERT(MultiDataSet);
    // Join tables that use this table add their join attributes here once they exist.
  }
  return a;
}

void TTable::MakeUniqueAttributeName(TTableItem* item, const std::string& name) {
  item->SetName(name);
  const auto clashes = [&] {
    return std::any_of(FAttributeArray.begin(), FAttributeArray.end(), [&](const std::unique_ptr<TTableItem>& a) {
      return a.get() != item && a->Typeid != attJoin && CompareText(a->Name(), item->Name()) == 0;
    });
  };
  for (int32_t counter = 2; clashes(); ++counter) item->SetName(name + std::to_string(counter));
}

std::unique_ptr<TTableItem> TTable::RemoveAttribute(TTableItem* a, TAttributeDelete mode, AttributeCategory) {
  LU_ASSERT(MultiDataSet);
  LU_ASSERT(!a->Initializing());
  const TUID uid = a->UID();
  LogAttr("DELATTR " + FName + "." + std::string(a->ShortName()) + " (" + uid.ToString() + ")");
  const int32_t Index = IndexOfAttribute(a);
  LU_ASSERT_MSG(Index >= 0, "We want to delete an attribute which is not in the Table....");
  a->DeInitialize("Remove attribute");
  // A temporary item never leaves a ghost.
  if (a->TempAttributeFor != taNone && mode != adRemoveUnusedAttributeAndDescendents) mode = adRemoveAndDescendents;
  LU_ASSERT_MSG(mode != adLeaveGhost, "Leaving a ghost in place of a removed item is not available yet.");
  MultiDataSet->DependencyTracker.DependencyRemoved(uid);
  MultiDataSet->DependencyTracker.RemoveDependant(uid);
  MultiDataSet->UnregisterAttribute(a);
  std::unique_ptr<TTableItem> removed = std::move(FAttributeArray[static_cast<size_t>(Index)]);
  FAttributeArray.erase(FAttributeArray.begin() + Index);
  return removed;
}

}  // namespace DudizezAzevoz
