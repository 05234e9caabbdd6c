#include "processmining/UComplexityFilteredGraph.h"

#include "UStreams.h"
#include "fixtures/storage/LoadSaveTesting.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

constexpr int32_t S = 10, E = 11;

TMinedGraph Graph(const std::vector<std::pair<TGraphEdgeKey, double>>& edges) {
  TMinedGraph graph;
  graph.StartNodeInd = S;
  graph.EndNodeInd = E;
  graph.GraphNodes[S].Name = "NODE_START";
  graph.GraphNodes[E].Name = "NODE_END";
  for (const auto& [key, weight] : edges) {
    graph.GraphNodes[key.first];
    graph.GraphNodes[key.second];
    graph.EdgeMetrics[key].Metrics.Weight = weight;
  }
  return graph;
}

std::string EdgesText(const TFilteredGraph& g) {
  std::ostringstream out;
  for (const auto& [key, edge] : g.VisibleEdges) out << key.first << ">" << key.second << " ";
  return out.str();
}

// n paths: the main path S>0>E, then i>i+1 for every further path i.
std::vector<TComplexitySliderPath> Paths(int n) {
  std::vector<TComplexitySliderPath> paths{{{{S, 0}, {0, E}}, 9}};
  for (int i = 1; i < n; ++i) paths.push_back({{{i, i + 1}}, 9 - i});
  return paths;
}

TMinedGraph GraphOfPaths(int n) {
  std::vector<std::pair<TGraphEdgeKey, double>> edges{{{S, 0}, 9}, {{0, E}, 9}};
  for (int i = 1; i < n; ++i) edges.push_back({{i, i + 1}, 9.0 - i});
  return Graph(edges);
}

TEST(ComplexityFilteredGraph, ThePathFilterShowsTheFirstPaths) {
  const struct {
    const char* name;
    int paths;
    double percentage;
    std::string edges;
    std::size_t visibleNodes;
  } rows[] = {
      {"100 %: no filter", 4, 100, "1>2 2>3 3>4 ", 0},
      {"one path: no filter", 1, 0, "", 0},
      // The main path only has edges of the start and end nodes, which are not drawn.
      {"0 %: the main path", 4, 0, "", 0},
      // 10 x 35 % = 3.5 rounds to 4: five paths.
      {"11 paths at 35 %", 11, 35, "1>2 2>3 3>4 4>5 ", 5},
  };
  for (const auto& row : rows) {
    const TMinedGraph graph = GraphOfPaths(row.paths);
    TFilteredGraph out;
    FilterByComplexityPaths({.Graph = &graph}, Paths(row.paths), row.percentage, out);
    EXPECT_EQ(EdgesText(out), row.edges) << row.name;
    EXPECT_EQ(out.VisibleNodes.size(), row.visibleNodes) << row.name;
    EXPECT_EQ(out.PathSteps, row.paths - 1) << row.name;
  }
  // With the start and end nodes drawn their edges count.
  const TMinedGraph graph = GraphOfPaths(4);
  TFilteredGraph out;
  FilterByComplexityPaths({.Graph = &graph, .ShowStartEndNodes = true}, Paths(4), 0, out);
  EXPECT_EQ(EdgesText(out), "0>11 10>0 ");
  EXPECT_EQ(out.VisibleNodes, (std::vector<int32_t>{0, 10, 11}));
  EXPECT_EQ(out.NodesWithInput, (std::set<int32_t>{2, 3, 4, 11}));
}

// 0 > 1 (5), 2 > 1 (5), 1 > 3 (4), 0 > 3 (1), 3 > 3 (9), 2 > 3 (2).
TMinedGraph EdgeGraph() {
  return Graph({{{0, 1}, 5}, {{2, 1}, 5}, {{1, 3}, 4}, {{0, 3}, 1}, {{3, 3}, 9}, {{2, 3}, 2}});
}

TEST(ComplexityFilteredGraph, TheEdgeSliderAddsEdgesToTheMinimalTree) {
  const TMinedGraph graph = EdgeGraph();
  const struct {
    const char* name;
    int32_t percentage;
    std::string edges;
    int32_t steps;
  } rows[] = {
      // Tree: out of 0: 0>1; out of 2: 2>1; out of 1: 1>3; into 1: 0>1 (first of equals); into 3: 1>3.
      {"0 %: the tree", 0, "0>1 1>3 2>1 ", 3},
      // The loop at 3 is the strongest candidate.
      {"34 %: one more", 34, "0>1 1>3 2>1 3>3 ", 3},
      {"67 %: two more", 67, "0>1 1>3 2>1 2>3 3>3 ", 3},
      {"100 %: every valid edge", 100, "0>1 0>3 1>3 2>1 2>3 3>3 ", 3},
  };
  for (const auto& row : rows) {
    TFilteredGraph out;
    FilterByEdgeSteps({.Graph = &graph}, row.percentage, out);
    EXPECT_EQ(EdgesText(out), row.edges) << row.name;
    EXPECT_EQ(out.EdgeSteps, row.steps) << row.name;
  }
}

// The end user's share may lie far beyond 100: on a graph of more than 100 steps it still keeps
// every edge, as 100 does.
TEST(ComplexityFilteredGraph, AShareFarBeyond100KeepsEveryEdge) {
  std::vector<std::pair<TGraphEdgeKey, double>> edges;
  for (int32_t a = 20; a < 32; ++a)
    for (int32_t b = 20; b < 32; ++b) edges.push_back({{a, b}, 1.0 + (a - 20) * 12 + (b - 20)});
  const TMinedGraph graph = Graph(edges);
  TFilteredGraph all, beyond;
  FilterByEdgeSteps({.Graph = &graph}, 100, all);
  ASSERT_GT(all.EdgeSteps, 100);
  FilterByEdgeSteps({.Graph = &graph}, std::numeric_limits<int32_t>::max(), beyond);
  EXPECT_EQ(EdgesText(beyond), EdgesText(all));
}

TEST(ComplexityFilteredGraph, TreeEdgesBelowTheThresholdAreDrawnWithoutAnAssertion) {
  // Threshold 3: every edge is some node's strongest, only 0 > 2 is valid. Counting the whole tree
  // against the one valid edge must not end in an assertion.
  const TMinedGraph all = Graph({{{0, 1}, 1}, {{1, 2}, 1}, {{0, 2}, 5}});
  // The tree 0 > 1, 0 > 2, 2 > 3 with 0 > 1 below the threshold, and one valid edge beside it.
  const TMinedGraph beside = Graph({{{0, 1}, 1}, {{0, 2}, 5}, {{2, 3}, 5}, {{0, 3}, 4}});
  for (const bool belowShown : {true, false}) {
    TFilteredGraph out;
    EXPECT_NO_THROW(
        FilterByEdgeSteps({.Graph = &all, .WeightThreshold = 3, .ShowEdgesBelowThreshold = belowShown}, 0, out));
    EXPECT_EQ(EdgesText(out), "0>2 ") << belowShown;
    EXPECT_EQ(out.EdgeSteps, 0) << belowShown;

    TFilteredGraph tree;
    FilterByEdgeSteps({.Graph = &beside, .WeightThreshold = 3, .ShowEdgesBelowThreshold = belowShown}, 0, tree);
    EXPECT_EQ(EdgesText(tree), "0>1 0>2 2>3 ") << belowShown;
    EXPECT_EQ(tree.EdgeSteps, 1) << belowShown;
  }
}

TEST(ComplexityFilteredGraph, TheStoredFormRoundTrips) {
  const TMinedGraph graph = GraphOfPaths(4);
  TFilteredGraph out;
  out.EdgeCompareTypes[{1, 2}] = ctMissing;
  out.NodeCompareTypes[1] = ctAdditional;
  FilterByComplexityPaths({.Graph = &graph}, Paths(4), 50, out);
  TStringStream saved;
  out.tofromStream(lu_test::CurrentSave(), saved);
  TStringStream in(saved.Data());
  TFilteredGraph read;
  read.tofromStream(lu_test::CurrentLoad(), in);
  EXPECT_EQ(EdgesText(read), EdgesText(out));
  EXPECT_EQ(read.VisibleEdges, out.VisibleEdges);
  EXPECT_EQ(read.VisibleNodes, out.VisibleNodes);
  EXPECT_EQ(read.NodesWithInput, out.NodesWithInput);
  EXPECT_EQ(read.PathSteps, 3);
  EXPECT_EQ(read.EdgeCompareTypes, out.EdgeCompareTypes);
  EXPECT_EQ(read.NodeCompareTypes, out.NodeCompareTypes);
}

}  // namespace
}  // namespace DudizezAzevoz
