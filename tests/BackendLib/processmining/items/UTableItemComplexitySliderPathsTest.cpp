/*
 * Checks how a mined graph is split into a main path and its branches for the complexity slider,
 * and which slider position is proposed at first. The paths item reads the output of a mining
 * item, so a failing input or an impossible weight threshold shows up as a fatal error of the
 * paths item. Other tests cover the cases that give no paths at all, and the copying of the graph
 * settings into the item's own settings. Output and settings are also written and read back, in
 * binary and XML form.
 */
#include "processmining/items/UTableItemComplexitySliderPaths.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace DudizezAzevoz {
namespace {

class ComplexitySliderPathsItemTest : public lu_test::MineProcessFixture {
 protected:
  TTableItemComplexitySliderPaths* Paths(const TUID& mineItem) {
    return GetComplexitySliderPathsItem(*Table, "TableItemComplexitySliderPaths", taComplexitySliderPaths, aaPrivate,
                                        mineItem, Settings);
  }
  // Writes the edges of a path in walking order and closes it with its average weight, as in "0>2
  // avg 1; ". The paths keep their order in the output, so the main path must come first.
  std::string PathText(const TTableItemComplexitySliderPaths::TOutput& out) {
    std::string text;
    for (const TComplexitySliderPath& p : out.FPaths) {
      for (const auto& [from, to] : p.Edges) text += std::to_string(from) + ">" + std::to_string(to) + " ";
      text += "avg " + std::to_string(p.AverageWeight) + "; ";
    }
    return text;
  }
};

TEST_F(ComplexitySliderPathsItemTest, PathsOfTheMinedGraph) {
  Settings.ShowComplexitySlider = true;
  // With no minimum number of visible edges, the weights alone decide the initial position.
  Settings.CompSliderMinNumEdgesAlwaysVisible = 0;
  TTableItemComplexitySliderPaths* item = Paths(Item()->UID());
  const auto& out = *item->TypedInitializedOutput();
  // Register > Check > Pay is the main path (cases x and z); Register > Pay (case y) the only branch.
  const std::string r = std::to_string(Key("Register")), c = std::to_string(Key("Check")),
                    p = std::to_string(Key("Pay"));
  // The ids 3 and 4 are the start and end nodes. The main path runs from one to the other, while
  // the branch holds just the edge that the main path lacks.
  EXPECT_EQ(PathText(out), "3>" + r + " " + r + ">" + c + " " + c + ">" + p + " " + p + ">4 avg 2; " + r + ">" + p +
                               " avg 1; ");
  // The branch weighs at least round(2 * 7 %) = 0 and fits the maximum: every path is shown at first, at
  // 2 x 100 / (2 - 1) percent, which the filtered graph takes as all of them.
  EXPECT_EQ(out.FInitialSliderPercentage, 200.0);
  EXPECT_TRUE(out.FEdgeCompareTypes.empty());
  EXPECT_TRUE(out.FNodeCompareTypes.empty());
  EXPECT_EQ(item->TempAttributeFor, taComplexitySliderPaths);

  // The output survives its cache form unchanged, so a reloaded graph shows the same paths.
  TStringStream saved;
  // One tofromStream both saves and loads, so it is not const even when it only writes; the cast
  // lets it run on the item's const output.
  const_cast<TTableItemComplexitySliderPaths::TOutput&>(out).tofromStream(lu_test::CurrentSave(), saved);
  TStringStream in(saved.Data());
  TTableItemComplexitySliderPaths::TOutput read;
  read.tofromStream(lu_test::CurrentLoad(), in);
  EXPECT_EQ(read.FPaths, out.FPaths);
  EXPECT_EQ(read.FInitialSliderPercentage, out.FInitialSliderPercentage);
}

TEST_F(ComplexitySliderPathsItemTest, NoPathsWithoutTheSliderOrForProcessFilters) {
  const struct {
    const char* name;
    bool slider, filter;
    int32_t threshold;
  } rows[] = {{"slider off", false, false, 1},
              {"process filter", true, true, 1},
              {"threshold above every edge, no slider", false, false, 50}};
  // Without paths the initial position must be 100, so that nothing is hidden. The last row uses
  // the threshold 50, which fails the item when the slider is shown; with the slider off no path
  // is walked and the threshold does no harm.
  for (const auto& row : rows) {
    Settings.ShowComplexitySlider = row.slider;
    Settings.IsForPGFilter = row.filter;
    Settings.WeightThreshold.SetText(std::to_string(row.threshold));
    const auto& out = *Paths(Item()->UID())->TypedInitializedOutput();
    EXPECT_TRUE(out.FPaths.empty()) << row.name;
    EXPECT_EQ(out.FInitialSliderPercentage, 100.0) << row.name;
  }
}

// A weight threshold above every edge leaves the start node without an edge to walk: the item fails with
// the check that names it.
TEST_F(ComplexitySliderPathsItemTest, ThresholdAboveEveryEdgeFailsTheItem) {
  Settings.ShowComplexitySlider = true;
  Settings.WeightThreshold.SetText("50");
  TTableItemComplexitySliderPaths* item = Paths(Item()->UID());
  // The failure is expected, so what it writes to stderr is kept out of the test output.
  testing::internal::CaptureStderr();
  item->EnsureInitialized();
  testing::internal::GetCapturedStderr();
  // Must hold before the next line reads the first error, since begin() of an empty set may not be
  // dereferenced.
  ASSERT_EQ(item->FFatalErrors.size(), 1u);
  EXPECT_THAT(*item->FFatalErrors.begin(), testing::HasSubstr("The start node does not go anywhere."));
}

TEST_F(ComplexitySliderPathsItemTest, NeedsAMineProcessItem) {
  // Case is an attribute, not a mining item.
  TTableItemComplexitySliderPaths* item = Paths(Case->UID());
  item->EnsureInitialized();
  EXPECT_EQ(item->FFatalErrors, (std::set<std::string>{"Graph-hidden edges requires mine process."}));
}

TEST_F(ComplexitySliderPathsItemTest, SettingsFollowTheGraphSettings) {
  Settings.ShowStartEnd = pgseNodes;
  Settings.ShowAB = pgabShowB;
  Settings.CompSliderProportionOfMainPath = 3.5;
  TTableItemComplexitySliderPaths* item = Paths(Item()->UID());
  const auto& s = item->TypedSettings();
  EXPECT_TRUE(s.ShowStartEndNodes);
  EXPECT_EQ(s.ShowAB, pgabShowB);
  EXPECT_EQ(s.CompSliderProportionOfMainPath, 3.5);
  // Not set above, so this is the default that the graph settings bring along.
  EXPECT_EQ(s.CompSliderMinNumEdgesAlwaysVisible, 25);

  const TBXMLNodePtr node = MakeBXMLNode("Settings");
  const_cast<TSettingsBase*>(item->Settings())->tofromXML(lu_test::CurrentLoadSave(lseSaveXML), node);
  // Reads into a fresh object, so the values can only come from the XML node. The 3.5 differs from
  // the default 7, which a lost key would give.
  TTableItemComplexitySliderPaths::TSettings read;
  read.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), node);
  EXPECT_EQ(read.MineProcessTableItemUUID, s.MineProcessTableItemUUID);
  EXPECT_EQ(read.ShowAB, pgabShowB);
  EXPECT_EQ(read.CompSliderProportionOfMainPath, 3.5);
  TTableItemComplexitySliderPaths::TSettings defaults;
  // A node without children stands for settings stored with none of the keys: each checked value
  // falls back to its default.
  defaults.tofromXML(lu_test::CurrentLoadSave(lseLoadXML), MakeBXMLNode("Empty"));
  EXPECT_TRUE(defaults.ShowEdgesBelowThreshold);
  EXPECT_EQ(defaults.CompSliderMaxNumEdgeInitiallyVisible, 80);
  EXPECT_EQ(defaults.CompSliderProportionOfMainPath, 7.0);
}

}  // namespace
}  // namespace DudizezAzevoz
