#include "dashboards/UDashboardItemContainer.h"

#include "UAssert.h"
#include "json/UJSONBuilder.h"
#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

TDashboardItemContainer::TDashboardItemContainer(TDashboard* owner, const std::string& name,
                                                 TDashboardItemType position)
    : TDashboardItem(owner, name, position) {}

TDashboardItemContainer::TDashboardItemContainer(TDashboard* owner) : TDashboardItemContainer(owner, "", dtBottomPane) {}

void TDashboardItemContainer::WriteJSON(TJSONObject& json, bool shortForm) const {
  TDashboardItem::WriteJSON(json, shortForm);
  if (!shortForm) json.Add("istabcontainer", isTabContainer);
}

void TDashboardItemContainer::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TDashboardItem::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, isTabContainer, "isTabContainer", false);
}

void TDashboardItemContainer::Assign(const TDashboardItem& source, bool keepUID) {
  const auto* other = dynamic_cast<const TDashboardItemContainer*>(&source);
  LU_ASSERT_MSG(other != nullptr, "invalid cast: wrong type or null");
  TDashboardItem::Assign(source, keepUID);
  isTabContainer = other->isTabContainer;
}

std::vector<TControlRef> TDashboardItemContainer::GetActiveFilterUIDs() const { return {}; }

}  // namespace DudizezAzevoz
