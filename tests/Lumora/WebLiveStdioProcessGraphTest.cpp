#include "application/document/UApplication.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/FileText.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/ProcessGraphStdio.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace lu_test {
namespace {

using testing::HasSubstr;

TEST_F(WebLiveStdioProcessGraph, ClicksSlidersAndTheMetricReachTheGraph) {
  auto client = StartDesignerSession();
  const std::string first = Data(*client, "the metric, which runs the graph", Line("setEdgeMetric", "&value=2"));
  EXPECT_THAT(first, testing::StartsWith(R"({"graph":{)"));
  EXPECT_THAT(first, HasSubstr(R"("displaysubtitle":"","infoText":"","displayname":)"));
  const std::map<std::string, std::string> nodes = NodeIds(first);
  ASSERT_EQ(nodes.size(), 3u) << first;

  const std::string select = Line("processselection", "&elemtype=node&nodeid=" + nodes.at("Check"));
  const std::string once = Data(*client, "a node", select);
  const std::string filter = JsonText(once, {"selectionfilterid"});
  EXPECT_EQ(filter.size(), 32u) << once;
  EXPECT_EQ(Data(*client, "the node again", select), once);

  const std::string edge =
      Data(*client, "an edge",
           Line("processselection", "&elemtype=edge&fromnode=" + nodes.at("Register") + "&tonode=" + nodes.at("Check")));
  EXPECT_NE(JsonText(edge, {"selectionfilterid"}), filter);

  const ReplyFrame hidden = client->Request(Line("hideactivity", "&nodeid=" + nodes.at("Pay")));
  CheckFrame(hidden, "an activity hidden", "application/json", "");
  // A task that changes filters only answers the empty text (and the designer's refreshed stores of
  // attributes and issues); the graph shows the change when it is drawn next.
  EXPECT_THAT(JsonRaw(hidden.body, {"stores", "attrlist"}), testing::StartsWith("[{"));
  EXPECT_EQ(WithoutAttrList(hidden.body), R"({"data":null,"stores":{"applicationissues":[]}})");

  const std::string slider =
      Data(*client, "the complexity slider", Line("setComplexitySliderPercentage", "&value=150"));
  EXPECT_THAT(slider, HasSubstr(R"("graph":{)"));
  EXPECT_THAT(slider, HasSubstr(R"("layoutComputed":true)"));
  // The node was clicked twice and the edge once: the graph shows the edge's cases as the selection.
  EXPECT_EQ(JsonRaw(slider, {"graph", "hasselection"}), "true");
  EXPECT_EQ(JsonRaw(slider, {"graph", "selectedcasenum"}), "2");
  const std::string metric = Data(*client, "the metric", Line("setEdgeMetric", "&value=1"));
  EXPECT_THAT(metric, HasSubstr(R"("graph":{)"));

  // Refused before anything changes: the error is the reply.
  const ReplyFrame refused = client->Request(Line("setEdgeMetric", "&value=15"));
  EXPECT_EQ(refused.body, R"({"error":"Invalid edge metric: 15"})");
  const ReplyFrame unknown = client->Request(Line("processselection", "&elemtype=node&nodeid=99"));
  EXPECT_EQ(unknown.body, R"({"error":"The process graph has no node 99."})");
  // Another item than a process graph is not served.
  const ReplyFrame other = client->Request("&type=handleProcessGraphTask&dashboardItemId=nothing&task=deselect&");
  CheckFrame(other, "no process graph", "application/json", "");
  EXPECT_THAT(other.body, testing::Not(HasSubstr("error")));
  EndSession(*client);
}

// The end user's settings as the client sends them: every metric, the automatic and the expression one
// too, and a negative animation duration; only the complexity slider is held to 0..100.
TEST_F(WebLiveStdioProcessGraph, TheEndUsersMetricAndDurationAreTakenAsSent) {
  auto client = StartDesignerSession();
  const struct {
    const char* name;
    std::string line;
    const char* key;
    const char* value;
  } rows[] = {
      {"the automatic metric", Line("setEdgeMetric", "&value=13"), nullptr, nullptr},
      {"the expression metric", Line("setEdgeMetric", "&value=14"), nullptr, nullptr},
      {"a negative duration", Line("setAnimationDuration", "&value=-1"), nullptr, nullptr},
      {"the graph with the duration", Line("setEdgeMetric", "&value=2"), "AnimationDuration", "-1"},
      // The complexity slider keeps to its range.
      {"a complexity above 100", Line("setComplexitySliderPercentage", "&value=150"), "complexitySliderPercentage",
       "100"},
  };
  for (const auto& row : rows) {
    const ReplyFrame reply = client->Request(row.line);
    CheckFrame(reply, row.name, "application/json", "");
    EXPECT_THAT(reply.body, testing::Not(HasSubstr("error"))) << row.name;
    if (row.key) {
      EXPECT_EQ(JsonRaw(reply.body, {"data", "graph", "settings", row.key}), row.value) << row.name;
    }
  }
  EndSession(*client);
}

// A graph whose designer allows no selections: only the clicks on nodes and edges are refused; the
// tasks on the end user's filters go on.
class WebLiveStdioProcessGraphWithoutSelections : public WebLiveStdioProcessGraph {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    WebLiveStdioProcessGraph::AddToApplication(application, workspace);
    auto* graph = dynamic_cast<DudizezAzevoz::TDashboardItemProcessGraph*>(application.NavInfo().FindDashboardItem(Graph));
    ASSERT_NE(graph, nullptr);
    graph->Settings->AllowSelections = false;
  }
};

TEST_F(WebLiveStdioProcessGraphWithoutSelections, OnlyTheClicksAskForTheRightToSelect) {
  auto client = StartDesignerSession();
  const std::map<std::string, std::string> nodes = NodeIds(Data(*client, "the graph", Line("setEdgeMetric", "&value=2")));
  ASSERT_EQ(nodes.size(), 3u);
  EXPECT_EQ(WithoutAttrList(client->Request(Line("processselection", "&elemtype=node&nodeid=" + nodes.at("Check"))).body),
            R"({"data":null})");
  const ReplyFrame added = client->Request(Line("adduserfilter"));
  CheckFrame(added, "the graph as a user filter", "application/json", "");
  EXPECT_THAT(JsonRaw(added.body, {"stores", "attrlist"}), testing::StartsWith("[{")) << added.body;
  const ReplyFrame hidden = client->Request(Line("hideactivity", "&nodeid=" + nodes.at("Pay")));
  EXPECT_THAT(JsonRaw(hidden.body, {"stores", "attrlist"}), testing::StartsWith("[{")) << hidden.body;
  EndSession(*client);
}

// The browser's picture uploaded, then the graph exported as BPMN and as PDF through the export request.
TEST_F(WebLiveStdioProcessGraph, TheUploadedPictureAndTheExports) {
  auto client = StartDesignerSession();
  // The exports find the item on the dashboard shown.
  CheckFrame(client->Request("&type=changeDashboard&dashboard=Board&"), "the graph's dashboard", "application/json", "");
  ASSERT_EQ(NodeIds(Data(*client, "the graph", Line("setEdgeMetric", "&value=2"))).size(), 3u);
  const std::string svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="100">)"
                          R"(<rect width="200" height="100" fill="#ff0000"/></svg>)";
  EXPECT_EQ(Data(*client, "the upload",
                 Line("uploaddata", "&data=" + Escaped(svg) + "&width=200&height=100&bgcolor=%23ffffff&title=Flow"
                                    "&legend=&titleheight=20&legendheight=0")),
            R"({"success":true})");

  const std::string exportLine = "&type=export&dashboardItemId=" + Graph.ToString() + "&task=";
  const ReplyFrame bpmn = client->Request(exportLine + "bpmn&");
  ASSERT_EQ(bpmn.body.rfind("<?xml", 0), 0u) << bpmn.header << bpmn.body.substr(0, 400);
  for (const char* activity : {"Register", "Check", "Pay"}) EXPECT_THAT(bpmn.body, HasSubstr(activity));
  const fs::path bpmnFile = Root / "graph.bpmn";
  WriteText(bpmnFile, bpmn.body);
  EXPECT_EQ(std::system(("xmllint --noout '" + bpmnFile.string() + "' 2>/dev/null").c_str()), 0);

  const ReplyFrame pdf = client->Request(exportLine + "pdf&");
  ASSERT_EQ(pdf.body.rfind("%PDF", 0), 0u) << pdf.body.substr(0, 200);
  const fs::path pdfFile = Root / "graph.pdf";
  WriteText(pdfFile, pdf.body);
  EXPECT_EQ(std::system(("pdfinfo '" + pdfFile.string() + "' >/dev/null 2>&1").c_str()), 0);
  EndSession(*client);
}

}  // namespace
}  // namespace lu_test
