// The items the browser draws from data, through "Lumora -weblive stdio": a native chart answers its
// chart with the dashboard, pages its rows, sorts and drills down with "handleNativeChartViewerTask",
// and an HTML item answers its text with the dashboard.

#include "application/document/UApplication.h"
#include "attributes/UAttribute.h"
#include "controls/UControlSelector.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UNavInfo.h"
#include "data/UTableJoin.h"
#include "fixtures/common/FileText.h"
#include "fixtures/export/ExportReading.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"
#include "ukiv/UKiv.h"
#include "ukiv/UKivTokensText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using lu_test::PipeClient;
using lu_test::ReplyFrame;
using lu_test::TExchange;

// The designer's application with the dashboard "Board": a bar chart of the table "Data" over A, whose
// drill-down goes to B through the selector "Measure", and an HTML item with the first value of A.
class WebLiveStdioNativeChart : public lu_test::WebLiveStdioDesigner {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    // The base has to run first: the lines below look up its table and attribute and use the
    // pointers without a check.
    WebLiveStdioDesigner::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    static_cast<TAttribute*>(data->FindAttributeByUID(AttributeA, loSearchCurrentTableOnly))->FDrilldownAttribute = {
        AttributeB, "B"};
    // The selector offers A and B, in that order. The drill-down requests name it together with
    // the attribute they start from.
    AddControl<TControlSelector>(data, Selector, "Measure", "Measure", TTableItemRef{},
                                 [this](TControlSelector& selector) {
                                   for (const TUID& uid : {AttributeA, AttributeB})
                                     selector.FAvailableAttributes.push_back({{uid, ""}, ""});
                                 });
    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "Board", BoardId);

    auto chart = std::make_unique<TDashboardItemNativeChart>(board, "Chart", dtCenterPane, DataTable);
    chart->FUID = ChartId;
    chart->Settings.ChartSettings().XAxisAttribute = {AttributeA, "A"};
    // An expression and not plain text: it evaluates to "Sales by A", the title that the workbook
    // test looks for.
    chart->DisplayName.SetText("'Sales ' + 'by A'");
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
    auto html = std::make_unique<TDashboardItemHTMLExpression>(board, "Html", dtCenterPane, DataTable);
    html->FUID = HtmlId;
    // The expression is converted with the table as its context, so that "records" and A can be
    // resolved. Over x, x, y and z it yields "x".
    html->Expression.SetText(FormatForInternal("first(records.attr('A'))", &application.MultiDataSet(), {data}, 0,
                                               DefaultLoadSave(), nullptr));
    board->AddDashboardItem(std::move(html), TUID::TreeRootId());
  }
  // Only the frame and its JSON type are checked here. An error can come as JSON too, so a passing
  // call does not yet mean that the request succeeded.
  static ReplyFrame Ask(PipeClient& client, const std::string& name, const std::string& line) {
    ReplyFrame reply = client.Request(line);
    lu_test::CheckFrame(reply, name, "application/json", "");
    return reply;
  }
  // The extra parameters go in verbatim and must begin with "&"; the closing "&" is added here.
  // Task("getData", "&start=0&count=3") ends in "&task=getData&start=0&count=3&".
  std::string Task(const std::string& task, const std::string& more = "") const {
    return "&type=handleNativeChartViewerTask&dashboardItemId=" + ChartId.ToString() + "&task=" + task + more + "&";
  }
  // Besides opening the dashboard, the tests send this again after a sort or a filter, because the
  // reply carries the newly computed chart.
  std::string ShowBoard() const { return "&type=changeDashboard&dashboard=" + BoardId.ToString() + "&"; }

  const DudizezAzevoz::TUID BoardId{0xDA7A, 0xB0};
  const DudizezAzevoz::TUID ChartId{0xDA7A, 0xC4};
  const DudizezAzevoz::TUID HtmlId{0xDA7A, 0xC5};
  const DudizezAzevoz::TUID Selector{0xDA7A, 0x5E};
};

// Reads come first, then the refused requests, then the sort and the drill-down. The drill-down is
// last because its filter leaves a single bar, and the paging checks need all three.
TEST_F(WebLiveStdioNativeChart, TheBrowserPagesSortsAndDrillsTheChartAndReadsTheHtml) {
  auto client = StartDesignerSession();
  const ReplyFrame board = Ask(*client, "the board", ShowBoard());
  // The chart's part is kept as JSON text, so it can be searched again below and compared with the
  // sorted chart later.
  const std::string chart = JsonRaw(board.body, {"renderinfo", ChartId.ToString().c_str()});
  EXPECT_EQ(JsonRaw(chart, {"chartType"}), R"("nctBarChart")") << board.body;
  // A has x twice, y and z: three bars, the largest of two records.
  EXPECT_EQ(JsonRaw(chart, {"rowCount"}), "3");
  EXPECT_EQ(JsonRaw(chart, {"maxBarSize"}), "2");
  EXPECT_EQ(JsonRaw(chart, {"hasData"}), "true");
  EXPECT_EQ(JsonRaw(board.body, {"renderinfo", HtmlId.ToString().c_str(), "htmlinfo"}), R"({"HTML":"x"})");

  // Paging: the rows arrive in pieces and together make the whole chart.
  const ReplyFrame all = Ask(*client, "all rows", Task("getData", "&start=0&count=3"));
  const ReplyFrame first = Ask(*client, "the first two rows", Task("getData", "&start=0&count=2"));
  // A count beyond the end is cut to what is there: from row 2 of 3 it yields one row. A start
  // beyond the end is refused, as the first step below shows.
  const ReplyFrame rest = Ask(*client, "the rest", Task("getData", "&start=2&count=100"));
  // Declared before the pointer and kept for the whole test, because rows points into this
  // document.
  rapidjson::Document document;
  const rapidjson::Value* rows = nullptr;
  ASSERT_EQ(JsonAt(document, all.body, {"data", "rows"}, rows), nullptr) << all.body;
  ASSERT_TRUE(rows->IsArray());
  EXPECT_EQ(rows->Size(), 3u);
  const std::string firstRows = JsonRaw(first.body, {"data", "rows"});
  const std::string restRows = JsonRaw(rest.body, {"data", "rows"});
  // Joins two JSON arrays as text: "[r0,r1]" loses its last bracket, "[r2]" its first, and the
  // comma between them gives "[r0,r1,r2]".
  EXPECT_EQ(firstRows.substr(0, firstRows.size() - 1) + "," + restRows.substr(1), JsonRaw(all.body, {"data", "rows"}));

  // Each of these is refused with its own message. Task names are case-sensitive, and with three
  // bars the valid value indexes are 0 to 2, so 3 is the first one outside.
  const TExchange steps[] = {
      {"past the rows", Task("getData", "&start=4&count=1"), R"({"error":"Requested range out of bounds."})", ""},
      {"a task with another letter case", Task("Sort"), R"({"error":"Unhandled native chart request:Sort"})", ""},
      {"no chart named", "&type=handleNativeChartViewerTask&task=getData&",
       R"({"error":"unhandled native chart viewer task."})", ""},
      {"an item that is no native chart",
       "&type=handleNativeChartViewerTask&task=getData&dashboardItemId=" + HtmlId.ToString() + "&",
       R"({"error":"unhandled native chart viewer task."})", ""},
      {"a value index of no value",
       Task("drilldown", "&uid=" + AttributeA.ToString() + "&selector=" + Selector.ToString() + "&valueIndex=3"),
       R"({"error":"Invalid value index: 3"})", ""},
  };
  for (const TExchange& step : steps) Exchange(*client, step);

  // The value index stays empty because the sort goes by the attribute itself. The reply has no
  // rows, so the effect is read from the dashboard requested next.
  const ReplyFrame sorted = Ask(*client, "sorting by A", Task("sort", "&uid=" + AttributeA.ToString() + "&valueIndex="));
  EXPECT_EQ(JsonRaw(sorted.body, {"data"}), "{}") << sorted.body;
  const ReplyFrame resorted = Ask(*client, "the board sorted", ShowBoard());
  // Compared by the columns, where the sort shows; the chart text saved at the start serves as the
  // state before it.
  EXPECT_NE(JsonRaw(resorted.body, {"renderinfo", ChartId.ToString().c_str(), "columns"}),
            JsonRaw(chart, {"columns"}));

  // The drill-down on x: the value becomes the end user's filter, which the next answer shows.
  const ReplyFrame drilled = Ask(
      *client, "the drill-down",
      Task("drilldown", "&uid=" + AttributeA.ToString() + "&selector=" + Selector.ToString() + "&valueIndex=0"));
  EXPECT_EQ(JsonRaw(drilled.body, {"data"}), "{}") << drilled.body;
  const ReplyFrame after = Ask(*client, "the board after the drill-down", ShowBoard());
  EXPECT_THAT(JsonRaw(after.body, {"filterinfo", "user"}), testing::HasSubstr(AttributeA.ToString())) << after.body;
  // Only one of the three bars is left once the filter on x applies.
  EXPECT_EQ(JsonRaw(after.body, {"renderinfo", ChartId.ToString().c_str(), "rowCount"}), "1");
  EndSession(*client);
}

// The chart as a workbook laid out as the chart: below the date rows, the title when asked, then the
// two header rows and one row per bar with its count.
TEST_F(WebLiveStdioNativeChart, TheChartComesAsAWorkbookBelowItsTitle) {
  auto client = StartDesignerSession();
  Ask(*client, "the board", ShowBoard());
  const std::string line = "&type=export&task=xlsView&dashboardItemId=" + ChartId.ToString();
  // The same session exports twice, first without and then with the title, so the second round
  // also shows that the title moves the table down by one row.
  for (const bool title : {false, true}) {
    const ReplyFrame reply = client->Request(line + (title ? "&showtitle=true&" : "&"));
    lu_test::CheckFrame(reply, "the chart workbook", "application/excel", "");
    // A workbook is a zip archive, which begins with "PK". Stopping here prints the start of an
    // error reply instead of failing later inside the reader.
    ASSERT_EQ(reply.body.rfind("PK", 0), 0u) << reply.body.substr(0, 300);
    lu_test::WriteText(Root / "chart.xlsx", reply.body);
    const lu_test::TWorkbook book = lu_test::ReadWorkbook((Root / "chart.xlsx").string());
    EXPECT_EQ(book.At("Data", 0, 0).Text, "Dataset creation date");
    EXPECT_EQ(book.At("Data", 1, 0).Text, "Export date");
    // Rows count from 0. Without the title the headers are rows 3 and 4, the bars 5 to 7, and row
    // 8 is past the end; with the title in row 3 each of these is one higher.
    const int table = title ? 4 : 3;
    if (title) {
      EXPECT_EQ(book.At("Data", 3, 0).Text, "Sales by A");
      EXPECT_TRUE(book.At("Data", 3, 0).Bold);
    }
    EXPECT_EQ(book.At("Data", table + 1, 0).Text, "A") << title;
    EXPECT_TRUE(book.At("Data", table + 1, 0).Bold);
    // Collected by name, so the order of the bars does not matter. The attribute's values are in
    // column 0 and the counts in column 1.
    std::map<std::string, double> counts;
    for (int row = table + 2; row < table + 5; ++row)
      counts[book.At("Data", row, 0).Text] = book.At("Data", row, 1).Number;
    EXPECT_EQ(counts, (std::map<std::string, double>{{"x", 2}, {"y", 1}, {"z", 1}})) << title;
    // The row right after the third bar must be blank, which rules out a fourth bar or a total.
    EXPECT_EQ(book.At("Data", table + 5, 0).Type, ' ');
  }
  // An item that has no table layout answers an empty workbook reply.
  const ReplyFrame html = client->Request("&type=export&task=xlsView&dashboardItemId=" + HtmlId.ToString() + "&");
  lu_test::CheckFrame(html, "the HTML item", "application/excel", "");
  // The frame still has the workbook type, so only the empty body tells the caller that there is
  // nothing to export.
  EXPECT_EQ(html.body, "");
  EndSession(*client);
}

// Beside WebLiveStdioNativeChart: the join "Joined" over Data showing A, and a list of the values of
// Joined's A among the chart's own filters. A filter of another table filters the chart along the join.
class WebLiveStdioNativeChartJoinedFilter : public WebLiveStdioNativeChart {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    // Creates the table's chart and dashboard, which the lines below extend; the chart is looked
    // up by its id afterwards.
    WebLiveStdioNativeChart::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    TTableJoin* joined = AddJoinOver(application, JoinedTable, "Joined", *data);
    // The path of the entry last in the join's lookup, through which A is taken over from Data.
    const TUID leaf = joined->Lookup().Entries.back().PathId;
    // The new attribute gets its own id, so a filter on JoinA belongs to the joined table and not
    // to Data. A failed assertion leaves only this method.
    ASSERT_NE(joined->UpdateAddAttribute(data->FindAttributeByUID(AttributeA, loSearchCurrentTableOnly), leaf,
                                         TTableJoin::aaAddNewFromBaseNoPropagate, JoinA),
              nullptr);
    AddControl<TFilterListBox>(joined, Box, "Letters", "Letters", TTableItemRef{{JoinA, "A"}},
                               [](TFilterListBox& box) { box.FUnavailableHidden = uhShowAll; });
    // The lookup returns the general item type, so the cast is checked before the chart's own
    // settings are touched.
    auto* chart = dynamic_cast<TDashboardItemNativeChart*>(application.NavInfo().FindDashboardItem(ChartId));
    ASSERT_NE(chart, nullptr);
    // Listed among the chart's own filters, so the box acts on the chart although it belongs to
    // another table.
    chart->Settings.ActiveFiltersList.push_back(TControlRef{Box, "Letters"});
  }

  const DudizezAzevoz::TUID JoinedTable{0xDA7A, 0x70};
  const DudizezAzevoz::TUID JoinA{0xDA7A, 0x7A};
  const DudizezAzevoz::TUID Box{0xDA7A, 0x7B};
};

// The dashboard is read before and after one filter request, so the drop from three bars to one
// can only come from the box.
TEST_F(WebLiveStdioNativeChartJoinedFilter, TheChartShowsOnlyTheValuesTheJoinedTablesFilterKeeps) {
  auto client = StartDesignerSession();
  const ReplyFrame board = Ask(*client, "the board", ShowBoard());
  EXPECT_EQ(JsonRaw(board.body, {"renderinfo", ChartId.ToString().c_str(), "rowCount"}), "3") << board.body;
  const ReplyFrame filtered =
      Ask(*client, "x of Joined", "&type=dofilter&dofilter=" + Box.ToString() + "&value=" + "x,0" + "&");
  // One flag for each of the values x, y and z: only x is selected, and the other two stay listed.
  EXPECT_EQ(JsonRaw(filtered.body, {"data", "filter", "selected"}), "[1,0,0]") << filtered.body;
  const ReplyFrame after = Ask(*client, "the board after the filter", ShowBoard());
  const std::string chart = JsonRaw(after.body, {"renderinfo", ChartId.ToString().c_str()});
  EXPECT_EQ(JsonRaw(chart, {"rowCount"}), "1") << after.body;
  // Both records of x are still counted, so filtering along the join neither loses nor repeats
  // records.
  EXPECT_EQ(JsonRaw(chart, {"maxBarSize"}), "2") << after.body;
  EndSession(*client);
}

}  // namespace
