// Finding and making the join and union attributes of a join table, and following source tables that
// gain attributes.

#include "UAssert.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "lu/assert_cast.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Maps an attribute of a source table, named by its UID and a path UID, to the attribute that
// stands for it here: a join item in a plain join, a branch of a union attribute in a union. Each
// way of adding one looks for an existing mapping first, so a pair of original and path is not
// mapped twice. PropagateNewAttribute feeds a source table's item through UpdateAddAttribute once
// per path, and RemoveJoinAttributesFor takes the mappings out again, leaving ghosts. All of it
// works on FAttributeArray and needs the path to be in FLookup beforehand.
constexpr const char* DuplicateMapping = "Duplicate mapping detected: unsupported, for now...";

THash128 HashOfUID(const TUID& uid) {
  // The two halves in order, each little-endian.
  unsigned char bytes[16];
  for (int i = 0; i < 8; ++i) {
    // Shifting instead of copying memory gives the same bytes on any machine: a p1 of 0x0102 gives
    // 0x02, 0x01 and six zeros.
    bytes[i] = static_cast<unsigned char>(uid.p1 >> (8 * i));
    bytes[8 + i] = static_cast<unsigned char>(uid.p2 >> (8 * i));
  }
  return HashBytes(bytes, 16);
}

// Writes exactly 16 bytes and does not move the pointer, so the caller provides the room and steps
// by 16 itself.
void AppendHash(unsigned char* out, const THash128& hash) {
  for (int i = 0; i < 8; ++i) {
    out[i] = static_cast<unsigned char>(hash.FFirst >> (8 * i));
    out[8 + i] = static_cast<unsigned char>(hash.FSecond >> (8 * i));
  }
}

// The UID of the join attribute of a temporary original that is not cached: the same original, path
// and join table give the same UID on every run, so what refers to it finds it again.
TUID DerivedJoinAttributeUID(const TUID& original, const TUID& path, const TUID& join) {
  // Room for three hashes of 16 bytes each. Their order is part of the result: swapping two of
  // them, or changing the name below, would give every such attribute another UID.
  unsigned char bytes[48];
  AppendHash(bytes, HashOfUID(original));
  AppendHash(bytes + 16, HashOfUID(path));
  AppendHash(bytes + 32, HashOfUID(join));
  const THash128 hash = HashBytes(bytes, 48);
  return TUID::CreateFromNameAndHash("UpdateAddJoinAttribute", hash.FFirst, hash.FSecond);
}

// The first attribute of the table, hidden ones left out unless asked for, whose Name is "?U."
// followed by the union name (letter case ignored). Temporary attributes count: a cacheable temporary
// union takes branches too.
TTableItem* FindUnionByName(const TTable& table, const std::string& unionName, bool withHidden = false) {
  const std::string name = TAttributeUnion::NamePrefix + unionName;
  for (TTableItem* item : table.GetAttributes()) {
    // A hidden attribute does not count as a match, so a name can look free here while a hidden
    // attribute still holds it.
    if ((withHidden || item->Availability() != aaHidden) && SameText(item->Name(), name)) return item;
  }
  return nullptr;
}

}  // namespace

// Gives the position in FAttributeArray, or -1 when no union attribute has this branch. The
// position holds only until the array changes.
int32_t TTableJoin::GetExistingUnionAttribute(const TUID& original, const TUID& pathId) const {
  LU_ASSERT_MSG(isUnion(), "table->isUnion()");
  for (size_t i = 0; i < FAttributeArray.size(); ++i) {
    if (FAttributeArray[i]->Typeid != attUnion) continue;
    const auto* unionItem = dynamic_cast<const TAttributeUnion*>(FAttributeArray[i].get());
    if (unionItem != nullptr && unionItem->HasBranch(original, pathId)) return static_cast<int32_t>(i);
  }
  return -1;
}

// Both UIDs must match, because a source table that occurs twice in the join has one join item per
// path for the same original.
TTableItemJoin* TTableJoin::GetExistingJoinAttribute(const TUID& original, const TUID& pathId) const {
  for (const auto& attribute : FAttributeArray) {
    if (attribute->Typeid != attJoin) continue;
    auto* joinItem = dynamic_cast<TTableItemJoin*>(attribute.get());
    if (joinItem != nullptr && joinItem->OriginalAttribute.Attribute.UID == original &&
        joinItem->OriginalAttribute.Path.UID == pathId)
      return joinItem;
  }
  return nullptr;
}

// Gives null when the pair is not mapped, in both kinds of table; the -1 of the union lookup must
// not reach the array index.
TTableItem* TTableJoin::FindItemByOriginAndPath(const TUID& original, const TUID& pathId) const {
  if (isUnion()) {
    const int32_t index = GetExistingUnionAttribute(original, pathId);
    return index >= 0 ? FAttributeArray[static_cast<size_t>(index)].get() : nullptr;
  }
  return GetExistingJoinAttribute(original, pathId);
}

// Null is a normal result: the original does not qualify, or aaGetExisting found no mapping.
TTableItem* TTableJoin::UpdateAddAttribute(TTableItem* original, const TUID& pathId, TAttributeAdd add,
                                           const TUID& newUID) {
  if (isUnion()) return UpdateUnionAttribute(original, pathId, add, newUID);
  return UpdateAddJoinAttribute(original, pathId, add, newUID);
}

TAttributeUnion* TTableJoin::UpdateUnionAttribute(TTableItem* original, const TUID& pathId, TAttributeAdd add,
                                                  const TUID& newUID) {
  LU_ASSERT_MSG(original != nullptr, "OriginalAttr");
  const TTableLookupPathEntry* entry = GetPathInfo(pathId);
  LU_ASSERT_REPORT(entry != nullptr, "GetPathInfo(OriginalPathId)", __LINE__, "info must be in this->Flookup");
  // Child offsets count from the entry's own index, so 0 would point at the entry itself and
  // therefore marks a leaf. Only leaves stand for source tables.
  LU_ASSERT_REPORT(entry->LeftOffset == 0, "GetPathInfo(OriginalPathId)->isLeaf()", __LINE__, "info must be leaf");
  LU_ASSERT_MSG(isUnion(), "isUnion()");
  // This comes before the lookup, so an original that is no longer public gives null even if a
  // branch for it exists.
  if (original->Availability() != aaPublic || original->Category() != catBasic) return nullptr;

  const int32_t index = GetExistingUnionAttribute(original->UID(), pathId);
  auto* existing = index >= 0 ? lu::assert_cast<TAttributeUnion>(FAttributeArray[static_cast<size_t>(index)].get())
                              : nullptr;
  if (add == aaGetExisting) return existing;
  // Every mode but aaGetExisting demands an unmapped pair; callers that may meet a mapped one have
  // to check first, as PropagateNewAttribute does.
  LU_ASSERT_MSG(existing == nullptr, "Add == aaGetExisting || !AM");

  const std::string unionName = entry->TablePath() + original->QualifiedShortName();
  TAttributeUnion* candidate = nullptr;
  // A ghost cannot take branches, so it is no candidate. Unless hidden, it still occupies the name
  // in the numbering loop below, and the new union gets a number.
  if (TTableItem* named = FindUnionByName(*this, unionName);
      named != nullptr && dynamic_cast<TTableItemGhost*>(named) == nullptr) {
    candidate = lu::assert_cast<TAttributeUnion>(named);
    // A union attribute takes one branch per path. A second original of the same name on the same
    // path therefore goes to a union of its own.
    if (candidate->HasBranchForPath(pathId)) candidate = nullptr;
  }
  const bool originalTemporary = original->TempAttributeFor != taNone;
  // Permanent and temporary originals do not share a union, except that one made for join editing
  // accepts both. A permanent original thus joins a taForJoinEdit candidate, but gets a new union
  // beside any other temporary one.
  if (candidate == nullptr ||
      (candidate->TempAttributeFor != taForJoinEdit && (candidate->TempAttributeFor != taNone) != originalTemporary)) {
    // Hidden attributes are passed over here as in the lookup above; a hidden one that holds the
    // name is then settled by the table's own unique naming.
    std::string name = unionName;
    // Numbering starts at 2: if "City" and "City2" are taken, the new union becomes "City3".
    for (int64_t n = 2; FindUnionByName(*this, name) != nullptr; ++n) name = unionName + std::to_string(n);
    auto made = std::make_unique<TAttributeUnion>(this);
    made->AddBranch(original->UID(), pathId);
    made->SetUID(!newUID.empty() ? newUID : TUID::CreateUnique());
    made->TempAttributeFor = original->TempAttributeFor;
    made->SetName(name);
    // SetName is given the name without the prefix; later lookups by name rely on the prefix being
    // there.
    LU_ASSERT_MSG(made->Name() == TAttributeUnion::NamePrefix + name, "AM->Name() == \"?U.\" + UnionName");
    made->FDisplayName.clear();
    made->SetDataType(adtString);
    if (original->IsCacheableTemporary()) {
      // The hash is taken after the branch, name and data type are set, as the UID has to stand
      // for the finished settings. It replaces the UID set above, and a UID from the caller must
      // agree with it.
      const THash128 hash = made->CalcSettingsHash();
      const TUID cacheUid(hash.FFirst, hash.FSecond);
      LU_ASSERT_MSG(newUID.empty() || newUID == cacheUid, "NewUID.empty() || NewUID == cacheUid");
      made->SetUID(cacheUid);
    }
    auto* added = static_cast<TAttributeUnion*>(AddAttribute(std::move(made), add != aaAddNewFromBaseNoPropagate, true));
    LU_ASSERT_MSG(!added->Initialized(), "!AM->Initialized()");
    return added;
  }
  if (candidate->IsCacheableTemporary()) {
    // The UID of a cacheable temporary union follows from its settings, so a branch cannot be
    // added in place. The union is taken out first, leaving a ghost, then changed and added anew.
    // Meanwhile the returned pointer owns it, which keeps candidate valid.
    std::unique_ptr<TTableItem> removed = RemoveAttribute(candidate, adLeaveGhost, catUnknown);
    LU_ASSERT_REPORT(removed.get() == candidate, "aUnion.get() == AM", __LINE__,
                     "Cast of the removed union attribute failed.");
    candidate->AddBranch(original->UID(), pathId);
    removed->SetUID(TUID::TempId());
    return lu::assert_cast<TAttributeUnion>(AddCacheableTemporaryTableItem(std::move(removed)));
  }
  candidate->AddBranch(original->UID(), pathId);
  // The union keeps its UID here, but what it computed without the new branch no longer holds.
  candidate->DeInitialize("added origattr to unionattr");
  return candidate;
}

TTableItemJoin* TTableJoin::UpdateAddJoinAttribute(TTableItem* original, const TUID& pathId, TAttributeAdd add,
                                                   const TUID& newUID) {
  LU_ASSERT_MSG(original != nullptr, "OriginalAttr");
  const TTableLookupPathEntry* entry = GetPathInfo(pathId);
  LU_ASSERT_REPORT(entry != nullptr, "GetPathInfo(OriginalPathId)", __LINE__, "info must be in this->Flookup");
  LU_ASSERT_REPORT(entry->LeftOffset == 0, "GetPathInfo(OriginalPathId)->isLeaf()", __LINE__, "info must be leaf");
  LU_ASSERT_MSG(!isUnion(), "!isUnion()");
  // Unlike for unions, the category does not matter here.
  if (original->Availability() != aaPublic) return nullptr;

  TTableItemJoin* existing = GetExistingJoinAttribute(original->UID(), pathId);
  if (add == aaGetExisting) {
    if (existing != nullptr) {
      // The lookup compares only UID and path, so this is the check that the join item is still of
      // the same temporary kind as its original.
      LU_ASSERT_MSG(existing->TempAttributeFor == original->TempAttributeFor,
                    "AJ->TempAttributeFor == OriginalAttr->TempAttributeFor");
      LU_ASSERT_MSG(existing->OriginalAttribute.Attribute.UID == original->UID(),
                    "AJ->OriginalAttribute.Attribute == OriginalAttr->UID()");
      LU_ASSERT_MSG(existing->OriginalAttribute.Path.UID == pathId, "AJ->OriginalAttribute.Path == OriginalPathId");
    }
    return existing;
  }
  LU_ASSERT_MSG(existing == nullptr, "Add == aaGetExisting || !AJ");

  auto made = std::make_unique<TTableItemJoin>(this);
  made->TempAttributeFor = original->TempAttributeFor;
  made->OriginalAttribute.Path = TUIDAndName{pathId, ""};
  made->OriginalAttribute.Attribute = TTableItemRef{{original->UID(), ""}};
  // The item borrows the map, which belongs to the table's path originals. Before a calculation
  // there is none, and the maps are attached when one ends.
  if (const TJoinPathOriginal* map = GetPathOriginal(pathId)) made->FPathMap = &map->Map;
  // The caller's UID wins. Otherwise a permanent attribute gets a fresh one, a cacheable temporary
  // one the hash of its settings, which needs the original and path set above, and any other
  // temporary one a UID derived from original, path and table.
  if (!newUID.empty()) {
    made->SetUID(newUID);
  } else if (original->TempAttributeFor == taNone) {
    made->SetUID(TUID::CreateUnique());
  } else if (original->IsCacheableTemporary()) {
    const THash128 hash = made->CalcSettingsHash();
    made->SetUID(TUID(hash.FFirst, hash.FSecond));
  } else {
    made->SetUID(DerivedJoinAttributeUID(original->UID(), pathId, FUID));
  }
  return static_cast<TTableItemJoin*>(AddAttribute(std::move(made), add != aaAddNewFromBaseNoPropagate, false));
}

TTableItem* TTableJoin::AddAttributeForJoinEdit(const TUID& originalUID, const TUID& pathId,
                                                const std::string& unionName) {
  TTableItem* original = MultiDataSet != nullptr ? MultiDataSet->GetAttributeByUIDNoCreate(originalUID) : nullptr;
  // Only permanent, public originals can be mapped by hand; for others the caller gets null, not
  // an exception.
  if (original == nullptr || original->TempAttributeFor != taNone || original->Availability() != aaPublic)
    return nullptr;
  LU_ASSERT_MSG(GetPathInfo(pathId) != nullptr, "GetPathInfo(OriginalPathId)");
  if (isUnion()) return AddUnionBranchForJoinEdit(*original, pathId, unionName);
  // A duplicate is reported as an exception with a message here, whereas UpdateAddJoinAttribute
  // treats it as a broken precondition.
  if (GetExistingJoinAttribute(originalUID, pathId) != nullptr) throw std::runtime_error(DuplicateMapping);
  auto made = std::make_unique<TTableItemJoin>(this);
  made->SetUID(TUID::CreateUnique());
  // The attribute is temporary although its original is permanent; for a union this mark lets
  // UpdateUnionAttribute add permanent branches later.
  made->TempAttributeFor = taForJoinEdit;
  made->OriginalAttribute.Path = TUIDAndName{pathId, ""};
  made->OriginalAttribute.Attribute = TTableItemRef{{originalUID, ""}};
  return AddAttribute(std::move(made), false, false);
}

TTableItem* TTableJoin::AddUnionBranchForJoinEdit(TTableItem& original, const TUID& pathId,
                                                   const std::string& unionName) {
  if (original.Category() != catBasic) return nullptr;
  // Without a name there is nothing to look up, and a new union attribute is made.
  if (TTableItem* named = unionName.empty() ? nullptr : FindUnionByName(*this, unionName)) {
    auto* found = lu::assert_cast<TAttributeUnion>(named);
    LU_ASSERT_MSG(found->Name() == TAttributeUnion::NamePrefix + unionName, "M->Name() == \"?U.\" + Name");
    if (found->HasBranchForPath(pathId)) throw std::runtime_error(DuplicateMapping);
    found->AddBranch(original.UID(), pathId);
    return found;
  }
  auto made = std::make_unique<TAttributeUnion>(this);
  made->SetUID(TUID::CreateUnique());
  made->TempAttributeFor = taForJoinEdit;
  made->AddBranch(original.UID(), pathId);
  made->SetName(unionName);
  made->FDisplayName.clear();
  made->SetDataType(adtString);
  return AddAttribute(std::move(made), false, true);
}

// Returns how many paths received an attribute. A table joined twice has two leaf entries, so one
// new item can count as 2.
int32_t TTableJoin::PropagateNewAttribute(TTableItem* item) {
  if (item == nullptr || item->Table() == nullptr) return 0;
  const TUID table = item->Table()->FUID;
  // The paths first: making an attribute may add path settings, and the tree does not change meanwhile.
  std::vector<TUID> paths;
  for (const TTableLookupPathEntry& entry : FLookup->Entries) {
    if (entry.LeftOffset == 0 && entry.TableName.UID == table) paths.push_back(entry.PathId);
  }
  int32_t made = 0;
  for (const TUID& path : paths) {
    // A path that carries the item already keeps its attribute: a merge that makes a private source
    // public again for the join items it kept reaches here with them in place, and making a second
    // one would end the merge in an assertion.
    if (FindItemByOriginAndPath(item->UID(), path) != nullptr) continue;
    TTableItem* attribute = UpdateAddAttribute(item, path, aaAddNewFromBase, TUID());
    // The item does not qualify, for example because it is not public; the path is skipped and not
    // counted.
    if (attribute == nullptr) continue;
    ++made;
    // Temporary attributes keep their availability even where the path hides new ones. A union
    // hidden here is passed over by the name lookup for the next path.
    if (item->TempAttributeFor == taNone && GetTableInfo(path).AutoHideAttrs) attribute->SetAvailability(aaHidden);
  }
  return made;
}

std::vector<TUID> TTableJoin::RemoveJoinAttributesFor(const TTableItem* item) {
  std::vector<TUID> ghosts;
  if (item == nullptr) return ghosts;
  const TUID uid = item->UID();
  const auto leaveGhost = [&](TTableItem* removed) {
    // The UID is read before the removal: RemoveAttribute hands back ownership, which is dropped
    // here, so the item is gone afterwards.
    ghosts.push_back(removed->UID());
    RemoveAttribute(removed, adLeaveGhost, catUnknown);
  };
  // A copy: the removals change the item list.
  for (TTableItem* attribute : GetAttributes()) {
    if (auto* merged = dynamic_cast<TAttributeUnion*>(attribute)) {
      TAttributeUnion* branch = merged->SplitOffAttribute(uid);
      if (branch == nullptr) continue;
      // With branches A and B, removing A leaves one ghost, for the split-off branch. If A was the
      // only branch, the emptied union goes too, and its UID comes first in the result.
      if (merged->FOriginalAttributes.empty()) leaveGhost(merged);
      leaveGhost(branch);
    } else if (auto* join = dynamic_cast<TTableItemJoin*>(attribute);
               join != nullptr && join->OriginalAttribute.Attribute.UID == uid) {
      leaveGhost(join);
    }
  }
  return ghosts;
}

}  // namespace DudizezAzevoz
