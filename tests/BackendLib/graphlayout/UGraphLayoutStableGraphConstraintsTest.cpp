/*
 * Turns small event logs and hand-built graphs into ranks and left-to-right orders and compares
 * them with fixed results. A log goes through LayoutGraphFromEventLog into a graph;
 * BuildRankConstraints then fills the constraint graph and the working data, and
 * ComputeOrderConstraints takes both, so these calls keep that order.
 * ComputeOverallGraphConstraints gives the end result in one call, or a warning text and no ranks
 * when the log is too large. Other tests split a graph into connected parts and carry the ranks
 * over to the working graph, and the last one chains these phases on a filtered graph.
 */
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/TestScale.h"
#include "graphlayout/USugiyamaGraph.h"
#include "log/ULogging.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Activity ids are plain integers. The expected rank lists below are written in ascending id
// order, so changing a value here can reorder them: X must stay above C for {C, X} to hold.
constexpr int A = 0;
constexpr int B = 1;
constexpr int C = 2;
constexpr int D = 3;
constexpr int X = 5;

TConstraintLogView Log(const std::vector<std::pair<std::vector<int32_t>, int32_t>>& variations) {
  TConstraintLogView log;
  for (const auto& [activities, cases] : variations) log.Variations.push_back({activities, cases});
  return log;
}

// The edge table and the two key lists are separate, so an edge has to be entered in all three.
// Keys are appended without a check for duplicates: call this once per edge, in the order the key
// lists should have.
void AddLayoutEdge(TLayoutGraph& g, int tail, int head, double labelValue = 1) {
  TLayoutEdge e;
  e.LabelValue = labelValue;
  g.AddEdge({tail, head}, e);
  g.OutEdgeKeys[tail].push_back({tail, head});
  g.InEdgeKeys[head].push_back({tail, head});
}

TLayoutGraph Graph(const std::vector<int>& nodes, const std::vector<std::pair<int, int>>& edges) {
  TLayoutGraph g;
  for (int id : nodes) {
    g.Nodes()[id] = {};
    // Indexing alone creates an empty key list, so a node without edges can still be looked up
    // with at().
    g.OutEdgeKeys[id];
    g.InEdgeKeys[id];
  }
  for (const auto& [t, h] : edges) AddLayoutEdge(g, t, h);
  return g;
}

// The ranks and orders of a log, with the computation's working data kept for inspection.
struct TComputed {
  TLayoutGraph G;
  TConstraintGraph CG;
  TStableConstraintData D;

  // G is built in the initialiser list, while CG and D start out empty and are filled in the body.
  // The order step takes both as the rank step leaves them, so the two calls cannot be swapped.
  explicit TComputed(const TConstraintLogView& log) : G(LayoutGraphFromEventLog(log)) {
    BuildRankConstraints(CG, log, G, D);
    ComputeOrderConstraints(D, G, CG);
  }
};

TEST(ConstraintData, SequencesGrowASymmetricMatrix) {
  TStableConstraintData d;
  d.AddSequence({});
  EXPECT_EQ(d.FSequences[0].Id, 0);
  EXPECT_EQ(d.FSequenceMatrix.size(), 1u);
  EXPECT_EQ(d.SequenceWeight(TSequenceId(0), TSequenceId(0)), 0);
  d.AddSequence({});
  d.AddSequence({});
  EXPECT_EQ(d.FSequences[2].Id, 2);
  // One call must be visible from both sides: the weight 5 for (0, 2) is read back for (2, 0) as
  // well.
  d.AddSequenceWeight(0, 2, 5);
  EXPECT_EQ(d.SequenceWeight(TSequenceId(0), TSequenceId(2)), 5);
  EXPECT_EQ(d.SequenceWeight(TSequenceId(2), TSequenceId(0)), 5);
  // On the diagonal both mirrored additions fall on the same cell, so adding 5 once reads back as
  // 10.
  d.AddSequenceWeight(1, 1, 5);
  EXPECT_EQ(d.SequenceWeight(TSequenceId(1), TSequenceId(1)), 10);
  EXPECT_EQ(d.SequenceWeight(TSequenceId(1), TSequenceId(2)), 0);
  EXPECT_THAT(lu_test::AssertionLine([&] { d.AddSequenceWeight(3, 0, 1); }),
              HasSubstr("Assertion failed: FSequenceMatrix.size() > seq1."));
  // The condition has an upper bound only. It still catches -1, because the comparison with an
  // unsigned size turns -1 into a huge number.
  EXPECT_THAT(lu_test::AssertionLine([&] { d.SequenceWeight(TSequenceId(0), TSequenceId(-1)); }),
              HasSubstr("Assertion failed: FSequenceMatrix[seq1.Value()].size() > seq2.Value()."));
}

TEST(ConstraintData, AccessorsTestTheirBounds) {
  TStableConstraintData d;
  // AddOrderNode does not grow the ranks: they must be sized first, and with two ranks, rank 2
  // fails its assertion below.
  d.FRanks.resize(2);
  d.AddSequence({});
  // The new order node is entered in its rank by index, here 0 on rank 1, while its Node and Order
  // stay -1 until something sets them.
  d.AddOrderNode(TRank(1), TSequenceId(0), true, 7);
  EXPECT_EQ(d.FOrderNodes[0].Node, -1);
  EXPECT_EQ(d.FOrderNodes[0].Order, -1);
  EXPECT_THAT(d.FRanks[1].nodes, ElementsAre(0));
  EXPECT_THAT(lu_test::AssertionLine([&] { d.RankOf(TRank(-1)); }),
              HasSubstr("Assertion failed: rank.Index() < FRanks.size() && rank >= TRank(0)."));
  EXPECT_THAT(lu_test::AssertionLine([&] { d.OrderNodeOf(TOrderNodeId(1)); }),
              HasSubstr("Assertion failed: index.Value() < FOrderNodes.size()."));
  EXPECT_THAT(lu_test::AssertionLine([&] { d.AddOrderNode(TRank(2), TSequenceId(0), false, 1); }),
              HasSubstr("Assertion failed: rank.Index() < FRanks.size()."));
  EXPECT_THAT(lu_test::AssertionLine([&] { d.SequenceOf(TSequenceId(1)); }),
              HasSubstr("Assertion failed: id.Value() >= 0 && id.Value() < FSequences.size()."));
  d.AddComponent();
  // Adding the order node does two things: its sequence 0 becomes findable through component 0,
  // and the component counts one node on rank 1. A sequence that was put in no component raises an
  // error when asked for.
  d.AddToComponent(d.FOrderNodes[0], TComponentId(0));
  EXPECT_EQ(d.ComponentOfSequence(TSequenceId(0)).Value(), 0);
  EXPECT_EQ(d.FComponents[0].RankCounts, (std::map<int, int>{{1, 1}}));
  EXPECT_THAT(lu_test::ErrorText([&] { d.ComponentOfSequence(TSequenceId(3)); }), HasSubstr("Object is nullptr"));
}

TEST(ConstraintData, ConstraintGraphRanksAndEdges) {
  TConstraintGraph cg;
  cg.SetRank(4, 3);
  EXPECT_EQ(cg.NodeOf(4).Group, -1);
  EXPECT_EQ(cg.NodeOf(4).Sequence, -1);
  // Setting a lower rank does not shrink the range: MaxRank stays 3 from the first call although
  // the only node is now on rank 1. UpdateRankRange has to be called before the range is relied on
  // after such a move.
  cg.SetRank(4, 1);
  EXPECT_EQ(cg.MaxRank, 3);
  cg.UpdateRankRange();
  EXPECT_EQ(cg.MaxRank, 1);
  EXPECT_EQ(cg.MinRank, 1);
  cg.AddNode(4, {});
  // A self loop is remembered in EdgeSet but left out of the edges that are followed from the
  // node.
  cg.AddEdge(4, 4);
  EXPECT_TRUE(cg.EdgeSet.contains({4, 4}));
  EXPECT_TRUE(cg.AllOutEdgesOf(4).empty());
  EXPECT_THAT(lu_test::ErrorText([&] { cg.AddEdge(9, 4); }), HasSubstr("Object is nullptr"));
  EXPECT_THAT(lu_test::ErrorText([&] { cg.AddSequenceEdge(4, 9); }), HasSubstr("Object is nullptr"));
  TConstraintGraph empty;
  // Without nodes the range is inverted, minimum above maximum, so a caller must not take it for a
  // real pair of ranks.
  empty.UpdateRankRange();
  EXPECT_EQ(empty.MinRank, INT32_MAX);
  EXPECT_EQ(empty.MaxRank, INT32_MIN);
}

TEST(SplitIntoComponents, EmptyAndConnectedGraphs) {
  EXPECT_TRUE(SplitIntoComponents(TLayoutGraph()).empty());
  // Node 3 is joined to node 1 only through their common head 2, so a single part comes out only
  // if edge directions are ignored. A graph in one piece keeps its constraints.
  TLayoutGraph g = Graph({1, 2, 3}, {{1, 2}, {3, 2}});
  g.ConstraintRanks = {{1, 3}, {2}};
  g.Constraints.FIntMap = {{1, 0}};
  g.StartNode = 1;
  const std::vector<TLayoutGraph> parts = SplitIntoComponents(g);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].ConstraintRanks, g.ConstraintRanks);
  EXPECT_EQ(parts[0].Constraints, g.Constraints);
  EXPECT_EQ(parts[0].Edges(), g.Edges());
}

TEST(SplitIntoComponents, LargestPartFirstWithoutConstraints) {
  // Node 1 has the lowest id but stands alone, so its part comes second after the part of three
  // nodes. Once a graph is really split, the parts carry no constraint ranks, while the label
  // maximum and the end node are still copied.
  TLayoutGraph g = Graph({1, 2, 3, 4}, {{2, 3}, {4, 3}});
  g.ConstraintRanks = {{1}};
  g.MaxLabelValue = 7;
  g.EndNode = 4;
  const std::vector<TLayoutGraph> parts = SplitIntoComponents(g);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].Nodes().size(), 3u);
  EXPECT_EQ(parts[0].Edges().size(), 2u);
  EXPECT_THAT(parts[0].InEdgeKeys.at(3), ElementsAre(TLayoutEdgeKey{2, 3}, TLayoutEdgeKey{4, 3}));
  EXPECT_TRUE(parts[0].ConstraintRanks.empty());
  EXPECT_EQ(parts[0].MaxLabelValue, 7);
  EXPECT_EQ(parts[0].EndNode, 4);
  EXPECT_EQ(parts[1].Nodes().size(), 1u);
  EXPECT_TRUE(parts[1].Edges().empty());
  // at() throws for a missing key, so these lines also prove that the isolated node has its empty
  // key lists.
  EXPECT_TRUE(parts[1].OutEdgeKeys.at(1).empty());
  EXPECT_TRUE(parts[1].InEdgeKeys.at(1).empty());
}

TEST(SplitIntoComponents, LongChainNeedsNoDeepRecursion) {
  TLayoutGraph g;
  // A search that recursed once per node would go 200000 calls deep here. The extra node without
  // edges, added after the chain, forces a real split instead of the one-part result.
  constexpr int Nodes = 200000;
  for (int v = 0; v < Nodes; ++v) {
    g.Nodes()[v] = {};
    g.OutEdgeKeys[v];
    g.InEdgeKeys[v];
  }
  for (int v = 1; v < Nodes; ++v) AddLayoutEdge(g, v - 1, v);
  g.Nodes()[Nodes] = {};
  g.OutEdgeKeys[Nodes];
  g.InEdgeKeys[Nodes];
  const std::vector<TLayoutGraph> parts = SplitIntoComponents(g);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].Nodes().size(), static_cast<size_t>(Nodes));
}

TEST(RankConstraints, OverallGraphCountsCases) {
  // A to B occurs twice in a case of the first variation, so 3 cases give 2 * 3 = 6; B to A occurs
  // once and gives 3. The repeated transition is still a single edge and a single key in the list
  // of A.
  const TLayoutGraph g = LayoutGraphFromEventLog(Log({{{A, B, A, B}, 3}, {{C}, 2}}));
  EXPECT_EQ(g.Edge(A, B).LabelValue, 6);
  EXPECT_EQ(g.Edge(B, A).LabelValue, 3);
  EXPECT_EQ(g.Node(C).Height, 1.0);
  EXPECT_THAT(g.OutEdgesOf(A), ElementsAre(TLayoutEdgeKey{A, B}));
  EXPECT_TRUE(g.OutEdgesOf(C).empty());
}

TEST(RankConstraints, OverallGraphKeepsEveryActivityId) {
  // Negative and extreme ids come back as they went in, each transition with its own cases.
  constexpr int32_t Low = INT32_MIN;
  constexpr int32_t High = INT32_MAX;
  const TLayoutGraph g = LayoutGraphFromEventLog(Log({{{Low, -1, High, -1}, 2}, {{High, Low}, 5}, {{-7}, 1}}));
  std::vector<std::pair<TLayoutEdgeKey, double>> edges;
  for (const auto& [key, edge] : g.Edges()) edges.push_back({key, edge.LabelValue});
  // Edges come in ascending signed key order, not in log order: {High, Low} stands before {High,
  // -1} although the log reaches the latter first. Treating ids as unsigned would put the negative
  // ones last.
  EXPECT_THAT(edges, ElementsAre(std::pair{TLayoutEdgeKey{Low, -1}, 2.0}, std::pair{TLayoutEdgeKey{-1, High}, 2.0},
                                 std::pair{TLayoutEdgeKey{High, Low}, 5.0}, std::pair{TLayoutEdgeKey{High, -1}, 2.0}));
  std::vector<int32_t> nodes;
  for (const auto& [id, node] : g.Nodes()) {
    nodes.push_back(id);
    EXPECT_EQ(node.Height, 1.0);
  }
  EXPECT_THAT(nodes, ElementsAre(Low, -7, -1, High));
  EXPECT_THAT(g.OutEdgesOf(High), ElementsAre(TLayoutEdgeKey{High, Low}, TLayoutEdgeKey{High, -1}));
  EXPECT_THAT(g.InEdgesOf(-1), ElementsAre(TLayoutEdgeKey{Low, -1}, TLayoutEdgeKey{High, -1}));
}

TEST(RankConstraints, BackboneAndSidePath) {
  // The path with 10 cases becomes sequence 0, the backbone. A D C starts and ends on nodes
  // already placed, so neither end is free, and its weight towards the backbone is 5 for A to D
  // plus 5 for D to C, which makes 10.
  TComputed c(Log({{{A, B, C}, 10}, {{A, D, C}, 5}}));
  EXPECT_EQ(c.G.ConstraintRanks, (std::vector<std::vector<int32_t>>{{A}, {B, D}, {C}}));
  ASSERT_EQ(c.D.FSequences.size(), 2u);
  EXPECT_THAT(c.D.FSequences[1].sequence, ElementsAre(A, D, C));
  EXPECT_FALSE(c.D.FSequences[1].StartFree);
  EXPECT_FALSE(c.D.FSequences[1].EndFree);
  EXPECT_EQ(c.D.SequenceWeight(TSequenceId(0), TSequenceId(1)), 10);
  EXPECT_EQ(c.CG.NodeOf(B).Group, 1);
  EXPECT_EQ(c.CG.NodeOf(D).Sequence, 1);
  // There is one map per rank, from sequence to order. The backbone has order 0 on each rank, and
  // sequence 1 appears only on rank 1, one place to its left. A and C are shared but stay with
  // sequence 0.
  EXPECT_EQ(c.G.Constraints.FIntMapList,
            (std::vector<std::map<int32_t, int32_t>>{{{0, 0}}, {{0, 0}, {1, -1}}, {{0, 0}}}));
  EXPECT_EQ(c.G.Constraints.FIntMap, (std::map<int32_t, int32_t>{{A, 0}, {B, 0}, {C, 0}, {D, 1}}));
  EXPECT_EQ(c.G.Constraints.FPairMap,
            (std::map<TLayoutEdgeKey, int32_t>{{{A, B}, 0}, {{B, C}, 0}, {{A, D}, 1}, {{D, C}, 1}}));
}

// One row of the table below: Ranks lists the ids from the top rank down, and Groups is the number
// of separate groups left after any merging.
struct TRankCase {
  const char* Name;
  TConstraintLogView Log;
  std::vector<std::vector<int32_t>> Ranks;
  int Groups;
};

class RankConstraintCases : public testing::TestWithParam<TRankCase> {};

TEST_P(RankConstraintCases, Ranks) {
  TComputed c(GetParam().Log);
  EXPECT_EQ(c.G.ConstraintRanks, GetParam().Ranks);
  EXPECT_EQ(c.CG.GroupCount, GetParam().Groups);
  EXPECT_EQ(c.G.Constraints.FIntMapList.size(), GetParam().Ranks.size());
}

// Variations with more cases are placed first. In SameRankPushesDown, A and C start on rank 0 with
// B and D on rank 1; A to C then moves C to 1, and D has to give way to 2. In ClimbingPath, C is
// already on rank 2 and A on 0, so D fits between them on 1. The names become part of the test
// names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Logs, RankConstraintCases,
    testing::Values(
        TRankCase{"NewEndBelowKnownStart", Log({{{A, C}, 10}, {{A, B}, 5}}), {{A}, {B, C}}, 1},
        // X goes to rank -1 above A; storing the ranks moves everything down by one.
        TRankCase{"NewStartAboveKnownEnd", Log({{{A, C}, 10}, {{X, A}, 5}}), {{X}, {A}, {C}}, 1},
        // Each group starts at rank 0, the second one although it was placed from rank -1.
        TRankCase{"DisjointGroupsStartAtZero", Log({{{A, B}, 10}, {{X, A}, 8}, {{C, D}, 5}}), {{C, X}, {A, D}, {B}}, 2},
        // B -> C joins the groups: C's group moves so that C lies right below B.
        TRankCase{"MergeMovesTheHeadGroup", Log({{{A, B}, 10}, {{C, D}, 8}, {{B, C}, 5}}), {{A}, {B}, {C}, {D}}, 1},
        // A -> C on one rank: C and what would collide with it move down by one.
        TRankCase{"SameRankPushesDown", Log({{{A, B}, 10}, {{C, D}, 8}, {{A, C}, 5}}), {{A}, {B, C}, {D}}, 1},
        // A path that climbs is drawn downwards from its end.
        TRankCase{"ClimbingPath", Log({{{A, B, C}, 10}, {{C, D, A}, 5}}), {{A}, {B, D}, {C}}, 1},
        TRankCase{"CycleOfNewNodes", Log({{{A, B, A}, 3}}), {{A}, {B}}, 1},
        TRankCase{"SingleActivity", Log({{{A}, 3}}), {{A}}, 1}),
    [](const testing::TestParamInfo<TRankCase>& row) { return std::string(row.param.Name); });

// Repeated activities must be removed before a log gets here: a direct repeat raises
// GraphLayoutError and is not skipped.
TEST(RankConstraints, SelfLoopInAVariationFails) {
  EXPECT_EQ(lu_test::ErrorText<GraphLayoutError>([] {
              ComputeOverallGraphConstraints(Log({{{A, A}, 1}}));
            }),
            "Self loop still present in case");
}

TEST(RankConstraints, VariationsByScoreWithTiesInLogOrder) {
  const TConstraintLogView log = Log({{{A, B}, 1}, {{C, D}, 1}, {{B, C}, 2}});
  // The result holds indexes into the log: variation 2 has the highest score, and 0 and 1 tie, so
  // they keep their log order. Without a fixed rule for ties the ranks could differ between runs.
  EXPECT_THAT(OrderVariations(log, LayoutGraphFromEventLog(log)), ElementsAre(2u, 0u, 1u));
}

TEST(RankConstraints, EmptyLogGivesNoConstraints) {
  const TOverallGraphConstraints r = ComputeOverallGraphConstraints({});
  EXPECT_TRUE(r.ConstraintRanks.empty());
  EXPECT_TRUE(r.Constraints.FIntMapList.empty());
  EXPECT_TRUE(r.Warning.empty());
}

TEST(OrderConstraints, DummyOnPassedRankJoinsTheSidePath) {
  // A B C D is the backbone; A X D passes rank 2 with a dummy after X on rank 1. Moving the
  // side path to the left would not bring the right-hand count nearer to half, so it stays.
  TComputed c(Log({{{A, B, C, D}, 10}, {{A, X, D}, 4}}));
  ASSERT_EQ(c.D.FSequences.size(), 2u);
  EXPECT_EQ(c.CG.NodeOf(X).Rank, 1);
  EXPECT_EQ(c.G.Constraints.FIntMapList[1].at(1), 1);
  EXPECT_EQ(c.G.Constraints.FIntMapList[2].at(1), 1);
  ASSERT_EQ(c.D.FComponents.size(), 1u);
  // The two order nodes are X on rank 1 and the dummy on rank 2. They share sequence 1 and both
  // get order 1, so the side path runs straight down on the right.
  EXPECT_EQ(c.D.FComponents[0].OrderNodes.size(), 2u);
  EXPECT_EQ(c.G.Constraints.FIntMapList[2].at(0), 0);
  // The side path ends in D, but D belongs to the backbone, so sequence 1 has no order on the last
  // rank.
  EXPECT_FALSE(c.G.Constraints.FIntMapList[3].contains(1));
}

TEST(OrderConstraints, SingleSequenceIsTheBackbone) {
  TComputed c(Log({{{A, B, C}, 1}}));
  EXPECT_TRUE(c.D.FComponents.empty());
  EXPECT_EQ(c.G.Constraints.FIntMapList, (std::vector<std::map<int32_t, int32_t>>{{{0, 0}}, {{0, 0}}, {{0, 0}}}));
  EXPECT_TRUE(c.CG.NodeOf(B).OnBackbone);
}

TEST(OrderConstraints, HeavierSidePathsStayNearerTheBackbone) {
  // Two side paths on rank 1: D (weight 5 + 5) and X (weight 2 + 2). The first component is moved
  // to the left, the second stays on the right.
  TComputed c(Log({{{A, B, C}, 20}, {{A, D, C}, 5}, {{A, X, C}, 2}}));
  // Sequence 1 is the path through D and sequence 2 the one through X, numbered by falling number
  // of cases.
  const std::map<int32_t, int32_t>& rank1 = c.G.Constraints.FIntMapList[1];
  EXPECT_EQ(rank1, (std::map<int32_t, int32_t>{{0, 0}, {1, -1}, {2, 1}}));
}

TEST(ApplyConstraintRanks, StartAndEndTakeTheOuterRanks) {
  TLayoutGraph g = Graph({100, A, B, 101}, {{100, A}, {A, B}, {B, 101}});
  g.StartNode = 100;
  g.EndNode = 101;
  TSugiyamaGraph s(false, false, false, true);
  BuildSugiyamaGraph(s, g, g);
  // X is not in the graph, so its constraint rank takes no room: B lands on rank 2, right below A
  // on 1. RankGroup still holds the index in the constraint list, 2 for B, which is how orders
  // stored per constraint rank can be found again. The start node goes above all of them and the
  // end node below.
  ApplyConstraintRanks(s, g, {{A}, {X}, {B}});
  EXPECT_EQ(s.NodeData({g.OrigToSugiNodes.at(100)}).Rank, 0);
  EXPECT_EQ(s.NodeData({g.OrigToSugiNodes.at(A)}).Rank, 1);
  EXPECT_EQ(s.NodeData({g.OrigToSugiNodes.at(A)}).RankGroup, 0);
  EXPECT_EQ(s.NodeData({g.OrigToSugiNodes.at(B)}).Rank, 2);
  EXPECT_EQ(s.NodeData({g.OrigToSugiNodes.at(B)}).RankGroup, 2);
  EXPECT_EQ(s.NodeData({g.OrigToSugiNodes.at(101)}).Rank, 3);
  EXPECT_EQ(s.minRank, 0);
  EXPECT_EQ(s.maxRank, 3);
}

TEST(ApplyConstraintRanks, FlatEdgeSplitsAConstraintRank) {
  TLayoutGraph g = Graph({A, B, C, D}, {{A, B}, {B, C}});
  TSugiyamaGraph s(false, false, false, false);
  BuildSugiyamaGraph(s, g, g);
  // A and B share a constraint rank but are joined by an edge, so they are spread over ranks 0 and
  // 1, and C of the next constraint rank moves to 2.
  ApplyConstraintRanks(s, g, {{A, B}, {C}});
  const auto rank = [&](int id) { return s.NodeData({g.OrigToSugiNodes.at(id)}).Rank; };
  EXPECT_EQ(rank(A), 0);
  EXPECT_EQ(rank(B), 1);
  EXPECT_EQ(rank(C), 2);
  // Listed by no constraint rank: placed later.
  EXPECT_EQ(rank(D), -1);
  EXPECT_EQ(s.maxRank, 2);
}

TEST(ApplyConstraintRanks, HeavierFlatEdgeDecidesFirst) {
  // A -> B (label 1) and B -> A (label 9) on one rank: the heavier B -> A puts B above A.
  TLayoutGraph g;
  for (int id : {A, B}) {
    g.Nodes()[id] = {};
    g.OutEdgeKeys[id];
    g.InEdgeKeys[id];
  }
  AddLayoutEdge(g, B, A, 9);
  AddLayoutEdge(g, A, B, 1);
  TSugiyamaGraph s(false, false, false, false);
  BuildSugiyamaGraph(s, g, g);
  ApplyConstraintRanks(s, g, {{A, B}});
  // The lighter A to B has to give way and now points upwards, from rank 1 to rank 0.
  EXPECT_EQ(s.NodeData({g.OrigToSugiNodes.at(A)}).Rank, 1);
  EXPECT_EQ(s.NodeData({g.OrigToSugiNodes.at(B)}).Rank, 0);
}

TEST(LargeLogs, LongChainPushedDownWithoutDeepRecursion) {
  // With Z the log has exactly MaxConstraintActivities activities, the largest number that must
  // still pass without a warning.
  constexpr int Chain = static_cast<int>(MaxConstraintActivities) - 1;
  std::vector<int32_t> chain;
  for (int v = 0; v < Chain; ++v) chain.push_back(v);
  const int z = Chain;
  // Z lands on A0's rank (one above A1); Z -> A0 then pushes the whole chain down by one.
  const TOverallGraphConstraints r = ComputeOverallGraphConstraints(Log({{chain, 100}, {{z, 1}, 10}, {{z, 0}, 1}}));
  EXPECT_TRUE(r.Warning.empty());
  // The chain fills Chain ranks and Z takes a new one above it, so activity v ends on rank v + 1.
  ASSERT_EQ(r.ConstraintRanks.size(), static_cast<size_t>(Chain) + 1);
  EXPECT_THAT(r.ConstraintRanks[0], ElementsAre(z));
  EXPECT_THAT(r.ConstraintRanks[1], ElementsAre(0));
  EXPECT_THAT(r.ConstraintRanks[Chain], ElementsAre(Chain - 1));
}

// Random walks over the activities until the log has the given number of distinct transitions.
TConstraintLogView RandomWalks(int activities, size_t transitions) {
  TConstraintLogView log;
  std::set<std::pair<int, int>> seen;
  // The fixed seed makes the log the same on each run. It must not be 0, because shifts and
  // exclusive-ors would then give nothing but zeros.
  uint32_t state = 12345;
  const auto next = [&](int bound) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return static_cast<int32_t>(state % static_cast<uint32_t>(bound));
  };
  // The size is checked between whole walks of eight transitions, so the log can hold up to seven
  // more than asked for. The number asked for must not exceed activities * (activities - 1), or
  // the loop would not end.
  while (seen.size() < transitions) {
    TConstraintLogVariation v;
    v.NumberOfCases = 1 + next(50);
    v.Activities.push_back(next(activities));
    for (int j = 0; j < 8; ++j) {
      int32_t a = next(activities);
      // A repeat would be a self loop, which the constraint computation rejects. Moving on by one
      // wraps at the end: with 40 activities, a second 39 becomes 0. This needs at least two
      // activities.
      if (a == v.Activities.back()) a = (a + 1) % activities;
      // The transition is recorded before the push, while back() is still its tail.
      seen.insert({v.Activities.back(), a});
      v.Activities.push_back(a);
    }
    log.Variations.push_back(std::move(v));
  }
  return log;
}

TEST(LargeLogs, HundredThousandTransitionsKeepTheirConstraints) {
  const TOverallGraphConstraints r =
      ComputeOverallGraphConstraints(RandomWalks(2000, lu_test::Scaled<size_t>(100000, 20000)));
  EXPECT_TRUE(r.Warning.empty()) << r.Warning;
  size_t ranked = 0;
  for (const auto& rank : r.ConstraintRanks) ranked += rank.size();
  // The ranks hold 2000 places and the map has 2000 entries, so no activity was dropped and each
  // one has a sequence.
  EXPECT_EQ(ranked, 2000u);
  EXPECT_EQ(r.Constraints.FIntMap.size(), 2000u);
}

TEST(RankConstraints, EqualLogsGiveEqualConstraints) {
  const TConstraintLogView log = RandomWalks(300, 3000);
  const TOverallGraphConstraints a = ComputeOverallGraphConstraints(log);
  const TOverallGraphConstraints b = ComputeOverallGraphConstraints(log);
  EXPECT_EQ(a.ConstraintRanks, b.ConstraintRanks);
  EXPECT_EQ(a.Constraints, b.Constraints);
  // Every activity sits on exactly one constraint rank, ascending within it.
  std::set<int32_t> seen;
  for (const std::vector<int32_t>& rank : a.ConstraintRanks) {
    EXPECT_TRUE(std::is_sorted(rank.begin(), rank.end()));
    // insert() reports false for an id seen before, so an activity on two ranks fails here.
    for (int32_t v : rank) EXPECT_TRUE(seen.insert(v).second) << v;
  }
  EXPECT_EQ(seen.size(), 300u);
}

TEST(RankConstraints, SpreadIdsGiveTheConstraintsOfCloseOnes) {
  // Close ids are counted in flat tables, spread ones in hash tables: an order-keeping renumbering
  // must give the same constraints either way.
  constexpr int32_t Spread = 7919;
  const TConstraintLogView close = RandomWalks(300, 3000);
  TConstraintLogView spread = close;
  for (TConstraintLogVariation& v : spread.Variations)
    for (int32_t& a : v.Activities) a *= Spread;
  const TOverallGraphConstraints a = ComputeOverallGraphConstraints(close);
  TOverallGraphConstraints b = ComputeOverallGraphConstraints(spread);
  // Two runs that gave up would both return empty constraints and compare equal, so the absence of
  // warnings is checked first.
  ASSERT_TRUE(a.Warning.empty() && b.Warning.empty());
  for (std::vector<int32_t>& rank : b.ConstraintRanks)
    for (int32_t& v : rank) v /= Spread;
  TGraphConstraints back;
  for (const auto& [v, sequence] : b.Constraints.FIntMap) back.FIntMap[v / Spread] = sequence;
  for (const auto& [e, sequence] : b.Constraints.FPairMap)
    back.FPairMap[{e.first / Spread, e.second / Spread}] = sequence;
  // These maps go from sequence to order and hold no activity ids, so they are compared without
  // dividing.
  back.FIntMapList = b.Constraints.FIntMapList;
  EXPECT_EQ(a.ConstraintRanks, b.ConstraintRanks);
  EXPECT_EQ(a.Constraints, back);
}

TEST(LargeLogs, TooManyTransitionsGiveAWarningInsteadOfConstraints) {
  TConstraintLogView log;
  // The loop stops one past the limit. No pair occurs twice, so the log has exactly 200001
  // distinct transitions, the number quoted in the message.
  for (int a = 0; log.Variations.size() <= MaxConstraintTransitions; ++a)
    for (int b = 0; b < 1000 && log.Variations.size() <= MaxConstraintTransitions; ++b)
      if (a != b) log.Variations.push_back({{a, b}, 1});
  // Taking the messages empties the collection, so the later check sees this call's warning alone.
  // The warning is both logged and returned.
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  const TOverallGraphConstraints r = ComputeOverallGraphConstraints(log);
  testing::internal::GetCapturedStderr();
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre(r.Warning));
  EXPECT_TRUE(r.ConstraintRanks.empty());
  EXPECT_TRUE(r.Constraints.FIntMap.empty());
  EXPECT_EQ(r.Warning,
            "Warning: the process graph is laid out without the ranks of the whole event log: 200001 distinct "
            "transitions (at most 200000).");
}

TEST(LargeLogs, SequencesSpanningTooManyRanksGiveAWarning) {
  // Every side path from the top to the bottom of a long backbone passes each rank in between.
  constexpr int Backbone = 5000;
  std::vector<int32_t> chain;
  for (int v = 0; v < Backbone; ++v) chain.push_back(v);
  TConstraintLogView log = Log({{chain, 1000}});
  // Each side path has its own activity on rank 1 and must pass on down to rank 4998, which takes
  // 4998 places. A thousand of them need 4998000, above the limit of 4000000, although activities
  // and transitions stay few.
  for (int i = 0; i < 1000; ++i) log.Variations.push_back({{0, Backbone + i, Backbone - 1}, 1});
  TakeCollectedLogMessages();
  testing::internal::CaptureStderr();
  const TOverallGraphConstraints r = ComputeOverallGraphConstraints(log);
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(r.ConstraintRanks.empty());
  EXPECT_EQ(r.Warning,
            "Warning: the process graph is laid out without the ranks of the whole event log: its sequences span more "
            "than 4000000 rank places.");
  EXPECT_THAT(TakeCollectedLogMessages(), ElementsAre(r.Warning));
}

// The phases of this library in the driver's order, on a part of the overall graph: every edge
// left in the graph ends up pointing one rank down or joining two nodes of one rank.
TEST(StableLayoutPhases, FilteredGraphBecomesProper) {
  const TConstraintLogView log = RandomWalks(40, 300);
  const TOverallGraphConstraints constraints = ComputeOverallGraphConstraints(log);
  TLayoutGraph overall = LayoutGraphFromEventLog(log);
  // A filtered graph: the edges between activities below 30, and one extra activity without
  // constraint ranks joined to two of them.
  TLayoutGraph complete;
  for (const auto& [id, node] : overall.Nodes())
    if (id < 30) {
      complete.Nodes()[id] = node;
      complete.OutEdgeKeys[id];
      complete.InEdgeKeys[id];
    }
  for (const auto& [key, edge] : overall.Edges())
    if (key.first < 30 && key.second < 30) AddLayoutEdge(complete, key.first, key.second, edge.LabelValue);
  complete.Nodes()[99] = {};
  complete.OutEdgeKeys[99];
  complete.InEdgeKeys[99];
  AddLayoutEdge(complete, 3, 99, 7);
  AddLayoutEdge(complete, 99, 4, 2);
  complete.ConstraintRanks = constraints.ConstraintRanks;
  complete.Constraints = constraints.Constraints;

  for (TLayoutGraph& part : SplitIntoComponents(complete)) {
    TSugiyamaGraph s(false, false, false, false);
    BuildSugiyamaGraph(s, part, complete);
    // The ranks are taken from the complete graph, because a part that was split off carries none
    // of its own.
    ApplyConstraintRanks(s, part, complete.ConstraintRanks);
    // Activity 99 is in no constraint rank and still has rank -1 after the step above. It must be
    // placed before edges are compared by rank.
    PlaceUnrankedNodes(s);
    for (const TSugiyamaNodeData& n : s.FNodeData) {
      EXPECT_GE(n.Rank, 0);
      EXPECT_LE(n.Rank, s.maxRank);
    }
    // Only edges that climb are marked; those within one rank keep their direction. An edge from
    // rank 5 to rank 2 is turned to run from 2 to 5 and is then split into three edges of length
    // 1.
    for (TSugiyamaEdgeData& e : s.FEdgeData) e.Reversed = s.RankOf(e.e.Head) < s.RankOf(e.e.Tail);
    ReverseEdges(s);
    SplitLongEdges(s);
    for (int v = 0; v < s.NodeCount(); ++v)
      for (int q : s.OutEdges({v})) {
        const int length = s.RankOf(s.Edge(q).Head) - s.RankOf(s.Edge(q).Tail);
        EXPECT_TRUE(length == 1 || length == 0) << "edge " << q << " length " << length;
        // Turning and splitting change the ends of edges, so looking an edge up by its ends must
        // still lead back to its index.
        EXPECT_EQ(s.EdgeIndexOf(s.Edge(q)), q);
      }
  }
}

}  // namespace
}  // namespace DudizezAzevoz
