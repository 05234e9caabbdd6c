// A process graph's header action and activity filter through "Lumora -weblive stdio": the dashboard's
// reply carries the action's hint and whether it opens a website, and hiding an activity takes it out
// of the graph that is drawn next, once its dashboard is shown.

#include "actions/UActionStepExpression.h"
#include "actions/UActionStepViews.h"
#include "actions/UTableItemAction.h"
#include "application/document/UApplication.h"
#include "dashboards/UDashboardItem.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/ProcessGraphStdio.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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
  const ReplyFrame hidden = client->Request(Line("hideactivity", "&nodeid=" + nodes.at("Check")));
  CheckFrame(hidden, "an activity hidden", "application/json", "");
  EXPECT_EQ(WithoutAttrList(hidden.body), R"({"data":null,"stores":{"applicationissues":[]}})");
  const std::map<std::string, std::string> shown =
      NodeIds(Data(*client, "the graph again", Line("setEdgeMetric", "&value=1")));
  EXPECT_EQ(shown.count("Check"), 0u);
  EXPECT_EQ(shown.count("Pay"), 1u);
  // A node the graph does not draw is refused, and the session goes on.
  EXPECT_EQ(client->Request(Line("hideactivity", "&nodeid=99")).body, R"({"error":"The process graph has no node 99."})");
  for (const char* wrong : {"&nodeid=x", ""})
    EXPECT_THAT(client->Request(Line("hideactivity", wrong)).body, testing::StartsWith(R"({"error":)")) << wrong;
  EXPECT_EQ(NodeIds(Data(*client, "the graph once more", Line("setEdgeMetric", "&value=2"))).count("Check"), 0u);
  EndSession(*client);
}

}  // namespace
}  // namespace lu_test
