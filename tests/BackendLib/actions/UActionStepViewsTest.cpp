/*
 * Runs the step that stores a view's sort header, first by itself and then through a click on a
 * rendered label. Both parts read the result from the sort name and direction in the view's
 * settings, and the click tests also from the order of the rendered nodes. A click travels from a
 * hit in the tree to the action UID in that hit, from there to the settings, and shows in the
 * nodes after the next render.
 */
#include "actions/UActionStepViews.h"

#include "actions/UTableItemAction.h"
#include "fixtures/views/ChartDashboardTesting.h"
#include "model/UApplicationIssue.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "views/UOverlayLabel.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UTreeSortHeaders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;

// A step of its own in an action of the global table, run without a node.
class LevelSortStep : public lu_test::ChartDashboardFixture {
 protected:
  std::vector<std::string> Issues;

  void SetUp() override {
    ChartDashboardFixture::SetUp();
    MakeSales();
    MakeView({Region});
    ShowOnDashboard(200, 100);
  }

  bool Run(const std::string& header, const std::string& ascending) {
    // Both arguments are expression source and not values, so a literal needs quotes of its own:
    // '["Size"]' in single quotes is the text ["Size"]. Each call adds another action to the
    // global table, and Issues keeps growing across calls.
    auto owned = std::make_unique<TTableItemAction>(DataSet.GetGlobalTable());
    TTableItemAction* action =
        static_cast<TTableItemAction*>(DataSet.GetGlobalTable()->AddAttribute(std::move(owned), false, false));
    auto step = std::make_unique<TActionStepSetLevelSort>();
    step->SetExpressionText(0, header);
    step->SetExpressionText(1, ascending);
    action->AddActionStep(std::move(step), -1);
    TActionExecutionContext context{[this](const TApplicationIssue& issue) { Issues.push_back(issue.Message); }};
    return action->Execute(TActionAndScope{action}, context);
  }
};

TEST_F(LevelSortStep, ANewHeaderTakesTheDirectionOfTheSecondExpression) {
  struct Case {
    const char* Ascending;
    bool Expected;
  };
  // Only False and 0 sort descending here. 'no', the empty expression and a lone comment are no
  // false value, so they leave the new header ascending.
  const std::vector<Case> cases = {{"False", false}, {"True", true}, {"0", false}, {"1", true},
                                   {"'TRUE'", true}, {"'no'", true}, {"", true},   {"// none", true},
                                   // Blanks around the word are no boolean: the sort stays ascending.
                                   {"' false'", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Ascending);
    // The stored name has to differ from the header, or the step would flip the stored direction
    // and not go by the second expression.
    Settings().SortOverlayName = "other";
    // Starting from the opposite value makes a direction that was left alone show up as a failure.
    Settings().SortOverlayDirIsAsc = !c.Expected;
    EXPECT_TRUE(Run("'[\"Size\"]'", c.Ascending));
    EXPECT_EQ(Settings().SortOverlayName, R"(["Size"])");
    EXPECT_EQ(Settings().SortOverlayDirIsAsc, c.Expected);
  }
  EXPECT_TRUE(Issues.empty());
}

TEST_F(LevelSortStep, TheStoredHeaderFlipsWhateverTheSecondExpressionSays) {
  Settings().SortOverlayName = R"(["Size"])";
  Settings().SortOverlayDirIsAsc = true;
  // From ascending, three runs give false, true, false, although the second expression says True
  // on each of them.
  for (const bool expected : {false, true, false}) {
    EXPECT_TRUE(Run("'[\"Size\"]'", "True"));
    EXPECT_EQ(Settings().SortOverlayDirIsAsc, expected);
  }
}

TEST_F(LevelSortStep, WithoutAnActiveViewNothingChanges) {
  // With no view to store a header in, the run still returns true: a missing view is not a failure
  // of the step.
  App.NavInfo().SetActiveDashboardItem(TUID(7, 7));
  Settings().SortOverlayName = "kept";
  EXPECT_TRUE(Run("'[\"Size\"]'", "True"));
  EXPECT_EQ(Settings().SortOverlayName, "kept");
}

TEST_F(LevelSortStep, AnExpressionWithErrorsFailsTheStep) {
  Settings().SortOverlayName = "kept";
  EXPECT_FALSE(Run("1 +", "True"));
  ASSERT_EQ(Issues.size(), 1u);
  EXPECT_NE(Issues[0].find("Errors in expression: '"), std::string::npos) << Issues[0];
  EXPECT_EQ(Settings().SortOverlayName, "kept");
  TakeCollectedLogMessages();
}

// Regions side by side under a header label; a click on the header runs the hidden sort action it got.
class HeaderClick : public lu_test::ChartDashboardFixture {
 protected:
  static constexpr int32_t Width = 240;
  static constexpr int32_t Height = 120;
  TOverlayLabel* Header = nullptr;
  std::vector<std::string> Issues;

  // The attribute the level under the header divides by.
  virtual TAttributePlain* Divided() { return Region; }

  void SetUp() override {
    ChartDashboardFixture::SetUp();
    MakeSales();
    // SetUp runs on the finished object, so this virtual call reaches a derived class's Divided.
    MakeView({Divided()});
    ViewLevel(1).DirectionMethod = dirmHorizontal;
    Header = static_cast<TOverlayLabel*>(ViewLevel(1).AddOverlay(std::make_unique<TOverlayLabel>(&ViewLevel(1))));
    Header->Name = "Header";
    Header->IsSortHeader = true;
    Header->Expression.SetText("categoryname");
    Header->PositionY = lpyTop;
    ShowOnDashboard(Width, Height);
  }

  // The first point, row by row, where the tree's header is hit.
  TOverlayHit FindHeader() {
    // Header is the label of the designed view; the rendered tree is searched for its counterpart
    // with the same UID, and hits are compared with that one.
    TOverlay* inTree = Tree->FindOverlayByUID(Header->FUID);
    for (int32_t y = 0; y < Height; y += 2)
      for (int32_t x = 0; x < Width; x += 2) {
        const TOverlayHit hit = Tree->TreeLevels.front()->FindOverlayAt(false, Renderer, 0, &Canvas,
                                                                        static_cast<float>(x), static_cast<float>(y),
                                                                        false, 1, NoDependencyTracking, 1u << vbAlways);
        // The null test keeps a miss from counting as a match when the label was not found in the
        // tree and inTree is null too.
        if (hit.Overlay != nullptr && hit.Overlay == inTree) return hit;
      }
    ADD_FAILURE() << "the header is nowhere";
    return {};
  }

  // Clicks the header and renders the next tree.
  void Click() {
    // The hit is looked up anew for each click, because the render at the end makes a new tree. A
    // failed ASSERT leaves only this method, and the calling test goes on.
    const TOverlayHit hit = FindHeader();
    ASSERT_NE(hit.Overlay, nullptr);
    auto* action = dynamic_cast<TTableItemAction*>(DataSet.GetAttributeByUID(hit.ActionUID));
    ASSERT_NE(action, nullptr);
    TActionExecutionContext context{[this](const TApplicationIssue& issue) { Issues.push_back(issue.Message); },
                                    hit.Overlay};
    EXPECT_TRUE(action->Execute(TActionAndScope{action, Chart, -1, hit.Node.TreeLevel, hit.Node.Index}, context));
    EXPECT_TRUE(Issues.empty()) << (Issues.empty() ? "" : Issues[0]);
    Render(Width, Height);
  }

  std::string Regions() {
    std::string text;
    for (int32_t i = 0; i < Level(1).LevelNodesCount; ++i)
      text += (i > 0 ? " " : "") + Level(1).DivisionAttribute->ValueToString(
                                       Level(1).NValueIndex[static_cast<uint64_t>(i)], StandardFormatSettings);
    return text;
  }
};

TEST_F(HeaderClick, ClickingTheHeaderTwiceReversesTheOrderAndRestoresIt) {
  Render(Width, Height);
  // The text attribute's header is the default, ascending.
  const std::string selected = Settings().SortOverlayName;
  ASSERT_EQ(ParseSelectedHeader(Settings()).size(), 3u) << selected;
  EXPECT_TRUE(Settings().SortOverlayDirIsAsc);
  EXPECT_EQ(Regions(), "East North South West");

  Click();
  EXPECT_EQ(Settings().SortOverlayName, selected) << "the click names the header already selected";
  EXPECT_FALSE(Settings().SortOverlayDirIsAsc);
  // rfind with position 0 can match only at the start, so this asks whether the text begins with
  // listmax, the descending key; ascending uses listmin.
  EXPECT_EQ(Level(1).SortExpression.Text().rfind("[listmax ", 0), 0u) << Level(1).SortExpression.Text();
  EXPECT_EQ(Regions(), "West South North East");

  Click();
  EXPECT_TRUE(Settings().SortOverlayDirIsAsc);
  EXPECT_EQ(Level(1).SortExpression.Text().rfind("[listmin ", 0), 0u);
  EXPECT_EQ(Regions(), "East North South West");
}

// Sorted by size first, the chart takes a click on an attribute's header in that attribute's first
// direction: names ascending, numbers descending.
class SizeFirstHeaderClick : public HeaderClick {
 protected:
  void SizeHeaderFirst() {
    auto& size = *static_cast<TOverlayLabel*>(ViewLevel(0).AddOverlay(std::make_unique<TOverlayLabel>(&ViewLevel(0))));
    size.Name = "Size Header";
    size.Expression.SetText("'Size'");
    size.PositionY = lpyTop;
    // The label on level 0 becomes the selected header in this render. A later click on the other
    // header then meets a new name and takes a first direction, where a click on the selected one
    // would flip.
    Render(Width, Height);
    EXPECT_EQ(Settings().SortOverlayName, R"(["Size"])");
  }
};

TEST_F(SizeFirstHeaderClick, ANameHeaderClickSortsTheNamesAscendingFirst) {
  SizeHeaderFirst();
  Click();
  const std::vector<std::string> selected = ParseSelectedHeader(Settings());
  ASSERT_EQ(selected.size(), 3u) << Settings().SortOverlayName;
  EXPECT_EQ(selected[0], "UID");
  EXPECT_EQ(selected[1], OverlayReferenceText(*Header));
  EXPECT_TRUE(Settings().SortOverlayDirIsAsc) << "a text attribute's action stores its header ascending";
  EXPECT_EQ(Regions(), "East North South West");
}

class AmountHeaderClick : public SizeFirstHeaderClick {
 protected:
  TAttributePlain* Divided() override { return Amount; }
};

TEST_F(AmountHeaderClick, ANumberHeaderClickSortsTheNumbersDescendingFirst) {
  SizeHeaderFirst();
  Click();
  EXPECT_EQ(ParseSelectedHeader(Settings()).size(), 3u) << Settings().SortOverlayName;
  EXPECT_FALSE(Settings().SortOverlayDirIsAsc) << "a number attribute's action stores its header descending";
  // The order is numeric: compared as text and descending, 9 8 7 5 would stand before 30.
  EXPECT_EQ(Regions(), "30 25 20 18 16 14 12 11 9 8 7 5");
}

}  // namespace
