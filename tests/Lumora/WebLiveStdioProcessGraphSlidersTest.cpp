// The process graph of a dashboard through the program's pipe: the dashboard's render draws the mined
// graph, and the installation's server setting chooses the graph's sliders.
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/ProcessGraphStdio.h"
#include "fixtures/program/WebLiveStdioFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace lu_test {
namespace {

using testing::HasSubstr;

class WebLiveStdioDashboardGraph : public WebLiveStdioProcessGraph {
 protected:
  // The graph inside the render of its dashboard.
  std::string RenderedGraph(PipeClient& client) const {
    const ReplyFrame board = client.Request("&type=changeDashboard&dashboard=Board&");
    CheckFrame(board, "the graph's dashboard", "application/json", "");
    const std::string id = Graph.ToString();
    return JsonRaw(board.body, {"renderinfo", id.c_str(), "graph"});
  }
};

TEST_F(WebLiveStdioDashboardGraph, TheDashboardRenderDrawsTheMinedGraphWithTheDetailSlider) {
  auto client = StartDesignerSession();
  const std::string graph = RenderedGraph(*client);
  EXPECT_THAT(graph, testing::Not(HasSubstr("errorStrings")));
  for (const char* activity : {"Register", "Check", "Pay"}) EXPECT_THAT(graph, HasSubstr(std::string(R"("name":")") + activity));
  EXPECT_EQ(JsonRaw(graph, {"settings", "sliderType"}), "0");
  EndSession(*client);
}

TEST_F(WebLiveStdioDashboardGraph, TheServerSettingGivesTheActivityAndEdgeSliders) {
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "UseEdgeActivitySliders": true})";
  auto client = StartDesignerSession();
  const std::string graph = RenderedGraph(*client);
  EXPECT_EQ(JsonRaw(graph, {"settings", "sliderType"}), "1");
  EXPECT_THAT(JsonRaw(graph, {"settings"}), HasSubstr(R"("ActivitySliderSteps":)"));
  // The edge slider's task belongs to these sliders; the complexity slider's is refused.
  const ReplyFrame edge = client->Request(Line("setEdgePercentage", "&value=50"));
  CheckFrame(edge, "the edge slider", "application/json", "");
  EXPECT_THAT(edge.body, testing::Not(HasSubstr("error")));
  const ReplyFrame complexity = client->Request(Line("setComplexitySliderPercentage", "&value=50"));
  EXPECT_THAT(complexity.body, HasSubstr("ComplexitySliderPercentage should only be called when slider type is set to pgstDetail"));
  EndSession(*client);
}

// The edge and activity sliders store the client's value cut to an integer, beyond 100 too; a value
// at the end of the 32-bit range still mines.
TEST_F(WebLiveStdioDashboardGraph, TheFrequencySlidersStoreTheValueCutToAnInteger) {
  std::ofstream(Root / "databases" / "ServerSettings.json")
      << R"({"DefaultEnvironment": "_legacy", "UseEdgeActivitySliders": true})";
  auto client = StartDesignerSession();
  RenderedGraph(*client);
  const struct {
    const char* name;
    std::string task;
    std::string value;
    const char* key;
    const char* stored;
  } rows[] = {
      {"an edge share above 100", "setEdgePercentage", "150", "EdgeFreqPercentage", "150"},
      {"an edge share with a fraction", "setEdgePercentage", "37.9", "EdgeFreqPercentage", "37"},
      {"the largest activity share", "setActivityPercentage", "2147483647", "ActivityFreqPercentage", "2147483647"},
  };
  for (const auto& row : rows) {
    const ReplyFrame reply = client->Request(Line(row.task, "&value=" + row.value));
    CheckFrame(reply, row.name, "application/json", "");
    EXPECT_EQ(JsonRaw(reply.body, {"data", "graph", "settings", row.key}), row.stored) << row.name << ": " << reply.body.substr(0, 300);
  }
  EndSession(*client);
}

}  // namespace
}  // namespace lu_test
