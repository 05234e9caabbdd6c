// A process graph's header action and activity filter through "Lumora -weblive stdio": the dashboard's
// reply carries the action's hint and whether it opens a website, and hiding an activity takes it out
// of the graph that is drawn next, once its dashboard is shown.

#include "actions/UActionStepExpression.h"
#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/ProcessGraphStdio.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <map>
#include <memory>
#include <string>

namespace lu_test {
namespace {

using testing::HasSubstr;

// The graph's header runs an action of the global table whose first step opens a website.
class WebLiveStdioItemActions : public WebLiveStdioProcessGraph {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioProcessGraph::AddToApplication(application, workspace);
    TTable* global = application.MultiDataSet().GetGlobalTable();
    auto action = std::make_unique<TTableItemAction>(global);
    action->SetUID(Report);
    action->SetName("Report");
    action->FDisplayName = "Report";
    action->HintExpression.SetText("'Opens ' + 'the report'");
    auto site = std::make_unique<TActionStepOpenWebsite>();
    site->SetExpressionText(0, "'https://example.org/report'");
    action->AddActionStep(std::move(site), -1);
    global->AddAttributeWithNode(std::move(action), true, true, TUID::TreeRootId(), 0);
    application.NavInfo().FindDashboardItem(Graph)->HeaderActionList = TActionRef{{Report, "Report"}};
  }

  const DudizezAzevoz::TUID Report{0xDA7A, 0xA7};
};

TEST_F(WebLiveStdioItemActions, TheGraphsHeaderActionShowsItsHintAndWebsite) {
  auto client = StartDesignerSession();
  const ReplyFrame board = client->Request("&type=changeDashboard&dashboard=Board&");
  CheckFrame(board, "the graph's dashboard", "application/json", "");
  EXPECT_THAT(board.body, HasSubstr(R"("headeractionvisible":true,"headeractionhintHtml":"Opens the report",)"
                                    R"("headeractionhasurl":true)"));
  EndSession(*client);
}

TEST_F(WebLiveStdioItemActions, AHiddenActivityLeavesTheGraph) {
  auto client = StartDesignerSession();
  CheckFrame(client->Request("&type=changeDashboard&dashboard=Board&"), "the graph's dashboard", "application/json", "");
  const std::map<std::string, std::string> nodes = NodeIds(Data(*client, "the graph", Line("setEdgeMetric", "&value=2")));
  ASSERT_EQ(nodes.size(), 3u);
  // An id that names no activity only stays out of the kept list: the filter keeps every activity.
  const ReplyFrame none = client->Request(Line("hideactivity", "&nodeid=999"));
  CheckFrame(none, "an id that names no activity hidden", "application/json", "");
  EXPECT_EQ(WithoutAttrList(none.body), R"({"data":null,"stores":{"applicationissues":[]}})");
  EXPECT_EQ(NodeIds(Data(*client, "the graph with every activity", Line("setEdgeMetric", "&value=1"))).size(), 3u);
  const ReplyFrame hidden = client->Request(Line("hideactivity", "&nodeid=" + nodes.at("Check")));
  CheckFrame(hidden, "an activity hidden", "application/json", "");
  EXPECT_EQ(WithoutAttrList(hidden.body), R"({"data":null,"stores":{"applicationissues":[]}})");
  const std::map<std::string, std::string> shown =
      NodeIds(Data(*client, "the graph again", Line("setEdgeMetric", "&value=1")));
  EXPECT_EQ(shown.count("Check"), 0u);
  EXPECT_EQ(shown.count("Pay"), 1u);
  // An id that is no number is refused, and the session goes on.
  for (const char* wrong : {"&nodeid=x", ""})
    EXPECT_THAT(client->Request(Line("hideactivity", wrong)).body, testing::StartsWith(R"({"error":)")) << wrong;
  EXPECT_EQ(NodeIds(Data(*client, "the graph once more", Line("setEdgeMetric", "&value=2"))).count("Check"), 0u);
  // An offset is kept by id, whether or not the layout draws that node.
  EXPECT_THAT(Data(*client, "an offset of a node the layout does not draw",
                   Line("setNodeDeltaMap", "&nodeindex=999&deltax=5&deltay=-5")),
              testing::StartsWith(R"({"graph":{)"));
  EndSession(*client);
}

// Beside WebLiveStdioItemActions: a click on a node of the graph runs the same action.
class WebLiveStdioNodeAction : public WebLiveStdioItemActions {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioItemActions::AddToApplication(application, workspace);
    auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(application.NavInfo().FindDashboardItem(Graph));
    ASSERT_NE(graph, nullptr);
    graph->Settings->OnClickNodeAction.UID = Report;
  }
};

// The click on a node is reported as the click on the graph's action, with the graph as its item.
TEST_F(WebLiveStdioNodeAction, AClickOnANodeIsReportedAsAnActionClick) {
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "TelemetryDestination": "memory"})";
  auto client = StartDesignerSession();
  CheckFrame(client->Request("&type=changeDashboard&dashboard=Board&"), "the graph's dashboard", "application/json", "");
  const std::map<std::string, std::string> nodes = NodeIds(Data(*client, "the graph", Line("setEdgeMetric", "&value=2")));
  ASSERT_EQ(nodes.count("Check"), 1u);
  CheckFrame(client->Request(Line("doNodeAction", "&nodeid=" + nodes.at("Check"))), "the node's action",
             "application/json", "");
  const ReplyFrame events = client->Request("&type=Advanced&task=DownloadTelemetryLog&");
  rapidjson::Document parsed;
  parsed.Parse(events.body.c_str(), events.body.size());
  ASSERT_TRUE(parsed.IsArray() && parsed.Size() == 3u) << events.body;
  EXPECT_STREQ(parsed[2]["data"]["baseData"]["name"].GetString(), "Action.Click") << events.body;
  const rapidjson::Value& p = parsed[2]["data"]["baseData"]["properties"];
  EXPECT_STREQ(p["ActionName"].GetString(), "Report") << events.body;
  EXPECT_EQ(p["ActionUID"].GetString(), Report.ToString()) << events.body;
  EXPECT_EQ(p["DashboardItemId"].GetString(), Graph.ToString()) << events.body;
  EndSession(*client);
}

}  // namespace
}  // namespace lu_test
