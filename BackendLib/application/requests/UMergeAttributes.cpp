// The designer's merge of attributes that mean the same thing: the checks of the selection, the
// choices offered, and the merge that re-points every reference to the survivor, following the join
// and union tables over the merged attributes.

#include "application/document/UApplication.h"

#include "StringConvert.h"
#include "UAssert.h"
#include "application/document/USerializationVisitors.h"
#include "controls/UControlSelector.h"
#include "core/UCore.h"
#include "core/UCoreGit.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "service/UGit.h"
#include "storage/document/UBXMLContainer.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <git2.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

namespace {

bool Contains(const std::vector<TUID>& list, const TUID& uid) {
  return std::find(list.begin(), list.end(), uid) != list.end();
}

// Throws rather than returning null, so callers may use the result unchecked. They call it where
// the selection consists of unions only, which makes a failed cast a broken invariant and not a
// user error.
TAttributeUnion* AsUnion(TTableItem* item) {
  auto* result = dynamic_cast<TAttributeUnion*>(item);
  if (result == nullptr) throw lu::exception("Cast failed");
  return result;
}

// The selection after its checks, with the lists the two calls read.
struct TMergeSelection {
  // Pointers in selection order. MergeAttributes shrinks this list as it merges, because an
  // entry's object is gone once it has been merged away.
  std::vector<TTableItem*> Attributes;
  // The attribute whose UID and name live on. ChoiceValues holds those whose definition may live
  // on, and the two choices can name different attributes.
  std::vector<TUID> ChoiceNames;
  std::vector<TUID> ChoiceValues;
  // Joins, and from the fourth check on also the unions unless every attribute is one.
  std::vector<TUID> Joins;
  // Non-empty after the checks only if the whole selection consists of unions, so both calls use
  // it as the switch for the union merge.
  std::vector<TUID> Unions;
  std::vector<TUID> Globals;
  // The one non-global table in the selection, or the first attribute's table when all are global.
  // It stays null only for an empty selection, which is refused before anyone reads it.
  TTable* MergeTable = nullptr;
};

// The checks shared by both calls, in their order; each refusal is a runtime error and changes nothing.
TMergeSelection CheckSelection(const TApplication& application, const std::vector<TSmallGroupedListItem>& items) {
  TMergeSelection s;
  for (const TSmallGroupedListItem& listItem : items) {
    TTableItem* attribute = application.GetTableItemOfListItem(listItem);
    if (attribute == nullptr) throw lu::exception("Selected item is not an attribute.");
    if (!s.Attributes.empty()) {
      const TTableItem* first = s.Attributes.front();
      // Comparing with the first attribute is enough: if each one equals the first, they all equal
      // one another.
      if (attribute->Availability() != first->Availability())
        throw lu::exception("Visibilities of all selected attributes should be the same");
      if (attribute->Category() != first->Category())
        throw lu::exception("Table item types of all selected attributes should be the same");
    }
    s.Attributes.push_back(attribute);
  }
  // An empty selection is refused by the last check.
  if (s.Attributes.size() == 1)
    throw lu::exception("No merge target specified, select multiple attributes to merge them.");

  std::vector<TUID> all;
  for (TTableItem* attribute : s.Attributes) {
    const TUID uid = attribute->UID();
    all.push_back(uid);
    s.ChoiceNames.push_back(uid);
    // A ghost may lend its UID and name to the survivor but has no definition to offer, so it is
    // missing from this list only.
    if (dynamic_cast<const TTableItemGhost*>(attribute) == nullptr) s.ChoiceValues.push_back(uid);
    if (dynamic_cast<const TTableItemJoin*>(attribute) != nullptr) s.Joins.push_back(uid);
    if (dynamic_cast<const TAttributeUnion*>(attribute) != nullptr) s.Unions.push_back(uid);
    TTable* table = attribute->Table();
    if (table->IsGlobal()) {
      s.Globals.push_back(uid);
      // A global attribute doesn't settle the merge table, so globals can be selected together
      // with the attributes of one ordinary table. A second ordinary table is refused below.
      continue;
    }
    if (s.MergeTable != nullptr && s.MergeTable != table) throw lu::exception("Merge on multiple tables not possible.");
    s.MergeTable = table;
  }
  if (s.MergeTable == nullptr && !s.Attributes.empty()) s.MergeTable = s.Attributes.front()->Table();

  // Both lists were filled by the same loop in the same order, so they are equal exactly when each
  // attribute is a union. An empty selection passes here too, but its ChoiceNames stays empty and
  // the last check refuses it.
  if (all == s.Unions) {
    // Unions pool their sources: no attribute's definition is chosen.
    s.ChoiceValues = {TUID()};
  } else {
    // From here a union counts as a join. One join item and one union give two entries and are
    // refused below, while one union among plain attributes gives a single entry and goes on.
    s.Joins.insert(s.Joins.end(), s.Unions.begin(), s.Unions.end());
    s.Unions.clear();
  }

  if (!s.Globals.empty()) {
    if (!s.Joins.empty()) throw lu::exception("Merge global with join/union attributes not possible.");
    // When tables differ, the merge step demands that the receiving attribute is global, so only
    // globals are offered, both as name and as value.
    s.ChoiceNames = s.Globals;
    s.ChoiceValues = s.Globals;
  } else if (!s.Joins.empty()) {
    if (s.Joins.size() > 1)
      throw lu::exception(
          "Merge on multiple join/union attributes not possible, it is possible that these attributes may be merged "
          "in their common original table.");
    // The single join or union item has to supply the definition, whereas the name may still come
    // from any selected attribute. If it resolves to a ghost, ChoiceValues stays empty and the
    // last check refuses the selection.
    const TUID only = s.Joins.front();
    s.ChoiceValues.clear();
    if (dynamic_cast<const TTableItemGhost*>(application.MultiDataSet().GetAttributeByUIDNoCreate(only)) == nullptr)
      s.ChoiceValues.push_back(only);
  }

  if (!s.Unions.empty()) {
    std::set<TUID> paths;
    for (TTableItem* attribute : s.Attributes) {
      for (const TOriginalAttribute& source : AsUnion(attribute)->FOriginalAttributes) {
        // A path may occur once over all the selected unions together. With sources on p1 and p2
        // in one union and p2 in the next, the second p2 fails to insert and the merge is refused.
        if (!paths.insert(source.Path.UID).second)
          throw lu::exception("Merging union attributes with overlap impossible.");
      }
    }
  }

  if (s.ChoiceNames.empty() || s.ChoiceValues.empty()) throw lu::exception("Internal error: no choice.");
  return s;
}

// The merge step: from goes, and whatever referred to it refers to into. It recurses through the join
// and union tables over from's table, so that their items derived from from follow into's.
class TMergeAttributeInto {
 public:
  explicit TMergeAttributeInto(TApplication& application) : FApplication(application) {}

  // Works in a fixed order: dependent join tables first, while from still exists to be matched,
  // then the stored references, then the removal. Afterwards the from pointer is dangling, so
  // callers must drop it. Across tables, into has to be in a global table.
  void operator()(TTableItem* into, TTableItem* from) {
    TTableItem* A0 = into;
    const bool crossTable = into->Table() != from->Table();
    if (crossTable) LU_ASSERT_MSG(A0->Table()->IsGlobal(), "A0->Table()->IsGlobal()");
    TMultiDataSet& dataSet = FApplication.MultiDataSet();
    for (TTable* table : dataSet.GetTables()) {
      auto* join = dynamic_cast<TTableJoin*>(table);
      if (join == nullptr || !join->UsesTable(from->Table())) continue;
      // By UID: a recursive merge may take items out of this table meanwhile.
      std::vector<TUID> uids;
      for (const TTableItem* item : join->GetAttributes()) uids.push_back(item->UID());
      for (const TUID& uid : uids) {
        // Null means that a merge made for an earlier item in this list has already removed this
        // one.
        TTableItem* item = join->FindAttributeByUID(uid, loSearchCurrentTableOnly);
        if (item == nullptr) continue;
        if (auto* unionItem = dynamic_cast<TAttributeUnion*>(item)) {
          FollowUnion(*join, unionItem, into, from, crossTable);
        } else if (auto* joinItem = dynamic_cast<TTableItemJoin*>(item)) {
          if (joinItem->OriginalAttribute.Attribute.UID == from->UID())
            FollowJoinItem(*join, joinItem, into, crossTable);
        }
      }
    }

    TTable* table = from->Table();
    const TUID fromUID = from->UID();
    // Taken out before the replacement, so that no tree node of from is left to be rewritten to
    // into's UID.
    table->AttributeTree.RemoveNode(fromUID);
    ReplaceUIDs(FApplication, MakeISerialize(FApplication), {{fromUID, into->UID()}}, {roSkipVirtualAttributes});
    LU_ASSERT_REPORT(!StoredReferenceTo(fromUID), "!TUsesList(this).AttrIsUsed(A1->UID())", __LINE__,
                     "!TUsesList(this).AttrIsUsed(A1->UID())");
    // Derived join items and split-off unions that still name from go with it.
    table->RemoveAttribute(from, adRemoveAndDescendents, catUnknown);
  }

 private:
  // Whether anything the application stores still refers to the item, apart from the item itself and
  // the join and union items derived from it: those go with it. The uses index would count them as
  // users, so the check reads the references that the replacement visits.
  bool StoredReferenceTo(const TUID& uid) {
    // Scans with the same options as the replacement, so both cover the same references. Only
    // attribute and base references to the UID count.
    bool found = false;
    const auto onUse = [&](const TUID& used, std::string&, TListUsedType kind, const std::string&,
                           TLoadSaveContext* context) {
      if (used != uid || (kind != ltAttribute && kind != ltBaseref)) return;
      TUID user;
      // The last entry of the path is the innermost object holding the reference. If that is the
      // item itself, the use is ignored; without a path, user keeps its default value and the
      // reference counts as a use from outside.
      if (context != nullptr && !context->ObjectPath.empty()) TUID::TryFromString(context->ObjectPath.back().second, user);
      if (user != uid) found = true;
    };
    ScanSerializedObjectWithCallback(FApplication, MakeISerialize(FApplication), onUse, {roSkipVirtualAttributes}, {});
    return found;
  }

  // Takes from out of a union's sources. While other sources remain, the union simply lives on
  // without it; once the last is gone, the union becomes a ghost and is merged into its
  // replacement if there is exactly one.
  void FollowUnion(TTableJoin& join, TAttributeUnion* unionItem, TTableItem* into, TTableItem* from, bool crossTable) {
    std::vector<TTableItem*> replacements;
    bool hasSource = false;
    for (const TOriginalAttribute& source : unionItem->FOriginalAttributes) {
      if (source.Attribute.UID != from->UID()) continue;
      hasSource = true;
      // Across tables there is no counterpart to look up path by path: into itself becomes the
      // sole replacement below.
      if (crossTable) continue;
      TTableItem* match = join.FindItemByOriginAndPath(into->UID(), source.Path.UID);
      // Two sources can lead to the same item. Keeping it once matters because the test below asks
      // for exactly one replacement: p1 and p2 both giving item U allow the merge, while U and V
      // leave a ghost.
      if (match != nullptr && std::find(replacements.begin(), replacements.end(), match) == replacements.end())
        replacements.push_back(match);
    }
    if (!hasSource) return;
    if (crossTable) replacements = {into};
    // Only after the loop, which walks the list of sources that this call changes.
    unionItem->SplitOffAttribute(from->UID());
    if (!unionItem->FOriginalAttributes.empty()) return;
    // Copied because the union object is not used after its removal; the ghost left in its place
    // is found again by this UID.
    const TUID uid = unionItem->UID();
    join.RemoveAttribute(unionItem, adLeaveGhost, catUnknown);
    TTableItem* ghost = lu::assert_not_null(join.FindAttributeByUID(uid, loSearchCurrentTableOnly));
    // Recursion re-points whatever referred to the union, including items in joins built on this
    // join. With no replacement, or with several, there is no single target, so the ghost stays
    // and keeps the old UID.
    if (replacements.size() == 1) {
      (*this)(replacements.front(), ghost);
    } else {
      Log("Warning: Unable to recursively merge union attribute, left ghost: " + join.Name() + "." + ghost->Name() +
          ".");
    }
  }

  // Puts a ghost under the join item's UID and merges that ghost into the counterpart of into. The
  // join item itself goes later, when from is removed with its descendants.
  void FollowJoinItem(TTableJoin& join, TTableItemJoin* joinItem, TTableItem* into, bool crossTable) {
    // Looked up first, while the join item still has its own UID.
    TTableItem* target = crossTable ? into : joinItem->MatchItemInTable(into, 0);
    auto made = std::make_unique<TTableItemGhost>(&join, joinItem, catUnknown);
    made->SetUID(TUID::CreateUnique());
    TTableItem* ghost = join.AddAttributeWithNode(std::move(made), false, true, TUID::TreeRootId(), 0);
    // If the item is J and the ghost was made as N, the ghost is now J and the item N. References
    // to J thus reach the ghost, and merging it into target T rewrites them from J to T.
    join.SwapUIDs(joinItem->UID(), ghost->UID(), true);
    if (target != nullptr) {
      (*this)(target, ghost);
    } else {
      Log("Warning: Unable to recursively merge join table items, left ghost: " + join.Name() + "." + ghost->Name() +
          ".");
    }
  }

  TApplication& FApplication;
};

// Takes the list by value, so sorting leaves the caller's selection order alone. It compares
// objects, not UIDs: a, b, a sorts the two a's next to each other.
bool HasRepeatedAttribute(std::vector<TTableItem*> attributes) {
  std::sort(attributes.begin(), attributes.end());
  return std::adjacent_find(attributes.begin(), attributes.end()) != attributes.end();
}

// The commit the workspace's branch points at; none for a workspace never committed.
bool WorkspaceHead(const GitRepository& repository, const std::string& workspace, git_oid& head) {
  GitReference branch;
  {
    GitResult found = branch.lookup(repository, "refs/heads/" + workspace);
    if (found.ignore(GIT_ENOTFOUND)) return false;
  }
  // Null for a symbolic reference, which has no commit of its own and is treated like a missing
  // branch.
  const git_oid* target = git_reference_target(branch.ptr());
  if (target == nullptr) return false;
  // Copied out, because the pointer belongs to the reference, which ends with this function.
  head = *target;
  return true;
}

}  // namespace

// Loads the application as of the workspace branch's last commit into a separate object, leaving
// this one untouched. Null means there is nothing to compare with: not in workspace mode, no
// commit yet, or no stream for the application at that commit.
std::unique_ptr<TApplication> TApplication::LoadCommittedVersion() {
  if (FCore == nullptr || FCore->ConfigurationMode() != cmWorkspace) return nullptr;
  GitRepository repository;
  OpenWorkspaceRepository(FCore->CoreGit(), repository, "", 0);
  git_oid head;
  if (!WorkspaceHead(repository, FCore->Workspace(), head)) return nullptr;
  std::string path(GitPathPrefix);
  path += "commit/";
  path += GitOidToString(head);
  path += "/";
  path += ApplicationPath;
  const std::unique_ptr<TStream> stream = OpenPathStream(path, false);
  if (!stream) return nullptr;
  const TBXMLDocumentPtr document = ReadBXMLContainer(*stream, "");
  auto committed = std::make_unique<TApplication>(FCore);
  TLoadSave ToFrom(lseLoadXML, TVersionSet(), TVersionSet());
  // The version sets start empty, so the document's own versions have to be taken over before its
  // content is read.
  ToFrom.FromVersionInfo(*document);
  committed->tofromXML(ToFrom, document->DocumentElement());
  committed->Opened = true;
  return committed;
}

// Serves two calls. Without confirmation it changes nothing and replies with the choices; with
// confirmation it merges. Both run the checks anew, so a selection that has become invalid in
// between is refused.
std::string TApplication::MergeAttributes(std::vector<TSmallGroupedListItem> selection,
                                          const TRequestParameters& params, TRequestUpdateSet& updates) {
  TMergeSelection s = CheckSelection(*this, selection);
  bool confirmed = false;
  // A missing or unreadable value counts as unconfirmed, which leads to the harmless reply with
  // the choices.
  if (!TryStrToBool(RequestParameter(params, "HasConfirmation"), confirmed)) confirmed = false;

  if (!confirmed) {
    std::vector<TUID> upstream;
    // Without a committed version the list stays empty, and the client is told that no attribute
    // exists upstream.
    if (const std::unique_ptr<TApplication> committed = LoadCommittedVersion()) {
      for (const TUID& uid : s.ChoiceNames)
        if (committed->MultiDataSet().GetAttributeByUIDNoCreate(uid) != nullptr) upstream.push_back(uid);
    }
    TJSONObject reply;
    reply.Add("ChoiceNames", s.ChoiceNames);
    reply.Add("ChoiceValues", s.ChoiceValues);
    reply.Add("Table", s.MergeTable->UID());
    reply.Add("ExistsInUpstream", upstream);
    return reply.GetJSON();
  }

  updates.Include(ruSettings);
  TUID ChoiceName, ChoiceValue;
  if (!TUID::TryFromString(RequestParameter(params, "ChoiceName"), ChoiceName) ||
      !TUID::TryFromString(RequestParameter(params, "ChoiceValue"), ChoiceValue))
    throw lu::exception("Invalid UID.");
  // Compared with the lists just computed, not with those sent earlier, so a choice that is no
  // longer on offer is refused. For a union selection outside global tables, the only accepted
  // ChoiceValue is the default UID.
  if (!Contains(s.ChoiceNames, ChoiceName) || !Contains(s.ChoiceValues, ChoiceValue))
    throw lu::exception("Internal error.");

  std::vector<TTableItem*>& Attributes = s.Attributes;
  // Merging an attribute away destroys it; a second mention would then be followed into freed memory.
  // The fold below meets such a selection as reaching its last attribute, so it is refused by that
  // invariant, before anything changes.
  LU_ASSERT_REPORT(!HasRepeatedAttribute(Attributes), "A != Attributes.back()", __LINE__, "infinite loop");

  TMergeAttributeInto MergeAttributeInto(*this);
  if (!s.Unions.empty()) {
    TTableItem* found = MultiDataSet().GetAttributeByUID(ChoiceName);
    LU_ASSERT_MSG(found != nullptr &&
                      (found->Table() == Attributes.front()->Table() || ChoiceName == TUID::BrokenReference()),
                  "MR->Table() == Attributes[0]->Table()");
    TAttributeUnion* MR = AsUnion(found);
    for (TTableItem* A : Attributes) {
      LU_ASSERT_MSG(MR->Table() == A->Table(), "MR->Table() == A->Table()");
      // The survivor is in the selection too; without this skip its own sources would be cleared.
      if (A == MR) continue;
      TAttributeUnion* merged = AsUnion(A);
      // The sources move before the references do. With p1 in MR and p2, p3 in A, MR ends with p1,
      // p2, p3 and A is empty when it is merged away.
      const std::vector<TOriginalAttribute> sources = merged->FOriginalAttributes;
      MR->FOriginalAttributes.insert(MR->FOriginalAttributes.end(), sources.begin(), sources.end());
      merged->FOriginalAttributes.clear();
      MergeAttributeInto(MR, merged);
    }
    MR->DeInitialize("union attributes merged");
    return "{}";
  }

  // Folds the selection down to two, keeping the chosen ones. For a, b, c, d with name b and value
  // d, a goes into b, then c goes into b, and b, d remain.
  while (Attributes.size() > 2) {
    auto found = Attributes.end();
    for (auto it = Attributes.begin(); it != Attributes.end(); ++it) {
      TTableItem* A = *it;
      if (A->UID() != ChoiceValue && A->UID() != ChoiceName) {
        found = it;
        break;
      }
      LU_ASSERT_MSG(A != Attributes.back(), "infinite loop");
    }
    TTableItem* A = *found;
    MergeAttributeInto(A == Attributes[0] ? Attributes[1] : Attributes[0], A);
    // Erased by position, since the object behind the pointer no longer exists.
    Attributes.erase(found);
  }
  LU_ASSERT_MSG(Attributes.size() == 2, "Attributes.size() == 2");

  TTableItem* A0 = Attributes[0];
  TTableItem* A1 = Attributes[1];
  if (ChoiceValue != ChoiceName) {
    // The survivor needs the UID of one and the definition of the other. With A0 as n, A1 as v,
    // name n and value v, the swap makes A1 the holder of n, so A1 survives with its own
    // definition.
    s.MergeTable->SwapUIDs(A0->UID(), A1->UID(), !s.Joins.empty());
    if (dynamic_cast<TTableItemJoin*>(A0) == nullptr && dynamic_cast<TTableItemJoin*>(A1) == nullptr) {
      // Both names are copied before the renames overwrite them. They have to follow the UIDs, so
      // that the survivor also carries the name of the attribute chosen for it.
      const std::string name0 = A0->Name();
      const std::string name1 = A1->Name();
      // The middle rename frees the name that A0 takes last.
      s.MergeTable->MakeUniqueAttributeName(A0, name1);
      // A0 has already given up name0 in the first rename, so A1 can take it unchanged.
      s.MergeTable->MakeUniqueAttributeName(A1, name0);
      s.MergeTable->MakeUniqueAttributeName(A0, name1);
      const std::string display0 = A0->FDisplayName;
      A0->SetDisplayName(A1->FDisplayName);
      A1->SetDisplayName(display0);
    }
    // After the swap the survivor is the holder of ChoiceName, and the steps below look for it
    // through ChoiceValue.
    ChoiceValue = ChoiceName;
  }
  // The survivor goes first, as the merge keeps the first argument and destroys the second.
  if (A0->UID() != ChoiceValue) std::swap(Attributes[0], Attributes[1]);
  LU_ASSERT_MSG(Attributes[0]->UID() == ChoiceValue, "Attributes[0]->UID() == ChoiceValue");
  MergeAttributeInto(Attributes[0], Attributes[1]);
  for (TControlSelector* selector : MultiDataSet().GetAllControlSelectors()) selector->FixAllAttributes();
  return "{}";
}

}  // namespace DudizezAzevoz
