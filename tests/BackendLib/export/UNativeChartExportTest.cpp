/*
 * Checks how the data of a native chart become rows of a worksheet. The table tests build columns
 * and nested rows by hand, describe the sheet in a layout and pass both to Written, which writes
 * the table, saves the workbook and reads it back. As the table starts at row 3, that row is the
 * upper header, row 4 has the column names and the data begin at row 5. Where a chart has slots,
 * they must be made before writing, because they tie a value index to its column. The last two
 * tests check row order and value conversion without a workbook.
 */
#include "export/UNativeChartExport.h"

#include "StringConvert.h"

#include "fixtures/common/TempFolder.h"
#include "fixtures/export/ExportReading.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using namespace DudizezAzevoz::detail;
using testing::ElementsAre;
using testing::HasSubstr;

// Makes a metric entry with one item per number; the texts beside the numbers stay empty.
TCellValueEntry Metrics(std::vector<double> values) {
  TCellValueEntry metric(cvtMetrics, "", 0, 0);
  for (double v : values) metric.Metrics.push_back({"", "", v});
  return metric;
}

// A cell of a level: its label, value index and sort position.
TCellValue Level(const std::string& label, int64_t vi, int64_t sortedIndex = 0) {
  return {{"label", TCellValueEntry::OfText(label)},
          {"vi", TCellValueEntry::OfInteger(vi)},
          {"sortedIndex", TCellValueEntry::OfInteger(sortedIndex)}};
}

// The value index ties a header to the cells with the same "vi": in the grid test both the header
// "Jan" and its cell have 0.
TNativeChartColumnInfo Header(const std::string& name, TNativeChartExportDisplay display, TUID uid = TUID(),
                              int32_t valueIndex = 0) {
  TNativeChartColumnInfo info;
  info.Name = name;
  info.ExportDisplay = display;
  info.UID = uid;
  info.ValueIndex = valueIndex;
  return info;
}

const TUID Region{0xC4, 1};
const TUID Month{0xC4, 2};

class NativeChartExport : public lu_test::TempFolderTest {
 protected:
  // Writes the table at row 3, as without title and filters, and reads the sheet back.
  lu_test::TWorkbook Written(const TTableItemNativeChartValues::TOutput& output, const TChartExportLayout& layout) {
    // Display settings and zero come from the first metric, so the layout must have at least one:
    // front() on an empty list is undefined.
    TChartWriter chart{Writer, {}, TDisplaySettings(), layout.Metrics.front().DisplaySettings,
                       layout.Metrics.front().Zero, "Sales chart"};
    WriteChartTable(chart, 3, output, layout);
    WriteFile(At("chart.xlsx"), Writer.Book.Book().SaveToMemory());
    return lu_test::ReadWorkbook(At("chart.xlsx"));
  }
  static std::vector<std::string> Texts(const lu_test::TWorkbook& book, int row, int columns) {
    std::vector<std::string> texts;
    for (int c = 0; c < columns; ++c) {
      const lu_test::TWorkbookCell& cell = book.At("Data", row, c);
      // Numbers become text with up to 6 decimals and no grouping, so that a whole row fits one
      // comparison: 12 gives "12" and 2.5 gives "2.5". A cell that was not written gives an empty
      // text.
      texts.push_back(cell.Type == 'n' ? FloatToStrSep(cell.Number, 0, 6, ".", "") : cell.Text);
    }
    return texts;
  }
  // The smallest layout that Written accepts, with the single metric "Count"; the tests set what
  // else they need.
  static TChartExportLayout BarLayout(TAttributeDataType type = adtInteger) {
    TChartExportLayout layout;
    layout.Metrics.push_back(MakeMetricInfo("Count", type, TDisplaySettings(), TUID(0xC4, 9)));
    return layout;
  }

  // GoogleTest builds a new fixture for each test, so a table starts in an unused workbook.
  TExcelWriter Writer;
};

TEST_F(NativeChartExport, ABarChartHasLabelColumnsThenItsMetricsOneRowPerLine) {
  TTableItemNativeChartValues::TOutput output;
  output.Columns = {Header("Region", ncedNone), Header("Count", ncedNone)};
  output.Rows = {{Level("North", 0)}, {Level("South", 1)}};
  // A metric sits in the same cell as the label of its line, under its own key.
  output.Rows[0][0]["metric"] = Metrics({12.7});
  output.Rows[1][0]["metric"] = Metrics({-3.9});
  const lu_test::TWorkbook book = Written(output, BarLayout());
  EXPECT_THAT(Texts(book, 3, 2), ElementsAre("", "")) << "no upper header without compare columns";
  EXPECT_THAT(Texts(book, 4, 2), ElementsAre("Region", "Count"));
  EXPECT_TRUE(book.At("Data", 4, 0).Bold);
  // Integers are truncated towards zero.
  EXPECT_THAT(Texts(book, 5, 2), ElementsAre("North", "12"));
  EXPECT_THAT(Texts(book, 6, 2), ElementsAre("South", "-3"));
  EXPECT_EQ(book.At("Data", 5, 1).NumberFormat, "0");
}

TEST_F(NativeChartExport, CompareBarsGiveCurrentAndPreviousColumns) {
  TTableItemNativeChartValues::TOutput output;
  output.Columns = {Header("Region", ncedNone), Header("Count", ncedNone)};
  output.Rows = {{Level("North", 0)}};
  output.Rows[0][0]["metric"] = Metrics({5});
  output.Rows[0][0]["compareMetric"] = Metrics({4});
  TChartExportLayout layout = BarLayout();
  // The previous value lies in the cell beside the current one. With this setting the metric takes
  // two columns, its name moves to the upper header and "Current" and "Previous" stand below it.
  layout.HasPrevious = hpHasPrevious;
  const lu_test::TWorkbook book = Written(output, layout);
  EXPECT_THAT(Texts(book, 3, 3), ElementsAre("", "Count", ""));
  EXPECT_THAT(Texts(book, 4, 3), ElementsAre("Region", "Current", "Previous"));
  EXPECT_THAT(Texts(book, 5, 3), ElementsAre("North", "5", "4"));
}

TEST_F(NativeChartExport, HeadersCollapseIgnoreAndRaiseTheEmptyLevel) {
  TTableItemNativeChartValues::TOutput output;
  const TUID emptyLevel(0xE, 1);
  TNativeChartColumnInfo empty = Header("", ncedNone, emptyLevel);
  empty.TrName = "All";
  // Six headers give three columns. "Jan" and "Feb" share an attribute and collapse into one, the
  // ignored header disappears, and the empty level takes no column but puts its TrName "All" into
  // the upper header.
  output.Columns = {empty,
                    Header("Jan", ncedCollapse, Month),
                    Header("Feb", ncedCollapse, Month),
                    Header("hidden", ncedIgnore),
                    Header("North", ncedCollapse, Region),
                    Header("Count", ncedNoCompare)};
  TChartExportLayout layout = BarLayout();
  layout.EmptyLevelAttribute = emptyLevel;
  // Collapsed columns are named after their attribute through this lookup, which is why "Month"
  // appears and not "Jan".
  layout.ItemDisplayName = [](const TUID& uid) { return uid == Month ? "Month" : "Region"; };
  const lu_test::TWorkbook book = Written(output, layout);
  EXPECT_THAT(Texts(book, 3, 4), ElementsAre("All", "", "", ""));
  EXPECT_THAT(Texts(book, 4, 4), ElementsAre("Month", "Region", "Count", ""));
}

// A grid: one sheet row per row-level line, one slot per column value; slots without data keep the
// typed zero, and a row whose value index has no slot is left out with a warning.
TEST_F(NativeChartExport, ABarGridFillsItsSlotsOverTheZeros) {
  TTableItemNativeChartValues::TOutput output;
  output.StackedAttribute = {Month, ""};
  output.Columns = {Header("Region", ncedNone), Header("Jan", ncedNone, Month, 0), Header("Feb", ncedNone, Month, 1)};
  TChartRow north = {Level("North", 0)};
  TChartRow jan = {Level("Jan", 0)};
  jan[0]["metric"] = Metrics({7});
  // No header has value index 5, so this entry has no slot to go to.
  TChartRow stray = {Level("Mar", 5)};
  stray[0]["metric"] = Metrics({99});
  north[0]["stacks"] = TCellValueEntry::OfStacks({jan, stray});
  TChartRow south = {Level("South", 1)};
  TChartRow feb = {Level("Feb", 1)};
  feb[0]["metric"] = Metrics({2.5});
  south[0]["stacks"] = TCellValueEntry::OfStacks({feb});
  output.Rows = {north, south};
  TChartExportLayout layout = BarLayout(adtDouble);
  layout.Multiplicity = ncmGrid;
  // Made once the output is complete, because without bin names the slots have to come from the
  // output: "Jan" at index 0 and "Feb" at index 1.
  layout.Slots = MakePlotColumns(output, true, nullptr);
  // Drops earlier messages, so that the count of one below refers to this table alone.
  TakeCollectedLogMessages();
  const lu_test::TWorkbook book = Written(output, layout);
  EXPECT_THAT(Texts(book, 4, 3), ElementsAre("Region", "Jan", "Feb"));
  // North has 7 for "Jan" and nothing for "Feb", which keeps its zero. The 99 of the stray entry
  // appears nowhere.
  EXPECT_THAT(Texts(book, 5, 3), ElementsAre("North", "7", "0"));
  EXPECT_THAT(Texts(book, 6, 3), ElementsAre("South", "0", "2.5"));
  EXPECT_EQ(book.At("Data", 7, 1).Type, ' ') << "nothing below the last line";
  const std::vector<std::string> logged = TakeCollectedLogMessages();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_THAT(logged[0], HasSubstr("Sales chart"));
  EXPECT_THAT(logged[0], HasSubstr("value index 5"));
}

// A history chart by region: one column per bin of the X axis, the regions' rows by sort position;
// the empty level writes no label column.
TEST_F(NativeChartExport, AHistoryChartHasOneColumnPerBin) {
  TTableItemNativeChartValues::TOutput output;
  output.Columns = {Header("Region", ncedNone)};
  // A bin has a value index and a metric but no label, since the column names come from the list
  // of bins.
  const auto bin = [](int64_t vi, double value) {
    TChartRow row = {{{"vi", TCellValueEntry::OfInteger(vi)}, {"metric", Metrics({value})}}};
    return row;
  };
  TChartRow all = {{{"isEmptylevel", TCellValueEntry::OfInteger(1)}, {"label", TCellValueEntry::OfText("All")}}};
  // The second, empty cell is there to carry the bins, while the first holds the region's label
  // and sort position.
  TChartRow south = {Level("South", 1, 1), {}};
  south[1]["stacks"] = TCellValueEntry::OfStacks({bin(2, 4)});
  TChartRow north = {Level("North", 0, 0), {}};
  north[1]["stacks"] = TCellValueEntry::OfStacks({bin(0, 1), bin(1, 3)});
  // South is put first on purpose: its sort position is 1 and North's is 0, so the sheet must show
  // North first.
  all[0]["stacks"] = TCellValueEntry::OfStacks({south, north});
  output.Rows = {all};
  TChartExportLayout layout = BarLayout();
  layout.ChartType = nctHistoryChart;
  layout.Multiplicity = ncmMultiLevel;
  const std::vector<std::string> bins = {"2024", "2025", "2026"};
  // Here the bin names are passed in and give one slot each, even for a bin that a region has no
  // value for.
  layout.Slots = MakePlotColumns(output, false, &bins);
  const lu_test::TWorkbook book = Written(output, layout);
  EXPECT_THAT(Texts(book, 4, 4), ElementsAre("Region", "2024", "2025", "2026"));
  EXPECT_THAT(Texts(book, 5, 4), ElementsAre("North", "1", "3", "0"));
  // South has a value for index 2 alone, so the 4 lands under "2026" and the other bins show zero.
  EXPECT_THAT(Texts(book, 6, 4), ElementsAre("South", "0", "0", "4"));
}

// Without any header the column attribute's column comes first, also when the table lacks the
// attribute and its name is empty.
TEST_F(NativeChartExport, WithoutHeadersTheColumnAttributesColumnIsWrittenEvenWithoutAName) {
  TTableItemNativeChartValues::TOutput output;
  TChartExportLayout layout = BarLayout();
  layout.ChartType = nctHistoryChart;
  layout.Multiplicity = ncmMultiLevel;
  const std::vector<std::string> bins = {"2024", "2025"};
  layout.Slots = MakePlotColumns(output, false, &bins);
  // The flag is enough to reserve the first column. Without that column "2024" would move to the
  // front and the values would no longer stand under their bins.
  layout.HasColumnAttribute = true;
  EXPECT_THAT(Texts(Written(output, layout), 4, 3), ElementsAre("", "2024", "2025"));
}

TEST(NativeChartExportRows, SortedIndexOrdersByTheCellsBeforeTheLastOuterFirst) {
  const auto row = [](int64_t outer, int64_t inner, const std::string& name) {
    // The empty last cell takes no part in the order, so both levels before it count. They share
    // the name, which lets either label identify the row.
    TChartRow r = {Level(name, 0, outer), Level(name, 0, inner), {}};
    return r;
  };
  // As pairs of outer and inner position the rows are a (1,0), b (0,2), c (0,1), d (1,0) and e
  // (0,1). Outer 0 comes first with c and e, then b; a and d tie and stay as they came.
  const std::vector<TChartRow> rows = {row(1, 0, "a"), row(0, 2, "b"), row(0, 1, "c"), row(1, 0, "d"),
                                       row(0, 1, "e")};
  // Holds pointers into rows, which must stay unchanged and alive while the sorted list is in use.
  TRows pointers;
  for (const TChartRow& r : rows) pointers.push_back(&r);
  std::vector<std::string> order;
  for (const TChartRow* r : RowsBySortedIndex(pointers)) order.push_back(RowLabels(*r).front());
  EXPECT_THAT(order, ElementsAre("c", "e", "b", "a", "d")) << "equal keys keep their order";
}

TEST(NativeChartExportValues, ConvertersMakeTheHolderOfTheDataType) {
  struct Case {
    TAttributeDataType type;
    double value;
    TKivVarType holder;
    // Left empty where just the type of the holder is checked.
    std::string text;
  };
  // The integer -2.7 is cut towards zero to -2. The boolean 0.5 must give true, so it is compared
  // with zero before any cut to a whole number, which would make it false.
  const Case cases[] = {{adtInteger, -2.7, varInt, "-2"},
                        {adtBoolean, 0.5, varBool, "True"},
                        {adtBoolean, 0, varBool, "False"},
                        {adtDouble, 1.25, varDouble, "1.25"},
                        {adtDuration, 2, varDuration, ""},
                        {adtPercentage, 3, varPercentage, ""}};
  const TDisplaySettings display;
  for (const Case& c : cases) {
    // The first call picks the converter for the data type, the second applies it to the number.
    const TKivVarPtr value = ValueConverterForDataType(c.type)(c.value);
    EXPECT_EQ(value->Type, c.holder) << static_cast<int>(c.type);
    if (!c.text.empty()) {
      EXPECT_EQ(value->ToString(display), c.text) << static_cast<int>(c.type);
    }
  }
}

}  // namespace
