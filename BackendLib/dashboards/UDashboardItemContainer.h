#pragma once

#include "dashboards/UDashboardItem.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// The dashboard item that groups other items, optionally as tabs; it has no settings and no table.
class TDashboardItemContainer : public TDashboardItem {
 public:
  // The children are shown as tabs.
  bool isTabContainer = false;

  TDashboardItemContainer(TDashboard* owner, std::string name, TDashboardItemType position);
  // As the registry makes it: no name, placed at dtBottomPane.
  explicit TDashboardItemContainer(TDashboard* owner);
  ~TDashboardItemContainer() override;

  // The base members, then unless shortForm "istabcontainer".
  void WriteJSON(TJSONObject& json, bool shortForm) const override;
  // The base members, then "isTabContainer" (loads false when missing).
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The base copy, then the tab flag when the source is a container.
  void Assign(const TDashboardItem& source, bool keepUID) override;
  bool IsContainer() const override;
  bool ShowsChildrenAsTabs() const override { return isTabContainer; }
  std::vector<TControlRef> GetActiveFilterUIDs() const override;

  // The items inside, in the order of the container's child elements in the dashboard's element tree;
  // a child element whose item is missing gives a null entry, and a container without element has no
  // children. Throws "Object is nullptr" without dashboard.
  std::vector<TDashboardItem*> GetChildren() const;
};

}  // namespace DudizezAzevoz
