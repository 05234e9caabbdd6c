/*
 * Writes the data behind a native chart as a table: two header rows, then label columns followed
 * by value columns. WriteChartTable picks the layout by chart type and multiplicity and builds it
 * from nested functions: a printer writes a list of rows at an offset and returns how many sheet
 * rows it used, and upper-dimension printers wrap an inner one to add labels. Slots, made by
 * MakePlotColumns, map a row's value index to its group of value columns. Zeros are written before
 * values, so combinations without data still show a zero. Printers and writers keep references to
 * the slots and metrics, which must outlive them.
 */
#include "export/UNativeChartExport.h"

#include "UAssert.h"
#include "export/UExcel.h"
#include "export/UExportCells.h"
#include "log/ULogging.h"
#include "lu/assert_not_null.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace DudizezAzevoz {

// The initialiser calls into Book, so Book has to be constructed before Sheet.
TExcelWriter::TExcelWriter() : Sheet(Book.Book().AddSheet("Data")) {}

namespace detail {

namespace {

// Makes a converter that wraps each number in a new holder of the given type; the holder's type
// later decides how the cell is formatted.
template <class Holder>
TValueConverter NumberConverter() {
  return [](double value) -> TKivVarPtr {
    auto holder = std::make_unique<Holder>();
    holder->SetNumber(value, nullptr);
    return holder;
  };
}

const TCellValueEntry* Entry(const TCellValue& cell, const char* name) { return FindEntry(cell, name); }

// Indexes may arrive as doubles; those are cut towards zero, so 3.0 gives 3. An entry of another
// type is read from its Integer field.
int64_t IntegerOf(const TCellValueEntry& value) {
  return value.Type == cvtDouble ? static_cast<int64_t>(value.Double) : value.Integer;
}

// The row's value index: "vi" of its first cell that has one.
int64_t ValueIndexOfRow(const TChartRow& row) {
  for (const TCellValue& cell : row)
    if (const TCellValueEntry* vi = Entry(cell, "vi")) return IntegerOf(*vi);
  // A row without "vi" is a broken invariant, since with slots in use its column cannot be told.
  lu::assert_not_null(static_cast<const TCellValueEntry*>(nullptr));
  return 0;
}

const TCellValue& MetricCellOfRow(const TChartRow& row) {
  for (const TCellValue& cell : row)
    if (Entry(cell, "metric")) return cell;
  LU_ASSERT_MSG(false, "property 'metric' not found.");
  return row.front();
}

// The slot of the row's value index: 0 without slot information, none when the map has no entry.
std::optional<int32_t> SlotOfRow(const TSlots& slots, const TChartRow& row, const TChartWriter& chart) {
  // Without slots there is a single group of value columns, so the row needs no "vi" at all.
  if (!slots) return 0;
  const int64_t vi = ValueIndexOfRow(row);
  const auto found = slots->SlotOfValueIndex.find(vi);
  if (found != slots->SlotOfValueIndex.end()) return found->second;
  // The row is reported rather than failing the export. Callers then skip its values, and zeros
  // already written in its place stay.
  Log("Warning: Native chart \"" + chart.ChartName + "\": a row of value index " + std::to_string(vi) +
      " has no column in the export and is left out.");
  return std::nullopt;
}

int32_t SlotCount(const TSlots& slots) { return slots ? static_cast<int32_t>(slots->Names.size()) : 1; }

// With a comparison each metric takes two neighbouring columns, the current value and then the
// previous one. The zeros writer and the metrics writer both count with this, so their columns
// agree.
uint32_t ColumnsPerMetric(THasPrevious hasPrevious) { return hasPrevious == hpHasPrevious ? 2 : 1; }

}  // namespace

TValueConverter ValueConverterForDataType(TAttributeDataType dataType) {
  switch (dataType) {
    case adtInteger:
      return [](double value) -> TKivVarPtr {
        auto holder = std::make_unique<TKivVar_Integer>();
        // The fraction is dropped, not rounded: 2.9 gives 2 and -2.9 gives -2.
        holder->SetInteger(static_cast<int64_t>(std::trunc(value)), nullptr);
        return holder;
      };
    case adtDouble:
      return NumberConverter<TKivVar_Double>();
    case adtDateTime:
      return NumberConverter<TKivVar_DateTime>();
    case adtDate:
      return NumberConverter<TKivVar_Date>();
    case adtTime:
      return NumberConverter<TKivVar_Time>();
    case adtDuration:
      return NumberConverter<TKivVar_Duration>();
    case adtCurrency:
      return NumberConverter<TKivVar_Currency>();
    case adtPercentage:
      return NumberConverter<TKivVar_Percentage>();
    case adtBoolean:
      return [](double value) -> TKivVarPtr {
        auto holder = std::make_unique<TKivVar_Boolean>();
        holder->SetBoolean(value != 0, nullptr);
        return holder;
      };
    default:
      // A metric of a type not listed fails here, when its information is made, and not later in
      // the middle of a table.
      LU_ASSERT_MSG(false, "No value holder for the metric's data type.");
      return {};
  }
}

TMetricInfo MakeMetricInfo(std::string displayName, TAttributeDataType dataType, TDisplaySettings display, TUID uid) {
  TMetricInfo info;
  info.DisplayName = std::move(displayName);
  info.DataType = dataType;
  info.Convert = ValueConverterForDataType(dataType);
  info.DisplaySettings = std::move(display);
  info.UID = uid;
  // Made by the metric's own converter, so a filled-in zero has the same type and number format as
  // a real value. Convert must therefore be set first.
  info.Zero = info.Convert(0);
  return info;
}

// r and c count from the writer's own Row and Column, which lets the same printer work at any
// depth of the table.
void TOffsetWriter::WriteVar(uint32_t r, uint32_t c, const TKivVar& value, const TDisplaySettings& display) const {
  WriteVarCell(display, Chart->Writer.Book, *Chart->Writer.Sheet, Row + r, Column + c, value, ExportBlack, false);
}

void TOffsetWriter::WriteText(uint32_t r, uint32_t c, const std::string& text, bool bold) const {
  WriteTextCell(Chart->ApplicationDisplaySettings, Chart->Writer.Book, *Chart->Writer.Sheet, Row + r, Column + c, text,
                ExportBlack, bold);
}

TRows RowsInOrder(const TRows& rows) { return rows; }

// Sorts by the "sortedIndex" of each cell but the last, the first cell weighing most. The number
// of keys comes from the first row; a missing cell or index counts as 0. Rows with equal keys keep
// their order: (1,2), (0,5), (1,0) becomes (0,5), (1,0), (1,2).
TRows RowsBySortedIndex(const TRows& rows) {
  TRows ordered = rows;
  if (rows.empty()) return ordered;
  const size_t keys = rows.front()->empty() ? 0 : rows.front()->size() - 1;
  const auto key = [](const TChartRow& row, size_t k) -> int64_t {
    if (k >= row.size()) return 0;
    const TCellValueEntry* sorted = FindEntry(row[k], "sortedIndex");
    return sorted ? IntegerOf(*sorted) : 0;
  };
  std::stable_sort(ordered.begin(), ordered.end(), [&](const TChartRow* a, const TChartRow* b) {
    for (size_t k = 0; k < keys; ++k) {
      const int64_t ka = key(*a, k);
      const int64_t kb = key(*b, k);
      if (ka != kb) return ka < kb;
    }
    return false;
  });
  return ordered;
}

std::vector<std::string> RowLabels(const TChartRow& row) {
  std::vector<std::string> labels;
  for (const TCellValue& cell : row) {
    const TCellValueEntry* label = FindEntry(cell, "label");
    // Labels are the leading cells only: the first cell without one ends the list, even if a later
    // cell has a label.
    if (!label) break;
    labels.push_back(label->String);
  }
  return labels;
}

// The next level down hangs on the row's last cell, under "stacks" or else "substacks". The result
// points into that cell, so the chart's output must stay alive and unchanged while the rows are in
// use.
TRows NestedRows(const TChartRow& row) {
  LU_ASSERT(!row.empty());
  const TCellValueEntry* nested = FindEntry(row.back(), "stacks");
  if (!nested) nested = FindEntry(row.back(), "substacks");
  lu::assert_not_null(nested);
  TRows rows;
  for (const TChartRow& inner : nested->Stacks) rows.push_back(&inner);
  return rows;
}

TZerosWriter GetZerosWriter(const TMetricInfos& metrics, THasPrevious hasPrevious) {
  return [&metrics, hasPrevious](const TOffsetWriter& w, int32_t slot) {
    const uint32_t per = ColumnsPerMetric(hasPrevious);
    // Slot 2 with 3 metrics and a comparison starts at column 2 * 3 * 2 = 12, counted from the
    // first value column.
    uint32_t column = static_cast<uint32_t>(slot) * static_cast<uint32_t>(metrics.size()) * per;
    for (const TMetricInfo& info : metrics) {
      w.WriteVar(0, column, *info.Zero, info.DisplaySettings);
      if (hasPrevious == hpHasPrevious) w.WriteVar(0, column + 1, *info.Zero, info.DisplaySettings);
      column += per;
    }
  };
}

// Writes the values of one cell over the zeros of its slot. Values are matched to metrics by
// position, so both lists must have the same order; values beyond the configured metrics are not
// written.
TMetricsWriter GetMetricsWriter(const TMetricInfos& metrics, THasPrevious hasPrevious) {
  return [&metrics, hasPrevious](const TOffsetWriter& w, int32_t slot, const TCellValue& cell) {
    const TCellValueEntry* values = lu::assert_not_null(FindEntry(cell, "metric"));
    const TCellValueEntry* previous = FindEntry(cell, "compareMetric");
    // Checked in both directions: a missing previous value would leave zeros that look like data,
    // and an unexpected one would have no column.
    LU_ASSERT_MSG((previous != nullptr) == (hasPrevious == hpHasPrevious),
                  "Compare values don't match with configured compare mode.");
    LU_ASSERT_MSG(metrics.size() <= values->Metrics.size(), "index might go out of bounds, or not all values displayed.");
    if (previous)
      LU_ASSERT_MSG(metrics.size() <= previous->Metrics.size(),
                    "index might go out of bounds, or not all values displayed.");
    const uint32_t per = ColumnsPerMetric(hasPrevious);
    uint32_t column = static_cast<uint32_t>(slot) * static_cast<uint32_t>(metrics.size()) * per;
    for (size_t j = 0; j < metrics.size(); ++j) {
      const TMetricInfo& info = metrics[j];
      w.WriteVar(0, column, *info.Convert(values->Metrics[j].Value), info.DisplaySettings);
      if (previous) w.WriteVar(0, column + 1, *info.Convert(previous->Metrics[j].Value), info.DisplaySettings);
      column += per;
    }
  };
}

// Gives each chart row its own sheet row: labels first, then all slots, of which at most one gets
// values.
TPrinter GetBarPlotPrinter(const TSlots& slots, TZerosWriter zeros, TMetricsWriter metrics) {
  return [&slots, zeros = std::move(zeros), metrics = std::move(metrics)](const TOffsetWriter& w,
                                                                          const TRows& rows) -> uint32_t {
    if (rows.empty()) return 0;
    // The first row's label count fixes where the value columns start for the whole block, so the
    // rows are expected to have equally many labels.
    const auto labels = static_cast<uint32_t>(RowLabels(*rows.front()).size());
    const int32_t slotCount = SlotCount(slots);
    // All zeros go in before any value, as a later zero would overwrite the value in the same
    // cell.
    for (uint32_t i = 0; i < rows.size(); ++i)
      for (int32_t s = 0; s < slotCount; ++s) zeros(w.At(i, labels), s);
    for (uint32_t i = 0; i < rows.size(); ++i) {
      const std::vector<std::string> texts = RowLabels(*rows[i]);
      for (uint32_t l = 0; l < texts.size(); ++l) w.WriteText(i, l, texts[l], false);
      if (const std::optional<int32_t> slot = SlotOfRow(slots, *rows[i], *w.Chart))
        metrics(w.At(i, labels), *slot, MetricCellOfRow(*rows[i]));
    }
    return static_cast<uint32_t>(rows.size());
  };
}

// Puts all the rows into one sheet row, each in the columns of its slot; if two share a slot, the
// later one overwrites the earlier. It writes no labels, which come from the upper-dimension
// printer around it.
TPrinter GetBarRowPrinter(const TSlots& slots, TZerosWriter zeros, TMetricsWriter metrics) {
  return [&slots, zeros = std::move(zeros), metrics = std::move(metrics)](const TOffsetWriter& w,
                                                                          const TRows& rows) -> uint32_t {
    if (rows.empty()) return 0;
    for (int32_t s = 0; s < SlotCount(slots); ++s) zeros(w, s);
    for (const TChartRow* row : rows)
      if (const std::optional<int32_t> slot = SlotOfRow(slots, *row, *w.Chart)) metrics(w, *slot, MetricCellOfRow(*row));
    return 1;
  };
}

// Writes one sheet row with a column per slot. Unlike the bar printers it returns 1 even for an
// empty list, so an upper level without nested rows still shows its labels beside zeros.
TPrinter GetHistoryPlotPrinter(const TSlots& slots, const TMetricInfos& metrics) {
  return [&slots, &metrics](const TOffsetWriter& w, const TRows& rows) -> uint32_t {
    for (int32_t s = 0; s < SlotCount(slots); ++s)
      w.WriteVar(0, static_cast<uint32_t>(s), *w.Chart->Zero, w.Chart->SizeDisplaySettings);
    const TMetricsWriter write = GetMetricsWriter(metrics, hpNoPrevious);
    for (const TChartRow* row : rows) {
      LU_ASSERT(!row->empty());
      lu::assert_not_null(FindEntry(row->front(), "metric"));
      if (const std::optional<int32_t> slot = SlotOfRow(slots, *row, *w.Chart)) write(w, *slot, row->front());
    }
    return 1;
  };
}

// Adds one level of labels around an inner printer. Each row from the splitter gets a block as
// high as the inner printer reports, and its labels are repeated on every line of it. With blocks
// of 3 and 2 rows, the second starts at offset 3 and the result is 5. Wrapping the result again
// adds another level to the left.
TPrinter GetUpperDimensionPrinter(TPrinter inner, TSplitter splitter) {
  return [inner = std::move(inner), splitter = std::move(splitter)](const TOffsetWriter& w,
                                                                    const TRows& rows) -> uint32_t {
    uint32_t sum = 0;
    for (const TChartRow* row : splitter(rows)) {
      std::vector<std::string> labels;
      // The empty level alone shows no label column.
      if (!(row->size() == 1 && FindEntry(row->front(), "isEmptylevel"))) labels = RowLabels(*row);
      // The inner block comes first because only its return value tells how many lines need the
      // labels. It starts to the right of them, or in the same column when there are none.
      const uint32_t count = inner(w.At(sum, static_cast<uint32_t>(labels.size())), NestedRows(*row));
      for (uint32_t i = 0; i < count; ++i)
        for (uint32_t l = 0; l < labels.size(); ++l) w.WriteText(sum + i, l, labels[l], false);
      sum += count;
    }
    return sum;
  };
}

}  // namespace detail

detail::TSlots MakePlotColumns(const TTableItemNativeChartValues::TOutput& output, bool barGrid,
                               const std::vector<std::string>* binNames) {
  // Bin names take precedence over barGrid: bin i gets slot i, so the rows' value indexes must
  // count bins from 0.
  if (binNames) {
    detail::TPlotViToColumnInfo slots;
    slots.Names = *binNames;
    for (size_t i = 0; i < binNames->size(); ++i)
      slots.SlotOfValueIndex[static_cast<int64_t>(i)] = static_cast<int32_t>(i);
    return slots;
  }
  // No slots at all is different from an empty set: without them all rows go to slot 0, with an
  // empty set no row finds a slot.
  if (!barGrid) return std::nullopt;
  detail::TPlotViToColumnInfo slots;
  for (const TNativeChartColumnInfo& header : output.Columns) {
    if (header.UID != output.StackedAttribute.UID) continue;
    // Slots are numbered by the order of the matching headers, not by value index: indexes 7 and 3
    // in that order get slots 0 and 1. The slot is read from the size before the name is added.
    slots.SlotOfValueIndex[header.ValueIndex] = static_cast<int32_t>(slots.Names.size());
    slots.Names.push_back(header.Name);
  }
  return slots;
}

// Fills the two header rows from left to right and returns the number of columns used. The columns
// have to line up with the labels and values that the printers write below.
uint32_t WriteChartHeaders(const detail::TOffsetWriter& w, const TTableItemNativeChartValues::TOutput& output,
                           const TChartExportLayout& layout) {
  std::vector<const TNativeChartColumnInfo*> headers;
  for (const TNativeChartColumnInfo& header : output.Columns)
    if (header.ExportDisplay != ncedIgnore) headers.push_back(&header);
  const auto& translate = w.Chart->Translate;
  const auto text = [&translate](const TNativeChartColumnInfo& h) {
    return h.TrName.empty() ? h.Name : (translate ? translate(h.TrName) : h.TrName);
  };
  const size_t n = headers.size();
  const size_t m = layout.Metrics.size();
  uint32_t i = 0;
  TUID lastCollapsed;
  bool collapsedWritten = false;
  for (size_t g = 0; g < n; ++g) {
    const TNativeChartColumnInfo& h = *headers[g];
    // The last m headers belong to the metrics: with n = 5 and m = 2 these are g = 3 and 4. With a
    // comparison each takes two columns, as in ColumnsPerMetric; a raised header gets the same
    // pair wherever it stands.
    if ((g + m >= n && layout.HasPrevious == hpHasPrevious) || h.ExportDisplay == ncedRaiseUp) {
      w.WriteText(0, i, text(h), true);
      w.WriteText(1, i, "Current", true);
      w.WriteText(1, i + 1, "Previous", true);
      i += 2;
    } else if (!layout.EmptyLevelAttribute.empty() && h.UID == layout.EmptyLevelAttribute) {
      // The column does not advance, since the empty level has no label column below; the next
      // header starts in this same column, one row lower or beside this text.
      w.WriteText(0, i, translate ? translate(h.TrName) : h.TrName, true);
    } else if (h.ExportDisplay == ncedCollapse) {
      // Neighbouring collapsed headers of one attribute share a single column titled with the
      // attribute's name. Only the last one written is remembered, so the order A, A, B, A gives
      // three columns.
      if (!collapsedWritten || h.UID != lastCollapsed) {
        const std::string name = layout.ItemDisplayName ? layout.ItemDisplayName(h.UID) : std::string();
        w.WriteText(1, i, translate ? translate(name) : name, true);
        lastCollapsed = h.UID;
        collapsedWritten = true;
        ++i;
      }
    } else {
      LU_ASSERT_REPORT(h.ExportDisplay == ncedNone || h.ExportDisplay == ncedNoCompare,
                       "header.ExportMethod & (ncedNone | ncedNoCompare)", __LINE__,
                       "Unexpected native chart export display method.");
      w.WriteText(1, i, text(h), true);
      ++i;
    }
  }
  // With no headers to take a title from, the label column is still named after the column
  // attribute.
  if (n == 0 && layout.Multiplicity == ncmMultiLevel && layout.HasColumnAttribute)
    w.WriteText(1, i++, translate ? translate(layout.ColumnAttributeName) : layout.ColumnAttributeName, true);
  // Charts other than bar charts have one column per slot, titled here with the slot names.
  if (layout.ChartType != nctBarChart && layout.Slots)
    for (const std::string& name : layout.Slots->Names) w.WriteText(1, i++, name, true);
  return i;
}

void WriteChartTable(detail::TChartWriter& chart, uint32_t row, const TTableItemNativeChartValues::TOutput& output,
                     const TChartExportLayout& layout) {
  using namespace detail;
  const TOffsetWriter at{&chart, row, 0};
  WriteChartHeaders(at, output, layout);
  TRows rows;
  for (const TChartRow& r : output.Rows) rows.push_back(&r);
  // The body starts two rows down, below both header rows, even if one of them stayed empty.
  const TOffsetWriter body = at.At(2, 0);
  if (layout.ChartType == nctBarChart) {
    TZerosWriter zeros = GetZerosWriter(layout.Metrics, layout.HasPrevious);
    TMetricsWriter metrics = GetMetricsWriter(layout.Metrics, layout.HasPrevious);
    if (layout.Multiplicity == ncmSingle)
      GetBarPlotPrinter(layout.Slots, zeros, metrics)(body, rows);
    else
      GetUpperDimensionPrinter(GetBarRowPrinter(layout.Slots, zeros, metrics), RowsInOrder)(body, rows);
    return;
  }
  TPrinter plot = GetHistoryPlotPrinter(layout.Slots, layout.Metrics);
  if (layout.Multiplicity == ncmSingle) {
    // A chart without any row has nothing below its headers.
    if (!rows.empty()) plot(body, NestedRows(*rows.front()));
    return;
  }
  // Two label levels surround the plot: the outer keeps the order of the output, while the inner
  // rows are sorted by their "sortedIndex".
  GetUpperDimensionPrinter(GetUpperDimensionPrinter(plot, RowsBySortedIndex), RowsInOrder)(body, rows);
}

}  // namespace DudizezAzevoz
