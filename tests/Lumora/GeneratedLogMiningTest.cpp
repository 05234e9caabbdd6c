// A log written by "-generateprocessdata" mined through the product: an application over it answers
// its process graph through "-weblive stdio" with the directly-follows counts of the file, and a
// profile run of that application writes its result files.

#include "application/document/UApplication.h"
#include "attributes/UAttributeExpression.h"
#include "fixtures/common/FileText.h"
#include "fixtures/core/ReleaseRepository.h"
#include "fixtures/dataserver/ProfileRows.h"
#include "fixtures/processmining/GeneratedLogApplication.h"
#include "fixtures/program/PipeClient.h"
#include "fixtures/program/WebLiveStdioFixture.h"
#include "tables/UTable.h"
#include "text/UStringRoutines.h"
#include "uid/UUID.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <numeric>
#include <string>
#include <vector>

namespace lu_test {
namespace {

using testing::HasSubstr;
namespace ids = generated_log;

class GeneratedLogMining : public WebLiveStdioDesigner {
 protected:
  static constexpr const char* Events = "4000";

  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    LogPath = workspace / "events.csv";
    // Events, activities, variants and half length.
    PipeClient generator((Root / "bin" / "Lumora").string(),
                         {"-generateprocessdata", LogPath.string(), Events, "9", "12", "4"},
                         (Root / "generator-stderr.txt").string());
    generator.CloseInput();
    const std::string printed = generator.ReadToEnd();
    ASSERT_EQ(generator.WaitForExit(), 0) << FileText(Root / "generator-stderr.txt");
    ASSERT_THAT(printed, HasSubstr("data records."));
    AddGeneratedLogApplication(application, "events.csv");
  }

  std::string Line(const std::string& task, const std::string& more) const {
    return "&type=handleProcessGraphTask&dashboardItemId=" + ids::Graph.ToString() + "&task=" + task + more + "&";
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
};

// At full complexity with the frequency metric, every activity and every transition (the start and
// end ones included) carries the count an independent reading of the CSV gives.
TEST_F(GeneratedLogMining, TheProcessGraphShowsTheLogsDirectlyFollowsCounts) {
  const TFlowCounts expected = FlowCountsOfLog(FileText(LogPath));
  ASSERT_GE(std::accumulate(expected.activities.begin(), expected.activities.end(), int64_t{0},
                            [](int64_t sum, const auto& entry) { return sum + entry.second; }),
            std::stoll(Events));
  auto client = StartDesignerSession();
  const ReplyFrame metric = client->Request(Line("setEdgeMetric", "&value=2"));
  CheckFrame(metric, "the frequency metric", "application/json", "");
  const ReplyFrame full = client->Request(Line("setComplexitySliderPercentage", "&value=100"));
  CheckFrame(full, "full complexity", "application/json", "");
  const TFlowCounts shown = FlowCountsOfGraph(JsonRaw(full.body, {"data"}));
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
  const std::string board = ids::Board.ToString();
  const std::string graphText = FileText(images / (board + "_" + ids::Graph.ToString() + ".txt"));
  std::map<std::string, std::vector<std::string>> views;
  for (const std::string& row : ProfileRows(texts["V1_TestsView"])) {
    const std::vector<std::string> fields = ProfileFields(row);
    ASSERT_EQ(fields.size(), 7u) << row;
    if (fields[6] == board) views[fields[3]] = fields;
  }
  ASSERT_EQ(views.size(), 2u) << texts["V1_TestsView"];
  EXPECT_EQ(views[ids::Graph.ToString()][5], DudizezAzevoz::SHA1Hex(graphText));
  // The chart's row and picture carry the UID of the chart's view, not the dashboard item's.
  EXPECT_EQ(views.count(ids::Chart.ToString()), 0u) << texts["V1_TestsView"];
  views.erase(ids::Graph.ToString());
  ASSERT_EQ(views.size(), 1u);
  const std::vector<std::string> chart = views.begin()->second;
  const std::string picture = FileText(images / (board + "_" + chart[3] + ".png"));
  ASSERT_GE(picture.size(), 4u);
  EXPECT_EQ(picture.substr(1, 3), "PNG");
  EXPECT_EQ(chart[4], "Activities");
  EXPECT_EQ(chart[5], DudizezAzevoz::SHA1Hex(picture));
  // The rendered graph holds every activity of the log with its event count (the graph reads the records
  // its filters leave, as the browser's graph requests do).
  const TFlowCounts log = FlowCountsOfLog(FileText(LogPath));
  EXPECT_EQ(FlowCountsOfGraph(graphText).activities, log.activities) << graphText.substr(0, 800);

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
  EXPECT_EQ(items["Attribute Activity"][10], std::to_string(log.activities.size()));
  EXPECT_EQ(items["Attribute CaseId"][10], std::to_string(log.cases));
  EXPECT_EQ(ProfileFields(texts["V1_TestsMain"]).size(), 57u);
  EXPECT_THAT(FileText(Root / "profile-stderr.txt"), HasSubstr(">>>Rendering Dashboard: Flow"));
}

// The application with an attribute whose values are drawn anew on every computation.
class GeneratedLogMiningUnstable : public GeneratedLogMining {
 protected:
  void AddToApplication(DudizezAzevoz::TApplication& application, const fs::path& workspace) override {
    using namespace DudizezAzevoz;
    GeneratedLogMining::AddToApplication(application, workspace);
    TTable* events = application.MultiDataSet().GetTableByUID(ids::Table);
    auto drawn = std::make_unique<TAttributeExpression>(events);
    drawn->SetUID(TUID(0xE7E, 0xE));
    drawn->SetName("Drawn");
    drawn->FDisplayName = "Drawn";
    drawn->SetExpression("random(1000000)");
    events->AddAttributeWithNode(std::move(drawn), true, true, TUID::TreeRootId(), 0);
  }
};

// Its values are drawn anew on every computation, so the data cache keeps none of them: the output-hash
// check computes it afresh, finds nothing to report, and the run writes its result files.
TEST_F(GeneratedLogMiningUnstable, AnAttributeWhoseOutputIsNotStableIsNotReusedByTheProfileRun) {
  const fs::path folder = Root / "profile";
  EXPECT_EQ(Profile(folder), 0);
  const std::string err = FileText(Root / "profile-stderr.txt");
  EXPECT_THAT(err, HasSubstr(">>>Extra check for 'outputhash changed' Assertion.")) << err;
  EXPECT_THAT(err, testing::Not(HasSubstr("Assertion failed"))) << err;
  std::vector<std::string> written;
  for (const auto& entry : fs::directory_iterator(folder))
    for (const char* prefix : {"V1_TestsMain", "V1_TestsAttribute", "V1_TestsView", "V1_Timings"})
      if (entry.path().filename().string().starts_with(prefix)) written.push_back(prefix);
  EXPECT_EQ(written.size(), 4u) << err;
}

}  // namespace
}  // namespace lu_test
