/*
 * Cleans up the mapping from lost favourite UIDs to their replacements, and merges two edited
 * copies of it against a common base. The merge goes through the entries by UID and creates a
 * conflict object for each one that did not merge by itself. Such an object keeps only the entry's
 * UID, and later uses it to look up or erase the entry in the merged application's
 * SnapshotMapping, so that application must be available by then.
 */
#include "application/states/USnapshotMapping.h"

#include <algorithm>
#include <set>

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "model/USerializableToFrom.h"

namespace DudizezAzevoz {

void TSnapshotMapping::RemoveEmptyMappings() {
  // UIDs are collected first because erasing inside the range-for would invalidate its iterator.
  std::set<TUID> empty;
  for (auto& [uid, entry] : *this) {
    std::erase_if(entry.MapTo, [](const TUID& target) { return target.empty(); });
    if (entry.MapTo.empty()) empty.insert(uid);
  }
  // Needs the finished first pass, since a child may sort before its parent. If P has no targets
  // and its child C maps to X, P is kept; if C has none either, both go. Only the direct parent of
  // a mapped entry is rescued.
  for (const auto& [uid, entry] : *this)
    if (!entry.ParentID.empty() && !entry.MapTo.empty()) empty.erase(entry.ParentID);
  for (const TUID& uid : empty) erase(uid);
}

void TSnapshotMapping::ThreewayMerge(const Pointers<TSnapshotMapping>& mappings, Nodes& nodes,
                                     TMergeConflict& parent) {
  auto list = std::make_unique<TSnapshotMappingListConflict>(&parent, "SnapshotMapping", nodes,
                                                              std::vector<std::string>{});
  // Gives null both for an absent mapping and for an absent entry, so each of the three records
  // can be missing on its own.
  const auto find = [](const TSnapshotMapping* mapping, const TUID& uid) -> TSnapshotUIDError* {
    if (!mapping) return nullptr;
    const auto it = const_cast<TSnapshotMapping*>(mapping)->find(uid);
    return it == mapping->end() ? nullptr : &it->second;
  };
  TUIDVectorMergeOptions options;
  options.Include(uvmoDiffSkipList);
  nodes.MergeUIDArray(
      [&](Nodes& item, const TUID& uid, MergeResult mergeresult) {
        LU_ASSERT(mergeresult != mrSucces);
        const Pointers<TSnapshotUIDError> records{find(mappings.Base, uid), find(mappings.Mine, uid),
                                                  find(mappings.Thrs, uid)};
        // An entry deleted in Mine but changed in Thrs is shown under its Thrs name; Base is used
        // when both sides lack it.
        const TSnapshotUIDError* shown = records.Mine ? records.Mine : records.Thrs ? records.Thrs : records.Base;
        LU_ASSERT(shown);
        auto conflict = std::make_unique<TSnapshotMappingConflict>(list.get());
        conflict->ItemID = shown->UID;
        conflict->FMessage = "Favorite UID mapping '" + shown->Name + "'";
        if (conflict->ProcessMergeResult(item, mergeresult, records)) list->AddChildConflict(std::move(conflict));
      },
      "UID", uidmrIgnoreOrder, *list, options);
  // A section new to both sides is shown even without conflicts: there is no base to fall back to.
  if (!list->ChildConflicts.empty() || !nodes.Base) parent.AddChildConflict(std::move(list));
}

std::string TSnapshotMappingConflict::ItemTypeName(const TSnapshotUIDError&) const { return "TSnapshotUIDError"; }

bool TSnapshotMappingConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult, const Pointers<TSnapshotUIDError>&) {
  nodes.MergeRemainingChildren(TMergeIgnoredKeys(), *this);
  return !ChildConflicts.empty();
}

// The serializer points into the map itself. Map nodes keep their address, so it stays valid until
// the entry is erased, as RemoveItem does. An absent entry gives null.
std::unique_ptr<ISerializeBase> TSnapshotMappingConflict::ItemSerializer() {
  TApplication* application = MergedApplication();
  LU_ASSERT(application);
  const auto found = application->SnapshotMapping.find(ItemID);
  if (found == application->SnapshotMapping.end()) return nullptr;
  return std::make_unique<ISerializableToFrom<TSnapshotUIDError>>(&found->second);
}

void TSnapshotMappingConflict::Recreate(const TBXMLNodePtr& node) {
  TApplication* application = MergedApplication();
  LU_ASSERT(application);
  TSnapshotUIDError entry;
  entry.tofromXML(RootOf(*this).LoadCopy(), node);
  // The key is copied out first, so that it does not refer into the entry being moved from.
  const TUID uid = entry.UID;
  application->SnapshotMapping.insert_or_assign(uid, std::move(entry));
}

void TSnapshotMappingConflict::RemoveItem() {
  TApplication* application = MergedApplication();
  LU_ASSERT(application);
  application->SnapshotMapping.erase(ItemID);
}

}  // namespace DudizezAzevoz
