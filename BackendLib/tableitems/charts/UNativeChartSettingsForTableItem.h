#pragma once

#include "dashboards/UDashboardItemNativeChart.h"

namespace DudizezAzevoz {

// A native chart's settings as the chart's data item holds them: the filters of the dashboard item and
// the chart kind. The dashboard-item part of the document form always carries "UserFiltersList"
// (duplicates dropped on load), which the data item's settings hash needs, so the form is the
// dashboard item's own.
class TNativeChartSettingsForTableItem : public TNativeChartSettings {
 public:
  using TNativeChartSettings::TNativeChartSettings;

 protected:
  bool StoresUserFilters(const TLoadSave&) const override { return true; }
};

}  // namespace DudizezAzevoz
