// The dashboard timing pass: which dashboards it renders and in which order, the pictures of their web
// views, and the profile that stopping the timings writes, read back from its file.

#include "application/document/UProfileDashboards.h"

#include "dashboards/UDashboard.h"
#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemView.h"
#include "dashboards/UNavInfo.h"
#include "fixtures/common/FileText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/rendering/WebItemsTesting.h"
#include "lu/assert_cast.h"
#include "rendering/UHTMLwrite.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderViewWeb.h"
#include "service/UProfileTiming.h"
#include "service/UTimings.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"

#include <QTemporaryDir>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::ElementsAre;
using testing::IsEmpty;

// The cells of one line of the profile: each in single quotes with a quote inside doubled, the header's
// names bare; every cell is followed by ",".
std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string cell;
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted && c == '\'' && i + 1 < line.size() && line[i + 1] == '\'') {
      cell += c;
      ++i;
    } else if (c == '\'') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.push_back(cell);
      cell.clear();
    } else {
      cell += c;
    }
  }
  if (!cell.empty()) cells.push_back(cell);
  return cells;
}

// The records of a profile, each a map from the header's names to its cells.
std::vector<std::map<std::string, std::string>> Records(const std::string& csv) {
  std::vector<std::map<std::string, std::string>> records;
  std::vector<std::string> names;
  size_t at = 0;
  while (at < csv.size()) {
    const size_t end = csv.find('\n', at);
    const std::vector<std::string> cells = Cells(csv.substr(at, end - at));
    at = end == std::string::npos ? csv.size() : end + 1;
    if (names.empty()) {
      names = cells;
      continue;
    }
    std::map<std::string, std::string>& record = records.emplace_back();
    for (size_t i = 0; i < cells.size() && i < names.size(); ++i) record[names[i]] = cells[i];
  }
  return records;
}

class ProfileDashboardsTest : public lu_test::WebItemsFixture {
 protected:
  void SetUp() override {
    WebItemsFixture::SetUp();
    ASSERT_TRUE(Folder.isValid());
    Session.ServerDataPath = Folder.path().toStdString() + "/serverdata/";
    ResetTimings();
    Names[Board->UID().ToString()] = "D1";
  }
  void TearDown() override {
    ResetTimings();
    WebItemsFixture::TearDown();
  }
  // The timing state is the process's: each test starts and leaves it off and empty.
  static void ResetTimings() {
    Timings().Stop({}, nullptr, false);
    Timings().Lines.clear();
    Timings().ItemStack.clear();
    ProfileTimingEvents().clear();
  }

  TDashboard* AddBoard(const std::string& name, const std::string& visibility = "") {
    TDashboard* board = App.NavInfo().AddDashboard(name, "", TUID::TreeRootId(), TUID());
    board->VisibilityExpression.SetText(visibility);
    Names[board->UID().ToString()] = name;
    return board;
  }
  // A chart over T1 by TYP on the dashboard.
  TDashboardItemView* AddViewOn(TDashboard* board, const std::string& name) {
    // The fixture adds its charts to Board.
    std::swap(Board, board);
    TDashboardItemView* view = AddView(name, {"TYP"});
    std::swap(Board, board);
    Names[view->UID().ToString()] = name;
    return view;
  }
  TRenderViewWeb& WebOf(TDashboardItemView* item) {
    TModelRoles context = &App;
    return *lu::assert_cast<TRenderViewWeb>(CreateRenderDashboardItem(context.Reader, item));
  }

  std::filesystem::path ProfilePath() const { return Session.ServerDataPath + "profiledata/_profile.csv"; }
  // What the profile holds under its total time, in order: "render <dashboard>" for each render of a
  // dashboard, "render <item>" for a web view drawn inside one, "picture <item>" for a picture of one.
  std::vector<std::string> Steps() const {
    const auto records = Records(lu_test::ReadText(ProfilePath()));
    std::map<std::string, std::string> activityOf;
    for (const auto& record : records) activityOf[record.at("TimingId")] = record.at("MainActivity");
    std::vector<std::string> steps;
    for (const auto& record : records) {
      const std::string name = Names.contains(record.at("UID")) ? Names.at(record.at("UID")) : record.at("UID");
      const std::string& activity = record.at("MainActivity");
      if (activity == "Render dashboard" && record.at("SubActivity") == "Determine color filters")
        steps.push_back("render " + name);
      if (activity == "Render dashboard item" && record.at("SubActivity") == "Start")
        steps.push_back((activityOf[record.at("ParentTimingId")] == "Total time" ? "picture " : "render ") + name);
    }
    return steps;
  }

  QTemporaryDir Folder;
  TProfilerSession Session;
  // Names of the dashboards and items by UID text, for the steps.
  std::map<std::string, std::string> Names;
  lu_test::SeededUIDs Seeded;
};

// Each visible dashboard is rendered once to warm it (its web views render, still unsized), then again
// with its views at 1000 by 1000 and drawn as pictures; a hidden one is left out, and the profile is
// written once at the end.
TEST_F(ProfileDashboardsTest, VisibleDashboardsAreRenderedTwiceAndTheirWebViewsDrawnInOrder) {
  TDashboardItemView* first = AddViewOn(Board, "V1");
  TDashboardItemView* second = AddViewOn(Board, "V2");
  TDashboardItemView* hiddenView = AddViewOn(AddBoard("Hidden", "false"), "VH");
  TDashboardItemView* third = AddViewOn(AddBoard("D3"), "V3");

  ProfileAllDashboards(App, Session);

  EXPECT_THAT(Steps(), ElementsAre("render D1", "render V1", "render V2", "render D1", "render V1", "render V2",
                                   "picture V1", "picture V2", "render D3", "render V3", "render D3", "render V3",
                                   "picture V3"));
  for (TDashboardItemView* item : {first, second, third}) {
    const TRenderViewWeb& web = WebOf(item);
    EXPECT_EQ(web.ViewportWidth, 1000) << item->Name;
    EXPECT_EQ(web.ViewportHeight, 1000) << item->Name;
    EXPECT_EQ(web.LastTileWidth, 1000) << item->Name;
    EXPECT_EQ(web.LastTileHeight, 1000) << item->Name;
  }
  EXPECT_EQ(WebOf(hiddenView).ViewportWidth, 0);
  // The aggregation took the events and completed the items' records with their dashboards.
  EXPECT_FALSE(Timings().Running());
  EXPECT_THAT(ProfileTimingEvents(), IsEmpty());
  int totals = 0;
  for (const auto& record : Records(lu_test::ReadText(ProfilePath()))) {
    if (record.at("MainActivity") == "Total time") ++totals;
    if (record.at("UID") == third->UID().ToString()) {
      EXPECT_EQ(record.at("DashboardUID"), third->GetDashboard()->UID().ToString());
    }
  }
  EXPECT_EQ(totals, 1);
  EXPECT_EQ(App.NavInfo().FDashboards.ActiveDashboard, third->GetDashboard());
}

TEST_F(ProfileDashboardsTest, DashboardsThatDrawNothingStillLeaveTheirRenders) {
  const struct {
    const char* name;
    bool visible;
    std::vector<std::string> steps;
  } cases[] = {
      // Nothing is rendered between the start and the stop of the timings.
      {"EveryDashboardHidden", false, {}},
      // Without web views there is no picture.
      {"NoWebViews", true, {"render D1", "render D1"}},
  };
  for (const auto& c : cases) {
    Board->VisibilityExpression.SetText(c.visible ? "true" : "false");
    AddBoard("Hidden", "1=2");
    ProfileAllDashboards(App, Session);
    EXPECT_THAT(Steps(), testing::ElementsAreArray(c.steps)) << c.name;
    EXPECT_FALSE(Timings().Running()) << c.name;
    ResetTimings();
  }
}

// A native chart's and an HTML item's render are the item's own step of each dashboard render, as a
// web view's is.
TEST_F(ProfileDashboardsTest, AnItemOfEveryKindIsRenderedAsAnItemOfEachDashboardRender) {
  auto* bars = AddItem(std::make_unique<TDashboardItemNativeChart>(Board, "Bars", dtCenterPane, T1->UID()));
  bars->Settings.ChartSettings().XAxisAttribute = {AttributeOf(T1, "TYP")->UID(), "TYP"};
  Names[bars->UID().ToString()] = "Bars";
  auto* note = AddItem(std::make_unique<TDashboardItemHTMLExpression>(Board, "Note", dtCenterPane, T1->UID()));
  note->Expression.SetText("'hello'");
  Names[note->UID().ToString()] = "Note";
  ProfileAllDashboards(App, Session);
  EXPECT_THAT(Steps(), ElementsAre("render D1", "render Bars", "render Note", "render D1", "render Bars", "render Note"));
}

// A failing render ends the pass with its own error; the timings keep running and no profile is written.
TEST_F(ProfileDashboardsTest, AFailingRenderEndsThePassAndLeavesTheTimingsRunning) {
  TDashboardItemView* view = AddViewOn(Board, "V1");
  TRenderViewWeb& web = WebOf(view);
  web.RenderView(200, 100, true, 0, 0);
  AddViewOn(AddBoard("D2"), "V2");
  // Sizes computed elsewhere at the same time cannot be computed by the render: its sizes phase fails.
  view->FView->Settings.UserSizeMethod = usersizeCount;
  ASSERT_TRUE(web.Tree);
  std::vector<std::unique_ptr<TTreeLevel::TUserSizesLock>> locks;
  for (const auto& level : web.Tree->TreeLevels) locks.push_back(std::make_unique<TTreeLevel::TUserSizesLock>(*level));

  EXPECT_THROW(ProfileAllDashboards(App, Session), TTreeLevel::UserSizeReentryError);
  EXPECT_TRUE(Timings().Running());
  EXPECT_FALSE(ProfileTimingEvents().empty());
  EXPECT_FALSE(std::filesystem::exists(ProfilePath()));
}

}  // namespace
