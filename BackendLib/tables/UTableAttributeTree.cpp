// A table's attribute groups and attribute tree, and the designer's JSON of them.

#include "SysUtils.h"
#include "UAssert.h"
#include "attributes/UAttributeUnion.h"
#include "data/UTableItemJoin.h"
#include "data/UTableJoin.h"
#include "json/UJSONBuilder.h"
#include "log/ULogging.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "lu/on_leave.h"
#include "model/UApplicationIssue.h"
#include "model/UModelContext.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <exception>
#include <map>
#include <optional>
#include <unordered_set>
#include <utility>

namespace DudizezAzevoz {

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
  TTableItem* raw = item.get();
  bool done = false;
  // A node that names no attribute would break every later writing of the tree: after any failure
  // it stays only for an attribute that did enter the table.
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
  // exist must not stay.
  lu::on_leave undo([&] {
    if (!done) AttributeTree.Remove(nodeId);
  });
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
  for (const auto& child : AttributeTree)
    if (child->Parent.UID == nodeId) child->Parent = Node->Parent;
  AttributeTree.Remove(nodeId);
  FAttributeGroups.Remove(groupUID);
}

TAttributeGroup* TTable::GetAttributeGroup(const TUID& groupUID) const { return FAttributeGroups.Find(groupUID); }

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
    group->HasChildren = true;
    if (node->Type != glAttribute) continue;
    TTableItem* a = FindAttributeByUID(node->Item.UID, loSearchCurrentTableOnly);
    bool shown = a && a->Availability() != aaHidden;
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
    if (own && (!own->HasChildren || own->Visible)) markShown(parent, group);
  }
}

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

int32_t TTable::JsonAttributeTree(TJSONArray& array, const TUID& parentId, std::unordered_set<TUID>& displayed,
                                  const TTableItemFilter& filter) {
  std::unordered_map<TUID, TUID> jsonIds{{TUID::TreeRootId(), parentId}};
  for (const auto& node : AttributeTree)
    jsonIds[node->NodeId] = filter ? TUID::Combine(parentId, node->NodeId) : node->NodeId;
  const auto jsonId = [&](const TUID& id) {
    const auto it = jsonIds.find(id);
    return it == jsonIds.end() ? id : it->second;
  };
  const IModelContext* context = ModelContext();
  const auto opened = [&](const TUID& itemId) { return !(context && context->ItemCollapsed(itemId)); };

  // The saved join and union attributes of a join table by the path and original they stand for: a
  // source table's tree shows them in place of the source's own attributes.
  TTableJoin* join = dynamic_cast<TTableJoin*>(this);
  std::map<std::pair<TUID, TUID>, TTableItem*> joined;
  if (join) {
    for (TTableItem* a : GetAttributes()) {
      if (!a->SaveInApplication()) continue;
      if (const auto* item = dynamic_cast<const TTableItemJoin*>(a)) {
        joined.emplace(std::pair(item->OriginalAttribute.Path.UID, item->OriginalAttribute.Attribute.UID), a);
      } else if (const auto* merged = dynamic_cast<const TAttributeUnion*>(a)) {
        for (const TOriginalAttribute& entry : merged->FOriginalAttributes)
          joined.emplace(std::pair(entry.Path.UID, entry.Attribute.UID), a);
      }
    }
  }

  for (TTableItem* a : GetAttributes()) {
    if (a->SaveInApplication()) continue;
    TTableItem* shown = a;
    if (filter) {
      if (a->Availability() != aaPublic) continue;
      shown = filter(a);
      if (!shown) continue;
    }
    TJSONObject object;
    object.Add("nodeid", TUID::Combine(parentId, shown->FUID));
    object.Add("parentid", parentId);
    shown->AddInfoToJSON(object, false);
    object.Add("internal", true);
    array.AddObject(object);
  }

  ComputeGroupVisibility(filter);
  int32_t count = 0;
  for (const auto& node : AttributeTree) {
    LU_ASSERT_REPORT(!node->Parent.UID.empty(), "!AttributeTree[i]->ParentID.empty()", __LINE__, "");
    TJSONObject object;
    switch (node->Type.ToInt()) {
      case glAttribute: {
        TTableItem* A = FindAttributeByUID(node->Item.UID, loSearchCurrentTableOnly);
        LU_ASSERT_REPORT(A, "A", __LINE__, "no attribute found for item in the tree");
        if (filter) {
          if (A->Availability() != aaPublic) continue;
          A = filter(A);
          if (!A) continue;
        }
        A->AddInfoToJSON(object, false);
        displayed.insert(A->FUID);
        break;
      }
      case glAttributeGroup: {
        const TAttributeGroup* G = GetAttributeGroup(node->Item.UID);
        LU_ASSERT_REPORT(G, "G", __LINE__, "");
        object.AddObject("name", ApplicationStringToJSON(G->Name));
        object.Add("type", "attributegroup");
        object.Add("ishiddengroup", G->HasChildren && !G->Visible);
        object.Add("itemid", G->FUID);
        object.Add("opened", opened(G->FUID));
        break;
      }
      case glSubTable: {
        TTableJoin* J = lu::assert_cast<TTableJoin>(this);
        const TTableLookupPathEntry* Info = J->GetPathInfo(node->Item.UID);
        LU_ASSERT_REPORT(Info, "Info", __LINE__, "");
        // Read without appending: writing the tree must not add path settings.
        bool autoHide = false;
        for (const TJoinTableInfo& info : J->FTableInfo)
          if (info.PathId == Info->PathId) autoHide = info.AutoHideAttrs;
        if (TTable* source = MultiDataSet ? MultiDataSet->GetTableByUID(Info->TableName.UID) : nullptr) {
          const TUID pathId = Info->PathId;
          const TTableItemFilter through = [&](TTableItem* item) -> TTableItem* {
            const auto it = joined.find(std::pair(pathId, item->FUID));
            if (it == joined.end() || displayed.contains(it->second->FUID)) return nullptr;
            if (!filter) return it->second;
            if (it->second->Availability() != aaPublic) return nullptr;
            return filter(it->second);
          };
          if (source->JsonAttributeTree(array, jsonId(node->NodeId), displayed, through) == 0) continue;
        }
        std::string name = Info->GetTableName();
        if (const std::string path = Info->TablePath(); !path.empty()) name += " (" + path + ")";
        object.Add("name", name);
        object.Add("type", "subtable");
        object.Add("itemid", Info->PathId);
        object.Add("opened", opened(node->Item.UID));
        object.Add("autohideattrs", autoHide);
        object.Add("parenttableid", UID());
        break;
      }
      default:
        LU_ASSERT_REPORT(false, "false", __LINE__, "type unknown.");
    }
    ++count;
    object.Add("nodeid", jsonId(node->NodeId));
    object.Add("parentid", jsonId(node->Parent.UID));
    array.AddObject(object);
  }
  return count;
}

void TTable::JsonAttributeTreeChecked(TJSONArray& array, const TUID& parentId) {
  std::unordered_set<TUID> displayed;
  JsonAttributeTree(array, parentId, displayed, {});
  FTreeCheckIssues.clear();
  for (TTableItem* a : GetAttributes()) {
    // A read request changes no data: an attribute whose check fails is reported and stays, with
    // every reference to it as it was.
    try {
      const std::string prefix = "Error: " + FName + "." + a->Name();
      if (const auto* merged = dynamic_cast<const TAttributeUnion*>(a)) {
        std::unordered_set<TUID> paths;
        std::optional<bool> firstSaved;
        for (const TOriginalAttribute& entry : merged->FOriginalAttributes) {
          const TTableItem* original = lu::assert_not_null(
              MultiDataSet ? MultiDataSet->GetAttributeByUIDNoCreate(entry.Attribute.UID) : nullptr);
          if (!firstSaved) firstSaved = original->SaveInApplication();
          if (a->SaveInApplication() && !original->SaveInApplication()) {
            Log(prefix + " has original attribute with incompatible save-in-application state.");
          } else if (original->SaveInApplication() != *firstSaved) {
            Log(prefix + " has original attributes with different save-in-application states.");
          }
          if (!paths.insert(entry.Path.UID).second)
            Log(prefix +
                " has original attributes in the same table, please set input attributes for this union which "
                "share the same table to private (and then back to public). " +
                lu::BugReportHint());
        }
      } else if (auto* item = dynamic_cast<TTableItemJoin*>(a)) {
        if (item->SaveInApplication() && !item->GetOriginalAttribute()->SaveInApplication())
          Log(prefix + " has original attribute with incompatible save-in-application state.");
      }
      if (a->SaveInApplication() && !displayed.contains(a->FUID))
        Log("Warning: " + FName + "." + a->Name() + " not displayed.");
    } catch (const std::exception& e) {
      // The stored name: the failing check may be Name itself.
      const std::string name =
          (dynamic_cast<const TAttributeUnion*>(a) ? std::string(TAttributeUnion::NamePrefix) : "") + a->FName;
      const std::string message = "Error: " + FName + "." + name + " " + e.what();
      Log(message);
      TApplicationIssue issue;
      issue.ItemRef.Add("itemid", a->FUID);
      issue.ItemRef.Add("itemtype", "attribute");
      issue.ItemRef.GetJSON();
      issue.ItemPath = FName;
      issue.Message = message;
      issue.IssueType = pmSoftwareBug;
      FTreeCheckIssues.push_back(std::move(issue));
    }
  }

  displayed.clear();
  std::vector<TUID> duplicates;
  for (const auto& node : AttributeTree) {
    if (node->Type != glAttribute && node->Type != glAttributeGroup) continue;
    if (!displayed.insert(node->Item.UID).second) duplicates.push_back(node->NodeId);
  }
  for (const TUID& nodeId : duplicates) {
    const TUID item = AttributeTree.FindChecked(nodeId)->Item.UID;
    const TTableItem* a = FindAttributeByUID(item, loSearchCurrentTableOnly);
    Log("Error: " + (a ? "Attribute " + a->LogName() : std::string("A tree item")) +
        " is removed, because it was displayed twice. " + lu::BugReportHint());
    AttributeTree.Remove(nodeId);
  }

  for (const auto& group : FAttributeGroups) {
    if (AttributeTree.FindNode(group->FUID)) continue;
    Log("Error: Table-item group '" + FName + "." + group->Name + "' (" + group->FUID.ToString() +
        ") has no matching tree node. " + lu::BugReportHint());
  }
}

void TTable::MarkDuplicateNames() {
  std::map<std::string, TTableItem*, TCompareTextLess> seen;
  for (TTableItem* a : GetAttributes()) {
    a->FDisplayNameNotUnique = false;
    if (!a->SaveInApplication()) continue;
    const auto [it, added] = seen.emplace(a->FullDisplayName(), a);
    if (added) continue;
    it->second->FDisplayNameNotUnique = true;
    a->FDisplayNameNotUnique = true;
  }
}

std::set<std::string, TCompareTextLess> TTable::NamesDifferingByImplicitAliases() const {
  std::set<std::string, TCompareTextLess> keys;
  std::set<std::string, TCompareTextLess> result;
  for (const TTableItem* a : GetAttributes()) {
    if (!a->SaveInApplication() || a->Availability() != aaPublic) continue;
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
    issue.IssueType = type;
    callback(issue);
  };
  for (const std::string& name : NamesDifferingByImplicitAliases())
    tableIssue(true, "Multiple attribute's names only differ by implicit aliases and will break unions: " + name,
               pmGenericWarning);
  std::set<std::string, TCompareTextLess> names;
  for (TTableItem* a : GetAttributes()) {
    if (a->Availability() == aaHidden) continue;
    const bool wasInitialized = a->Initialized();
    a->ReportWarnings(callback);
    if (!wasInitialized && a->Initialized())
      Log("Warning: Attribute initialized when checking for warnings: " + a->LogName() + ".");
    if (a->SaveInApplication() && !names.insert(a->Name()).second)
      tableIssue(false,
                 "Internal error: Multiple attributes with the same name: " + a->Name() + ". " + lu::BugReportHint(),
                 pmSoftwareBug);
  }
  for (const TApplicationIssue& issue : FTreeCheckIssues) callback(issue);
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
