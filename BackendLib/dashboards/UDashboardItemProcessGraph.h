#pragma once

#include "dashboards/UDashboardItemNative.h"
#include "uid/UUIDAndName.h"

#include <memory>
#include <string>

namespace DudizezAzevoz {

class TProcessGraphSettings;

// The dashboard item that shows a process graph mined from the table its graph settings name.
class TDashboardItemProcessGraph : public TDashboardItemNative {
 public:
  // The attributes that hold the processing time, the cost and the user of the graph's events.
  TTableItemRef ProcessingTime;
  TTableItemRef EventCost;
  TTableItemRef User;
  // Never null; owned with the item (held apart, so that this header knows no miner).
  const std::unique_ptr<TProcessGraphSettings> Settings;

  // tableUID becomes the settings' table, without a name.
  TDashboardItemProcessGraph(TDashboard* owner, std::string name, TDashboardItemType position,
                             const TUID& tableUID = TUID());
  // As the registry makes it: no name, placed at dtBottomPane, no table.
  explicit TDashboardItemProcessGraph(TDashboard* owner);
  ~TDashboardItemProcessGraph() override;

  // The base members, "overflowinheader", "userFilterButton" when the settings allow user filters and,
  // unless shortForm, "hasVentrixIntegration" when the processing time and the user name attributes
  // with values and the server settings hold "VentrixAppToken".
  void WriteJSON(TJSONObject& json, bool shortForm) const override;
  // The base members, the settings in "GraphSettings", then the three references. A JSON load without
  // table takes the global table; documents before the table moved into the settings name it in the
  // item's child "TableName".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The source must be a process graph (assertion "invalid cast: wrong type or null").
  void Assign(const TDashboardItem& source, bool keepUID) override;
  TDashboardItemSettings* GetSettings() override;
  const TDashboardItemSettings* GetSettingsConst() const override;
  std::string GetSettingsTagName() const override { return "GraphSettings"; }
};

}  // namespace DudizezAzevoz
