// The project profile run: its modes, its steps over the dashboards and its result rows.

#include "dataserver/UProjectProfile.h"

#include "application/document/UApplication.h"
#include "controls/UFilterListBox.h"
#include "controls/UFilterRange.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNativeChartSettings.h"
#include "dashboards/UNavInfo.h"
#include "dataserver/UProfileResultFiles.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/FileText.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/dataserver/ProfileRows.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "fixtures/tables/TableTesting.h"
#include "rendering/URenderView.h"
#include "service/UProfileTiming.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UTimings.h"
#include "text/UStringRoutines.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

namespace fs = std::filesystem;

class ProjectProfileMode : public lu_test::ConfigRootTest {};

// Outside a workspace the run fails at the summary's data-set field, after its folder and images
// folder are made, and writes no result file. An instance made from a data set passes that field and
// is refused before anything is made.
TEST_F(ProjectProfileMode, OutsideAWorkspaceTheRunWritesNoResult) {
  // The environment cases capture this tag by reference, so it must be declared before the table
  // and outlive the loop that calls their lambdas.
  const std::string tag = Release("prod", {{"resources/x.txt", "x"}});
  const struct {
    const char* name;
    std::string settings;
    std::function<void(TCore&)> select;
    std::string error;
    bool foldersMade;
  } cases[] = {
      {"Legacy", R"({"DefaultEnvironment": "_legacy"})", [](TCore& core) { core.SetWorkspace("_none", "", ""); },
       "Dataset only valid when using workspace.", true},
      {"Environment", lu_test::SettingsWithEnvironments({"prod"}),
       [&](TCore& core) { core.SetEnvironment("prod", tag); }, "Dataset only valid when using workspace.", true},
      {"InstanceFromADataset", lu_test::SettingsWithEnvironments({"prod"}),
       [&](TCore& core) {
         core.SetEnvironment("prod", tag);
         core.DataPathMode = dpmCreateInstanceFromDataset;
         core.SetDataset("ds1");
       },
       "A profile run needs a workspace; an instance made from a data set has none.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one root. Without the removal the third case would find the Imagesrun folder
    // of the second, and its foldersMade check, which expects false, would fail.
    fs::remove_all(Root() + "profile/");
    lu_test::TCoreOnRoot core(Root(), atDataServer, c.settings);
    c.select(*core);
    TApplication application(core.get());
    application.FileName = Root() + "app.lup";
    lu_test::WriteText(application.FileName, "BPLN");
    TProjectProfileRun run;
    run.Folder = Root() + "profile/";
    run.RunId = "run";
    std::vector<std::string> lines;
    EXPECT_EQ(lu_test::ErrorText([&] { RunProjectProfile(application, run, lines); }), c.error);
    EXPECT_EQ(fs::is_directory(run.Folder + "Imagesrun"), c.foldersMade);
    // A case refused early leaves no profile folder, and directory_iterator throws on a missing
    // path, so the search for V1_ files needs this guard.
    if (fs::exists(run.Folder)) {
      for (const auto& entry : fs::directory_iterator(run.Folder))
        EXPECT_FALSE(entry.path().filename().string().starts_with("V1_")) << entry.path();
    }
  }
}

// Records the render calls of the run, then makes them.
class TRecordingSteps : public TProjectProfileSteps {
 public:
  // The active dashboard's name is noted before the base class renders, so a render that throws
  // still shows up as the last step. Calling the base keeps the run real: the pictures and rows
  // the tests read come from it.
  void RenderDashboardJson(TApplication& application, THTMLwrite& writer) override {
    Steps.push_back("render " + application.NavInfo().FDashboards.ActiveDashboard->DisplayName);
    TProjectProfileSteps::RenderDashboardJson(application, writer);
  }
  void ScrollRender(TRenderView& view, int32_t width, int32_t height) override {
    Steps.push_back("scroll " + view.DashboardItem->Name + " " + std::to_string(width) + "x" + std::to_string(height));
    TProjectProfileSteps::ScrollRender(view, width, height);
  }
  void SelectFilterTexts(TTableItemControl& filter, const std::vector<std::string>& texts) override {
    std::string joined;
    for (const std::string& text : texts) joined += (joined.empty() ? "" : ",") + text;
    Steps.push_back("select " + joined);
    TProjectProfileSteps::SelectFilterTexts(filter, texts);
  }
  std::vector<std::string> Steps;
};

// FilterKindName uses these values as indexes into its name table, so both lists have to keep the
// same order.
enum TFilterKind { fkNone, fkRange, fkListBox, fkStandInForAListBox };

// An item that stands for a control of another table, as a join table's item does.
struct TStandIn : lu_test::TTestItem {
  TTableItem* StandsFor;
  TStandIn(std::string name, TTableItem* standsFor) : TTestItem(std::move(name), TUID::CreateUnique()), StandsFor(standsFor) {}
  // Answers the same control for every table and option, so the run has to resolve a listed item
  // before it can tell that it offers values.
  TTableItem* ResolveForTable(TBaseOptions, const TTable*) override { return StandsFor; }
};

// The tests call RenderProfiledDashboards directly instead of RunProjectProfile, so SetUp prepares
// a temporary folder, the run's id and the images folder itself. Run.Folder ends in a slash
// because file names are appended to it as plain text.
class ProjectProfileRendering : public lu_test::WebItemsFixture, public testing::WithParamInterface<TFilterKind> {
 protected:
  void SetUp() override {
    WebItemsFixture::SetUp();
    ASSERT_TRUE(Folder.isValid());
    Run.Folder = Folder.path().toStdString() + "/";
    Run.RunId = "run";
    fs::create_directories(Run.Folder + "Imagesrun");
  }
  void TearDown() override {
    // Timings and events are reached through free functions, not held by the fixture, so they are
    // stopped and emptied here; what one test leaves would otherwise reach the next.
    Timings().Stop({}, nullptr, false);
    Timings().Lines.clear();
    ProfileTimingEvents().clear();
    WebItemsFixture::TearDown();
  }
  QTemporaryDir Folder;
  TProjectProfileRun Run;
};

// Per visible dashboard two renders, the scroll render of each web view at 1000 by 1000, and the
// filter step only on a multiple-choice filter that offers values; one view row and picture per view.
TEST_P(ProjectProfileRendering, StepsFollowTheDashboardsAndTheirFilters) {
  const TFilterKind filter = GetParam();
  AddView("Chart", {"TYP"});
  // Hidden adds nothing to the expected steps: its visibility text is the constant false, so
  // rendering it would show as "render Hidden" and fail the comparison.
  TDashboard* hidden = App.NavInfo().AddDashboard("Hidden", "", TUID::TreeRootId(), TUID());
  hidden->VisibilityExpression.SetText("false");
  std::vector<std::string> expected = {"render D1", "render D1", "scroll Chart 1000x1000"};
  if (filter == fkRange) {
    auto* range = lu_test::AddControlOn<TFilterRange>(*T1, "Range", Column("INT"));
    Board->FiltersRight.FiltersList.push_back({{range->UID(), range->Name()}});
  } else if (filter == fkListBox || filter == fkStandInForAListBox) {
    auto* types = lu_test::AddControlOn<TFilterListBox>(*T1, "Types", Column("TYP"));
    // With "num" selected at the start, the run picks the other value "char" and renders, then
    // selects "num" again and renders, which leaves the filter as it began.
    types->SetSelectedValues({"num"}, StandardFormatSettings);
    TTableItem* listed = types;
    if (filter == fkStandInForAListBox) {
      listed = T1->AddAttribute(std::make_unique<TStandIn>("Shown", types), false, false);
      App.MultiDataSet().AddToAttributeUIDCache(listed);
    }
    Board->FiltersRight.FiltersList.push_back({{listed->UID(), listed->Name()}});
    expected.insert(expected.end(), {"select char", "render D1", "select num", "render D1"});
  }
  TRecordingSteps steps;
  {
    // The second argument becomes the end of the file name, as in V1_TestsView20261231 000000.txt.
    // The rows are read only after Commit and after this object is gone.
    TProfileResultFiles files(Run.Folder, "20261231 000000");
    RenderProfiledDashboards(App, Run, files, steps);
    files.Commit();
  }
  EXPECT_EQ(steps.Steps, expected);
  const std::string rows = lu_test::ReadText(Run.Folder + "V1_TestsView20261231 000000.txt");
  // The picture and the row name the view by its own UID, which is not the item's.
  const std::string item = Board->GetDashboardItems().front()->UID().ToString();
  const std::string view = Board->GetViewItems().front()->UID().ToString();
  ASSERT_NE(view, item);
  const std::string picture = Run.Folder + "Imagesrun/" + Board->UID().ToString() + "_" + view + ".png";
  ASSERT_TRUE(fs::is_regular_file(picture));
  EXPECT_FALSE(fs::exists(Run.Folder + "Imagesrun/" + Board->UID().ToString() + "_" + item + ".png"));
  // The second field is taken from the row itself, as its value is not fixed here: "run;" fills
  // positions 0 to 3, so a row "run;abc;D1" finds the next semicolon at 7 and copies 7 - 4 = 3
  // characters. Comparing the full text also proves that there is one row only.
  EXPECT_EQ(rows, "run;" + rows.substr(4, rows.find(';', 4) - 4) + ";D1;" + view + ";Chart;" +
                      SHA1Hex(lu_test::ReadText(picture)) + ";" + Board->UID().ToString() + "\n");
}

std::string FilterKindName(const testing::TestParamInfo<TFilterKind>& param) {
  // Indexed by the enum value. GoogleTest accepts only letters, digits and underscores in these
  // names, and they must differ from each other.
  const char* const names[] = {"NoFilter", "RangeFilter", "ListBoxWithASelection", "AnItemStandingForAListBox"};
  return names[param.param];
}

INSTANTIATE_TEST_SUITE_P(Filters, ProjectProfileRendering, testing::Values(fkNone, fkRange, fkListBox, fkStandInForAListBox),
                         FilterKindName);

// Takes over the folders and cleanup of the parameterised fixture but runs with TEST_F. No
// parameter exists here, so neither these tests nor the shared SetUp may call GetParam.
class ProjectProfileNativeChart : public ProjectProfileRendering {};

// A native chart is not scrolled; it writes its render information and first data rows as indented
// JSON, and its view row carries the SHA-1 of the unindented text.
TEST_F(ProjectProfileNativeChart, WritesItsRenderInformationAndDataRows) {
  auto* chart = AddItem(std::make_unique<TDashboardItemNativeChart>(Board, "Bars", dtCenterPane, T1->UID()));
  chart->Settings.SetChartSettings(std::make_unique<TBarChartSettings>());
  chart->Settings.ChartSettings().XAxisAttribute = {Column("TYP")->UID(), "TYP"};
  TRecordingSteps steps;
  {
    TProfileResultFiles files(Run.Folder, "20261231 000000");
    RenderProfiledDashboards(App, Run, files, steps);
    files.Commit();
  }
  EXPECT_EQ(steps.Steps, (std::vector<std::string>{"render D1", "render D1"}));
  const std::string text =
      lu_test::ReadText(Run.Folder + "Imagesrun/" + Board->UID().ToString() + "_" + chart->UID().ToString() + ".txt");
  EXPECT_THAT(text, testing::StartsWith("{\n    \"renderinfo\": {"));
  EXPECT_THAT(text, testing::HasSubstr("\"datarows\": "));
  EXPECT_THAT(text, testing::HasSubstr("\"char\"")) << text;
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("\"errors\""))) << text;
  const std::string rows = lu_test::ReadText(Run.Folder + "V1_TestsView20261231 000000.txt");
  // Drops the final line break before splitting. On an empty file size() - 1 wraps to the largest
  // value and substr still gives an empty text, so the count check below reports it.
  const std::vector<std::string> fields = lu_test::ProfileFields(rows.substr(0, rows.size() - 1));
  ASSERT_EQ(fields.size(), 7u) << rows;
  EXPECT_EQ(fields[3], chart->UID().ToString());
  EXPECT_EQ(fields[4], "Bars");
  EXPECT_EQ(fields[5].size(), 40u);
  EXPECT_NE(fields[5], SHA1Hex(text));
}

// A process graph writes its render result as JSON; its view row names it by its identifier, quoted.
TEST_F(ProjectProfileNativeChart, AProcessGraphWritesItsRenderResult) {
  auto* graph = AddItem(std::make_unique<TDashboardItemProcessGraph>(Board, "Flow", dtCenterPane, T1->UID()));
  // The apostrophe tests the quoting: the row encloses the identifier in single quotes and doubles
  // the one inside, giving 'Flow''s graph', while the native chart's name stands unquoted.
  graph->ID = "Flow's graph";
  TRecordingSteps steps;
  {
    TProfileResultFiles files(Run.Folder, "20261231 000000");
    RenderProfiledDashboards(App, Run, files, steps);
    files.Commit();
  }
  const std::string text =
      lu_test::ReadText(Run.Folder + "Imagesrun/" + Board->UID().ToString() + "_" + graph->UID().ToString() + ".txt");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), '{');
  const std::string rows = lu_test::ReadText(Run.Folder + "V1_TestsView20261231 000000.txt");
  // Unlike the native chart, the hash here is that of the file's text as written.
  EXPECT_THAT(rows, testing::HasSubstr(";" + graph->UID().ToString() + ";'Flow''s graph';" + SHA1Hex(text) + ";" +
                                       Board->UID().ToString() + "\n"));
}

}  // namespace
}  // namespace DudizezAzevoz
