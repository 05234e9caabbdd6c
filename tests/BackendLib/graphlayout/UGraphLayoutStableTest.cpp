/*
 * Runs the stable layout on small graphs and checks geometric rules rather than exact coordinates,
 * except in the golden test, which pins one result byte for byte. Most graphs come from a
 * five-variation log: the log gives the constraints, DrawnGraph builds the graph around them, and
 * Layout then writes positions and paths into that same graph. The checks speak of a rank axis and
 * a cross axis, so one body covers vertical and horizontal drawings. The last part tests two steps
 * on their own: the effort settings and the separation of edge labels, both working on a
 * TSugiyamaGraph.
 */
#include "graphlayout/UGraphLayoutStable.h"

#include "UAssert.h"
#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/HexText.h"
#include "fixtures/common/WorkingGraphs.h"
#include "graphlayout/UGraphLayoutStableGraphConstraints.h"
#include "storage/document/UStreamLoadSave.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

// The log uses ids 0 to 5, so the start and end ids must stay above them: DrawnGraph tells the two
// extra nodes apart with id >= StartId.
constexpr int StartId = 6;
constexpr int EndId = 7;

// Each variation is a sequence of activities and its number of cases, 21 cases in total. The last
// one goes 1, 2, 1, so the log holds both 1->2 and 2->1 and the layout has a cycle to deal with.
TConstraintLogView FullLog() {
  TConstraintLogView log;
  log.Variations = {
      {{0, 1, 2, 3, 5}, 10}, {{0, 1, 3, 5}, 5}, {{0, 2, 4, 5}, 3}, {{0, 4, 3, 5}, 2}, {{0, 1, 2, 1, 3, 5}, 1}};
  return log;
}

// The drawn process graph of a log: its graph plus start and end nodes, and a self-loop on 3.
TLayoutGraph DrawnGraph(const TConstraintLogView& log, const TOverallGraphConstraints& constraints,
                        bool selfLoop = true) {
  // The constraints come in as an argument instead of being computed from the log, so that a
  // filtered log can be drawn with the constraints of the whole one.
  TLayoutGraph graph = LayoutGraphFromEventLog(log);
  graph.ConstraintRanks = constraints.ConstraintRanks;
  graph.Constraints = constraints.Constraints;
  graph.StartNode = StartId;
  graph.EndNode = EndId;
  for (int id : {StartId, EndId}) {
    // Indexing creates the node and its two empty key lists. The lists have to exist even before
    // an edge is added, because looking up the edges of an id without a list is a failed
    // invariant.
    graph.Nodes()[id];
    graph.OutEdgeKeys[id];
    graph.InEdgeKeys[id];
  }
  auto addEdge = [&](TLayoutEdgeKey key, double cases) {
    // Must run before Edges()[key] below creates the edge. Variations share edges, and without
    // this test a key would enter the lists once per variation. The start edge 6->0 is added five
    // times: it is listed once and its label value sums to 10 + 5 + 3 + 2 + 1 = 21.
    if (!graph.Edges().count(key)) {
      graph.OutEdgeKeys[key.first].push_back(key);
      graph.InEdgeKeys[key.second].push_back(key);
    }
    graph.Edges()[key].LabelValue += cases;
  };
  for (const auto& variation : log.Variations) {
    addEdge({StartId, variation.Activities.front()}, variation.NumberOfCases);
    addEdge({variation.Activities.back(), EndId}, variation.NumberOfCases);
  }
  if (selfLoop) addEdge({3, 3}, 4);
  // Activities get different widths, from 60 for id 0 to 110 for id 5, so spacing that ignored the
  // width of a node would show up in the overlap check.
  for (auto& [id, node] : graph.Nodes()) node.Width = id >= StartId ? 30 : 60 + 10 * id;
  // The layout asserts a positive pen width on edges it splits into chains, and a new edge starts
  // with width 0.
  for (auto& [key, edge] : graph.Edges()) edge.EdgeWidth = 2;
  return graph;
}

// The options are taken by value, so setting StartEndAsNodes here does not reach the caller. Graph
// and constraints are rebuilt on each call, so two calls share no state.
TLayoutGraph LaidOut(TGraphLayoutOptions options, bool selfLoop = true) {
  const TConstraintLogView log = FullLog();
  TLayoutGraph graph = DrawnGraph(log, ComputeOverallGraphConstraints(log), selfLoop);
  options.StartEndAsNodes = true;
  TGraphLayoutStable().Layout(graph, options);
  return graph;
}

// One combination of drawing direction and edge style. Name only labels failures, through
// SCOPED_TRACE or the message of an expectation.
struct TSetting {
  const char* Name;
  TPGraphLayout Direction;
  bool Polylines;
};
const TSetting Settings[] = {{"VerticalSplines", pglVertical, false},
                             {"VerticalPolylines", pglVertical, true},
                             {"HorizontalSplines", pglHorizontal, false},
                             {"HorizontalPolylines", pglHorizontal, true}};

TGraphLayoutOptions OptionsOf(const TSetting& s) {
  TGraphLayoutOptions options;
  options.GraphLayout = s.Direction;
  options.RenderPolyLines = s.Polylines;
  return options;
}

// Ranks advance along X in a horizontal drawing and along Y in a vertical one; nodes of one rank
// are spread along the other axis.
double RankAxis(const TLayoutNode& n, bool horizontal) { return horizontal ? n.X : n.Y; }
double CrossAxis(const TLayoutNode& n, bool horizontal) { return horizontal ? n.Y : n.X; }
// Half the room a node takes across its rank. In a horizontal drawing that is half the fixed
// height of 30, whatever the node's width.
double CrossHalf(const TLayoutNode& n, bool horizontal) { return horizontal ? 15 : n.Width / 2; }

// Whether p lies on the border of the node's box (every node counts as 30 high).
bool OnBorder(TLayoutPoint p, const TLayoutNode& n) {
  const double halfWidth = n.Width / 2;
  const double dx = std::abs(p.X - n.X);
  const double dy = std::abs(p.Y - n.Y);
  const double eps = 1e-6;
  const bool inside = dx <= halfWidth + eps && dy <= 15 + eps;
  // Being inside is not enough: one of the two distances must also match its half extent. For a
  // node at (100, 50) of width 40, the point (120, 45) has dx = 20 and dy = 5 and lies on the
  // right side, while (110, 50) is inside but on no side.
  return inside && (std::abs(dx - halfWidth) < eps || std::abs(dy - 15) < eps);
}

// Distance left free between the end of the path and the head node. At width 2 the sum is about
// 1.41 + 1.33 + 3 = 5.75, so the minimum of 6 applies and the room is 12. The formula is written
// out here, so a change to the layout's own arrow size needs the same change in this place.
double ArrowRoom(const TLayoutEdge& e) {
  return e.HasArrow ? 2 * std::max(6.0, std::sqrt(e.EdgeWidth) + e.EdgeWidth / 1.5 + 3) : 0;
}

TEST(StableLayout, LayoutKeepsItsPromises) {
  const TConstraintLogView log = FullLog();
  const TOverallGraphConstraints constraints = ComputeOverallGraphConstraints(log);
  // With no constraint ranks the loops over rank pairs below would pass without checking anything.
  ASSERT_FALSE(constraints.ConstraintRanks.empty());
  for (const auto& setting : Settings) {
    SCOPED_TRACE(setting.Name);
    const bool horizontal = setting.Direction == pglHorizontal;
    const TLayoutGraph graph = LaidOut(OptionsOf(setting));
    const auto& nodes = graph.Nodes();
    // Constraint ranks follow each other along the rank axis.
    for (size_t i = 0; i < constraints.ConstraintRanks.size(); ++i)
      for (size_t j = i + 1; j < constraints.ConstraintRanks.size(); ++j)
        for (int a : constraints.ConstraintRanks[i])
          for (int b : constraints.ConstraintRanks[j])
            EXPECT_LT(RankAxis(nodes.at(a), horizontal), RankAxis(nodes.at(b), horizontal)) << a << " " << b;
    // The start comes first and the end last.
    for (const auto& [id, node] : nodes) {
      // The comparison is strict, so no other node may share the start's rank; the node itself has
      // to be skipped.
      if (id != StartId) {
        EXPECT_LT(RankAxis(nodes.at(StartId), horizontal), RankAxis(node, horizontal));
      }
      if (id != EndId) {
        EXPECT_GT(RankAxis(nodes.at(EndId), horizontal), RankAxis(node, horizontal));
      }
    }
    // Nodes of one rank do not overlap.
    for (const auto& [a, na] : nodes)
      for (const auto& [b, nb] : nodes)
        if (a < b && RankAxis(na, horizontal) == RankAxis(nb, horizontal)) {
          // Only pairs with exactly equal rank coordinates get here, each pair once because of a <
          // b. Boxes may touch, but the distance between centres must not fall below the sum of
          // the two half extents.
          EXPECT_GE(std::abs(CrossAxis(na, horizontal) - CrossAxis(nb, horizontal)),
                    CrossHalf(na, horizontal) + CrossHalf(nb, horizontal))
              << a << " " << b;
        }
    // Every edge starts on its tail's border and ends on its head's, or the arrow room off it.
    for (const auto& [key, edge] : graph.Edges()) {
      // An assertion rather than an expectation, since front() and back() of an empty path are
      // undefined. A failure ends the whole test, including the settings still to come.
      ASSERT_GE(edge.Path.size(), 2u) << key.first << "->" << key.second;
      if (!setting.Polylines) {
        // A spline is one start point plus three points per cubic segment, so valid sizes are 4,
        // 7, 10 and so on. Polylines have no such rule.
        EXPECT_EQ((edge.Path.size() - 1) % 3, 0u);
      }
      EXPECT_TRUE(OnBorder(edge.Path.front(), nodes.at(key.first))) << key.first << "->" << key.second;
      const double j = ArrowRoom(edge);
      // Walks back from the path's end against HeadNormal, which points away from the head node.
      // With room 12, normal (0, -1) and a path ending at (100, 20), the point tested is (100,
      // 32). Without an arrow the room is 0 and the path's end itself is tested.
      const TLayoutPoint end{edge.Path.back().X - j * edge.HeadNormal.X, edge.Path.back().Y - j * edge.HeadNormal.Y};
      EXPECT_TRUE(OnBorder(end, nodes.at(key.second))) << key.first << "->" << key.second;
    }
  }
}

TEST(StableLayout, TheSameGraphTwiceGivesTheSameLayout) {
  for (const auto& setting : Settings) {
    const TLayoutGraph first = LaidOut(OptionsOf(setting));
    const TLayoutGraph second = LaidOut(OptionsOf(setting));
    // Exact equality without a tolerance is intended: the two layouts must agree to the last bit
    // of each coordinate.
    EXPECT_EQ(first.Nodes(), second.Nodes()) << setting.Name;
    EXPECT_EQ(first.Edges(), second.Edges()) << setting.Name;
  }
}

// A filtered log laid out with the constraints of the whole log keeps the constraint ranks and
// the order of the sequences on each rank.
TEST(StableLayout, FilteredGraphKeepsTheRanksAndOrdersOfTheWholeLog) {
  const TOverallGraphConstraints constraints = ComputeOverallGraphConstraints(FullLog());
  TConstraintLogView filtered;
  // Drops the first and last variations. All six activities remain, but the edges 1->2, 2->1 and
  // 2->3 disappear, so the graph's own edges no longer give the full picture that the constraints
  // were computed from.
  filtered.Variations = {{{0, 1, 3, 5}, 5}, {{0, 2, 4, 5}, 3}, {{0, 4, 3, 5}, 2}};
  for (const auto& setting : Settings) {
    SCOPED_TRACE(setting.Name);
    const bool horizontal = setting.Direction == pglHorizontal;
    TLayoutGraph graph = DrawnGraph(filtered, constraints, false);
    TGraphLayoutOptions options = OptionsOf(setting);
    options.StartEndAsNodes = true;
    TGraphLayoutStable().Layout(graph, options);
    const auto& nodes = graph.Nodes();
    // Inverts the list of ranks: from activity id to the index of the constraint rank that holds
    // it.
    std::map<int, size_t> constraintRank;
    for (size_t i = 0; i < constraints.ConstraintRanks.size(); ++i)
      for (int id : constraints.ConstraintRanks[i]) constraintRank[id] = i;
    for (const auto& [a, na] : nodes) {
      for (const auto& [b, nb] : nodes) {
        // Ids without a constraint rank have nothing to compare. The test also has to come before
        // the indexing below, which would insert a missing id with rank 0.
        if (!constraintRank.count(a) || !constraintRank.count(b)) continue;
        const size_t ra = constraintRank[a];
        const size_t rb = constraintRank[b];
        if (ra < rb) {
          EXPECT_LT(RankAxis(na, horizontal), RankAxis(nb, horizontal)) << a << " " << b;
        }
        // Sharing a constraint rank does not by itself mean sharing a drawn rank, so the order is
        // compared only for nodes that really lie on one line, and once per pair.
        if (ra != rb || a >= b || RankAxis(na, horizontal) != RankAxis(nb, horizontal)) continue;
        // Two lookups give a node's place: FIntMap leads from the node to its sequence, and the
        // map for this constraint rank leads from the sequence to its position. A node missing
        // from either, or two nodes with equal positions, leaves the order open.
        const auto& orders = constraints.Constraints.FIntMapList[ra];
        const auto& sequences = constraints.Constraints.FIntMap;
        if (!sequences.count(a) || !sequences.count(b)) continue;
        const auto oa = orders.find(sequences.at(a));
        const auto ob = orders.find(sequences.at(b));
        if (oa == orders.end() || ob == orders.end() || oa->second == ob->second) continue;
        EXPECT_EQ(oa->second < ob->second, CrossAxis(na, horizontal) < CrossAxis(nb, horizontal)) << a << " " << b;
      }
    }
  }
}

TEST(StableLayout, ComponentsArePlacedSideBySide) {
  TLayoutGraph graph;
  auto addNode = [&](int id, double width) {
    graph.Nodes()[id].Width = width;
    graph.OutEdgeKeys[id];
    graph.InEdgeKeys[id];
  };
  auto addEdge = [&](int tail, int head) {
    graph.Edges()[{tail, head}].EdgeWidth = 2;
    graph.Edges()[{tail, head}].LabelValue = 3;
    graph.OutEdgeKeys[tail].push_back({tail, head});
    graph.InEdgeKeys[head].push_back({tail, head});
  };
  for (int id : {1, 2, 3}) addNode(id, 60);
  for (int id : {10, 11}) addNode(id, 100);
  addEdge(1, 2);
  addEdge(2, 3);
  addEdge(10, 11);
  // Starts below the label value 3 of the edges, so the layout has to raise it.
  graph.MaxLabelValue = 1;
  TGraphLayoutStable().Layout(graph, TGraphLayoutOptions{});
  EXPECT_EQ(graph.MaxLabelValue, 3);
  // Smallest or largest X reached by the given nodes, counting both their boxes and the paths of
  // their edges, since a curve may bulge out beyond the boxes. Testing the tail alone is enough
  // because no edge here joins the two components.
  auto extent = [&](std::vector<int> ids, bool low) {
    double result = low ? 1e9 : -1e9;
    for (int id : ids) {
      const auto& n = graph.Nodes().at(id);
      result = low ? std::min(result, n.X - n.Width / 2) : std::max(result, n.X + n.Width / 2);
    }
    for (const auto& [key, edge] : graph.Edges()) {
      if (std::find(ids.begin(), ids.end(), key.first) == ids.end()) continue;
      for (const auto& p : edge.Path) result = low ? std::min(result, p.X) : std::max(result, p.X);
    }
    return result;
  };
  // The first component starts 25 from the left edge, and the second starts 25 after the furthest
  // point of the first.
  EXPECT_DOUBLE_EQ(extent({1, 2, 3}, true), 25);
  EXPECT_DOUBLE_EQ(extent({10, 11}, true), extent({1, 2, 3}, false) + 25);
}

// A chained edge without pen width fails its component; with two components nothing of the
// graph has moved by then.
TEST(StableLayout, AFailedComponentLeavesTheGraphAsItWas) {
  TLayoutGraph graph;
  auto addNode = [&](int id) {
    // Each node gets its own non-zero position, so a node that was moved or reset differs from the
    // copy taken before the layout.
    graph.Nodes()[id] = TLayoutNode{1.0 * id, 2.0 * id, 60, 30, "", ""};
    graph.OutEdgeKeys[id];
    graph.InEdgeKeys[id];
  };
  auto addEdge = [&](int tail, int head, double width) {
    graph.Edges()[{tail, head}].EdgeWidth = width;
    graph.OutEdgeKeys[tail].push_back({tail, head});
    graph.InEdgeKeys[head].push_back({tail, head});
  };
  for (int id : {1, 2, 3, 10, 11}) addNode(id);
  addEdge(1, 2, 2);
  addEdge(2, 3, 2);
  // Spans from the first rank to the third and has width 0, which makes it the edge that fails.
  // The component of 10 and 11 has nothing wrong with it.
  addEdge(1, 3, 0);
  addEdge(10, 11, 2);
  graph.ConstraintRanks = {{1, 10}, {2, 11}, {3}};
  // One map per constraint rank, because the list is indexed by rank; empty maps set no order.
  graph.Constraints.FIntMapList.resize(3);
  const TLayoutGraph::TNodeMap before = graph.Nodes();
  // Output to stderr during the failing call is captured and then dropped; the check reads the
  // text of the exception instead.
  testing::internal::CaptureStderr();
  const std::string error =
      lu_test::ErrorText<lu::AssertionFailure>([&] { TGraphLayoutStable().Layout(graph, TGraphLayoutOptions{}); });
  testing::internal::GetCapturedStderr();
  EXPECT_NE(error.find("layoutEdge.EdgeWidth > 0"), std::string::npos) << error;
  EXPECT_EQ(graph.Nodes(), before);
}

TEST(StableLayout, EmptyGraphOnlyRaisesTheLargestLabelValue) {
  TLayoutGraph graph;
  // Differs from the default of 1, so a layout that reset the value would be noticed.
  graph.MaxLabelValue = 2;
  TGraphLayoutStable().Layout(graph, TGraphLayoutOptions{});
  EXPECT_TRUE(graph.Nodes().empty());
  EXPECT_EQ(graph.MaxLabelValue, 2);
}

TEST(StableLayout, EffortFollowsTheEdgeCount) {
  struct TEffortCase {
    int Edges;
    int Order;
    int Stale;
    int Simplex;
    bool Avoid;
    bool Labels;
    bool Sweeps;
  };
  // The rows sit on and between the points where the effort changes. From 150 to 300 edges the
  // counts fall evenly: 225 is halfway, giving (192 + 24) / 2 = 108 order iterations and (10000 +
  // 6000) / 2 = 8000 simplex iterations. The switches go off one after another: Avoid by 500
  // edges, Sweeps by 749 and Labels at 750.
  const TEffortCase cases[] = {
      {149, 192, 64, 10000, true, true, true}, {150, 192, 64, 10000, true, true, true},
      {225, 108, 36, 8000, true, true, true},  {300, 24, 8, 6000, true, true, true},
      {425, 15, 5, 4000, true, true, true},    {500, 6, 2, 2000, false, true, true},
      {749, 1, 1, 1005, false, true, false},   {750, 0, 0, 10, false, false, false},
  };
  for (const auto& c : cases) {
    // A new graph per row, so a parameter that is not set cannot pass with the value of the row
    // before.
    TSugiyamaGraph g(false, false, false, false);
    SetEffortParameters(g, c.Edges);
    EXPECT_EQ(g.MaxOrderIterations, c.Order) << c.Edges;
    EXPECT_EQ(g.MaxOrderStale, c.Stale) << c.Edges;
    EXPECT_EQ(g.MaxSimplexIterations, c.Simplex) << c.Edges;
    EXPECT_EQ(g.AvoidOverlaps, c.Avoid) << c.Edges;
    EXPECT_EQ(g.LabelRanks, c.Labels) << c.Edges;
    EXPECT_EQ(g.MedianSweeps, c.Sweeps) << c.Edges;
  }
}

// Neighbouring label anchors 15 apart whose labels share a height: the second label moves up by
// 12 towards its real predecessor.
TEST(StableLayout, NeighbouringEdgeLabelsAreSeparated) {
  TSugiyamaGraph g = lu_test::MakeWorkingGraph({{0}, {0}, {1, lntVirtual}, {1, lntVirtual}, {2}, {2}},
                                               {{0, 2, 4}, {2, 4, 4}, {1, 3, 4}, {3, 5, 4}});
  lu_test::SetRanks(g, {{0, 1}, {2, 3}, {4, 5}});
  TSugiyamaEdgeData a;
  a.OrigEdge = {0, 4};
  TSugiyamaEdgeData b;
  b.OrigEdge = {1, 5};
  const int ea = g.AddEdge(TSugiyamaEdge{TSugiyamaNode{0}, TSugiyamaNode{4}}, a);
  const int eb = g.AddEdge(TSugiyamaEdge{TSugiyamaNode{1}, TSugiyamaNode{5}}, b);
  // Nodes 2 and 3 are the middle points of the long edges 0->4 and 1->5. Each piece of a chain
  // refers to its original edge by index, which leads from an anchor node to the label it carries.
  g.EdgeData(0).OrigIndex = g.EdgeData(1).OrigIndex = ea;
  g.EdgeData(2).OrigIndex = g.EdgeData(3).OrigIndex = eb;
  // Ranks lie at Y = 34, 74 and 114, so moving towards the predecessor on rank 0 means a smaller
  // Y.
  for (auto& node : g.FNodeData) node.Y = 34 + 40.0 * node.Rank;
  g.FNodeData[2].X = 100;
  g.FNodeData[3].X = 115;
  g.FNodeData[2].LabelAnchor = g.FNodeData[3].LabelAnchor = true;
  TLayoutGraph component;
  component.Edges()[{0, 4}].LabelValue = 1000;
  component.Edges()[{0, 4}].LabelPos = {100, 70};
  component.Edges()[{1, 5}].LabelValue = 100;
  component.Edges()[{1, 5}].LabelPos = {115, 70};
  SeparateEdgeLabels(component, g);
  EXPECT_EQ(component.Edge(0, 4).LabelPos.Y, 70);
  // 70 - 12 = 58. Only the second label gives way; the first keeps its height.
  EXPECT_EQ(component.Edge(1, 5).LabelPos.Y, 58);
}

// Per node: the id, then X, Y, Width, Height as doubles and Shape and Label with their lengths.
const char* const GoldenNodes =
    "000000000000000000e05b400000000000c059400000000000004e400000000000003e40060000007265636f72640000000001000000"
    "0000000000e05b400000000000c0664000000000008051400000000000003e40060000007265636f7264000000000200000000000000"
    "00a05b40000000000050704000000000000054400000000000003e40060000007265636f726400000000030000000000000000a05b40"
    "000000000040754000000000008056400000000000003e40060000007265636f726400000000040000000000000000b06b4000000000"
    "00c0664000000000000059400000000000003e40060000007265636f726400000000050000000000000000a05b400000000000307a40"
    "0000000000805b400000000000003e40060000007265636f726400000000060000000000000000e05b40000000000000384000000000"
    "00003e400000000000003e40060000007265636f726400000000070000000000000000a05b400000000000207f400000000000003e40"
    "0000000000003e40060000007265636f726400000000";
// Covers the stored form as well as the layout, so a change to either one changes this number.
constexpr uint64_t GoldenGraphHash = 11433410111850900372ull;

// One fixed graph laid out vertically with splines: the nodes in their stream form, and a
// checksum of the whole laid-out graph's stream form.
TEST(StableLayout, GoldenLayout) {
  const TLayoutGraph graph = LaidOut(TGraphLayoutOptions{});
  const TLoadSave save(lseSaveBinary, ApplicationCurrentMajorVersion, ApplicationCurrentMinorVersion);
  TMemoryStream nodes;
  for (const auto& [id, node] : graph.Nodes()) {
    int32_t key = id;
    save.tofromBinary32(nodes, key);
    // The tofrom methods serve loading and saving alike and need an object they may write to,
    // while the graph here is const.
    TLayoutNode copy = node;
    copy.tofromStream(save, nodes);
  }
  const std::string hex = lu_test::ToHex(nodes.Data().data(), nodes.Data().size());
  EXPECT_EQ(hex, GoldenNodes);
  TMemoryStream whole;
  TLayoutGraph copy = graph;
  copy.tofromStream(save, whole);
  // 64-bit FNV-1a: each byte is XORed in before the multiplication, which wraps modulo 2^64. The
  // hash only tells that something changed; the node text above shows which node moved, so it is
  // compared first.
  uint64_t hash = 14695981039346656037ull;
  for (uint8_t byte : whole.Data()) hash = (hash ^ byte) * 1099511628211ull;
  EXPECT_EQ(hash, GoldenGraphHash);
}

}  // namespace
}  // namespace DudizezAzevoz
