#include "application/document/UQuickstartApplication.h"

#include "UFileStreams.h"
#include "application/document/UApplication.h"
#include "application/document/UColorManager.h"
#include "core/UCore.h"
#include "dashboards/UDashboard.h"
#include "dashboards/UNavInfo.h"
#include "dashboards/USetOfDashboards.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/SeededUIDs.h"
#include "fixtures/common/TempFolder.h"
#include "fixtures/core/ConfigRootTesting.h"
#include "fixtures/storage/ApplicationDocumentTesting.h"
#include "log/ULogging.h"
#include "tables/UMultiDataSet.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UView.h"
#include "views/UViewLevel.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::Contains;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

std::vector<std::string> ColourNames(TApplication& application) {
  std::vector<std::string> names;
  for (const auto& [uid, colour] : application.ColorManager().Colors) names.push_back(colour.Name);
  std::sort(names.begin(), names.end());
  return names;
}

const TUID WorkspaceColour(0x0C, 1);

class QuickstartApplication : public lu_test::SeededUIDs, public lu_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    TakeCollectedLogMessages();
  }
  void TearDown() override { TakeCollectedLogMessages(); }

  // A core of the configuration root in the mode; in the workspace mode the workspace "alice/ws1".
  std::unique_ptr<TCore> CoreIn(TConfigurationMode mode) const {
    if (mode == cmLegacy) return lu_test::MakeLegacyCoreAt(At("cfg/"), atWebLive);
    auto core = lu_test::MakeCoreAt(At("cfg/"), atWebLive, lu_test::SettingsWithEnvironments({"prod"}));
    if (mode == cmWorkspace) lu_test::SelectWorkspace(*core, "alice/ws1");
    if (mode == cmEnvironment) core->SetEnvironment("prod", "tag");
    EXPECT_EQ(core->ConfigurationMode(), mode);
    return core;
  }
  // Writes the resources' "Quickstart.lup" of the core: an application with a table and one colour.
  static void WriteWorkspaceFile(TCore& core) {
    TApplication source(nullptr);
    lu_test::NewSalesApplication(source, TUID(0x0D, 1));
    TakeCollectedLogMessages();
    source.ColorManager().SetColor(TUIDColor("Workspace teal", 0xFF008080u, WorkspaceColour), TUID::TreeRootId(), 0);
    std::filesystem::create_directories(core.ResourcesPath());
    TFileStream file(IncludeTrailingPathDelimiter(core.ResourcesPath()) + "Quickstart.lup", fmCreate);
    source.WriteProjectDocument(file, "BXML", "", nullptr);
  }
};

TEST_F(QuickstartApplication, TheBuiltInDocumentHoldsNamedColoursTheQuickStartDashboardAndTheChartTemplates) {
  const std::unique_ptr<TApplication> quickstart = CreateQuickstartApplication(nullptr);
  EXPECT_THAT(ColourNames(*quickstart), (std::vector<std::string>{"Brick red", "Leaf green", "Ocean blue", "Plum",
                                                                  "Slate grey", "Sunset orange"}));
  std::vector<std::string> names;
  for (const auto& dashboard : quickstart->NavInfo().FDashboards)
    names.push_back(dashboard->DisplayName + " / " + dashboard->InternalName);
  EXPECT_THAT(names, (std::vector<std::string>{"Quick start / New_dashboard", "Bar chart / Bar_chart",
                                               "Vertical bar chart / Vertical_bar_chart", "Line graph / Line_graph",
                                               "Cross table / Cross_table", "List / List"}));
  EXPECT_THAT(quickstart->NavInfo().FDashboards[0]->GetViewItems(false), IsEmpty());
  EXPECT_TRUE(quickstart->MultiDataSet().GetTables().empty());
  EXPECT_THAT(TakeCollectedLogMessages(), IsEmpty());
}

// The level captions and first overlays that charts made from a template are addressed by.
TEST_F(QuickstartApplication, TheChartTemplatesHaveTheLevelsChartsAreBuiltOn) {
  const std::unique_ptr<TApplication> quickstart = CreateQuickstartApplication(nullptr);
  enum FirstOverlay { None, Label, Hint, Scale };
  const struct {
    const char* chart;
    int32_t level;
    const char* caption;
    FirstOverlay first;
  } rows[] = {
      {"Bar_chart", 1, "Bars:", Label},
      {"Bar_chart", 2, "Stacked:", Hint},
      {"Vertical_bar_chart", 1, "Bars:", Label},
      {"Vertical_bar_chart", 2, "Columns:", Label},
      {"Vertical_bar_chart", 3, "", Hint},
      {"Line_graph", 1, "Rows:", Label},
      {"Line_graph", 3, "X-axis:", Scale},
      {"Cross_table", 1, "Rows:", Label},
      {"Cross_table", 2, "Columns:", Label},
      {"List", 1, "Rows:", Label},
      {"List", 2, "Columns:", Label},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string(row.chart) + " level " + std::to_string(row.level));
    TDashboard* dashboard = quickstart->NavInfo().FDashboards.FindDashboardByName(row.chart);
    ASSERT_NE(dashboard, nullptr);
    const std::vector<TView*> views = dashboard->GetViewItems(false);
    ASSERT_EQ(views.size(), 1u);
    ASSERT_GT(views[0]->LevelCount(), row.level);
    const TViewLevel& level = *views[0]->GetLevel(row.level);
    EXPECT_EQ(level.GUICaption, row.caption);
    ASSERT_FALSE(level.Overlays.size() == 0);
    const TOverlay* overlay = level.Overlays[0];
    const FirstOverlay kind = dynamic_cast<const TOverlayLabel*>(overlay)   ? Label
                              : dynamic_cast<const TOverlayHint*>(overlay)  ? Hint
                              : dynamic_cast<const TOverlayScale*>(overlay) ? Scale
                                                                            : None;
    EXPECT_EQ(kind, row.first);
  }
  // The bars of a bar chart and the rows of a line graph and a table take as many attributes as given.
  for (const char* chart : {"Bar_chart", "Line_graph", "Cross_table", "List"})
    EXPECT_TRUE(quickstart->NavInfo().FDashboards.FindDashboardByName(chart)->GetViewItems(false)[0]->GetLevel(1)
                    ->GUIDuplicableLevel)
        << chart;
  const TView& bars = *quickstart->NavInfo().FDashboards.FindDashboardByName("Bar_chart")->GetViewItems(false)[0];
  EXPECT_TRUE(bars.GetLevel(2)->IsStackedLevel());
  // A bar whose attribute has no values (or a hidden metric) draws no labels or margins of its own.
  EXPECT_TRUE(bars.GetLevel(1)->GUIDoNotRenderOnNone);
  // The columns of a list take as many attributes as given, and its records level, without overlays,
  // fills its tile: the render draws those records as one.
  const TView& list = *quickstart->NavInfo().FDashboards.FindDashboardByName("List")->GetViewItems(false)[0];
  EXPECT_TRUE(list.GetLevel(2)->GUIDuplicableLevel);
  ASSERT_EQ(list.LevelCount(), 4);
  EXPECT_EQ(list.GetLevel(3)->DivideMethod, divSquarify);
  EXPECT_EQ(list.GetLevel(3)->Overlays.size(), 0u);
}

// A bar chart sorts by clicking the headers above its bars: each bars level names its attribute in
// the root's top margin, kept within its own label margin, and a size header makes size the default.
TEST_F(QuickstartApplication, TheBarChartHasSortHeadersForItsBarsAndTheirSize) {
  const std::unique_ptr<TApplication> quickstart = CreateQuickstartApplication(nullptr);
  TView& view = *quickstart->NavInfo().FDashboards.FindDashboardByName("Bar_chart")->GetViewItems(false)[0];
  const auto labelNamed = [](const TViewLevel& level, const std::string& name) -> const TOverlayLabel* {
    for (const auto& overlay : level.Overlays)
      if (const auto* label = dynamic_cast<const TOverlayLabel*>(overlay.get());
          label != nullptr && label->Name == name)
        return label;
    return nullptr;
  };
  EXPECT_GT(view.GetLevel(0)->ChildrenMarginTop, 0);
  const TOverlayLabel* header = labelNamed(*view.GetLevel(1), "Attribute Header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->Expression.Text(), "levelattributename");
  EXPECT_EQ(header->NodeVerticalExpression.Text(), "root");
  EXPECT_EQ(header->PositionY, lpyCenterOfTopMargin);
  EXPECT_TRUE(header->Clip);
  const TOverlayLabel* size = labelNamed(*view.GetLevel(0), "Size header");
  ASSERT_NE(size, nullptr);
  EXPECT_TRUE(size->IsSortHeader);
}

// The X axis of a line graph bins a number attribute, shows every value in every line, and keeps room
// above its points, where a click between the margin and the points still meets them.
TEST_F(QuickstartApplication, TheLineGraphsXAxisBinsNumbersAndShowsEveryValueInEveryLine) {
  const std::unique_ptr<TApplication> quickstart = CreateQuickstartApplication(nullptr);
  const TViewLevel& axis =
      *quickstart->NavInfo().FDashboards.FindDashboardByName("Line_graph")->GetViewItems(false)[0]->GetLevel(3);
  EXPECT_EQ(axis.PreferredMapAttributeType, maAutoBins);
  EXPECT_TRUE(axis.MustBin);
  EXPECT_TRUE(axis.AddEmptyNodes);
  EXPECT_GT(axis.ChildrenMarginTop, 0);
}

// The horizontal room an automatic-bin level of a template takes per bin, and what the levels above it
// keep for the value axis, decide how many bins a chart of a given width shows.
TEST_F(QuickstartApplication, TheBinnedLevelsOfTheChartTemplatesLeaveRoomForTheValueAxis) {
  const std::unique_ptr<TApplication> quickstart = CreateQuickstartApplication(nullptr);
  const struct {
    const char* chart;
    int32_t level;
    double axisRoom;
    double nodeWidth;
  } rows[] = {
      {"Vertical_bar_chart", 2, 80, 30},
      {"Line_graph", 3, 90, 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.chart);
    const TView& view = *quickstart->NavInfo().FDashboards.FindDashboardByName(row.chart)->GetViewItems(false)[0];
    const TViewLevel& binned = *view.GetLevel(row.level);
    double above = 0;
    for (int32_t i = 0; i < row.level; ++i) above += TViewLevel::GetMarginSum(binned, *view.GetLevel(i));
    EXPECT_EQ(above, row.axisRoom);
    EXPECT_EQ(binned.WidthOfNode, row.nodeWidth);
    EXPECT_EQ(TViewLevel::GetMarginSum(binned, binned), 0);
  }
}

// Every catalogue offers the templates under the same identifiers, which the chart gallery sends back.
TEST_F(QuickstartApplication, TheChartTemplatesKeepTheirIdentifiers) {
  const auto viewIds = [] {
    std::vector<TUID> ids;
    const std::unique_ptr<TApplication> catalogue = CreateQuickstartApplication(nullptr);
    for (const TView* view : catalogue->NavInfo().FDashboards.GetAllViewItems()) ids.push_back(view->UID());
    return ids;
  };
  const std::vector<TUID> first = viewIds();
  EXPECT_EQ(first.size(), 5u);
  EXPECT_EQ(viewIds(), first);
}

TEST_F(QuickstartApplication, AWorkspaceReadsItsOwnFileWithoutItsTables) {
  const std::unique_ptr<TCore> core = CoreIn(cmWorkspace);
  WriteWorkspaceFile(*core);
  std::unique_ptr<TApplication> quickstart;
  const std::string logged = lu_test::CapturedStderr([&] { quickstart = CreateQuickstartApplication(core.get()); });
  EXPECT_THAT(logged, HasSubstr("Log: Opened Quickstart application from workspace."));
  EXPECT_NE(quickstart->ColorManager().FindColor(WorkspaceColour), nullptr);
  EXPECT_TRUE(quickstart->MultiDataSet().GetTables().empty()) << "the document's table is cleared";

  // The open application keeps the one it made until it is cleared.
  TApplication application(core.get());
  TApplication* first = &application.QuickstartApplication();
  EXPECT_EQ(&application.QuickstartApplication(), first);
  EXPECT_NE(first->ColorManager().FindColor(WorkspaceColour), nullptr);
}

TEST_F(QuickstartApplication, OtherSourcesFallBackToTheBuiltInDocument) {
  const struct {
    const char* name;
    TConfigurationMode mode;
    bool emptyFile;
  } rows[] = {
      {"an empty workspace file", cmWorkspace, true},
      {"a legacy configuration", cmLegacy, false},
      {"an environment", cmEnvironment, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<TCore> core = CoreIn(row.mode);
    // An environment's resources lie in its release, a legacy configuration may have none: the file
    // is written where there is a folder.
    if (row.mode != cmEnvironment && !core->ResourcesPath().empty()) {
      WriteWorkspaceFile(*core);
      if (row.emptyFile) WriteFile(IncludeTrailingPathDelimiter(core->ResourcesPath()) + "Quickstart.lup", "");
    }
    std::unique_ptr<TApplication> quickstart;
    const std::string logged = lu_test::CapturedStderr([&] { quickstart = CreateQuickstartApplication(core.get()); });
    EXPECT_EQ(quickstart->ColorManager().FindColor(WorkspaceColour), nullptr);
    EXPECT_THAT(ColourNames(*quickstart), Contains("Ocean blue"));
    EXPECT_THAT(logged, Not(HasSubstr("Opened Quickstart"))) << "no log for the built-in document";
  }
}

TEST_F(QuickstartApplication, ADamagedWorkspaceFileFails) {
  const std::unique_ptr<TCore> core = CoreIn(cmWorkspace);
  std::filesystem::create_directories(core->ResourcesPath());
  WriteFile(IncludeTrailingPathDelimiter(core->ResourcesPath()) + "Quickstart.lup", "BXMLnot a container");
  EXPECT_NE(lu_test::ErrorText<std::exception>([&] { CreateQuickstartApplication(core.get()); }), "(no exception)");
}

}  // namespace
}  // namespace DudizezAzevoz
