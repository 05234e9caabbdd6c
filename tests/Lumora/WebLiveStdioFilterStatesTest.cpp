// Filter states through "Lumora -weblive stdio" with the application's data cache, which keeps every
// output the session computes: a state reached again answers what it answered the first time, and a
// state not seen before answers its own data, never an output stored for another state.

#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/ProcessGraphStdio.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "tables/UMultiDataSet.h"
#include "uid/UUID.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lu_test::program;

// The process graph's three cases (x Register, Check, Pay at 1, 2, 3.5; y Register, Pay at 2, 4; z
// Register, Check, Pay at 1, 2, 3) with a list box of the cases that filters a bar chart of the
// activities and the graph, and a list box of the times that shows which times the cases leave.
class WebLiveStdioFilterStates : public WebLiveStdioProcessGraph {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    WebLiveStdioProcessGraph::AddToApplication(application, workspace);
    TTable* data = application.MultiDataSet().GetTableByUID(DataTable);
    // The cases keep their places in the list, so that the positions a selection sends stay the same.
    AddControl<TFilterListBox>(data, Cases, "Cases", "Cases", TTableItemRef{{AttributeA, "A"}},
                               [](TFilterListBox& box) { box.FShowSelectedonTop = false; });
    AddControl<TFilterListBox>(data, Times, "Times", "Times", TTableItemRef{{AttributeD, "D"}},
                               [](TFilterListBox& box) { box.FShowSelectedonTop = false; });
    TNavInfo& navigation = application.NavInfo();
    TDashboard* board = nullptr;
    for (const auto& dashboard : navigation.FDashboards)
      if (dashboard->FindDashboardItem(Graph) != nullptr) board = dashboard.get();
    ASSERT_NE(board, nullptr);
    board->FiltersRight.FiltersList.push_back({{Cases, "Cases"}});
    board->FiltersRight.FiltersList.push_back({{Times, "Times"}});
    auto chart = std::make_unique<TDashboardItemNativeChart>(board, "Chart", dtCenterPane, DataTable);
    chart->FUID = ChartId;
    chart->Settings.ChartSettings().XAxisAttribute = {AttributeB, "B"};
    chart->Settings.ActiveFiltersList = {{Cases, "Cases"}, {Times, "Times"}};
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
    auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(navigation.FindDashboardItem(Graph));
    ASSERT_NE(graph, nullptr);
    graph->Settings->ActiveFiltersList = {{Cases, "Cases"}, {Times, "Times"}};
  }

  // The chart's bars as "label size", in the chart's order.
  static std::string Bars(const std::string& body) {
    rapidjson::Document document;
    const rapidjson::Value* rows = nullptr;
    if (const char* failure = JsonAt(document, body, {"data", "rows"}, rows)) return failure;
    std::string text;
    for (const auto& row : rows->GetArray())
      text += std::string(text.empty() ? "" : ", ") + row[0]["label"].GetString() + " " + row[1]["size"].GetString();
    return text;
  }
  // The values of the list box "Times" that the other filters leave, in its order.
  static std::string AvailableTimes(const std::string& body, const std::string& times) {
    rapidjson::Document document;
    const rapidjson::Value* right = nullptr;
    if (const char* failure = JsonAt(document, body, {"data", "right"}, right)) return failure;
    std::string text;
    for (const auto& box : right->GetArray()) {
      if (box["itemid"].GetString() != times) continue;
      for (rapidjson::SizeType i = 0; i < box["values"].Size(); ++i)
        if (box["valuesfilteredbyothers"][i].GetInt() == 1)
          text += std::string(text.empty() ? "" : " ") + box["values"][i].GetString();
    }
    return text;
  }
  // The drawn graph's cases and its activities with their cases.
  static std::string GraphSummary(const std::string& drawn) {
    rapidjson::Document document;
    const rapidjson::Value* graph = nullptr;
    if (const char* failure = JsonAt(document, drawn, {"graph"}, graph)) return failure;
    if (!graph->HasMember("casenum") || !graph->HasMember("nodes")) return "<no graph>";
    std::string text = std::to_string((*graph)["casenum"].GetInt()) + " cases:";
    for (const auto& node : (*graph)["nodes"].GetArray())
      text += std::string(" ") + node["name"].GetString() + " " + std::to_string(node["caseFreq"].GetInt());
    return text;
  }

  // The drawn graph without what tells the browser how to animate from the graph it drew before.
  static std::string GraphOfItsState(const std::string& drawn) {
    rapidjson::Document document;
    document.Parse(drawn.c_str(), drawn.size());
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("graph")) return "<no graph>";
    rapidjson::Value& graph = document["graph"];
    graph.RemoveMember("removedNodes");
    graph.RemoveMember("removedEdges");
    for (const char* list : {"nodes", "edges"})
      if (graph.HasMember(list))
        for (rapidjson::Value& element : graph[list].GetArray())
          for (const char* transition : {"isNewNode", "isNewEdge", "animMappedIndex"}) element.RemoveMember(transition);
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    return buffer.GetString();
  }
  // Whether the texts are the same JSON; the members of an object may come in any order.
  static bool SameJson(const std::string& one, const std::string& other) {
    rapidjson::Document first;
    rapidjson::Document second;
    first.Parse(one.c_str(), one.size());
    second.Parse(other.c_str(), other.size());
    return !first.HasParseError() && !second.HasParseError() && first == second;
  }

  const DudizezAzevoz::TUID Cases{0xDA7A, 0x41};
  const DudizezAzevoz::TUID Times{0xDA7A, 0x42};
  const DudizezAzevoz::TUID ChartId{0xDA7A, 0xC4};
};

// The list box of the cases set to x, y, x again and x and z, each followed by what the client reads
// then: the dashboard (the chart and the graph), the filter panes and the chart's rows. The second x
// answers the same JSON as the first (a cell read back from the data cache may list its members in
// another order), the graph apart from its animation from the graph drawn before; y and x and z
// answer their own data.
TEST_F(WebLiveStdioFilterStates, AStateReachedAgainAnswersAsBeforeAndANewStateAnswersItsOwnData) {
  const struct {
    const char* name;
    // The positions of the selected cases in the list.
    const char* positions;
    const char* selected;
    const char* times;
    const char* bars;
    const char* graph;
  } states[] = {
      {"x", "0", "[1,0,0]", "1 2 3.5", "Check 1, Pay 1, Register 1", "1 cases: Check 1 Pay 1 Register 1"},
      {"y", "1", "[0,1,0]", "2 4", "Pay 1, Register 1", "1 cases: Pay 1 Register 1"},
      {"x again", "0", "[1,0,0]", "1 2 3.5", "Check 1, Pay 1, Register 1", "1 cases: Check 1 Pay 1 Register 1"},
      {"x and z", "0,2", "[1,0,1]", "1 2 3 3.5", "Check 2, Pay 2, Register 2", "2 cases: Check 2 Pay 2 Register 2"},
  };
  auto client = StartDesignerSession();
  const std::string board = "&type=changeDashboard&dashboard=Board&";
  const std::string chart = ChartId.ToString();
  const std::string graph = Graph.ToString();
  // Every case at first: the render before each state is of another state.
  AskJson(*client, "the board", board);
  // Per state: the drawn chart, the drawn graph, the filter panes and the chart's rows.
  std::vector<std::array<std::string, 4>> answers;
  for (const auto& state : states) {
    const ReplyFrame filtered = AskJson(
        *client, state.name, "&type=dofilter&dofilter=" + Cases.ToString() + "&value=x," + state.positions + "&");
    EXPECT_EQ(JsonRaw(filtered.body, {"data", "filter", "selected"}), state.selected) << state.name;
    const ReplyFrame drawn = AskJson(*client, state.name, board);
    const ReplyFrame panes = AskJson(*client, state.name, "&type=GetFilterInfo&dashboardItemId=" + chart + "&");
    const ReplyFrame rows =
        AskJson(*client, state.name,
                "&type=handleNativeChartViewerTask&dashboardItemId=" + chart + "&task=getData&start=0&count=10&");
    const std::string drawnGraph = JsonRaw(drawn.body, {"renderinfo", graph.c_str()});
    EXPECT_EQ(AvailableTimes(panes.body, Times.ToString()), state.times) << state.name;
    EXPECT_EQ(Bars(rows.body), state.bars) << state.name;
    EXPECT_EQ(GraphSummary(drawnGraph), state.graph) << state.name;
    answers.push_back(
        {JsonRaw(drawn.body, {"renderinfo", chart.c_str()}), GraphOfItsState(drawnGraph), panes.body, rows.body});
  }
  const auto same = [&](size_t one, size_t other) {
    for (size_t part = 0; part < answers[one].size(); ++part)
      if (!SameJson(answers[one][part], answers[other][part])) return false;
    return true;
  };
  for (size_t part = 0; part < answers[0].size(); ++part)
    EXPECT_TRUE(SameJson(answers[2][part], answers[0][part])) << answers[2][part] << "\n" << answers[0][part];
  EXPECT_FALSE(same(1, 0));
  EXPECT_FALSE(same(3, 0));
  EXPECT_FALSE(same(3, 1));
  EndSession(*client);
}

// The chart's bar of one activity selected (the chart becomes the active item), each followed by the
// dashboard: the graph drawn then mines the events that this selection leaves, not those of the
// selection before it.
TEST_F(WebLiveStdioFilterStates, AChartSelectionFiltersTheGraphOfTheNextRender) {
  const struct {
    const char* name;
    // The activity's value index in B.
    const char* index;
    const char* graph;
  } selections[] = {
      {"Check", "0", "2 cases: Check 2"},
      {"Pay", "1", "3 cases: Pay 3"},
      {"Check again", "0", "2 cases: Check 2"},
      {"Register", "2", "3 cases: Register 3"},
  };
  auto client = StartDesignerSession();
  const std::string board = "&type=changeDashboard&dashboard=Board&";
  const std::string graph = Graph.ToString();
  AskJson(*client, "the board", board);
  for (const auto& selection : selections) {
    const ReplyFrame selected = AskJson(*client, selection.name,
                                        "&type=handleNativeChartViewerTask&dashboardItemId=" + ChartId.ToString() +
                                            "&task=select&uid=" + AttributeB.ToString() + "&valueIndices=" +
                                            Escaped("[\"" + std::string(selection.index) + "\"]") + "&");
    EXPECT_FALSE(JsonText(selected.body, {"data", "selectionfilterid"}).empty()) << selection.name;
    const ReplyFrame drawn = AskJson(*client, selection.name, board);
    EXPECT_EQ(GraphSummary(JsonRaw(drawn.body, {"renderinfo", graph.c_str()})), selection.graph) << selection.name;
  }
  EndSession(*client);
}

}  // namespace
