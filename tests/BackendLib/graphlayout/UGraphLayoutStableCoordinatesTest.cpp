/*
 * Checks single steps of the stable layout on small hand-made graphs: node sizes, rank centres,
 * distances within a rank, cross coordinates, bend lanes and ports. A test builds a working graph,
 * fills in the fields the step needs, calls that step and compares exact numbers. Where a step
 * also takes a TLayoutGraph, the maps OrigToSugiNodes and OrigToSugiEdges tie the two graphs
 * together, and several tests check the result in both. Rank holds the layer index in some steps
 * and a coordinate across the layers in others, so some tests overwrite it after SetRanks.
 */
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/WorkingGraphs.h"
#include "graphlayout/UGraphLayoutStable.h"
#include "lu/assert_not_null.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::MakeWorkingGraph;
using lu_test::SetRanks;

// A component whose layout nodes are the working nodes 0 .. n-1 of the same ids.
TLayoutGraph ComponentOf(const TSugiyamaGraph& g, double width = 60) {
  TLayoutGraph component;
  for (const auto& node : g.FNodeData) {
    // Only the layout node gets the width. The working graph is const here, so a test that depends
    // on LeftWidth or RightWidth sets them itself.
    component.Nodes()[node.OrigNode].Width = width;
    component.OrigToSugiNodes[node.OrigNode] = node.Index;
  }
  return component;
}

TEST(StableCoordinates, NodeSizesAndShapes) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {0}, {0}}, {});
  // A negative original id belongs to no activity; the test expects it to be drawn as a diamond 30
  // wide, whatever width it came with.
  g.FNodeData[2].OrigNode = -5;
  TLayoutGraph component;
  component.StartNode = 0;
  component.Nodes()[0].Width = 40;
  component.Nodes()[1].Width = 120;
  component.Nodes()[-5].Width = 80;
  // Ties layout id -5 to working index 2; the two numberings need not agree, and sizes are written
  // to both sides through this map.
  component.OrigToSugiNodes = {{0, 0}, {1, 1}, {-5, 2}};
  SetNodeSizes(component, g);
  EXPECT_EQ(component.Nodes()[0].Height, 40);
  EXPECT_EQ(component.Nodes()[1].Height, 30);
  EXPECT_EQ(component.Nodes()[1].Shape, "record");
  EXPECT_EQ(component.Nodes()[-5].Shape, "diamond");
  EXPECT_EQ(component.Nodes()[-5].Width, 30);
  // Working nodes store half widths: 120 / 2 = 60 here, and 30 / 2 = 15 for the diamond, so the
  // width of 80 given above must already have been replaced when it is halved.
  EXPECT_EQ(g.FNodeData[1].RightWidth, 60);
  EXPECT_EQ(g.FNodeData[2].LeftWidth, 15);
}

// Centres holds the expected Y of the nodes in ranks 0, 1 and 2, which are also the node indexes
// because each rank has one node.
struct TRankCase {
  const char* Name;
  bool LabelRanks;
  bool SelfLoopOnMiddle;
  std::vector<double> Centres;
};

TEST(StableCoordinates, RankCentresFollowTheSeparation) {
  const TRankCase cases[] = {
      {"PlainSeparation", false, false, {34, 83, 132}},
      {"LabelRanks", true, false, {24, 64, 103}},
      // A self-loop rank after a rank with a real node gets 37.5 more before it.
      {"SelfLoopAfterRealRank", false, true, {34, 120, 169}},
  };
  for (const auto& c : cases) {
    TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}, {2}}, {});
    SetRanks(g, {{0}, {1}, {2}});
    g.LabelRanks = c.LabelRanks;
    g.FNodeData[1].HasSelfLoop = c.SelfLoopOnMiddle;
    TLayoutGraph component = ComponentOf(g);
    AssignRankCoordinates(component, g);
    for (int v = 0; v < 3; ++v) {
      EXPECT_EQ(g.FNodeData[v].Y, c.Centres[v]) << c.Name << " " << v;
      EXPECT_EQ(component.Nodes()[v].Y, c.Centres[v]) << c.Name << " " << v;
    }
  }
}

// Counterpart of the self-loop case above: the rank before holds only a virtual node, so the
// second centre stays at the plain 34 + 49 = 83.
TEST(StableCoordinates, SelfLoopAfterVirtualRankGetsNoExtraRoom) {
  TSugiyamaGraph g = MakeWorkingGraph({{0, lntVirtual}, {1}}, {});
  SetRanks(g, {{0}, {1}});
  g.LabelRanks = false;
  g.FNodeData[1].HasSelfLoop = true;
  TLayoutGraph component = ComponentOf(g);
  AssignRankCoordinates(component, g);
  EXPECT_EQ(g.FNodeData[1].Y, 83);
}

// One pair of neighbours in a rank, with MinLength as the expected distance between their centres.
struct TNeighbourCase {
  const char* Name;
  bool Horizontal;
  TLayoutNodeType First;
  TLayoutNodeType Second;
  bool SelfLoopFirst;
  bool SelfLoopSecond;
  int MinLength;
};

// Vertical nodes of widths 100 and 60; horizontal nodes count 30 across.
TEST(StableCoordinates, NeighboursInARankKeepTheirDistance) {
  // The real pairs add both half sizes and 25: 50 + 30 + 25 = 105 vertically and 15 + 15 + 25 = 55
  // horizontally. A self-loop on the first vertical node adds 37.5, giving 142.5, expected as 142;
  // in the horizontal case the loop on the second node adds 50.
  const TNeighbourCase cases[] = {
      {"VerticalReal", false, lntNode, lntNode, false, false, 105},
      {"VerticalSelfLoopWidensTheFirst", false, lntNode, lntNode, true, false, 142},
      {"HorizontalReal", true, lntNode, lntNode, false, false, 55},
      {"HorizontalSelfLoopBelow", true, lntNode, lntNode, false, true, 105},
      {"HorizontalVirtual", true, lntVirtual, lntVirtual, false, false, 18},
  };
  for (const auto& c : cases) {
    TSugiyamaGraph g = MakeWorkingGraph({{0, c.First}, {0, c.Second}}, {}, c.Horizontal);
    SetRanks(g, {{0, 1}});
    g.FNodeData[0].RightWidth = g.FNodeData[0].LeftWidth = 50;
    g.FNodeData[1].RightWidth = g.FNodeData[1].LeftWidth = 30;
    g.FNodeData[0].HasSelfLoop = c.SelfLoopFirst;
    g.FNodeData[1].HasSelfLoop = c.SelfLoopSecond;
    // The adjacency lists start empty, so that after the call they can hold only auxiliary edges.
    for (auto& list : g.FOutEdges) list.clear();
    for (auto& list : g.FInEdges) list.clear();
    AddRankNeighbourEdges(g);
    // With two nodes in the rank there is one pair, and its edge is the last one appended to the
    // edge data.
    const auto& aux = g.FEdgeData.back();
    EXPECT_TRUE(aux.IsAux) << c.Name;
    EXPECT_EQ(aux.MinLength, c.MinLength) << c.Name;
    // Rank now means the position across the rank: the first node starts at 0, so the second
    // stands exactly MinLength away.
    EXPECT_EQ(g.FNodeData[1].Rank, c.MinLength) << c.Name;
    // The half width of 50 set above is kept in MedianValue, also in the horizontal cases where
    // the distance is not computed from it.
    EXPECT_EQ(g.FNodeData[0].MedianValue, 50) << c.Name;
  }
}

TEST(StableCoordinates, StraighteningNodesPullBothEndsOfEveryEdge) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}}, {{0, 1, 6}});
  SetRanks(g, {{0}, {1}});
  // These ranks are cross positions, not layers, and replace what SetRanks stored.
  g.FNodeData[0].Rank = 40;
  g.FNodeData[1].Rank = 10;
  // The adjacency is saved before the live lists are emptied; in the other order the saved lists
  // would be empty too and the edge 0 to 1 would be lost from both.
  g.FSavedOutEdges = g.FOutEdges;
  g.FSavedInEdges = g.FInEdges;
  for (auto& list : g.FOutEdges) list.clear();
  for (auto& list : g.FInEdges) list.clear();
  AddEdgeStraighteningNodes(g);
  ASSERT_EQ(g.NodeCount(), 3);
  EXPECT_TRUE(g.FNodeData[2].IsAux);
  // The new node has an edge of minimum length 0 to both ends, so its rank may exceed neither 40
  // nor 10. It gets the smaller, 10, which makes the edge to node 1 tight.
  EXPECT_EQ(g.FNodeData[2].Rank, 10);
  ASSERT_EQ(g.OutEdges(TSugiyamaNode{2}).size(), 2u);
  for (int e : g.OutEdges(TSugiyamaNode{2})) {
    // Both auxiliary edges carry the weight of the real edge, so a heavy edge pulls its ends
    // together as strongly as it weighs.
    EXPECT_EQ(g.EdgeData(e).Weight, 6);
    EXPECT_EQ(g.EdgeData(e).MinLength, 0);
  }
}

TEST(StableCoordinates, CrossCoordinatesPutTheLeftmostEdgeAt25) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {0}}, {});
  SetRanks(g, {{0, 1}});
  g.FNodeData[0].Rank = 0;
  g.FNodeData[1].Rank = 105;
  // The left border of node 0 is at 0 - 50 = -50. Moving it to 25 shifts everything by 75, so the
  // centres become 75 and 105 + 75 = 180.
  g.FNodeData[0].LeftWidth = 50;
  TLayoutGraph component = ComponentOf(g);
  ReadCrossCoordinates(component, g);
  EXPECT_EQ(g.FNodeData[0].X, 75);
  EXPECT_EQ(component.Nodes()[1].X, 180);
  // Once the coordinate has been read, Rank goes back to the layer index; both nodes are in layer
  // 0, and later steps need that meaning again.
  EXPECT_EQ(g.FNodeData[1].Rank, 0);
  // In a horizontal layout the cross coordinate goes to Y instead. Both nodes enter this second
  // call with Rank 0.
  g.Horizontal = true;
  g.FNodeData[0].Rank = 0;
  ReadCrossCoordinates(component, g);
  EXPECT_EQ(g.FNodeData[0].Y, 110);
}

TEST(StableCoordinates, BendLanesMoveLaterRanks) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}, {2}, {3}}, {});
  SetRanks(g, {{0}, {1}, {2}, {3}});
  // One lane on either side of a rank fits into the normal separation, so the first call must move
  // nothing.
  for (int r = 0; r < 4; ++r) g.FRanking[r].NearBendPorts = {0};
  g.FRanking[0].FarBendPorts = {0};
  TLayoutGraph component = ComponentOf(g);
  SpreadBendLanes(component, g);
  for (int v = 0; v < 4; ++v) EXPECT_EQ(g.FNodeData[v].Y, 0) << v;
  // Two more lanes before rank 2 push that rank and the one after it down by 24, while rank 1
  // keeps its place. The first call left all Y at 0, so the second starts from the same positions.
  g.FRanking[2].NearBendPorts = {0, 1, 2};
  SpreadBendLanes(component, g);
  EXPECT_EQ(g.FNodeData[1].Y, 0);
  EXPECT_EQ(g.FNodeData[2].Y, 24);
  EXPECT_EQ(g.FNodeData[3].Y, 24);
  EXPECT_EQ(component.Nodes()[3].Y, 24);
}

// Ports.

// Tail (0) at x 0 and head (1) at x 300 in neighbouring ranks, 100 wide each; optionally a
// real node at -300 in each rank.
TSugiyamaGraph PortGraph(bool neighbours) {
  // The extra nodes get indexes 2 and 3, placed left of the tail and head in the rank orders
  // below.
  std::vector<lu_test::TWorkingNode> nodes{{0}, {1}};
  if (neighbours) nodes.insert(nodes.end(), {{0}, {1}});
  TSugiyamaGraph g = MakeWorkingGraph(nodes, {{0, 1, 4}});
  if (neighbours)
    SetRanks(g, {{2, 0}, {3, 1}});
  else
    SetRanks(g, {{0}, {1}});
  // Indexed by working node, so this helper serves at most four nodes.
  const double xs[] = {0, 300, -300, -300};
  for (auto& node : g.FNodeData) {
    node.X = xs[node.Index];
    node.Y = node.Rank == 0 ? 34 : 83;
    node.LeftWidth = node.RightWidth = 50;
  }
  return g;
}

TEST(StablePorts, FarNeighboursGetSidePortsOnlyWhenTheirRanksHoldOthers) {
  TSugiyamaGraph g = PortGraph(true);
  // False means that no port needs a bend; the caller learns this from the return value without
  // looking through the ports.
  EXPECT_FALSE(CreatePortsVertical(g));
  EXPECT_EQ(g.Port(g.EdgeData(0).tailPort).Side, psRight);
  EXPECT_EQ(g.Port(g.EdgeData(0).headPort).Side, psLeft);
  // Same tail and head at the same distance, but alone in their ranks: the edge can leave at the
  // bottom and enter at the top.
  TSugiyamaGraph alone = PortGraph(false);
  CreatePortsVertical(alone);
  EXPECT_EQ(alone.Port(alone.EdgeData(0).tailPort).Side, psBottom);
  EXPECT_EQ(alone.Port(alone.EdgeData(0).headPort).Side, psTop);
}

TEST(StablePorts, ANarrowGapFallsBackToTheDefaultSide) {
  TSugiyamaGraph g = PortGraph(true);
  // The tail's rank neighbour moves right of the tail, 40 beyond its right edge.
  g.FRanking[0].nodes = {0, 2};
  // curOrder has to match the positions in FRanking, since SetRanks filled both for the old order.
  g.FNodeData[0].curOrder = 0;
  g.FNodeData[2].curOrder = 1;
  // Left border 140 - 50 = 90 against the tail's right border at 50 leaves the gap of 40, too
  // little for a port on the right side.
  g.FNodeData[2].X = 140;
  EXPECT_FALSE(CreatePortsVertical(g));
  const auto& tail = g.Port(g.EdgeData(0).tailPort);
  EXPECT_EQ(tail.Side, psBottom);
  EXPECT_FALSE(tail.NeedsBend);
}

TEST(StablePorts, BlockedHeadFromAVirtualNodeNeedsABend) {
  // A virtual tail far right above a real head whose right neighbour stands in between.
  TSugiyamaGraph g = MakeWorkingGraph({{0, lntVirtual}, {0}, {1}, {1}}, {{0, 2, 4}});
  // The head is node 2 at x 0. Its neighbour, node 3, starts at 150 - 50 = 100 and so stands
  // between the head and the tail at 400.
  SetRanks(g, {{1, 0}, {2, 3}});
  const double xs[] = {400, 0, 0, 150};
  for (auto& node : g.FNodeData) {
    node.X = xs[node.Index];
    node.Y = node.Rank == 0 ? 34 : 83;
    node.LeftWidth = node.RightWidth = 50;
  }
  EXPECT_TRUE(CreatePortsVertical(g));
  const int head = g.EdgeData(0).headPort;
  EXPECT_EQ(g.Port(head).Side, psTop);
  EXPECT_TRUE(g.Port(head).NeedsBend);
  // The port is listed by its index under the head's own rank, on the side facing the previous
  // rank, where the lane for the bend is needed.
  EXPECT_EQ(g.FRanking[1].NearBendPorts, std::vector<int>{head});
}

// OtherX gives the x of the edge's other end for one port after another, and Expected the port
// positions in the same order.
struct TSideCase {
  const char* Name;
  TPortSide Side;
  bool SelfLoop;
  std::vector<double> OtherX;
  std::vector<TLayoutPoint> Expected;
};

TEST(StablePorts, PortsShareTheirSide) {
  // The node is centred at the origin, 100 wide and 30 high. On the right, two ports sit in the
  // middle of their halves: -15 + 30 / 4 = -7.5. A self-loop takes the top 5, leaving 25 from -10
  // on. The left side is filled from the bottom up. On top, ports follow their other ends but stay
  // 15 apart; a single port stays in the middle even with its other end at 200.
  const TSideCase cases[] = {
      {"RightWithSelfLoop", psRight, true, {0, 0}, {{50, -10 + 25.0 / 4}, {50, -10 + 3 * 25.0 / 4}}},
      {"RightPlain", psRight, false, {0, 0}, {{50, -7.5}, {50, 7.5}}},
      {"LeftPlain", psLeft, false, {0, 0}, {{-50, 7.5}, {-50, -7.5}}},
      {"TopFollowsItsOtherEnds", psTop, false, {0, 0, 0}, {{0, -15}, {15, -15}, {30, -15}}},
      {"TopSingle", psTop, false, {200}, {{0, -15}}},
  };
  for (const auto& c : cases) {
    TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}}, {});
    g.FNodeData[0].LeftWidth = g.FNodeData[0].RightWidth = 50;
    // Carries the last position from one port to the next on the same side, so it must start empty
    // for a new side and the ports must come in order.
    std::optional<double> state;
    for (size_t k = 0; k < c.OtherX.size(); ++k) {
      g.FNodeData[1].X = c.OtherX[k];
      TSugiyamaPort port;
      port.Node = 0;
      port.Tail = 1;
      port.Head = 0;
      port.Side = c.Side;
      PlacePortOnSide(port, static_cast<int>(k), static_cast<int>(c.OtherX.size()), state, c.SelfLoop, g);
      EXPECT_DOUBLE_EQ(port.X, c.Expected[k].X) << c.Name << " " << k;
      EXPECT_DOUBLE_EQ(port.Y, c.Expected[k].Y) << c.Name << " " << k;
    }
  }
}

// The first port of a side may sit at x = -1; the next one still keeps its step from it instead
// of being taken for the first again.
TEST(StablePorts, APortAtMinusOneStillPushesTheNext) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}}, {});
  // The left border is 36 - 50 = -14. The far left other end holds the first port near it, at -1,
  // and the second comes 15 later at 14.
  g.FNodeData[0].X = 36;
  g.FNodeData[0].LeftWidth = g.FNodeData[0].RightWidth = 50;
  g.FNodeData[1].X = -500;
  std::optional<double> state;
  std::vector<double> xs;
  for (int k = 0; k < 2; ++k) {
    TSugiyamaPort port;
    port.Node = 0;
    port.Tail = 1;
    port.Head = 0;
    port.Side = psTop;
    PlacePortOnSide(port, k, 2, state, false, g);
    xs.push_back(port.X);
  }
  EXPECT_EQ(xs, (std::vector<double>{-1, 14}));
}

TEST(StablePorts, BendLanesByTheSpanOfTheirEdges) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}, {1}}, {});
  SetRanks(g, {{0}, {1, 2}});
  g.FNodeData[1].X = 40;
  g.FNodeData[2].X = 10;
  // Port 0 leads to x 40 and port 1 to x 10, both from x 0, so their spans are 40 and 10.
  for (int other : {1, 2}) {
    TSugiyamaPort port;
    port.Node = 0;
    port.Tail = 0;
    port.Head = other;
    g.FPorts.push_back(port);
  }
  g.FRanking[0].NearBendPorts = {0, 1};
  g.FRanking[0].FarBendPorts = {0, 1};
  NumberBendLanes(g);
  // Near lanes put the short span first and far lanes the long one, so the same two ports end up
  // in opposite orders.
  EXPECT_EQ(g.FRanking[0].NearBendPorts, (std::vector<int>{1, 0}));
  EXPECT_EQ(g.FRanking[0].FarBendPorts, (std::vector<int>{0, 1}));
}

TEST(StablePorts, SelfLoopPortsSitAtTheTopRight) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}}, {{0, 0, 4}});
  g.FNodeData[0].HasSelfLoop = true;
  g.FNodeData[0].LeftWidth = g.FNodeData[0].RightWidth = 50;
  TLayoutGraph component;
  component.OrigToSugiEdges[{0, 0}] = 0;
  CreateSelfLoopPorts(g, component);
  const auto& tail = g.Port(g.EdgeData(0).tailPort);
  const auto& head = g.Port(g.EdgeData(0).headPort);
  // The top right corner is (50, -15); the tail port lies 5 below it on the right side and the
  // head port 5 left of it on the top.
  EXPECT_EQ((TLayoutPoint{tail.X, tail.Y}), (TLayoutPoint{50, -10}));
  EXPECT_EQ((TLayoutPoint{head.X, head.Y}), (TLayoutPoint{45, -15}));
}

// A layout id without a working node or edge is the shared not-null check, reported as every other
// lookup of a missing entry is.
TEST(StableCoordinates, MissingMappingsAreTheNotNullCheck) {
  // The expected report is produced by failing the check on purpose, so the test does not depend
  // on its wording.
  const std::string notNull = lu_test::AssertionReport([] { lu::assert_not_null(static_cast<int*>(nullptr)); });
  TSugiyamaGraph g = MakeWorkingGraph({{0}}, {{0, 0, 4}});
  g.FNodeData[0].HasSelfLoop = true;
  TLayoutGraph component;
  // The layout graph has the node and the edge, but both mapping tables stay empty, so the lookup
  // of the working index is what fails.
  component.Nodes()[0].Width = 40;
  component.Edges()[{0, 0}].EdgeWidth = 2;
  EXPECT_EQ(lu_test::AssertionReport([&] { SetNodeSizes(component, g); }), notNull);
  EXPECT_EQ(lu_test::AssertionReport([&] { CreateSelfLoopPorts(g, component); }), notNull);
  EXPECT_EQ(lu_test::AssertionReport([&] { DrawSplines(component, g); }), notNull);
  EXPECT_EQ(lu_test::AssertionReport([&] { DrawPolylines(component, g); }), notNull);
}

}  // namespace
}  // namespace DudizezAzevoz
