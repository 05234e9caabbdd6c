/*
 * Checks how a mined graph is cut into the ordered paths of the complexity slider, and how edges
 * and nodes are classed when two sets of cases are compared. Small hand-built graphs go through
 * ComputeComplexitySliderPaths, and Text turns the result into one string, so that edges, path
 * order and average are compared at once. The compare tests build a four-case log instead and
 * check the type given to each node and edge; those types also decide which edges an A/B view may
 * use. Broken invariants are checked through the text of the assertion raised. The last test saves
 * paths and types to one stream and loads them back in the same order.
 */
#include "processmining/UComplexitySliderPaths.h"

#include "UStreams.h"
#include "fixtures/common/ErrorText.h"
#include "fixtures/storage/LoadSaveTesting.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace DudizezAzevoz {
namespace {

using lu_test::CurrentLoad;
using lu_test::CurrentSave;

// Node indices of start and end, kept clear of the activity indices 0 to 3 used below; in the
// expected texts 10 is the start and 11 the end.
constexpr int32_t S = 10, E = 11;

// One edge of a test graph. CaseFreq feeds the path averages expected below, while Weight is what
// the weight threshold is held against; at its default of 1 a threshold of 2 removes the edge.
struct TEdge {
  int32_t From, To, CaseFreq;
  double Weight = 1;
};

// Builds a graph whose start and end nodes exist even when no edge touches them. Activities must
// be listed, since edges do not add their nodes here. A repeated From/To pair would overwrite the
// earlier figures, not add to them.
TMinedGraph Graph(const std::vector<int32_t>& activities, const std::vector<TEdge>& edges) {
  TMinedGraph graph;
  graph.StartNodeInd = S;
  graph.EndNodeInd = E;
  graph.GraphNodes[S].Name = "NODE_START";
  graph.GraphNodes[E].Name = "NODE_END";
  for (const int32_t a : activities) graph.GraphNodes[a].Name = std::to_string(a);
  for (const TEdge& e : edges) {
    TEdgeMetrics& m = graph.EdgeMetrics[{e.From, e.To}];
    m.Metrics.CaseFreq = e.CaseFreq;
    m.Metrics.Weight = e.Weight;
  }
  return graph;
}

// Writes each path as its edges in walking order, then its average and a semicolon; no paths give
// an empty string. The order of the paths is part of the text, so a change in sorting fails the
// comparison.
std::string Text(const std::vector<TComplexitySliderPath>& paths) {
  std::ostringstream out;
  for (const TComplexitySliderPath& p : paths) {
    for (const auto& [from, to] : p.Edges) out << from << ">" << to << " ";
    out << "avg " << p.AverageWeight << "; ";
  }
  return out.str();
}

// S -> 0 -> 1 -> E is the main path; 0 -> 2 -> E, S -> 3 -> E, 0 -> E and the loop at 1 branch off.
TMinedGraph Branchy() {
  // The main path has case frequencies 10, 8 and 8, so its mean of 26 / 3 = 8.67 appears as the
  // whole number 8 in the expected texts.
  return Graph({0, 1, 2, 3}, {{S, 0, 10}, {0, 1, 8}, {1, E, 8}, {0, 2, 2}, {2, E, 2}, {S, 3, 1}, {3, E, 1}, {1, 1, 3},
                              {0, E, 1}});
}

// Paths come by falling average, and at equal average the longer one first: 10>3 3>11 and 0>11
// both average 1, but the two-edge path leads.
TEST(ComplexitySliderPaths, MainPathThenBranchesInSliderOrder) {
  EXPECT_EQ(Text(ComputeComplexitySliderPaths(Branchy(), {}, {})),
            "10>0 0>1 1>11 avg 8; 1>1 avg 3; 0>2 2>11 avg 2; 10>3 3>11 avg 1; ");
  // With start and end nodes drawn the one-edge branch into the end node is a path of its own.
  EXPECT_EQ(Text(ComputeComplexitySliderPaths(Branchy(), {}, {.ShowStartEndNodes = true})),
            "10>0 0>1 1>11 avg 8; 1>1 avg 3; 0>2 2>11 avg 2; 10>3 3>11 avg 1; 0>11 avg 1; ");
}

TEST(ComplexitySliderPaths, EqualWeightsGiveTheSamePathsEveryTime) {
  // Two main-path candidates of equal weight: the lower node is taken, on every run.
  const TMinedGraph graph = Graph({0, 1}, {{S, 1, 5}, {S, 0, 5}, {0, E, 5}, {1, E, 5}});
  // Both paths have average 5 and two edges, so the edge keys decide: 10>0 comes before 10>1
  // although the graph lists them the other way round.
  const std::string first = Text(ComputeComplexitySliderPaths(graph, {}, {.ShowStartEndNodes = true}));
  EXPECT_EQ(first, "10>0 0>11 avg 5; 10>1 1>11 avg 5; ");
  for (int run = 0; run < 5; ++run)
    EXPECT_EQ(Text(ComputeComplexitySliderPaths(graph, {}, {.ShowStartEndNodes = true})), first);
}

// A mined graph leads from its start to its end: a main path that cannot be found is a broken invariant.
TEST(ComplexitySliderPaths, GraphsWithoutAWayThroughAreBrokenInvariants) {
  // The expected texts hold the failed condition as well as its explanation, so rewording either
  // in the implementation means changing them here.
  const std::string startNowhere = "Assertion failed: !nodeNeighbors[startNodeInd].empty().\n\nThe start node does "
                                   "not go anywhere. This should not happen.";
  const std::string endUnreachable =
      "Assertion failed: !firstPath->empty().\n\nCould not find a path to the end node. This should not happen.";
  const struct {
    const char* name;
    TMinedGraph graph;
    TComplexityPathOptions options;
    std::string message;
  } rows[] = {
      {"threshold above every weight", Branchy(), {.WeightThreshold = 2}, startNowhere},
      {"start node without edges", Graph({0}, {{0, E, 1}}), {}, startNowhere},
      {"end node unreachable", Graph({0, 1}, {{S, 0, 4}, {0, 1, 3}, {1, 0, 3}}), {}, endUnreachable},
      {"dead end before the way through", Graph({0, 1}, {{S, 0, 9}, {S, 1, 1}, {1, E, 1}}), {}, ""},
  };
  // The last row must succeed: the start's stronger edge leads to node 0, which has no way out, so
  // the search has to fall back on the weaker 10>1 and reach the end from there. The unreachable
  // row holds the cycle 0>1>0, so it also shows that the search ends on a loop.
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::string message;
    std::vector<TComplexitySliderPath> paths;
    // Keeps the output of the expected assertions out of the test log. Googletest allows one
    // stderr capture at a time, so each capture must be closed by GetCapturedStderr before the
    // next row opens another.
    testing::internal::CaptureStderr();
    message = lu_test::ErrorText([&] { paths = ComputeComplexitySliderPaths(row.graph, {}, row.options); });
    testing::internal::GetCapturedStderr();
    if (row.message.empty()) {
      EXPECT_EQ(message, "(no exception)");
      EXPECT_EQ(Text(paths), "10>1 1>11 avg 1; ");
    } else {
      EXPECT_THAT(message, testing::HasSubstr(row.message));
    }
  }
  // A graph without its start and end nodes has nothing to walk.
  EXPECT_TRUE(ComputeComplexitySliderPaths(TMinedGraph(), {}, {}).empty());
}

TEST(ComplexitySliderPaths, TheABViewChoosesEdgesAndWeights) {
  // Both routes start with a case frequency of 1 on each edge. The second metrics then lift the
  // route over node 1 to 9, so the average in the text tells which figures were used: 9 and not 1
  // + 9 = 10 when both sides are shown.
  TMinedGraph graph = Graph({0, 1}, {{S, 0, 1}, {0, E, 1}, {S, 1, 1}, {1, E, 1}});
  // Uses at() because the edge has to exist already; a mistyped key throws instead of quietly
  // adding an edge.
  graph.EdgeMetrics.at({S, 1}).SecondMetrics.CaseFreq = 9;
  graph.EdgeMetrics.at({1, E}).SecondMetrics.CaseFreq = 9;
  const TEdgeCompareTypes types{{{S, 0}, ctProcessB}, {{0, E}, ctProcessB}, {{S, 1}, ctAdditional},
                                {{1, E}, ctAdditional}};
  EXPECT_EQ(Text(ComputeComplexitySliderPaths(graph, types, {.IsCompare = true, .ShowAB = pgabShowA})),
            "10>1 1>11 avg 9; ");
  EXPECT_EQ(Text(ComputeComplexitySliderPaths(graph, types, {.IsCompare = true, .ShowAB = pgabShowB})),
            "10>0 0>11 avg 1; ");
  EXPECT_EQ(Text(ComputeComplexitySliderPaths(graph, types, {.IsCompare = true, .ShowAB = pgabShowBoth})),
            "10>1 1>11 avg 9; 10>0 0>11 avg 1; ");
  // An A/B view that leaves the start node without an edge has no main path.
  const TEdgeCompareTypes onlyB{{{S, 0}, ctProcessB}, {{0, E}, ctProcessB}, {{S, 1}, ctProcessB},
                                {{1, E}, ctProcessB}};
  testing::internal::CaptureStderr();
  EXPECT_THAT(lu_test::ErrorText([&] {
                ComputeComplexitySliderPaths(graph, onlyB, {.IsCompare = true, .ShowAB = pgabShowA});
              }),
              testing::HasSubstr("The start node does not go anywhere."));
  testing::internal::GetCapturedStderr();
}

// Sort keys in order of rank: higher average, then more edges, then the edges themselves.
// Comparing a path with itself must give false, as std::sort needs a strict ordering.
TEST(ComplexitySliderPaths, PathOrder) {
  const TComplexitySliderPath heavy{{{0, 1}}, 5}, light{{{0, 1}}, 4}, longer{{{0, 1}, {1, 2}}, 4},
      loop{{{1, 1}}, 4}, other{{{0, 2}}, 4};
  EXPECT_TRUE(ComparePaths(heavy, light));
  EXPECT_TRUE(ComparePaths(longer, light));
  EXPECT_TRUE(ComparePaths(light, loop));
  EXPECT_FALSE(ComparePaths(loop, light));
  EXPECT_TRUE(ComparePaths(light, other));
  EXPECT_FALSE(ComparePaths(light, light));
}

// Repeats one edge as often as asked, since the percentage tests depend on the number of edges and
// the weight, not on where the edges lead.
TComplexitySliderPath PathOf(std::size_t edges, int32_t weight) {
  return {std::vector<TGraphEdgeKey>(edges, TGraphEdgeKey{0, 1}), weight};
}

// The expected values equal the number of accepted paths divided by the number of paths after the
// main one, times 100. Three paths that all fit give 3 / 2 = 150, so results above 100 are
// intended. With weights 100, 50, 5 and 5 the first two are accepted, giving 2 / 3 or 66.7.
// Minimum and maximum count edges: 5 + 100 passes 80, so that row stops after one path, at 1 / 2 =
// 50.
TEST(ComplexitySliderPaths, InitialSliderPercentage) {
  const struct {
    const char* name;
    std::vector<TComplexitySliderPath> paths;
    int32_t minimum, maximum;
    double proportion, expected;
  } rows[] = {
      {"no paths", {}, 25, 80, 0.07, 100},
      {"only the main path", {PathOf(3, 5)}, 0, 80, 0.07, 100},
      {"minimum reached only by all paths", {PathOf(2, 5), PathOf(2, 5), PathOf(2, 5)}, 6, 80, 0.07, 100},
      {"every path fits beyond the minimum", {PathOf(5, 5), PathOf(4, 5), PathOf(3, 5)}, 5, 80, 0.07, 150},
      {"every path fits without a minimum", {PathOf(1, 5), PathOf(1, 5)}, 0, 80, 0.07, 200},
      {"second path passes the maximum", {PathOf(5, 5), PathOf(100, 5), PathOf(1, 5)}, 5, 80, 0.07, 50},
      {"light paths stay hidden", {PathOf(1, 100), PathOf(1, 50), PathOf(1, 5), PathOf(1, 5)}, 0, 80, 0.07,
       200.0 / 3},
      {"nothing beyond the main path", {PathOf(1, 100), PathOf(1, 1), PathOf(1, 1)}, 0, 80, 0.07, 50},
  };
  for (const auto& row : rows)
    EXPECT_DOUBLE_EQ(InitialSliderPercentage(row.paths, row.minimum, row.maximum, row.proportion), row.expected)
        << row.name;
  // Without a minimum that ends the count early, no paths are a broken invariant.
  testing::internal::CaptureStderr();
  EXPECT_THAT(lu_test::ErrorText([] { InitialSliderPercentage({}, 0, 80, 0.07); }),
              testing::HasSubstr("Assertion failed: !complexitySliderPaths.empty()."));
  testing::internal::GetCapturedStderr();
}

// Activities 0 and 1, start node 2, end node 3; variations: 0 1; 0; 1.
struct TCompareLog {
  TMinedEventLog Log;
  TMinedGraph Graph = TMinedGraph::WithStartAndEnd(2);

  // Takes one set mask per case. The variations below refer to cases 0 to 3, so exactly four masks
  // are needed: cases 0 and 1 run 0 1, case 2 runs 0 and case 3 runs 1.
  explicit TCompareLog(const std::vector<int32_t>& inSets) {
    Log.ActivityMap = {0, 1, 2, 3};
    Log.ActivityMapReverse = TValueIndexedVector<int32_t>(4, -1);
    for (int32_t a = 0; a < 4; ++a) Log.ActivityMapReverse[a] = a;
    // Each variation is stored as its length followed by its activities: 2 0 1, then 1 0, then 1
    // 1. They therefore begin at offsets 0, 3 and 5.
    Log.VariationActivities = MakeIntArray({2, 0, 1, 1, 0, 1, 1});
    std::vector<TCase> cases;
    for (std::size_t c = 0; c < inSets.size(); ++c) cases.push_back({static_cast<int32_t>(c), 0, inSets[c]});
    Log.AllVariationCases = MakeCasesArray(std::move(cases));
    // Each entry holds the activity count, the offset into the array above, the first case and the
    // number of cases. {1, 3, 2, 1} is one activity at offset 3, run by one case, case 2. These
    // numbers must change together with the two arrays above.
    Log.Variations = TMemoryMappedFileArray<TVariation>(std::vector<TVariation>{{2, 0, 0, 2}, {1, 3, 2, 1}, {1, 5, 3, 1}});
  }
};

// Nodes stand before the bar and edges after it, each with the number of its type, so an empty
// comparison reads as a lone bar.
std::string Text(const TEdgeCompareTypes& edges, const TNodeCompareTypes& nodes) {
  std::ostringstream out;
  for (const auto& [id, type] : nodes) out << id << ":" << type.ToInt() << " ";
  out << "| ";
  for (const auto& [key, type] : edges) out << key.first << ">" << key.second << ":" << type.ToInt() << " ";
  return out.str();
}

// In the first row 0>3 is walked by case 2 alone, which is in A, and gets 1; 2>1 is walked by case
// 3 alone, in B, and gets 3. In the second row case 2 belongs to the reference but was pulled in
// extra, so it does not count as shown and 0>3 becomes 2, the one type there that counts as
// missing.
TEST(CaseCompare, NodesAndEdgesOfBothCaseSets) {
  const struct {
    const char* name;
    TPGraphColorMode mode;
    std::vector<int32_t> inSets;
    std::string expected;
    bool missing;
  } rows[] = {
      {"process A against B", pgcmCompare, {csProcessASet, csProcessBSet, csProcessASet, csProcessBSet},
       "0:0 1:0 2:0 3:0 | 0>1:0 0>3:1 1>3:0 2>0:0 2>1:3 ", false},
      {"shown cases against the reference", pgcmCompareRef,
       {0, csHighlightReferenceSet, csHighlightReferenceSet | csExtraPulledIn, 0},
       "0:0 1:0 2:0 3:0 | 0>1:0 0>3:2 1>3:0 2>0:0 2>1:1 ", true},
      {"no compare mode", pgcmHighlight, {csProcessASet, csProcessBSet, csProcessASet, csProcessBSet}, "| ", false},
  };
  for (const auto& row : rows) {
    const TCompareLog t(row.inSets);
    TEdgeCompareTypes edges;
    TNodeCompareTypes nodes;
    ComputeCaseCompare(t.Log, t.Graph, row.mode, edges, nodes);
    EXPECT_EQ(Text(edges, nodes), row.expected) << row.name;
    EXPECT_EQ(HasMissingCompareType(edges, nodes), row.missing) << row.name;
  }
}

// A missing edge belongs to neither single view yet shows when both are on. An edge without a type
// is an error in a single view, not a hidden edge.
TEST(CaseCompare, EdgesVisibleForTheABView) {
  const TEdgeCompareTypes types{{{0, 1}, ctCompliant}, {{0, 2}, ctAdditional}, {{0, 3}, ctProcessB},
                                {{0, 4}, ctMissing}};
  const struct {
    TGraphEdgeKey edge;
    bool a, b;
  } rows[] = {{{0, 1}, true, true}, {{0, 2}, true, false}, {{0, 3}, false, true}, {{0, 4}, false, false}};
  for (const auto& row : rows) {
    EXPECT_TRUE(IsEdgeVisibleForShowAB(row.edge, types, pgabShowBoth));
    EXPECT_EQ(IsEdgeVisibleForShowAB(row.edge, types, pgabShowA), row.a) << row.edge.second;
    EXPECT_EQ(IsEdgeVisibleForShowAB(row.edge, types, pgabShowB), row.b) << row.edge.second;
  }
  EXPECT_THAT(lu_test::AssertionLine([&] { IsEdgeVisibleForShowAB({5, 5}, types, pgabShowA); }),
              testing::HasSubstr("Object is nullptr"));
}

TEST(ComplexitySliderPathsStream, RoundTripsAndRefusesDamagedTypes) {
  std::vector<TComplexitySliderPath> paths = ComputeComplexitySliderPaths(Branchy(), {}, {});
  TEdgeCompareTypes edges{{{1, 2}, ctMissing}, {{0, 1}, ctProcessB}};
  TNodeCompareTypes nodes{{3, ctAdditional}};
  TStringStream saved;
  tofromStreamPaths(CurrentSave(), saved, paths);
  tofromStreamCompareTypes(CurrentSave(), saved, edges);
  tofromStreamCompareTypes(CurrentSave(), saved, nodes);

  TStringStream in(saved.Data());
  // The targets hold other content beforehand, so the equality checks also prove that loading
  // replaces old entries instead of adding to them.
  std::vector<TComplexitySliderPath> readPaths{PathOf(1, 1)};
  TEdgeCompareTypes readEdges{{{7, 7}, ctNone}};
  TNodeCompareTypes readNodes;
  tofromStreamPaths(CurrentLoad(), in, readPaths);
  tofromStreamCompareTypes(CurrentLoad(), in, readEdges);
  tofromStreamCompareTypes(CurrentLoad(), in, readNodes);
  EXPECT_EQ(readPaths, paths);
  EXPECT_EQ(readEdges, edges);
  EXPECT_EQ(readNodes, nodes);

  // The node map's only type is the last int32.
  std::string bytes = saved.Data();
  const int32_t bad = 5;
  std::memcpy(bytes.data() + bytes.size() - 4, &bad, 4);
  TStringStream damaged(bytes);
  // Paths and edge types must be read first to bring the stream to the node types, where the
  // changed value lies.
  tofromStreamPaths(CurrentLoad(), damaged, readPaths);
  tofromStreamCompareTypes(CurrentLoad(), damaged, readEdges);
  EXPECT_EQ(lu_test::ErrorText<lu::exception>([&] { tofromStreamCompareTypes(CurrentLoad(), damaged, readNodes); }),
            "Invalid enum value: 5");
}

}  // namespace
}  // namespace DudizezAzevoz
