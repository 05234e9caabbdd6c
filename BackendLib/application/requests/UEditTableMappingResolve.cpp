// Resolving a mapping: the designer's choices are reloaded, what they leave open is detected (branches
// by their shape, leaves by their alias paths, base attributes and folders by their names) and the
// final map is built.

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/requests/UEditTableMapping.h"
#include "data/UTableJoin.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"
#include "lu/exception.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <boost/algorithm/string/predicate.hpp>

#include <algorithm>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Thrown in two places: by CheckOverrides when the chosen target is not a union branch, and by
// BuildAutoPathMap when a branch still has no target.
const char* const MissingBranchTarget = "Missing a target for one of the union branches. Please select a new target.";

// The entry and, recursively, its children.
template <class Visit>
void ForSubtree(const TTableLookupPathEntry& entry, Visit&& visit) {
  // An explicit stack replaces recursion, so a deep join tree cannot exhaust the call stack. The
  // right child is pushed first, so the left subtree is visited before it.
  std::vector<const TTableLookupPathEntry*> pending{&entry};
  while (!pending.empty()) {
    const TTableLookupPathEntry* next = pending.back();
    pending.pop_back();
    visit(*next);
    if (const TTableLookupPathEntry* right = next->Right()) pending.push_back(right);
    if (const TTableLookupPathEntry* left = next->Left()) pending.push_back(left);
  }
}

// Two leaves match only when both the table and its path in the join agree, so a table joined
// twice under different paths gives two different keys.
std::string LeafMatchKey(const TTableLookupPathEntry& entry) {
  return entry.TablePath() + "." + entry.TableName.UID.ToString();
}

bool IsIndexOf(const TTableLookupInfo& list, int32_t index) { return index >= 0 && index < list.size(); }

// The part of a name up to and including its last "."; empty without one.
std::string FolderOf(const std::string& name) {
  // "A.B.Name" gives "A.B." and "Name" gives an empty string. The trailing dot is kept so that a
  // short name can be appended directly to form a full name.
  const auto dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(0, dot + 1);
}

// The next ghost folder number that no attribute of the target and no choice uses yet, in any letter
// case; the counter stays, so a number just handed out is passed over next time.
class FindFreeGhostFolderNumber {
 public:
  explicit FindFreeGhostFolderNumber(const PathMapping& mapping) : FMapping(mapping) {}

  // The number is not reserved here: the caller must store a name with it in one of the override
  // maps before asking again. Once "?Ghost.G0.Sales." is stored, ".G0." counts as taken and the
  // next call returns 1.
  uint32_t operator()() {
    while (Taken(".G" + std::to_string(FCounter) + ".")) ++FCounter;
    return FCounter;
  }

 private:
  // The dots on both sides restrict the match to whole name segments: ".G1." is found in
  // ".G1.Sales." but not in ".G10.Sales.".
  bool Taken(const std::string& folder) const {
    for (const TTableItem* item : FMapping.To->GetAttributes()) {
      if (boost::algorithm::icontains("." + item->Name() + ".", folder)) return true;
    }
    for (const auto& [key, value] : FMapping.OverridePathMap) {
      if (boost::algorithm::icontains("." + value, folder)) return true;
    }
    for (const auto& [uid, value] : FMapping.OverrideAttrMap) {
      if (boost::algorithm::icontains("." + value, folder)) return true;
    }
    return false;
  }

  // Held by reference, so that a value written into the maps between two calls is seen by the next
  // search.
  const PathMapping& FMapping;
  uint32_t FCounter = 0;
};

// A candidate folder is rejected when one of the attributes, asked for by the folder and its short
// name, is not what the target finds.
// The table's own attribute of the UID. The target of a join edit is outside the data set, whose index
// therefore knows none of its attributes.
TTableItem* OwnAttributeByUID(const TTable& table, const TUID& uid) {
  for (TTableItem* attribute : table.GetAttributes())
    if (attribute->UID() == uid) return attribute;
  return nullptr;
}

// The folder plus the short name must lead back to the very same object, compared by pointer. One
// attribute that is not found, or is hidden behind another of that name, rejects the folder for
// the whole group, because one folder mapping has to fit them all.
bool IsFolderCandidateRejected(const TTable& to, const std::string& candidate,
                               const std::vector<TTableItem*>& attributes) {
  return std::any_of(attributes.begin(), attributes.end(), [&](const TTableItem* attribute) {
    return to.FindAttribute(afUser, candidate + std::string(attribute->ShortName()), loSearchCurrentTableOnly) !=
           attribute;
  });
}

}  // namespace

uint64_t Fnv1a64(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    // Without the cast, a byte above 127 would be sign-extended where char is signed, and the hash
    // would then differ between platforms.
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// The hashes are added, so the order in which the entries are visited does not matter, and
// unsigned overflow simply wraps. Entries without a table UID contribute nothing.
uint64_t BranchHash(const TTableLookupPathEntry& entry) {
  uint64_t sum = 0;
  ForSubtree(entry, [&sum](const TTableLookupPathEntry& e) {
    if (!e.TableName.UID.empty()) sum += Fnv1a64(e.TablePath() + "|" + e.TableName.UID.ToString());
  });
  return sum;
}

// Each marker is cut from its "?" through the next dot: "?Path.Sales." becomes "Sales.", and
// "?Ghost.G1.Sales." becomes "G1.Sales.". A "?" with no dot after it breaks the precondition and
// is asserted.
std::string StripPathMarkers(std::string text) {
  for (;;) {
    const auto marker = text.find('?');
    if (marker == std::string::npos) return text;
    const auto dpos = text.find('.', marker);
    LU_ASSERT_REPORT(dpos != std::string::npos, "dpos != s.npos", __LINE__, text);
    text.erase(marker, dpos - marker + 1);
  }
}

// Each stage reads what the one before it filled in: branches first, then the leaves of each
// branch, then the base attributes of each leaf. Only then can the folder map be derived. Choices
// that came with the request are kept, since detection runs only where a map is still empty.
void PathMapping::Resolve(const TRequestParameters& params) {
  ResetOverrides(RequestParameter(params, "overridemapping"));
  CheckOverrides();
  if (UnionBranchPathIdMap.empty()) DetectUnionBranches();
  LU_ASSERT_REPORT(!UnionBranchPathIdMap.empty() || FromTableInfo.size() == 0,
                   "!UnionBranchPathIdMap.empty() || FromTableInfo.empty()", __LINE__, "");
  for (auto& [branch, info] : UnionBranchPathIdMap) {
    LU_ASSERT_REPORT(info.TargetBranchIdx != idxNeedAutoDetect, "info.TargetBranchIdx != idxNeedAutoDetect", __LINE__,
                     "");
    // A branch without a target has no leaves to compare with. It is passed over here and refused
    // later, in BuildAutoPathMap.
    if (info.TargetBranchIdx == idxNoTarget) continue;
    if (info.TargetBranchIdx != idxRemoved && info.LeafPathIdxMap.empty()) {
      DetectLeafPaths(branch, info);
      LU_ASSERT_REPORT(!info.LeafPathIdxMap.empty(), "!info.LeafPathIdxMap.empty()", __LINE__, "");
    }
    for (auto& [key, leaf] : info.LeafPathIdxMap) {
      LU_ASSERT_REPORT(leaf.PathIdx != idxNeedAutoDetect, "leafinfo.PathIdx != idxNeedAutoDetect", __LINE__, key);
      if (leaf.PathIdx != idxNoTarget && leaf.BaseAttrMap.empty()) DetectBaseAttributes(key, leaf);
    }
  }
  // Ghost numbers are handed out after the automatic folders are settled, because the search for a
  // free number looks through the override maps. The final map comes last, when no automatic
  // marker is left to resolve.
  ApplyAutoPathMap(BuildAutoPathMap());
  AssignAutoGhostFolders();
  FinalMap = BuildFinalMap();
  ValidateFinalMap();
  // The exception text is empty because the details are in Errors.
  if (!Errors.empty()) throw TableMapException("");
}

// Clearing first keeps choices of an earlier request from mixing with the new ones. With an empty
// text the maps stay empty, and Resolve detects everything itself.
void PathMapping::ResetOverrides(const std::string& overrides) {
  UnionBranchPathIdMap.clear();
  OverridePathMap.clear();
  OverrideAttrMap.clear();
  if (!overrides.empty()) LoadEditorJson(overrides, lseLoadFrontEndJson);
}

// The editor's indexes and keys index the mapping's vectors and tables: one that names nothing here
// (a stale or crafted reply) is refused before any of them is used. A stale folder key or attribute
// entry indexes nothing and stays; only a fresh ghost folder needs the source attribute's name.
void PathMapping::CheckOverrides() const {
  for (const auto& [branch, info] : UnionBranchPathIdMap) {
    if (!IsIndexOf(FromTableInfo, branch) || !FromTableInfo.Entry(branch).isUnionBranch())
      throw TableMapException("Invalid source branch: " + std::to_string(branch));
    const int32_t target = info.TargetBranchIdx;
    // These three values are markers and not positions, so they must be let through before the
    // range check.
    const bool special = target == idxNeedAutoDetect || target == idxRemoved || target == idxNoTarget;
    if (!special && (!IsIndexOf(ToTableInfo, target) || !ToTableInfo.Entry(target).isUnionBranch()))
      throw TableMapException(MissingBranchTarget);
    for (const auto& [key, leaf] : info.LeafPathIdxMap) {
      const int32_t index = leaf.PathIdx;
      if (index == idxNeedAutoDetect || index == idxNoTarget) continue;
      // An entry with a left child is a join node and not a table, so only entries whose
      // LeftOffset is 0 can be the target of a leaf.
      if (!IsIndexOf(ToTableInfo, index) || ToTableInfo.Entry(index).LeftOffset != 0)
        throw TableMapException("Invalid target leaf: " + std::to_string(index));
    }
  }
  for (const auto& [uid, value] : OverrideAttrMap) {
    // AssignAutoGhostFolders builds the new name from this attribute and asserts that it exists,
    // so an unknown UID has to be turned away here.
    if (value == "?Ghost.?Auto." && From->FindAttributeByUID(uid, loSearchCurrentTableOnly) == nullptr)
      throw TableMapException("Unknown source attribute: " + uid.ToString());
  }
}

void PathMapping::DetectUnionBranches() {
  LU_ASSERT_REPORT(UnionBranchPathIdMap.empty(), "UnionBranchPathIdMap.empty()", __LINE__, "");
  if (FromTableInfo.size() == 0) return;
  // Without a union on either side there is just one branch, the root entry, and it maps to the
  // other root without any comparison.
  if (!FromTableInfo.Entry(0).isUnion && !ToTableInfo.Entry(0).isUnion) {
    UnionBranchPathIdMap[0].TargetBranchIdx = 0;
    return;
  }
  // A multimap keeps branches of equal shape apart. Each match is erased once used, so two
  // identical source branches take two different targets.
  std::multimap<uint64_t, int32_t> targets;
  for (const TTableLookupPathEntry& entry : ToTableInfo.Entries) {
    if (entry.isUnionBranch()) targets.emplace(BranchHash(entry), entry.Index());
  }
  for (const TTableLookupPathEntry& entry : FromTableInfo.Entries) {
    if (!entry.isUnionBranch()) continue;
    UnionBranchInfo& info = UnionBranchPathIdMap[entry.Index()];
    const auto match = targets.find(BranchHash(entry));
    if (match != targets.end()) {
      info.TargetBranchIdx = match->second;
      targets.erase(match);
    }
  }
  for (auto& [branch, info] : UnionBranchPathIdMap) {
    // With three source branches and two targets that both found a match, nothing is left over and
    // the third source counts as removed. If a target is still unmatched, the pairing is
    // ambiguous, so the source gets idxNoTarget and the user is asked to choose.
    if (info.TargetBranchIdx == idxNeedAutoDetect) info.TargetBranchIdx = targets.empty() ? idxRemoved : idxNoTarget;
  }
}

void PathMapping::DetectLeafPaths(int32_t branch, UnionBranchInfo& info) {
  LU_ASSERT_REPORT(info.PossibleTargetIdxList.empty(), "branch.PossibleTargetIdxList.empty()", __LINE__, "");
  LU_ASSERT_REPORT(info.LeafPathIdxMap.empty(), "branch.LeafPathIdxMap.empty()", __LINE__, "");
  const std::vector<const TTableLookupPathEntry*> sources = FromTableInfo.Entry(branch).Leaves();
  // Every source leaf gets its record before any matching, so that the map also lists leaves that
  // end without a target.
  for (const TTableLookupPathEntry* leaf : sources) info.LeafPathIdxMap[leaf->PathId.ToString()];
  std::multimap<std::string, int32_t> candidates;
  for (const TTableLookupPathEntry* leaf : ToTableInfo.Entry(info.TargetBranchIdx).Leaves()) {
    info.PossibleTargetIdxList.push_back(leaf->Index());
    candidates.emplace(LeafMatchKey(*leaf), leaf->Index());
  }
  for (const TTableLookupPathEntry* leaf : sources) {
    LeafInfo& record = info.LeafPathIdxMap[leaf->PathId.ToString()];
    const auto [first, last] = candidates.equal_range(LeafMatchKey(*leaf));
    // Only a key with exactly one remaining candidate is accepted. If the target holds the same
    // table twice under the same path, neither is guessed and the leaf gets idxNoTarget. A used
    // candidate is erased, so a second source leaf cannot take it.
    if (first != last && std::next(first) == last) {
      record.PathIdx = first->second;
      candidates.erase(first);
    } else {
      record.PathIdx = idxNoTarget;
    }
  }
  // One leaf on each side leaves no doubt, so they are paired even when table or path differ, as
  // when a table is exchanged for another. This overrides an idxNoTarget set by the loop above.
  if (info.LeafPathIdxMap.size() == 1 && info.PossibleTargetIdxList.size() == 1)
    info.LeafPathIdxMap.begin()->second.PathIdx = info.PossibleTargetIdxList.front();
}

void PathMapping::DetectBaseAttributes(const std::string& leafKey, LeafInfo& info) {
  LU_ASSERT_REPORT(info.BaseAttrMap.empty(), "info.BaseAttrMap.empty()", __LINE__, leafKey);
  // A ghost leaf has no source table, so its attribute map stays empty; BuildAutoPathMap asserts
  // this.
  if (leafKey.starts_with("?Ghost.")) return;
  TUID pathId;
  static_cast<void>(TUID::TryFromString(leafKey, pathId));
  const TTableLookupPathEntry* source = FromTableInfo.FindByPathId(pathId);
  if (source == nullptr) throw lu::exception("Object is nullptr");
  TMultiDataSet& dataSet = FApplication->MultiDataSet();
  if (const TTable* table = dataSet.Tables.Find(source->TableName.UID)) {
    for (const TTableItem* item : table->GetAttributes()) {
      // The lookup by UID creates an empty value, which marks the attribute as still to be
      // matched. Temporary and non-public attributes are left out.
      if (item->TempAttributeFor == taNone && item->Availability() == aaPublic) info.BaseAttrMap[item->UID()];
    }
  }
  LU_ASSERT_REPORT(info.PathIdx >= 0, "info.PathIdx >= 0", __LINE__, leafKey);
  const TTable* target = dataSet.Tables.Find(ToTableInfo.Entry(info.PathIdx).TableName.UID);
  for (auto& [uid, value] : info.BaseAttrMap) {
    if (!value.empty()) continue;
    const TTableItem* original = dataSet.GetAttributeByUIDNoCreate(uid);
    const TTableItem* found = target != nullptr && original != nullptr
                                  ? target->FindAttribute(afUser, original->Name(), loSearchCurrentTableOnly)
                                  : nullptr;
    // "-1" records that the target table has no visible attribute of the same name. It is a value
    // and not an empty text, so the attribute no longer counts as open.
    value = found != nullptr && found->Availability() != aaHidden ? found->UID().ToString() : "-1";
  }
}

// Works in three steps. Each mapped base attribute is followed to its target attribute, whose UID
// is collected under the source's folder. In a join edit, the target attributes that remain are
// then added to the join. Last, one target folder is chosen per source folder, or "-1" if none
// fits.
std::map<std::string, std::string> PathMapping::BuildAutoPathMap() {
  std::map<std::string, std::string> result;
  std::map<std::string, std::set<TUID>> targetsByFolder;
  std::set<int32_t> usedLeaves;
  // Pairs of target path and base attribute already dealt with. They stop a target from being
  // created twice, and they tell the join edit below which attributes have no source.
  std::set<std::pair<TUID, TUID>> handled;
  // Read only: resolving changes nothing of the application.
  const auto* fromJoin = dynamic_cast<const TTableJoin*>(From);
  auto* toJoin = dynamic_cast<TTableJoin*>(To);
  const int32_t toCount = To->AttributeCount();
  // A join edit starts from a target join without attributes, because this method fills it.
  if (purpose == mpJoinEdit)
    LU_ASSERT_REPORT(toJoin && fromJoin && toCount == 0, "ToJoin && FromJoin && ToCount == 0", __LINE__, "");
  TMultiDataSet& dataSet = FApplication->MultiDataSet();

  for (auto& [branch, branchInfo] : UnionBranchPathIdMap) {
    LU_ASSERT_REPORT(branchInfo.TargetBranchIdx != idxNeedAutoDetect, "branchinfo.TargetBranchIdx != idxNeedAutoDetect",
                     __LINE__, "");
    if (branchInfo.TargetBranchIdx == idxRemoved) continue;
    if (branchInfo.TargetBranchIdx < 0) throw TableMapException(MissingBranchTarget);
    for (auto& [key, leaf] : branchInfo.LeafPathIdxMap) {
      if (leaf.PathIdx == idxNoTarget) {
        leaf.BaseAttrMap.clear();
        continue;
      }
      LU_ASSERT_REPORT(leaf.PathIdx >= 0, "false", __LINE__, key);
      const int32_t p = leaf.PathIdx;
      // Two source leaves on one target leaf would compete for the same attributes, so the second
      // one is refused.
      if (!usedLeaves.insert(p).second) throw TableMapException("A duplicate leaf mapping was detected.");
      TUID sourcePath;
      static_cast<void>(TUID::TryFromString(key, sourcePath));
      if (purpose == mpJoinEdit) {
        const TTableLookupPathEntry* present = sourcePath.empty() ? nullptr : toJoin->Lookup().FindByPathId(sourcePath);
        if (present != nullptr) {
          LU_ASSERT_REPORT(present->Index() == p, "Info->Index() == leafinfo.PathIdx", __LINE__, key);
        } else {
          // The new leaf carries the old leaf's identity, so references through the old path stay valid.
          ToTableInfo.Entry(p).PathId = sourcePath;
          toJoin->Lookup().Entry(p).PathId = sourcePath;
        }
      }
      const TTableLookupPathEntry* sourceEntry = FromTableInfo.FindByPathId(sourcePath);
      for (auto& [base, value] : leaf.BaseAttrMap) {
        LU_ASSERT_REPORT(!key.starts_with("?Ghost."), "false", __LINE__, key);
        const TTableItem* original = lu::assert_not_null(dataSet.GetAttributeByUIDNoCreate(base));
        if (original->Availability() != aaPublic) continue;
        // Below a union, only basic attributes are followed; the others of a union join are
        // skipped.
        if (original->Category() != catBasic && fromJoin != nullptr && fromJoin->Lookup().size() > 0 &&
            fromJoin->Lookup().Entry(0).isUnion)
          continue;
        TTableItem* source = nullptr;
        // The tree root as path means that the source is a plain table, whose attributes are its
        // own. Any other path is looked up in the join by origin and path.
        if (sourcePath != TUID::TreeRootId()) {
          source = fromJoin != nullptr ? fromJoin->FindItemByOriginAndPath(base, sourcePath) : nullptr;
        } else {
          LU_ASSERT_REPORT(purpose == mpTableSwitch, "purpose == mpTableSwitch", __LINE__, "");
          source = From->FindAttributeByUID(base, loSearchCurrentTableOnly);
        }
        if (source == nullptr) {
          Log("Error: Orig attribute missing during join edit.");
          continue;
        }
        std::string description = source->JoinPathDescription();
        if (sourceEntry != nullptr) {
          // The leading table path is exchanged for that of the new leaf: with "Old." replaced by
          // "New.", "Old.X" becomes "New.X". The result only serves to name attributes created in
          // a join edit.
          const std::string prefix = sourceEntry->TablePath();
          if (description.starts_with(prefix))
            description = ToTableInfo.Entry(p).TablePath() + description.substr(prefix.size());
        }
        const std::string newName = description + std::string(source->ShortName());
        const std::string folder = FolderOf(source->Name());
        LU_ASSERT_REPORT(!value.starts_with("?Ghost."), "false", __LINE__, value);
        // No target for this attribute, so the folder gets that value for now. If another
        // attribute of the same folder does have a target, the last loop overwrites the entry.
        if (value.empty() || value.starts_with("-")) {
          result["?Path." + folder] = value;
          continue;
        }
        const TUID targetBase = TUID::FromString(value);
        const TUID targetPath = ToTableInfo.Entry(p).PathId;
        // When two source attributes point to the same target, only the first one counts towards a
        // folder.
        if (handled.contains({targetPath, targetBase})) continue;
        TTableItem* target = nullptr;
        if (targetPath != TUID::TreeRootId()) {
          // A table switch only looks up what the target already has, while a join edit creates
          // the attribute.
          if (purpose == mpTableSwitch) {
            target = toJoin != nullptr ? toJoin->FindItemByOriginAndPath(targetBase, targetPath) : nullptr;
          } else {
            target = toJoin->AddAttributeForJoinEdit(targetBase, targetPath, newName);
          }
        } else {
          LU_ASSERT_REPORT(purpose == mpTableSwitch, "purpose == mpTableSwitch", __LINE__, "");
          target = To->FindAttributeByUID(targetBase, loSearchCurrentTableOnly);
        }
        handled.insert({targetPath, targetBase});
        if (target != nullptr) targetsByFolder["?Path." + folder].insert(target->UID());
      }
    }
  }

  if (purpose == mpJoinEdit) {
    // New leaves and target attributes without a source become join attributes of the edited table.
    for (const TTableLookupPathEntry& leaf : ToTableInfo.Entries) {
      if (leaf.LeftOffset != 0) continue;
      TTable* table = dataSet.Tables.Find(leaf.TableName.UID);
      if (table == nullptr) continue;
      for (TTableItem* attribute : table->GetAttributes()) {
        if (attribute->Availability() != aaPublic || handled.contains({leaf.PathId, attribute->UID()})) continue;
        toJoin->UpdateAddAttribute(attribute, leaf.PathId, TTableJoin::aaAddNewFromBase, TUID());
      }
    }
  }

  for (const auto& [folderKey, uids] : targetsByFolder) {
    std::vector<TTableItem*> attributes;
    std::set<std::string> candidates;
    for (const TUID& uid : uids) {
      TTableItem* attribute = OwnAttributeByUID(*To, uid);
      if (attribute == nullptr) continue;
      attributes.push_back(attribute);
      candidates.insert(FolderOf(attribute->ListName()));
    }
    std::erase_if(candidates, [&](const std::string& c) { return IsFolderCandidateRejected(*To, c, attributes); });
    // Also reached when none of the collected UIDs belongs to the target, since no candidates were
    // gathered then.
    if (candidates.empty()) {
      result[folderKey] = "-1";
      continue;
    }
    // The set is sorted, and a candidate equal to the choice in dots and length does not displace
    // it, so the same input gives the same folder every time.
    std::string choice = *candidates.begin();
    for (const std::string& candidate : candidates) {
      const auto dots = [](const std::string& s) { return std::count(s.begin(), s.end(), '.'); };
      if (dots(candidate) < dots(choice) || candidate.size() < choice.size()) choice = candidate;
    }
    result[folderKey] = "?Path." + choice;
  }

  // A table switch must leave the target as it was; a changed count would show that an attribute
  // was added on the way.
  if (purpose == mpTableSwitch)
    LU_ASSERT_REPORT(toCount == To->AttributeCount(), "ToCount == ToTable->size()", __LINE__, "");
  return result;
}

// Source folders without a choice are first entered as automatic, then every automatic value is
// worked out anew, including those the editor sent back. Values without the "?Auto." prefix are
// the designer's own and stay untouched. A suggestion "?Path.Sales." is stored as
// "?Auto.?Path.Sales.", and a folder without a suggestion gets "?Auto.-9".
void PathMapping::ApplyAutoPathMap(const std::map<std::string, std::string>& autoMap) {
  for (const std::string& key : SourcePathSet) {
    if (!OverridePathMap.contains(key)) OverridePathMap[key] = "?Auto.-9";
  }
  for (auto& [key, value] : OverridePathMap) {
    if (!value.starts_with("?Auto.")) continue;
    if (key.starts_with("?Ghost.")) {
      // Ghost folders map to themselves.
      value = "?Auto." + key;
    } else if (const auto found = autoMap.find(key); found != autoMap.end()) {
      value = "?Auto." + found->second;
    } else {
      value = "?Auto.-9";
    }
  }
}

void PathMapping::AssignAutoGhostFolders() {
  FindFreeGhostFolderNumber next(*this);
  for (auto& [key, value] : OverridePathMap) {
    // With number 0 free, the key "?Path.Sales." gets "?Ghost.G0.Sales.". Storing it at once is
    // what makes the next search pass over 0.
    if (value == "?Ghost.?Auto.") value = "?Ghost.G" + std::to_string(next()) + "." + StripPathMarkers(key);
  }
  for (auto& [uid, value] : OverrideAttrMap) {
    if (value != "?Ghost.?Auto.") continue;
    const TTableItem* attribute = lu::assert_not_null(From->FindAttributeByUID(uid, loSearchCurrentTableOnly));
    // Here the full attribute name follows the number, so "Sales.Total" becomes
    // "?Ghost.G1.Sales.Total" when 0 is already in use.
    value = "?Ghost.G" + std::to_string(next()) + "." + StripPathMarkers(attribute->Name());
  }
}

}  // namespace DudizezAzevoz
