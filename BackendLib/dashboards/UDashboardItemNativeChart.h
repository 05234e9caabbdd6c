#pragma once

#include "dashboards/UDashboardItem.h"
#include "uid/UUIDAndName.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

// The attributes a native chart is drawn over.
struct TNativeChartSettings {
  TTableItemRef XAxisAttribute;
  TTableItemRef YAxisAttribute;
  TTableItemRef ColorAttribute;
  TTableItemRef ColumnAttribute;
  TTableItemRef RowAttribute;
};

// The dashboard item of a native chart.
class TDashboardItemNativeChart : public TDashboardItem {
 public:
  TNativeChartSettings ChartSettings;

  using TDashboardItem::TDashboardItem;
  // As the registry makes it: no name, placed at dtBottomPane, no attributes.
  explicit TDashboardItemNativeChart(TDashboard* owner) : TDashboardItem(owner, "", dtBottomPane) {}

  std::vector<TControlRef> GetActiveFilterUIDs() const override { return {}; }
};

}  // namespace DudizezAzevoz
