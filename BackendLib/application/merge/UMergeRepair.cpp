// The clean-up of a merged application: what one version deleted and the merge kept is removed again
// when nothing uses it, restored (with a warning) when something does; the designer trees lose nodes
// of objects that are gone; and every reference of the application is checked, and on request
// repaired from mine or theirs.

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "application/document/USerializationVisitors.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UUsesList.h"
#include "data/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "log/ULogging.h"
#include "lu/exception.h"
#include "merge/UMergeConflict.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "tableitems/UTableItem.h"
#include "tableitems/UTableItemGhost.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

constexpr TUID BrokenReference = TUID::BrokenReference();

// These ids stand for no stored object, so looking them up would report a broken reference where
// there is none.
bool IgnoredReference(const TUID& uid) {
  return uid.empty() || uid == TUID::UnconvertedOldId() || uid == TUID::UserTextId() || uid == BrokenReference;
}

// The item with the UID that belongs to the table; the broken reference belongs to every table.
TTableItem* ItemOfTable(TMultiDataSet& dataSet, const TTable& table, const TUID& uid) {
  if (uid == BrokenReference) return dataSet.GetAttributeByUID(uid);
  TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
  return item && item->Table() == &table ? item : nullptr;
}

// The table that a lookup path of the join reads; none for a path the join lacks or a table that is gone.
TTable* PathTable(const TTableJoin& join, const TUID& pathId) {
  if (pathId.empty()) return nullptr;
  const TTableLookupPathEntry* entry = join.GetPathInfo(pathId);
  if (!entry || !join.MultiDataSet) return nullptr;
  return join.MultiDataSet->GetTableByUID(entry->TableName.UID);
}

// The attributes an item serves: a join item's original, a union's branch originals.
std::set<TTableItem*> CollectSourceAttributes(TTableItem& item) {
  // A set, so an original that several branches of a union share counts once. An item that is
  // neither join nor union gives an empty set, which CanRemoveMergedItem takes as leave to go.
  std::set<TTableItem*> sources;
  TMultiDataSet* dataSet = item.Table() ? item.Table()->MultiDataSet : nullptr;
  if (!dataSet) return sources;
  if (const auto* join = dynamic_cast<const TTableItemJoin*>(&item)) {
    // A join item may have lost its original and then serves nothing, whereas a union branch
    // without its original is treated as an error.
    if (TTableItem* original = dataSet->GetAttributeByUIDNoCreate(join->OriginalAttribute.Attribute.UID))
      sources.insert(original);
  } else if (const auto* unionItem = dynamic_cast<const TAttributeUnion*>(&item)) {
    for (const TOriginalAttribute& branch : unionItem->FOriginalAttributes) {
      TTableItem* original = dataSet->GetAttributeByUIDNoCreate(branch.Attribute.UID);
      LU_ASSERT_MSG(original != nullptr, "Object is nullptr");
      sources.insert(original);
    }
  }
  return sources;
}

// An item may go when each public attribute it serves is served by another item of its table too.
bool CanRemoveMergedItem(TTableItem& item) {
  // Starts with the public originals and strikes out those that another item serves. If J serves
  // public A and K in the same table does too, A is struck and J may go; without K, A remains and
  // J has to stay. Originals that are not public do not hold an item back.
  std::set<TTableItem*> publicSources;
  for (TTableItem* source : CollectSourceAttributes(item))
    if (source->Availability() == aaPublic) publicSources.insert(source);
  if (publicSources.empty()) return true;
  for (TTableItem* other : item.Table()->GetAttributes()) {
    if (other == &item) continue;
    for (TTableItem* served : CollectSourceAttributes(*other)) publicSources.erase(served);
  }
  return publicSources.empty();
}

}  // namespace

// Finds a way to keep a used item that one version deleted, trying in turn: its join original, its
// union originals, the availability it had in base, and at last a ghost in its place. The first
// that applies ends the search. UIDs put in releasedUIDs no longer count as kept on delete; false
// means that no way applied.
bool TApplication::KeepUsedAttributesPublic(TTableItem* item, const Pointers<TApplication>& versions,
                                            std::set<TUID>& releasedUIDs) {
  TTable* table = item->Table();
  auto* join = dynamic_cast<TTableJoin*>(table);
  TMultiDataSet& dataSet = MultiDataSet();
  TApplication* base = versions.Base;
  const auto inBase = [&](const TUID& uid) -> TTableItem* {
    return base ? base->MultiDataSet().GetAttributeByUIDNoCreate(uid) : nullptr;
  };
  if (auto* joinItem = dynamic_cast<TTableItemJoin*>(item); joinItem && join) {
    const TUID original = joinItem->OriginalAttribute.Attribute.UID, path = joinItem->OriginalAttribute.Path.UID;
    // A path or table that is gone makes this step give up, and the item falls through to the
    // later ones.
    if (TTable* source = PathTable(*join, path)) {
      if (TTableItem* found = ItemOfTable(dataSet, *source, original)) {
        if (found->Availability() == aaPublic) {
          // The original is public already, so the item can stay as it is and hidden doubles of it
          // go. They are gathered first and removed after the walk over the attributes.
          std::vector<TTableItem*> twins;
          for (TTableItem* other : join->GetAttributes()) {
            auto* otherJoin = dynamic_cast<TTableItemJoin*>(other);
            // Both original and path must match: the same attribute reached by two lookup paths
            // makes two different items, not doubles.
            if (!otherJoin || otherJoin == joinItem || otherJoin->OriginalAttribute.Attribute.UID != original ||
                otherJoin->OriginalAttribute.Path.UID != path)
              continue;
            LU_ASSERT_MSG(otherJoin->Availability() == aaHidden, "J2->Availability() == aaHidden");
            twins.push_back(other);
          }
          for (TTableItem* twin : twins) join->RemoveAttribute(twin, adRemoveUnusedAttributeAndDescendents, catUnknown);
          return true;
        }
        // The item reads an original that is not public, so the original is opened up again and
        // both are released.
        found->SetAvailability(aaPublic);
        releasedUIDs.insert(found->UID());
        releasedUIDs.insert(item->UID());
        RaiseMergeWarning("Availability of attribute '" + item->ListName() +
                          "' is changed back to public because the attribute is still used in a join.");
        return true;
      }
    }
  }
  // A union is settled when at least one branch still has its original here and in base. Such a
  // branch is made public if it was not; the others are passed over. With one public branch and
  // one missing, nothing changes but the item still counts as handled.
  if (auto* unionItem = dynamic_cast<TAttributeUnion*>(item); unionItem && join) {
    bool handled = false;
    for (const TOriginalAttribute& branch : unionItem->FOriginalAttributes) {
      TTable* source = PathTable(*join, branch.Path.UID);
      TTableItem* found = source ? ItemOfTable(dataSet, *source, branch.Attribute.UID) : nullptr;
      if (!found || !inBase(found->UID())) continue;
      handled = true;
      if (found->Availability() == aaPublic) continue;
      found->SetAvailability(aaPublic);
      releasedUIDs.insert(found->UID());
      releasedUIDs.insert(item->UID());
      RaiseMergeWarning("Availability of attribute " + table->Name() + ": " + item->ListName() +
                        "' is changed back to public because the attribute is still used in a union attribute.");
    }
    if (handled) return true;
  }
  // A hidden item that base knows gets base's availability back. Base must not have it hidden too,
  // since a hidden attribute could not have gained the use that keeps it here.
  if (item->Availability() == aaHidden) {
    if (const TTableItem* baseItem = inBase(item->UID())) {
      LU_ASSERT_REPORT(baseItem->Availability() != aaHidden, "BaseOrig->Availability() != aaHidden", __LINE__,
                       "Base attribute should be public or private, otherwise no dependency can be added");
      item->SetAvailability(baseItem->Availability());
      releasedUIDs.insert(item->UID());
      RaiseMergeWarning("Attribute '" + item->ListName() + "' is no longer hidden because it is still being used.");
      return true;
    }
  }
  // Items of this type are not turned into a ghost; the caller gets false and the item stays.
  if (item->Typeid == attOther) return false;
  // Copied now, because the tree is searched with it after the item has been replaced in its
  // table.
  const TUID uid = item->UID();
  releasedUIDs.insert(uid);
  const TTableItem* baseItem = inBase(uid);
  // Name and category come from base; an item that base lacks is called "Ghost", so in table Sales
  // the warning speaks of 'Sales.Ghost'.
  const std::string ghostName = baseItem ? baseItem->QualifiedShortName() : "Ghost";
  const AttributeCategory category = baseItem ? baseItem->Category() : AttributeCategory(catBasic);
  RaiseMergeWarning("Added a ghost for '" + table->Name() + "." + ghostName +
                    "' because it is still being used, but its base was deleted.");
  // Put in place rather than removed: removing asks the item for its name, which a join item whose
  // original is gone cannot give.
  auto ghost = std::make_unique<TTableItemGhost>(table, nullptr, category);
  // The ghost takes over the UID, so the references that kept the item in use still find
  // something.
  ghost->FUID = uid;
  ghost->FAvailability = item->Availability();
  // Taken before the move below, which leaves the unique pointer empty.
  TTableItem* placed = ghost.get();
  table->ReplaceAttribute(std::move(ghost), table->IndexOfAttribute(item), false);
  // As a ghost left by a removal: join and union items have no tree node of their own, the ghost gets one
  // at the root so that the designer's tree and the saved tree show it.
  if (!table->AttributeTree.FindNode(uid)) {
    TSmallGroupedListItem* node = table->AttributeTree.AddNode(TUID::CreateUnique());
    node->Type = glAttribute;
    node->Parent.UID = TUID::TreeRootId();
    node->Item.UID = uid;
  }
  placed->SetName(ghostName);
  return true;
}

namespace {

// One look at an object kept on delete: it goes when nothing uses it (a group or tree node only when it is
// empty), and a used table keeps its attributes too (into added). True when the look changed something.
bool RemoveUnusedKeptObject(TApplication& application, const TUID& u, const TUsesList& uses,
                            const std::set<TUID>& kept, std::set<TUID>& removed, std::set<TUID>& added) {
  // The checks are not alternatives: the UID is tried against each kind of object in turn. What is
  // removed goes into removed, and the caller takes it out of kept once the whole set has been
  // looked at.
  TMultiDataSet& dataSet = application.MultiDataSet();
  TNavInfo& nav = application.NavInfo();
  TColorManager& colors = application.ColorManager();
  bool changed = false;
  // Being unused is not enough for a join or union item; it must also not be the last in its table
  // to serve a public attribute.
  if (TTableItem* item = dataSet.GetAttributeByUIDNoCreate(u);
      item && item->Table() && !uses.AttrIsUsed(u) && CanRemoveMergedItem(*item)) {
    item->Table()->RemoveAttribute(item, adRemoveUnusedAttributeAndDescendents, catUnknown);
    changed = true;
    removed.insert(u);
  }
  for (TTable* table : dataSet.GetTables()) {
    if (!table->GetAttributeGroup(u)) continue;
    // A group without a node, or with children below it, is left alone. Children may go during
    // this pass, and then a later pass finds the group empty.
    const TSmallGroupedListItem* node = table->AttributeTree.FindNode(u);
    if (!node || !table->AttributeTree.Children(node->NodeId).empty()) continue;
    table->RemoveAttributeGroup(u);
    changed = true;
    removed.insert(u);
  }
  if (colors.ColorGroups.contains(u)) {
    const TSmallGroupedListItem* node = colors.ColorTree.FindNode(u);
    if (node && colors.ColorTree.Children(node->NodeId).empty()) {
      colors.RemoveGroup(u);
      changed = true;
      removed.insert(u);
    }
  }
  if (TTableGroup* group = dataSet.TableGroups.Find(u)) {
    const TSmallGroupedListItem* node = dataSet.TableTree.FindNode(u);
    if (node && dataSet.TableTree.Children(node->NodeId).empty()) {
      application.MultiDataSet().AskRemoveTableGroups({group}, true);
      changed = true;
      removed.insert(u);
    }
  }
  if (nav.FindDashboardItem(u)) {
    // Dashboard items are found through the navigation as a whole, but the removal and the tree
    // belong to one dashboard, so the owner is searched for here.
    TDashboard* owner = nullptr;
    for (const auto& dashboard : nav.FDashboards)
      if (dashboard->FindDashboardItem(u)) owner = dashboard.get();
    const TSmallGroupedListItem* node = owner->DashelTree.FindNode(u);
    // Three outcomes: an item with children below it is left as it is, a used one without a node
    // gets one at the root, and an unused one is removed.
    if (node && !owner->DashelTree.Children(node->NodeId).empty()) {
    } else if (uses.IsUsed(u)) {
      // Not counted as a change, since a new node makes no other object unused and so calls for no
      // further pass.
      if (!node) {
        TSmallGroupedListItem* added_node = owner->DashelTree.AddNode(TUID::CreateUnique());
        added_node->Parent.UID = TUID::TreeRootId();
        added_node->Item.UID = u;
        added_node->Type = glDashboardItem;
      }
    } else {
      owner->RemoveDashboardItem(u);
      changed = true;
      removed.insert(u);
    }
  }
  if (TUIDColor* color = colors.FindColor(u); color && !uses.IsUsed(u)) {
    colors.RemoveColorReferencesFromApplication({color}, &application);
    removed.insert(u);
  }
  if (TTable* table = dataSet.GetTableByUID(u)) {
    // A use of one attribute is enough to keep the table, even when nothing refers to the table
    // itself.
    bool used = uses.IsUsed(u);
    for (const TTableItem* item : table->GetAttributes()) used = used || uses.AttrIsUsed(item->UID());
    if (!used) {
      dataSet.RemoveTable(table, false);
      changed = true;
      removed.insert(u);
    } else {
      // The attributes of a table that stays are to be judged one by one in the next pass. Those
      // already in kept are left out, or added would never become empty and the caller's loop
      // would not end.
      for (const TTableItem* item : table->GetAttributes())
        if (!kept.contains(item->UID())) added.insert(item->UID());
    }
  }
  // The last dashboard cannot go: counting its refusal as a change would never end the loop. Deleting
  // goes through the dashboard's menu node, so a dashboard without one stays.
  if (nav.FindDashboard(u) && !uses.IsUsed(u) && nav.FTree.FindNode(u) && nav.DeleteItem(u)) {
    changed = true;
    removed.insert(u);
  }
  if (nav.FGroups.Find(u)) {
    // Unlike the groups above, a menu group that has no node at all may go as well.
    const TSmallGroupedListItem* node = nav.FTree.FindNode(u);
    if ((!node || nav.FTree.Children(node->NodeId).empty()) && nav.DeleteGroup(u)) {
      changed = true;
      removed.insert(u);
    }
  }
  // Here the UID is taken as a node id, not as the id of the object below it. A menu node goes
  // when its object is neither a group nor a dashboard any more.
  if (const TSmallGroupedListItem* node = nav.FTree.Find(u);
      node && !nav.FGroups.Find(node->Item.UID) && !nav.FindDashboard(node->Item.UID)) {
    nav.FTree.Remove(u);
    changed = true;
    removed.insert(u);
  }
  return changed;
}

}  // namespace

// With open merge state it first removes kept objects that nothing uses, then repairs those still
// used, then the trees, and last opens the sources of join and union items. Later steps count on
// earlier ones: a tree can be checked only when it is settled which objects stay. The menu tree
// and the references are checked in either case, and the result is that of the reference check.
bool TApplication::CheckRefsBasedOnMineTheirs(bool restoreMissing, const Pointers<TApplication>& versions,
                                              const TDependencyCallback& dependencyCallback) {
  (void)dependencyCallback;
  TMultiDataSet& dataSet = MultiDataSet();
  TNavInfo& nav = NavInfo();
  if (MergeConflict) {
    std::set<TUID>& kept = MergeConflict->KeptOnDelete;
    // Repeated until a pass changes nothing, because one removal can free another object. If kept
    // attribute A is used by kept dashboard D alone, the first pass removes D and the second, with
    // a new list of uses, finds A unused.
    for (bool changed = true; changed;) {
      changed = false;
      const TUsesList uses(*this);
      // Gathered during the pass and applied after it, so each object of a pass is judged against
      // the same kept set.
      std::set<TUID> removed, added;
      for (const TUID& u : std::vector<TUID>(kept.begin(), kept.end()))
        if (RemoveUnusedKeptObject(*this, u, uses, kept, removed, added)) changed = true;
      if (!added.empty()) {
        kept.insert(added.begin(), added.end());
        changed = true;
      }
      for (const TUID& u : removed) {
        kept.erase(u);
        // The conflict about the object goes too, or the user would be asked to decide on
        // something that no longer exists.
        MergeConflict->RemoveConflictByItemUID(u);
      }
    }

    // Built anew, as the list of the last pass ended with the loop. What is still in kept here is
    // in use or could not be removed.
    const TUsesList uses(*this);
    std::set<TUID> released;
    for (const TUID& u : std::vector<TUID>(kept.begin(), kept.end()))
      if (TTableItem* item = dataSet.GetAttributeByUIDNoCreate(u); item && item->Table() && uses.AttrIsUsed(u))
        KeepUsedAttributesPublic(item, versions, released);
    // The released attributes have had their repair and are not to be treated as kept any longer.
    for (const TUID& u : released) kept.erase(u);

    // This and the next two loops only report: the object was never taken out of the merged
    // application, so staying in kept to this point is what restores it.
    for (const TUID& u : kept)
      for (TTable* table : dataSet.GetTables())
        if (const TAttributeGroup* group = table->GetAttributeGroup(u))
          RaiseMergeWarning("Deleted attribute group '" + table->Name() + "." + group->Name +
                            "' has been restored because it is still being used.");
    for (const TUID& u : kept)
      if (nav.FindDashboard(u))
        RaiseMergeWarning("Deleted dashboard " + nav.GetItemPath(u) +
                          " has been restored because it is still being used.");
    for (const TUID& u : kept)
      if (nav.FindDashboardItem(u))
        RaiseMergeWarning("Deleted dashboard item '" + nav.GetDashboardItemPath(u, "/", false) +
                          "' has been restored because it is still being used.");

    // Puts items and nodes in step from both sides: first an item without a node gets one at the
    // root, then the loop below removes nodes without an item.
    for (const auto& dashboard : nav.FDashboards) {
      for (const TDashboardItem* item : dashboard->GetDashboardItems()) {
        if (dashboard->DashelTree.FindNode(item->UID())) continue;
        TSmallGroupedListItem* node = dashboard->DashelTree.AddNode(TUID::CreateUnique());
        node->Parent.UID = TUID::TreeRootId();
        node->Item.UID = item->UID();
        node->Type = glDashboardItem;
        RaiseMergeWarning("Dashboard item without tree node '" + nav.GetDashboardItemPath(item->UID(), "/", false) +
                          "' has been restored because it is still being used in an unresolved conflict.");
      }
    }
    for (const auto& dashboard : nav.FDashboards) {
      // Node ids are gathered first, because removing a node changes the tree that is being
      // walked.
      std::vector<TUID> strays;
      for (const auto& node : dashboard->DashelTree)
        if (!dashboard->FindDashboardItem(node->Item.UID)) strays.push_back(node->NodeId);
      for (const TUID& stray : strays) {
        dashboard->DashelTree.Remove(stray);
        RaiseMergeWarning("Tree node without dashboard item " + stray.ToString() + " has been removed.");
      }
    }

    // Comes after the kept objects are settled, so nodes of objects that were removed above are
    // cleaned up here as well.
    RepairMergedTrees(versions);

    // Merging can bring in join and union items whose originals the other side had made private,
    // so the originals of those that remain are opened up.
    for (TTable* table : dataSet.GetTables()) {
      for (TTableItem* item : table->GetAttributes()) {
        if (auto* joinItem = dynamic_cast<TTableItemJoin*>(item)) {
          if (TTableItem* original = dataSet.GetAttributeByUIDNoCreate(joinItem->OriginalAttribute.Attribute.UID))
            MakeSourceAttributePublic(*original);
        } else if (auto* unionItem = dynamic_cast<TAttributeUnion*>(item)) {
          for (int32_t index = 0; index < unionItem->OriginalCount(); ++index)
            if (TTableItem* original = unionItem->GetOriginalAttribute(index)) MakeSourceAttributePublic(*original);
        }
      }
    }
  }

  // Done outside the block above, so an application without a conflict tree gets this check and
  // the next one too.
  nav.FixTree(TUID::TreeRootId());
  return CheckAllReferences(restoreMissing, versions);
}

void TApplication::MakeSourceAttributePublic(TTableItem& attribute) {
  // Only private is raised to public; a hidden original is left as it is.
  if (attribute.Availability() != aaPrivate) return;
  attribute.SetAvailability(aaPublic);
  RaiseMergeWarning((attribute.Table() ? attribute.Table()->Name() : std::string()) + "." + attribute.ListName() +
                    " Attribute visibility changed to normal, because new join table items were created based on it.");
}

// Goes through the colour, menu and table trees, then the tree of each dashboard and of each
// table. Each is given the matching tree of mine, or null where mine has none, a test for whether
// a node's object exists, and a function that names the node in the warning.
void TApplication::RepairMergedTrees(const Pointers<TApplication>& versions) {
  TMultiDataSet& dataSet = MultiDataSet();
  TNavInfo& nav = NavInfo();
  TColorManager& colors = ColorManager();
  const TNodeTreeWarningSink warn = [&](const std::string& text) { RaiseMergeWarning(text); };
  // Makes the test for one tree. The table is null for trees that do not belong to a table, and
  // attribute, attribute group and sub-table nodes then count as invalid. The test refers to
  // locals of this method and must not outlive it.
  const auto MergedTreeItemExists = [&](TTable* table) {
    return [&, table](TGroupedListItemType kind, const TUID& uid) -> bool {
      switch (kind) {
        case glTable:
          return dataSet.GetTableByUID(uid) != nullptr;
        case glTableGroup:
          return dataSet.TableGroups.Find(uid) != nullptr;
        case glAttribute: {
          if (!table) return false;
          TTableItem* item =
              uid == BrokenReference ? dataSet.GetAttributeByUID(uid) : dataSet.GetAttributeByUIDNoCreate(uid);
          if (!item || (uid != BrokenReference && item->Table() != table)) return false;
          // Join and union items do exist in the table but have no tree node of their own, so a
          // node for one is invalid. A ghost that took the place of such an item passes.
          return !dynamic_cast<TTableItemJoin*>(item) && !dynamic_cast<TAttributeUnion*>(item);
        }
        case glAttributeGroup:
          return table && table->GetAttributeGroup(uid) != nullptr;
        case glSubTable: {
          // The UID of a sub-table node is that of a lookup path, so it is valid as long as the
          // join still has that path.
          const auto* join = dynamic_cast<const TTableJoin*>(table);
          return join && join->GetPathInfo(uid) != nullptr;
        }
        case glDashboard:
          return nav.FindDashboard(uid) != nullptr;
        case glDashboardItem:
          return nav.FindDashboardItem(uid) != nullptr;
        case glNavinfoGroup:
          return nav.FGroups.Find(uid) != nullptr;
        case glColor:
          return colors.FindColor(uid) != nullptr;
        case glColorGroup:
          return colors.ColorGroups.contains(uid);
        default:
          LU_ASSERT_MSG(false, "Didnt expect that to be in a tree");
          return true;
      }
    };
  };
  // The describers are given node ids; they name the node's object.
  const auto itemOf = [](const TNodeTree& tree, const TUID& nodeId) {
    const TSmallGroupedListItem* node = tree.Find(nodeId);
    // An unknown node id is passed on as it is, so the warning still has something to print.
    return node ? node->Item.UID : nodeId;
  };
  // Menus, tabs, dashboards and dashboard items are named by their path in the menu structure.
  const auto navigationName = [&](const TUID& uid) { return nav.GetItemPath(uid); };

  TApplication* mine = versions.Mine;

  const auto DescribeColorManagerUID = [&](const TUID& uid) {
    std::string name = "Unknown UID";
    if (const TUIDColor* color = colors.FindColor(uid))
      name = color->Name;
    else if (colors.ColorGroups.contains(uid))
      name = colors.ColorGroups.at(uid).Name;
    return name + " in the color manager";
  };
  const auto DescribeTableTreeUID = [&](TTable& table, const TUID& uid) {
    std::string name;
    // Asks for an item of this very table, so a node whose attribute now lives in another table is
    // reported as unknown along with its UID.
    if (const TTableItem* item = ItemOfTable(dataSet, table, uid))
      name = item->DisplayName();
    else if (const TAttributeGroup* group = table.GetAttributeGroup(uid))
      name = group->Name;
    else
      name = "Unknown type: " + uid.ToString();
    return name + " in table " + table.Name();
  };

  colors.ColorTree.RemoveInvalidNodes(
      mine ? &mine->ColorManager().ColorTree : nullptr, warn, MergedTreeItemExists(nullptr),
      [&](const TUID& nodeId) { return DescribeColorManagerUID(itemOf(colors.ColorTree, nodeId)); });
  nav.FTree.RemoveInvalidNodes(mine ? &mine->NavInfo().FTree : nullptr, warn, MergedTreeItemExists(nullptr),
                               [&](const TUID& nodeId) {
                                 return navigationName(itemOf(nav.FTree, nodeId)) + " in the menu structure";
                               });
  dataSet.TableTree.RemoveInvalidNodes(
      mine ? &mine->MultiDataSet().TableTree : nullptr, warn, MergedTreeItemExists(nullptr),
      [&](const TUID& nodeId) {
        return dataSet.DisplayNameOfUID(itemOf(dataSet.TableTree, nodeId)) + " in the table tree";
      });
  for (const auto& dashboard : nav.FDashboards) {
    // Matched by UID. A dashboard that mine does not have is repaired without a tree to go by.
    const TDashboard* mineDashboard = mine ? mine->NavInfo().FindDashboard(dashboard->FUID) : nullptr;
    TNodeTree& tree = dashboard->DashelTree;
    tree.RemoveInvalidNodes(
        mineDashboard ? &mineDashboard->DashelTree : nullptr, warn, MergedTreeItemExists(nullptr),
        [&](const TUID& nodeId) { return navigationName(itemOf(tree, nodeId)) + " in the menu structure"; });
  }
  for (TTable* table : dataSet.GetTables()) {
    const TTable* mineTable = mine ? mine->MultiDataSet().GetTableByUID(table->UID()) : nullptr;
    table->AttributeTree.RemoveInvalidNodes(
        mineTable ? &mineTable->AttributeTree : nullptr, warn, MergedTreeItemExists(table),
        [&, table](const TUID& nodeId) { return DescribeTableTreeUID(*table, itemOf(table->AttributeTree, nodeId)); });
  }
}

void TApplication::RestoreAttributeFromVersions(TTable* table, const TUID& uid,
                                                const Pointers<TApplication>& versions) {
  // Mine comes before theirs. A source of type attOther is made again as the same type; other
  // types, and a UID that neither side knows, get a ghost instead, in the last case reported as
  // 'unknown'.
  TTableItem* source = versions.Mine ? versions.Mine->MultiDataSet().GetAttributeByUIDNoCreate(uid) : nullptr;
  if (!source && versions.Thrs) source = versions.Thrs->MultiDataSet().GetAttributeByUIDNoCreate(uid);
  // A reference that names no table puts the attribute into the global table, which the reference
  // check accepts from each table.
  TTable* target = table ? table : MultiDataSet().GetGlobalTable();
  std::unique_ptr<TTableItem> made;
  std::string text;
  if (source && source->Typeid == attOther) {
    made = source->CreateNewOfSameType(true);
    text = "Restored attribute '" + std::string(source->ShortName()) + "' because it is still being used.";
  } else {
    made = std::make_unique<TTableItemGhost>(target, source, catUnknown);
    text = " Created a ghost '" + (source ? std::string(source->ShortName()) : std::string("unknown")) +
           "' because it existed in a join or union that is changed in the merge.";
  }
  // Set before the attribute is added, so it enters the table under the UID that the references
  // look for.
  made->SetUID(uid);
  // A node left in the tree is used again, which keeps the attribute where the designer had it;
  // adding another would show it twice.
  if (target->AttributeTree.FindNode(uid))
    target->AddAttribute(std::move(made), false, false);
  else
    target->AddAttributeWithNode(std::move(made), false, false, TUID::TreeRootId(), 0);
  RaiseMergeWarning(text);
}

// Returns false as soon as one reference is missing, also when it is then repaired, since result
// is not set back between passes. Without restoreMissing nothing is queued and one pass is enough.
bool TApplication::CheckAllReferences(bool restoreMissing, const Pointers<TApplication>& versions) {
  TMultiDataSet& dataSet = MultiDataSet();
  bool result = true;
  // Repairs wait until the pass is over: the scan walks the very lists that a repair extends. Each
  // missing object is repaired once per pass, and a pass that restored an attribute is followed by
  // another, which sees the attribute.
  struct TRepair {
    TListUsedType Kind;
    TTable* Table;
    TUID UID;
  };
  for (bool changed = true; changed;) {
    changed = false;
    std::vector<TRepair> repairs;
    // Keyed by kind and UID: ten uses of one missing colour give ten calls but a single repair.
    std::set<std::pair<int32_t, TUID>> pending;
    const auto missing = [&](TListUsedType kind, TTable* table, const TUID& uid) {
      result = false;
      if (restoreMissing && pending.insert({static_cast<int32_t>(kind), uid}).second)
        repairs.push_back({kind, table, uid});
    };
    const TOnUseCallback CheckMergedReference = [&](const TUID& uid, std::string&, TListUsedType kind,
                                                    const std::string& tag, TLoadSaveContext* context) {
      // Ids that stand for no object are passed over, as are the kinds that the enumeration lists
      // after ltUnknown.
      if (IgnoredReference(uid) || static_cast<int32_t>(kind) > static_cast<int32_t>(ltUnknown)) return;
      switch (kind) {
        case ltAttribute:
        case ltBaseref: {
          // Just an attribute reference with a context has a table to be checked against; a base
          // reference, or one without a context, is satisfied by an item in whatever table.
          TTable* table = kind == ltAttribute && context ? context->CurrentTable : nullptr;
          TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
          if (table) {
            // An attribute is right in the table being scanned or in the global table.
            if (item && (item->Table() == table || (item->Table() && item->Table()->IsGlobal()))) return;
            const std::string location = context->LocationText(tag);
            // The attribute exists, so there is nothing to restore: an item in a foreign table
            // ends the check with an exception.
            if (item) throw lu::exception("Attribute in the wrong table? " + item->LogName() + " at " + location);
            // Logged only when nothing will be repaired, as a repair raises its own warning.
            if (!restoreMissing) Log("Error: Broken reference: " + uid.ToString() + ": " + location + ".");
            missing(kind, table, uid);
            return;
          }
          if (!item) missing(kind, nullptr, uid);
          return;
        }
        case ltTable:
          if (!dataSet.GetTableByUID(uid)) missing(kind, nullptr, uid);
          return;
        case ltDashboard:
          if (!NavInfo().FindDashboard(uid)) missing(kind, nullptr, uid);
          return;
        case ltDashboardItem:
          // There is no repair for a dashboard item; a missing one fails the assertion and does
          // not enter the list.
          LU_ASSERT_MSG(NavInfo().FindDashboardItem(uid) != nullptr,
                        "Reference to dashboard item? Which does not exist?");
          return;
        case ltColorRef:
          if (!ColorManager().FindColor(uid)) missing(kind, nullptr, uid);
          return;
        case ltUnknown:
          LU_ASSERT_MSG(false, "false");
          return;
        default:
          return;
      }
    };
    TReplaceOptions options;
    options.Include(roSkipDependencyValues);
    ScanSerializedObjectWithCallback(*this, MakeISerialize(*this), CheckMergedReference, options, {});
    // The scan is finished here, so the repairs may add to the application's lists.
    for (const TRepair& repair : repairs) {
      switch (repair.Kind) {
        case ltAttribute:
        case ltBaseref:
          RestoreAttributeFromVersions(repair.Table, repair.UID, versions);
          // Attributes are the one kind that asks for another pass. Tables, dashboards and colours
          // are put back under the UID that was looked for, and the loop does not scan again on
          // their account.
          changed = true;
          break;
        case ltTable:
          RestoreTable(repair.UID, versions);
          break;
        case ltDashboard:
          // The dashboard comes back empty under the missing UID, so the reference resolves
          // although its content is lost.
          NavInfo().AddDashboard("Fixed dashboard", "", TUID::TreeRootId(), repair.UID);
          break;
        case ltColorRef:
          RestoreColor(repair.UID, versions);
          break;
        default:
          break;
      }
    }
  }
  return result;
}

void TApplication::RestoreTable(const TUID& uid, const Pointers<TApplication>& versions) {
  std::string name = "FixedTableRef";
  if (const TTable* mine = versions.Mine ? versions.Mine->MultiDataSet().GetTableByUID(uid) : nullptr)
    name = mine->Name();
  else if (const TTable* thrs = versions.Thrs ? versions.Thrs->MultiDataSet().GetTableByUID(uid) : nullptr)
    name = thrs->Name();
  auto table = std::make_unique<TTableGlobal>();
  table->FUID = uid;
  TTable* added = MultiDataSet().AddTable(std::move(table), TUID::TreeRootId(), 0);
  added->SetName(name);
  RaiseMergeWarning("Restored table '" + added->Name() + "' because it is still being used.");
}

void TApplication::RestoreColor(const TUID& uid, const Pointers<TApplication>& versions) {
  // These values hold when neither side knows the colour. Otherwise the whole colour is copied,
  // and its UID stays the same because it was found by it.
  TUIDColor color("FixedColorRef", 0xFFFF0000u, uid);
  if (TUIDColor* mine = versions.Mine ? versions.Mine->ColorManager().FindColor(uid) : nullptr)
    color = *mine;
  else if (TUIDColor* thrs = versions.Thrs ? versions.Thrs->ColorManager().FindColor(uid) : nullptr)
    color = *thrs;
  RaiseMergeWarning("Restored color '" + color.Name + "' because it is still being used.");
  // The colour is placed at the root of the tree, wherever mine or theirs had it.
  ColorManager().SetColor(color, TUID::TreeRootId(), 0);
}

}  // namespace DudizezAzevoz
