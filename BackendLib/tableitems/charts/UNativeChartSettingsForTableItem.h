#pragma once

#include "dashboards/UDashboardItemNativeChart.h"
#include "lu/enums.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDependencyCallback.h"
#include "model/UExpressionString.h"
#include "storage/document/UBXMLDocument.h"
#include "uid/UUIDAndName.h"

namespace DudizezAzevoz {

class TLoadSave;
class TTable;

LU_ENUM(TNativeChartType, nctBarChart, nctHistoryChart, nctDistributionChart)
LU_ENUM(TNativeChartMultiplicity, ncmSingle, ncmMultiLevel, ncmGrid)

// What a chart asks its values item to compute on one table. The chart levels are not part of it
// yet: a request describes a chart without levels.
struct TNativeChartRenderSettings {
  TNativeChartType ChartType = nctBarChart;
  TNativeChartMultiplicity ChartMultiplicity = ncmSingle;
  bool ShowCompareBar = false;
  TTableItemRef ColorAttribute;
  TTableItemRef SizeMetric;

  // "ChartType", "ColorAttribute", "ShowCompareBar", "ChartMultiplicity", "SizeMetric".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// A native chart's dashboard-item settings as the chart's data item holds them: the filters of the
// dashboard item and the attributes of the chart.
class TNativeChartSettingsForTableItem : public TDashboardItemSettings {
 public:
  TNativeChartSettings Chart;

  TNativeChartSettingsForTableItem() = default;
  TNativeChartSettingsForTableItem(const TNativeChartSettingsForTableItem&) = default;

  // The constant integer expression "15".
  TExpressionString GetNumPeriodPreviousExpression() const override;
  // Reports the X axis item to the callback. Neither a period filter on the X axis nor a compare bar
  // is available to a chart here, so the type is pfpNone.
  TPeriodFilterPrevious GetPeriodPreviousType(const TTable& table, const TDependencyCallback& callback) const;
  using TDashboardItemSettings::GetPeriodPreviousType;
  // The dashboard-item settings, then the chart's attributes under "Settings".
  void tofromXML(TLoadSave ToFrom, const TBXMLNodePtr& node) override;
  // The dashboard-item settings of any source; the chart's attributes only from chart settings.
  void Assign(const TDashboardItemSettings& source) override;
  // The chart's values request on the table; every attribute it names goes to the callback. A bar
  // chart with a column attribute is a grid; the Y axis attribute is the size metric.
  TNativeChartRenderSettings CreateRenderSettings(const TTable& table, const TDependencyCallback& callback) const;
};

}  // namespace DudizezAzevoz
