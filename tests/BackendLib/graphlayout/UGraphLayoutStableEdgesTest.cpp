#include "fixtures/common/WorkingGraphs.h"
#include "graphlayout/UGraphLayoutStable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::MakeWorkingGraph;
using lu_test::SetRanks;

// A long edge from real node 0 (rank 0, x 100) through virtual nodes at the given x, one rank
// each, to the last, real node; ports made and placed, the component holding its layout edge.
struct TChainFixture {
  TSugiyamaGraph Graph{false, false, false, false};
  TLayoutGraph Component;
  int Head = 0;

  TChainFixture(const std::vector<double>& virtualX, double headX, bool polylines = false) {
    const int k = static_cast<int>(virtualX.size());
    Head = k + 1;
    std::vector<lu_test::TWorkingNode> nodes{{0}};
    std::vector<lu_test::TWorkingEdge> segments;
    for (int i = 1; i <= k; ++i) nodes.push_back({i, lntVirtual});
    nodes.push_back({k + 1});
    for (int i = 0; i <= k; ++i) segments.push_back({i, i + 1, 4});
    Graph = MakeWorkingGraph(nodes, segments);
    Graph.RenderPolyLines = polylines;
    std::vector<std::vector<int>> ranks;
    for (int i = 0; i <= k + 1; ++i) ranks.push_back({i});
    SetRanks(Graph, ranks);
    TSugiyamaEdgeData chain;
    chain.IsChain = true;
    chain.Weight = 4;
    chain.LabelValue = 1234;
    chain.FirstSegment = Graph.Edge(0);
    const int edge = Graph.AddEdge(TSugiyamaEdge{TSugiyamaNode{0}, TSugiyamaNode{Head}}, chain);
    Graph.EdgeData(edge).OrigIndex = edge;
    for (int s = 0; s <= k; ++s) Graph.EdgeData(s).OrigIndex = edge;
    for (auto& node : Graph.FNodeData) {
      node.Y = 34 + 40.0 * node.Rank;
      node.X = node.Index == 0 ? 100 : (node.Index == Head ? headX : virtualX[node.Index - 1]);
      if (node.Type == lntNode) node.LeftWidth = node.RightWidth = 40;
    }
    CreatePortsVertical(Graph);
    TGraphLayoutStable().PlacePorts(Graph);
    Component.Nodes()[0];
    Component.Nodes()[Head];
    auto& layoutEdge = Component.Edges()[{0, Head}];
    layoutEdge.EdgeWidth = 4;
    layoutEdge.LabelValue = 1234;
    Component.OrigToSugiEdges[{0, Head}] = edge;
  }
  TLayoutEdge& Edge() { return Component.Edges()[{0, Head}]; }
};

TEST(StableEdges, CatmullRomControlPoints) {
  auto segment = CatmullRomSegment({0, 0}, {6, 0}, {12, 6}, {18, 6});
  EXPECT_EQ(segment[0], (TLayoutPoint{6, 0}));
  EXPECT_EQ(segment[1], (TLayoutPoint{8, 1}));
  EXPECT_EQ(segment[2], (TLayoutPoint{10, 5}));
  EXPECT_EQ(segment[3], (TLayoutPoint{12, 6}));
}

TEST(StableEdges, SelfLoopShapes) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}}, {});
  TSelfLoopPath spline = SelfLoopPath(-1, {0, 0}, 100, 6, 2, g);
  EXPECT_EQ(spline.Path, (std::vector<TLayoutPoint>{{50, -10}, {95, -15}, {60, -55}, {45, -15}}));
  EXPECT_EQ(spline.LabelPos, (TLayoutPoint{50 + 7 + 1 + 3, -10 - 12 - 22}));
  g.RenderPolyLines = true;
  TSelfLoopPath polyline = SelfLoopPath(-1, {0, 0}, 100, 0, 2, g);
  EXPECT_EQ(polyline.Path, (std::vector<TLayoutPoint>{{50, -10}, {65, -20}, {55, -30}, {45, -15}}));
  EXPECT_EQ(polyline.LabelPos, (TLayoutPoint{50 + 7 + 1 + 1, -10 - 4 - 22 - 6}));
}

TEST(StableEdges, LabelDigits) {
  EXPECT_EQ(LabelDigits(0), 1);
  EXPECT_EQ(LabelDigits(9), 1);
  EXPECT_EQ(LabelDigits(10), 2);
  EXPECT_EQ(LabelDigits(1234), 4);
}

TEST(StableEdges, DirectEdgeIsOneStraightCurve) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}}, {{0, 1, 4}});
  SetRanks(g, {{0}, {1}});
  g.FNodeData[0].X = 0;
  g.FNodeData[1].X = 30;
  g.FNodeData[1].Y = 60;
  TLayoutGraph component;
  component.Edges()[{0, 1}].HeadNormal = {7, 7};
  component.OrigToSugiEdges[{0, 1}] = 0;
  EXPECT_TRUE(DrawSplines(component, g));
  const auto& edge = component.Edges()[{0, 1}];
  EXPECT_EQ(edge.Path, (std::vector<TLayoutPoint>{{0, 0}, {10, 20}, {20, 40}, {30, 60}}));
  EXPECT_EQ(edge.LabelPos, (TLayoutPoint{15, 30}));
  EXPECT_EQ(edge.HeadNormal, (TLayoutPoint{7, 7}));
}

// An edge between two nodes of one rank has its label between them in both forms.
TEST(StableEdges, FlatEdgeLabelSitsBetweenItsNodes) {
  for (bool polylines : {false, true}) {
    TSugiyamaGraph g = MakeWorkingGraph({{0}, {0}}, {{0, 1, 4}});
    SetRanks(g, {{0, 1}});
    g.RenderPolyLines = polylines;
    g.FNodeData[1].X = 100;
    TLayoutGraph component;
    component.Edges()[{0, 1}].EdgeWidth = 2;
    component.OrigToSugiEdges[{0, 1}] = 0;
    ASSERT_TRUE(polylines ? DrawPolylines(component, g) : DrawSplines(component, g));
    EXPECT_EQ(component.Edge(0, 1).LabelPos, (TLayoutPoint{50, 0})) << polylines;
  }
}

// Span 2 with facing ports: straight, ending the arrow room 2 * (2 + 4 / 1.5 + 3) above the port.
TEST(StableEdges, ShortChainWithFacingPortsIsDrawnStraight) {
  TChainFixture f({100}, 100);
  ASSERT_TRUE(DrawSplines(f.Component, f.Graph));
  const auto& edge = f.Edge();
  const double j = 2 * (2 + 4 / 1.5 + 3);
  const TSugiyamaPort head = f.Graph.HeadPortOf(f.Graph.EdgeCount() - 1);
  EXPECT_EQ(head.Side, psTop);
  ASSERT_EQ(edge.Path.size(), 4u);
  EXPECT_DOUBLE_EQ(edge.Path.back().Y, head.Y - j);
  EXPECT_EQ(edge.HeadNormal, (TLayoutPoint{0, -1}));
  EXPECT_TRUE(f.Graph.FNodeData[1].LabelAnchor);
}

TEST(StableEdges, ChainPointCounts) {
  TChainFixture spline({120, 160, 200}, 240);
  ASSERT_TRUE(DrawSplines(spline.Component, spline.Graph));
  EXPECT_EQ(spline.Edge().Path.size(), 1u + 3 * 4);
  const TSugiyamaPort tail = spline.Graph.TailPortOf(spline.Graph.EdgeCount() - 1);
  EXPECT_EQ(spline.Edge().Path.front(), (TLayoutPoint{tail.X, tail.Y}));
  TChainFixture polyline({120, 160, 200}, 240, true);
  ASSERT_TRUE(DrawPolylines(polyline.Component, polyline.Graph));
  EXPECT_EQ(polyline.Edge().Path.size(), 3u + 2);
  const TSugiyamaPort head = polyline.Graph.HeadPortOf(polyline.Graph.EdgeCount() - 1);
  EXPECT_EQ(polyline.Edge().Path.back(), (TLayoutPoint{head.X, head.Y}));
  // Label index 4 / 2: the second virtual node, 3 * 4 + 4 to its right and 3 above.
  EXPECT_EQ(polyline.Edge().LabelPos, (TLayoutPoint{160 + 16, 34 + 80 - 3}));
}

// A tail port that needs a bend takes the edge into the first lane below the port (7.6 with
// label ranks), 20 beside the port, across to 20 short of the first virtual node, then down.
TEST(StableEdges, TailBendRunsInItsLane) {
  TChainFixture f({300, 300}, 300);
  const int chain = f.Graph.EdgeCount() - 1;
  f.Graph.Port(f.Graph.EdgeData(0).tailPort).NeedsBend = true;
  ASSERT_TRUE(DrawSplines(f.Component, f.Graph));
  const auto& path = f.Edge().Path;
  const TSugiyamaPort tail = f.Graph.TailPortOf(chain);
  ASSERT_EQ(path.size(), 1u + 3 * 5);
  EXPECT_EQ(path[0], (TLayoutPoint{tail.X, tail.Y}));
  EXPECT_DOUBLE_EQ(path[3].X, tail.X + 20);
  EXPECT_DOUBLE_EQ(path[3].Y, tail.Y + 7.6);
  EXPECT_DOUBLE_EQ(path[6].X, 280);
  EXPECT_DOUBLE_EQ(path[6].Y, tail.Y + 7.6);
  EXPECT_EQ(path[9], (TLayoutPoint{300, 74}));
}

// Coincident points have no direction; the phantom rules must not fail on them.
TEST(StableEdges, CoincidentPointsDrawWithoutFailing) {
  TChainFixture f({100, 100, 100}, 100);
  f.Graph.FNodeData[2].Y = f.Graph.FNodeData[1].Y;
  f.Graph.FNodeData[3].Y = f.Graph.FNodeData[1].Y;
  ASSERT_TRUE(DrawSplines(f.Component, f.Graph));
  for (const auto& p : f.Edge().Path) {
    EXPECT_TRUE(std::isfinite(p.X));
    EXPECT_TRUE(std::isfinite(p.Y));
  }
}

TEST(StableEdges, SelfLoopPortsGoFirst) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}}, {});
  TSugiyamaPort loop;
  loop.Node = loop.Tail = loop.Head = 0;
  loop.Side = psRight;
  TSugiyamaPort other;
  other.Node = 0;
  other.Tail = 0;
  other.Head = 1;
  other.Side = psTop;
  g.FPorts = {other, loop};
  EXPECT_TRUE(ComparePorts(g, 1, 0));
  EXPECT_FALSE(ComparePorts(g, 0, 1));
  // Between the two ports of a self-loop the side decides: the head port on top goes first.
  TSugiyamaPort head = loop;
  head.Side = psTop;
  g.FPorts = {loop, head};
  EXPECT_TRUE(ComparePorts(g, 1, 0));
  EXPECT_FALSE(ComparePorts(g, 0, 1));
}

// Two ports whose other ends stand at the same place keep the order of their indexes, so that
// every run places them alike.
TEST(StableEdges, PortsWithEqualKeysKeepIndexOrder) {
  TSugiyamaGraph g = MakeWorkingGraph({{0}, {1}, {1}}, {});
  g.FNodeData[1].X = g.FNodeData[2].X = 40;
  for (int other : {1, 2}) {
    TSugiyamaPort port;
    port.Node = 0;
    port.Tail = 0;
    port.Head = other;
    port.Side = psBottom;
    g.FPorts.push_back(port);
  }
  EXPECT_TRUE(ComparePorts(g, 0, 1));
  EXPECT_FALSE(ComparePorts(g, 1, 0));
  g.FRanking.resize(1);
  g.FRanking[0].FarBendPorts = {1, 0};
  NumberBendLanes(g);
  EXPECT_EQ(g.FRanking[0].FarBendPorts, (std::vector<int>{1, 0}));
}

}  // namespace
}  // namespace DudizezAzevoz
