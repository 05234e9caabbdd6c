/*
 * Checks which edges of a mined process graph stay visible at given slider positions, and how
 * those positions reach the settings of the filter item. Each test changes the fixture's Settings
 * and then asks for an item, because the getters take Settings as they are at the call. The mined
 * graph feeds the slider paths, and both feed the detail filter; the edge slider works without
 * paths. Results are compared as text, so the order of VisibleEdges is part of what is expected.
 */
#include "processmining/items/UTableItemComplexityFilteredGraph.h"

#include "fixtures/processmining/MineProcessTesting.h"
#include "processmining/items/UTableItemComplexitySliderPaths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace DudizezAzevoz {
namespace {

class ComplexityFilteredGraphItemTest : public lu_test::MineProcessFixture {
 protected:
  // Only the detail slider works on slider paths; for the other slider types the paths UID stays
  // empty. The mining item is fetched with the same slider, since its settings depend on the
  // slider type too.
  TTableItemComplexityFilteredGraph* Filtered(TPGraphSliderTypes slider) {
    TTableItemMineProcess* mine = Item(slider);
    TUID paths;
    if (slider == pgstDetail)
      paths = GetComplexitySliderPathsItem(*Table, "TableItemComplexitySliderPaths", taComplexitySliderPaths,
                                           aaPrivate, mine->UID(), Settings)
                  ->UID();
    return TTableItemComplexityFilteredGraph::GetOrCreate(*Table, "TableItemComplexityFilteredGraph",
                                                          taComplexityFilteredGraph, aaPrivate, mine->UID(), paths,
                                                          Settings, slider);
  }
  std::string Edges(TTableItemComplexityFilteredGraph* item) {
    std::string text;
    for (const auto& [key, edge] : item->TypedInitializedOutput()->VisibleEdges)
      text += Name(key.first) + ">" + Name(key.second) + " ";
    return text;
  }
  // The three activities take the value indexes 0 to 2, so the start node follows as 3 and the end
  // node as 4. Those two ids have no activity value that could be printed.
  std::string Name(int32_t id) { return id == 3 ? "S" : id == 4 ? "E" : Activity->ValueToString(id, StandardFormatSettings); }
};

TEST_F(ComplexityFilteredGraphItemTest, TheComplexitySliderThinsTheMinedGraph) {
  Settings.ShowComplexitySlider = true;
  // Lets the edges of S and E into the result; the edge slider test leaves this unset and expects
  // none of them.
  Settings.ShowStartEnd = pgseNodes;
  const struct {
    const char* name;
    double percentage;
    bool automatic;
    std::string edges;
  } rows[] = {
      {"everything", 100, false, "Check>Pay Pay>E Register>Check Register>Pay S>Register "},
      {"the main path", 0, false, "Check>Pay Pay>E Register>Check S>Register "},
      // The initial position shows every path of this small graph.
      {"automatic", 0, true, "Check>Pay Pay>E Register>Check Register>Pay S>Register "},
  };
  for (const auto& row : rows) {
    Settings.SliderState.ComplexitySliderPercentage = row.percentage;
    // The automatic flag wins over the percentage: 0 alone leaves the main path, while 0 with the
    // flag set shows the branch Register>Pay as well.
    Settings.SliderState.ComplexitySliderAuto = row.automatic;
    TTableItemComplexityFilteredGraph* item = Filtered(pgstDetail);
    EXPECT_EQ(Edges(item), row.edges) << row.name;
    // One path exists beyond the main one, so there is one step wherever the slider stands.
    EXPECT_EQ(item->TypedInitializedOutput()->PathSteps, 1) << row.name;
  }
}

TEST_F(ComplexityFilteredGraphItemTest, TheGetterTakesTheSliderPositions) {
  Settings.ShowComplexitySlider = true;
  Settings.SliderState.ComplexitySliderAuto = false;
  Settings.SliderState.ComplexitySliderPercentage = 37.8;
  // The fraction is cut off, not rounded: 37.8 becomes 37.
  EXPECT_EQ(Filtered(pgstDetail)->TypedSettings().ComplexitySliderPercentage, 37.0);
  EXPECT_EQ(Filtered(pgstDetail)->TypedSettings().EdgeStepPercentage, -1);
  Settings.ShowEdgePercentageSlider = true;
  Settings.DefaultEdgeSliderPercentage = 30;
  EXPECT_EQ(Filtered(pgstEdgeActivity)->TypedSettings().EdgeStepPercentage, 30);
  // A position set by the end user replaces the default of 30.
  Settings.SliderState.EdgeFreqPercentage = 60;
  EXPECT_EQ(Filtered(pgstEdgeActivity)->TypedSettings().EdgeStepPercentage, 60);
  // With the slider hidden, the stored position 37.8 no longer counts and the filter gets 100.
  Settings.ShowComplexitySlider = false;
  EXPECT_EQ(Filtered(pgstEdgeActivity)->TypedSettings().ComplexitySliderPercentage, 100.0);
}

TEST_F(ComplexityFilteredGraphItemTest, TheEdgeSliderKeepsTheMinimalTree) {
  Settings.ShowEdgePercentageSlider = true;
  Settings.SliderState.EdgeFreqPercentage = 0;
  TTableItemComplexityFilteredGraph* item = Filtered(pgstEdgeActivity);
  // Register > Pay is no node's strongest edge.
  EXPECT_EQ(Edges(item), "Check>Pay Register>Check ");
  // Two of the three edges belong to the minimal tree, which leaves one edge for the slider to add
  // or remove.
  EXPECT_EQ(item->TypedInitializedOutput()->EdgeSteps, 1);
  Settings.SliderState.EdgeFreqPercentage = 100;
  EXPECT_EQ(Edges(Filtered(pgstEdgeActivity)), "Check>Pay Register>Check Register>Pay ");
}

TEST_F(ComplexityFilteredGraphItemTest, NeedsItsInputItems) {
  // The attribute Case is passed where another kind of item is needed, first as the paths and then
  // as the mining item. The failure does not come out of EnsureInitialized as an exception; it is
  // left in FFatalErrors.
  TTableItemComplexityFilteredGraph* detail = TTableItemComplexityFilteredGraph::GetOrCreate(
      *Table, "F", taComplexityFilteredGraph, aaPrivate, Item()->UID(), Case->UID(), Settings, pgstDetail);
  detail->EnsureInitialized();
  EXPECT_EQ(detail->FFatalErrors, (std::set<std::string>{"Graph-hidden edges requires complexity slider paths."}));
  TTableItemComplexityFilteredGraph* edges = TTableItemComplexityFilteredGraph::GetOrCreate(
      *Table, "F", taComplexityFilteredGraph, aaPrivate, Case->UID(), TUID(), Settings, pgstEdgeActivity);
  edges->EnsureInitialized();
  EXPECT_EQ(edges->FFatalErrors, (std::set<std::string>{"TTableItemComplexityFilteredGraph requires mine process."}));
}

}  // namespace
}  // namespace DudizezAzevoz
