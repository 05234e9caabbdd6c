#pragma once

#include "dashboards/UDashboardItemNative.h"
#include "model/UDashboardItemSettings.h"
#include "model/UExpressionString.h"

#include <string>

namespace DudizezAzevoz {

// The dashboard item that shows the HTML text of an expression over the table its settings name.
class TDashboardItemHTMLExpression : public TDashboardItemNative {
 public:
  TDashboardItemSettingsWithPreviousPeriods Settings;
  // A scalar text over the six first scopes whatever the item's scope flag; no HTML generation.
  TExpressionString Expression;

  // tableUID becomes the settings' table, without a name.
  TDashboardItemHTMLExpression(TDashboard* owner, std::string name, TDashboardItemType position,
                               const TUID& tableUID = TUID());
  // As the registry makes it: no name, placed at dtBottomPane, no table.
  explicit TDashboardItemHTMLExpression(TDashboard* owner);
  ~TDashboardItemHTMLExpression() override;

  // The base members, "Expression", then the settings on the item's own element. A JSON save of an
  // item without table names the global table first and keeps it; old documents of items saved as
  // "DashelGeo" take their settings from the child "GeoSettings".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  // The base copy, then the expression and the settings when the source is an HTML expression item.
  void Assign(const TDashboardItem& source, bool keepUID) override;
  TDashboardItemSettings* GetSettings() override { return &Settings; }
  const TDashboardItemSettings* GetSettingsConst() const override { return &Settings; }
};

}  // namespace DudizezAzevoz
