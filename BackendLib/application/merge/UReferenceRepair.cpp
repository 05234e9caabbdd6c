// The repairs of references that every load, merge and paste ends with: dashboard names, active
// filter lists, join and union items that lost their source, and join items missing for public
// source attributes.

#include "application/document/UApplication.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "model/UDashboardItemSettings.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The original along its path exists in the path's table (the broken reference counts as present).
bool SourceIsValid(const TTableJoin& join, TMultiDataSet& dataSet, const TOriginalAttribute& original) {
  if (original.Path.UID.empty()) return false;
  const TTableLookupPathEntry* path = join.GetPathInfo(original.Path.UID);
  if (path == nullptr) return false;
  TTable* table = dataSet.GetTableByUID(path->TableName.UID);
  if (table == nullptr) return false;
  const TUID& uid = original.Attribute.UID;
  const TTableItem* item = table->MultiDataSet->GetAttributeByUID(uid);
  return item != nullptr && (uid == TUID::BrokenReference() || item->Table() == table);
}

// Judges one item of a join table; a union attribute loses its invalid sources on the way.
bool JoinTableItemIsValid(const TTableJoin& join, TMultiDataSet& dataSet, TTableItem& item,
                          bool ghostDuplicateJoinItems, std::set<std::pair<TUID, TUID>>& taken) {
  if (auto* joinItem = dynamic_cast<TTableItemJoin*>(&item)) {
    const TOriginalAttribute& original = joinItem->OriginalAttribute;
    if (join.isUnion() || !SourceIsValid(join, dataSet, original)) return false;
    if (!ghostDuplicateJoinItems) return true;
    // The first join item of a pair keeps it.
    return taken.emplace(original.Attribute.UID, original.Path.UID).second;
  }
  if (auto* merged = dynamic_cast<TAttributeUnion*>(&item)) {
    std::erase_if(merged->FOriginalAttributes,
                  [&](const TOriginalAttribute& source) { return !SourceIsValid(join, dataSet, source); });
    return join.isUnion() && !merged->FOriginalAttributes.empty();
  }
  return true;
}

// A ghost without original under the item's UID takes the item's place, with a node of its own.
void ReplaceByGhost(TTableJoin& join, TTableItem* item) {
  const TUID uid = item->UID();
  try {
    auto ghost = std::make_unique<TTableItemGhost>(&join, nullptr, catUnknown);
    ghost->FUID = uid;
    TSmallGroupedListItem* node = join.AttributeTree.AddNode(TUID::CreateUnique());
    node->Parent.UID = TUID::TreeRootId();
    node->Item.UID = uid;
    node->Type = glAttribute;
    std::unique_ptr<TTableItem> replaced = join.ReplaceAttribute(std::move(ghost), join.IndexOfAttribute(item), false);
    replaced.reset();
  } catch (const std::runtime_error& error) {
    throw lu::AbandonChangesError(std::string("Fix references: ") + error.what());
  }
}

// The (original, path) pairs that the join table serves: by its union branches in a union table, by
// its join items otherwise. One set per table instead of a search of its items per source attribute.
std::set<std::pair<TUID, TUID>> ServedPairs(const TTableJoin& join) {
  std::set<std::pair<TUID, TUID>> pairs;
  const bool isUnion = join.isUnion();
  for (TTableItem* item : join.GetAttributes()) {
    if (isUnion) {
      if (const auto* merged = dynamic_cast<const TAttributeUnion*>(item))
        for (const TOriginalAttribute& source : merged->FOriginalAttributes)
          pairs.emplace(source.Attribute.UID, source.Path.UID);
    } else if (const auto* joinItem = dynamic_cast<const TTableItemJoin*>(item)) {
      pairs.emplace(joinItem->OriginalAttribute.Attribute.UID, joinItem->OriginalAttribute.Path.UID);
    }
  }
  return pairs;
}

}  // namespace

void NameGhostFromVersions(TTableItem* ghost, const std::vector<TApplication*>& versionList) {
  std::string name = "ERR_VIRT_" + ghost->UID().ToString();
  std::string displayName = name;
  for (TApplication* version : versionList) {
    if (version == nullptr) continue;
    const TTableItem* item = version->MultiDataSet().GetAttributeByUIDNoCreate(ghost->UID());
    if (item == nullptr || item == ghost) continue;
    name = item->Name();
    displayName = item->DisplayName();
  }
  ghost->SetName(name);
  ghost->SetDisplayName(displayName);
}

std::vector<TUID> TApplication::FixReferences(bool ghostDuplicateJoinItems) {
  std::vector<TUID> ghosted;
  TMultiDataSet& dataSet = MultiDataSet();
  std::vector<TTableJoin*> joins;
  for (const TUID& tableUID : dataSet.TableUIDsInDependencyOrder())
    if (auto* join = dynamic_cast<TTableJoin*>(dataSet.GetTableByUID(tableUID))) joins.push_back(join);
  // Cached pointers to the originals are forgotten before any item is judged. Nothing looks them up
  // again while the items are judged, so one pass over the application's cached references does what
  // one pass per join table would.
  std::set<TUID> originals;
  for (TTableJoin* join : joins)
    for (TTableItem* item : join->GetAttributes())
      if (auto* joinItem = dynamic_cast<TTableItemJoin*>(item))
        originals.insert(joinItem->OriginalAttribute.Attribute.UID);
  if (!originals.empty()) ResetCachedItemReferences(originals);
  for (TTableJoin* join : joins) {
    std::set<std::pair<TUID, TUID>> taken;
    for (TTableItem* item : join->GetAttributes()) {
      if (JoinTableItemIsValid(*join, dataSet, *item, ghostDuplicateJoinItems, taken)) continue;
      ghosted.push_back(item->UID());
      ReplaceByGhost(*join, item);
    }
  }
  return ghosted;
}

void TApplication::FixDashboardNamesAndControlLists() {
  TSetOfDashboards& dashboards = NavInfo().FDashboards;
  for (const std::unique_ptr<TDashboard>& dashboard : dashboards) {
    const std::string name = dashboards.MakeUniqueDashboardName(dashboard->InternalName, dashboard.get(), false);
    if (name != dashboard->InternalName) {
      Log("Error: Fixed dashoard name " + dashboard->InternalName + " => " + name + " (" + dashboard->FUID.ToString() +
          ").");
      dashboard->InternalName = name;
    }
    for (TDashboardItemSettings* settings : dashboard->GetItemSettings()) {
      // The controls that apply to the item, not the raw list: an entry that names nothing applied
      // nothing, so its removal alone is not reported.
      const std::vector<TTableItem*> before =
          settings->GetActiveFilters(MultiDataSet(), fsfNotFilteredBySelectionFilters, {});
      std::erase_if(settings->ActiveFiltersList, [&](const TControlRef& control) {
        return control.UID == TUID::BrokenReference() || MultiDataSet().GetAttributeByUID(control.UID) == nullptr;
      });
      if (before != settings->GetActiveFilters(MultiDataSet(), fsfNotFilteredBySelectionFilters, {}))
        Log("Error: Removed invalid controls from controls list for dashboard " + dashboard->FUID.ToString() + ".");
    }
  }
}

void TApplication::CreateMissingJoinItems(bool logErrors, const std::set<TUID>& keepUIDs,
                                          const std::vector<TApplication*>& versionList) {
  TMultiDataSet& dataSet = MultiDataSet();
  for (const TUID& tableUID : dataSet.TableUIDsInDependencyOrder()) {
    auto* join = dynamic_cast<TTableJoin*>(dataSet.GetTableByUID(tableUID));
    if (join == nullptr) continue;
    const bool isUnion = join->isUnion();
    std::set<std::pair<TUID, TUID>> served = ServedPairs(*join);
    for (int32_t i = 0; i < join->Lookup().size(); ++i) {
      if (join->Lookup().Entry(i).LeftOffset != 0) continue;
      const TUID pathId = join->Lookup().Entry(i).PathId;
      const TUID sourceUID = join->Lookup().Entry(i).TableName.UID;
      TTable* source = dataSet.GetTableByUID(sourceUID);
      if (source == nullptr) {
        Log("Error: Join table " + join->Name() + " missing base table " + sourceUID.ToString() + ".");
        continue;
      }
      for (TTableItem* attribute : source->GetAttributes()) {
        if (attribute->TmpAttrType() != taNone || attribute->Availability() != aaPublic) continue;
        if (isUnion && attribute->Category() != catBasic) continue;
        if (!served.emplace(attribute->UID(), pathId).second) continue;
        const int32_t countBefore = join->AttributeCount();
        // The item the same pair had in another version keeps its UID, unless that UID is taken here.
        TUID uid = TUID::CreateUnique();
        for (TApplication* version : versionList) {
          if (version == nullptr) continue;
          const auto* other = dynamic_cast<const TTableJoin*>(version->MultiDataSet().GetTableByUID(join->UID()));
          if (other == nullptr || other->GetPathInfo(pathId) == nullptr) continue;
          const TTableItem* existing = other->FindItemByOriginAndPath(attribute->UID(), pathId);
          if (existing != nullptr && dataSet.GetAttributeByUIDNoCreate(existing->UID()) == nullptr)
            uid = existing->UID();
        }
        TTableItem* created = isUnion
                                  ? static_cast<TTableItem*>(join->UpdateUnionAttribute(
                                        attribute, pathId, TTableJoin::aaAddNewFromBase, uid))
                                  : join->UpdateAddJoinAttribute(attribute, pathId, TTableJoin::aaAddNewFromBase, uid);
        if (keepUIDs.contains(attribute->UID())) {
          if (created != nullptr && join->AttributeCount() != countBefore)
            RaiseMergeWarning("Created a new join/union table item '" + created->LogName() + "'");
        } else if (logErrors) {
          Log("Error: '" + attribute->LogName() + "' missing in join table " + join->Name() + ".");
        }
      }
    }
  }
}

void TApplication::FixSomeInvalidAttributeRefs(bool logErrors, std::set<TUID> keepUIDs,
                                               const Pointers<TApplication>& versions, TApplication* extraVersion) {
  const std::vector<TApplication*> versionList{versions.Base, versions.Mine, versions.Thrs, extraVersion};
  if (logErrors) FixDashboardNamesAndControlLists();

  std::vector<TTableItem*> ghosts;
  for (const TUID& uid : FixReferences(true)) {
    TTableItem* ghost = lu::assert_not_null(MultiDataSet().GetAttributeByUID(uid));
    ghosts.push_back(ghost);
    NameGhostFromVersions(ghost, versionList);
    if (logErrors)
      Log("Error: Ghosted invalid virtual attribute " + ghost->Table()->Name() + "." + ghost->Name() + "(" +
          uid.ToString() + ")" + ", base attr not found.");
  }
  for (TTableItem* ghost : ghosts) {
    const std::string name = ghost->Name();
    const std::string candidate = ghost->Typeid == attUnion && name.starts_with(TAttributeUnion::NamePrefix)
                                      ? name.substr(std::string(TAttributeUnion::NamePrefix).size())
                                      : MakeValidIdentifier(name, false, false, false);
    ghost->Table()->MakeUniqueAttributeName(ghost, candidate);
  }

  CreateMissingJoinItems(logErrors, keepUIDs, versionList);
  RemoveBrokenReferenceEntries();
}

}  // namespace DudizezAzevoz
