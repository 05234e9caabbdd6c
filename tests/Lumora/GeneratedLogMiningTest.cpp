// A log written by "-generateprocessdata" mined through the product: an application over it answers
// its process graph through "-weblive stdio" with the directly-follows counts of the file, and a
// profile run of that application writes its result files.

#include "application/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "controls/UFilterListBox.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/FileText.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/dataserver/ProfileRows.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "processmining/items/UProcessGraphSettings.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace lu_test {
namespace {

using testing::HasSubstr;
using lu_test::ProfileFields;
using lu_test::ProfileRows;

// What the graph shows, by activity name: event counts, and transition counts by (from, to), with
// "start" and "end" for the graph's own start and end nodes.
struct TFlowCounts {
  std::map<std::string, int64_t> activities;
  std::map<std::pair<std::string, std::string>, int64_t> edges;
  int64_t cases = 0;
};

// The counts taken from the CSV alone: each case's events in the order of their time stamps, rows of
// equal time in file order.
TFlowCounts CountsOfLog(const std::string& text) {
  struct TEvent {
    std::string activity, time;
    size_t row;
  };
  std::map<std::string, std::vector<TEvent>> cases;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  for (size_t row = 0; std::getline(in, line); ++row) {
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ',');) fields.push_back(field);
    if (fields.size() != 4) {
      ADD_FAILURE() << "row " << row << ": " << line;
      continue;
    }
    cases[fields[0]].push_back({fields[1], fields[2], row});
  }
  TFlowCounts counts;
  counts.cases = static_cast<int64_t>(cases.size());
  for (auto& [id, events] : cases) {
    std::sort(events.begin(), events.end(),
              [](const TEvent& a, const TEvent& b) { return std::tie(a.time, a.row) < std::tie(b.time, b.row); });
    std::string previous = "start";
    for (const TEvent& event : events) {
      ++counts.activities[event.activity];
      ++counts.edges[{previous, event.activity}];
      previous = event.activity;
    }
    ++counts.edges[{previous, "end"}];
  }
  return counts;
}

class GeneratedLogMining : public WebLiveStdioDesigner {
 protected:
  // The generator's arguments after the file: events, activities, variants, half length.
  static constexpr const char* Events = "4000";

  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    LogPath = workspace / "events.csv";
    PipeClient generator((Root / "bin" / "Lumora").string(),
                         {"-generateprocessdata", LogPath.string(), Events, "9", "12", "4"},
                         (Root / "generator-stderr.txt").string());
    generator.CloseInput();
    const std::string printed = generator.ReadToEnd();
    ASSERT_EQ(generator.WaitForExit(), 0) << FileText(Root / "generator-stderr.txt");
    ASSERT_THAT(printed, HasSubstr("data records."));

    TTable* events = AddServerTextTable(application, EventTable, "Events", "events.csv",
                                        {{"CaseId", CaseColumn, idtString},
                                         {"Activity", ActivityColumn, idtString},
                                         {"Timestamp", TimeColumn, idtISODateTime},
                                         {"Random", RandomColumn, idtInteger}});
    auto& source = *static_cast<TTableDatasourceOld*>(events);
    source.TableScope = dsWorkspace;
    source.DataSource->TextSource->Delimiter = ',';

    TDashboard* board = AddOnlyDashboard(application.NavInfo(), "Flow", Board);
    auto graph = std::make_unique<TDashboardItemProcessGraph>(board, "Flow", dtCenterPane, EventTable);
    graph->FUID = Graph;
    TEventLogSettings& log = graph->Settings->EventLogSettings;
    log.CaseId = TTableItemRef{{CaseColumn, "CaseId"}};
    log.Activity = TTableItemRef{{ActivityColumn, "Activity"}};
    log.Timestamp = TTableItemRef{{TimeColumn, "Timestamp"}};
    board->AddDashboardItem(std::move(graph), TUID::TreeRootId());

    // What the profile run renders besides: a chart by activity and a multiple-choice filter on it.
    auto chart = std::make_unique<TDashboardItemView>(board, "Activities", dtCenterPane);
    chart->FUID = Chart;
    TView& view = *chart->FView;
    view.Settings.TableName.UID = EventTable;
    auto level = std::make_unique<TViewLevel>(&view);
    level->InternalAttribute = {{ActivityColumn, "Activity"}};
    level->GUIAttribute = level->InternalAttribute;
    view.InsertLevel(std::move(level), 1);
    board->AddDashboardItem(std::move(chart), TUID::TreeRootId());
    auto* filter = lu_test::AddControlOn<TFilterListBox>(
        *events, "Activity filter", events->FindAttributeByUID(ActivityColumn, loSearchCurrentTableOnly));
    board->FiltersRight.FiltersList.push_back({{filter->UID(), filter->Name()}});
  }

  std::string Line(const std::string& task, const std::string& more) const {
    return "&type=handleProcessGraphTask&dashboardItemId=" + Graph.ToString() + "&task=" + task + more + "&";
  }

  // The counts of the graph in a rerun reply.
  static TFlowCounts CountsOfGraph(const std::string& data) {
    rapidjson::Document document;
    document.Parse(data.c_str(), data.size());
    TFlowCounts counts;
    if (document.HasParseError() || !document.IsObject() || !document.HasMember("graph")) {
      ADD_FAILURE() << "no graph: " << data.substr(0, 400);
      return counts;
    }
    const rapidjson::Value& graph = document["graph"];
    const int start = graph["StartNodeInd"].GetInt();
    const int end = graph["EndNodeInd"].GetInt();
    std::map<int, std::string> names;
    for (const auto& node : graph["nodes"].GetArray()) {
      const int id = node["nodeid"].GetInt();
      names[id] = id == start ? "start" : id == end ? "end" : node["name"].GetString();
      if (id == start || id == end) continue;
      const rapidjson::Value& metrics = node["selected"];
      counts.activities[names[id]] = metrics["weight"].GetInt64();
      // Without start and end nodes on show, a node carries the cases that start and end in it.
      if (metrics.HasMember("startNum") && metrics["startNum"].GetInt64() > 0)
        counts.edges[{"start", names[id]}] = metrics["startNum"].GetInt64();
      if (metrics.HasMember("endNum") && metrics["endNum"].GetInt64() > 0)
        counts.edges[{names[id], "end"}] = metrics["endNum"].GetInt64();
    }
    for (const auto& edge : graph["edges"].GetArray())
      counts.edges[{names[edge["fromnode"].GetInt()], names[edge["tonode"].GetInt()]}] =
          edge["selected"]["weight"].GetInt64();
    counts.cases = graph["casenum"].GetInt64();
    return counts;
  }

  // The program's "-dataserver" profile run of the workspace's module "sales" into the folder; its exit
  // code, with what it wrote to standard error in "profile-stderr.txt".
  int Profile(const fs::path& folder) {
    lu_test::WriteWorkspaceBranch(Root.string() + "/", "alice/ws1", {{"apps.lup", "x"}});
    PipeClient run("/bin/sh",
                   {"-c", "HOME=\"$0\" exec \"$1\" -dataserver -workspace alice/ws1 '' -ccdb o=org app=sales "
                          "\"profilepath=$2\"",
                    Root.string(), (Root / "bin" / "Lumora").string(), folder.string()},
                   (Root / "profile-stderr.txt").string());
    run.CloseInput();
    run.ReadToEnd();
    return run.WaitForExit();
  }

  fs::path LogPath;
  const DudizezAzevoz::TUID EventTable{0xE7E, 1};
  const DudizezAzevoz::TUID CaseColumn{0xE7E, 0xA};
  const DudizezAzevoz::TUID ActivityColumn{0xE7E, 0xB};
  const DudizezAzevoz::TUID TimeColumn{0xE7E, 0xC};
  const DudizezAzevoz::TUID RandomColumn{0xE7E, 0xD};
  const DudizezAzevoz::TUID Board{0xE7E, 0x10};
  const DudizezAzevoz::TUID Graph{0xE7E, 0x11};
  const DudizezAzevoz::TUID Chart{0xE7E, 0x12};
};

// At full complexity with the frequency metric, every activity and every transition (the start and
// end ones included) carries the count an independent reading of the CSV gives.
TEST_F(GeneratedLogMining, TheProcessGraphShowsTheLogsDirectlyFollowsCounts) {
  const TFlowCounts expected = CountsOfLog(FileText(LogPath));
  ASSERT_GE(std::accumulate(expected.activities.begin(), expected.activities.end(), int64_t{0},
                            [](int64_t sum, const auto& entry) { return sum + entry.second; }),
            std::stoll(Events));
  auto client = StartDesignerSession();
  const ReplyFrame metric = client->Request(Line("setEdgeMetric", "&value=2"));
  CheckFrame(metric, "the frequency metric", "application/json", "");
  const ReplyFrame full = client->Request(Line("setComplexitySliderPercentage", "&value=100"));
  CheckFrame(full, "full complexity", "application/json", "");
  const TFlowCounts shown = CountsOfGraph(JsonRaw(full.body, {"data"}));
  EXPECT_EQ(shown.cases, expected.cases);
  EXPECT_EQ(shown.activities, expected.activities);
  EXPECT_EQ(shown.edges, expected.edges);
  EndSession(*client);
}

// The profile run over the generated log writes the four result files, the graph's render result and the
// chart's picture, and a table row counting every event of the log.
TEST_F(GeneratedLogMining, AProfileRunOfTheApplicationWritesItsResultFiles) {
  const fs::path folder = Root / "profile";
  ASSERT_EQ(Profile(folder), 0) << FileText(Root / "profile-stderr.txt");
  std::map<std::string, std::string> texts;
  fs::path images;
  for (const auto& entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_directory()) images = entry.path();
    for (const char* prefix : {"V1_TestsMain", "V1_TestsAttribute", "V1_TestsView", "V1_Timings"})
      if (name.starts_with(prefix)) texts[prefix] = FileText(entry.path());
  }
  ASSERT_EQ(texts.size(), 4u);
  ASSERT_FALSE(images.empty());
  // The graph's render result and the chart's picture, each named in its view row with its SHA-1.
  const std::string board = Board.ToString();
  const std::string graphText = FileText(images / (board + "_" + Graph.ToString() + ".txt"));
  const std::string picture = FileText(images / (board + "_" + Chart.ToString() + ".png"));
  EXPECT_EQ(picture.substr(1, 3), "PNG");
  std::map<std::string, std::vector<std::string>> views;
  for (const std::string& row : ProfileRows(texts["V1_TestsView"])) {
    const std::vector<std::string> fields = ProfileFields(row);
    ASSERT_EQ(fields.size(), 7u) << row;
    EXPECT_EQ(fields[6], board) << row;
    views[fields[3]] = fields;
  }
  ASSERT_EQ(views.size(), 2u) << texts["V1_TestsView"];
  EXPECT_EQ(views[Graph.ToString()][5], DudizezAzevoz::SHA1Hex(graphText));
  EXPECT_EQ(views[Chart.ToString()][4], "Activities");
  EXPECT_EQ(views[Chart.ToString()][5], DudizezAzevoz::SHA1Hex(picture));
  // The rendered graph holds every activity of the log with its event count (the graph reads the records
  // its filters leave, as the browser's graph requests do).
  EXPECT_EQ(CountsOfGraph(graphText).activities, CountsOfLog(FileText(LogPath)).activities) << graphText.substr(0, 800);

  // The table's row counts every event; its attributes follow it.
  const std::vector<std::string> rows = ProfileRows(FileText(LogPath));
  std::map<std::string, std::vector<std::string>> items;
  for (const std::string& row : ProfileRows(texts["V1_TestsAttribute"])) {
    const std::vector<std::string> fields = ProfileFields(row);
    ASSERT_EQ(fields.size(), 12u) << row;
    items[fields[1] + " " + fields[3]] = fields;
  }
  ASSERT_EQ(items.count("Table Events"), 1u) << texts["V1_TestsAttribute"];
  EXPECT_EQ(items["Table Events"][10], std::to_string(rows.size() - 1));
  EXPECT_EQ(items["Attribute Activity"][10], std::to_string(CountsOfLog(FileText(LogPath)).activities.size()));
  EXPECT_EQ(items["Attribute CaseId"][10], std::to_string(CountsOfLog(FileText(LogPath)).cases));
  EXPECT_EQ(ProfileFields(texts["V1_TestsMain"]).size(), 57u);
  EXPECT_THAT(FileText(Root / "profile-stderr.txt"), HasSubstr(">>>Rendering Processgraph"));
}

// The application with an attribute whose values are drawn anew on every computation.
class GeneratedLogMiningUnstable : public GeneratedLogMining {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    GeneratedLogMining::AddToApplication(application, workspace);
    TTable* events = application.MultiDataSet().GetTableByUID(EventTable);
    auto drawn = std::make_unique<TAttributeExpression>(events);
    drawn->SetUID(TUID(0xE7E, 0xE));
    drawn->SetName("Drawn");
    drawn->FDisplayName = "Drawn";
    drawn->SetExpression("random(1000000)");
    events->AddAttributeWithNode(std::move(drawn), true, true, TUID::TreeRootId(), 0);
  }
};

// Its output hash changes between two computations: the check's assertion ends the run, and no result
// file is written.
TEST_F(GeneratedLogMiningUnstable, AnAttributeWhoseOutputIsNotStableEndsTheProfileRun) {
  const fs::path folder = Root / "profile";
  EXPECT_NE(Profile(folder), 0);
  const std::string err = FileText(Root / "profile-stderr.txt");
  // Reported by the check itself, after the rendering and the scan, naming the item.
  const size_t check = err.find(">>>Extra check for 'outputhash changed' Assertion.");
  const size_t assertion = err.find("Assertion failed: initialOutputHash.empty() || initialOutputHash == OutputHash().");
  ASSERT_NE(check, std::string::npos) << err;
  ASSERT_NE(assertion, std::string::npos) << err;
  EXPECT_LT(check, assertion);
  EXPECT_THAT(err.substr(assertion), HasSubstr("Transitioning from partial -> fully initialized should yield the same "
                                               "output hash. (Events.Drawn(0000000000000E7E000000000000000E))"));
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left.size(), 1u) << err;
  for (const std::string& name : left) EXPECT_TRUE(name.starts_with("Images")) << name;
}

}  // namespace
}  // namespace lu_test
