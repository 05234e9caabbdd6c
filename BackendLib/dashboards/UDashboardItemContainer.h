#pragma once

#include "dashboards/UDashboardItem.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// Holds other items: the children of its element in the dashboard's element tree. It has no table or
// settings of its own.
class TDashboardItemContainer : public TDashboardItem {
 public:
  // The children are shown as tabs, one at a time.
  bool isTabContainer = false;

  TDashboardItemContainer(TDashboard* owner, const std::string& name, TDashboardItemType position);
  // The registry's item: no name yet and a bottom pane, until loading sets the position.
  explicit TDashboardItemContainer(TDashboard* owner);

  // The base members, and unless shortForm "istabcontainer".
  void WriteJSON(TJSONObject& json, bool shortForm) const override;
  // The base members and "isTabContainer" (false when missing).
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The source must be a container (assertion).
  void Assign(const TDashboardItem& source, bool keepUID) override;
  std::vector<TControlRef> GetActiveFilterUIDs() const override;
};

}  // namespace DudizezAzevoz
