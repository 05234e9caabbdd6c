/*
 * Checks the last step of the process graph chain: turning the filtered graph into placed boxes
 * and edges, with labels, pens and selections. The fixture builds the chain anew on each call from
 * the current Settings, so a test changes Settings first and then compares the items it gets.
 * Separate tests work on the output's stored form byte by byte, with offsets counted from the
 * order in which the fields are written. The remaining ones call the helper functions for box
 * widths, edge limits, token sizes and animation samples directly, without an item.
 */
#include "processmining/items/UTableItemGraphLayout.h"

#include "UStreams.h"
#include "fixtures/common/CapturedStderr.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TextLines.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "fixtures/storage/LoadSaveTesting.h"
#include "graphlayout/UGraphLayoutDot.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "processmining/items/UTableItemComplexitySliderPaths.h"
#include "processmining/items/UTableItemOverallGraphConstraints.h"
#include "rendering/UApplicationFonts.h"
#include "storage/document/UFormatVersions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

class GraphLayoutItemTest : public lu_test::MineProcessFixture {
 protected:
  // Box widths come from measured label text, so the fonts must be registered before a layout is
  // computed.
  void SetUp() override {
    MineProcessFixture::SetUp();
    RegisterApplicationFonts();
  }
  // The whole chain as the heuristic miner makes it: mining, slider paths, filtered graph, layout.
  TTableItemGraphLayout* Layout() {
    TTableItemMineProcess* mine = Item();
    TTableItemComplexitySliderPaths* paths = GetComplexitySliderPathsItem(
        *Table, "TableItemComplexitySliderPaths", taComplexitySliderPaths, aaPrivate, mine->UID(), Settings);
    TTableItemComplexityFilteredGraph* filtered = TTableItemComplexityFilteredGraph::GetOrCreate(
        *Table, "TableItemComplexityFilteredGraph", taComplexityFilteredGraph, aaPrivate, mine->UID(), paths->UID(),
        Settings, pgstDetail);
    return GetGraphLayoutItem(*Table, mine->UID(), filtered->UID(), true, false, Settings, {});
  }
  // Fatal errors mean that the item could not be computed at all. A layout engine that fails is
  // reported in the Errors of the output instead, so tests for that must look there. The condition
  // in the message keeps begin() of an empty set from being read.
  const TTableItemGraphLayout::TOutput& Out(TTableItemGraphLayout* item) {
    item->EnsureInitialized();
    EXPECT_TRUE(item->FFatalErrors.empty()) << (item->FFatalErrors.empty() ? "" : *item->FFatalErrors.begin());
    return *item->TypedOutput();
  }
  std::string NodesText(const TTableItemGraphLayout::TOutput& out) {
    std::string text;
    for (const auto& [id, node] : out.ComputedLayout.Nodes()) text += node.Label + " ";
    return text;
  }
  // Writes "from>to:label/pen", so "Check>Pay:2/10" is an edge labelled 2 and drawn with pen 10.
  // The pen is cut to a whole number to keep the expected texts simple.
  std::string EdgesText(const TTableItemGraphLayout::TOutput& out) {
    std::string text;
    for (const auto& [key, edge] : out.ComputedLayout.Edges())
      text += out.ComputedLayout.Node(key.first).Label + ">" + out.ComputedLayout.Node(key.second).Label + ":" +
              edge.Label + "/" + std::to_string(static_cast<int>(edge.EdgeWidth)) + " ";
    return text;
  }
};

TEST_F(GraphLayoutItemTest, LaysOutTheFilteredGraph) {
  const TTableItemGraphLayout::TOutput& out = Out(Layout());
  EXPECT_TRUE(out.IsLayoutUsable());
  EXPECT_EQ(out.Errors.Bits(), 0u);
  EXPECT_EQ(NodesText(out), "Check Pay Register ");
  // Weights 2, 1, 2 over the range 1..2: pens 10, 2, 10; the edges of the start and end are markers.
  EXPECT_EQ(EdgesText(out), "Check>Pay:2/10 Register>Check:2/10 Register>Pay:1/2 ");
  // All three cases begin with Register and end with Pay, so each set holds one activity.
  EXPECT_EQ(out.StartSet, (std::set<int32_t>{Key("Register")}));
  EXPECT_EQ(out.EndSet, (std::set<int32_t>{Key("Pay")}));
  EXPECT_EQ(out.SelectedCaseCount, 3);
  // Three cases make two variations: x and z both run Register, Check, Pay, while y goes from
  // Register straight to Pay.
  EXPECT_EQ(out.SelectedVariations.size(), 2u);
  EXPECT_EQ(out.BaseCaseCount, 3);
  EXPECT_FALSE(out.ComputedLayout.ConstraintRanks.empty());
  // Register starts the cases: its box holds the start marker.
  EXPECT_EQ(out.ComputedLayout.Node(Key("Register")).Width,
            LayoutNodeWidth("Register", {.StartMarker = true}));
  // The layout placed the nodes: Register above Check above Pay.
  EXPECT_LT(out.ComputedLayout.Node(Key("Register")).Y, out.ComputedLayout.Node(Key("Check")).Y);
  EXPECT_LT(out.ComputedLayout.Node(Key("Check")).Y, out.ComputedLayout.Node(Key("Pay")).Y);
  // The start node is not an activity of the log, so no record belongs to it and -1 is returned.
  EXPECT_EQ(out.AnyDataRecordOfNode(out.StartNodeIndex), -1);
}

TEST_F(GraphLayoutItemTest, StartAndEndNodesAreLaidOutWhenShown) {
  Settings.ShowStartEnd = pgseNodes;
  const TTableItemGraphLayout::TOutput& out = Out(Layout());
  // The start and end nodes have the ids 3 and 4 and therefore follow the activities.
  EXPECT_EQ(NodesText(out), "Check Pay Register !!START_NODE!! !!END_NODE!! ");
  // With the start drawn as a node of its own, Register carries no start marker.
  EXPECT_TRUE(out.StartSet.empty());
  EXPECT_EQ(out.ComputedLayout.Node(out.StartNodeIndex).Width, 38);
  // All three cases pass this edge. Its weight 3 is now the highest, so it gets the widest pen.
  EXPECT_THAT(EdgesText(out), testing::HasSubstr("!!START_NODE!!>Register:3/10"));
}

TEST_F(GraphLayoutItemTest, TheSameDataGivesTheSameLayoutAndItSurvivesTheCache) {
  TTableItemGraphLayout* item = Layout();
  TStringStream saved;
  const_cast<TTableItemGraphLayout::TOutput&>(Out(item)).tofromStream(lu_test::CurrentSave(), saved);

  // Computed again from the same data: the same bytes.
  item->DeInitialize("again");
  TStringStream again;
  const_cast<TTableItemGraphLayout::TOutput&>(Out(item)).tofromStream(lu_test::CurrentSave(), again);
  // Equal bytes are a stronger check than equal fields: the order of the nodes and edges and every
  // coordinate must repeat too.
  EXPECT_EQ(again.Data(), saved.Data());
  // Taken after the second computation, so the comparisons below use the current output.
  const TTableItemGraphLayout::TOutput& out = Out(item);

  TStringStream in(saved.Data());
  TTableItemGraphLayout::TOutput read;
  read.tofromStream(lu_test::CurrentLoad(), in);
  TStringStream resaved;
  read.tofromStream(lu_test::CurrentSave(), resaved);
  // Saving what was read must give the same bytes, which also covers the fields that are not
  // compared one by one.
  EXPECT_EQ(resaved.Data(), saved.Data());
  EXPECT_EQ(read.ComputedLayout.Nodes(), out.ComputedLayout.Nodes());

  // Older forms (168: an obsolete integer per layout node, 180: obsolete layout flags): the layout
  // graph reads back; metric results of such caches are too old and computed again.
  for (const int32_t major : {168, 180}) {
    // Holds the layout graph and nothing else. Without metric results the old form can be loaded,
    // which shows that the layout graph itself is still understood.
    TTableItemGraphLayout::TOutput layoutOnly;
    layoutOnly.ComputedLayout = out.ComputedLayout;
    TStringStream old;
    layoutOnly.tofromStream(lu_test::AtMajor(lseSaveBinary, major), old);
    TStringStream oldIn(old.Data());
    TTableItemGraphLayout::TOutput fromOld;
    fromOld.tofromStream(lu_test::AtMajor(lseLoadBinary, major), oldIn);
    EXPECT_EQ(fromOld.ComputedLayout.Nodes(), out.ComputedLayout.Nodes()) << major;
    EXPECT_EQ(fromOld.ComputedLayout.Edges(), out.ComputedLayout.Edges()) << major;

    TStringStream withMetrics;
    // The same old form, now written from a full output: its metric results are what makes the
    // load fail.
    read.tofromStream(lu_test::AtMajor(lseSaveBinary, major), withMetrics);
    TStringStream metricsIn(withMetrics.Data());
    EXPECT_EQ(lu_test::ErrorText<TLoadAttrCacheException>(
                  [&] { fromOld.tofromStream(lu_test::AtMajor(lseLoadBinary, major), metricsIn); }),
              "Cache too old")
        << major;
  }

  // The enum-set width byte follows the layout graph; another width is refused.
  TTableItemGraphLayout::TOutput empty;
  TStringStream emptyForm, layoutForm;
  // Saving the layout graph on its own gives its length, which is needed to find the byte behind
  // it in the complete form.
  empty.tofromStream(lu_test::CurrentSave(), emptyForm);
  empty.ComputedLayout.tofromStream(lu_test::CurrentSave(), layoutForm);
  std::string bytes = emptyForm.Data();
  // Eleven integers of 4 bytes, 44 in all, come before the layout graph, and the width byte comes
  // directly after it. A new field ahead of the graph moves this position.
  const std::size_t widthAt = 11 * sizeof(int32_t) + layoutForm.Data().size();
  // Makes sure the offset hits the width byte before it is overwritten; otherwise the load could
  // fail for another reason.
  ASSERT_EQ(bytes[widthAt], 4);
  bytes[widthAt] = 8;
  TStringStream damaged(bytes);
  TTableItemGraphLayout::TOutput target;
  EXPECT_EQ(lu_test::ErrorText<TLoadAttrCacheException>([&] { target.tofromStream(lu_test::CurrentLoad(), damaged); }),
            "Invalid enumset size: TGraphLayoutErrors");
}

// The node and edge selection values are enumerations: a stored value beyond the last one is refused
// with its number, as every other enumeration of the stored form.
TEST(GraphLayoutOutput, StoredSelectionValuesAreChecked) {
  TTableItemGraphLayout::TOutput out;
  // The last of the three values and the edge value below are not zero, so they can be recognized
  // in the saved bytes.
  out.NodeSelections[5] = {slnSelected, slnNone, slnInvertedSelected};
  out.EdgeSelections[{1, 2}] = esInvertedSelected;
  TStringStream saved;
  out.tofromStream(lu_test::CurrentSave(), saved);
  const std::string bytes = saved.Data();
  // Six empty sets (a count each), the node count and key, then the three node values; after them
  // the edge count, from and to, then the edge value.
  const std::size_t nodeValue = 8 * sizeof(int32_t);
  // The edge count, from and to follow at 44, 48 and 52, which puts the edge value at 32 + 12 + 12
  // = 56.
  const std::size_t edgeValue = nodeValue + 3 * sizeof(int32_t) + 3 * sizeof(int32_t);
  // Reads one byte of a 4-byte integer: the lowest byte is stored first and holds the whole value
  // of such a small number.
  ASSERT_EQ(bytes[nodeValue + 2 * sizeof(int32_t)], slnInvertedSelected);
  ASSERT_EQ(bytes[edgeValue], esInvertedSelected);
  const struct {
    const char* Name;
    std::size_t At;
    char Value;
    const char* Error;
  } rows[] = {{"node value", nodeValue, 3, "Invalid enum value: 3"},
              {"edge value", edgeValue, 2, "Invalid enum value: 2"}};
  for (const auto& row : rows) {
    std::string damaged = bytes;
    // Only the lowest byte changes and the other three stay zero, so the loader sees exactly the
    // number in the row.
    damaged[row.At] = row.Value;
    TStringStream in(damaged);
    TTableItemGraphLayout::TOutput read;
    EXPECT_EQ(lu_test::ErrorText<std::exception>([&] { read.tofromStream(lu_test::CurrentLoad(), in); }), row.Error)
        << row.Name;
  }
  // The undamaged bytes must still load, which shows that the errors above come from the changed
  // values alone.
  TStringStream in(bytes);
  TTableItemGraphLayout::TOutput read;
  read.tofromStream(lu_test::CurrentLoad(), in);
  EXPECT_EQ(read.NodeSelections, out.NodeSelections);
  EXPECT_EQ(read.EdgeSelections, out.EdgeSelections);
}

// The shown variations are written as the node set they once were: a count, then each value once,
// ascending; loading gives the same values back.
TEST(GraphLayoutOutput, ShownVariationsKeepTheirStoredForm) {
  struct TCase {
    const char* Name;
    std::vector<int64_t> Inserted;
  };
  const TCase cases[] = {
      {"none", {}},
      {"one", {7}},
      {"unsorted with repeats", {42, 3, 42, 19, 3, 0}},
      {"negative and extreme", {INT64_MAX, -1, INT64_MIN, 1LL << 40}},
  };
  // The form of an empty output serves as a frame: each case puts its own count and values where
  // the empty form has a count of zero.
  TTableItemGraphLayout::TOutput empty;
  TStringStream emptyForm;
  empty.tofromStream(lu_test::CurrentSave(), emptyForm);
  // After the six node and edge sets, the two selection maps and the selected case count.
  const std::size_t countAt = 9 * sizeof(int32_t);
  for (const TCase& c : cases) {
    TTableItemGraphLayout::TOutput out;
    for (const int64_t v : c.Inserted) out.SelectedVariations.insert(v);
    // An ordered set gives the required form: 42, 3, 42, 19, 3, 0 becomes 0, 3, 19, 42 with the
    // count 4.
    const std::set<int64_t> reference(c.Inserted.begin(), c.Inserted.end());
    TStringStream values;
    int32_t count = static_cast<int32_t>(reference.size());
    lu_test::CurrentSave().tofromBinary32(values, count);
    for (int64_t v : reference) lu_test::CurrentSave().tofromBinary64(values, v);
    // The rest of the frame starts behind the 4 bytes of the old count, which the new count
    // replaces.
    const std::string expected =
        emptyForm.Data().substr(0, countAt) + values.Data() + emptyForm.Data().substr(countAt + sizeof(int32_t));

    TStringStream saved;
    out.tofromStream(lu_test::CurrentSave(), saved);
    EXPECT_EQ(saved.Data(), expected) << c.Name;
    TStringStream in(saved.Data());
    TTableItemGraphLayout::TOutput read;
    // A value that is in none of the cases: loading must replace the contents, not add to them.
    read.SelectedVariations.insert(99);
    read.tofromStream(lu_test::CurrentLoad(), in);
    // Both sides are copied into vectors, so the order of iteration is compared as well as the
    // values.
    EXPECT_EQ(std::vector<int64_t>(read.SelectedVariations.begin(), read.SelectedVariations.end()),
              std::vector<int64_t>(reference.begin(), reference.end()))
        << c.Name;
  }
}

TEST_F(GraphLayoutItemTest, ASliderChangeReusesTheMinedGraph) {
  Settings.ShowComplexitySlider = true;
  // Must be off, or the percentage would not be used.
  Settings.SliderState.ComplexitySliderAuto = false;
  Settings.SliderState.ComplexitySliderPercentage = 100;
  TTableItemGraphLayout* full = Layout();
  EXPECT_EQ(EdgesText(Out(full)), "Check>Pay:2/10 Register>Check:2/10 Register>Pay:1/2 ");
  TTableItemMineProcess* mine = Item();
  // Computing the layout has already mined the graph, so this item must be ready without a call of
  // its own.
  ASSERT_TRUE(mine->Initialized());
  const luhash_t mined = mine->OutputHash();

  Settings.SliderState.ComplexitySliderPercentage = 0;
  TTableItemGraphLayout* mainPath = Layout();
  // The slider position is part of the filter's settings, so another filter item and with it
  // another layout item is made.
  EXPECT_NE(mainPath, full);
  EXPECT_EQ(EdgesText(Out(mainPath)), "Check>Pay:2/10 Register>Check:2/10 ");
  // The same mining item, not computed again: only the filter and the layout follow the slider.
  EXPECT_EQ(Item(), mine);
  EXPECT_TRUE(mine->Initialized());
  // An unchanged hash shows that the mined output is the same, not just the item that holds it.
  EXPECT_EQ(mine->OutputHash(), mined);
}

// The mining item holds the whole graph settings: a colour or width change makes the pipeline anew.
TEST_F(GraphLayoutItemTest, AColourOrWidthChangeLaysOutAnew) {
  TTableItemGraphLayout* first = Layout();
  // Kept as text, so the comparison below does not depend on the first item's output.
  const std::string edges = EdgesText(Out(first));
  TTableItemMineProcess* mine = Item();
  ASSERT_TRUE(mine->Initialized());

  Settings.MetricColor.Color = 0xFF102030u;
  Settings.ProcessAColor.Color = 0xFF203040u;
  // Changes the pens themselves: widths now follow the longest waiting time, not the weight. The
  // two colours alone would not show in EdgesText.
  Settings.WidthMetricType = emMaxWT;
  TTableItemGraphLayout* wider = Layout();
  EXPECT_NE(wider, first);
  EXPECT_NE(EdgesText(Out(wider)), edges);
  EXPECT_NE(Item(), mine);
}

TEST_F(GraphLayoutItemTest, RefusesMissingInputsAndUnknownEngines) {
  // The attribute Case takes the place of the filtered graph.
  TTableItemGraphLayout* noFilter = GetGraphLayoutItem(*Table, Item()->UID(), Case->UID(), true, false, Settings, {});
  noFilter->EnsureInitialized();
  EXPECT_EQ(noFilter->FFatalErrors, (std::set<std::string>{"graph layout requires hidden edges."}));
  // No engine has this number. The getter still returns an item; the number is refused when the
  // item is initialized.
  Settings.GraphLayout = 7;
  TTableItemGraphLayout* unknown = Layout();
  unknown->EnsureInitialized();
  EXPECT_EQ(unknown->FFatalErrors, (std::set<std::string>{"No layout engine available."}));
}

// Rank orders that leave a constrained rank without nodes break an invariant of the stable layout: an
// assertion failure inside the engine is a failed layout like any other.
TEST_F(GraphLayoutItemTest, AnEngineAssertionIsAFailedLayout) {
  // The layout reads this shared item of the table, found by the event log settings, so a change
  // made here reaches the layout.
  TTableItemOverallGraphConstraints* constraints = GetOverallGraphConstraintsItem(*Table, Settings.EventLogSettings);
  // The constraints must be computed before they are changed, otherwise there would be no
  // sequences to count and the computation could replace the change.
  constraints->EnsureInitializedFrom(*Item());
  ASSERT_FALSE(constraints->FSequences.empty());
  // One empty map for each sequence: the sizes still match, but no node has a rank.
  constraints->FConstraints.FIntMapList.assign(constraints->FSequences.size(), {});
  TTableItemGraphLayout* item = Layout();
  const std::string log = lu_test::CapturedStderr([&] { item->EnsureInitialized(); });
  // A failed engine is a result of the layout, not a failure of the item. The details are in the
  // output's Errors.
  ASSERT_TRUE(item->FFatalErrors.empty()) << *item->FFatalErrors.begin();
  const TTableItemGraphLayout::TOutput& out = *item->TypedOutput();
  EXPECT_TRUE(out.Errors.Contains(gleDotError));
  EXPECT_FALSE(out.IsLayoutUsable());
  const std::vector<std::string> lines = lu_test::SplitAt(log, '\n');
  // Exactly one line is expected, so the failure is neither silent nor reported twice.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) { return line.starts_with("Info: Graph layout failed: "); }),
            1)
      << log;
  // The selections are applied after the failed layout all the same.
  EXPECT_EQ(out.SelectedCaseCount, 3);
}

TEST_F(GraphLayoutItemTest, TheCircularLayoutRunsThroughDot) {
  // This layout is computed by an external program, so the test can run only where that program is
  // found.
  if (DotExecutable().empty()) GTEST_SKIP() << "Graphviz dot is not installed (scripts/install-deps installs it)";
  Settings.GraphLayout = pglCircular;
  const TTableItemGraphLayout::TOutput& out = Out(Layout());
  EXPECT_TRUE(out.IsLayoutUsable());
  EXPECT_EQ(out.Errors.Bits(), 0u);
  // Without edges the loops below would check nothing and still pass.
  ASSERT_FALSE(out.ComputedLayout.Edges().empty());
  for (const auto& [id, node] : out.ComputedLayout.Nodes()) EXPECT_GT(node.Width, 0) << node.Label;
  // An edge needs at least two points to be drawn as a line.
  for (const auto& [key, edge] : out.ComputedLayout.Edges()) EXPECT_GE(edge.Path.size(), 2u);
}

TEST(GraphLayoutInput, NodeWidths) {
  RegisterApplicationFonts();
  // The label is too short to matter, which leaves the minimum width of 60.
  EXPECT_EQ(LayoutNodeWidth("A", {}), 60);
  const std::string name = "A rather long activity name";
  // The two markers together add 28 to the width, and the two bars in the next check add 24.
  EXPECT_EQ(LayoutNodeWidth(name, {.StartMarker = true, .EndMarker = true}), LayoutNodeWidth(name, {}) + 28);
  EXPECT_EQ(LayoutNodeWidth(name, {.NodeBar = true, .SecondNodeBar = true}), LayoutNodeWidth(name, {}) + 24);
  // A label 120 wide gives 120 / 1.2 + 8 = 108. One that is 60 wide gives 58 and is raised to 60.
  EXPECT_EQ(LayoutNodeWidth(name, {}), std::round(std::max(std::trunc(ProcessGraphLabelWidth(name) / 1.2) + 8, 60.0)));
}

TEST(GraphLayoutInput, TheEdgeLimitKeepsTheStrongestEdges) {
  const struct {
    const char* name;
    int edges;
    std::size_t limit;
    std::size_t kept;
  } rows[] = {{"800 of 800", 800, 800, 800}, {"801 of 800", 801, 800, 800}, {"401 of 400", 401, 400, 400}};
  for (const auto& row : rows) {
    std::map<TGraphEdgeKey, TEdgeMetrics> edges;
    // Every edge weighs 5 but edge 7, which weighs 1; the last of the equal ones goes when one must.
    for (int i = 0; i < row.edges; ++i) edges[{i, i + 1}].Metrics.Weight = i == 7 ? 1 : 5;
    // The limit picks edges by weight, but the result is ordered by key again.
    const std::vector<TGraphEdgeKey> kept = ChooseLayoutEdges(edges, row.limit);
    EXPECT_EQ(kept.size(), row.kept) << row.name;
    EXPECT_TRUE(std::is_sorted(kept.begin(), kept.end())) << row.name;
    const bool weakKept = std::find(kept.begin(), kept.end(), TGraphEdgeKey{7, 8}) != kept.end();
    // The weak edge stays as long as everything fits: at 800 of 800 it is kept, at 801 of 800 it
    // is the one that goes.
    EXPECT_EQ(weakKept, row.edges <= static_cast<int>(row.limit)) << row.name;
  }
  std::map<TGraphEdgeKey, TEdgeMetrics> equal;
  for (int i = 0; i < 3; ++i) equal[{i, i + 1}].Metrics.Weight = 2;
  // With equal weights the key decides, so {2, 3} is dropped. This keeps the choice the same from
  // run to run.
  EXPECT_EQ(ChooseLayoutEdges(equal, 2), (std::vector<TGraphEdgeKey>{{0, 1}, {1, 2}}));
}

TEST(GraphLayoutInput, CaseTokenSizes) {
  // The records in the rows are indexes into these values. The 7 at index 3 is in none of the
  // rows, so its token keeps the default size 20.
  const std::vector<double> values{0, 25, 100, 7};
  const struct {
    const char* name;
    std::vector<int32_t> records;
    std::vector<double> sizes;
  } rows[] = {
      {"square root of the value range", {0, 1, 2}, {0, 15, 30, 20}},
      {"no size records", {}, {20, 20, 20, 20}},
      {"one value only", {1}, {20, 30, 20, 20}},
  };
  // With 0, 25 and 100 in use, 25 gets 30 x sqrt(25 / 100) = 15 and 100 gets the full 30. A single
  // value counts as the largest and gets 30.
  for (const auto& row : rows) EXPECT_EQ(EllipseSizesOf(values, row.records, 4), row.sizes) << row.name;
  // When every value is zero there is nothing to scale by, and all tokens get the default 20.
  const std::vector<double> zeros{0, 0};
  EXPECT_EQ(EllipseSizesOf(zeros, {0, 1}, 2), (std::vector<double>{20, 20}));
}

TEST(GraphLayoutInput, AnimationSamplesAreBoundedAndRepeatable) {
  // 2000 cases just fit the limit; with 2001 one case has to be left out.
  for (const int32_t cases : {2000, 2001}) {
    TMinedEventLog log;
    std::vector<TCase> all;
    for (int32_t c = 0; c < cases; ++c) all.push_back({c, 0, 0});
    log.AllVariationCases = MakeCasesArray(std::move(all));
    // The first variation owns the cases 0 to 999 and the second the rest from 1000 on: 1000 or
    // 1001 cases, depending on the row.
    log.Variations = TMemoryMappedFileArray<TVariation>(
        std::vector<TVariation>{{1, 0, 0, 1000}, {1, 2, 1000, cases - 1000}});
    log.VariationActivities = MakeIntArray({1, 0, 1, 1});
    TTableItemGraphLayout::TOutput layout;
    // Selects the second variation.
    layout.SelectedVariations = {2};
    const auto first = SampleAnimationCases(layout, log, false);
    EXPECT_EQ(first.size(), 2000u) << cases;
    // The sample for the same input must not change between calls, or the animation would show
    // other cases each time.
    EXPECT_EQ(SampleAnimationCases(layout, log, false), first) << cases;
    if (cases == 2000) {
      // When everything fits, the cases keep the order of the log and the selection does not
      // matter.
      for (std::size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i].first->CaseId, static_cast<int32_t>(i));
    } else {
      // The selected variation's 1001 cases come first.
      EXPECT_EQ(first[0].first->CaseId, 1000);
      // The cases 1000 to 2000 fill the places 0 to 1000. The other variation gets the remaining
      // 999 places.
      EXPECT_EQ(first[1000].first->CaseId, 2000);
    }
  }
}

}  // namespace
}  // namespace DudizezAzevoz
