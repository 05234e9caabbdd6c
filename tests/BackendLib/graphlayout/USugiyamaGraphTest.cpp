/*
 * Checks how a layered graph is built from a layout graph, how its accessors guard their indexes,
 * and how edges are reversed, split into chains and given room by placing unranked nodes. Most
 * tests start from Working, which builds the graph through LayoutGraph and then writes the wanted
 * ranks into it. Where both steps run, ReverseEdges comes before SplitLongEdges, because chains
 * run from the smaller rank to the larger. Edge numbers follow the sorted (tail, head) keys, so
 * expected numbers do not depend on the order in which a test lists its edges.
 */
#include "graphlayout/USugiyamaGraph.h"

#include "fixtures/common/ErrorText.h"
#include "fixtures/common/LayeringProblems.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

// Tail and Head are layout ids for LayoutGraph but zero-based node numbers for Working, which adds
// 10 to both.
struct TEdgeSpec {
  int Tail;
  int Head;
  double LabelValue;
};

TLayoutGraph LayoutGraph(const std::vector<int>& nodes, const std::vector<TEdgeSpec>& edges) {
  TLayoutGraph g;
  for (int id : nodes) {
    g.Nodes()[id] = {};
    // Naming the key creates an empty list, so a node without edges still has an entry in both
    // maps.
    g.OutEdgeKeys[id];
    g.InEdgeKeys[id];
  }
  for (const TEdgeSpec& e : edges) {
    TLayoutEdge edge;
    edge.LabelValue = e.LabelValue;
    edge.Label = std::to_string(e.Tail) + ">" + std::to_string(e.Head);
    g.AddEdge({e.Tail, e.Head}, edge);
    g.OutEdgeKeys[e.Tail].push_back({e.Tail, e.Head});
    g.InEdgeKeys[e.Head].push_back({e.Tail, e.Head});
  }
  return g;
}

// A working graph of nodes 0 ... n-1 (layout ids 10, 11, ...) with the given ranks.
TSugiyamaGraph Working(const std::vector<int>& ranks, const std::vector<TEdgeSpec>& edges) {
  std::vector<int> ids;
  for (size_t i = 0; i < ranks.size(); ++i) ids.push_back(10 + static_cast<int>(i));
  std::vector<TEdgeSpec> keyed;
  for (const TEdgeSpec& e : edges) keyed.push_back({10 + e.Tail, 10 + e.Head, e.LabelValue});
  TLayoutGraph g = LayoutGraph(ids, keyed);
  TSugiyamaGraph s(false, false, false, false);
  // The same graph serves as component and as complete graph, so no edge or constraint lies
  // outside the component.
  BuildSugiyamaGraph(s, g, g);
  // Ranks go in after the build, which leaves nodes at -1. The ascending ids make node i the one
  // with layout id 10 + i; a given rank of -1 keeps the node unranked.
  for (size_t i = 0; i < ranks.size(); ++i) s.FNodeData[i].Rank = ranks[i];
  return s;
}

TEST(SugiyamaGraph, SingleNodeComponent) {
  TLayoutGraph g = LayoutGraph({42}, {});
  TSugiyamaGraph s(true, false, true, false);
  BuildSugiyamaGraph(s, g, g);
  ASSERT_EQ(s.NodeCount(), 1);
  const TSugiyamaNodeData& n = s.NodeData({0});
  EXPECT_EQ(n.OrigNode, 42);
  EXPECT_EQ(n.Rank, -1);
  EXPECT_EQ(n.MedianValue, -2.0);
  EXPECT_EQ(n.SequenceId, -1);
  EXPECT_TRUE(s.OutEdges({0}).empty());
  EXPECT_TRUE(s.InEdges({0}).empty());
  EXPECT_TRUE(s.EdgeIndex.empty());
  EXPECT_THAT(s.FNodes, ElementsAre(0));
  EXPECT_EQ(g.OrigToSugiNodes.at(42), 0);
  EXPECT_TRUE(s.Horizontal);
  EXPECT_TRUE(s.RenderPolyLines);
  EXPECT_EQ(s.MaxSimplexIterations, 10000);
}

TEST(SugiyamaGraph, EdgeWeightFollowsTheLabelValue) {
  struct TRow {
    double LabelValue;
    double Weight;
  };
  // The rows fit twice the label value plus 4, rounded and capped at 1000000: 0.25 gives 4.5 and
  // becomes 5, 0.2 gives 4.4 and becomes 4, 499998 lands exactly on the cap and 600000 would give
  // 1200004.
  for (const TRow& row :
       {TRow{0, 4}, TRow{10, 24}, TRow{0.25, 5}, TRow{0.2, 4}, TRow{499998, 1000000}, TRow{600000, 1000000}}) {
    SCOPED_TRACE(row.LabelValue);
    TSugiyamaGraph s = Working({-1, -1}, {{0, 1, row.LabelValue}});
    EXPECT_EQ(s.EdgeData(0).Weight, row.Weight);
  }
}

TEST(SugiyamaGraph, BuildMapsNodesEdgesAndSequences) {
  TLayoutGraph complete = LayoutGraph({1, 2, 3}, {{1, 2, 5}, {2, 3, 7}, {1, 3, 1}});
  // Sequence ids are keyed by layout id for nodes and by id pair for edges. Layout id 2 becomes
  // node 1, which therefore gets 4; whatever has no entry keeps -1.
  complete.Constraints.FIntMap = {{2, 4}, {3, 9}};
  complete.Constraints.FPairMap = {{{2, 3}, 4}};
  TLayoutGraph component = complete;
  TSugiyamaGraph s(false, false, false, false);
  BuildSugiyamaGraph(s, component, complete);
  EXPECT_EQ(component.OrigToSugiNodes, (std::map<int32_t, int32_t>{{1, 0}, {2, 1}, {3, 2}}));
  // Edges in key order: (1,2), (1,3), (2,3).
  EXPECT_EQ(component.OrigToSugiEdges.at({1, 3}), 1);
  EXPECT_EQ(s.EdgeData(1).OrigEdge, (TLayoutEdgeKey{1, 3}));
  EXPECT_EQ(s.EdgeData(2).Label, "2>3");
  EXPECT_EQ(s.EdgeData(2).LabelValue, 7);
  EXPECT_EQ(s.EdgeData(2).OrigIndex, 2);
  EXPECT_EQ(s.EdgeData(2).SequenceId, 4);
  EXPECT_EQ(s.EdgeData(0).SequenceId, -1);
  EXPECT_EQ(s.NodeData({1}).SequenceId, 4);
  EXPECT_EQ(s.NodeData({0}).SequenceId, -1);
  EXPECT_THAT(s.OutEdges({0}), ElementsAre(0, 1));
  EXPECT_THAT(s.InEdges({2}), ElementsAre(1, 2));
  EXPECT_EQ(s.EdgeIndexOf({{1}, {2}}), 2);
}

TEST(SugiyamaGraph, AddEdgeKeepsTheOlderIndexOfAPair) {
  TSugiyamaGraph s = Working({0, 1}, {{0, 1, 1}});
  // The second edge for the same pair gets its own number and data, but the lookup by pair goes on
  // giving the first.
  const int k = s.AddEdge({{0}, {1}}, {});
  EXPECT_EQ(k, 1);
  EXPECT_EQ(s.EdgeData(1).Index, 1);
  EXPECT_EQ(s.EdgeIndexOf({{0}, {1}}), 0);
  EXPECT_THAT(lu_test::AssertionLine([&] {
                // Edge 1 runs from node 0 to node 1, so filing it under the opposite pair breaks
                // the rule that an index entry names an edge with exactly that tail and head.
                s.SetEdgeIndex({{1}, {0}}, 1);
              }),
              HasSubstr("Assertion failed: FEdgeData[index].e == e."));
}

TEST(SugiyamaGraph, RemoveEdgeRemovesEveryOccurrence) {
  TSugiyamaGraph s = Working({0, 1}, {{0, 1, 1}});
  s.AddOutEdge({0}, 5);
  s.AddOutEdge({0}, 0);
  // The list reads 0, 5, 0 at this point. Both zeros must go, while removing the absent 9 below
  // changes nothing.
  s.RemoveOutEdge({0}, 0);
  EXPECT_THAT(s.OutEdges({0}), ElementsAre(5));
  s.RemoveOutEdge({0}, 9);
  EXPECT_THAT(s.OutEdges({0}), ElementsAre(5));
}

TEST(SugiyamaGraph, AccessorsTestTheirIndex) {
  // With two nodes and one edge, node 2 and edge 1 are the first indexes out of range. Ranking,
  // ports and tree lists are still empty, so even index 0 fails there. A new node or list must
  // take the next free index, which is 2.
  TSugiyamaGraph s = Working({0, 1}, {{0, 1, 1}});
  struct TRow {
    const char* Name;
    std::function<void()> Call;
    // Holds the source text of the condition, so rewording an assertion breaks its row.
    const char* Check;
  };
  const std::vector<TRow> rows = {
      {"node -1", [&] { s.NodeData({-1}); }, "v.Index >= 0 && v.Index < FNodeData.size()"},
      {"node count", [&] { s.NodeData({2}); }, "v.Index >= 0 && v.Index < FNodeData.size()"},
      {"edge", [&] { s.EdgeData(1); }, "e >= 0 && e < FEdgeData.size()"},
      {"rank", [&] { s.RankAt(0); }, "r >= 0 && r < FRanking.size()"},
      {"port", [&] { s.Port(0); }, "p >= 0 && p < FPorts.size()"},
      {"out list", [&] { s.OutEdges({3}); }, "v.Index >= 0 && v.Index < FOutEdges.size()"},
      {"tree list", [&] { s.TreeInEdges({0}); }, "v.Index >= 0 && v.Index < FTreeInEdges.size()"},
      {"add node", [&] { s.AddNode({5}, {}); }, "FNodeData.size() == v.Index"},
      {"new list", [&] { s.NewOutEdgeList({0}); }, "v.Index == FOutEdges.size()"},
  };
  for (const TRow& row : rows) {
    SCOPED_TRACE(row.Name);
    EXPECT_THAT(lu_test::AssertionLine(row.Call), HasSubstr(std::string("Assertion failed: ") + row.Check + "."));
  }
  EXPECT_THAT(lu_test::ErrorText([&] { s.EdgeIndexOf({{1}, {0}}); }), HasSubstr("Object is nullptr"));
}

TEST(SugiyamaGraph, LengthAndSlackAreAbsolute) {
  // The edge goes from rank 5 to rank 2, a difference of -3: the length is 3 and the slack one
  // less.
  TSugiyamaGraph s = Working({5, 2}, {{0, 1, 1}});
  EXPECT_EQ(s.Length(0), 3);
  EXPECT_EQ(s.Slack(0), 2);
}

TEST(SugiyamaGraph, EndPortsOfPlainAndChainedEdges) {
  TSugiyamaGraph s = Working({0, 3}, {{0, 1, 1}});
  s.FNodeData[0].X = 10;
  s.FNodeData[0].Y = 20;
  s.FNodeData[1].X = 30;
  s.FNodeData[1].Y = 80;
  // No port is stored for this edge, so the result is made up from the tail node's own position.
  const TSugiyamaPort tail = s.TailPortOf(0);
  EXPECT_EQ(tail.X, 10);
  EXPECT_EQ(tail.Node, 0);
  EXPECT_EQ(tail.Side, psTop);
  EXPECT_EQ(tail.Head, 1);
  // Ranks 1 and 2 lie between the ends, so virtual nodes 2 and 3 are added and the path reads 0,
  // 2, 3, 1.
  SplitLongEdges(s);
  ASSERT_TRUE(s.EdgeData(0).IsChain);
  const TSugiyamaPort head = s.HeadPortOf(0);
  EXPECT_EQ(head.X, 30);
  EXPECT_EQ(head.Node, 1);
  // Paired with the last segment of the chain: from the second virtual node to the head.
  EXPECT_EQ(head.Tail, 3);
  EXPECT_EQ(head.Head, 1);
  EXPECT_EQ(s.TailPortOf(0).Head, 2);
  s.FPorts.push_back({1, 2, 0, 0, 2, true, 1, psBottom});
  // The stored port is attached to the first segment, not to edge 0, so TailPortOf(0) has to reach
  // it through the chain. The head still has no stored port and falls back to node 1's position.
  s.EdgeData(s.EdgeIndexOf({{0}, {2}})).tailPort = 0;
  EXPECT_EQ(s.TailPortOf(0).Side, psBottom);
  EXPECT_EQ(s.TailPosition(0), (TLayoutPoint{1, 2}));
  EXPECT_EQ(s.HeadPosition(0), (TLayoutPoint{30, 80}));
}

TEST(SugiyamaGraphProper, SelfLoopIsHidden) {
  TSugiyamaGraph s = Working({0, 1}, {{0, 1, 1}, {1, 1, 3}});
  ReverseEdges(s);
  const int loop = 1;
  EXPECT_TRUE(s.NodeData({1}).HasSelfLoop);
  EXPECT_TRUE(s.EdgeData(loop).Hidden);
  EXPECT_FALSE(s.EdgeData(loop).TwoWay);
  // The loop leaves the adjacency list and the pair index but keeps its entry in the edge data, so
  // the other edge numbers stay valid.
  EXPECT_EQ(s.EdgeCount(), 2);
  EXPECT_THAT(s.OutEdges({1}), ElementsAre());
  EXPECT_FALSE(s.EdgeIndex.contains({{1}, {1}}));
  EXPECT_EQ(s.EdgeData(0).Weight, 6);
}

TEST(SugiyamaGraphProper, ReversedLongEdgeBecomesADownwardChain) {
  // Node 0 on rank 3 points up to node 1 on rank 1.
  TSugiyamaGraph s = Working({3, 1}, {{0, 1, 5}});
  s.EdgeData(0).Reversed = true;
  ReverseEdges(s);
  ASSERT_EQ(s.EdgeCount(), 2);
  // The copy is appended and linked to the original both ways through Partner. It keeps the layout
  // key (10, 11) although its own ends are swapped, and its weight is 2 * 5 + 4 = 14.
  const TSugiyamaEdgeData& copy = s.EdgeData(1);
  EXPECT_EQ(copy.e, (TSugiyamaEdge{{1}, {0}}));
  EXPECT_TRUE(copy.ReversalCopy);
  EXPECT_EQ(copy.Partner, 0);
  EXPECT_EQ(copy.OrigIndex, 1);
  EXPECT_EQ(copy.Weight, 14);
  EXPECT_EQ(copy.OrigEdge, (TLayoutEdgeKey{10, 11}));
  EXPECT_EQ(s.EdgeData(0).Partner, 1);
  EXPECT_FALSE(s.EdgeData(0).ReversalCopy);
  EXPECT_TRUE(s.OutEdges({0}).empty());

  // The copy spans ranks 1 to 3, so one virtual node and the segments 2 (1 to 2) and 3 (2 to 0)
  // are added. Edge data is fetched anew from here on, since the split appends to it.
  SplitLongEdges(s);
  ASSERT_EQ(s.NodeCount(), 3);
  EXPECT_EQ(s.NodeData({2}).Rank, 2);
  EXPECT_EQ(s.NodeData({2}).Type, lntVirtual);
  EXPECT_EQ(s.NodeData({2}).LeftWidth, 4.5);
  EXPECT_TRUE(s.EdgeData(1).IsChain);
  EXPECT_EQ(s.EdgeData(1).FirstSegment, (TSugiyamaEdge{{1}, {2}}));
  EXPECT_EQ(s.EdgeData(0).Partner, 1);
  for (int seg : {2, 3}) {
    EXPECT_TRUE(s.EdgeData(seg).IsSegment);
    EXPECT_TRUE(s.EdgeData(seg).ReversalCopy);
    EXPECT_EQ(s.EdgeData(seg).OrigIndex, 1);
    EXPECT_EQ(s.EdgeData(seg).Weight, 14);
    EXPECT_EQ(s.Length(seg), 1);
  }
  EXPECT_FALSE(s.EdgeIndex.contains({{1}, {0}}));
  EXPECT_EQ(s.EdgeIndexOf({{2}, {0}}), 3);
}

TEST(SugiyamaGraphProper, OppositeEdgesMergeIntoATwoWayPair) {
  // a->b weight 4 (label 0), b->a reversed weight 6 (label 1).
  TSugiyamaGraph s = Working({0, 1}, {{0, 1, 0}, {1, 0, 1}});
  s.EdgeData(1).Reversed = true;
  ReverseEdges(s);
  SplitLongEdges(s);
  EXPECT_TRUE(s.EdgeData(1).Hidden);
  EXPECT_TRUE(s.EdgeData(1).TwoWay);
  EXPECT_EQ(s.EdgeData(1).Partner, 0);
  EXPECT_TRUE(s.EdgeData(0).TwoWay);
  EXPECT_EQ(s.EdgeData(0).Partner, 1);
  // On neighbouring ranks one edge stands for both directions and carries the sum, 4 + 6; the
  // hidden one only keeps its data.
  EXPECT_EQ(s.EdgeData(0).Weight, 10);
  EXPECT_EQ(s.EdgeCount(), 2);
  EXPECT_THAT(s.OutEdges({0}), ElementsAre(0));
}

TEST(SugiyamaGraphProper, LongTwoWayPairGetsTwoChains) {
  TSugiyamaGraph s = Working({0, 3}, {{0, 1, 0}, {1, 0, 1}});
  s.EdgeData(1).Reversed = true;
  ReverseEdges(s);
  SplitLongEdges(s);
  // The weights stay apart here, unlike in the short pair, because each direction gets its own
  // chain.
  EXPECT_EQ(s.EdgeData(0).Weight, 4);
  EXPECT_TRUE(s.EdgeData(0).IsChain);
  EXPECT_TRUE(s.EdgeData(1).IsChain);
  EXPECT_FALSE(s.EdgeData(1).Hidden);
  // Two real nodes plus two virtual ones for each chain, on ranks 1 and 2.
  EXPECT_EQ(s.NodeCount(), 6);
  int partnerSegments = 0;
  int ownSegments = 0;
  for (const TSugiyamaEdgeData& d : s.FEdgeData) {
    if (!d.IsSegment) continue;
    if (d.ReversalCopy) {
      ++partnerSegments;
      EXPECT_EQ(d.OrigIndex, 1);
      EXPECT_EQ(d.Weight, 6);
    } else {
      ++ownSegments;
      EXPECT_EQ(d.OrigIndex, 0);
      EXPECT_EQ(d.Weight, 4);
    }
  }
  EXPECT_EQ(partnerSegments, 3);
  EXPECT_EQ(ownSegments, 3);
  // Both chains run from the downward edge's tail to its head, through their own nodes.
  EXPECT_EQ(s.EdgeData(0).FirstSegment.Tail.Index, 0);
  EXPECT_EQ(s.EdgeData(1).FirstSegment.Tail.Index, 0);
  EXPECT_NE(s.EdgeData(0).FirstSegment.Head, s.EdgeData(1).FirstSegment.Head);
}

TEST(SugiyamaGraphProper, FlatEdgeStaysAsItIs) {
  TSugiyamaGraph s = Working({2, 2}, {{0, 1, 1}});
  ReverseEdges(s);
  SplitLongEdges(s);
  EXPECT_EQ(s.EdgeCount(), 1);
  EXPECT_FALSE(s.EdgeData(0).IsChain);
  EXPECT_THAT(s.OutEdges({0}), ElementsAre(0));
}

struct TPlacementCase {
  const char* Name;
  // A rank of -1 marks a node that the call has to place.
  std::vector<int> Ranks;
  std::vector<TEdgeSpec> Edges;
  int MaxRank;
  // Covers the nodes that had a rank too, since inserting a rank shifts those at or after it by
  // one.
  std::vector<int> Expected;
  int ExpectedMaxRank;
};

class PlaceUnranked : public testing::TestWithParam<TPlacementCase> {};

TEST_P(PlaceUnranked, Places) {
  const TPlacementCase& c = GetParam();
  TSugiyamaGraph s = Working(c.Ranks, c.Edges);
  // Working sets node ranks only, so the bounds that the placement reads and may extend are given
  // here.
  s.minRank = 0;
  s.maxRank = c.MaxRank;
  PlaceUnrankedNodes(s);
  EXPECT_EQ(lu_test::Ranks(s), c.Expected);
  EXPECT_EQ(s.maxRank, c.ExpectedMaxRank);
}

// In the first row the new node takes rank 3, its head moves from 3 to 4 and the last rank from 5
// to 6. In the row without any ranks the loads are 5, 8 and 3: node 1 opens rank 0, node 0 pushes
// it to 1, and node 2 ends on rank 0. Row names become part of the test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Graphs, PlaceUnranked,
    testing::Values(
        // Between a tail on rank 2 and a head on rank 3 a new rank is inserted.
        TPlacementCase{"InsertsBetweenNeighbours", {2, 3, -1}, {{0, 2, 1}, {2, 1, 1}}, 5, {2, 4, 3}, 6},
        TPlacementCase{"BelowItsOnlyTail", {0, -1}, {{0, 1, 1}}, 4, {0, 1}, 4},
        TPlacementCase{"NoNeighboursFewRanks", {0, 1, -1}, {{0, 1, 1}}, 1, {0, 1, 0}, 1},
        TPlacementCase{"NoNeighboursThreeRanks", {0, 1, 2, -1}, {{0, 1, 1}, {1, 2, 1}}, 2, {0, 1, 2, 1}, 2},
        // Heaviest first: node 2 (load 9) takes rank 1 before node 3 is placed; the walk never goes
        // past the last rank, so node 3 ends above its tails.
        TPlacementCase{"HeaviestFirst", {0, 1, -1, -1}, {{0, 2, 5}, {2, 3, 4}, {1, 3, 1}}, 1, {0, 1, 1, 0}, 1},
        // The walk is empty: the node still gets the first free rank instead of none.
        TPlacementCase{
            "NoNeighboursManyRanks", {0, 1, 2, 3, -1}, {{0, 1, 1}, {1, 2, 1}, {2, 3, 1}}, 3, {0, 1, 2, 3, 0}, 3},
        // No constraint ranks at all: the heaviest node opens rank 0, its tail a new rank above it.
        TPlacementCase{"WithoutAnyRanks", {-1, -1, -1}, {{0, 1, 5}, {1, 2, 3}}, -1, {0, 1, 0}, 1},
        // A head whose only tail fills the single rank gets a new rank below it.
        TPlacementCase{"WalkWithoutCandidates", {0, -1}, {{0, 1, 1}}, 0, {0, 1}, 1},
        TPlacementCase{"TailWalkWithoutCandidates", {-1, 0}, {{0, 1, 1}}, 0, {0, 1}, 1}),
    [](const testing::TestParamInfo<TPlacementCase>& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace DudizezAzevoz
