/*
 * Renders a small sales chart again and again and checks how much work each render does and what
 * it draws. RenderView compares the request and the model with the state of the last render,
 * returns the differences, and runs just the phases they call for; the tests read those phases
 * from LastPhases and compare the layers' pictures before and after. Most tests therefore need a
 * first render as a baseline, then one change, then a second render. The remaining tests cover the
 * working copy of the view, sorting, filters, messages, the full image and the saved form of the
 * render state.
 */
#include "UAssert.h"
#include "UStreams.h"
#include "controls/UFilterListBox.h"
#include "fixtures/common/TextLines.h"
#include "fixtures/controls/ControlOnAttribute.h"
#include "fixtures/rendering/RenderViewTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "log/ULogging.h"
#include "service/UProfileTimingsAggregator.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/document/UStreamLoadSave.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using lu_test::rendering::RenderViewFixture;
using testing::HasSubstr;

// A case's name as a test name: blanks become underscores.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& param) {
  // GoogleTest accepts letters, digits and underscores in these names and requires them to be
  // unique within a suite. A case's Name may thus hold blanks, as in "tile move", which becomes
  // "tile_move", but no hyphens or commas.
  std::string name = param.param.Name;
  std::replace(name.begin(), name.end(), ' ', '_');
  return name;
}

class RenderViewTest : public RenderViewFixture {
 public:
  // Public, so that tables of cases can change the records.
  using RenderViewFixture::Table;

 protected:
  // The chart is made after the fixture's own set-up, so each test starts with a complete chart
  // that has not been rendered yet.
  void SetUp() override {
    RenderViewFixture::SetUp();
    MakeChart();
  }

 public:
  // Resets the table's selection before marking, so the given record indexes replace an earlier
  // selection instead of adding to it. The marks are set on the table itself and not through a
  // filter.
  void SelectRecords(const std::vector<int32_t>& records) {
    Table->FSelectedRecords.ResetToTable();
    for (const int32_t record : records) Table->FSelectedRecords.Select(record);
  }
};

TEST_F(RenderViewTest, TheFirstRenderRunsEveryPhaseAndDrawsTheChart) {
  // There is no earlier state to compare with, so each kind of difference is reported, even though
  // nothing was changed.
  const TDashboardItemDifferencesSet d = Render->RenderView(240, 180, true, 0, 0);
  for (TDashboardItemDifferencesDef kind :
       {diRecords, diTree, diSize, diColor, diSort, diDivision, diRenderBackGround, diRenderAlways, diRenderSelection})
    EXPECT_TRUE(d.Contains(kind)) << kind;
  // Compared for equality and not by containment: a phase that is added or left out makes this
  // test fail.
  EXPECT_EQ(Render->LastPhases, rpBuildTree | rpCalculateVisibleData | rpSizes | rpSort | rpSelections | rpColors |
                                    rpMargins | rpDivide | rpRenderNodes | rpRenderOverlays | rpRenderSelections);
  const QImage picture = Render->Picture().Image;
  ASSERT_EQ(picture.size(), QSize(240, 180));
  // The framed grey of the top level and coloured nodes inside it: not a white picture.
  int32_t white = 0;
  // The mask drops the alpha byte, so a pixel counts as white by its colour alone. At most a
  // quarter of the 43200 pixels, less than 10800, may be white.
  for (int32_t y = 0; y < 180; ++y)
    for (int32_t x = 0; x < 240; ++x) white += (picture.pixel(x, y) & 0xFFFFFFu) == 0xFFFFFFu;
  EXPECT_LT(white, 240 * 180 / 4);
  EXPECT_EQ(Render->LastTileWidth, 240);
  EXPECT_EQ(Render->LastChartWidth, 240);
  EXPECT_EQ(Render->LastChartHeight, 180);
  EXPECT_TRUE(Render->LayoutChanged);
  EXPECT_FALSE(IsNull(Render->FRootNode));
}

// Each change after a first render at (0, 0) of 240 by 180: the differences after the closure, the
// phases that ran and which layers hold another picture.
struct TChangeCase {
  const char* Name;
  // Applied between the two renders. It is empty for the cases that differ just in the tile's size
  // or position.
  std::function<void(RenderViewTest&)> Change;
  // The tile of the second render; the first one is 240 by 180 at (0, 0) for each case.
  int32_t Width, Height, X, Y;
  // Contains and Lacks are not exhaustive: a difference named in neither list is not checked.
  std::vector<TDashboardItemDifferencesDef> Contains;
  std::vector<TDashboardItemDifferencesDef> Lacks;
  // The exact phases of the second render, apart from rpSelections, which the test masks out. Zero
  // means an empty render and turns on the stricter comparison of the layers.
  int32_t Phases;
  // Judged by the selection layer, which also changes when a layer beneath it is redrawn.
  bool PictureChanges;
  // Before the first render.
  std::function<void(RenderViewTest&)> Before = {};
};

std::vector<TChangeCase> ChangeCases() {
  // The phases of a full redraw that keeps the layout. rpBuildTree belongs to them although the
  // cases lack diTree: a render with some difference passes through that phase even if the tree
  // stays as it is.
  const int32_t drawing = rpRenderNodes | rpRenderOverlays | rpRenderSelections | rpBuildTree;
  return {
      {"no change", [](RenderViewTest&) {}, 240, 180, 0, 0, {}, {diRecords, diRenderBackGround}, 0, false},
      {"tile move",
       [](RenderViewTest&) {},
       240,
       180,
       30,
       20,
       {diRenderBackGround, diRenderAlways, diRenderSelection},
       {diDivision, diSize, diSort, diColor, diTree},
       drawing,
       true},
      {"tile resize",
       [](RenderViewTest&) {},
       200,
       150,
       0,
       0,
       {diDivision, diRenderBackGround},
       {diSize, diSort, diColor, diTree},
       drawing | rpMargins | rpDivide,
       true},
      {"colour",
       [](RenderViewTest& t) {
         t.ItemSettings().ColorAttribute = {{t.Product->UID(), t.Product->Name()}};
       },
       240,
       180,
       0,
       0,
       {diColor, diRenderBackGround},
       {diDivision, diSize, diTree},
       drawing | rpColors,
       true},
      {"selection only",
       [](RenderViewTest& t) { t.ItemView().SelectionAttribute = t.Product->UID(); },
       240,
       180,
       0,
       0,
       {diRenderSelection},
       {diRenderBackGround, diRenderAlways, diColor, diDivision},
       rpBuildTree | rpSelections | rpRenderSelections,
       false},
      {"the application shadows",
       [](RenderViewTest& t) { t.App.Settings.DisplayShadows = true; },
       240,
       180,
       0,
       0,
       {diRenderBackGround, diRenderAlways},
       {diColor, diDivision, diSize},
       drawing,
       true,
       [](RenderViewTest& t) {
         // Framed regions that cast a shadow once shadows are shown.
         auto frame = std::make_unique<TOverlayRectangle>(t.ItemView().GetLevel(1));
         // The application's setting alone would change no pixel: an overlay must ask for a shadow
         // before the setting can show it. It is added before the first render, so that the
         // overlay itself is not the difference.
         frame->DisplayShadow = true;
         t.ItemView().GetLevel(1)->AddOverlay(std::move(frame));
       }},
      {"records selected",
       [](RenderViewTest& t) { t.SelectRecords({1, 2, 3}); },
       240,
       180,
       0,
       0,
       {diRenderSelection},
       {diRenderAlways, diRenderBackGround, diColor},
       rpBuildTree | rpSelections | rpRenderSelections,
       true,
       [](RenderViewTest& t) { t.ItemSettings().AllowUserFilters = false; }},
      {"records selected under a label that shows the selection",
       [](RenderViewTest& t) { t.SelectRecords({1, 2, 3}); },
       240,
       180,
       0,
       0,
       {diRenderSelection, diRenderAlways},
       {diRenderBackGround, diColor},
       rpBuildTree | rpSelections | rpRenderOverlays | rpRenderSelections,
       true,
       [](RenderViewTest& t) {
         // With user filters allowed, marked records of an inactive chart are not drawn, and the
         // picture would stay the same.
         t.ItemSettings().AllowUserFilters = false;
         auto label = std::make_unique<TOverlayLabel>(t.ItemView().GetLevel(1));
         // The expression depends on the selection, so the overlays have to be drawn again. This
         // is what adds diRenderAlways and rpRenderOverlays compared with the case before, while
         // the nodes beneath stay untouched.
         label->Expression.SetText("if(isselected(), \"picked\", \"\")");
         t.ItemView().GetLevel(1)->AddOverlay(std::move(label));
       }},
  };
}

class RenderViewChangeTest : public RenderViewTest, public testing::WithParamInterface<TChangeCase> {};

TEST_P(RenderViewChangeTest, RunsOnlyThePhasesItsDifferencesNeed) {
  const TChangeCase& c = GetParam();
  // Runs before the first render, so what it sets up is part of the baseline and not of the
  // differences.
  if (c.Before) c.Before(*this);
  Render->RenderView(240, 180, true, 0, 0);
  // The first render has set this flag. Clearing it lets the check below see what the second
  // render did.
  Render->LayoutChanged = false;
  const TLayers before = Layers();
  c.Change(*this);
  const TDashboardItemDifferencesSet d = Render->RenderView(c.Width, c.Height, true, c.X, c.Y);
  for (TDashboardItemDifferencesDef kind : c.Contains) EXPECT_TRUE(d.Contains(kind)) << kind;
  for (TDashboardItemDifferencesDef kind : c.Lacks) EXPECT_FALSE(d.Contains(kind)) << kind;
  // rpSelections is removed from both sides, so whether that phase ran is left open in this
  // comparison.
  EXPECT_EQ(Render->LastPhases & ~(rpSelections), c.Phases & ~(rpSelections));
  // The layout counts as changed exactly when the margins were computed again. Among the cases
  // this is the tile resize; a move or a new colour keeps the layout.
  EXPECT_EQ(Render->LayoutChanged, (c.Phases & rpMargins) != 0);
  const TLayers after = Layers();
  EXPECT_EQ(before.Selection != after.Selection, c.PictureChanges);
  // Without the node phase the background must be the same picture, pixel for pixel.
  if ((c.Phases & rpRenderNodes) == 0) {
    EXPECT_EQ(before.Background, after.Background);
  }
  if (c.Phases == 0) {
    EXPECT_TRUE(d.Empty());
    EXPECT_EQ(before.Overlay, after.Overlay);
    EXPECT_EQ(before.Selection, after.Selection);
    EXPECT_EQ(before.Top, after.Top);
  }
  // The size and offset are recorded for the next comparison, whatever phases ran.
  EXPECT_EQ(Render->LastTileWidth, c.Width);
  EXPECT_EQ(Render->LastOffsetX, c.X);
}

INSTANTIATE_TEST_SUITE_P(Changes, RenderViewChangeTest, testing::ValuesIn(ChangeCases()),
                         CaseName<TChangeCase>);

TEST_F(RenderViewTest, AnUnchangedRenderRecordsNoStateAndATileMoveComesBackToTheSamePicture) {
  Render->RenderView(240, 180, true, 0, 0);
  // A deep copy. QImage shares its pixels, and the later renders draw into the layers again.
  const QImage first = Render->Picture().Image.copy();
  Render->LastChartWidth = 999;  // proves that no state is written by an empty render
  EXPECT_TRUE(Render->RenderView(240, 180, true, 0, 0).Empty());
  EXPECT_EQ(Render->LastChartWidth, 999);
  // Puts the true width back, so that the following renders start from the state a real render
  // would have left.
  Render->LastChartWidth = 240;
  Render->RenderView(240, 180, true, 40, 0);
  Render->RenderView(240, 180, true, 0, 0);
  EXPECT_EQ(Render->Picture().Image, first);
}

TEST_F(RenderViewTest, ADegenerateTileLeavesAOnePixelBackgroundAndRecordsTheState) {
  // Zero, negative and one-pixel sides are treated alike: 100 by 1 also counts as degenerate.
  for (const auto& [w, h] : std::vector<std::pair<int32_t, int32_t>>{{0, 100}, {100, 1}, {-5, 100}}) {
    SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
    Render->RenderView(w, h, true, 0, 0);
    EXPECT_EQ(Render->BackgroundLayer->Width, 1);
    EXPECT_EQ(Render->BackgroundLayer->Height, 1);
    // The size asked for is recorded, not the 1 by 1 that was drawn. For the last case that means
    // a width of -5.
    EXPECT_EQ(Render->LastTileWidth, w);
    EXPECT_EQ(Render->LastTileHeight, h);
  }
}

TEST_F(RenderViewTest, APhaseThatFailsStillRecordsTheRenderState) {
  Render->RenderView(240, 180, true, 0, 0);
  // Another size method makes the second render compute sizes again; otherwise it would not reach
  // the phase that is meant to fail.
  ItemSettings().UserSizeMethod = usersizeCount;
  {
    // Sizes that are being computed elsewhere cannot be computed by the render: its sizes phase fails.
    std::vector<std::unique_ptr<TTreeLevel::TUserSizesLock>> locks;
    // Holds the sizes of each level as if they were being computed. The locks end with this block,
    // so the render after it can compute them.
    for (const auto& level : Render->Tree->TreeLevels)
      locks.push_back(std::make_unique<TTreeLevel::TUserSizesLock>(*level));
    // Width 250 and offset 7 differ from the first render, so the values checked below can come
    // just from the render that failed.
    EXPECT_THROW(Render->RenderView(250, 180, true, 7, 0), TTreeLevel::UserSizeReentryError);
  }
  EXPECT_EQ(Render->LastTileWidth, 250);
  EXPECT_EQ(Render->LastOffsetX, 7);
  // The failure comes before the drawing, so the nodes were not rendered.
  EXPECT_EQ(Render->LastPhases & rpRenderNodes, 0);
  // The progress entry of the render is gone with it.
  {
    // The progress stack is shared through the manager, so it is read under the manager's lock.
    const lu::lock_guard lock = ProgressManager().Lock();
    EXPECT_TRUE(ProgressManager().ProgressStack.empty());
  }
  // The view was recorded as rendered: the same request again finds no change of the view.
  const TDashboardItemDifferencesSet d = Render->RenderView(250, 180, true, 7, 0);
  // Had the failed render not recorded its width, 250 against 240 would count as a changed
  // division here.
  EXPECT_FALSE(d.Contains(diDivision));
}

// The working copy a render draws: a hidden scale for charts with axes and none of their own, and the
// last level's nodes drawn as one where nothing tells them apart.
struct TWorkingViewCase {
  const char* Name;
  // Applied to the item's own view before the single render of the test.
  std::function<void(RenderViewTest&)> Change;
  // The level that gets a hidden scale; -1: none.
  int32_t ScaleLevel;
  // True when the last level of the working copy is to have divMergeAllNodes as its divide method.
  bool Merged;
};

std::vector<TWorkingViewCase> WorkingViewCases() {
  // One colour for the tiles is what makes merging possible. The later cases start from it and
  // each break one further condition, so a kept node can be traced to that condition.
  const auto single = [](RenderViewTest& t) { t.ItemSettings().ColorMethod = cmSingle; };
  return {
      {"a coloured tree map", [](RenderViewTest&) {}, -1, false},
      {"bars get a scale", [](RenderViewTest& t) { t.ItemView().GetLevel(1)->DivideMethod = divBar; }, 1, false},
      {"a chart with a scale keeps it alone",
       [](RenderViewTest& t) {
         t.ItemView().GetLevel(1)->DivideMethod = divBar;
         // The scale sits on level 2 while the bars are on level 1: a scale on another level is
         // enough to keep the hidden one away.
         t.ItemView().GetLevel(2)->AddOverlay(std::make_unique<TOverlayScale>(t.ItemView().GetLevel(2)));
       },
       -1, false},
      {"open margins get a scale",
       [](RenderViewTest& t) {
         t.ItemView().GetLevel(0)->DivideMethod = divTraditional;
         // A bottom margin that is not fixed makes the traditional level count as one with an
         // axis, and level 0 gets the scale.
         t.ItemView().GetLevel(0)->ChildrenMarginDownFixed = false;
       },
       0, false},
      {"one colour merges the tiles", single, -1, true},
      {"selections without filters keep the tiles",
       [&](RenderViewTest& t) {
         single(t);
         // Leaves everything else as in the merging case before, so this setting alone decides.
         t.App.Settings.SelectUsingFilters = false;
       },
       -1, false},
      {"a decorated overlay keeps the tiles",
       [&](RenderViewTest& t) {
         single(t);
         auto frame = std::make_unique<TOverlayRectangle>(t.ItemView().GetLevel(3));
         // The frame is on level 3, the last one and so the one that would be merged. Its border
         // makes the individual tiles visible.
         frame->DisplayBorder = true;
         t.ItemView().GetLevel(3)->AddOverlay(std::move(frame));
       },
       -1, false},
      {"the one level of a view has no parent to merge into",
       [&](RenderViewTest& t) {
         single(t);
         while (t.ItemView().LevelCount() > 1) t.ItemView().RemoveLevel(t.ItemView().GetLevel(1));
         // The remaining level is made as plain as the merging case: one colour, no axis and no
         // overlays. What is left to prevent the merge is the absence of a parent level.
         t.ItemView().GetLevel(0)->DivideMethod = divTraditional;
         t.ItemView().GetLevel(0)->Overlays.Clear();
       },
       -1, false},
      {"bars of records keep their nodes",
       [&](RenderViewTest& t) {
         single(t);
         // Bars on the last level have two effects: the level gets the hidden scale, and its nodes
         // stay apart in spite of the single colour.
         t.ItemView().GetLevel(3)->DivideMethod = divBar;
       },
       3, false},
  };
}

class RenderViewWorkingViewTest : public RenderViewTest, public testing::WithParamInterface<TWorkingViewCase> {};

TEST_P(RenderViewWorkingViewTest, AddsAHiddenScaleAndMergesPlainTiles) {
  const TWorkingViewCase& c = GetParam();
  c.Change(*this);
  Render->RenderView(240, 180, true, 0, 0);
  // Counts scales whose visibility is vbNone. A visible scale that a case adds itself is not
  // counted, so "keeps it alone" expects zero on every level.
  const auto hiddenScales = [](const TView& view, int32_t level) {
    int32_t count = 0;
    for (const auto& overlay : view.GetLevel(level)->Overlays)
      count += dynamic_cast<const TOverlayScale*>(overlay.get()) != nullptr && overlay->Visibility == vbNone;
    return count;
  };
  // The copy that was drawn; ItemView() is the original it was made from. Comparing the two shows
  // that the additions stay in the copy.
  const TView& working = *Render->WorkingView;
  for (int32_t level = 0; level < working.LevelCount(); ++level) {
    EXPECT_EQ(hiddenScales(working, level), level == c.ScaleLevel ? 1 : 0) << level;
    // The item's own view is never changed by a render.
    EXPECT_EQ(hiddenScales(ItemView(), level), 0) << level;
  }
  // Merging concerns the last level, whose index differs in the case that removes levels.
  const int32_t last = working.LevelCount() - 1;
  EXPECT_EQ(working.GetLevel(last)->DivideMethod == divMergeAllNodes, c.Merged);
  EXPECT_NE(ItemView().GetLevel(last)->DivideMethod, divMergeAllNodes);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderViewWorkingViewTest, testing::ValuesIn(WorkingViewCases()),
                         CaseName<TWorkingViewCase>);

// A full render's request timing laps of the filter and the drawing phases, in their order.
TEST_F(RenderViewTest, AFullRenderLapsEveryDrawingStep) {
  TTimings& timings = Timings();
  // Sends the lap lines to the object's own list, where the loop below reads them.
  timings.LineSink = &timings.Lines;
  timings.Lines.clear();
  timings.Start();
  Render->RenderView(240, 180, true, 0, 0);
  timings.Stop({}, nullptr, false);
  std::vector<std::string> laps;
  for (const std::string& line : timings.Lines) {
    const std::vector<std::string> columns = lu_test::SplitAt(line, '\t');
    // A lap line has at least 13 columns separated by tabs: columns 10 and 11 name the group and
    // column 12 the lap. Shorter lines are something else and are skipped, which also keeps the
    // indexing in bounds.
    if (columns.size() < 13) continue;
    const std::string group = columns[10] + "/" + columns[11];
    // The levels' own laps ("Begin", "End") come between.
    const bool phase =
        (group == "Render/Background" || group == "Render/Overlays") && columns[12] != "Begin" && columns[12] != "End";
    if (phase || columns[12] == "After Resetting Filters") laps.push_back(group + " " + columns[12]);
  }
  // Empties the collected lines before the check, so they do not stay behind in the timings
  // object. The laps were copied out above.
  timings.Lines.clear();
  EXPECT_THAT(laps, testing::ElementsAre("RenderDashboardItem/RenderDashboardItem After Resetting Filters",
                                         "Render/Background Set Bitmap sizes", "Render/Background RenderMargins",
                                         "Render/Background Renderoverlays", "Render/Background RenderNodes",
                                         "Render/Overlays Render scales", "Render/Overlays Update Icon Legend",
                                         "Render/Overlays Render selection overlays"));
}

// Sizes by the sum of the amounts: North 49, West 44, South 43, East 39.
TEST_F(RenderViewTest, TheTreeIsLaidOutInItsSortOrderAndASortChangeReordersIt) {
  TViewLevel& regions = *ItemView().GetLevel(1);
  // Without sorting the regions keep the order North, South, East, West, which differs from both
  // size orders and so makes each change visible.
  regions.SortMethod = soDoNotSort;
  Render->RenderView(240, 180, true, 0, 0);
  EXPECT_EQ(Describe(*Render->Tree, 1), "North(3) South(2) East(3) West(3)");
  regions.SortMethod = soSize;
  regions.SortDirection = stDescending;
  // Descending sizes 49, 44, 43, 39 give North, West, South, East.
  TDashboardItemDifferencesSet d = Render->RenderView(240, 180, true, 0, 0);
  EXPECT_TRUE(d.Contains(diSort));
  EXPECT_EQ(Describe(*Render->Tree, 1), "North(3) West(3) South(2) East(3)");
  regions.SortDirection = stAscending;
  d = Render->RenderView(240, 180, true, 0, 0);
  EXPECT_TRUE(d.Contains(diSort));
  // The nodes are reordered within the existing tree; a changed direction must not count as a
  // changed tree.
  EXPECT_FALSE(d.Contains(diTree));
  EXPECT_EQ(Describe(*Render->Tree, 1), "East(3) South(2) West(3) North(3)");
}

// A size header at the top of the chart sorts the regions side by side by size, largest first, unless
// the view keeps its own order.
TEST_F(RenderViewTest, ASortHeaderSortsTheChartWhenTheViewAllowsIt) {
  ItemView().GetLevel(1)->DirectionMethod = dirmHorizontal;
  for (const bool allowed : {false, true}) {
    SCOPED_TRACE(allowed);
    // The false case runs first and shows that the header by itself changes nothing.
    ItemView().AllowAutoSort = allowed;
    ItemView().GetLevel(1)->SortMethod = soDoNotSort;
    auto& header = *static_cast<TOverlayLabel*>(
        ItemView().GetLevel(0)->AddOverlay(std::make_unique<TOverlayLabel>(ItemView().GetLevel(0))));
    // The sort overlay is recorded by this name without " Header": the working view then holds the
    // JSON list ["Size"].
    header.Name = "Size Header";
    header.PositionY = lpyTop;
    Render->RenderView(240, 180, true, 0, 0);
    EXPECT_EQ(Describe(*Render->Tree, 1),
              allowed ? "North(3) West(3) South(2) East(3)" : "North(3) South(2) East(3) West(3)");
    EXPECT_EQ(Render->WorkingView->Settings.SortOverlayName, allowed ? R"(["Size"])" : "");
    // The item's own view is not sorted by the render.
    EXPECT_EQ(ItemSettings().SortOverlayName, "");
    // Takes the header off by its UID before the next pass adds another, so there is one header at
    // a time. The reference is not to be used after this.
    ItemView().GetLevel(0)->Overlays.Remove(header.FUID);
  }
}

TEST_F(RenderViewTest, TheItemsFiltersDecideTheRecordsOfTheTree) {
  auto* regions = lu_test::AddControlOn<TFilterListBox>(*Table, "Regions", Region);
  // The filter takes effect because the item lists it as active; adding the control to the table
  // is a separate step.
  ItemSettings().ActiveFiltersList.push_back(TControlRef{regions->UID(), regions->Name()});
  regions->SetSelectedValues({"East"}, StandardFormatSettings);
  Render->RenderView(240, 180, true, 0, 0);
  ASSERT_NE(Render->FilterItem, nullptr);
  // The record count and the number in brackets are different things: East has 4 records and is
  // described as "East(3)".
  EXPECT_EQ(Render->Tree->TreeLevels.front()->RecordCount(0), 4);
  EXPECT_EQ(Describe(*Render->Tree, 1), "East(3)");
  regions->SetSelectedValues({"North", "South"}, StandardFormatSettings);
  const TDashboardItemDifferencesSet d = Render->RenderView(240, 180, true, 0, 0);
  // The same filter with other values is enough to report changed records; the list of active
  // filters has not changed.
  EXPECT_TRUE(d.Contains(diRecords));
  EXPECT_EQ(Render->Tree->TreeLevels.front()->RecordCount(0), 5);
  Render->RenderView(240, 180, true, 0, 0);
  Table->RemoveAttributeNoGhost(regions->UID());
}

// A chart without tiles draws its message on the overlay in the layer's bounds, right and bottom
// inclusive, from 30 % of the height down, centred across the layer.
TEST_F(RenderViewTest, TheMessageIsCentredInTheOverlaysBounds) {
  ItemView().NoTilesMessage = "Nothing to show";
  // No region sells cocoa in the south: no records, no tiles.
  auto* regions = lu_test::AddControlOn<TFilterListBox>(*Table, "Regions", Region);
  // Both filters leave records when used alone. It is their combination, South and Cocoa, that
  // leaves none.
  auto* products = lu_test::AddControlOn<TFilterListBox>(*Table, "Products", Product);
  for (auto* filter : {regions, products})
    ItemSettings().ActiveFiltersList.push_back(TControlRef{filter->UID(), filter->Name()});
  regions->SetSelectedValues({"South"}, StandardFormatSettings);
  products->SetSelectedValues({"Cocoa"}, StandardFormatSettings);
  // The odd size brings in rounding when the text is centred, and the moved tile shows that the
  // message follows the offset.
  const struct {
    const char* name;
    int32_t w, h, x, y;
  } rows[] = {{"EvenTile", 240, 180, 0, 0}, {"OddTile", 241, 181, 0, 0}, {"MovedTile", 240, 180, 7, 5}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Render->RenderView(row.w, row.h, false, row.x, row.y);
    // Makes sure the render really came to the point of showing the message before the pictures
    // are compared.
    ASSERT_EQ(Render->Tree->GetMessage(NoDependencyTracking), "Nothing to show");
    // The top layer keeps the overlay as it was before the message.
    TBitmap32 expected;
    // Builds the expected picture from the layer without the message, then draws the same text
    // into it with the overlay's font.
    expected.Assign(*Render->TopLayer);
    expected.Font = Render->OverlayLayer->Font;
    const TRect bounds = expected.BoundsRect();
    // For a height of 180 this is 54, for 181 it is 54.3 rounded to 54. The limit of 200 takes
    // effect for charts higher than about 667 pixels. With the offset of the moved tile the text
    // starts at 54 - 5 = 49.
    const int32_t top = std::min(static_cast<int32_t>(std::lround(row.h * 0.3)), 200);
    expected.Textout(nullptr,
                     TRect{bounds.Left - row.x, top - row.y, bounds.Right - row.x, bounds.Bottom - row.y},
                     TDrawTextParams{dtHCENTER, dtWORDBREAK, dtNOPREFIX}, "Nothing to show");
    // Proves that the message left pixels on the overlay, so that the equality below is not one of
    // two pictures without text.
    ASSERT_NE(Pixels(*Render->OverlayLayer), Pixels(*Render->TopLayer));
    EXPECT_EQ(Pixels(*Render->OverlayLayer), Pixels(expected));
  }
  for (auto* filter : {regions, products}) Table->RemoveAttributeNoGhost(filter->UID());
}

// Records marked in the table after a first render: which renders draw the selection over the chart.
struct TSelectionCase {
  const char* Name;
  // Becomes AllowUserFilters. When true, a selection works as a filter and the marked records are
  // not drawn over an inactive chart.
  bool SelectionFilters;
  // Passed to both renders as RenderView's third argument.
  bool RenderSelections;
  bool Drawn;
};

class RenderViewSelectionTest : public RenderViewTest, public testing::WithParamInterface<TSelectionCase> {};

TEST_P(RenderViewSelectionTest, DrawsTheMarkedRecordsOnlyOnTheSelectionLayer) {
  const TSelectionCase& c = GetParam();
  ItemSettings().AllowUserFilters = c.SelectionFilters;
  // Confirms that the view derives its behaviour from the setting as the case assumes.
  ASSERT_EQ(ItemView().UsesSelectionFilters(), c.SelectionFilters);
  Render->RenderView(240, 180, c.RenderSelections, 0, 0);
  const TLayers before = Layers();
  Table->FSelectedRecords.ResetToTable();
  for (int32_t record : {5, 6, 7, 8}) Table->FSelectedRecords.Select(record);
  const TDashboardItemDifferencesSet d = Render->RenderView(240, 180, c.RenderSelections, 0, 0);
  // The changed selection is reported in all three cases, also where nothing is drawn. Whether
  // pixels change is a separate decision, checked through Drawn.
  EXPECT_TRUE(d.Contains(diRenderSelection));
  EXPECT_FALSE(d.Contains(diRenderBackGround));
  const TLayers after = Layers();
  EXPECT_EQ(after.Background, before.Background);
  EXPECT_EQ(after.Overlay, before.Overlay);
  EXPECT_EQ(after.Selection != before.Selection, c.Drawn);
  // Nothing lies above the selection in these charts, so the top layer has to equal it whether or
  // not a selection was drawn.
  EXPECT_EQ(after.Top, after.Selection);
}

INSTANTIATE_TEST_SUITE_P(Cases, RenderViewSelectionTest,
                         testing::Values(TSelectionCase{"MarkedRecords", false, true, true},
                                         TSelectionCase{"SelectionFiltersOfAnInactiveChart", true, true, false},
                                         TSelectionCase{"SelectionsNotAskedFor", false, false, false}),
                         CaseName<TSelectionCase>);

// A tile of another size divides the chart again from its levels' own directions, not from those the
// last layout chose: the strips lie as in a chart drawn at that size from the start.
TEST_F(RenderViewTest, AResizedStripChartIsLaidOutAsOneDrawnAtThatSize) {
  // Starts at 1: the top level keeps its own divide method.
  for (int32_t d = 1; d < ItemView().LevelCount(); ++d) ItemView().GetLevel(d)->DivideMethod = divStrip;
  // Collects the unrounded rectangles of the levels below the top in node order, so a difference
  // smaller than a pixel is found as well.
  const auto nodeRects = [this] {
    std::vector<std::vector<TFloatRect>> rects;
    for (int32_t d = 1; d < Render->Tree->LevelCount(); ++d) {
      const TTreeLevel& level = *Render->Tree->TreeLevels[static_cast<size_t>(d)];
      std::vector<TFloatRect>& ofLevel = rects.emplace_back();
      for (int32_t i = 0; i < level.LevelNodesCount; ++i) ofLevel.push_back(level.NodeRect(i));
    }
    return rects;
  };
  Render->RenderView(240, 180, true, 0, 0);
  const TDashboardItemDifferencesSet resized = Render->RenderView(200, 150, true, 0, 0);
  ASSERT_TRUE(resized.Contains(diDivision));
  // The sizes must be kept, otherwise the second layout would be a full one and would prove
  // nothing about reusing the tree.
  ASSERT_FALSE(resized.Contains(diSize));
  const std::vector<std::vector<TFloatRect>> afterResize = nodeRects();
  // A full render at the size, as the first render of the chart would be.
  Render->SetPainter(nullptr);
  // diSize confirms that this render started from scratch, although the tile is the same as in the
  // render before.
  ASSERT_TRUE(Render->RenderView(200, 150, true, 0, 0).Contains(diSize));
  EXPECT_EQ(afterResize, nodeRects());
}

TEST_F(RenderViewTest, SetPainterMakesTheNextRenderAFullOne) {
  Render->RenderView(240, 180, true, 0, 0);
  // The next request repeats the first one exactly and would find no differences without this
  // call.
  Render->SetPainter(nullptr);
  EXPECT_TRUE(Render->LayersReset);
  const TDashboardItemDifferencesSet d = Render->RenderView(240, 180, true, 0, 0);
  EXPECT_TRUE(d.Contains(diRecords));
  EXPECT_EQ(Render->Picture().Image.size(), QSize(240, 180));
}

TEST(FullImageSize, ClampsEachSideAndThePixelCount) {
  struct TCase {
    int32_t W, H, ExpectedW, ExpectedH;
    const char* Log;
  };
  // A side is cut at 32768 with a message. The pixel count is then limited by the width alone and
  // without a message: 20000 x 20000 and 25000 x 10000, which is 250 million pixels, both fall to
  // a width of 5000, while 24999 x 10000, just below 250 million, stays as it is.
  const TCase cases[] = {
      {800, 600, 800, 600, nullptr},
      {40000, 100, 32768, 100, "Error: the generated image is too wide. Use the PDF export if you want more detail."},
      {100, 40000, 100, 32768, "Error: the generated image is too high. Use the PDF export if you want more detail."},
      {20000, 20000, 5000, 20000, nullptr},
      {25000, 10000, 5000, 10000, nullptr},
      {24999, 10000, 24999, 10000, nullptr},
  };
  // Drops messages collected by earlier tests, which would otherwise be counted for the first
  // case.
  TakeCollectedLogMessages();
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.W) + "x" + std::to_string(c.H));
    EXPECT_EQ(ClampFullImageSize(c.W, c.H), std::make_pair(c.ExpectedW, c.ExpectedH));
    const std::vector<std::string> lines = TakeCollectedLogMessages();
    if (c.Log == nullptr) {
      EXPECT_TRUE(lines.empty());
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_THAT(lines[0], HasSubstr(c.Log));
    }
  }
}

TEST_F(RenderViewTest, TheFullImageIsTheChartAndAMovedTileIsItsCrop) {
  // A tree-map takes the size of the tile it is laid out for: the full image is one tile.
  TBitmap32 full;
  Render->RenderFullImage(full);
  ASSERT_EQ(full.Width, FullImageTileWidth);
  ASSERT_EQ(full.Height, FullImageTileHeight);
  EXPECT_EQ(Render->Renderer.ChartWidth, FullImageTileWidth);
  // The same tile size at an offset keeps the layout and shows the rest of the chart.
  const TDashboardItemDifferencesSet d = Render->RenderView(FullImageTileWidth, FullImageTileHeight, true, 100, 50);
  // The layout depends on the tile's size and not on its offset, so moving the tile must not
  // divide the chart again.
  EXPECT_FALSE(d.Contains(diDivision));
  const QImage tile = Render->Picture().Image;
  // The picture ends at the chart's edge: moved by 100 and 50 it is that much smaller than the
  // tile asked for.
  ASSERT_EQ(tile.size(), QSize(FullImageTileWidth - 100, FullImageTileHeight - 50));
  // The crop is converted first because QImage treats pictures of different formats as unequal
  // even if they show the same.
  EXPECT_EQ(tile, full.Image.copy(100, 50, tile.width(), tile.height()).convertToFormat(tile.format()));
}

TEST_F(RenderViewTest, TheCacheFormRestoresTheStateSoThatTheNextRenderIsEmpty) {
  Render->RenderView(240, 180, true, 10, 5);
  // A deep copy, so that the comparison at the end does not depend on pixels shared with the
  // layer.
  const QImage picture = Render->Picture().Image.copy();
  TStringStream out;
  Render->tofromAttrCache(lu_test::CurrentSave(), &out);
  const std::string saved = out.Data();

  // A second render view for the same item, without a render of its own: the state found in it
  // below must come from the stream.
  auto* loaded =
      static_cast<TRenderView*>(Table->AddAttribute(std::make_unique<TRenderView>(*Item, &App), false, false));
  TStringStream in(saved);
  loaded->tofromAttrCache(lu_test::CurrentLoad(), &in);
  TStringStream again;
  loaded->tofromAttrCache(lu_test::CurrentSave(), &again);
  // Saving the loaded view again must give the same bytes, which also covers fields that are not
  // compared one by one below.
  EXPECT_EQ(again.Data(), saved);
  TRenderView* copyView = loaded;
  EXPECT_EQ(copyView->LastTileWidth, 240);
  EXPECT_EQ(copyView->LastOffsetX, 10);
  EXPECT_EQ(copyView->LastOffsetY, 5);
  EXPECT_EQ(copyView->LevelAttributeHashes, Render->LevelAttributeHashes);
  EXPECT_EQ(copyView->Renderer.ChartWidth, Render->Renderer.ChartWidth);
  // The renderer's left edge is the horizontal offset of the saved tile.
  EXPECT_EQ(copyView->Renderer.Left, 10);
  ASSERT_NE(copyView->Tree, nullptr);
  EXPECT_EQ(copyView->Tree->TreeLevels.front()->LevelNodesCount, Render->Tree->TreeLevels.front()->LevelNodesCount);
  EXPECT_EQ(copyView->Picture().Image, picture);
  Table->RemoveAttributeNoGhost(loaded->UID());
}

TEST_F(RenderViewTest, TheCacheFormOfAnotherViewIsRefused) {
  Render->RenderView(240, 180, true, 0, 0);
  TStringStream out;
  Render->tofromAttrCache(lu_test::CurrentSave(), &out);
  const TUID shown = ItemView().FUID;
  // Changed after saving, so the stream carries the old identifier and the item the new one. The
  // rest of the view is the same.
  ItemView().FUID = TUID::CreateUnique();
  auto* loaded =
      static_cast<TRenderView*>(Table->AddAttribute(std::make_unique<TRenderView>(*Item, &App), false, false));
  TStringStream in(out.Data());
  try {
    loaded->tofromAttrCache(lu_test::CurrentLoad(), &in);
    // Reached when the load does not throw; without it the test would pass silently.
    ADD_FAILURE() << "loaded";
  } catch (const lu::AssertionFailure& e) {
    // The text is checked so that an assertion raised for another reason does not count as the
    // expected refusal.
    EXPECT_THAT(std::string(e.what()), HasSubstr("itemUID == loadedUID"));
  }
  Table->RemoveAttributeNoGhost(loaded->UID());
  // Gives the view its identifier back after the loaded copy has been removed from the table.
  ItemView().FUID = shown;
}

}  // namespace
