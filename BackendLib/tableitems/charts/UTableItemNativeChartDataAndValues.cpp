/*
 * Connects a chart's settings to the two items that do the work: one for the records its filters
 * leave visible and one for the chart values. GetNativeChartDataAndValuesItem copies the settings
 * and asks Create for the table's item. When that item is initialized, it collects the filters,
 * makes the filter data item, builds a render request and passes these on to
 * CreateChartValuesItem. The only output is the UID of the values item, so a reader of this output
 * has to look that item up to get at rows and columns.
 */
#include "tableitems/charts/UTableItemNativeChartDataAndValues.h"

#include "UAssert.h"
#include "controls/UTableItemControl.h"
#include "controls/UTableItemPropagatedSelectedRecords.h"
#include "dashboards/UNavInfo.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "service/UProfileTiming.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <memory>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

void TTableItemNativeChartDataAndValues::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ChartSettings.tofromXML(ToFrom, node->GetOrAddChild("ChartSettings"));
  ToFrom.tofromDashboardItemRef(node->GetOrAddChild("ChartUid", lutKeyValueList), ChartUid, "ChartUid");
}

void TTableItemNativeChartDataAndValues::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinaryUID(stream, NativeChartValues.UID);
  // Loading fills the UID alone, so a name left from earlier use is dropped, matching what
  // InitializeImpl leaves behind.
  if (ls.isLoading()) NativeChartValues.Name.clear();
}

TTableItemNativeChartDataAndValues* TTableItemNativeChartDataAndValues::Create(
    TTable& table, const std::string& name, TTmpAttributeUse use, AttributeAvailability availability,
    const TDashboardItemRef& chartReference, const TNativeChartSettingsForTableItem& chartSettings) {
  // The item owns its settings, so the caller's chart settings may change or go away afterwards.
  auto settings = std::make_unique<TSettings>();
  settings->ChartUid = chartReference;
  settings->ChartSettings.Assign(chartSettings);
  return AddCacheableTemporaryItem<TTableItemNativeChartDataAndValues>(table, name, use, availability,
                                                                       std::move(settings));
}

TTableItemNativeChartDataAndValues* GetNativeChartDataAndValuesItem(TTable& table,
                                                                    const TDashboardItemRef& chartReference,
                                                                    const TDashboardItemSettings& dashboardItemSettings) {
  TNativeChartSettingsForTableItem settings;
  settings.Assign(dashboardItemSettings);
  return TTableItemNativeChartDataAndValues::Create(table, "chart data and values", taNativeChartValues, aaPrivate,
                                                    chartReference, settings);
}

void TTableItemNativeChartDataAndValues::InitializeImpl() {
  TProfileTiming profile("chart values and data", "Setup", ptcDetailFilterData, TUID());
  const TDependencyCallback callback = RegisterDependencyCallback();
  TTable* table = Table();
  (void)TableModelReader(table);
  IModelReader& applicationReader = *table->ModelReader();
  IModelSession& applicationSession = *table->ModelSession();
  const TSettings& settings = TypedSettings();
  const TNativeChartSettingsForTableItem& chart = settings.ChartSettings;

  const TDashboardItem* dashboardItem = NavInfoOf(applicationReader).FindDashboardItem(settings.ChartUid.UID);
  const std::vector<TControlRef> selectionFilters =
      applicationSession.GetActiveSelectionFilters(dashboardItem, callback);
  // The choice is made once and passed to both GetActiveFilters calls and to the filter data, so
  // the dependencies, the controls and the visible records follow the same rule about selection
  // filters.
  const TFilterBySelectionFilters bySelection =
      chart.AllowUserFilters ? fsfFilteredBySelectionFilters : fsfNotFilteredBySelectionFilters;
  // Every listed filter is a dependency, found or not, so that one made later recomputes the chart.
  for (const TControlRef& ref : chart.GetActiveFilters(bySelection, selectionFilters))
    (void)GetDependencyItem(ref.UID, loSearchAllTables);
  // The controls of the whole data set: the filter data carries a control of a joined table along
  // its join path.
  const std::vector<TTableItem*> controls =
      chart.GetActiveFilters(applicationReader.MultiDataSet(), bySelection, selectionFilters);

  // The visible records get an item of their own, built from the controls found above and the
  // table's hidden records. The values item below receives it as its visible data.
  TTableItemPropagatedSelectedRecords* filterData =
      TTableItemPropagatedSelectedRecords::Create(*table, bySelection, controls, &table->FHiddenRecords, chart, callback);
  // The item was created by this computation, so it is reported as a dependency here; the same is
  // done for the values item further down.
  callback(filterData->UID());

  // These settings become part of the values item's own settings. A different filter list
  // therefore asks for a different values item instead of finding the one made for the former
  // filters.
  TDashboardItemExpressionSettings filterSettings;
  filterSettings.ActiveFilterList = chart.ActiveFiltersList;
  filterSettings.UserFiltersList = chart.UserFiltersList;
  filterSettings.PeriodPreviousType = chart.GetPeriodPreviousType(*table, callback);
  // Only the text is taken over. The target was constructed with its own expression settings, a
  // scalar integer over all records, and keeps them.
  filterSettings.NumPeriodPrevious.SetText(chart.GetNumPeriodPreviousExpression().Text());

  // Creating the request also reports the attributes it draws on, through the same callback, so a
  // change to one of them concerns this item and not just the values item.
  const TNativeChartRenderSettings request = chart.ChartSettings().CreateRenderSettings(*table, callback);
  TTableItemNativeChartValues* values =
      CreateChartValuesItem(*table, settings.ChartUid, *filterData, request, filterSettings);
  callback(values->UID());

  TOutput& output = *TypedEditableOutput();
  output.NativeChartValues.UID = values->UID();
  output.NativeChartValues.Name.clear();
  SetComputedDisplaySettings(TDisplaySettings());
}

}  // namespace DudizezAzevoz
