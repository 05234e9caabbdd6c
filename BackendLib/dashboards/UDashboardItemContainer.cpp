/*
 * Implements the dashboard item that groups other items and can show them as tabs. Its single
 * stored setting is the tab flag; everything else goes through the base class first. The children
 * are not members of the container but are read from the dashboard's element tree on request.
 */
#include "dashboards/UDashboardItemContainer.h"

#include "dashboards/UDashboard.h"
#include "json/UJSONBuilder.h"
#include "storage/UGroupedList.h"
#include "storage/document/UStreamLoadSave.h"

#include <utility>

namespace DudizezAzevoz {

// The true selects the restricted scopes for the item's expressions.
TDashboardItemContainer::TDashboardItemContainer(TDashboard* owner, std::string name, TDashboardItemType position)
    : TDashboardItem(owner, true, std::move(name), position) {}

TDashboardItemContainer::TDashboardItemContainer(TDashboard* owner)
    : TDashboardItemContainer(owner, std::string(), dtBottomPane) {}

TDashboardItemContainer::~TDashboardItemContainer() = default;

void TDashboardItemContainer::WriteJSON(TJSONObject& json, bool shortForm) const {
  TDashboardItem::WriteJSON(json, shortForm);
  if (!shortForm) json.Add("istabcontainer", isTabContainer);
}

void TDashboardItemContainer::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TDashboardItem::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, isTabContainer, "isTabContainer", false);
}

// A source of another kind supplies just the base members, and the tab flag here keeps its value.
void TDashboardItemContainer::Assign(const TDashboardItem& source, bool keepUID) {
  TDashboardItem::Assign(source, keepUID);
  if (const auto* container = dynamic_cast<const TDashboardItemContainer*>(&source))
    isTabContainer = container->isTabContainer;
}

bool TDashboardItemContainer::IsContainer() const { return true; }

std::vector<TControlRef> TDashboardItemContainer::GetActiveFilterUIDs() const { return {}; }

// Needs a dashboard, since GetDashboard throws without one. The tree links elements by NodeId, not
// by item UID, hence the two steps: find the container's element by UID, then list the children
// under its NodeId. A container without an element gives an empty list. The returned items stay
// owned by the dashboard.
std::vector<TDashboardItem*> TDashboardItemContainer::GetChildren() const {
  const TDashboard& dashboard = *GetDashboard();
  std::vector<TDashboardItem*> children;
  const TSmallGroupedListItem* element = dashboard.DashelTree.FindNode(UID());
  if (element == nullptr) return children;
  for (const TSmallGroupedListItem* child : dashboard.DashelTree.Children(element->NodeId))
    children.push_back(dashboard.FindDashboardItem(child->Item.UID));
  return children;
}

}  // namespace DudizezAzevoz
