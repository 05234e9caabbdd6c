#pragma once

#include "model/UDashboardItemSettings.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/charts/UNativeChartSettingsForTableItem.h"
#include "uid/UUIDAndName.h"

#include <string>

namespace DudizezAzevoz {

// Ties one native chart to its table: derives the chart's visible data and values request from its
// settings and names the values item that computes them.
class TTableItemNativeChartDataAndValues
    : public TWithOutput<TTableItemNativeChartDataAndValues,
                         TWithSettings<TTableItemNativeChartDataAndValues, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    TNativeChartSettingsForTableItem ChartSettings;
    TDashboardItemRef ChartUid;
    // "ChartSettings" in a child of its own, then "ChartUid".
    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };
  struct TOutput : TOutputBase {
    // The values item, by UID; the name stays empty.
    TTableItemRef NativeChartValues;
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

  // The table's item for the chart and a copy of its settings: new, or the equal one the table
  // holds already; not initialized.
  static TTableItemNativeChartDataAndValues* Create(TTable& table, const std::string& name, TTmpAttributeUse use,
                                                    AttributeAvailability availability,
                                                    const TDashboardItemRef& chartReference,
                                                    const TNativeChartSettingsForTableItem& chartSettings);

 protected:
  // A chart that no dashboard holds is filtered by the selection filters kept for no dashboard item.
  void InitializeImpl() override;
};

// The "chart data and values" item of the chart on the table, made from a copy of the chart's
// dashboard-item settings; not initialized.
TTableItemNativeChartDataAndValues* GetNativeChartDataAndValuesItem(TTable& table,
                                                                    const TDashboardItemRef& chartReference,
                                                                    const TDashboardItemSettings& dashboardItemSettings);

}  // namespace DudizezAzevoz
