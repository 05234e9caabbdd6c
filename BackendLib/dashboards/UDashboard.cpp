#include "dashboards/UDashboard.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "dashboards/UNavInfo.h"
#include "model/UDependencyCallback.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelContext.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <string>
#include <utility>

namespace DudizezAzevoz {

namespace {

TExpressionStringSettings VisibilitySettings() {
  return {eslScalar, ertBoolean, TKivAvailableScopesSet::FromBits(1u << ssAllRecords), genNoHTML};
}

void tofromFilterBar(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<TControlRef>& list,
                     const std::string& name) {
  const TBXMLNodePtr bar = MemberChild(ToFrom, node, name);
  ToFrom.tofromUIDNameList(bar, list, "FiltersList");
}

// The name a user finds the dashboard by; a damaged document may lack the display name.
std::string DashboardLabel(const TDashboard& dashboard) {
  if (!dashboard.DisplayName.empty()) return dashboard.DisplayName;
  if (!dashboard.InternalName.empty()) return dashboard.InternalName;
  return dashboard.FUID.ToString();
}

}  // namespace

TDashboard::TDashboard(IModelContext* application)
    : Application(application), VisibilityExpression(VisibilitySettings(), "") {}

TDashboard::~TDashboard() = default;

TDashboardItem* TDashboard::AddDashboardItem(std::unique_ptr<TDashboardItem> item, const TUID& parentNodeId) {
  LU_ASSERT(item != nullptr);
  LU_ASSERT(!item->UID().empty() && !FindItem(item->UID()));
  TSmallGroupedListItem* node = DashelTree.AddNode(TUID::CreateUnique());
  node->Parent.UID = parentNodeId;
  node->Item.UID = item->UID();
  node->Type = glDashboardItem;
  Items.push_back(std::move(item));
  return Items.back().get();
}

TDashboardItem* TDashboard::FindItem(const TUID& uid) const {
  for (const std::unique_ptr<TDashboardItem>& item : Items)
    if (item->FUID == uid) return item.get();
  return nullptr;
}

std::vector<TDashboardItem*> TDashboard::GetDashboardItems() const {
  std::vector<TDashboardItem*> items;
  items.reserve(Items.size());
  for (const std::unique_ptr<TDashboardItem>& item : Items) items.push_back(item.get());
  return items;
}

std::vector<TDashboardItemSettings*> TDashboard::GetAllItemSettings() const {
  std::vector<TDashboardItemSettings*> settings;
  for (const std::unique_ptr<TDashboardItem>& item : Items)
    if (TDashboardItemSettings* own = item->GetSettings()) settings.push_back(own);
  return settings;
}

std::unique_ptr<TDashboardItem> TDashboard::RemoveDashboardItem(const TUID& uid) {
  const TSmallGroupedListItem* node = DashelTree.FindNode(uid);
  // The tree changes below; only the ids are kept.
  const bool hadNode = node != nullptr;
  const TUID parent = hadNode ? node->Parent.UID : TUID();
  if (hadNode) {
    std::vector<TUID> children;
    for (const TSmallGroupedListItem* child : DashelTree.Children(node->NodeId)) children.push_back(child->Item.UID);
    for (const TUID& childItem : children) {
      if (FindItem(childItem)) RemoveDashboardItem(childItem);
      else DashelTree.RemoveNode(childItem);
    }
  }
  if (Application && Application->DocumentOpened() && Application->IsActiveDashboardItemUID(uid, NoDependencyTracking))
    Application->NavInfo().SetActiveDashboardItem(TUID());
  DashelTree.RemoveNode(uid);
  const auto found = std::find_if(Items.begin(), Items.end(), [&](const auto& item) { return item->FUID == uid; });
  LU_ASSERT(found != Items.end());
  std::unique_ptr<TDashboardItem> removed = std::move(*found);
  Items.erase(found);
  if (hadNode) {
    const std::vector<TSmallGroupedListItem*> siblings = DashelTree.Children(parent);
    bool centred = false;
    TDashboardItem* first = nullptr;
    for (const TSmallGroupedListItem* sibling : siblings) {
      TDashboardItem* item = FindItem(sibling->Item.UID);
      if (!item) continue;
      if (!first) first = item;
      centred = centred || item->Position == dtCenterPane;
    }
    if (!centred && first) first->Position = dtCenterPane;
  }
  return removed;
}

void TDashboard::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  const TLoadSaveContext* context = ToFrom.Context();
  if (context && context->IdentityKeyCallback) context->IdentityKeyCallback("UID");
  ToFrom.tofromXML(FUID, MemberChild(ToFrom, node, "UID"));
  ToFrom.tofromDisplayText(node, DisplayName, "DisplayName", "");
  ToFrom.tofromString(node, InternalName, "InternalName", "");
  ToFrom.tofromExpressionString(node, VisibilityExpression, "VisibilityExpression", "");
  if (ToFrom.isJson()) return;

  const TBXMLNodePtr dashels = MemberChild(ToFrom, node, "Dashels", lutArray);
  if (ToFrom.isSaving()) {
    for (const std::unique_ptr<TDashboardItem>& item : Items) {
      ToFrom.AddReference("dashel", item->UID());
      item->tofromXML(ToFrom, dashels->AddChild("", lutKeyValueList));
      ToFrom.RemoveLastReference();
    }
  } else {
    Items.clear();
    for (const TBXMLNodePtr& child : dashels->FChildNodes) {
      const TBXMLNodePtr type = child->FindChild("$type");
      const std::string typeName = type ? type->Value() : std::string();
      std::unique_ptr<TDashboardItem> item;
      try {
        item = CreateDashboardItem(typeName, this);
      } catch (const lu::unknown_type_name&) {
        throw lu::exception("Unknown TypeName: " + typeName + ", application too new/old?");
      }
      item->tofromXML(ToFrom, child);
      // Every save names an item by its UID: one read without it could never be written again.
      if (item->FUID.empty())
        throw lu::exception("Unable to load dashboard: " + DashboardLabel(*this) + ". Item " +
                            (item->Name.empty() ? TypeNameOf(*item) : item->Name) + " has no UID");
      Items.push_back(std::move(item));
    }
  }
  DashelTree.tofromXML(ToFrom, MemberChild(ToFrom, node, "DashelTree", lutArray));
  tofromFilterBar(ToFrom, node, FiltersRight, "FiltersRight");
  tofromFilterBar(ToFrom, node, FiltersTop, "FiltersTop");
}

}  // namespace DudizezAzevoz
