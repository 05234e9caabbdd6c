/*
 * Checks how process selections travel from end-user filters to the marks and selected metrics of
 * a mined graph. Selection filters are collected into a record, turned into pairs of kind and UID
 * and read back; selectors become node and edge maps; maps and selectors are then applied to a
 * laid-out graph. The map tests work on plain values, the others on the mining fixture, whose
 * small log gives the expected counts. Calls within one test share state: Apply writes into Out,
 * and Seen gathers registered UIDs until the test clears it.
 */
#include "processmining/items/UProcessSelections.h"

#include "controls/UFilterProcess.h"
#include "controls/UUserFilterSettings.h"
#include "model/UDependencyCallback.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/processmining/MineProcessTesting.h"
#include "processmining/items/UEventLogTable.h"
#include "processmining/items/UTableItemComplexityFilteredGraph.h"
#include "processmining/items/UTableItemComplexitySliderPaths.h"
#include "processmining/items/UTableItemGraphLayout.h"
#include "rendering/UApplicationFonts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The node list and the flag are independent, so a selector can list nodes and still report no
// selection.
TProcessSelector NodesSelector(std::vector<int32_t> nodes, bool hasSelection = true) {
  TProcessSelector s;
  s.SelectedNodes = std::move(nodes);
  s.HasSelection = hasSelection;
  return s;
}

// Direction matters: from 1 to 2 is the key {1, 2}, not {2, 1}. HasSelection keeps its default
// here.
TProcessSelector EdgeSelector(int32_t from, int32_t to, bool inverted) {
  TProcessSelector s;
  s.Edge = {from, to};
  s.Inverted = inverted;
  return s;
}

TEST(ProcessSelectionMaps, SelectorsMarkNodesAndEdgesInTheirOrder) {
  TProcessSelectors selectors;
  selectors.ByKind[psfkActivityOrSelector] = NodesSelector({1, 2});
  selectors.ByKind[psfkActivityAndSelector] = NodesSelector({3});
  // The not selector comes after the or selector and overwrites node 2.
  selectors.ByKind[psfkActivityNotSelector] = NodesSelector({2});
  // Start and end selectors write their own slots of the node's triple, the second and the third.
  // Node 1 therefore keeps slnSelected from the or selector in the first slot and gains it in the
  // second.
  selectors.ByKind[psfkActivityStartSelector] = NodesSelector({1});
  // Without a selection a start or end selector marks nothing.
  selectors.ByKind[psfkActivityEndSelector] = NodesSelector({3}, false);
  // No other selector names node 4, so its entry comes from this one alone and the first two slots
  // stay slnNone.
  selectors.ByKind[psfkActivityEndNotSelector] = NodesSelector({4});
  // The first and third entries name the same edge with opposite inversion, so three selectors
  // give two map entries and the list order decides the state of 1>2.
  selectors.EdgeSelectors = {EdgeSelector(1, 2, false), EdgeSelector(2, 3, true), EdgeSelector(1, 2, true)};
  const TSelectionMaps maps = SelectionMapsOf(selectors, true);
  EXPECT_EQ(maps.Nodes, (std::map<int32_t, TNodeSelection>{{1, {slnSelected, slnSelected, slnNone}},
                                                            {2, {slnInvertedSelected, slnNone, slnNone}},
                                                            {3, {slnSelected, slnNone, slnNone}},
                                                            {4, {slnNone, slnNone, slnInvertedSelected}}}));
  // A later selector of one edge overwrites.
  EXPECT_EQ(maps.Edges, (std::map<TGraphEdgeKey, int32_t>{{{1, 2}, esInvertedSelected}, {{2, 3}, esInvertedSelected}}));
  EXPECT_TRUE(maps.Active());

  const TSelectionMaps inactive = SelectionMapsOf(selectors, false);
  EXPECT_FALSE(inactive.Active()) << "only the dashboard item the viewer works in is marked";
}

// A sequence holds when the selected edges occur in it as neighbouring pairs and the inverted ones
// do not; with no edges there is nothing to violate. In the last row 1>2 occurs, and 2>3 does not
// because 2 is followed by 4, so both conditions are met.
TEST(ProcessSelectionMaps, EdgeSelectionsOnActivitySequences) {
  struct TRow {
    const char* Name;
    std::vector<int32_t> Activities;
    std::map<TGraphEdgeKey, int32_t> Edges;
    bool Holds;
  };
  const TRow rows[] = {
      {"no edge selection", {1, 2}, {}, true},
      {"selected pair present", {1, 2, 3}, {{{2, 3}, esSelected}}, true},
      {"selected pair absent", {1, 3}, {{{2, 3}, esSelected}}, false},
      {"pairs are consecutive only", {2, 1, 3}, {{{2, 3}, esSelected}}, false},
      {"inverted pair absent", {1, 3}, {{{2, 3}, esInvertedSelected}}, true},
      {"inverted pair present", {2, 3}, {{{2, 3}, esInvertedSelected}}, false},
      {"both kinds", {1, 2, 4}, {{{1, 2}, esSelected}, {{2, 3}, esInvertedSelected}}, true},
  };
  for (const TRow& row : rows) EXPECT_EQ(HoldsEdgeSelections(row.Activities, row.Edges), row.Holds) << row.Name;
}

// The layout chain over the fixture's log (x and z Register, Check, Pay; y Register, Pay), then the
// selections applied to its output.
class ApplySelectionsTest : public lu_test::MineProcessFixture {
 protected:
  // Each item takes the UIDs of the ones before it, so the order is fixed: mined graph, slider
  // paths, filtered graph, layout. The layout gets an empty selector list, so Out starts without
  // selections from filters.
  void SetUp() override {
    MineProcessFixture::SetUp();
    RegisterApplicationFonts();
    Mine = Item();
    TTableItemComplexitySliderPaths* paths = GetComplexitySliderPathsItem(
        *Table, "TableItemComplexitySliderPaths", taComplexitySliderPaths, aaPrivate, Mine->UID(), Settings);
    TTableItemComplexityFilteredGraph* filtered = TTableItemComplexityFilteredGraph::GetOrCreate(
        *Table, "TableItemComplexityFilteredGraph", taComplexityFilteredGraph, aaPrivate, Mine->UID(), paths->UID(),
        Settings, pgstDetail);
    TTableItemGraphLayout* layout = GetGraphLayoutItem(*Table, Mine->UID(), filtered->UID(), true, false, Settings, {});
    layout->EnsureInitialized();
    // A fatal failure in SetUp keeps the test body from running, and here it also comes before the
    // output is dereferenced.
    ASSERT_TRUE(layout->FFatalErrors.empty());
    // Out is a copy, so applying selections to it leaves the layout item's own output as it was.
    Out = *layout->TypedOutput();
  }
  // Calls the static selection step directly, which lets a test combine maps and selectors freely
  // without creating filters for them. Values, colour mode and edge metric come from the same
  // mined item as the graph.
  void Apply(const TSelectionMaps& maps, const TProcessSelectors& selectors = {}) {
    const TTableItemMineProcess::TOutput& mined = Mined(Mine);
    const TEventLogTable log(*Table, Settings.EventLogSettings, [](const TUID&) {});
    TGraphMetricsInput metrics;
    metrics.Values = log.NumericValues();
    metrics.ColorMode = mined.ColorMode;
    metrics.EdgeMetric = mined.EdgeMetricType;
    // Out survives from one call to the next within a test, so the variations of the former call
    // are dropped first.
    Out.SelectedVariations.clear();
    TTableItemGraphLayout::ApplySelections(mined.Result, mined.Graph, metrics, pgabShowBoth, maps, selectors, Out);
  }
  // "name:state" of every node, "from>to:state" of every edge.
  std::string States() const {
    // The text follows the iteration order of the two containers, and the expected strings depend
    // on it: nodes by id, edges by source and then target. States appear as numbers, so
    // renumbering the display types changes the strings too.
    std::string text;
    for (const auto& [id, node] : Out.NodeInfos) text += node.Name + ":" + std::to_string(node.DisplayType.ToInt()) + " ";
    for (const auto& [key, edge] : Out.EdgeInfos) {
      text += Out.NodeInfos.at(key.first).Name + ">" + Out.NodeInfos.at(key.second).Name + ":" +
              std::to_string(edge.DisplayType.ToInt()) + " ";
    }
    return text;
  }
  TTableItemMineProcess* Mine = nullptr;
  TTableItemGraphLayout::TOutput Out;
};

TEST_F(ApplySelectionsTest, WithoutSelectionsEveryVariationCountsAndNothingIsMarked) {
  Apply({});
  EXPECT_EQ(States(), "Check:0 Pay:0 Register:0 NODE_START:0 NODE_END:0 Check>Pay:0 Pay>NODE_END:0 "
                      "Register>Check:0 Register>Pay:0 NODE_START>Register:0 ");
  // Three cases form two variations: x and z share one, y has the other.
  EXPECT_EQ(Out.SelectedCaseCount, 3);
  EXPECT_EQ(Out.SelectedVariations.size(), 2u);
  EXPECT_EQ(Out.NodeInfos.at(Key("Pay")).SelectedMetrics, Out.NodeInfos.at(Key("Pay")).Metrics);
}

TEST_F(ApplySelectionsTest, AnEdgeSelectorKeepsTheVariationsThatPassTheEdge) {
  TSelectionMaps maps;
  // Only the map is filled and the selectors stay empty, so maps.Edges alone decides which
  // variations are kept.
  maps.Edges[{Key("Register"), Key("Pay")}] = esSelected;
  Apply(maps);
  // Only y passes Register>Pay: its path is marked available, the rest stays unavailable.
  EXPECT_EQ(States(), "Check:3 Pay:4 Register:4 NODE_START:4 NODE_END:4 Check>Pay:3 Pay>NODE_END:4 "
                      "Register>Check:3 Register>Pay:1 NODE_START>Register:4 ");
  EXPECT_EQ(Out.SelectedCaseCount, 1);
  EXPECT_EQ(Out.EdgeSelections, maps.Edges);
  // Selected metrics count the kept cases only. Case y gives Register>Pay a weight of 1,
  // Register>Check falls to 0, and Pay counts 1 although all three cases pass it.
  EXPECT_EQ(Out.EdgeInfos.at({Key("Register"), Key("Pay")}).SelectedMetrics.Weight, 1);
  EXPECT_EQ(Out.EdgeInfos.at({Key("Register"), Key("Check")}).SelectedMetrics.Weight, 0);
  EXPECT_EQ(Out.NodeInfos.at(Key("Pay")).SelectedMetrics.CaseFreq, 1);

  // Applying again to the same Out also shows that earlier results are replaced: the count goes
  // from 1 to 2, and Register>Check turns from unavailable to available.
  maps.Edges[{Key("Register"), Key("Pay")}] = esInvertedSelected;
  Apply(maps);
  EXPECT_EQ(Out.SelectedCaseCount, 2) << "the inverted selector keeps exactly the others";
  EXPECT_EQ(Out.EdgeInfos.at({Key("Register"), Key("Pay")}).DisplayType, dtInvertedSelected);
  EXPECT_EQ(Out.EdgeInfos.at({Key("Register"), Key("Check")}).DisplayType, dtAvailable);
}

TEST_F(ApplySelectionsTest, NodeMarksAndSelectorsThatRefuseCases) {
  TSelectionMaps maps;
  // The slots of Check disagree on purpose, while Pay is marked in its last slot only; one marked
  // slot is enough to change the display.
  maps.Nodes[Key("Check")] = {slnSelected, slnNone, slnInvertedSelected};
  maps.Nodes[Key("Pay")] = {slnNone, slnNone, slnSelected};
  TProcessSelectors selectors;
  // A selector that admits case x only (by its value index).
  const int32_t x = Case->StringToValueIndexExact("x");
  // The maps hold no edges, so the choice of variations rests on AcceptsCase. Check is marked
  // inverted, yet the variation through it still counts: node marks affect the display, not which
  // cases are kept.
  TProcessSelector only;
  only.AcceptsCase = [x](int32_t c) { return c == x; };
  selectors.ByKind[psfkActivityOrSelector] = only;
  Apply(maps, selectors);
  EXPECT_EQ(Out.NodeInfos.at(Key("Check")).DisplayType, dtInvertedSelected) << "inverted wins";
  EXPECT_EQ(Out.NodeInfos.at(Key("Pay")).DisplayType, dtSelected);
  EXPECT_EQ(Out.NodeInfos.at(Key("Register")).DisplayType, dtAvailable);
  // The variation of x and z is selected by its first case, x: both of its cases count.
  EXPECT_EQ(Out.SelectedCaseCount, 2);
  // Only y uses this edge, and the selector refuses y.
  EXPECT_EQ(Out.EdgeInfos.at({Key("Register"), Key("Pay")}).DisplayType, dtUnavailable);
}

TEST_F(ApplySelectionsTest, TheLayoutItemRefusesSelectorsThatAreNoProcessFilters) {
  TTableItemComplexitySliderPaths* paths = GetComplexitySliderPathsItem(
      *Table, "TableItemComplexitySliderPaths", taComplexitySliderPaths, aaPrivate, Mine->UID(), Settings);
  TTableItemComplexityFilteredGraph* filtered = TTableItemComplexityFilteredGraph::GetOrCreate(
      *Table, "TableItemComplexityFilteredGraph", taComplexityFilteredGraph, aaPrivate, Mine->UID(), paths->UID(),
      Settings, pgstDetail);
  // Case is a valid object but not a process filter, so resolving the pair fails. The failure ends
  // up in FFatalErrors instead of leaving EnsureInitialized as an exception.
  TTableItemGraphLayout* layout = GetGraphLayoutItem(*Table, Mine->UID(), filtered->UID(), true, false, Settings,
                                                     {{psfkEdgeSelector, Case->UID()}});
  layout->EnsureInitialized();
  // Must be fatal, because the next line dereferences the first error.
  ASSERT_FALSE(layout->FFatalErrors.empty());
  EXPECT_THAT(*layout->FFatalErrors.begin(), testing::HasSubstr("nvalid cast: wrong type or null"));
  // With poly-lines no selector is resolved.
  layout = GetGraphLayoutItem(*Table, Mine->UID(), filtered->UID(), true, true, Settings,
                              {{psfkEdgeSelector, Case->UID()}});
  // The pair is the same unusable one and only the fifth argument has changed, so an empty error
  // set shows that the cast was not attempted.
  layout->EnsureInitialized();
  EXPECT_TRUE(layout->FFatalErrors.empty());
}

// Selection process filters of the fixture's event log, made as the end user's selections make them.
class ProcessSelectionFilterRecord : public lu_test::MineProcessFixture {
 protected:
  // Each control gets a fresh UID, so several filters of one type can exist side by side. A failed
  // cast is reported with EXPECT_NE, since ASSERT macros cannot be used in a function that returns
  // a value; the caller then receives null.
  TFilterProcess* Add(TProcessFilterType type, bool inverse) {
    TTableItemControl* control = App.CreateControlFromSettings(
        TUserFilterSettings::ForProcessFilter(Settings, ufSelection, type, inverse), nullptr, NoDependencyTracking,
        TUID::CreateUnique());
    auto* filter = dynamic_cast<TFilterProcess*>(control);
    EXPECT_NE(filter, nullptr);
    return filter;
  }
  // Registered UIDs are appended to Seen, which is not cleared here; a test that checks a single
  // call has to empty it first.
  TProcessSelectionFilters Collect(bool onlyActive, const TUID& timestamp) {
    const TEventLogSettings& log = Settings.EventLogSettings;
    return TProcessSelectionFilters::Collect(App, App, log.CaseId.UID, log.Activity.UID, timestamp, onlyActive,
                                             TDependencyCallback([this](TUID uid) { Seen.push_back(uid); }));
  }
  std::vector<TUID> Seen;
};

TEST_F(ProcessSelectionFilterRecord, KindsByTypeAndNegationAndTheirPairs) {
  TFilterProcess* any = Add(pftGoesThroughAny, false);
  TFilterProcess* all = Add(pftGoesThroughAll, false);
  TFilterProcess* notAny = Add(pftGoesThroughAny, true);
  // The result is not kept because the next start filter takes over its slot.
  Add(pftStartsWith, false);
  TFilterProcess* laterStart = Add(pftStartsWith, false);
  TFilterProcess* startNot = Add(pftStartsWith, true);
  TFilterProcess* end = Add(pftEndsWith, false);
  TFilterProcess* endNot = Add(pftEndsWith, true);
  // This filter and the next have no place in the record. Of the twelve filters added, seven fill
  // Single, two go to DirectlyFollowed, and these two and the first start filter are left out.
  Add(pftGoesThroughAll, true);
  Add(pftIndirectlyFollowed, false);
  TFilterProcess* edge = Add(pftDirectlyFollowed, false);
  TFilterProcess* notEdge = Add(pftDirectlyFollowed, true);
  const TProcessSelectionFilters record = Collect(false, Settings.EventLogSettings.Timestamp.UID);
  // The position in Single stands for type and negation together, so the order of this array is
  // part of the contract.
  const std::array<TFilterProcess*, 7> expected = {any, all, notAny, laterStart, startNot, end, endNot};
  EXPECT_EQ(record.Single, expected);
  EXPECT_EQ(record.DirectlyFollowed, (std::vector<TFilterProcess*>{edge, notEdge}));
  using TPair = std::pair<TProcessSelectionFilterKind, TUID>;
  // The pairs do not follow the slot order: the all filter sits in slot 1 but is listed before the
  // any filter of slot 0. Both edge filters share one kind, so only the UID tells the negated one
  // apart.
  const std::vector<TPair> pairs = record.ToPairs();
  EXPECT_EQ(pairs, (std::vector<TPair>{{psfkActivityAndSelector, all->UID()},
                                       {psfkActivityOrSelector, any->UID()},
                                       {psfkActivityNotSelector, notAny->UID()},
                                       {psfkActivityStartSelector, laterStart->UID()},
                                       {psfkActivityStartNotSelector, startNot->UID()},
                                       {psfkActivityEndSelector, end->UID()},
                                       {psfkActivityEndNotSelector, endNot->UID()},
                                       {psfkEdgeSelector, edge->UID()},
                                       {psfkEdgeSelector, notEdge->UID()}}));

  // FromPairs takes the kind as a plain integer, so the pairs are converted before the round trip.
  std::vector<std::pair<int32_t, TUID>> stored;
  for (const TPair& pair : pairs) stored.emplace_back(pair.first.ToInt(), pair.second);
  Seen.clear();
  const TProcessSelectionFilters back = TProcessSelectionFilters::FromPairs(
      *Table, stored, TDependencyCallback([this](TUID uid) { Seen.push_back(uid); }));
  EXPECT_EQ(back.Single, record.Single);
  EXPECT_EQ(back.DirectlyFollowed, record.DirectlyFollowed);
  // Each of the nine pairs is registered exactly once.
  EXPECT_EQ(Seen.size(), pairs.size());

  // A kind outside the table is registered and filed nowhere; an empty list registers nothing.
  Seen.clear();
  const TProcessSelectionFilters unknown = TProcessSelectionFilters::FromPairs(
      *Table, {{9, any->UID()}}, TDependencyCallback([this](TUID uid) { Seen.push_back(uid); }));
  EXPECT_EQ(Seen, std::vector<TUID>{any->UID()});
  EXPECT_EQ(unknown.Single, (std::array<TFilterProcess*, 7>{}));
  EXPECT_TRUE(unknown.DirectlyFollowed.empty());
  Seen.clear();
  TProcessSelectionFilters::FromPairs(*Table, {}, TDependencyCallback([this](TUID uid) { Seen.push_back(uid); }));
  EXPECT_TRUE(Seen.empty());
  // Case stands for an object of the wrong type; the other UIDs must fail with the same message.
  // UIDs are thus checked strictly, while an unknown kind is tolerated.
  for (const TUID& wrong : {TUID(0x5EED, 0x404), Case->UID(), TUID(1, 1)}) {
    const std::string error = lu_test::ErrorText<lu::AssertionFailure>(
        [&] { TProcessSelectionFilters::FromPairs(*Table, {{0, wrong}}, NoDependencyTracking); });
    EXPECT_THAT(error, testing::HasSubstr("Invalid cast: wrong type or null.")) << wrong.ToString();
  }
}

TEST_F(ProcessSelectionFilterRecord, MissingAttributesAndOnlyActive) {
  TFilterProcess* start = Add(pftStartsWith, false);
  TFilterProcess* end = Add(pftEndsWith, false);
  // onlyActive is false, so both filters would enter if the timestamp were given; the empty record
  // is due to the default UID alone.
  const TProcessSelectionFilters none = Collect(false, TUID());
  EXPECT_EQ(none.Single, (std::array<TFilterProcess*, 7>{}));
  EXPECT_TRUE(Seen.empty()) << "nothing is asked of the application";
  // No active selection filter: nothing enters, yet every candidate's end-user state was registered.
  const TProcessSelectionFilters active = Collect(true, Settings.EventLogSettings.Timestamp.UID);
  EXPECT_EQ(active.Single, (std::array<TFilterProcess*, 7>{}));
  // Activating a filter later would change the record, so the caller must depend on the state even
  // of filters that were left out.
  for (TFilterProcess* filter : {start, end}) {
    const TTableItem* state = filter->GetEndUserState(NoDependencyTracking);
    ASSERT_NE(state, nullptr);
    EXPECT_NE(std::find(Seen.begin(), Seen.end(), state->UID()), Seen.end());
  }
}

}  // namespace
}  // namespace DudizezAzevoz
