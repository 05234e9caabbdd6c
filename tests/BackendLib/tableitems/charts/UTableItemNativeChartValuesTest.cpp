/*
 * Checks how the values item of a native chart turns chart settings and table records into
 * columns, rows of cells and bar sizes, and how that output is sorted, validated, streamed and
 * read back. Tests of computed charts start from Settings, which builds a chart description and
 * stores it in the dashboard item; ValuesItem then finds the item that computes it, and Output
 * initializes that item and hands back its result. Others pass a changed request straight to
 * CreateChartValuesItem. ClickSort alters end-user state kept for the same dashboard chart, so it
 * must come before the ValuesItem and Output calls meant to show its effect.
 */
#include "tableitems/charts/UTableItemNativeChartValues.h"

#include "DateUtils.h"
#include "UAssert.h"
#include "attributes/UAttributeBin.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterPeriod.h"
#include "controls/UPeriodState.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "fixtures/tableitems/SystemItemTesting.h"
#include "lu/exception.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "storage/streams/UHashStream.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/charts/UTableItemNativeChartDataAndValues.h"
#include "tableitems/system/UTableItemEndUserStateChartSorting.h"
#include "tableitems/system/UTableItemUniqueValueColors.h"
#include "ukiv/UKivTokensText.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::ErrorText;
using lu_test::NameUID;
using testing::ElementsAre;
using testing::HasSubstr;

using TOutput = TTableItemNativeChartValues::TOutput;

const TCellValueEntry* Entry(const TCellValue& cell, const std::string& name) { return FindEntry(cell, name); }

// An absent entry gives "(none)" instead of an empty string, so a failed comparison tells a
// missing entry from an empty text. The entry's type is not looked at: a numeric entry gives
// whatever its String member holds.
std::string TextOf(const TCellValue& cell, const std::string& name) {
  const TCellValueEntry* value = Entry(cell, name);
  return value != nullptr ? value->String : "(none)";
}

// NaN stands for an absent entry because it compares unequal to every number, itself included, so
// an EXPECT_EQ on a missing cell entry fails instead of matching a real 0. This reads the Double
// member; integer entries such as "vi" have to be read through Integer.
double NumberOf(const TCellValue& cell, const std::string& name) {
  const TCellValueEntry* value = Entry(cell, name);
  return value != nullptr ? value->Double : std::nan("");
}

// A cell's JSON with its members in name order, so that two writings of equal cells compare equal.
std::string SortedCellJSON(const TCellValue& cell) {
  // Pointers are enough here, as the cell is const and outlives the map. The std::map supplies the
  // name order that makes the text independent of how the cell was filled.
  std::map<std::string, const TCellValueEntry*> sorted;
  for (const auto& [name, value] : cell) sorted[name] = &value;
  std::string text = "{";
  for (const auto& [name, value] : sorted) {
    TCellValue one;
    one[name] = *value;
    // Stacks are written here by recursion and not by CellValueToJSON, so that the cells nested
    // inside them get their members in name order too, at whatever depth. A stack holding one cell
    // with "vi" 2 comes out as {"stacks":[[{"vi":2,},],],}: each member and element is followed by
    // a comma, which does for a text that is compared and not parsed.
    if (value->Type == cvtStacks) {
      text += "\"" + name + "\":[";
      for (const TChartRow& stack : value->Stacks) {
        text += "[";
        for (const TCellValue& inner : stack) text += SortedCellJSON(inner) + ",";
        text += "],";
      }
      text += "],";
      continue;
    }
    // A cell with this single entry gives an object such as {"vi":4}. Cutting the first and last
    // character leaves "vi":4, which can be joined with the other members.
    std::string member = CellValueToJSON(one).GetJSON();
    text += member.substr(1, member.size() - 2) + ",";
  }
  return text + "}";
}

// The chart as the browser receives it from the output: columns with their display settings, rows of
// cells, metric, binning, warnings and the bar sizes.
std::string ChartJSON(const TOutput& output) {
  // ExportDisplay, Sorting, ChartType, SingleColor and the attribute references are not part of
  // this text, so equal texts do not prove equal outputs. The round-trip test compares those
  // members one by one.
  TJSONObject chart;
  TJSONArray columns;
  for (const TNativeChartColumnInfo& column : output.Columns) {
    TJSONObject info;
    info.Add("name", column.Name);
    info.Add("dataType", column.DataType);
    info.Add("isColumnSelectable", column.IsColumnSelectable);
    info.Add("isCellSelectable", column.IsCellSelectable);
    info.Add("columnWidth", column.ColumnWidth);
    info.AddObject("trName", ApplicationStringToJSON(column.TrName));
    info.Add("drilldownSelector", column.DrilldownSelector.UID);
    info.Add("valueIndex", column.ValueIndex);
    info.Add("uid", column.UID);
    info.AddObject("displaySettings", column.DisplaySettings.ToJSON());
    info.Add("columnType", EnumName(column.ColumnType));
    info.Add("sortDirection", EnumName(column.SortDirection));
    columns.AddObject(info);
  }
  chart.AddArray("columns", columns);
  TJSONArray rows;
  for (const TChartRow& row : output.Rows) {
    TJSONArray cells;
    for (const TCellValue& cell : row) cells.AddRaw(SortedCellJSON(cell));
    rows.AddArray(cells);
  }
  chart.AddArray("data", rows);
  chart.Add("rowCount", static_cast<int64_t>(output.Rows.size()));
  TJSONObject metric = output.MetricInfo;
  chart.AddObject("metric", metric);
  TJSONObject binning = output.BinInfo;
  chart.AddObject("binning", binning);
  // Messages is a set, so the warnings appear in alphabetical order and not in the order they were
  // raised.
  chart.Add("warnings", std::vector<std::string>(output.Messages.begin(), output.Messages.end()));
  chart.Add("maxBarSize", output.MaxSize);
  chart.Add("minBarSize", output.MinSize);
  return chart.GetJSON();
}

// A selector whose selection the test sets, and that can select every attribute of its table.
class TChartSelector : public TControlSelector {
 public:
  // Returned as it is by the override below, without asking the base class. It is separate from
  // the selection the base class keeps: HeadersCarryTheColumnWidthOfTheirLabelItem leaves this
  // list empty and goes through SetSelectedAttributes instead.
  std::vector<TUID> Selected;

  explicit TChartSelector(const std::string& name) : TControlSelector(nullptr, TMadeInCode{}) {
    SetName(name);
    FDisplayName = name;
    FAddUserAttributes = true;
  }
  std::vector<TUID> GetSelectedAttributeUIDsFor(const TTableItem&) const override { return Selected; }
  std::string TypeName() const override { return "TestSelector"; }
};

// One native chart on a dashboard over the table "T": a text, a numeric and a date attribute, a sum
// metric with a context metric, and a colour attribute.
class NativeChartValues : public lu_test::AttributeFixture {
 protected:
  // The base set-up has to run first and MakeTable before the attributes, since they are added to
  // Table. The lists below hold seven values, one for each record, and the expected numbers in the
  // tests are worked out from reading them column by column: record 0 is n, a, 1 and record 6 is
  // w, c, 7.
  void SetUp() override {
    AttributeFixture::SetUp();
    MakeTable(7);
    Region = lu_test::AddPlainAttribute(Table, "Region", adtString, {"n", "s", "n", "e", "s", "n", "w"});
    Product = lu_test::AddPlainAttribute(Table, "Product", adtString, {"a", "b", "a", "c", "a", "b", "c"});
    Amount = lu_test::AddPlainAttribute(Table, "Amount", adtDouble, {"1", "2", "3", "4", "5", "6", "7"});
    // The expression refers to Amount, so that attribute must exist by now. Over the regions the
    // sums are n = 1+3+6 = 10, s = 2+5 = 7, e = 4 and w = 7, and the context metric counts 3, 2, 1
    // and 1 records.
    Sum = AddMetric("Sum", "sum(records." + AttributeReferenceText(*Amount, true, 'A') + ")",
                    {{"Count", "count(records)"}});
    auto dashboard = std::make_unique<TDashboard>(&App);
    auto item = std::make_unique<TDashboardItemNativeChart>(dashboard.get(), "chart", dtCenterPane);
    // The raw pointer is taken before ownership moves into the dashboard, which in turn moves into
    // the application's list below. ChartItem is therefore borrowed and lives as long as that
    // dashboard.
    ChartItem = item.get();
    Chart.UID = dashboard->Dashels.Add(std::move(item))->UID();
    dashboard->FUID = TUID::CreateUnique();
    App.NavInfo().FDashboards.Dashboards.Add(std::move(dashboard));
  }

  TTableItemMetric* AddMetric(const std::string& name, const std::string& expression,
                              const std::vector<std::pair<std::string, std::string>>& contexts = {}) {
    auto metric = std::make_unique<TTableItemMetric>(nullptr);
    metric->SetName(name);
    metric->FDisplayName = name;
    metric->MutableTypedSettings().ExpressionString.SetText(expression);
    for (const auto& [label, text] : contexts) {
      // The reference from emplace_back is used up within the round. The next round may make the
      // vector move its elements, so it must not be kept beyond that.
      TMetricContext& context = metric->MutableTypedSettings().Contexts.emplace_back();
      context.Label = label;
      context.Expression.SetText(text);
    }
    // The table takes ownership, and the cast restores the metric type for callers that need its
    // settings.
    return static_cast<TTableItemMetric*>(Table->AddAttribute(std::move(metric), false, false));
  }

  // The chart's settings: the kind with its axes, stored in the dashboard item too, so that the end
  // user's sorting sees the same chart.
  template <class TKind>
  TNativeChartSettingsForTableItem Settings(const std::function<void(TKind&)>& setUp) {
    // The axes are filled in while the kind is still held by its own type; after SetChartSettings
    // has taken the pointer, the settings hold it only as a chart kind.
    auto kind = std::make_unique<TKind>();
    setUp(*kind);
    TNativeChartSettingsForTableItem settings;
    settings.SetChartSettings(std::move(kind));
    // The dashboard item gets the settings as they are at this moment. A test that changes the
    // returned settings and needs the dashboard item to follow has to assign them again, as the
    // period filter test does after adding its active filter.
    ChartItem->Settings.Assign(settings);
    return settings;
  }

  // Two steps lead to the item: the combined data-and-values item is fetched for these settings,
  // then its output names the values item by UID. The NoCreate lookup finds an item that is
  // already there. The result depends on the settings and on the sorting state of the chart, so
  // the tests call this again after each click instead of keeping an old pointer.
  TTableItemNativeChartValues* ValuesItem(const TNativeChartSettingsForTableItem& settings) {
    TTableItemNativeChartDataAndValues* data = GetNativeChartDataAndValuesItem(*Table, Chart, settings);
    return dynamic_cast<TTableItemNativeChartValues*>(
        DataSet.GetAttributeByUIDNoCreate(data->TypedInitializedOutput()->NativeChartValues.UID));
  }

  // The check on fatal errors is an EXPECT, so a failing chart is reported and the test goes on to
  // compare its output. What comes back is a reference into the item and not a copy; a test that
  // needs values beyond a later click copies them first.
  const TOutput& Output(TTableItemNativeChartValues& values) {
    values.EnsureInitialized();
    EXPECT_EQ(values.FFatalErrors, std::set<std::string>{});
    return *values.TypedInitializedOutput();
  }

  // The plain chart many tests start from: one row per region, with the label in cell 0, the bar
  // in cell 1 and the context count in cell 2.
  TNativeChartSettingsForTableItem BarByRegion() {
    return Settings<TBarChartSettings>([&](TBarChartSettings& bar) {
      bar.XAxisAttribute.UID = Region->UID();
      bar.YAxisAttribute.UID = Sum->UID();
    });
  }

  // Plays a click on a column header. The click is applied to the state the sorting item holds
  // now, which is how a second click on the same column can turn the direction. The value index is
  // given as text and names one value of a stacked attribute; it stays empty for an ordinary
  // column.
  void ClickSort(const TUID& clicked, const std::string& valueIndex = "") {
    TEndUserChartSorting* sorting = GetEndUserChartSorting(Chart, App, NoDependencyTracking);
    sorting->setEndUserState(sorting->TypedInitializedOutput()->State, clicked, valueIndex);
  }

  // These pointers are borrowed: the table owns the attributes and the dashboard owns the chart
  // item. They belong to the table made in SetUp, even after a test has called MakeTable again and
  // Table has moved on.
  TTableItem* Region = nullptr;
  TTableItem* Product = nullptr;
  TTableItem* Amount = nullptr;
  TTableItemMetric* Sum = nullptr;
  TDashboardItemNativeChart* ChartItem = nullptr;
  TDashboardItemRef Chart;
};

// Labels and sums of the rows of a chart with one text column and one bar column.
std::vector<std::pair<std::string, double>> LabelsAndSizes(const TOutput& output) {
  // The bar is read with at(1), so a chart whose rows hold just one cell throws here instead of
  // reading past the end.
  std::vector<std::pair<std::string, double>> rows;
  for (const TChartRow& row : output.Rows)
    rows.emplace_back(TextOf(row.front(), "label"), NumberOf(row.at(1), "sizeDbl"));
  return rows;
}

TEST_F(NativeChartValues, BarChartHasARowPerShownValueSortedBySizeDescending) {
  // No click has happened, so this is the default order. The regions s and w both have the sum 7
  // and keep the order in which their values first occur in the table, records 1 and 6.
  const TOutput& output = Output(*ValuesItem(BarByRegion()));
  using P = std::pair<std::string, double>;
  EXPECT_THAT(LabelsAndSizes(output), ElementsAre(P{"n", 10}, P{"s", 7}, P{"w", 7}, P{"e", 4}));
  EXPECT_EQ(output.MaxSize, 10);
  EXPECT_EQ(output.MinSize, 4);
  // Label column, bar column with colour-free sizes, the context metric as a column of its own.
  ASSERT_EQ(output.Columns.size(), 3u);
  EXPECT_EQ(output.Columns[0].UID, Region->UID());
  EXPECT_EQ(output.Columns[0].ColumnType, cctText);
  EXPECT_EQ(output.Columns[0].DataType, "Text");
  EXPECT_EQ(output.Columns[1].UID, Sum->UID());
  EXPECT_EQ(output.Columns[1].ColumnType, cctBar);
  EXPECT_EQ(output.Columns[1].TrName, "Sum");
  EXPECT_EQ(output.Columns[1].SortDirection, hsdDescending);
  EXPECT_EQ(output.Columns[0].SortDirection, hsdNone);
  // The output reports the sort that was applied even though the user chose none, which lets the
  // header show its direction.
  EXPECT_EQ(output.Sorting.SortItem, Sum->UID());
  EXPECT_EQ(output.Sorting.Direction, usdDescending);
  // The bar cell carries the text, the number and the metrics list with the context metric.
  const TCellValue& bar = output.Rows.front()[1];
  // The text form is checked for containing 10 and not for equality, because it is formatted for
  // display. The exact number is in "sizeDbl".
  EXPECT_THAT(TextOf(bar, "size"), HasSubstr("10"));
  const TCellValueEntry* metrics = Entry(bar, "metric");
  ASSERT_NE(metrics, nullptr);
  // The size metric comes first and its context metrics follow. For n the second value is 3, from
  // the records 0, 2 and 5, and the same 3 appears again as "contextDbl" in the third column.
  ASSERT_EQ(metrics->Metrics.size(), 2u);
  EXPECT_EQ(metrics->Metrics[0].Label, "Sum");
  EXPECT_EQ(metrics->Metrics[0].Value, 10);
  EXPECT_EQ(metrics->Metrics[1].Value, 3);
  EXPECT_EQ(NumberOf(output.Rows.front()[2], "contextDbl"), 3);
  // The label cell reports the value index and its sort position.
  EXPECT_NE(Entry(output.Rows.front()[0], "vi"), nullptr);
  EXPECT_NE(Entry(output.Rows.front()[0], "sortedIndex"), nullptr);
  EXPECT_THAT(output.MetricInfo.Buffer, HasSubstr("\"labels\":[{\"$type\":\"ApplicationString\",\"key\":\"Sum\"}"));
}

// A click on any column's header sorts on it; a second click turns the direction. Columns whose cells
// hold no sort value keep the computed order instead of failing the chart.
TEST_F(NativeChartValues, ASortClickOnEveryColumnKindAnswers) {
  const TNativeChartSettingsForTableItem settings = BarByRegion();
  // Copied by value before the first click, because the output it is read from belongs to the
  // unsorted chart. The third column is the context metric, which is sorted by a UID of its own.
  const TUID count = Output(*ValuesItem(settings)).Columns[2].UID;
  // Both helpers fetch the item anew on each call, so they show the chart after the latest click.
  const auto labels = [&] {
    const TOutput& output = Output(*ValuesItem(settings));
    std::vector<std::string> result;
    for (const TChartRow& row : output.Rows) result.push_back(TextOf(row.front(), "label"));
    return result;
  };
  const auto numbers = [&](size_t column, const std::string& key) {
    const TOutput& output = Output(*ValuesItem(settings));
    std::vector<double> result;
    for (const TChartRow& row : output.Rows) result.push_back(NumberOf(row.at(column), key));
    return result;
  };
  // Equal neighbours count as sorted, which the two sums of 7 and the two counts of 1 need.
  // Ascending and descending both pass, since the direction a first click gives is left open here.
  const auto monotonic = [](std::vector<double> values) {
    return std::is_sorted(values.begin(), values.end()) || std::is_sorted(values.rbegin(), values.rend());
  };
  // The label column: by the values' sort order, then the other way round.
  ClickSort(Region->UID());
  // Which way the first click sorts is not fixed, so both orders are accepted and remembered. The
  // second click must then give the exact reverse, which can be demanded because the four labels
  // are distinct and have no ties.
  const std::vector<std::string> first = labels();
  EXPECT_TRUE(first == (std::vector<std::string>{"e", "n", "s", "w"}) ||
              first == (std::vector<std::string>{"w", "s", "n", "e"}));
  EXPECT_EQ(Output(*ValuesItem(settings)).Sorting.SortItem, Region->UID());
  ClickSort(Region->UID());
  EXPECT_EQ(labels(), std::vector<std::string>(first.rbegin(), first.rend()));
  // The bar column and the context column: by their numbers, both directions.
  for (const auto& [uid, column, key] : {std::tuple{Sum->UID(), size_t{1}, std::string("sizeDbl")},
                                         std::tuple{count, size_t{2}, std::string("contextDbl")}}) {
    for (int click = 0; click < 2; ++click) {
      ClickSort(uid);
      EXPECT_TRUE(monotonic(numbers(column, key))) << key << " " << click;
      EXPECT_EQ(Output(*ValuesItem(settings)).Sorting.SortItem, uid);
    }
  }
  // Ties keep the computed order in both directions: s and w have the sum 7.
  ClickSort(Sum->UID());
  // Dropping the labels other than s and w leaves just the tied pair. Its order must be the
  // computed one whichever direction this click has given, so a sort that reverses ties along with
  // the rest would fail here.
  std::vector<std::string> tied = labels();
  tied.erase(std::remove_if(tied.begin(), tied.end(), [](const std::string& l) { return l != "s" && l != "w"; }),
             tied.end());
  EXPECT_EQ(tied, (std::vector<std::string>{"s", "w"}));
}

TEST_F(NativeChartValues, StackedBarChartHasStacksPerColumnValue) {
  const TNativeChartSettingsForTableItem settings = Settings<TBarChartSettings>([&](TBarChartSettings& bar) {
    bar.XAxisAttribute.UID = Region->UID();
    bar.YAxisAttribute.UID = Sum->UID();
    bar.ColumnAttribute.UID = Product->UID();
  });
  // The headers and the cells do not match one to one in a stacked chart: there are four headers,
  // but a row has two cells, the second of which carries the stacks of that region.
  const TOutput& output = Output(*ValuesItem(settings));
  EXPECT_EQ(output.StackedAttribute.UID, Product->UID());
  // The region's label, then one header per product shown.
  std::vector<std::string> headers;
  for (const TNativeChartColumnInfo& column : output.Columns) headers.push_back(column.Name);
  EXPECT_THAT(headers, ElementsAre("", "a", "b", "c"));
  EXPECT_TRUE(output.Columns[1].IsColumnSelectable);
  EXPECT_EQ(output.Columns[1].ExportDisplay, ncedNoCompare);
  // One row per region: its label cell, then the stacks of its products with their sums.
  std::map<std::string, std::map<std::string, double>> stacks, counts;
  for (const TChartRow& row : output.Rows) {
    ASSERT_EQ(row.size(), 2u);
    const TCellValueEntry* entry = Entry(row.back(), "stacks");
    ASSERT_NE(entry, nullptr);
    // Below the product there is no further level, so a stack is a single cell. Collecting the
    // numbers by region and product makes the comparison independent of the order of rows and
    // stacks, and a pair without records must be absent: e has no stack for a or b, not one of
    // size 0.
    for (const TChartRow& stack : entry->Stacks) {
      ASSERT_EQ(stack.size(), 1u);
      stacks[TextOf(row.front(), "label")][TextOf(stack.front(), "label")] = NumberOf(stack.front(), "sizeDbl");
      counts[TextOf(row.front(), "label")][TextOf(stack.front(), "label")] = NumberOf(stack.front(), "contextDbl");
    }
  }
  using M = std::map<std::string, double>;
  // Worked from the records: n with a is 1+3 = 4 from the records 0 and 2, n with b is 6 from
  // record 5, s with a is 5 from record 4, and s with b is 2 from record 1. The parts add up to
  // the bars of the unstacked chart, 10 for n and 7 for s.
  EXPECT_EQ(stacks,
            (std::map<std::string, M>{
                {"n", M{{"a", 4}, {"b", 6}}}, {"s", M{{"a", 5}, {"b", 2}}}, {"e", M{{"c", 4}}}, {"w", M{{"c", 7}}}}));
  // The records of each pair, as the context metric counts them.
  EXPECT_EQ(counts,
            (std::map<std::string, M>{
                {"n", M{{"a", 2}, {"b", 1}}}, {"s", M{{"a", 1}, {"b", 1}}}, {"e", M{{"c", 1}}}, {"w", M{{"c", 1}}}}));
}

// A sort on a product column sorts the regions by that product's stack; regions without it first.
TEST_F(NativeChartValues, SortOnAStackedColumnValue) {
  const TNativeChartSettingsForTableItem settings = Settings<TBarChartSettings>([&](TBarChartSettings& bar) {
    bar.XAxisAttribute.UID = Region->UID();
    bar.YAxisAttribute.UID = Sum->UID();
    bar.ColumnAttribute.UID = Product->UID();
  });
  const TOutput& first = Output(*ValuesItem(settings));
  // A copy and not a reference, because its value index is still compared after the click has led
  // to another output. Column 0 holds the region labels, so a, b and c are the columns 1 to 3.
  const TNativeChartColumnInfo b = first.Columns[2];
  ASSERT_EQ(b.Name, "b");
  // The product headers share one attribute UID, so the click needs the value index as well to say
  // which product is meant.
  ClickSort(Product->UID(), std::to_string(b.ValueIndex));
  const TOutput& output = Output(*ValuesItem(settings));
  EXPECT_EQ(output.Sorting.ValueIndex, b.ValueIndex);
  // The check below looks at the first two places: n and s are the regions with records of product
  // b, 6 and 2. The order of e and w behind them is not tested.
  std::vector<std::string> labels;
  for (const TChartRow& row : output.Rows) labels.push_back(TextOf(row.front(), "label"));
  // Descending: n (6) before s (2), the regions without product b last in their computed order.
  EXPECT_EQ(std::vector<std::string>(labels.begin(), labels.begin() + 2), (std::vector<std::string>{"n", "s"}));
  // Both headers belong to the same attribute, yet the direction is shown on b alone. This fails
  // if the sorted column is recognised by its UID without the value index.
  EXPECT_EQ(output.Columns[2].SortDirection, hsdDescending);
  EXPECT_EQ(output.Columns[1].SortDirection, hsdNone);
}

// A level that came from a selector offers the drill-down of its label attribute through that selector.
TEST_F(NativeChartValues, LabelColumnsDrillDownThroughTheirSelector) {
  // The drill-down target is set on Region itself. It is there in both charts of this test, so the
  // difference between them comes from the selector.
  static_cast<TAttribute*>(Region)->FDrilldownAttribute.UID = Product->UID();
  auto owned = std::make_unique<TChartSelector>("Axis");
  owned->SetUID(NameUID("Axis"));
  owned->Selected = {Region->UID()};
  // The table owns the selector from here on. Its UID was set before the hand-over, as the axis
  // below refers to it by UID.
  TTableItem* selector = Table->AddAttribute(std::move(owned), false, false);
  const TOutput& viaSelector = Output(*ValuesItem(Settings<TBarChartSettings>([&](TBarChartSettings& bar) {
    bar.XAxisAttribute.UID = selector->UID();
    bar.YAxisAttribute.UID = Sum->UID();
  })));
  ASSERT_FALSE(viaSelector.Columns.empty());
  // The column names the attribute that the selector currently stands for, while the selector
  // itself appears only as the way to drill down.
  EXPECT_EQ(viaSelector.Columns[0].UID, Region->UID());
  EXPECT_EQ(viaSelector.Columns[0].DrilldownSelector.UID, selector->UID());
  EXPECT_TRUE(viaSelector.Columns[1].DrilldownSelector.UID.empty());
  // Without a selector there is nothing to drill down through.
  const TOutput& direct = Output(*ValuesItem(BarByRegion()));
  EXPECT_TRUE(direct.Columns[0].DrilldownSelector.UID.empty());
}

// A header's width is its label item's column width: an attribute's own, none (0) for a metric, the
// current attribute's for a selector; -1 only where no label item is found. A stacked level on a
// selector gives every value header its current attribute's width.
TEST_F(NativeChartValues, HeadersCarryTheColumnWidthOfTheirLabelItem) {
  // Two different widths, so that the numbers tell which attribute a header took its width from.
  static_cast<TAttribute*>(Region)->FColumnWidth = 120;
  static_cast<TAttribute*>(Product)->FColumnWidth = 80;
  auto owned = std::make_unique<TChartSelector>("Axis");
  owned->SetUID(NameUID("Axis"));
  auto* selector = static_cast<TChartSelector*>(Table->AddAttribute(std::move(owned), false, false));
  // The width is found through the selection the base class keeps, so it is set here with its own
  // methods; the Selected list of the test class plays no part. The attribute is first made
  // available and then selected.
  selector->SetAvailableAttributes({Product->UID()}, {});
  selector->SetSelectedAttributes({Product->UID()});
  TTableItemNativeChartValues* bar = ValuesItem(BarByRegion());
  // Copied as a template: the cases below start from these settings or from the stacked ones and
  // change one reference.
  const TNativeChartRenderSettings plain = bar->TypedSettings().ChartSettings;
  const TTableItem& visible = *DataSet.GetAttributeByUIDNoCreate(bar->TypedSettings().VisibleData.UID);
  const TNativeChartRenderSettings stacked = ValuesItem(Settings<TBarChartSettings>([&](TBarChartSettings& chart) {
                                               chart.XAxisAttribute.UID = Region->UID();
                                               chart.YAxisAttribute.UID = Sum->UID();
                                               chart.ColumnAttribute.UID = Product->UID();
                                             }))->TypedSettings().ChartSettings;
  // Region is level 0 and the stacked product level 1. The last case changes level 1 by its index,
  // so the test stops here if that is missing.
  ASSERT_EQ(stacked.NativeChartLevels.size(), 2u);
  // The widths of the headers, without the stacked level's value headers when it has none.
  const struct {
    const char* name;
    TNativeChartRenderSettings chart;
    std::function<void(TNativeChartRenderSettings&)> change;
    std::vector<int32_t> widths;
  } rows[] = {
      {"label attribute, then the bar labelled by its metric", plain, [](auto&) {}, {120, 0, 0}},
      {"label selector", plain,
       [&](auto& r) { r.NativeChartLevels[0].Columns[0].ColumnLabel = selector->UID(); }, {80, 0, 0}},
      {"no label item", plain, [](auto& r) { r.NativeChartLevels[0].Columns[0].ColumnLabel = TUID(); }, {-1, 0, 0}},
      {"stacked level on a selector", stacked,
       [&](auto& r) { r.NativeChartLevels[1].LevelAttribute.UID = selector->UID(); }, {120, 80, 80, 80}},
  };
  // The change is made to a copy, so one case cannot affect the next. In the second case the level
  // is still the region, but its label item is the selector, which stands for Product, hence 80
  // instead of 120. In the last case the 120 of the region is followed by one 80 for each of a, b
  // and c.
  for (const auto& row : rows) {
    TNativeChartRenderSettings request = row.chart;
    row.change(request);
    std::vector<int32_t> widths;
    for (const TNativeChartColumnInfo& column :
         Output(*CreateChartValuesItem(*Table, Chart, visible, request, TDashboardItemExpressionSettings())).Columns)
      widths.push_back(column.ColumnWidth);
    EXPECT_EQ(widths, row.widths) << row.name;
  }
}

// Records without a number fall into no bin: they are left out of the binned chart with a warning.
TEST_F(NativeChartValues, SpecialValuesOfABinnedLevelAreLeftOutWithAWarning) {
  // Two of the seven records have no number. No size metric is chosen in either chart below, so
  // the sizes count records.
  TTableItem* score = lu_test::AddPlainAttribute(Table, "Score", adtDouble, {"1", "2", "", "4", "", "6", "7"});
  const TNativeChartSettingsForTableItem settings =
      Settings<TDistributionChartSettings>([&](auto& chart) { chart.XAxisAttribute.UID = score->UID(); });
  const TOutput& output = Output(*ValuesItem(settings));
  EXPECT_EQ(output.Messages, std::set<std::string>{"Some Null or Error values are not displayed on this chart."});
  ASSERT_EQ(output.Rows.size(), 1u);
  const TCellValueEntry* stacks = Entry(output.Rows[0][0], "stacks");
  ASSERT_NE(stacks, nullptr);
  double total = 0;
  for (const TChartRow& stack : stacks->Stacks) {
    // The stacks that remain must belong to real bins, whose index starts at 0. Their sizes add up
    // to 5, the seven records less the two without a number.
    EXPECT_GE(Entry(stack.front(), "vi")->Integer, 0);
    total += NumberOf(stack.front(), "sizeDbl");
  }
  EXPECT_EQ(total, 5);
  // The same attribute unbinned on a bar chart keeps its empty value as a row.
  const TOutput& bar = Output(*ValuesItem(Settings<TBarChartSettings>([&](TBarChartSettings& chart) {
    chart.XAxisAttribute.UID = score->UID();
  })));
  EXPECT_TRUE(bar.Messages.empty());
  // The five different numbers 1, 2, 4, 6 and 7 give a row each, and the two empty records share
  // the sixth.
  EXPECT_EQ(bar.Rows.size(), 6u);
}

// With a colour attribute the bars of the last level carry the colour of their value's shown record,
// as red, green, blue and alpha.
TEST_F(NativeChartValues, BarsCarryTheColourOfTheirShownRecord) {
  const TNativeChartSettingsForTableItem settings = Settings<TBarChartSettings>([&](TBarChartSettings& bar) {
    bar.XAxisAttribute.UID = Region->UID();
    bar.YAxisAttribute.UID = Sum->UID();
    bar.ColorAttribute.UID = Product->UID();
  });
  const TOutput& output = Output(*ValuesItem(settings));
  ASSERT_EQ(output.Rows.size(), 4u);
  // The expected colours are read from the same item that assigns colours to the values of
  // Product, so the test does not depend on a particular palette.
  TTableItemUniqueValueColors* colors = Product->GetUniqueValueColorsItem(NoDependencyTracking);
  // The highest shown record of each region: n 5 (b), s 4 (a), e 3 (c), w 6 (c).
  const std::map<std::string, int32_t> lastRecord{{"n", 5}, {"s", 4}, {"e", 3}, {"w", 6}};
  for (const TChartRow& row : output.Rows) {
    const std::string region = TextOf(row.front(), "label");
    // The colour belongs to a value and not to a record, so the record is first turned into the
    // index of its product.
    const uint32_t argb = colors->ValueColor(Product->ValueIndexOfRecord(lastRecord.at(region)));
    // Eight hexadecimal digits and the closing zero. The alpha byte moves from the front to the
    // end: 0xFF336699 becomes "336699FF". The last shift needs no mask, as the number is unsigned
    // and just its top byte is left.
    char expected[9];
    std::snprintf(expected, sizeof expected, "%02X%02X%02X%02X", (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF,
                  argb >> 24);
    EXPECT_EQ(TextOf(row[1], "color"), expected) << region;
    // Only bar columns are coloured.
    EXPECT_EQ(Entry(row[0], "color"), nullptr) << region;
  }
}

// A distribution chart bins its numeric axis: one row of stacks, one per bin, the bins described.
TEST_F(NativeChartValues, DistributionChartBinsANumericAttribute) {
  const TNativeChartSettingsForTableItem settings =
      Settings<TDistributionChartSettings>([&](auto& chart) { chart.XAxisAttribute.UID = Amount->UID(); });
  const TOutput& output = Output(*ValuesItem(settings));
  EXPECT_EQ(output.ChartType, nctDistributionChart);
  // Without a column attribute there is one row and no label cell in front, so the stacks are in
  // cell 0.
  ASSERT_EQ(output.Rows.size(), 1u);
  const TCellValueEntry* stacks = Entry(output.Rows[0][0], "stacks");
  ASSERT_NE(stacks, nullptr);
  // No size metric is chosen, so the sizes count records. The total of 7 shows that each record
  // fell into exactly one bin, or at least that losses and doubles do not change the sum, without
  // fixing the limits of the bins.
  double total = 0;
  for (const TChartRow& stack : stacks->Stacks) total += NumberOf(stack.front(), "sizeDbl");
  EXPECT_EQ(total, 7);
  EXPECT_FALSE(output.BinAttribute.UID.empty());
  EXPECT_THAT(output.BinInfo.Buffer, HasSubstr("\"values\":[{\"index\":0"));
  EXPECT_THAT(output.BinInfo.Buffer, HasSubstr("\"attributeType\":"));
}

// A distribution by product: each product's stack holds the amount bins of its records, each bin a
// stack of its own.
TEST_F(NativeChartValues, EachLowerValueIsASubstackOfItsOwn) {
  const TNativeChartSettingsForTableItem settings = Settings<TDistributionChartSettings>([&](auto& chart) {
    chart.XAxisAttribute.UID = Amount->UID();
    chart.ColumnAttribute.UID = Product->UID();
  });
  const TOutput& output = Output(*ValuesItem(settings));
  // Two levels are nested here: the row's last cell holds one stack per product under "stacks",
  // and the last cell of such a stack holds its bins under "substacks".
  std::map<std::string, size_t> substacks;
  for (const TChartRow& row : output.Rows) {
    const TCellValueEntry* stacks = Entry(row.back(), "stacks");
    ASSERT_NE(stacks, nullptr);
    for (const TChartRow& stack : stacks->Stacks) {
      const TCellValueEntry* inner = Entry(stack.back(), "substacks");
      ASSERT_NE(inner, nullptr);
      // A bin with more than one cell would mean that several bins were put into one substack.
      for (const TChartRow& bin : inner->Stacks) EXPECT_EQ(bin.size(), 1u);
      substacks[TextOf(stack.front(), "label")] = inner->Stacks.size();
    }
  }
  // At least two and not exactly three, because neighbouring amounts may share a bin. A missing
  // product a would be created by the index operator with 0 and fail as well.
  EXPECT_GE(substacks["a"], 2u) << "product a has amounts 1, 3 and 5";
}

// Binning a chart level marks its view level as a distribution's only on a distribution chart; a level
// that is not binned leaves its view level and attribute as they were.
TEST_F(NativeChartValues, ABinnedLevelIsADistributionsOnlyOnADistributionChart) {
  // Binned and Distribution are separate expectations: the history and bar charts are binned
  // without being marked as distributions, and the last two cases show what keeps a level from
  // being binned, a text attribute or the preset maAll.
  const struct {
    const char* Name;
    TNativeChartType ChartType;
    TMapAttributeType Binning;
    bool OverTexts;
    bool Binned;
    bool Distribution;
  } cases[] = {
      {"distribution chart", nctDistributionChart, ma10, false, true, true},
      {"history chart", nctHistoryChart, ma10, false, true, false},
      {"bar chart", nctBarChart, ma20, false, true, false},
      {"texts are not binned", nctDistributionChart, ma10, true, false, false},
      {"no binning preset", nctDistributionChart, maAll, false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    TTableItemNativeChartValues::TLevel level;
    // Kept aside because BinLevel replaces the attribute in the level when it bins; the comparison
    // with this pointer shows whether it did.
    TTableItem* original = c.OverTexts ? Region : Amount;
    level.OriginalAttribute = original;
    level.Binning = c.Binning;
    std::unique_ptr<TView> view = TView::TViewWithDefaultLevel(ChartItem, &App);
    // The level goes in at position 1, behind the view's default level. The pointer is borrowed,
    // as the view takes ownership.
    TViewLevel* viewLevel = view->InsertLevel(std::make_unique<TViewLevel>(view.get()), 1);
    // Collects the UIDs that BinLevel reports as dependencies. For a binned level the last one
    // must be the new bin attribute, so that the item computing the chart is tied to the bin it
    // reads.
    std::vector<TUID> told;
    TTableItemNativeChartValues::BinLevel(level, *viewLevel, *Table, *view, nullptr, c.ChartType,
                                          TDependencyCallback([&](TUID uid) { told.push_back(uid); }));
    EXPECT_EQ(viewLevel->IsDistribution, c.Distribution);
    EXPECT_EQ(level.OriginalAttribute != original, c.Binned);
    EXPECT_EQ(dynamic_cast<TAttributeBin*>(level.OriginalAttribute) != nullptr, c.Binned);
    // A level that is not binned must still have maAll here, also in the text case, where a preset
    // was asked for but does not apply.
    EXPECT_EQ(viewLevel->MapAttributeType, c.Binned ? c.Binning : TMapAttributeType(maAll));
    EXPECT_EQ(!told.empty() && told.back() == level.OriginalAttribute->UID(), c.Binned);
  }
}

// A history chart over a period filter shows the filter's periods: its level is the period date bin
// over the filter's date attribute.
TEST_F(NativeChartValues, HistoryChartOverAPeriodFilterBinsByItsPeriods) {
  // A fixed current date keeps the periods the same on whatever day the test runs.
  App.SetOverrideDateTime(EncodeDateTime(2024, 3, 25, 0, 0, 0, 0));
  TTableItem* when = lu_test::AddPlainAttribute(
      Table, "When", adtDate,
      {"2024-01-05", "2024-01-20", "2024-02-03", "2024-02-10", "2024-03-01", "2024-03-15", "2024-03-20"});
  TFilterPeriod* period = lu_test::AddControlOn<TFilterPeriod>(*Table, "Period", when);
  TPeriodState state;
  state.granularity = pcgMonth;
  state.SelectedYear = 2024;
  // The months count from 0, so 2 selects March, the last bin expected below.
  state.SelectedSub = 2;
  period->StoreState(state, false, false);
  // The axis names the filter and not the date attribute. The values item has to find the date
  // attribute behind the filter, which the check on the bin's input confirms further down.
  TNativeChartSettingsForTableItem settings = Settings<THistoryChartSettings>([&](auto& chart) {
    chart.XAxisAttribute.UID = period->UID();
    chart.YAxisAttribute.UID = Sum->UID();
  });
  TControlRef filter;
  filter.UID = period->UID();
  settings.ActiveFiltersList.push_back(filter);
  // Settings stored the chart before the filter was added to the list, so the dashboard item is
  // brought up to date here. The filter has to be in the active list as well as on the axis.
  ChartItem->Settings.Assign(settings);
  const TOutput& output = Output(*ValuesItem(settings));
  EXPECT_EQ(output.ChartType, nctHistoryChart);
  auto* bin = dynamic_cast<TAttributeBin*>(DataSet.GetAttributeByUIDNoCreate(output.BinAttribute.UID));
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->InputAttributeRef().UID, when->UID());
  EXPECT_THAT(output.BinInfo.Buffer, HasSubstr("\"type\":\"dbMonth\""));
  ASSERT_EQ(output.Rows.size(), 1u);
  const TCellValueEntry* stacks = Entry(output.Rows[0][0], "stacks");
  ASSERT_NE(stacks, nullptr);
  // The bins run over the previous periods up to the selected month, and the chart keeps the records
  // of those periods: one stack per month.
  EXPECT_THAT(output.BinInfo.Buffer, HasSubstr("\"display\":\"Jan 2024\""));
  EXPECT_THAT(output.BinInfo.Buffer, HasSubstr("\"display\":\"Mar 2024\""));
  std::vector<double> sums;
  for (const TChartRow& stack : stacks->Stacks) sums.push_back(NumberOf(stack.front(), "sizeDbl"));
  // January has the records 0 and 1 with 1+2 = 3, February the records 2 and 3 with 3+4 = 7, and
  // March the last three with 5+6+7 = 18, which is also the largest bar.
  EXPECT_EQ(sums, (std::vector<double>{3, 7, 18}));
  // Each stack is labelled with its bin.
  EXPECT_EQ(TextOf(stacks->Stacks.front().front(), "label"), "Jan 2024");
  EXPECT_EQ(output.MaxSize, 18);
}

// The description as the values item's settings store it: every record and member comes back, the
// enumerations described in the saves that carry types, and a stored form without keys loads the defaults.
TEST(NativeChartDescription, SavedAndLoadedGivesTheSameRecords) {
  TNativeChartRenderSettings settings;
  // The chart type, multiplicity, sorting and sort direction differ from the defaults checked at
  // the end of this test. A member that was not saved or not loaded would fall back to its default
  // and be noticed.
  settings.ChartType = nctHistoryChart;
  settings.ChartMultiplicity = ncmGrid;
  settings.ShowCompareBar = true;
  settings.ColorAttribute.UID = NameUID("color");
  settings.SizeMetric.UID = NameUID("metric");
  settings.SingleColor = {TUID(), "", 0xFF336699u, cmCustom};
  settings.ColumnSorting = nccsSize;
  settings.ColumnSortDirection = nccsdDescending;
  // This reference and the two below point into vectors and are read again in the comparisons.
  // They hold only as long as nothing more is appended to those vectors.
  TNativeChartLevel& level = settings.NativeChartLevels.emplace_back();
  level.StackedLevel = true;
  level.Binning = ma20;
  level.AcceptsDataTypes = HistoryLevelDataTypes;
  level.LevelAttribute.UID = NameUID("level");
  level.OriginalSelector.UID = NameUID("selector");
  TNativeChartColumn& column = level.Columns.emplace_back(cctCompareBar, NameUID("label"), false);
  column.IsDefaultColumn = true;
  column.IsCellSelectable = true;
  TNativeChartColumnExpression& expression = column.Expressions.emplace_back();
  expression.Expression.SetText("sum(records.x)");
  expression.Label = "Sum";
  expression.OutputFieldName = "size";
  expression.OutputVectorName = "metric";

  const TBXMLNodePtr node = MakeBXMLNode("ChartSettings");
  settings.tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  // Loaded into fresh settings from the node just written, so what matches must have come through
  // the node.
  TNativeChartRenderSettings loaded;
  loaded.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(std::tie(loaded.ChartType, loaded.ChartMultiplicity, loaded.ShowCompareBar, loaded.ColorAttribute.UID,
                     loaded.SizeMetric.UID, loaded.SingleColor.Color, loaded.ColumnSorting, loaded.ColumnSortDirection),
            std::tie(settings.ChartType, settings.ChartMultiplicity, settings.ShowCompareBar,
                     settings.ColorAttribute.UID, settings.SizeMetric.UID, settings.SingleColor.Color,
                     settings.ColumnSorting, settings.ColumnSortDirection));
  ASSERT_EQ(loaded.NativeChartLevels.size(), 1u);
  const TNativeChartLevel& l = loaded.NativeChartLevels[0];
  EXPECT_EQ(std::tie(l.StackedLevel, l.Binning, l.AcceptsDataTypes, l.LevelAttribute.UID, l.OriginalSelector.UID),
            std::tie(level.StackedLevel, level.Binning, level.AcceptsDataTypes, level.LevelAttribute.UID,
                     level.OriginalSelector.UID));
  ASSERT_EQ(l.Columns.size(), 1u);
  const TNativeChartColumn& c = l.Columns[0];
  EXPECT_EQ(std::tie(c.SendSelectionIndex, c.ColumnType, c.IsDefaultColumn, c.ColumnLabel, c.IsCellSelectable),
            std::tie(column.SendSelectionIndex, column.ColumnType, column.IsDefaultColumn, column.ColumnLabel,
                     column.IsCellSelectable));
  ASSERT_EQ(c.Expressions.size(), 1u);
  EXPECT_EQ(std::tie(c.Expressions[0].Label, c.Expressions[0].OutputFieldName, c.Expressions[0].OutputVectorName),
            std::tie(expression.Label, expression.OutputFieldName, expression.OutputVectorName));
  EXPECT_EQ(c.Expressions[0].Expression.Text(), "sum(records.x)");

  // The describing saves name each enumeration with its size.
  const TBXMLNodePtr described = MakeBXMLNode("ChartSettings");
  // The same method with another save kind. Next to an enumeration's key it writes a second child
  // named after the key with "-$type" added, for example "ChartType-$type", holding a type, a size
  // and a name.
  settings.tofromXML(lu_test::CurrentLoadSave(lseSaveJson), described);
  const std::vector<TBXMLNodePtr> levelNodes = ChildNodesOf(described->FindChild("NativeChartLevels"));
  ASSERT_EQ(levelNodes.size(), 1u);
  const std::vector<TBXMLNodePtr> columnNodes = ChildNodesOf(levelNodes[0]->FindChild("Columns"));
  ASSERT_EQ(columnNodes.size(), 1u);
  const TBXMLNodePtr columnNode = columnNodes[0];
  const struct {
    TBXMLNodePtr parent;
    const char* key;
    const char* size;
    const char* name;
  } enums[] = {
      {described, "ChartType", "3", "TNativeChartType"},
      {described, "ChartMultiplicity", "3", "TNativeChartMultiplicity"},
      {columnNode, "ColumnType", "5", "TChartColumnType"},
  };
  for (const auto& row : enums) {
    ASSERT_NE(row.parent, nullptr) << row.key;
    const TBXMLNodePtr description = row.parent->FindChild(std::string(row.key) + "-$type");
    ASSERT_NE(description, nullptr) << row.key;
    EXPECT_EQ(description->FindChild("type")->Value(), "EnumValue") << row.key;
    EXPECT_EQ(description->FindChild("size")->Value(), row.size) << row.key;
    EXPECT_EQ(description->FindChild("name")->Value(), row.name) << row.key;
  }

  // A stored form without keys: the defaults, the single colour white as older files had it.
  TNativeChartRenderSettings empty;
  empty.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), MakeBXMLNode("ChartSettings"));
  EXPECT_EQ(empty.ChartType, nctBarChart);
  EXPECT_EQ(empty.ChartMultiplicity, ncmSingle);
  EXPECT_EQ(empty.ColumnSorting, nccsValue);
  EXPECT_EQ(empty.ColumnSortDirection, nccsdAscending);
  EXPECT_EQ(empty.SingleColor.Color, 0xFFFFFFFFu);
  EXPECT_TRUE(empty.NativeChartLevels.empty());
  // The accepted data types form a mask with one bit per type, as the shift by adtUnknown in the
  // validation test shows. This fixes the default mask, so a change to the default is noticed.
  EXPECT_EQ(TNativeChartLevel().AcceptsDataTypes, 0x39FFu);
}

// The description's findings, as the values item turns them into errors.
TEST_F(NativeChartValues, ValidationFindsTheDescriptionsThatCannotBeComputed) {
  // Stands in for the item's own lookup. An empty UID gives null without asking the table, so a
  // reference that is not set is told apart from one that cannot be found.
  const TChartItemLookup lookup = [&](const TUID& uid, TLookupOption option) {
    return uid.empty() ? nullptr : Table->FindAttributeByUID(uid, option);
  };
  const auto level = [](const TTableItem* attribute, uint32_t accepts) {
    TNativeChartLevel result;
    result.LevelAttribute.UID = attribute->UID();
    result.AcceptsDataTypes = accepts;
    return result;
  };
  const struct {
    const char* name;
    std::function<void(TTableItemNativeChartValues::TSettings&)> setUp;
    std::vector<std::string> messages;
  } rows[] = {
      {"Plain", [&](auto& s) { s.ChartSettings.NativeChartLevels.push_back(level(Region, AnyLevelDataTypes)); }, {}},
      {"CompareBarsWithoutPeriodFilter",
       [&](auto& s) { s.ChartSettings.ShowCompareBar = true; },
       {"Cannot show compare bars without an active period filter."}},
      {"TextOnADateLevel",
       [&](auto& s) { s.ChartSettings.NativeChartLevels.push_back(level(Region, HistoryLevelDataTypes)); },
       {"Region is of type Text, which is not valid for its level. Valid types are: Date + Time, Date, Time."}},
      // A member without a display name still takes its place in the list.
      {"TextOnALevelAcceptingAnUnnamedType",
       [&](auto& s) {
         // Adds the bit of a type that has no display name. The expected message then ends in ",
         // ." because the empty name is still joined into the list.
         s.ChartSettings.NativeChartLevels.push_back(level(Region, HistoryLevelDataTypes | (1u << adtUnknown)));
       },
       {"Region is of type Text, which is not valid for its level. Valid types are: Date + Time, Date, Time, ."}},
      {"NumberOnANumberLevel",
       [&](auto& s) { s.ChartSettings.NativeChartLevels.push_back(level(Amount, DistributionLevelDataTypes)); },
       {}},
      {"MetricAsColour",
       [&](auto& s) { s.ChartSettings.ColorAttribute.UID = Sum->UID(); },
       {"Metric (Sum) cannot be used as color attribute."}},
      {"AttributeAsColour", [&](auto& s) { s.ChartSettings.ColorAttribute.UID = Product->UID(); }, {}},
      {"TwoFindingsInOrder",
       [&](auto& s) {
         s.ChartSettings.ShowCompareBar = true;
         s.ChartSettings.ColorAttribute.UID = Sum->UID();
       },
       {"Cannot show compare bars without an active period filter.",
        "Metric (Sum) cannot be used as color attribute."}},
  };
  // The messages are compared as an ordered list, so an empty list means that the settings are
  // accepted. When both findings apply, the compare bars are named before the colour attribute.
  for (const auto& row : rows) {
    TTableItemNativeChartValues::TSettings settings;
    row.setUp(settings);
    EXPECT_EQ(ValidateChartSettings(settings, lookup), row.messages) << row.name;
  }
}

// Settings that cannot be computed end the item with their message; the output keeps its defaults.
TEST_F(NativeChartValues, BadSettingsFailWithTheirMessage) {
  // Borrows the visible data of a chart that works, so that the cases below fail because of the
  // one setting they change and not for lack of visible data.
  TTableItemNativeChartDataAndValues* data = GetNativeChartDataAndValuesItem(*Table, Chart, BarByRegion());
  const TTableItem& visible = *DataSet.GetAttributeByUIDNoCreate(
      dynamic_cast<TTableItemNativeChartValues*>(
          DataSet.GetAttributeByUIDNoCreate(data->TypedInitializedOutput()->NativeChartValues.UID))
          ->TypedSettings()
          .VisibleData.UID);
  // Builds a level with nothing but its attribute. An unknown UID and an empty one are different
  // cases: the first fails in the lookup of the dependency, the second gets a message of its own.
  const auto levelOf = [](const TUID& uid) {
    TNativeChartLevel level;
    level.LevelAttribute.UID = uid;
    return level;
  };
  const struct {
    const char* name;
    std::function<void(TNativeChartRenderSettings&)> setUp;
    std::string message;
  } rows[] = {
      {"LevelAttributeNotFound", [&](auto& r) { r.NativeChartLevels.push_back(levelOf(NameUID("gone"))); },
       "optional dependency not found."},
      {"EmptyLevelAttribute", [&](auto& r) { r.NativeChartLevels.push_back(levelOf(TUID())); },
       "Level attribute (" + TUID().ToString() + ") not found."},
      {"ColourNotFound", [&](auto& r) { r.ColorAttribute.UID = NameUID("gone"); }, "optional dependency not found."},
      {"WrongRole", [&](auto& r) { r.ColorAttribute.UID = Sum->UID(); },
       "Metric (Sum) cannot be used as color attribute."},
      {"NoSizeMetric", [&](auto& r) { r.NativeChartLevels.push_back(levelOf(Region->UID())); },
       "size metric is not optional for native chart values."},
  };
  for (const auto& row : rows) {
    // Starts from empty settings each time. The last case has a valid level and lacks the size
    // metric, which the values item demands once the level itself is in order.
    TNativeChartRenderSettings request;
    row.setUp(request);
    TTableItemNativeChartValues* values =
        CreateChartValuesItem(*Table, Chart, visible, request, TDashboardItemExpressionSettings());
    values->EnsureInitialized();
    // Asks for the message among the errors and not for an exact set, so further errors may stand
    // beside it. The check without visible data below is stricter and allows just the one.
    EXPECT_THAT(values->FFatalErrors, testing::Contains(row.message)) << row.name;
  }
  // Without visible data.
  TTableItemNativeChartValues* values =
      CreateChartValuesItem(*Table, Chart, *Region, TNativeChartRenderSettings(), TDashboardItemExpressionSettings());
  values->EnsureInitialized();
  EXPECT_EQ(values->FFatalErrors, std::set<std::string>{"native chart values require visible data."});
}

// The column expressions compile with the previous-period settings of the expression settings: a
// column that asks for the compare period answers as they say, although the temporary chart they
// compile in has no previous-period settings of its own.
TEST_F(NativeChartValues, ColumnsReadThePreviousPeriodOfTheExpressionSettings) {
  // Fixes the current date, since the choice of period and of its comparison must not depend on
  // the day the test runs.
  App.SetOverrideDateTime(EncodeDateTime(2024, 6, 10, 0, 0, 0, 0));
  TTableItem* when = lu_test::AddPlainAttribute(
      Table, "When", adtDate,
      {"2024-04-05", "2024-04-20", "2024-05-03", "2024-05-10", "2024-05-11", "2024-05-15", "2024-05-20"});
  auto* period = lu_test::AddControlOn<TFilterPeriod>(*Table, "Period", when);
  period->SetSelectedValues({"month", "2024", "5", "0"}, StandardFormatSettings);
  TTableItemNativeChartDataAndValues* data = GetNativeChartDataAndValuesItem(*Table, Chart, BarByRegion());
  const TTableItem& visible = *DataSet.GetAttributeByUIDNoCreate(
      dynamic_cast<TTableItemNativeChartValues*>(
          DataSet.GetAttributeByUIDNoCreate(data->TypedInitializedOutput()->NativeChartValues.UID))
          ->TypedSettings()
          .VisibleData.UID);
  TNativeChartRenderSettings request;
  // Needed although this test looks at texts only: without a size metric the item ends with an
  // error, as the previous test shows.
  request.SizeMetric.UID = Sum->UID();
  TNativeChartLevel& level = request.NativeChartLevels.emplace_back();
  level.LevelAttribute.UID = Region->UID();
  TNativeChartColumn& column = level.Columns.emplace_back(cctText, Region->UID(), true);
  column.Expressions.emplace_back().OutputFieldName = "label";
  // Taken after the first expression was appended, so the reference stays valid. The label
  // expression above has an output name and no text, while this one asks whether the period filter
  // has a compare period.
  TNativeChartColumnExpression& compare = column.Expressions.emplace_back();
  compare.Expression.SetText("hascompareperiod(Period)");
  compare.OutputFieldName = "compare";
  const struct {
    const char* name;
    TPeriodFilterPrevious type;
    const char* expected;
  } rows[] = {{"Compare", pfpCompare, "True"}, {"None", pfpNone, "False"}};
  // The two runs differ in PeriodPreviousType alone; request, visible data and active filter are
  // the same. The change from True to False can therefore come only from the expression settings.
  for (const auto& row : rows) {
    TDashboardItemExpressionSettings expressions;
    expressions.ActiveFilterList = {TControlRef{{period->UID(), period->Name()}}};
    expressions.PeriodPreviousType = row.type;
    TTableItemNativeChartValues* values = CreateChartValuesItem(*Table, Chart, visible, request, expressions);
    const TOutput& output = Output(*values);
    ASSERT_FALSE(output.Rows.empty()) << row.name;
    for (const TChartRow& chartRow : output.Rows) EXPECT_EQ(TextOf(chartRow.front(), "compare"), row.expected) << row.name;
  }
}

// More than 50 values of a column attribute: the first 50 are shown and the warning comes once.
TEST_F(NativeChartValues, StackedValuesAreCutAtFifty) {
  // Tests both sides of the limit: 50 values are shown without a warning, 51 lose one column and
  // bring it.
  for (const int32_t count : {50, 51}) {
    // Makes a new table under a new name for each round, and Table refers to it from here on.
    MakeTable(count, "Many" + std::to_string(count));
    std::vector<std::string> names, halves;
    for (int32_t i = 0; i < count; ++i) {
      // Counting from 100 gives names of equal length, v100 to v150, so their text order is also
      // their number order.
      names.push_back("v" + std::to_string(100 + i));
      halves.push_back(i % 2 == 0 ? "even" : "odd");
    }
    TTableItem* many = lu_test::AddPlainAttribute(Table, "Many", adtString, names);
    TTableItem* half = lu_test::AddPlainAttribute(Table, "Half", adtString, halves);
    TNativeChartSettingsForTableItem settings = Settings<TBarChartSettings>([&](TBarChartSettings& bar) {
      bar.XAxisAttribute.UID = half->UID();
      bar.ColumnAttribute.UID = many->UID();
    });
    // Ties the chart to the table made in this round.
    settings.TableName.UID = Table->UID();
    const TOutput& output = Output(*ValuesItem(settings));
    // Counts the headers that can be selected, which are those of the stacked values; the header
    // of the label column is not among them.
    const auto stacked = std::count_if(output.Columns.begin(), output.Columns.end(),
                                       [](const TNativeChartColumnInfo& c) { return c.IsColumnSelectable; });
    EXPECT_EQ(stacked, 50) << count;
    const std::set<std::string> warning{"Your column attribute has too many values, only the first 50 are shown."};
    EXPECT_EQ(output.Messages, count > 50 ? warning : std::set<std::string>{}) << count;
  }
}

TEST_F(NativeChartValues, CellJSONOfEveryEntryType) {
  TCellValue inner;
  inner["vi"] = TCellValueEntry::OfInteger(2);
  // A metrics entry is built empty and its list is filled afterwards. The copy without a list is
  // tested below as well and must give an empty array, not a missing member.
  TCellValueEntry metrics(cvtMetrics, "", 0, 0);
  metrics.Metrics = {{"1.5", "Sum", 1.5}};
  const struct {
    const char* name;
    TCellValueEntry value;
    std::string json;
  } rows[] = {
      {"Text", TCellValueEntry::OfText("a\"b"), R"({"x":"a\"b"})"},
      {"Double", TCellValueEntry::OfDouble(2.5), R"({"x":2.5})"},
      {"Integer", TCellValueEntry::OfInteger(-7), R"({"x":-7})"},
      {"Stacks", TCellValueEntry::OfStacks({{inner, inner}, {}}), R"({"x":[[{"vi":2},{"vi":2}],[]]})"},
      {"Metrics", metrics, R"({"x":[{"text":"1.5","label":{"$type":"ApplicationString","key":"Sum"},"value":1.5}]})"},
      {"NoMetrics", TCellValueEntry(cvtMetrics, "", 0, 0), R"({"x":[]})"},
  };
  for (const auto& row : rows) {
    TCellValue cell;
    cell["x"] = row.value;
    EXPECT_EQ(CellValueToJSON(cell).GetJSON(), row.json) << row.name;
  }
  EXPECT_EQ(CellValueToJSON(TCellValue()).GetJSON(), "{}");
  // An entry made by the default constructor has no type that could be written. The conversion
  // must refuse it with an assertion instead of producing a member without a value.
  TCellValue none;
  none["x"] = TCellValueEntry();
  EXPECT_THROW(CellValueToJSON(none), lu::AssertionFailure);
}

// Fills the members with recognisable values, so that one lost on the way through a stream shows
// up in a comparison. It also has the awkward cases: an empty row, an empty stack, an empty cell,
// negative numbers and nested stacks. GridOutput builds on it and TheStreamFormKeepsItsBytes
// compares hashes of both, so a change of a value here changes those hashes.
TOutput FullOutput() {
  TOutput output;
  output.MaxSize = 7.5;
  output.MinSize = -1;
  TNativeChartColumnInfo& column = output.Columns.emplace_back();
  column.Name = "a";
  column.DataType = "Double";
  column.IsColumnSelectable = true;
  column.IsCellSelectable = true;
  column.ColumnWidth = 80;
  column.TrName = "Sum";
  column.DrilldownSelector.UID = NameUID("selector");
  column.ValueIndex = 3;
  column.UID = NameUID("column");
  column.DisplaySettings.UseNumberSuffix = true;
  column.DisplaySettings.NumberSuffixString = " EUR";
  column.ColumnType = cctCompareBar;
  column.SortDirection = hsdAscending;
  column.ExportDisplay = ncedRaiseUp;
  // A second column with default values. It is added after the last use of the reference above,
  // because appending may move the first column in memory.
  output.Columns.emplace_back();
  TCellValue substack;
  substack["vi"] = TCellValueEntry::OfInteger(-2);
  TCellValue cell;
  cell["label"] = TCellValueEntry::OfText("x");
  cell["sizeDbl"] = TCellValueEntry::OfDouble(1.25);
  cell["vi"] = TCellValueEntry::OfInteger(4);
  cell["substacks"] = TCellValueEntry::OfStacks({{substack}});
  TCellValueEntry metrics(cvtMetrics, "", 0, 0);
  metrics.Metrics = {{"1", "Sum", 1}, {"2", "Count", 2}};
  cell["metric"] = metrics;
  TCellValue stacks;
  stacks["stacks"] = TCellValueEntry::OfStacks({{cell, TCellValue()}, {}});
  output.Rows = {{cell, stacks}, {}};
  output.SizeMetric.UID = NameUID("metric");
  output.MetricInfo.Add("attributeType", "Double");
  output.BinAttribute.UID = NameUID("bin");
  output.StackedAttribute.UID = NameUID("stacked");
  // The result of GetJSON is dropped; the call is made for its effect on BinInfo. The cache test
  // expects the object to be finished when it is read back.
  output.BinInfo.Add("binSize", 2.0).GetJSON();
  // The messages are a set, so they are stored as a, b whatever order they are given in here.
  output.Messages = {"b", "a"};
  output.ChartType = nctHistoryChart;
  output.VisibleData.UID = NameUID("visible");
  output.Sorting = {usdAscending, NameUID("sorted"), 3};
  output.SingleColor = {NameUID("color"), "", 0xFF102030u, cmCustom};
  return output;
}

// The output is taken by non-const reference because tofromStream is one method for both
// directions; the save kind passed to it decides that it writes.
std::string Bytes(TOutput& output) {
  TStringStream stream;
  output.tofromStream(TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
  return stream.Data();
}

TEST_F(NativeChartValues, EveryOutputMemberSurvivesTheCache) {
  TOutput output = FullOutput();
  const auto read = lu_test::CacheRoundTrip(output);
  EXPECT_EQ(read->MaxSize, output.MaxSize);
  EXPECT_EQ(read->MinSize, output.MinSize);
  EXPECT_EQ(read->Rows, output.Rows);
  EXPECT_EQ(read->SizeMetric.UID, output.SizeMetric.UID);
  EXPECT_EQ(read->MetricInfo.Buffer, output.MetricInfo.Buffer);
  EXPECT_EQ(read->BinInfo.Buffer, output.BinInfo.Buffer);
  EXPECT_EQ(read->BinInfo.Finished, true);
  EXPECT_EQ(read->BinAttribute.UID, output.BinAttribute.UID);
  EXPECT_EQ(read->StackedAttribute.UID, output.StackedAttribute.UID);
  EXPECT_EQ(read->Messages, output.Messages);
  EXPECT_EQ(read->ChartType, output.ChartType);
  EXPECT_EQ(read->VisibleData.UID, output.VisibleData.UID);
  EXPECT_EQ(read->Sorting, output.Sorting);
  EXPECT_EQ(read->SingleColor, output.SingleColor);
  ASSERT_EQ(read->Columns.size(), 2u);
  const TNativeChartColumnInfo& column = read->Columns[0];
  const TNativeChartColumnInfo& written = output.Columns[0];
  EXPECT_EQ(
      std::tie(column.Name, column.DataType, column.TrName, column.ValueIndex, column.UID, column.ColumnWidth,
               column.IsCellSelectable, column.IsColumnSelectable, column.DrilldownSelector.UID),
      std::tie(written.Name, written.DataType, written.TrName, written.ValueIndex, written.UID, written.ColumnWidth,
               written.IsCellSelectable, written.IsColumnSelectable, written.DrilldownSelector.UID));
  EXPECT_EQ(column.ColumnType, cctCompareBar);
  EXPECT_EQ(column.SortDirection, hsdAscending);
  EXPECT_EQ(column.ExportDisplay, ncedRaiseUp);
  EXPECT_EQ(column.DisplaySettings.ToJSON().Buffer, written.DisplaySettings.ToJSON().Buffer);
  // The chart as the browser gets it is the same, byte for byte.
  EXPECT_EQ(ChartJSON(*read), ChartJSON(output));
  // Equal cells written from maps filled in another order give the same bytes.
  TOutput reordered = FullOutput();
  // The same entries are put in from last to first. The bytes must still match, which means the
  // writer cannot rely on the order in which the cell's container hands out its entries.
  TCellValue backwards;
  std::vector<std::pair<std::string, TCellValueEntry>> entries(output.Rows[0][0].begin(), output.Rows[0][0].end());
  for (auto it = entries.rbegin(); it != entries.rend(); ++it) backwards.insert(*it);
  reordered.Rows[0][0] = backwards;
  EXPECT_EQ(Bytes(reordered), Bytes(output));
}

// A chart of rows with a head cell and a list of stacks; some stacks and some cells are empty.
TOutput GridOutput(int32_t rows, int32_t stacks) {
  // Starts from FullOutput for the members other than the rows and replaces its rows. The numbers
  // follow from row and stack index alone, so two calls with the same arguments give the same
  // output.
  TOutput output = FullOutput();
  output.Rows.clear();
  for (int32_t r = 0; r < rows; ++r) {
    TCellValue head;
    head["vi"] = TCellValueEntry::OfInteger(r);
    // Runs against the row number, so that it cannot be mixed up with "vi" unnoticed: with 40
    // rows, row 0 has 40 and row 39 has 1.
    head["sortedIndex"] = TCellValueEntry::OfInteger(rows - r);
    head["label"] = TCellValueEntry::OfText("row " + std::to_string(r));
    std::vector<TChartRow> list;
    for (int32_t s = 0; s < stacks; ++s) {
      TCellValue cell;
      // Leaves the cell empty where row and stack number add up to a multiple of 7. With one row
      // and three stacks, stack 0 is an empty cell and the stacks 1 and 2 are filled.
      if ((r + s) % 7 != 0) {
        cell["vi"] = TCellValueEntry::OfInteger(s);
        cell["size"] = TCellValueEntry::OfText(std::to_string(r * s));
        // Multiples of a half have an exact binary form, so no rounding gets into the bytes. Row 3
        // with stack 5 has the text "15" and the number 7.5.
        cell["sizeDbl"] = TCellValueEntry::OfDouble(r * s * 0.5);
        cell["color"] = TCellValueEntry::OfText("#" + std::to_string(100000 + s));
      }
      // Stacks 10, 21, 32 and 43 have no cell at all, which is another case than a stack with one
      // empty cell.
      list.push_back(s % 11 == 10 ? TChartRow() : TChartRow{cell});
    }
    TCellValue stacked;
    stacked["stacks"] = TCellValueEntry::OfStacks(std::move(list));
    output.Rows.push_back({head, stacked});
  }
  return output;
}

// The stream form is what the output hash is taken over: its bytes stay as they are, however many
// rows, stacks and cells a chart has.
TEST_F(NativeChartValues, TheStreamFormKeepsItsBytes) {
  // The hashes fix the stream form byte by byte. They change with the order or width of a written
  // member, and also when FullOutput or GridOutput is given other values, so a difference has to
  // be traced to one or the other.
  const struct {
    std::string name;
    TOutput output;
    std::string hash;
  } rows[] = {
      {"every member", FullOutput(), "94D2970BBD052C5344A56C0EEC73ADC8"},
      {"one row", GridOutput(1, 3), "FE7E1AFD16BDC7939D0FE3241CF8C137"},
      {"many rows and stacks", GridOutput(40, 45), "C81D34B3BEDFCE24E572F70708D32D83"},
  };
  for (const auto& row : rows) {
    // A copy, because the table of cases is const and writing takes the output by non-const
    // reference.
    TOutput output = row.output;
    const std::string bytes = Bytes(output);
    EXPECT_EQ(HashBytes(bytes.data(), static_cast<int32_t>(bytes.size())).ToHex(), row.hash) << row.name;
    EXPECT_EQ(lu_test::CacheRoundTrip(output)->Rows, output.Rows) << row.name;
  }
}

// A values item computed, written to the cache and read back gives the chart it gave when computed.
TEST_F(NativeChartValues, ChartFromTheCacheEqualsTheComputedOne) {
  // Set before the chart is computed, so that the suffix goes into the column's display settings.
  // The check on column 1 makes sure it arrived there before the two charts are compared.
  Sum->FDisplaySettings.UseNumberSuffix = true;
  Sum->FDisplaySettings.NumberSuffixString = " EUR";
  TTableItemNativeChartValues* values = ValuesItem(BarByRegion());
  // Copied out of the item, since the round trip needs an output it can pass by non-const
  // reference.
  TOutput computed = Output(*values);
  ASSERT_FALSE(computed.Columns.empty());
  EXPECT_TRUE(computed.Columns[1].DisplaySettings.UseNumberSuffix);
  const auto read = lu_test::CacheRoundTrip(computed);
  EXPECT_EQ(ChartJSON(*read), ChartJSON(computed));
}

TEST_F(NativeChartValues, DamagedRecordsAreRefused) {
  // Without rows and columns the stream has few parts of changing length, which makes it possible
  // to work out the offsets below.
  TOutput output = FullOutput();
  output.Rows.clear();
  output.Columns.clear();
  const std::string bytes = Bytes(output);
  // The written size of a UID is measured and not assumed. The offsets count on each UID taking
  // the same number of bytes.
  const size_t uidSize = [] {
    TStringStream uid;
    TUID empty = NameUID("any");
    TLoadSave(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion)
        .tofromBinaryUID(uid, empty);
    return uid.Data().size();
  }();
  // Two doubles, the size metric, the metric text (flag, length, text), then the column count.
  const size_t columns = 16 + uidSize + 1 + 4 + output.MetricInfo.Buffer.size();
  // Counted back from the end: the four bytes of the chart type are followed by two groups, each
  // made of one UID and eight further bytes. A member added to the stream behind the chart type
  // shifts this offset.
  const size_t chartType = bytes.size() - (4 + 4 + uidSize) - (uidSize + 4 + 4) - 4;
  // The count is four bytes with the lowest first, and it is 0 here, so offset 3 changes its top
  // byte. 0x80 there sets the sign bit and gives a negative count; 0x7F gives 2130706432 columns,
  // for which the stream runs out of data. For the chart type, 3 is the first number past the
  // three values that the description test reports.
  const struct {
    const char* name;
    size_t offset;
    char byte;
    std::string message;
  } rows[] = {
      {"NegativeColumnCount", columns + 3, '\x80', "Invalid list length"},
      {"HugeColumnCount", columns + 3, '\x7F', "Stream Read Error"},
      {"ChartTypeBeyondLast", chartType, 3, "Invalid enum value: 3"},
  };
  for (const auto& row : rows) {
    // Each case damages a fresh copy, so it has just the one changed byte.
    std::string damaged = bytes;
    damaged[row.offset] = row.byte;
    TStringStream stream(damaged);
    TOutput read;
    EXPECT_THAT(ErrorText<lu::exception>([&] {
                  read.tofromStream(
                      TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
                }),
                HasSubstr(row.message))
        << row.name;
  }
  // Read at the minor version this build writes (210): the record's form is told by the cache's own
  // format step, not by the document's minor version.
  TStringStream atCurrent(bytes);
  TOutput read;
  read.tofromStream(lu_test::VersionLoadSave(lseLoadBinary, CurrentMajorFormatVersion, 210), atCurrent);
  // Writing the output that was read gives the original bytes again, so nothing was lost or read
  // in another form at this minor version.
  EXPECT_EQ(Bytes(read), bytes);
  // An entry of an unknown type.
  TOutput one;
  TCellValue cell;
  cell["x"] = TCellValueEntry::OfInteger(1);
  // One row with one cell and one entry, so the name "x" leads directly to the byte to be changed.
  one.Rows = {{cell}};
  std::string entry = Bytes(one);
  const std::string marker = std::string("x", 1);
  // The search begins behind the two doubles at the start, whose 16 bytes could contain the same
  // character by chance. The entry's type follows its name directly, hence the one added.
  const size_t type = entry.find(marker, 16) + 1;
  // No entry type has the number 9, so reading must stop with an error that names it instead of
  // taking the following bytes for a value.
  entry[type] = 9;
  TStringStream stream(entry);
  EXPECT_EQ(ErrorText<lu::exception>([&] {
              read.tofromStream(
                  TLoadSave(lseLoadBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion), stream);
            }),
            "Invalid enum value: 9");
}

}  // namespace
}  // namespace DudizezAzevoz
