#include "graphlayout/UNetworkSimplex.h"

#include "UAssert.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/common/LayeringProblems.h"
#include "fixtures/common/TempFolder.h"
#include "graphlayout/USugiyamaGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::TLayeringEdge;
using lu_test::TLayeringProblem;

TSugiyamaGraph GraphWithRanks(const TLayeringProblem& p, const std::vector<int>& ranks) {
  TSugiyamaGraph g = lu_test::MakeWorkingGraph(p);
  for (size_t v = 0; v < ranks.size(); ++v) g.FNodeData[v].Rank = ranks[v];
  return g;
}

// Every edge keeps its minimum length, downwards.
void ExpectFeasibleDownwards(const TSugiyamaGraph& g) {
  for (int e = 0; e < g.EdgeCount(); ++e) {
    const TSugiyamaEdge& pair = g.Edge(e);
    EXPECT_GE(g.RankOf(pair.Head) - g.RankOf(pair.Tail), g.EdgeData(e).MinLength) << "edge " << e;
  }
}

struct TSimplexCase {
  const char* Name;
  TLayeringProblem Problem;
  std::vector<int> StartRanks;
  std::vector<int> Expected;
  const char* Error;
};

class NetworkSimplexCases : public testing::TestWithParam<TSimplexCase> {};

TEST_P(NetworkSimplexCases, RanksOrFails) {
  const TSimplexCase& c = GetParam();
  TSugiyamaGraph g = GraphWithRanks(c.Problem, c.StartRanks);
  if (c.Error) {
    EXPECT_EQ(lu_test::ErrorText<GraphLayoutError>([&] { RunNetworkSimplex(g); }), c.Error);
    return;
  }
  RunNetworkSimplex(g);
  EXPECT_EQ(lu_test::Ranks(g), c.Expected);
  EXPECT_TRUE(g.FTreeEdges.empty());
  EXPECT_TRUE(g.FTreeInEdges.empty());
  EXPECT_EQ(g.LeaveSearchStart, 0);
  for (const TSugiyamaNodeData& n : g.FNodeData) {
    EXPECT_EQ(n.Subtree, nullptr);
    EXPECT_FALSE(n.HasParent);
    EXPECT_EQ(n.Lim, 0);
  }
  for (const TSugiyamaEdgeData& d : g.FEdgeData) EXPECT_FALSE(d.InTree);
}

// Edges are {tail, head, weight, minimum length}.
INSTANTIATE_TEST_SUITE_P(
    Graphs, NetworkSimplexCases,
    testing::Values(
        TSimplexCase{"SingleNode", {1, {}}, {7}, {0}, nullptr},
        TSimplexCase{"InfeasibleLongEdge", {2, {{0, 1, 1, 3}}}, {0, 1}, {0, 3}, nullptr},
        TSimplexCase{"OptimalRanksMoveToZero", {3, {{0, 1, 1, 1}, {1, 2, 1, 1}}}, {3, 4, 5}, {0, 1, 2}, nullptr},
        // b is pulled between a and c, where both of its edges are shortest.
        TSimplexCase{"MiddleNodeBetweenItsNeighbours",
                     {3, {{0, 2, 10, 2}, {0, 1, 1, 1}, {1, 2, 1, 1}}},
                     {0, 0, 0},
                     {0, 1, 2},
                     nullptr},
        // The heavy edge a->d stays short: b and c share rank 1.
        TSimplexCase{"DiamondWithHeavyShortcut",
                     {4, {{0, 1, 1, 1}, {0, 2, 1, 1}, {1, 3, 1, 1}, {2, 3, 1, 1}, {0, 3, 50, 1}}},
                     {0, 0, 0, 0},
                     {0, 1, 1, 2},
                     nullptr},
        // A heavy edge from the long branch pulls the short branch down: x goes next to d, not below a.
        TSimplexCase{"PivotPullsLightBranchDown",
                     {5, {{0, 1, 1, 1}, {1, 2, 1, 1}, {2, 3, 1, 1}, {0, 4, 1, 1}, {4, 3, 9, 1}}},
                     {0, 0, 0, 0, 0},
                     {0, 1, 2, 3, 2},
                     nullptr},
        TSimplexCase{"ZeroWeightBridgeStays", {2, {{0, 1, 0, 1}}}, {0, 1}, {0, 1}, nullptr},
        TSimplexCase{"CycleOnOneRank", {2, {{0, 1, 1, 1}, {1, 0, 1, 1}}}, {0, 0}, {}, "Rank initialization failed"},
        TSimplexCase{"TwoNodesNoEdge", {2, {}}, {0, 0}, {}, "Unable to compute feasible tree"}),
    [](const testing::TestParamInfo<TSimplexCase>& row) { return std::string(row.param.Name); });

TEST(NetworkSimplex, UpwardEdgeCountsAsFeasible) {
  // Length 3 >= 1 in absolute terms, so the ranks are not recomputed from a topological order,
  // which would put the head below the tail.
  TSugiyamaGraph g = GraphWithRanks({2, {{0, 1, 1, 1}}}, {5, 2});
  RunNetworkSimplex(g);
  EXPECT_LT(g.RankOf({1}), g.RankOf({0}));
}

TEST(NetworkSimplex, TightOptimalTreeNeedsNoPivot) {
  // The classic eight-node example: its topological ranks are already optimal (length 10).
  TLayeringProblem p{8,
                     {{0, 1, 1, 1},
                      {1, 2, 1, 1},
                      {2, 3, 1, 1},
                      {3, 7, 1, 1},
                      {0, 4, 1, 1},
                      {0, 5, 1, 1},
                      {4, 6, 1, 1},
                      {5, 6, 1, 1},
                      {6, 7, 1, 1}}};
  TSugiyamaGraph g = lu_test::MakeWorkingGraph(p);
  TNetworkSimplexStats stats;
  RunNetworkSimplex(g, &stats);
  EXPECT_EQ(stats.Pivots, 0);
  EXPECT_EQ(lu_test::WeightedLength(g), 10);
  ExpectFeasibleDownwards(g);
}

TEST(NetworkSimplex, PivotCapStopsEarlyButStaysFeasible) {
  const TLayeringProblem p = lu_test::GenerateLayeringProblem(200, 1);
  TSugiyamaGraph free = lu_test::MakeWorkingGraph(p);
  TNetworkSimplexStats freeStats;
  RunNetworkSimplex(free, &freeStats);
  ASSERT_GT(freeStats.Pivots, 2);
  EXPECT_FALSE(freeStats.PivotCapReached);

  TSugiyamaGraph capped = lu_test::MakeWorkingGraph(p);
  capped.MaxSimplexIterations = 0;
  TNetworkSimplexStats cappedStats;
  RunNetworkSimplex(capped, &cappedStats);
  EXPECT_EQ(cappedStats.Pivots, 1);
  EXPECT_TRUE(cappedStats.PivotCapReached);
  ExpectFeasibleDownwards(capped);
  EXPECT_GE(lu_test::WeightedLength(capped), lu_test::WeightedLength(free));
}

TEST(NetworkSimplex, EqualInputGivesEqualRanks) {
  const TLayeringProblem p = lu_test::GenerateLayeringProblem(300, 5);
  TSugiyamaGraph a = lu_test::MakeWorkingGraph(p);
  TSugiyamaGraph b = lu_test::MakeWorkingGraph(p);
  RunNetworkSimplex(a);
  RunNetworkSimplex(b);
  EXPECT_EQ(lu_test::Ranks(a), lu_test::Ranks(b));
}

TEST(NetworkSimplex, LongChainNeedsNoDeepRecursion) {
  constexpr int Nodes = 200000;
  TLayeringProblem p{Nodes, {}};
  for (int v = 1; v < Nodes; ++v) p.Edges.push_back({v - 1, v, 1, 1});
  // One heavy edge across the whole chain forces pivots through the deep tree.
  p.Edges.push_back({0, Nodes - 1, 5, 1});
  TSugiyamaGraph g = lu_test::MakeWorkingGraph(p);
  RunNetworkSimplex(g);
  EXPECT_EQ(g.RankOf({Nodes - 1}), Nodes - 1);
  EXPECT_EQ(g.RankOf({0}), 0);
}

// The problem's graph with scattered start ranks: every edge keeps at most its absolute length
// as minimum, so the ranks are feasible with many edges pointing upwards.
TSugiyamaGraph ScatteredGraph(int nodes, uint32_t seed) {
  TSugiyamaGraph g = lu_test::MakeWorkingGraph(lu_test::GenerateLayeringProblem(nodes, seed));
  uint32_t state = seed * 747796405u + 2891336453u;
  for (TSugiyamaNodeData& n : g.FNodeData) {
    state = state * 1664525u + 1013904223u;
    n.Rank = static_cast<int>((state >> 8) % 40);
  }
  for (TSugiyamaEdgeData& d : g.FEdgeData)
    d.MinLength = std::min(d.MinLength, std::abs(g.RankOf(d.e.Head) - g.RankOf(d.e.Tail)));
  return g;
}

uint64_t RankHash(const TSugiyamaGraph& g) {
  uint64_t hash = 14695981039346656037ull;
  for (const TSugiyamaNodeData& n : g.FNodeData) {
    hash ^= static_cast<uint32_t>(n.Rank);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Where the optimum has many rank vectors, or the pivot cap stops the run, or upward edges make
// a shift shorten an edge below its minimum, the ranks reached depend on the exact leaving and
// entering edges chosen, ties included. These fingerprints pin those choices.
struct TPivotCase {
  const char* Name;
  int Nodes;
  uint32_t Seed;
  bool Scattered;
  int Cap;
  int Pivots;
  bool Capped;
  uint64_t RankHash;
};

class NetworkSimplexPivots : public testing::TestWithParam<TPivotCase> {};

TEST_P(NetworkSimplexPivots, ReachTheSameRanks) {
  const TPivotCase& c = GetParam();
  TSugiyamaGraph g = c.Scattered ? ScatteredGraph(c.Nodes, c.Seed)
                                 : lu_test::MakeWorkingGraph(lu_test::GenerateLayeringProblem(c.Nodes, c.Seed));
  g.MaxSimplexIterations = c.Cap;
  TNetworkSimplexStats stats;
  RunNetworkSimplex(g, &stats);
  EXPECT_EQ(stats.Pivots, c.Pivots);
  EXPECT_EQ(stats.PivotCapReached, c.Capped);
  EXPECT_EQ(RankHash(g), c.RankHash);
  if (!c.Scattered) ExpectFeasibleDownwards(g);
}

INSTANTIATE_TEST_SUITE_P(
    Graphs, NetworkSimplexPivots,
    testing::Values(TPivotCase{"LayeringCappedEarly", 300, 3, false, 7, 7, true, 0x8d6373c6ba076039ull},
                    TPivotCase{"LayeringCappedLate", 500, 4, false, 50, 50, true, 0x6a22bf00becbac9aull},
                    TPivotCase{"LayeringFree", 400, 2, false, 10000, 64, false, 0x954a254e770a97adull},
                    TPivotCase{"ScatteredCapped", 300, 6, true, 40, 40, true, 0x9cf936f4167f97b2ull},
                    TPivotCase{"ScatteredFree", 200, 7, true, 10000, 57, false, 0x41942da002367964ull},
                    TPivotCase{"ScatteredLargeFree", 600, 8, true, 10000, 236, false, 0x874b773523bba74aull}),
    [](const testing::TestParamInfo<TPivotCase>& row) { return std::string(row.param.Name); });

// The ranking's optimum equals that of the same layering problem solved as a linear program
// by GLPK, wherever the pivot cap was not reached.
class NetworkSimplexAgainstLp : public lu_test::TempFolderTest, public testing::WithParamInterface<int> {};

TEST_P(NetworkSimplexAgainstLp, WeightedLengthIsOptimal) {
  if (lu_test::GlpsolPath().empty()) GTEST_SKIP() << "glpsol (glpk-utils) is not installed";
  for (uint32_t seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    const TLayeringProblem p = lu_test::GenerateLayeringProblem(GetParam(), seed);
    TSugiyamaGraph g = lu_test::MakeWorkingGraph(p);
    TNetworkSimplexStats stats;
    RunNetworkSimplex(g, &stats);
    ExpectFeasibleDownwards(g);
    if (stats.PivotCapReached) continue;
    WriteFile(At("layering.lp"), lu_test::LayeringLp(p));
    const std::optional<int64_t> optimum = lu_test::SolveWithGlpsol(At("layering.lp"), At("layering.out"));
    ASSERT_TRUE(optimum.has_value());
    EXPECT_EQ(lu_test::WeightedLength(g), *optimum);
  }
}

INSTANTIATE_TEST_SUITE_P(Nodes, NetworkSimplexAgainstLp, testing::Values(50, 200, 1000),
                         [](const testing::TestParamInfo<int>& row) { return std::to_string(row.param); });

}  // namespace
}  // namespace DudizezAzevoz
