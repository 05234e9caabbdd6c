#include "dashboards/UDashboard.h"

#include "UAssert.h"
#include "lu/exception.h"
#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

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
