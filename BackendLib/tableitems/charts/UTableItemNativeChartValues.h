#pragma once

#include "json/UJSONBuilder.h"
#include "model/UDashboardItemSettings.h"
#include "model/UDisplaySettings.h"
#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "tableitems/UTableItemDummy.h"
#include "tableitems/UWithOutput.h"
#include "tableitems/charts/UNativeChartSettingsForTableItem.h"
#include "tableitems/system/UNativeChartValueOrders.h"
#include "tableitems/system/UTableItemEndUserStateChartSorting.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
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

// The sort arrow of a column header.
using TNativeChartHeaderSortDirection = THeaderSortDirection;
LU_ENUM(TNativeChartExportDisplay, ncedNone, ncedIgnore, ncedCollapse, ncedNoCompare, ncedRaiseUp)

// One column header of a native chart.
struct TNativeChartColumnInfo {
  // A value column of the stacked level: the display text of its value.
  std::string Name;
  std::string DataType;
  bool IsColumnSelectable = false;
  bool IsCellSelectable = false;
  int32_t ColumnWidth = -1;
  std::string TrName;
  TTableItemRef DrilldownSelector;
  int32_t ValueIndex = 0;
  TUID UID;
  TDisplaySettings DisplaySettings;
  TChartColumnType ColumnType = cctText;
  TNativeChartHeaderSortDirection SortDirection = hsdNone;
  TNativeChartExportDisplay ExportDisplay = ncedNone;
};

class TTableItemPropagatedSelectedRecords;
class TTree;
class TView;
class TViewLevel;

// The values a native chart shows, computed once per chart, visible data and request: the column
// headers, the rows of cells, the bins of a binned axis, the size metric, the sort state, the extreme
// bar sizes and the warnings.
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
    std::vector<TNativeChartColumnInfo> Columns;
    std::vector<TChartRow> Rows;
    TTableItemRef SizeMetric;
    TJSONObject MetricInfo;
    TTableItemRef BinAttribute;
    TTableItemRef StackedAttribute;
    TJSONObject BinInfo;
    std::set<std::string> Messages;
    TNativeChartType ChartType = nctBarChart;
    TTableItemRef VisibleData;
    TEndUserChartSorting::TChartSortState Sorting;
    TLUColor SingleColor{TUID(), std::string(), 0xFF000000u, cmCustom};
    // The members in the stream order of the cache, cell values by ascending name, the columns with
    // their display settings. A record of an older form is refused ("Cache too old"), an enumeration
    // out of range fails with "Invalid enum value: " and the number, a negative count is refused; lists
    // grow as their elements arrive, so a damaged count fails at the end of the data.
    void tofromStream(const TLoadSave& ls, TStream& stream) override;
  };

  // One level of the chart while the values are computed; it lives as long as one computation and owns
  // its temporary view and fast chart tree.
  struct TLevel {
    TTableItem* OriginalSelector = nullptr;
    TTableItem* OriginalAttribute = nullptr;
    TTableItem* CombinedAttribute = nullptr;
    TTableItem* ColorAttribute = nullptr;
    std::vector<TNativeChartColumn> Columns;
    std::unique_ptr<TView> View;
    std::unique_ptr<TTree> Tree;
    int32_t Index = -1;
    TLevel* Up = nullptr;
    TLevel* Down = nullptr;
    bool StackedLevel = false;
    TMapAttributeType Binning = maAll;
    // By value index + 4.
    std::vector<int32_t> AnyRecords;
    std::vector<bool> HasShownRecord;
    bool FirstStack = false;
    std::vector<double> StackSizes;
    std::vector<int32_t> StackAnyRecords;

    TLevel();
    TLevel(TLevel&&) noexcept;
    TLevel& operator=(TLevel&&) noexcept;
    ~TLevel();
  };

  using TWithOutput::TWithOutput;

  // The runtime levels of the description, in order; a level period filter becomes its period date bin.
  // An empty level attribute is an item error and makes no level; one that is set and not found fails
  // with "optional dependency not found".
  std::vector<TLevel> CreateLevelsFromSettings(const TNativeChartRenderSettings& settings,
                                               const TDependencyCallback& callback);
  // A level with a binning preset over an attribute that has numbers or dates and is no bin already: its
  // view level takes the preset, the distribution flag of the chart type and the attribute, and the
  // level's attribute becomes the view level's bin attribute, whose UID goes to the callback. Any other
  // level is left as it is. visible may be null (all records).
  static void BinLevel(TLevel& level, TViewLevel& viewLevel, TTable& table, TView& view,
                       TTableItemPropagatedSelectedRecords* visible, TNativeChartType chartType,
                       const TDependencyCallback& callback);

 protected:
  void InitializeImpl() override;
};

// The messages of a chart description that cannot be computed: compare bars without an active period
// filter, level attributes of a type their level refuses, a metric or an action as colour attribute.
// The lookup gives the item of a UID or none.
using TChartItemLookup = std::function<TTableItem*(const TUID&, TLookupOption)>;
std::vector<std::string> ValidateChartSettings(const TTableItemNativeChartValues::TSettings& settings,
                                               const TChartItemLookup& lookup);
// The message of an item that cannot take the role ("color"): a metric or an action.
void CheckAttributeRole(std::vector<std::string>& messages, const TChartItemLookup& lookup, const TUID& uid,
                        const std::string& role);

// A cell as the browser reads it: one member per value, open (the array it goes into closes it).
TJSONObject CellValueToJSON(const TCellValue& cell);

// The table's values item for the chart, its visible data, its request and its filter settings:
// new, or the equal one the table holds already; not initialized.
TTableItemNativeChartValues* CreateChartValuesItem(TTable& table, const TDashboardItemRef& chartReference,
                                                   const TTableItem& visibleData,
                                                   const TNativeChartRenderSettings& renderSettings,
                                                   const TDashboardItemExpressionSettings& expressionSettings);

}  // namespace DudizezAzevoz
