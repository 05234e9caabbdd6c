/*
 * Converts old-style dashboard views into native charts and checks what the new chart takes over,
 * what is left behind and which views are refused. Each case builds a view on the active dashboard
 * from a quick start type and a short list of level specs, converts it, and then looks for the
 * single native chart that replaced it. The dashboard is shared within a test, so it has to be
 * cleared between cases or the search would meet two charts. Conversion removes the view from the
 * dashboard, so UIDs and view-side expectations are read before it. The last test follows
 * references to the view through expressions, the active item and the written document.
 */
#include "dashboards/UConvertToNewChart.h"

#include "UStreams.h"
#include "application/document/UApplication.h"
#include "controls/UFilterPeriod.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/UNativeChartSettings.h"
#include "fixtures/attributes/AttributeTesting.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "model/UDependencyCallback.h"
#include "storage/document/UBXMLDocument.h"
#include "tableitems/UTableItemMetric.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "ukiv/UKivTokensText.h"
#include "views/UOverlayLines.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// Describes one view level for AddView. With the defaults a spec such as {Region} means automatic
// direction and one norm line; the number of norm lines matters because it takes part in guessing
// the chart kind, and a level with none fills no axis.
struct TLevel {
  TTableItem* Attribute;
  TDirectionMethod Direction = dirmAuto;
  int32_t NormLines = 1;
};

// The table "Orders" with a date, a text and a number, a period filter on the date and two metrics, on the
// active dashboard of an opened application.
class ConvertToNewChart : protected lu_test::SeededUIDs, public lu_test::TableSetFixture {
 protected:
  TTable* Orders = nullptr;
  TAttributePlain* Day = nullptr;
  TAttributePlain* Region = nullptr;
  TAttributePlain* Amount = nullptr;
  TTableItem* OnDay = nullptr;
  TTableItem* Revenue = nullptr;
  TTableItem* Margin = nullptr;
  TDashboard* Board = nullptr;

  // The base SetUp runs first because AddTestTable and the data set come from that fixture. The
  // tables, items and dashboard built here are the ones every test in this class refers to by
  // pointer.
  void SetUp() override {
    TableSetFixture::SetUp();
    Orders = AddTestTable("Orders", TUID(0x0D, 0x0D), 3);
    Day = lu_test::AddPlainAttribute(Orders, "Day", adtDate, {"2024-01-01", "2024-02-01", "2024-03-01"});
    Region = lu_test::AddPlainAttribute(Orders, "Region", adtString, {"n", "s", "n"});
    Amount = lu_test::AddPlainAttribute(Orders, "Amount", adtInteger, {"1", "2", "3"});
    auto period = std::make_unique<TFilterPeriod>();
    period->SetName("OnDay");
    period->SetDisplayName("OnDay");
    // The filter is tied to its date attribute by UID. This is what lets a level on OnDay count as
    // a date level when the chart kind is guessed.
    period->FAttributeName = {Day->UID(), "Day"};
    // Ownership moves into the table, so the raw pointer that AddAttribute returns is kept for
    // later use.
    OnDay = Orders->AddAttribute(std::move(period), false, false);
    for (const char* name : {"Revenue", "Margin"}) {
      auto metric = std::make_unique<TTableItemMetric>(Orders);
      metric->SetName(name);
      metric->SetDisplayName(name);
      (std::string(name) == "Revenue" ? Revenue : Margin) = Orders->AddAttribute(std::move(metric), false, false);
    }
    // Levels, filters and expressions name these items by UID only, so the items are entered in
    // the UID cache before any view refers to them.
    for (TTableItem* item : std::vector<TTableItem*>{Day, Region, Amount, OnDay, Revenue, Margin})
      DataSet.AddToAttributeUIDCache(item);
    TUID uid;
    Board = App.NavInfo().FDashboards.AddDashboard("Board", "Board", uid);
    App.NavInfo().FDashboards.ActiveDashboard = Board;
  }

  // Builds a view with one level per spec and hands it to the board, which owns it from then on.
  // The returned pointer is good until the view is converted or the board is cleared.
  TDashboardItemView* AddView(TQuickStartViewType type, const std::vector<TLevel>& levels) {
    auto owned = std::make_unique<TDashboardItemView>(Board, "Chart", dtCenterPane);
    TView& view = *owned->FView;
    view.QSViewType = type;
    view.Settings.TableName = {{Orders->UID(), "Orders"}};
    for (const TLevel& spec : levels) {
      // The index is one less than the current count, so each new level goes in front of the
      // view's own last level. The specs therefore keep their order: the first lands at index n,
      // the next at n + 1, with the original last level still behind them.
      TViewLevel* level = view.InsertLevel(std::make_unique<TViewLevel>(&view), view.LevelCount() - 1);
      level->SetGUIAttribute({spec.Attribute->UID(), ""});
      level->DirectionMethod = spec.Direction;
      for (int32_t i = 0; i < spec.NormLines; ++i) {
        auto line = std::make_unique<TOverlayNormLine>(level);
        // Each norm line gets its own UID, so that several lines on one level stay distinct
        // overlays.
        line->FUID = TUID::CreateUnique();
        level->Overlays.Add(std::move(line));
      }
    }
    return static_cast<TDashboardItemView*>(Board->AddDashboardItem(std::move(owned), TUID::TreeRootId()));
  }
  // The chart that took the view's place: the only native chart of the dashboard.
  TDashboardItemNativeChart* Converted() const {
    TDashboardItemNativeChart* found = nullptr;
    for (TDashboardItem* item : Board->GetDashboardItems()) {
      if (auto* chart = dynamic_cast<TDashboardItemNativeChart*>(item)) {
        // A second chart is reported as a failure, but the loop goes on and the last chart found
        // is returned.
        EXPECT_EQ(found, nullptr) << "one chart";
        found = chart;
      }
    }
    return found;
  }
  // Converts the view and returns the settings of the chart that replaced it. The reference points
  // into that chart, so it must not be used after Clear, and the view passed in must not be
  // touched again.
  const TNativeChartSettingsBase& ChartOf(TDashboardItemView* view) {
    DudizezAzevoz::ConvertToNewChart(*view);
    TDashboardItemNativeChart* chart = Converted();
    EXPECT_NE(chart, nullptr);
    return chart->Settings.ChartSettings();
  }
  // Empties the board between cases, so that Converted can expect at most one chart.
  void Clear() {
    for (TDashboardItem* item : Board->GetDashboardItems()) Board->RemoveDashboardItem(item->UID());
  }
};

TEST_F(ConvertToNewChart, TheQuickStartTypeOrElseTheLevelsDecideTheChartKind) {
  // The first four rows have a quick start type that settles the kind by itself. In the others the
  // levels decide: a date or period filter level with exactly two norm lines gives a history
  // chart, while one or three lines, or a text attribute, give a bar chart. In the last row Region
  // does not qualify but Day does, and one qualifying level is enough.
  const struct {
    const char* name;
    TQuickStartViewType type;
    std::vector<TLevel> levels;
    TNativeChartType expected;
  } rows[] = {
      {"HBarIsABarChart", qsHBar, {{Region}}, nctBarChart},
      {"LineIsAHistoryChart", qsLine, {{Region}}, nctHistoryChart},
      {"VBarIsADistributionChart", qsVBar, {{Amount}}, nctDistributionChart},
      {"DistributionIsADistributionChart", qsDistribution, {{Amount}}, nctDistributionChart},
      {"ADateLevelWithTwoNormLinesIsAHistoryChart", qsNone, {{Day, dirmAuto, 2}}, nctHistoryChart},
      {"APeriodFilterLevelWithTwoNormLinesIsAHistoryChart", qsNone, {{OnDay, dirmAuto, 2}}, nctHistoryChart},
      {"ADateLevelWithOneNormLineIsABarChart", qsNone, {{Day, dirmAuto, 1}}, nctBarChart},
      {"ADateLevelWithThreeNormLinesIsABarChart", qsNone, {{Day, dirmAuto, 3}}, nctBarChart},
      {"ATextLevelWithTwoNormLinesIsABarChart", qsNone, {{Region, dirmAuto, 2}}, nctBarChart},
      {"AnyQualifyingLevelDecides", qsHBarColumn, {{Day, dirmAuto, 2}, {Region, dirmAuto, 2}}, nctHistoryChart},
  };
  for (const auto& row : rows) {
    Clear();
    // The row name is printed on failure, since every row runs through this same line.
    EXPECT_EQ(ChartOf(AddView(row.type, row.levels)).ChartType(), row.expected) << row.name;
  }
}

TEST_F(ConvertToNewChart, RefusedViewsStayInPlace) {
  const struct {
    const char* name;
    TQuickStartViewType type;
    const char* error;
  } rows[] = {
      {"Pie", qsPie, "Converting this type of chart to a new chart is not yet supported."},
      {"Scatter", qsScatterplot, "Converting this type of chart to a new chart is not yet supported."},
      {"Gantt", qsGannt, "Converting this type of chart to a new chart is not yet supported."},
      {"TreeMap", qsTreemap, "Converting this type of chart to a new chart is not yet supported."},
      {"List", qsList, "Converting this type of chart to a new chart is not yet supported."},
  };
  for (const auto& row : rows) {
    Clear();
    TDashboardItemView* view = AddView(row.type, {{Region}});
    // The UID is taken before the attempt, so that the lookup below can show that the refused item
    // is still registered under it, as the very same object.
    const TUID uid = view->UID();
    EXPECT_EQ(lu_test::ErrorText([&] { DudizezAzevoz::ConvertToNewChart(*view); }), row.error) << row.name;
    EXPECT_EQ(Board->FindDashboardItem(uid), view) << row.name;
    EXPECT_EQ(Converted(), nullptr) << row.name;
  }
  // A level attribute of another table is not found while guessing.
  Clear();
  // The view stays on Orders while its level names an attribute of a second table. The attribute
  // is in the UID cache, so what fails is finding it among the columns of the view's own table;
  // qsNone forces the guess that looks there.
  TTable* other = AddTestTable("Other", TUID(0x0E, 0x0E), 1);
  TAttributePlain* elsewhere = lu_test::AddPlainAttribute(other, "Elsewhere", adtString, {"x"});
  DataSet.AddToAttributeUIDCache(elsewhere);
  TDashboardItemView* view = AddView(qsNone, {{elsewhere}});
  EXPECT_EQ(lu_test::ErrorText([&] { DudizezAzevoz::ConvertToNewChart(*view); }), "Object is nullptr");
  EXPECT_EQ(Board->FindDashboardItem(view->UID()), view);
  EXPECT_EQ(Converted(), nullptr);
  // An item that belongs to no dashboard.
  TDashboardItemView loose(nullptr, "Loose", dtCenterPane);
  // With a null dashboard there is nothing in which the chart could take the item's place, so the
  // call fails before any replacement.
  EXPECT_EQ(lu_test::ErrorText([&] { DudizezAzevoz::ConvertToNewChart(loose); }), "Object is nullptr");
}

TEST_F(ConvertToNewChart, LevelsFillTheAxesFromTheLastLevelOn) {
  // A bar chart takes its X axis only from a horizontal level.
  const TNativeChartSettingsBase& bar =
      ChartOf(AddView(qsHBar, {{Region, dirmHorizontal}, {Amount, dirmVertical}, {Day, dirmHorizontal}}));
  // Read from the back: Day is horizontal and takes X, Amount is vertical and becomes the column,
  // and Region finds X taken and is not moved to the rows.
  EXPECT_EQ(bar.XAxisAttribute.UID, Day->UID());
  EXPECT_EQ(bar.ColumnAttribute.UID, Amount->UID());
  EXPECT_TRUE(bar.RowAttribute.UID.empty());
  EXPECT_TRUE(bar.YAxisAttribute.UID.empty()) << "no custom size";
  Clear();
  const TNativeChartSettingsBase& history =
      ChartOf(AddView(qsLine, {{Region, dirmHorizontal}, {Amount, dirmVertical}, {Day, dirmAuto}}));
  // The same attributes in a history chart: Day needs no horizontal direction to take X, and
  // Region, the third from the back, becomes the row attribute that the bar chart left empty.
  EXPECT_EQ(history.XAxisAttribute.UID, Day->UID());
  EXPECT_EQ(history.ColumnAttribute.UID, Amount->UID());
  EXPECT_EQ(history.RowAttribute.UID, Region->UID());
  Clear();
  // The spec's third value sets zero norm lines, so this level carries no overlay at all.
  const TNativeChartSettingsBase& silent = ChartOf(AddView(qsLine, {{Region, dirmHorizontal, 0}}));
  EXPECT_TRUE(silent.XAxisAttribute.UID.empty()) << "a level without overlays fills nothing";
}

TEST_F(ConvertToNewChart, ColouringComparisonAndSizeCarryOver) {
  TDashboardItemView* view = AddView(qsHBar, {{Region, dirmHorizontal}});
  TViewSettings& settings = view->FView->Settings;
  // Comparison with a previous period is a setting of the view, but a bar chart expresses it as
  // its CompareBar flag.
  settings.PeriodPreviousType = pfpCompare;
  settings.ColorMethod = cmSingle;
  settings.Color = {TUID(), "", 0xFF123456u, cmCustom};
  settings.UserSizeMethod = usersizeCustom;
  // The size expression refers to Revenue and then to Margin. A chart has one Y attribute, so a
  // single metric has to be picked, and the expected one is the last reference.
  settings.UserSizeExpression.SetText("sum(" + AttributeReferenceText(*Revenue, true, 'A') + ") + sum(" +
                                      AttributeReferenceText(*Margin, true, 'A') + ")");
  // This has to run before ChartOf, which replaces the view that FindMetric reads.
  EXPECT_EQ(FindMetric(*view->FView, App), Margin->UID()) << "the metric referred to last";
  // CompareBar exists on the bar chart settings only, hence the cast. Casting to a reference
  // throws if the conversion made another kind of chart, which fails the test.
  const auto& bar = dynamic_cast<const TBarChartSettings&>(ChartOf(view));
  EXPECT_TRUE(bar.CompareBar);
  EXPECT_EQ(bar.SingleColor.Color, 0xFF123456u);
  EXPECT_EQ(bar.YAxisAttribute.UID, Margin->UID());

  Clear();
  TDashboardItemView* line = AddView(qsLine, {{Day}});
  line->FView->Settings.ColorMethod = cmSingle;
  line->FView->Settings.Color = {TUID(), "", 0xFF123456u, cmCustom};
  // The colour attribute is set although the method is cmSingle, and it names a period filter.
  // Neither the custom colour nor this attribute may reach the history chart.
  line->FView->Settings.ColorAttribute = {OnDay->UID(), ""};
  const TNativeChartSettingsBase& history = ChartOf(line);
  EXPECT_EQ(history.SingleColor.Color, DefaultSingleColor) << "a history chart keeps its own colour";
  EXPECT_TRUE(history.ColorAttribute.UID.empty()) << "a period filter does not colour";

  Clear();
  TDashboardItemView* colored = AddView(qsVBar, {{Amount}});
  colored->FView->Settings.ColorMethod = cmAttribute;
  colored->FView->Settings.ColorAttribute = {Region->UID(), ""};
  // Comparison is switched on for a distribution chart as well, which must still convert and keep
  // its colour attribute.
  colored->FView->Settings.PeriodPreviousType = pfpCompare;
  EXPECT_EQ(ChartOf(colored).ColorAttribute.UID, Region->UID());
}

// The chart colours by what the view colours by: under automatic colouring, the attribute of the level
// nearest the records.
TEST_F(ConvertToNewChart, TheChartColoursByTheViewsColourAttribute) {
  TDashboardItemView* line = AddView(qsLine, {{Region, dirmHorizontal}, {Day, dirmAuto}});
  line->FView->Settings.ColorMethod = cmAuto;
  // Pins the premise: automatic colouring resolves to Day, the last level given. If the view chose
  // another attribute, the comparison with the chart would prove nothing.
  ASSERT_EQ(line->FView->GetColorAttribute(), Day->UID());
  EXPECT_EQ(ChartOf(line).ColorAttribute.UID, Day->UID()) << "history chart";

  Clear();
  TDashboardItemView* bar = AddView(qsHBar, {{Region, dirmHorizontal}, {Day, dirmHorizontal}});
  bar->FView->Settings.ColorMethod = cmAuto;
  const TNativeChartSettingsBase& chart = ChartOf(bar);
  EXPECT_EQ(chart.ColorAttribute.UID, Day->UID()) << "the colour level gives the bar chart its colour";
  // Day is the last horizontal level and would otherwise take X. Because it is used up as the
  // colour, X falls to the next horizontal level, Region.
  EXPECT_EQ(chart.XAxisAttribute.UID, Region->UID()) << "and nothing else";
}

TEST_F(ConvertToNewChart, TheChartTakesTheItemsPlaceAndEveryReferenceToIt) {
  TDashboardItemView* view = AddView(qsHBar, {{Region, dirmHorizontal}});
  view->Name = "Sales chart";
  // This setting is filled in only to check further down that it is not carried over to the chart.
  view->FView->Settings.AlwaysShowComplete = {Region->UID(), ""};
  TControlRef filter;
  filter.UID = OnDay->UID();
  view->FView->Settings.ActiveFiltersList = {filter};
  const TUID old = view->UID();
  auto* text = static_cast<TDashboardItemHTMLExpression*>(Board->AddDashboardItem(
      std::make_unique<TDashboardItemHTMLExpression>(Board, "Text", dtBottomPane, Orders->UID()), TUID::TreeRootId()));
  // Puts a reference to the view inside another item's expression, which conversion has to rewrite
  // to the chart's UID.
  text->Expression.SetText("\"see \" + " + MakeReferenceText(old, "Sales chart", 'S'));
  // Makes the text item the active one through a reference whose replacement is not at stake yet;
  // the active item is checked again after conversion.
  App.GetTableItemActiveDashboardItem(NoDependencyTracking)->setInput(text->UID(), aiDashboardItem);
  // Writes the whole application document to bytes, so that a leftover reference shows up wherever
  // it is stored and not just in the places checked one by one.
  const auto documentText = [&] {
    const std::shared_ptr<TBXMLDocument> document = App.WriteApplicationDocument(nullptr);
    TStringStream bytes;
    document->DocumentElement()->WriteToStream(bytes);
    return bytes.TakeData();
  };
  // Without this the search after conversion could find nothing simply because the view's UID was
  // never written.
  ASSERT_NE(documentText().find(old.ToString()), std::string::npos) << "the document names the view";

  DudizezAzevoz::ConvertToNewChart(*view);
  TDashboardItemNativeChart* chart = Converted();
  ASSERT_NE(chart, nullptr);
  EXPECT_NE(chart->UID(), old);
  EXPECT_EQ(Board->FindDashboardItem(old), nullptr);
  EXPECT_EQ(chart->Name, "Sales chart");
  EXPECT_EQ(chart->Position, dtCenterPane);
  EXPECT_EQ(chart->Settings.TableName.UID, Orders->UID());
  ASSERT_EQ(chart->Settings.ActiveFiltersList.size(), 1u);
  EXPECT_EQ(chart->Settings.ActiveFiltersList[0].UID, OnDay->UID());
  EXPECT_TRUE(chart->Settings.AlwaysShowComplete.UID.empty());
  EXPECT_NE(text->Expression.Text().find(chart->UID().ToString()), std::string::npos) << text->Expression.Text();
  EXPECT_EQ(App.GetActiveDashboardItemRef(NoDependencyTracking),
            std::make_pair(chart->UID(), int32_t{aiDashboardItem}));
  // Only the history of replaced UIDs still names the view, beside the chart that replaced it.
  const std::string after = documentText();
  const size_t at = after.find(old.ToString());
  // The explicit length of 4 is needed because the literal contains zero bytes; built from a plain
  // C string it would end at the first of them. The match shows that the first mention of the old
  // UID is the one directly followed by the new one.
  EXPECT_EQ(at, after.find(old.ToString() + std::string("\x20\0\0\0", 4) + chart->UID().ToString()));
  // Starting one past the first hit finds a second mention, if there is one.
  EXPECT_EQ(after.find(old.ToString(), at + 1), std::string::npos) << "no reference to the view is left";
}

}  // namespace
