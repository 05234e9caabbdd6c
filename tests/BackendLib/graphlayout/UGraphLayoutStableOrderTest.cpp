/*
 * Checks how nodes are ordered within their ranks so that edges cross less, from single steps up
 * to the whole of OrderNodes. The small working graphs are built by hand and given their ranks by
 * SetRanks or BuildInitialOrder. The steps share state in the graph: the node list of a rank, each
 * node's curOrder and MedianValue, and a flag telling whether a rank's crossing count is still
 * valid. List and curOrder have to agree, as the counts and medians depend on positions.
 */
#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/WorkingGraphs.h"
#include "graphlayout/UGraphLayoutStable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::MakeWorkingGraph;
using lu_test::RankNodes;
using lu_test::SetRanks;
using testing::HasSubstr;

// Runs f and returns the text of the assertion it raises. What is written to stderr meanwhile is
// captured and dropped, so expected failures do not clutter the test output.
std::string AssertionText(const std::function<void()>& f) {
  testing::internal::CaptureStderr();
  std::string text = lu_test::ErrorText<lu::AssertionFailure>(f);
  testing::internal::GetCapturedStderr();
  return text;
}

// Two ranks: u0, u1, u2 above w0, w1, w2.
TSugiyamaGraph TwoRanks(const std::vector<lu_test::TWorkingEdge>& edges) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {0}, {0}, {1}, {1}, {1}}, edges);
  SetRanks(g, {{0, 1, 2}, {3, 4, 5}});
  return g;
}

TEST(StableOrderCrossings, TwoCrossingEdgesCountTheSmallerTruncatedWeight) {
  // The weights are cut to 7 and 3, and the crossing costs the smaller, 3. With the two upper
  // nodes in the opposite order the edges no longer cross and the cost is 0.
  TSugiyamaGraph g = TwoRanks({{0, 4, 7.9}, {1, 3, 3.2}});
  EXPECT_EQ(RankCrossings(g, 0), 3);
  EXPECT_EQ(OutCrossings(g, 0, 1), 3);
  EXPECT_EQ(OutCrossings(g, 1, 0), 0);
  EXPECT_EQ(TotalCrossings(g), 3);
  EXPECT_TRUE(g.FRanking[0].CrossingsValid);
}

// The rank count takes the minimum against the summed weight at each position; the neighbour
// counts take it per pair of edges.
TEST(StableOrderCrossings, RankCountAggregatesWhereThePairCountDoesNot) {
  TSugiyamaGraph g = TwoRanks({{0, 4, 4}, {1, 4, 4}, {2, 3, 3}});
  // Weights 4 and 4 meet at node 4 and are summed to 8, so the edge of weight 3 is counted once:
  // min(3, 8) = 3. Pair by pair it is counted twice, 3 + 3 = 6. The two counts must therefore not
  // be mixed in one comparison.
  EXPECT_EQ(RankCrossings(g, 0), 3);
  EXPECT_EQ(InCrossings(g, 3, 4), 6);
  EXPECT_EQ(InCrossings(g, 4, 3), 0);
}

// Every pair of 70 heavy edges crosses: 2,415 crossings of weight 1,000,000 pass 32 bits.
TEST(StableOrderCrossings, HeavyCrossingsAreCountedBeyond32Bits) {
  constexpr int k = 70;
  constexpr double heavy = 1000000;
  std::vector<lu_test::TWorkingNode> nodes;
  std::vector<lu_test::TWorkingEdge> edges;
  std::vector<int> top;
  std::vector<int> bottom;
  for (int i = 0; i < k; ++i) {
    nodes.push_back({0});
    top.push_back(i);
  }
  for (int i = 0; i < k; ++i) {
    nodes.push_back({1});
    bottom.push_back(k + i);
    // The edges are mirrored, first to last and last to first, which makes each of the 70 * 69 / 2
    // = 2415 pairs cross.
    edges.push_back({i, 2 * k - 1 - i, heavy});
  }
  TSugiyamaGraph g = MakeWorkingGraph(nodes, edges);
  SetRanks(g, {top, bottom});
  // Starting with TCrossingCount{k} keeps the whole product in the wide type. As an int,
  // 2415000000 would exceed the maximum of 2147483647.
  const TCrossingCount expected = TCrossingCount{k} * (k - 1) / 2 * 1000000;
  EXPECT_EQ(RankCrossings(g, 0), expected);
  EXPECT_EQ(TotalCrossings(g), expected);
  EXPECT_EQ(OutCrossings(g, 0, 1), 1000000);
}

// An edge that skips a rank would index past the next rank's array; it is left out.
TEST(StableOrderCrossings, EdgeNotEndingOnTheNextRankIsSkipped) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {0}, {1}, {2}}, {{0, 3, 9}, {1, 2, 4}});
  SetRanks(g, {{0, 1}, {2}, {3}});
  // Rank 1 has a single place, so position 5 lies far outside it. With the long edge left out, one
  // edge remains and nothing crosses.
  g.FNodeData[3].curOrder = 5;
  EXPECT_EQ(RankCrossings(g, 0), 0);
}

struct TMedianCase {
  const char* Name;
  std::vector<int> Positions;
  double Expected;
};

TEST(StableOrderMedians, MedianOfNeighbourPositions) {
  // Two positions give their mean, cut to an integer: 2.5 becomes 2. For a larger even count the
  // two middle ones are weighted by the span on the other side: in 0, 1, 2, 9 the spans are 1 and
  // 7, so (1 * 7 + 2 * 1) / 8 = 1.125 becomes 1, nearer the dense side.
  const TMedianCase cases[] = {
      {"One", {4}, 4},
      {"TwoTruncated", {1, 4}, 2},
      {"Odd", {5, 0, 3}, 3},
      {"EvenEqualSpans", {0, 1, 5, 6}, 3},
      {"EvenWeightedBySpans", {0, 1, 2, 9}, 1},
  };
  for (const auto& c : cases) {
    std::vector<lu_test::TWorkingNode> nodes{{0}};
    std::vector<lu_test::TWorkingEdge> edges;
    std::vector<int> lower;
    for (int i = 0; i < 10; ++i) {
      nodes.push_back({1});
      lower.push_back(i + 1);
    }
    // Position p on the lower rank is node p + 1, since node 0 is the upper one. The Odd case adds
    // its edges unsorted, so the positions must be sorted before the middle one is taken.
    for (int p : c.Positions) edges.push_back({0, p + 1, 4});
    TSugiyamaGraph g = MakeWorkingGraph(nodes, edges);
    SetRanks(g, {{0}, lower});
    ComputeMedians(g, 0, 1);
    EXPECT_EQ(g.FNodeData[0].MedianValue, c.Expected) << c.Name;
  }
}

TEST(StableOrderMedians, NeighboursOnlyByWeightZeroEdgesCountAsNone) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {0, lntNode, 4}, {1}}, {{0, 2, 0}, {1, 2, 0}});
  SetRanks(g, {{0, 1}, {2}});
  ComputeMedians(g, 0, 1);
  // The value -1 stands for no median. Node 1 has no weighted edge either, but it belongs to
  // sequence 4 and gets 1, equal to its own position.
  EXPECT_EQ(g.FNodeData[0].MedianValue, -1.0);
  EXPECT_EQ(g.FNodeData[1].MedianValue, 1.0);
}

TEST(StableOrderExchange, DifferentSequencesNeverPassInAGroupedRank) {
  TSugiyamaGraph g = MakeWorkingGraph({{0, lntNode, 3}, {0, lntNode, 5}, {0}, {0, lntNode, 3}}, {});
  SetRanks(g, {{0, 1, 2, 3}});
  EXPECT_TRUE(ExchangeAllowed(g, 0, 0, 1));
  // From here the rank is grouped: sequences 3 and 5 may no longer pass each other, while a node
  // without a sequence and two nodes of the same sequence still may.
  g.FRanking[0].RankGroup = 2;
  EXPECT_FALSE(ExchangeAllowed(g, 0, 0, 1));
  EXPECT_TRUE(ExchangeAllowed(g, 0, 1, 2));
  EXPECT_TRUE(ExchangeAllowed(g, 0, 0, 3));
  g.FNodeData[1].IsBackbone = true;
  EXPECT_FALSE(ExchangeAllowed(g, 0, 0, 1));
  EXPECT_TRUE(ExchangeAllowed(g, 0, 1, 2));
  // With constrained edges even the node without a sequence may not pass the backbone node, which
  // it could one line earlier.
  g.ConstrainEdges = true;
  EXPECT_FALSE(ExchangeAllowed(g, 0, 1, 2));
}

TEST(StableOrderExchange, ExchangeSwapsOrdersAndRejectsNodesOfOtherRanks) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {0}, {1}}, {});
  SetRanks(g, {{0, 1}, {2}});
  ExchangeNodes(g, 0, 1);
  EXPECT_EQ(RankNodes(g)[0], (std::vector<int>{1, 0}));
  EXPECT_EQ(g.FNodeData[0].curOrder, 1);
  EXPECT_THAT(AssertionText([&] { ExchangeNodes(g, 0, 2); }),
              HasSubstr("Exchange: Rank '0' and '1' are not the same!"));
  // Node 0 is on position 1 after the exchange, so both nodes now claim the same position and the
  // exchange must be refused.
  g.FNodeData[1].curOrder = 1;
  EXPECT_THAT(AssertionText([&] { ExchangeNodes(g, 0, 1); }), HasSubstr("Invalid exchange of nodes: '1' and '1'"));
}

TEST(StableOrderReorder, SortsByTruncatedMediansAndJumpsOverNodesWithout) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {0}, {0}, {0}}, {});
  SetRanks(g, {{0, 1, 2, 3}});
  const double medians[] = {3.7, -1, 1.2, 0.4};
  for (int v = 0; v < 4; ++v) g.FNodeData[v].MedianValue = medians[v];
  g.FRanking[0].CrossingsValid = true;
  ReorderRank(g, 0, false);
  // Node 1 has no median and keeps position 1. The others are sorted around it by 3, 1 and 0,
  // which puts 3 first and 0 last. The stored crossing count no longer fits the new order and is
  // marked invalid.
  EXPECT_EQ(RankNodes(g)[0], (std::vector<int>{3, 1, 2, 0}));
  EXPECT_FALSE(g.FRanking[0].CrossingsValid);
}

TEST(StableOrderReorder, NodesOfDifferentSequencesNeverPassInAGroupedRank) {
  TSugiyamaGraph g = MakeWorkingGraph({{0, lntNode, 3}, {0, lntNode, 5}}, {});
  SetRanks(g, {{0, 1}});
  g.FRanking[0].RankGroup = 0;
  g.FNodeData[0].MedianValue = 5;
  g.FNodeData[1].MedianValue = 1;
  ReorderRank(g, 0, true);
  EXPECT_EQ(RankNodes(g)[0], (std::vector<int>{0, 1}));
  // The medians 5 and 1 ask for an exchange in both runs. Group 0 counts as a group and blocks it;
  // -1 means no group and lets it happen.
  g.FRanking[0].RankGroup = -1;
  ReorderRank(g, 0, true);
  EXPECT_EQ(RankNodes(g)[0], (std::vector<int>{1, 0}));
}

TEST(StableOrderTranspose, ExchangesNeighboursThatLowerCrossings) {
  TSugiyamaGraph g = TwoRanks({{0, 4, 4}, {1, 3, 4}, {2, 5, 4}});
  EXPECT_EQ(TotalCrossings(g), 4);
  Transpose(g, false);
  EXPECT_EQ(TotalCrossings(g), 0);
}

// Orders 1, 0, -1 in FIntMapList put the sequences 9, 2, 7 left to right around backbone 2.
TEST(StableInitialOrder, GroupedRankLinesUpAroundTheBackbone) {
  TSugiyamaGraph g = MakeWorkingGraph({{0, lntNode, 7}, {0, lntNode, 2}, {0, lntNode, 9}, {0, lntNode, 4}}, {});
  for (int v = 0; v < 4; ++v) g.FNodeData[v].RankGroup = 0;
  TLayoutGraph complete;
  complete.ConstraintRanks = {{0, 1, 2, 3}};
  complete.Constraints.FIntMapList = {{{7, 1}, {2, 0}, {9, -1}}};
  TLayoutGraph component;
  component.OrigToSugiNodes = {{0, 0}};
  BuildInitialOrder(g, &component, &complete);
  EXPECT_EQ(RankNodes(g), (std::vector<std::vector<int>>{{2, 1, 3, 0}}));
  // The keys divide each side evenly between 0 and 1: with one sequence on a side it gets 1 / 2,
  // negative on the left. The backbone is at 0.
  EXPECT_DOUBLE_EQ(g.FNodeData[2].MedianValue, -0.5);
  EXPECT_DOUBLE_EQ(g.FNodeData[1].MedianValue, 0.0);
  EXPECT_DOUBLE_EQ(g.FNodeData[0].MedianValue, 0.5);
  EXPECT_TRUE(g.FNodeData[1].IsBackbone);
  // The node whose sequence has no order on its rank loses its sequence and joins the free nodes.
  EXPECT_EQ(g.FNodeData[3].SequenceId, -1);
  EXPECT_EQ(g.FNodeData[3].MedianValue, 0.0);
}

TEST(StableInitialOrder, FiveNodesWithTheBackboneInTheMiddle) {
  std::vector<lu_test::TWorkingNode> nodes;
  for (int id : {5, 6, 1, 8, 9}) nodes.push_back({0, lntNode, id});
  TSugiyamaGraph g = MakeWorkingGraph(nodes, {});
  for (auto& n : g.FNodeData) n.RankGroup = 0;
  TLayoutGraph complete;
  complete.ConstraintRanks = {{}};
  complete.Constraints.FIntMapList = {{{5, -2}, {6, -1}, {1, 0}, {8, 1}, {9, 2}}};
  TLayoutGraph component;
  component.OrigToSugiNodes = {{0, 0}};
  BuildInitialOrder(g, &component, &complete);
  // Two sequences on each side give steps of a third, so orders -2 to 2 become -2/3 to 2/3.
  const double expected[] = {-2.0 / 3, -1.0 / 3, 0, 1.0 / 3, 2.0 / 3};
  for (int v = 0; v < 5; ++v) EXPECT_DOUBLE_EQ(g.FNodeData[v].MedianValue, expected[v]) << v;
}

// A sequence node on an ungrouped rank takes the key of larger magnitude of the nearest keyed
// nodes above and below it.
TEST(StableInitialOrder, UngroupedSequenceNodeTakesItsKeyFromItsSequence) {
  TSugiyamaGraph g =
      MakeWorkingGraph({{0, lntNode, 1}, {0, lntNode, 2}, {1, lntVirtual, 2}, {2, lntNode, 2}}, {{1, 2, 4}, {2, 3, 4}});
  g.FNodeData[0].RankGroup = g.FNodeData[1].RankGroup = 0;
  g.FNodeData[3].RankGroup = 1;
  TLayoutGraph complete;
  complete.ConstraintRanks = {{}, {}};
  complete.Constraints.FIntMapList = {{{2, -1}, {1, 0}}, {{2, 0}}};
  TLayoutGraph component;
  component.OrigToSugiNodes = {{0, 0}};
  BuildInitialOrder(g, &component, &complete);
  EXPECT_EQ(RankNodes(g)[0], (std::vector<int>{1, 0}));
  EXPECT_DOUBLE_EQ(g.FNodeData[1].MedianValue, -0.5);
  // Virtual node 2 lies between a key of -0.5 above and 0 below. Taking the larger magnitude keeps
  // the whole path on the left instead of pulling it onto the backbone.
  EXPECT_DOUBLE_EQ(g.FNodeData[2].MedianValue, -0.5);
  EXPECT_DOUBLE_EQ(g.FNodeData[3].MedianValue, 0);
}

TEST(StableInitialOrder, FreeNodesTakeTheMeanOfTheirNeighbours) {
  // Node 2 is free with in-edges from a node valued 0.5 and from an unset one.
  TSugiyamaGraph g = MakeWorkingGraph({{0, lntNode, 1}, {0, lntNode, 2}, {1}, {1}}, {{0, 2, 4}, {1, 2, 4}});
  g.FNodeData[0].MedianValue = 0.5;
  // The unset value counts as 0, so the mean is (0.5 + 0) / 2 = 0.25.
  InitialSortValues(g);
  EXPECT_DOUBLE_EQ(g.FNodeData[2].MedianValue, 0.25);
  // A node without any edge would be 0 / 0.
  EXPECT_EQ(g.FNodeData[3].MedianValue, 0.0);
}

TEST(StableInitialOrder, ChainBetweenTwoBackbonesRunningDownwardsLeansLeft) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {2}, {1, lntVirtual}}, {{0, 2, 4}, {2, 1, 4}});
  TSugiyamaEdgeData chain;
  chain.IsChain = true;
  chain.FirstSegment = TSugiyamaEdge{TSugiyamaNode{0}, TSugiyamaNode{2}};
  // The chain edge spans ranks 0 to 2 and leads through FirstSegment to the virtual node between
  // them. Its index is known only after this call, so OrigIndex is set afterwards.
  const int k = g.AddEdge(TSugiyamaEdge{TSugiyamaNode{0}, TSugiyamaNode{1}}, chain);
  g.FNodeData[0].MedianValue = 0;
  g.FNodeData[1].MedianValue = 0;
  g.FNodeData[0].SequenceId = 1;
  g.FNodeData[1].SequenceId = 2;
  g.EdgeData(k).OrigIndex = k;
  InitialSortValues(g);
  // Both ends have key 0, which would put the virtual node level with the backbone. The small
  // negative key settles the tie to the left.
  EXPECT_DOUBLE_EQ(g.FNodeData[2].MedianValue, -0.001);
}

TEST(StableInitialOrder, NodesOutsideTheRankRangeAreReported) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}}, {});
  SetRanks(g, {{}, {}});
  g.FNodeData[0].Rank = -1;
  EXPECT_THAT(AssertionText([&] { AppendToRank(g, 0); }), HasSubstr("Invalid rank: '-1'"));
  g.FNodeData[1].Rank = 2;
  EXPECT_THAT(AssertionText([&] { AppendToRank(g, 1); }), HasSubstr("Invalid rank: '2'"));
  EXPECT_THAT(AssertionText([&] { BuildInitialOrder(g, nullptr, nullptr); }), HasSubstr("CompleteGraph"));
}

// Three ranks with crossings that the sweeps remove; the same graph twice orders the same way.
TSugiyamaGraph CrossedGraph() {
  // The upper edges run in reverse, so each pair of them crosses. Turning the middle rank into 5,
  // 4, 3 removes all crossings, including those with the lower rank, so 0 can be reached.
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {0}, {0}, {1}, {1}, {1}, {2}, {2}},
                                      {{0, 5, 4}, {1, 4, 6}, {2, 3, 4}, {3, 7, 4}, {5, 6, 8}, {4, 6, 4}});
  return g;
}

TEST(StableOrderNodes, SweepsRemoveCrossingsAndRepeatIdentically) {
  TSugiyamaGraph g = CrossedGraph();
  TLayoutGraph complete;
  TLayoutGraph component;
  component.OrigToSugiNodes = {{0, 0}};
  OrderNodes(g, &component, &complete);
  EXPECT_EQ(TotalCrossings(g), 0);
  TSugiyamaGraph again = CrossedGraph();
  OrderNodes(again, &component, &complete);
  EXPECT_EQ(RankNodes(g), RankNodes(again));
  for (const auto& rank : g.FRanking)
    for (size_t i = 0; i < rank.nodes.size(); ++i) EXPECT_EQ(g.FNodeData[rank.nodes[i]].curOrder, int(i));
}

TEST(StableOrderNodes, AnOrderWithoutCrossingsIsLeftAlone) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {0}, {1}, {1}}, {{0, 2, 4}, {1, 3, 4}});
  TLayoutGraph complete;
  TLayoutGraph component;
  component.OrigToSugiNodes = {{0, 0}};
  OrderNodes(g, &component, &complete);
  EXPECT_EQ(RankNodes(g), (std::vector<std::vector<int>>{{0, 1}, {2, 3}}));
  // No transposition ran: every rank is still a candidate.
  for (const auto& rank : g.FRanking) EXPECT_TRUE(rank.TransposeCandidate);
}

TEST(StableOrderNodes, WithoutPassesOnlyTheFinalTranspositionRuns) {
  TSugiyamaGraph g = CrossedGraph();
  g.MaxOrderIterations = 0;
  TLayoutGraph complete;
  TLayoutGraph component;
  component.OrigToSugiNodes = {{0, 0}};
  BuildInitialOrder(g, &component, &complete);
  // This count is the starting point to compare with. OrderNodes gets a second copy because
  // ordering changes the graph in place.
  const TCrossingCount initial = TotalCrossings(g);
  TSugiyamaGraph h = CrossedGraph();
  h.MaxOrderIterations = 0;
  OrderNodes(h, &component, &complete);
  EXPECT_GT(initial, 0);
  // A transposition may fail to help but must not make the order worse, hence the bound and not an
  // exact count.
  EXPECT_LE(TotalCrossings(h), initial);
}

}  // namespace
}  // namespace DudizezAzevoz
