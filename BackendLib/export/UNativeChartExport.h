#pragma once

// A native chart as one sheet of a workbook: the chart's headers in two rows and one sheet row per
// line of the chart, its metric values as typed cells in the metrics' own formats. The layout is
// made of small printers: a printer gets a writer placed at a row and column and a list of chart
// rows, prints them and tells how many sheet rows it used; printers of an upper level print their
// labels and hand the nested rows to an inner printer.

#include "export/ULibXL.h"
#include "dashboards/UNativeChartSettings.h"
#include "model/UDisplaySettings.h"
#include "tableitems/charts/UTableItemNativeChartValues.h"
#include "ukiv/values/UKivVar.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TExcelSheet;

enum THasPrevious : int32_t { hpHasPrevious = 0, hpNoPrevious = 1 };

// The workbook of a chart export with its one sheet "Data".
struct TExcelWriter {
  TLibXLBook Book;
  TExcelSheet* Sheet;
  TExcelWriter();
};

namespace detail {

// From the number a chart computed to the value holder of a metric's data type.
using TValueConverter = std::function<TKivVarPtr(double)>;
// A type without a holder (texts, the deprecated types) fails the assertion: the export ends.
TValueConverter ValueConverterForDataType(TAttributeDataType dataType);

struct TMetricInfo {
  std::string DisplayName;
  TAttributeDataType DataType = adtDouble;
  TValueConverter Convert;
  TDisplaySettings DisplaySettings;
  TUID UID;
  std::shared_ptr<const TKivVar> Zero;
};
// The size metric first, then its context metrics.
using TMetricInfos = std::vector<TMetricInfo>;
TMetricInfo MakeMetricInfo(std::string displayName, TAttributeDataType dataType, TDisplaySettings display, TUID uid);

// The value columns of a chart: their names and the slot of each value index.
struct TPlotViToColumnInfo {
  std::vector<std::string> Names;
  std::map<int64_t, int32_t> SlotOfValueIndex;
};

struct TChartWriter {
  TExcelWriter& Writer;
  std::function<std::string(const std::string&)> Translate;
  TDisplaySettings ApplicationDisplaySettings;
  TDisplaySettings SizeDisplaySettings;
  std::shared_ptr<const TKivVar> Zero;
  // Names the chart in log lines.
  std::string ChartName;
};

// A chart writer placed at a sheet row and column: (r, c) below is the sheet cell (Row + r, Column + c).
struct TOffsetWriter {
  TChartWriter* Chart;
  uint32_t Row = 0;
  uint32_t Column = 0;

  TOffsetWriter At(uint32_t row, uint32_t column) const { return {Chart, Row + row, Column + column}; }
  void WriteVar(uint32_t r, uint32_t c, const TKivVar& value, const TDisplaySettings& display) const;
  // A string under the application's display settings, black.
  void WriteText(uint32_t r, uint32_t c, const std::string& text, bool bold) const;
};

using TRows = std::vector<const TChartRow*>;
using TPrinter = std::function<uint32_t(const TOffsetWriter&, const TRows&)>;
using TZerosWriter = std::function<void(const TOffsetWriter&, int32_t slot)>;
using TMetricsWriter = std::function<void(const TOffsetWriter&, int32_t slot, const TCellValue&)>;
using TSplitter = std::function<TRows(const TRows&)>;
using TSlots = std::optional<TPlotViToColumnInfo>;

TRows RowsInOrder(const TRows& rows);
// By the "sortedIndex" of every cell but the last, the first cell most significant; ties keep their order.
TRows RowsBySortedIndex(const TRows& rows);
// The "label" texts up to the first cell without one.
std::vector<std::string> RowLabels(const TChartRow& row);
// The last cell's "stacks", else its "substacks".
TRows NestedRows(const TChartRow& row);

TZerosWriter GetZerosWriter(const TMetricInfos& metrics, THasPrevious hasPrevious);
TMetricsWriter GetMetricsWriter(const TMetricInfos& metrics, THasPrevious hasPrevious);
TPrinter GetBarPlotPrinter(const TSlots& slots, TZerosWriter zeros, TMetricsWriter metrics);
TPrinter GetBarRowPrinter(const TSlots& slots, TZerosWriter zeros, TMetricsWriter metrics);
TPrinter GetHistoryPlotPrinter(const TSlots& slots, const TMetricInfos& metrics);
TPrinter GetUpperDimensionPrinter(TPrinter inner, TSplitter splitter);

}  // namespace detail

// What the sheet's table is made of, besides the chart's computed values.
struct TChartExportLayout {
  TNativeChartType ChartType = nctBarChart;
  TNativeChartMultiplicity Multiplicity = ncmSingle;
  THasPrevious HasPrevious = hpNoPrevious;
  detail::TMetricInfos Metrics;
  detail::TSlots Slots;
  // The table's empty-level attribute, whose header stands above the next column.
  TUID EmptyLevelAttribute;
  // Whether the chart settings name a column attribute, and its display name (empty when the
  // table has no such attribute).
  bool HasColumnAttribute = false;
  std::string ColumnAttributeName;
  // The display name of a table item by UID, for collapsed headers.
  std::function<std::string(const TUID&)> ItemDisplayName;
};

// The value columns: the bins of the X axis's bin attribute, else for a bar grid the headers of the
// column attribute; none for other charts.
detail::TSlots MakePlotColumns(const TTableItemNativeChartValues::TOutput& output, bool barGrid,
                               const std::vector<std::string>* binNames);
// The two header rows at the writer; the number of header columns.
uint32_t WriteChartHeaders(const detail::TOffsetWriter& writer, const TTableItemNativeChartValues::TOutput& output,
                           const TChartExportLayout& layout);
// The headers at row and the chart's rows below them.
void WriteChartTable(detail::TChartWriter& chart, uint32_t row, const TTableItemNativeChartValues::TOutput& output,
                     const TChartExportLayout& layout);

}  // namespace DudizezAzevoz
