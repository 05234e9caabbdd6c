// A table's attribute groups and attribute tree, and the designer's JSON of them.

#include "SysUtils.h"
#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "model/UApplicationIssue.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <exception>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

namespace DudizezAzevoz {

// Keeps a table's attribute tree in step with the attributes and groups its nodes name, and
// reports naming problems. A node refers to its item by the item's UID but to its parent by node
// id. Adding therefore creates and places the node first, then hands the item to the table, and
// withdraws the node if that fails. Group visibility is computed afresh from the tree on each
// call. The name checks share the comparison below, which ignores letter case, so "Sales" and
// "sales" count as one name.
bool TCompareTextLess::operator()(const std::string& a, const std::string& b) const { return CompareText(a, b) < 0; }

TTableItem* TTable::AddAttributeWithNode(std::unique_ptr<TTableItem> item, bool addJoinAttributes, bool makeUniqueName,
                                         const TUID& OnNodeId, int32_t dropKind) {
  LU_ASSERT_REPORT(item->SaveInApplication(), "a->SaveInApplication()", __LINE__,
                   "We're not saving this attribute in the application, but we want to display it? As this attribute "
                   "is not saved, the node that would have been added to the tree would become invalid after "
                   "loading the application.");
  LU_ASSERT_REPORT(!OnNodeId.empty(), "!OnNodeId.empty()", __LINE__, "Use TUID::TreeRootId(), when needed");
  const TUID nodeId = TUID::CreateUnique();
  TSmallGroupedListItem* node = AttributeTree.AddNode(nodeId);
  // The item pointer is empty after the move below, so the undo step needs this plain one. It is
  // first only compared, and read just when the table holds the attribute, since a failed
  // AddAttribute may already have destroyed it.
  TTableItem* raw = item.get();
  bool done = false;
  // A node that names no attribute would break every later writing of the tree (a corrupted stored
  // file): after any failure it stays only for an attribute that did enter the table. Loading, merging
  // and the fixtures roll nothing back; a request's rollback would remove the node as well.
  lu::on_leave undo([&] {
    if (done) return;
    if (IndexOfAttribute(raw) >= 0) {
      node->Item = {raw->FUID, ""};
    } else {
      AttributeTree.Remove(nodeId);
    }
  });
  try {
    node->Type = glAttribute;
    node->Parent = {TUID::TreeRootId(), ""};
    AttributeTree.DragNode(nodeId, OnNodeId, dropKind == 1 ? "DragAfter" : "DragOver");
    TTableItem* added = AddAttribute(std::move(item), addJoinAttributes, makeUniqueName);
    node->Item = {added->UID(), ""};
    done = true;
    return added;
  } catch (const std::runtime_error& e) {
    // Runtime errors leave as AbandonChangesError with their text kept; other exceptions pass
    // unchanged. The undo step runs either way.
    throw lu::AbandonChangesError(std::string("Add attribute: ") + e.what());
  }
}

TSmallGroupedListItem* TTable::AddAttributeGroup(std::unique_ptr<TAttributeGroup> group, const TUID& OnNodeId,
                                                 int32_t dropKind) {
  LU_ASSERT_REPORT(!OnNodeId.empty(), "!OnNodeId.empty()", __LINE__, "Use TUID::TreeRootId(), when needed");
  const TUID nodeId = TUID::CreateUnique();
  TSmallGroupedListItem* node = AttributeTree.AddNode(nodeId);
  bool done = false;
  // After any failure the group goes with the caller's pointer; a node of a group that does not
  // exist must not stay (a corrupted stored file for every caller that rolls nothing back).
  lu::on_leave undo([&] {
    if (!done) AttributeTree.Remove(nodeId);
  });
  // The UID has to be read before the group is moved into the table below.
  node->Item = {group->UID(), ""};
  node->Type = glAttributeGroup;
  node->Parent = {TUID::TreeRootId(), ""};
  AttributeTree.DragNode(nodeId, OnNodeId, dropKind == 1 ? "DragAfter" : "DragOver");
  FAttributeGroups.Add(std::move(group));
  done = true;
  return node;
}

void TTable::RemoveAttributeGroup(const TUID& groupUID) {
  TSmallGroupedListItem* Node = AttributeTree.FindNode(groupUID);
  LU_ASSERT_REPORT(Node, "Node", __LINE__, "Group is not in this table");
  const TUID nodeId = Node->NodeId;
  // Direct children move up to the group's own parent: with root > G > a, removing G leaves root >
  // a. This has to precede Remove, because Node->Parent is read from the node that goes.
  for (const auto& child : AttributeTree)
    if (child->Parent.UID == nodeId) child->Parent = Node->Parent;
  AttributeTree.Remove(nodeId);
  FAttributeGroups.Remove(groupUID);
}

TAttributeGroup* TTable::GetAttributeGroup(const TUID& groupUID) const { return FAttributeGroups.Find(groupUID); }

// Sets both flags of each group from scratch. The first pass handles attributes and records which
// groups have children; the second handles nested groups and relies on those finished flags.
void TTable::ComputeGroupVisibility(const TTableItemFilter& filter) {
  for (const auto& group : FAttributeGroups) group->HasChildren = group->Visible = false;
  // The group of a node's parent, when the parent is a group node of a known group.
  const auto parentGroup =
      [&](const TSmallGroupedListItem& node) -> std::pair<TSmallGroupedListItem*, TAttributeGroup*> {
    if (node.Parent.UID == TUID::TreeRootId()) return {nullptr, nullptr};
    TSmallGroupedListItem* parent = AttributeTree.FindChecked(node.Parent.UID);
    if (!parent || parent->Type != glAttributeGroup) return {nullptr, nullptr};
    return {parent, FAttributeGroups.FindChecked(parent->Item.UID)};
  };
  const auto markShown = [&](TSmallGroupedListItem* parent, TAttributeGroup* group) {
    group->Visible = true;
    MarkGroupChainVisible(parent->Parent.UID);
  };
  for (const auto& node : AttributeTree) {
    const auto [parent, group] = parentGroup(*node);
    if (!group) continue;
    // Hidden attributes and subgroups count as children too. A group holding only hidden
    // attributes thus ends with HasChildren true and Visible false, which the second pass tells
    // apart from an empty group.
    group->HasChildren = true;
    if (node->Type != glAttribute) continue;
    TTableItem* a = FindAttributeByUID(node->Item.UID, loSearchCurrentTableOnly);
    bool shown = a && a->Availability() != aaHidden;
    // Without a filter a private attribute still shows its group; with one it does not, even if
    // the filter returns a visible item for it.
    if (shown && filter) {
      const TTableItem* f = filter(a);
      shown = f && f->Availability() != aaHidden && a->Availability() != aaPrivate;
    }
    if (shown) markShown(parent, group);
  }
  for (const auto& node : AttributeTree) {
    if (node->Type != glAttributeGroup) continue;
    const auto [parent, group] = parentGroup(*node);
    if (!group) continue;
    const TAttributeGroup* own = FAttributeGroups.FindChecked(node->Item.UID);
    // An empty group makes its parent visible although its own Visible stays false: for G1 > G2
    // with G2 empty, only G1 is marked.
    if (own && (!own->HasChildren || own->Visible)) markShown(parent, group);
  }
}

// Climbs from the given node and marks each group until a node or group is not found or a group is
// already visible. Stopping there is enough because whoever marked that group also climbed from
// it. Parents that form a cycle end the loop as well, since a second visit finds the flag set.
void TTable::MarkGroupChainVisible(const TUID& nodeId) {
  for (TUID id = nodeId;;) {
    const TSmallGroupedListItem* node = AttributeTree.FindChecked(id);
    if (!node) return;
    TAttributeGroup* group = FAttributeGroups.FindChecked(node->Item.UID);
    if (!group || group->Visible) return;
    group->Visible = true;
    id = node->Parent.UID;
  }
}

void TTable::MarkDuplicateNames() {
  std::map<std::string, TTableItem*, TCompareTextLess> seen;
  for (TTableItem* a : GetAttributes()) {
    // Clearing the flag on the item's own turn loses nothing: duplicates flag only the current
    // item and one visited earlier.
    a->FDisplayNameNotUnique = false;
    if (!a->SaveInApplication()) continue;
    const auto [it, added] = seen.emplace(a->FullDisplayName(), a);
    if (added) continue;
    // The map keeps the first holder of a name, so it is flagged along with each later one: of
    // "Cost", "Sales" and "sales" the last two are marked.
    it->second->FDisplayNameNotUnique = true;
    a->FDisplayNameNotUnique = true;
  }
}

std::set<std::string, TCompareTextLess> TTable::NamesDifferingByImplicitAliases() const {
  std::set<std::string, TCompareTextLess> keys;
  std::set<std::string, TCompareTextLess> result;
  for (const TTableItem* a : GetAttributes()) {
    if (!a->SaveInApplication() || a->Availability() != aaPublic) continue;
    // The first attribute with a given join path and short name only claims the key; the qualified
    // names of later ones are returned.
    if (!keys.insert(a->JoinPathDescription() + std::string(a->ShortName())).second)
      result.insert(a->QualifiedShortName());
  }
  return result;
}

void TTable::WarningsJson(const TApplicationIssueCallback& callback) {
  const auto tableIssue = [&](bool noDialog, std::string message, TApplicationIssueType type) {
    TApplicationIssue issue;
    issue.ItemRef.Add("itemid", UID());
    issue.ItemRef.Add("itemtype", "table");
    if (noDialog) issue.ItemRef.Add("doNotOpenDialog", true);
    issue.ItemRef.GetJSON();
    issue.ItemPath = FName;
    issue.Message = std::move(message);
    issue.Type = type;
    callback(issue);
  };
  for (const std::string& name : NamesDifferingByImplicitAliases())
    tableIssue(true, "Multiple attribute's names only differ by implicit aliases and will break unions: " + name,
               pmGenericWarning);
  std::set<std::string, TCompareTextLess> names;
  for (TTableItem* a : GetAttributes()) {
    if (a->Availability() == aaHidden) continue;
    // Read before ReportWarnings, which may initialize the attribute as a side effect; the log
    // line depends on the difference.
    const bool wasInitialized = a->Initialized();
    a->ReportWarnings(callback);
    if (!wasInitialized && a->Initialized())
      Log("Warning: Attribute initialized when checking for warnings: " + a->LogName() + ".");
    // Hidden attributes were skipped above, so a name shared with one of them is not reported
    // here.
    if (a->SaveInApplication() && !names.insert(a->Name()).second)
      tableIssue(false,
                 "Internal error: Multiple attributes with the same name: " + a->Name() + ". " + lu::BugReportHint(),
                 pmSoftwareBug);
  }
}

TJSONObject TTable::InfoJson() const {
  TJSONObject object;
  object.Add("name", FName);
  object.Add("itemid", UID());
  object.Add("type", "table");
  object.Add("subtype", TypeName());
  return object;
}

}  // namespace DudizezAzevoz
