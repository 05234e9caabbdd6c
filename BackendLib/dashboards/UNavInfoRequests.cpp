// What the navigation answers to the designer: the node list, deletion with its question, and the
// three-way merge of the navigation section.

#include "UAssert.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardGroupConflict.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UUsesList.h"
#include "json/UJSONBuilder.h"
#include "lu/enums.h"
#include "lu/exception.h"
#include "merge/UItemConflict.h"
#include "merge/UMergeConflict.h"
#include "merge/UThreewayMerge.h"
#include "model/UModelEditor.h"
#include "model/UModelReader.h"
#include "model/USerializableToFrom.h"
#include "tables/UMultiDataSet.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Null both for an absent navigation and for a group it does not hold, so a merge can ask a
// version that is not there without checking first.
const TNavInfoGroup* FindGroup(const TNavInfo* navigation, const TUID& uid) {
  return navigation ? navigation->FGroups.Find(uid) : nullptr;
}

// The merge needs modifiable groups for its Pointers, while the naming of tree nodes looks at a
// const version; hence the two overloads.
TNavInfoGroup* FindGroup(TNavInfo* navigation, const TUID& uid) {
  return navigation ? navigation->FGroups.Find(uid) : nullptr;
}

// Any option other than mine or theirs yields the base. The result is null when that version is
// absent, so callers check it.
template <class T>
T* VersionOf(const Pointers<T>& ptrs, TMergeResolveOption option) {
  if (option == mroMine) return ptrs.Mine;
  if (option == mroTheirs) return ptrs.Thrs;
  return ptrs.Base;
}

}  // namespace

// The count itself is dropped; the call is made for the set it fills. In an entry "enabled" says
// that a visible dashboard lies at or below the node, while "isvisible" is the element's own
// state: a visible tab whose dashboards are all hidden has "isvisible" true and "enabled" false.
std::string TNavInfo::GetAllListJSON(const TRequestParameters& params) const {
  std::set<TUID> enabled;
  CountVisibleDashboards(TUID::TreeRootId(), enabled);
  const std::string task = RequestParameter(params, "task");
  if (task != "getAllList")
    throw lu::exception("Invalid URL parameters: " + RequestParameter(params, "type") + ": " + task);
  TMultiDataSet& dataSet = FReader.MultiDataSet();
  TJSONArray list;
  // This entry stands for no tree node: its id is the number 0 instead of a UID, and it has no
  // "itemid", "enabled", "opened" or "isvisible".
  TJSONObject none;
  none.Add("nodeid", 0);
  none.Add("parentid", TUID::TreeRootId());
  none.Add("name", "<none>");
  none.Add("type", "extranone");
  list.AddObject(none);
  for (const std::unique_ptr<TSmallGroupedListItem>& node : FTree) {
    TJSONObject entry;
    entry.Add("nodeid", node->NodeId);
    entry.Add("parentid", node->Parent.UID);
    entry.Add("enabled", enabled.contains(node->NodeId));
    entry.Add("opened", !FReader.GetItemCollapsedState(*node));
    if (node->Type == glNavinfoGroup) {
      const TNavInfoGroup* group = FGroups.Find(node->Item.UID);
      // A group node and its entry in FGroups must exist together; a node left without its group
      // stops the whole list here.
      LU_ASSERT_MSG(group != nullptr, "Object is nullptr");
      entry.Add("itemid", group->UID());
      entry.Add("type", enums::EnumName(group->Type));
      entry.AddObject("name", ApplicationStringToJSON(group->Name));
      entry.Add("isvisible", group->IsVisible(dataSet));
    } else if (node->Type == glDashboard) {
      const TDashboard* dashboard = FindDashboard(node->Item.UID);
      LU_ASSERT_MSG(dashboard != nullptr, "Object is nullptr");
      dashboard->WriteNavJSON(entry);
      entry.Add("isvisible", dashboard->IsVisible(dataSet));
    } else {
      LU_ASSERT_MSG(false, "NavInfo node type not implemented");
    }
    list.AddObject(entry);
  }
  return list.GetJSON();
}

// Runs in two phases: everything up to the question only reads, so an unconfirmed call can be
// repeated with confirmed set, which works out the used UIDs afresh. They have to be known before
// the deletion, because the replacement at the end needs them.
std::string TNavInfo::AskRemoveitems(const std::vector<TSmallGroupedListItem>& items, bool confirmed) {
  // TUID orders by its first half, then its second, both unsigned: the order "data" lists.
  std::set<TUID> removed;
  // Selections may overlap, for example a menu together with one of its tabs; a node reached from
  // both is looked at once.
  std::set<TUID> visited;
  // A UID counts only when its kind matches and the element exists. Groups are never collected, so
  // a group alone raises no question; the dashboards below it do.
  const auto contribute = [&](const TUID& uid, TGroupedListItemType type) {
    if (type == glDashboard && FindDashboard(uid)) removed.insert(uid);
    if (type == glDashboardItem && FindDashboardItem(uid)) removed.insert(uid);
  };
  for (const TSmallGroupedListItem& item : items) {
    contribute(item.Item.UID, item.Type);
    const TSmallGroupedListItem* node = FTree.FindNode(item.Item.UID);
    if (!node) continue;
    for (const TSmallGroupedListItem* below : FTree.AllDescendants(node))
      if (visited.insert(below->NodeId).second) contribute(below->Item.UID, below->Type);
  }

  std::vector<TUID> used;
  {
    // The uses are taken from the model as it is before anything is deleted, and the list is gone
    // again before the model changes.
    const TUsesList uses(FReader);
    for (const TUID& uid : removed)
      if (uses.IsUsed(uid)) used.push_back(uid);
  }

  // For a tab with dashboards A and B of which only B is used, the question lists B's path alone,
  // yet confirming it deletes the tab with both.
  if (!used.empty() && !confirmed) {
    TJSONArray data;
    for (const TUID& uid : used) {
      if (FindDashboard(uid))
        data.Add(GetDashboardPath(uid));
      else if (FindDashboardItem(uid))
        data.Add(GetDashboardItemPath(uid, "/", true));
      else
        data.Add("<Unknown>");
    }
    TJSONObject question;
    question.Add("AskConfirmation", true);
    question.Add("message",
                 "!!CONFIRM_DB_DELETE:Are you sure you want to delete the following dashboards and dashboard items? "
                 "They are still used in expressions.<br>{{data}}");
    question.Add("title", "!!CONFIRM_DB_DELETE_TITLE:Delete confirmation");
    question.Add("icon", "itQuestion");
    question.AddArray("data", data);
    return question.GetJSON();
  }

  for (const TSmallGroupedListItem& item : items) {
    const TGroupedListItemType type = item.Type;
    const bool navigationKind = type == glUnknown || type == glDashboard || type == glNavinfoGroup;
    // The node is looked up again for each item, since an earlier deletion may have taken it: with
    // a tab and its dashboard both selected, the tab goes first and the dashboard is then skipped.
    // DeleteItem requires a node that exists.
    if (navigationKind && FTree.FindNode(item.Item.UID)) {
      // The last dashboard stays; the deletion of the rest still counts as done.
      DeleteItem(item.Item.UID);
    } else if (FindDashboardItem(item.Item.UID)) {
      for (const std::unique_ptr<TDashboard>& dashboard : FDashboards)
        if (dashboard->FindDashboardItem(item.Item.UID)) {
          dashboard->RemoveDashboardItem(item.Item.UID);
          break;
        }
    }
  }

  const TDashboard* active = FDashboards.ActiveDashboard;
  // The active dashboard may have just been deleted, so its pointer is only compared by address
  // with those still in the set and never followed.
  const bool activeKept = active && std::ranges::any_of(FDashboards, [&](const std::unique_ptr<TDashboard>& dashboard) {
                            return dashboard.get() == active;
                          });
  if (!activeKept) FDashboards.SetActiveDashboard(FindFirstVisibleDashboard(TUID::TreeRootId()));

  for (const TUID& uid : used) {
    // A used dashboard can survive as the last one; its references must then stay as they are.
    // Only UIDs that no longer name anything are replaced.
    if (FindDashboard(uid) || FindDashboardItem(uid)) continue;
    FEditor.ReplaceApplicationUIDs({{uid, TUID::BrokenReference()}}, TReplaceOptions());
  }
  return "";
}

std::string TDashboardGroupConflict::ItemTypeName(const TNavInfoGroup&) const { return "TNavInfoGroup"; }

bool TDashboardGroupConflict::doRecursiveMerge_impl(Nodes& nodes, MergeResult result, const Pointers<TNavInfoGroup>&) {
  return MergeGroupProperties(nodes, result);
}

namespace {

// Gives the navigation of the merge result, not of one of the three merged versions. A result must
// already exist.
TNavInfo& MergedNavigation(const TMergeConflict& conflict) {
  IModelReader* merged = RootOf(conflict).MergedReader();
  LU_ASSERT(merged);
  return NavInfoOf(*merged);
}

}  // namespace

std::unique_ptr<ISerializeBase> TDashboardGroupConflict::ItemSerializer() {
  TNavInfoGroup* group = MergedNavigation(*this).FGroups.Find(ItemID);
  if (!group) return nullptr;
  return std::make_unique<ISerializableToFrom<TNavInfoGroup>>(group);
}

// The group is first created empty under the root, which gives it a map entry and a node; loading
// then overwrites its UID with the one in the XML. The first UID is therefore kept beforehand, and
// the map and tree are brought to the new one before RestoreNode looks for the node by it.
void TDashboardGroupConflict::Recreate(const TBXMLNodePtr& node) {
  TNavInfo& navigation = MergedNavigation(*this);
  TNavInfoGroup* group = navigation.AddGroup("", niRoot, TUID::TreeRootId());
  LU_ASSERT(group);
  const TUID fresh = group->FUID;
  group->tofromXML(RootOf(*this).LoadCopy(), node);
  FollowReadUID(navigation.FGroups, navigation.FTree, fresh, group->FUID);
  TApplicationMergeConflict& root = RootOf(*this);
  // A version without a reader contributes no tree, passed on as null.
  const auto tree = [&root](TMergeResolveOption which) -> const TNodeTree* {
    IModelReader* version = root.VersionReader(which);
    return version ? &NavInfoOf(*version).FTree : nullptr;
  };
  navigation.FTree.RestoreNode(group->FUID, tree(mroBase), tree(mroMine), tree(mroTheirs));
}

void TDashboardGroupConflict::RemoveItem() {
  TNavInfo& navigation = MergedNavigation(*this);
  // Passing confirmed skips the question, so remaining uses of dashboards below the group turn
  // into broken references. The node is copied into the list, so deleting the original does not
  // affect the loop over it.
  if (const TSmallGroupedListItem* treeNode = navigation.FTree.FindNode(ItemID))
    navigation.AskRemoveitems({*treeNode}, true);
}

void TNavInfo::ThreewayMerge(const Pointers<TNavInfo>& ptrs, Nodes& nodes, TMergeConflict& parent) {
  // The set takes its own child "Dashboards".
  TSetOfDashboards::ThreewayMerge({ptrs.Base ? &ptrs.Base->FDashboards : nullptr,
                                   ptrs.Mine ? &ptrs.Mine->FDashboards : nullptr,
                                   ptrs.Thrs ? &ptrs.Thrs->FDashboards : nullptr},
                                  nodes, parent);
  {
    // Names a node for the tree's conflicts: a dashboard "Sales" with internal name "sales1"
    // becomes "Sales (sales1)". No node gives an empty name, but a node whose dashboard or group
    // is absent in that version throws.
    const auto name = [&ptrs](TMergeResolveOption option, const TSmallGroupedListItem* node) -> std::string {
      // The root, and a parent that version lacks, have no name.
      if (!node) return std::string();
      const TNavInfo* version = VersionOf(ptrs, option);
      if (node->Type == glDashboard) {
        const TDashboard* dashboard = version ? version->FindDashboard(node->Item.UID) : nullptr;
        if (!dashboard) throw lu::exception("Object is nullptr");
        std::string text = dashboard->DisplayName;
        if (!dashboard->InternalName.empty()) text += " (" + dashboard->InternalName + ")";
        return text;
      }
      if (node->Type == glNavinfoGroup) {
        const TNavInfoGroup* group = FindGroup(version, node->Item.UID);
        if (!group) throw lu::exception("Object is nullptr");
        return group->Name;
      }
      throw lu::exception("Not found.");
    };
    Nodes tree = nodes.Child("Tree");
    TNodeTree::ThreewayMerge({ptrs.Base ? &ptrs.Base->FTree : nullptr, ptrs.Mine ? &ptrs.Mine->FTree : nullptr,
                              ptrs.Thrs ? &ptrs.Thrs->FTree : nullptr},
                             tree, parent, name);
  }
  {
    const auto group = [&ptrs, &parent](Nodes& item, const TUID& uid, MergeResult result) {
      LU_ASSERT_REPORT(result != mrSucces, "mergeresult != mrSucces", __LINE__, "");
      const Pointers<TNavInfoGroup> groups{FindGroup(ptrs.Base, uid), FindGroup(ptrs.Mine, uid),
                                           FindGroup(ptrs.Thrs, uid)};
      // A group deleted in mine is still named after theirs, and one deleted in both after the
      // base. At least one version has to hold it.
      const TNavInfoGroup* shown = groups.Mine ? groups.Mine : groups.Thrs ? groups.Thrs : groups.Base;
      LU_ASSERT(shown != nullptr);
      auto conflict = std::make_unique<TDashboardGroupConflict>(&parent);
      conflict->FMessage = "Dashboard group '" + shown->Name + "'";
      conflict->ItemID = shown->FUID;
      // The parent takes ownership only when the result leaves something to keep; otherwise the
      // conflict is discarded at the end of the callback.
      if (conflict->ProcessMergeResult(item, result, groups)) parent.AddChildConflict(std::move(conflict));
    };
    Nodes groups = nodes.Child("Groups");
    groups.MergeUIDArray(TMergeItemCallback(group), "FUID", uidmrConflictOnOrder, parent,
                         {uvmoKeepOnDelete, uvmoDiffSkipList});
  }
  // The designer sees the conflicts in the order of the base tree; those about nothing in it first.
  std::unordered_map<TUID, int64_t> position;
  // Without a base the map stays empty, all conflicts rank equal and their order does not change.
  if (ptrs.Base) {
    int64_t index = 0;
    for (const std::unique_ptr<TSmallGroupedListItem>& node : ptrs.Base->FTree) {
      position.emplace(node->Item.UID, index);
      ++index;
    }
  }
  // With base nodes M, T and D at 0, 1 and 2, conflicts arriving as D, X, M, where X is not in the
  // base, rank 2, -1 and 0 and end up as X, M, D.
  const auto positionOf = [&position](const std::unique_ptr<TMergeConflict>& conflict) {
    const auto found = position.find(conflict->ItemUID());
    return found == position.end() ? int64_t{-1} : found->second;
  };
  // Stability matters because several conflicts can share a rank, such as those about new items;
  // they keep the order in which they were added.
  std::ranges::stable_sort(parent.ChildConflicts, [&](const std::unique_ptr<TMergeConflict>& a,
                                                      const std::unique_ptr<TMergeConflict>& b) {
    return positionOf(a) < positionOf(b);
  });
}

}  // namespace DudizezAzevoz
