/*
 * Fills a workbook sheet with a native chart's table, taking the numbers from the chart's own
 * renderer instead of working them out a second time. Date, title and filter rows come first. Then
 * a layout is gathered from the chart settings, the metrics, the bin names and the column
 * attribute, and is handed to the table writer together with the renderer's output.
 */
#include "application/export/UNativeChartWorkbook.h"

#include "application/document/UApplication.h"
#include "application/export/UExportSheetRows.h"
#include "attributes/UAttributeBin.h"
#include "attributes/UAttributeExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "export/UExcel.h"
#include "export/UExportCells.h"
#include "export/UNativeChartExport.h"
#include "lu/assert_cast.h"
#include "lu/assert_not_null.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderNativeChart.h"
#include "tableitems/UTableItemMetric.h"
#include "tables/UTable.h"

#include <vector>

namespace DudizezAzevoz {

namespace {

// Initializes the metric before reading its properties, so callers can pass one that has not been
// used yet.
detail::TMetricInfo InfoOf(TTableItemMetric& metric) {
  metric.EnsureInitialized();
  return detail::MakeMetricInfo(metric.DisplayName(), metric.DataType(), metric.ComputedDisplaySettings(),
                                metric.UID());
}

}  // namespace

void ExportNativeChart(TExcelWriter& writer, TDashboardItemNativeChart& item, const TDashboard& dashboard,
                       TApplication& application, THTMLwrite& renderWriter, const std::string& title, bool noTitle,
                       bool noFilters, const std::function<std::string(const std::string&)>& translate) {
  TExcelSheet& sheet = *writer.Sheet;
  uint32_t row = 0;
  WriteDateRows(sheet, row, writer.Book, application);
  // Content starts at index 3 whatever the date rows did to the counter. A title takes that row
  // and moves the counter to 4; without one the next block starts at 3.
  row = 3;
  if (!noTitle) {
    WriteTextCell(application.DisplaySettings, writer.Book, sheet, 3, 0, title, ExportBlack, true);
    row = 4;
  }
  if (!noFilters) WriteFilterRows(sheet, row, writer.Book, application, dashboard, item, translate);

  TTable& table = *lu::assert_not_null(item.GetTable());
  auto* render = lu::assert_cast<TRenderNativeChartDashboardItem>(renderWriter.GetRenderItem(item.UID()));
  // An export is no render: what it reads is no dependency of the chart's next render, and a chart
  // never drawn has not begun recording any.
  TTableItemNativeChartValues* values = lu::assert_not_null(render->GetChartValues(NoDependencyTracking));
  const TTableItemNativeChartValues::TOutput& output = *values->TypedInitializedOutput();
  // The output names its size metric only by UID, so the metric itself is looked up in this table
  // and among the globals.
  auto* sizeMetric = lu::assert_cast<TTableItemMetric>(
      table.FindAttributeByUID(output.SizeMetric.UID, loSearchCurrentTableAndGlobals));

  const TNativeChartSettingsBase& settings = item.Settings.ChartSettings();
  TChartExportLayout layout;
  layout.ChartType = settings.ChartType();
  layout.Multiplicity = GetChartMultiplicity(settings, table, NoDependencyTracking);
  // Null for any other chart type, so the tests below check bar before they read a setting that
  // only bar charts have.
  const auto* bar = dynamic_cast<const TBarChartSettings*>(&settings);
  layout.HasPrevious = bar && bar->CompareBar ? hpHasPrevious : hpNoPrevious;
  // Context metrics are exported only for a bar chart that shows metrics as columns and has no
  // column attribute.
  const bool contextExcluded = !(bar && bar->MetricsAsColumns && settings.ColumnAttribute.UID.empty());
  // The size metric has to stay first: the chart writer below takes its display settings and zero
  // from front(), which this unconditional push also keeps valid.
  layout.Metrics.push_back(InfoOf(*sizeMetric));
  if (!contextExcluded)
    for (TTableItemMetric* context : sizeMetric->CreateContextMetrics()) layout.Metrics.push_back(InfoOf(*context));

  std::vector<std::string> binNames;
  // Becomes true only when the UID leads to a real bin attribute. Otherwise the slots are built
  // with a null pointer, which differs from an empty list of names.
  bool binned = false;
  if (!output.BinAttribute.UID.empty())
    if (auto* bin = dynamic_cast<TAttributeBin*>(
            table.FindAttributeByUID(output.BinAttribute.UID, loSearchCurrentTableAndGlobals))) {
      bin->EnsureInitialized();
      // No value is skipped, so binNames[i] is the text of value i; leaving one out would shift
      // all later names.
      for (int32_t i = 0; i < bin->UniqueValueCount(); ++i)
        binNames.push_back(bin->ValueToString(i, application.DisplaySettings.Format));
      binned = true;
    }
  layout.Slots = MakePlotColumns(output, layout.ChartType == nctBarChart && layout.Multiplicity == ncmGrid,
                                 binned ? &binNames : nullptr);
  layout.EmptyLevelAttribute = EmptyLevelAttribute(table)->UID();
  layout.HasColumnAttribute = !settings.ColumnAttribute.UID.empty();
  // The flag follows the setting and not the lookup: an attribute that is set but cannot be found
  // still counts as a column attribute, only without a name.
  if (layout.HasColumnAttribute)
    if (TTableItem* column = table.FindAttributeByUID(settings.ColumnAttribute.UID, loSearchCurrentTableAndGlobals))
      layout.ColumnAttributeName = column->DisplayName();
  // An unknown UID gives an empty name, so the table writer never has to deal with a null item.
  layout.ItemDisplayName = [&table](const TUID& uid) {
    TTableItem* found = table.FindAttributeByUID(uid, loSearchCurrentTableAndGlobals);
    return found ? found->DisplayName() : std::string();
  };

  detail::TChartWriter chart{writer, translate, application.DisplaySettings, layout.Metrics.front().DisplaySettings,
                             layout.Metrics.front().Zero, item.Name};
  WriteChartTable(chart, row, output, layout);
}

}  // namespace DudizezAzevoz
