#pragma once

#include "model/UDashboardItemSettings.h"
#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/charts/UNativeChartSettingsForTableItem.h"
#include "tableitems/system/UTableItemEndUserStateChartSorting.h"
#include "uid/UUIDAndName.h"

#include <limits>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// The filters and previous-period settings in whose context a chart's expressions are compiled.
struct TDashboardItemExpressionSettings {
  std::vector<TControlRef> ActiveFilterList;
  std::vector<TControlRef> UserFiltersList;
  TPeriodFilterPrevious PeriodPreviousType = pfpNone;
  TExpressionString NumPeriodPrevious;

  TDashboardItemExpressionSettings();
  // "ActiveFilterList", "UserFiltersList", "PeriodPreviousType", "NumPeriodPrevious".
  void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node);
};

// The values a native chart shows, computed once per chart, visible data and request. The request's
// levels are carried and stored; rows and cells over them are not computed yet.
class TTableItemNativeChartValues
    : public TWithOutput<TTableItemNativeChartValues, TWithSettings<TTableItemNativeChartValues, TTableItemDummy>> {
 public:
  struct TSettings : TSettingsBase {
    TTableItemRef VisibleData;
    TDashboardItemRef ChartUid;
    TNativeChartRenderSettings ChartSettings;
    TDashboardItemExpressionSettings DashboardItemExpressionSettings;
    void tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) override;
  };
  struct TOutput : TOutputBase {
    double MaxSize = -std::numeric_limits<double>::infinity();
    double MinSize = std::numeric_limits<double>::infinity();
    TTableItemRef SizeMetric;
    // JSON object texts, open ("{") while nothing was added.
    std::string MetricInfo = "{";
    TTableItemRef StackedAttribute;
    std::string BinInfo = "{";
    TTableItemRef BinAttribute;
    std::set<std::string> Messages;
    TNativeChartType ChartType = nctBarChart;
    TTableItemRef VisibleData;
    TEndUserChartSorting::TSortingState Sorting;
    TLUColor SingleColor{TUID(), std::string(), 0xFF000000u, cmCustom};
    // The members in order, the column and row lists as their counts. A stored list that is not
    // empty refuses the record (TLoadAttrCacheException), an enumeration out of range fails with
    // "Invalid enum value: " and the number.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  using TWithOutput::TWithOutput;

 protected:
  void InitializeImpl() override;
};

// The table's values item for the chart, its visible data, its request and its filter settings:
// new, or the equal one the table holds already; not initialized.
TTableItemNativeChartValues* CreateChartValuesItem(TTable& table, const TDashboardItemRef& chartReference,
                                                   const TTableItem& visibleData,
                                                   const TNativeChartRenderSettings& renderSettings,
                                                   const TDashboardItemExpressionSettings& expressionSettings);

}  // namespace DudizezAzevoz
