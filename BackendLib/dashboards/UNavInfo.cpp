#include "dashboards/UNavInfo.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemView.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelContext.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tables/UMultiDataSet.h"
#include "text/UStringRoutines.h"

#include <cctype>
#include <algorithm>
#include <memory>
#include <set>
#include <utility>

namespace DudizezAzevoz {

namespace {

// The word form of the group kind in data before major 212.
TNavInfoType NavInfoTypeFromWord(const std::string& word) {
  if (word == "dashboard") return niDashboard;
  if (word == "alterlist") return niDashboardTab;
  if (word == "tablist") return niDashboardMenu;
  if (word == "menulist") return niDashboardSubMenu;
  return niRoot;
}

}  // namespace

TNavInfoGroup::TNavInfoGroup()
    : VisibilityExpression({eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(1), genHTML}, "") {}

void TNavInfoGroup::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TNamedGroup::tofromXML(ToFrom, node);
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorNavInfoTypeNumbers)) {
    ToFrom.tofromEnum(node, Type, "Type", TNavInfoType(niRoot));
  } else {
    std::string word;
    ToFrom.tofromTreeTextChild(node, word, "Type", "");
    Type = NavInfoTypeFromWord(word);
  }
  ToFrom.tofromExpressionString(node, VisibilityExpression, "VisibilityExpression", "");
}

TNavInfo::TNavInfo(IModelContext& context) : FDashboards(&context), FContext(context) {}
TNavInfo::~TNavInfo() = default;

TDashboard* TNavInfo::FindDashboard(const TUID& uid) const {
  for (const std::unique_ptr<TDashboard>& dashboard : FDashboards)
    if (dashboard->FUID == uid) return dashboard.get();
  return nullptr;
}

void TNavInfo::Clear() {
  FTree.Clear();
  FDashboards.ActiveDashboard = nullptr;
  FDashboards.Dashboards.Clear();
  FGroups.Clear();
}

TDashboard* TNavInfo::AddDashboard(const std::string& displayName, const std::string& internalName,
                                   const TUID& parentNodeId, TUID uid) {
  TDashboard* dashboard = FDashboards.AddDashboard(displayName, internalName, uid);
  TSmallGroupedListItem* node = FTree.AddNode(TUID::CreateUnique());
  node->Parent.UID = parentNodeId;
  node->Item.UID = uid;
  node->Type = glDashboard;
  return dashboard;
}

TNavInfoGroup* TNavInfo::AddGroup(const std::string& name, TNavInfoType type, const TUID& parentNodeId) {
  auto group = std::make_unique<TNavInfoGroup>();
  group->FUID = TUID::CreateUnique();
  group->Name = name;
  group->Type = type;
  TSmallGroupedListItem* node = FTree.AddNode(TUID::CreateUnique());
  node->Parent.UID = parentNodeId;
  node->Item.UID = group->FUID;
  node->Type = glNavinfoGroup;
  return FGroups.Add(std::move(group));
}

TNavInfoType TNavInfo::LevelOf(const TUID& nodeId) const {
  if (nodeId == TUID::TreeRootId()) return niRoot;
  const TSmallGroupedListItem* node = FTree.Find(nodeId);
  if (node && node->Type == glNavinfoGroup)
    if (const TNavInfoGroup* group = FGroups.Find(node->Item.UID)) return group->Type;
  return niDashboard;
}

void TNavInfo::FixTree(const TUID& nodeId) {
  const TNavInfoType parentLevel = LevelOf(nodeId);
  const std::vector<TSmallGroupedListItem*> children = FTree.Children(nodeId);
  for (TSmallGroupedListItem* child : children) {
    const TNavInfoType level = LevelOf(child->NodeId);
    TNavInfoGroup* group = child->Type == glNavinfoGroup ? FGroups.Find(child->Item.UID) : nullptr;
    if (parentLevel == niDashboardMenu) {
      if (level == niDashboardMenu && group) group->Type = niDashboardTab;
      if (level == niDashboard && child->Type == glDashboard) {
        const TDashboard* dashboard = FindDashboard(child->Item.UID);
        TNavInfoGroup* tab = AddGroup(dashboard ? dashboard->DisplayName : std::string(), niDashboardTab, nodeId);
        child->Parent.UID = FTree.FindNode(tab->FUID)->NodeId;
        child->Parent.Name.clear();
      }
    } else if (parentLevel == niRoot || parentLevel == niDashboardSubMenu) {
      if (level == niDashboardTab && group) group->Type = niDashboardMenu;
      if (level == niDashboard) {
        if (parentLevel == niDashboardSubMenu && children.size() == 1 && group) group->Type = niDashboardMenu;
        TNavInfoGroup* menu = AddGroup("New menu", niDashboardMenu, nodeId);
        TNavInfoGroup* tab = AddGroup("New tab", niDashboardTab, FTree.FindNode(menu->FUID)->NodeId);
        child->Parent.UID = FTree.FindNode(tab->FUID)->NodeId;
        child->Parent.Name.clear();
      }
    }
    FixTree(child->NodeId);
  }
}

TDashboard* TNavInfo::FindFirstVisibleDashboard(const TUID& nodeId) const {
  for (const TSmallGroupedListItem* child : FTree.Children(nodeId)) {
    if (child->Type == glDashboard)
      if (TDashboard* dashboard = FindDashboard(child->Item.UID)) return dashboard;
    if (TDashboard* below = FindFirstVisibleDashboard(child->NodeId)) return below;
  }
  return nullptr;
}

void TNavInfo::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  FTree.tofromXML(ToFrom, MemberChild(ToFrom, node, "Tree", lutArray));
  FDashboards.tofromXML(ToFrom, MemberChild(ToFrom, node, "Dashboards", lutArray));
  tofromGroups(ToFrom, MemberChild(ToFrom, node, "Groups", lutArray));
}

void TNavInfo::tofromGroups(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (ToFrom.isSaving()) {
    for (const std::unique_ptr<TNavInfoGroup>& group : FGroups) {
      ToFrom.AddReference("groups", group->UID());
      group->tofromXML(ToFrom, node->AddChild("", lutKeyValueList));
      ToFrom.RemoveLastReference();
    }
    return;
  }
  FGroups.Clear();
  for (const TBXMLNodePtr& child : node->FChildNodes) {
    auto group = std::make_unique<TNavInfoGroup>();
    group->tofromXML(ToFrom, child);
    FGroups.Add(std::move(group));
  }
}

TDashboardItem* TNavInfo::FindDashboardItem(const TUID& uid) const {
  for (const std::unique_ptr<TDashboard>& dashboard : FDashboards)
    for (const std::unique_ptr<TDashboardItem>& item : dashboard->Dashels)
      if (item->UID() == uid) return item.get();
  return nullptr;
}

TDashboardItem* TNavInfo::FindCurrentDashboardItem(const TUID& uid) const {
  if (!FDashboards.ActiveDashboard) return nullptr;
  for (const std::unique_ptr<TDashboardItem>& item : FDashboards.ActiveDashboard->Dashels)
    if (item->UID() == uid) return item.get();
  return nullptr;
}

TDashboardItem* TNavInfo::FirstView() const {
  if (!FDashboards.ActiveDashboard) return nullptr;
  for (const std::unique_ptr<TDashboardItem>& item : FDashboards.ActiveDashboard->Dashels)
    if (dynamic_cast<TDashboardItemView*>(item.get())) return item.get();
  return nullptr;
}

bool TNavInfo::SetActiveDashboardItem(const TUID& uid) {
  TUID active = uid;
  TActiveItemType type = aiNone;
  if (active.empty()) {
    if (TDashboardItem* view = FirstView()) {
      active = view->UID();
      type = aiDashboardItem;
    }
  } else if (dynamic_cast<TTableItemControl*>(FContext.MultiDataSet().GetAttributeByUIDNoCreate(active))) {
    type = aiFilter;
  } else if (FindCurrentDashboardItem(active)) {
    type = aiDashboardItem;
  }
  TTableItemActiveDashboardItem* item = FContext.ActiveDashboardItemSystemItem(NoDependencyTracking);
  const TTableItemActiveDashboardItem::TInput before = item->Input();
  item->setInput(active, type);
  return !(before.ItemId == item->Input().ItemId && before.ItemType == item->Input().ItemType);
}

bool TNavInfo::DeleteItem(const TUID& itemUID) {
  const TSmallGroupedListItem* node = FTree.FindNode(itemUID);
  LU_ASSERT_MSG(node != nullptr, "false");
  if (node->Type != glDashboard) return DeleteGroup(itemUID);
  if (FDashboards.size() == 1) return false;
  const TSmallGroupedListItem* parent = FTree.Find(node->Parent.UID);
  const TUID parentNode = parent ? parent->NodeId : TUID();
  FTree.RemoveNode(itemUID);
  if (FindDashboard(itemUID)) FDashboards.RemoveDashboard(itemUID);
  if (const TSmallGroupedListItem* group = parentNode.empty() ? nullptr : FTree.Find(parentNode))
    if (group->Type == glNavinfoGroup && FTree.Children(parentNode).empty()) DeleteItem(TUID(group->Item.UID));
  return true;
}

bool TNavInfo::DeleteGroup(const TUID& groupUID) {
  bool all = true;
  if (const TSmallGroupedListItem* node = FTree.FindNode(groupUID)) {
    std::vector<TUID> children;
    for (const TSmallGroupedListItem* child : FTree.Children(node->NodeId)) children.push_back(child->Item.UID);
    for (const TUID& child : children)
      if (!DeleteItem(child)) all = false;
  }
  if (!all) return false;
  FTree.RemoveNode(groupUID);
  FGroups.Remove(groupUID);
  return true;
}

std::vector<std::string> TNavInfo::GetItemPathParts(const TUID& dashboardUID) const {
  std::vector<std::string> parts;
  if (dashboardUID == TUID::TempId()) return parts;
  const TDashboard* dashboard = FindDashboard(dashboardUID);
  const TSmallGroupedListItem* node = FTree.FindNode(dashboardUID);
  LU_ASSERT_MSG(dashboard != nullptr && node != nullptr, "Object is nullptr");
  if (FTree.Children(node->Parent.UID).size() >= 2) parts.push_back(dashboard->DisplayName);
  std::set<TUID> seen{node->NodeId};
  for (const TSmallGroupedListItem* up = FTree.Find(node->Parent.UID); up && seen.insert(up->NodeId).second;
       up = FTree.Find(up->Parent.UID)) {
    const TNavInfoGroup* group = FGroups.Find(up->Item.UID);
    LU_ASSERT_MSG(group != nullptr, "What item is in the list?");
    if (!parts.empty() && parts.front() == group->Name) continue;
    parts.insert(parts.begin(), group->Name);
  }
  return parts;
}

std::string TNavInfo::GetDashboardPath(const TUID& dashboardUID) const {
  const TDashboard* dashboard = FindDashboard(dashboardUID);
  if (!dashboard) return "Unknown UID";
  std::string path;
  for (const std::string& part : GetItemPathParts(dashboardUID)) path += (path.empty() ? "" : "/") + part;
  path += "/" + dashboard->DisplayName;
  if (!dashboard->InternalName.empty()) path += " (" + dashboard->InternalName + ")";
  return path;
}

std::string TNavInfo::GetDashboardItemPath(const TUID& itemUID, const std::string& separator,
                                           bool insideDashboard) const {
  const TDashboard* owner = nullptr;
  for (const std::unique_ptr<TDashboard>& dashboard : FDashboards)
    if (dashboard->FindDashboardItem(itemUID)) {
      owner = dashboard.get();
      break;
    }
  if (!owner) return {};
  std::vector<std::string> parts;
  if (insideDashboard) {
    const TSmallGroupedListItem* node = owner->DashelTree.FindNode(itemUID);
    LU_ASSERT_MSG(node != nullptr, "Object is nullptr");
    // A damaged tree may run in a circle; each node counts once.
    std::set<TUID> seen;
    for (; node && seen.insert(node->NodeId).second; node = owner->DashelTree.Find(node->Parent.UID)) {
      const TDashboardItem* item = owner->FindDashboardItem(node->Item.UID);
      LU_ASSERT_MSG(item != nullptr, "What item is in the list?");
      if (!parts.empty() && parts.front() == item->Name) continue;
      parts.insert(parts.begin(), item->Name);
    }
  } else {
    parts = GetItemPathParts(owner->FUID);
    const std::string& name = owner->FindDashboardItem(itemUID)->Name;
    if (parts.empty() || parts.back() != name) parts.push_back(name);
  }
  std::string path;
  for (size_t i = 0; i < parts.size(); ++i) path += (i ? separator : std::string()) + parts[i];
  return path;
}

}  // namespace DudizezAzevoz
