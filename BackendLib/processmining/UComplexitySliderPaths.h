#pragma once

#include "lu/enums.h"
#include "processmining/UMineEventLog.h"
#include "processmining/UMineProcessTypes.h"
#include "processmining/UMinedGraph.h"

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// Where a node or edge of an A/B comparison occurs: in both case sets, only on the A side, only on
// the reference side, only in process B.
LU_ENUM(TCompareType, ctCompliant, ctAdditional, ctMissing, ctProcessB, ctNone)

using TGraphEdgeKey = std::pair<int32_t, int32_t>;
using TEdgeCompareTypes = std::map<TGraphEdgeKey, TCompareType>;
using TNodeCompareTypes = std::map<int32_t, TCompareType>;

// One path that the complexity slider reveals: its edges (node ids) in walking order and its total
// edge weight divided by its number of edges.
struct TComplexitySliderPath {
  std::vector<TGraphEdgeKey> Edges;
  int32_t AverageWeight = 0;
  bool operator==(const TComplexitySliderPath&) const = default;
};

// What the path search reads beside the graph.
struct TComplexityPathOptions {
  // Edges whose weight and second weight are both below it take no part.
  int32_t WeightThreshold = 1;
  // In compare mode edges must be visible for ShowAB and weigh the case counts of the shown side.
  bool IsCompare = false;
  TPGraphShowAB ShowAB = pgabShowBoth;
  // Without start and end nodes, a one-edge path from the start or into the end is not drawn.
  bool ShowStartEndNodes = false;
};

// The compare types of every node and edge of the two case sets of the compare modes (pgcmCompare:
// process A against process B; pgcmCompareRef: the cases shown against the reference cases); the
// maps stay empty in every other mode. The event log's activity map must hold the start and end nodes.
void ComputeCaseCompare(const TMinedEventLog& eventLog, const TMinedGraph& graph, TPGraphColorMode colorMode,
                        TEdgeCompareTypes& edgeTypes, TNodeCompareTypes& nodeTypes);

// Always true for pgabShowBoth; else whether the edge occurs on the side shown. An edge without a
// compare type is a broken invariant.
bool IsEdgeVisibleForShowAB(const TGraphEdgeKey& edge, const TEdgeCompareTypes& edgeTypes, TPGraphShowAB showAB);
// Whether any node or edge occurs only on the reference side.
bool HasMissingCompareType(const TEdgeCompareTypes& edgeTypes, const TNodeCompareTypes& nodeTypes);

// The main path from the start to the end node along the heaviest edges, then every branch that
// leaves the paths found so far, each following heaviest edges until it joins them; the branches in
// ComparePaths order. Equal weights are taken in ascending node order, so equal graphs give equal
// paths. A graph in which the start node has no usable edge, or from which the end node cannot be
// reached (a high weight threshold, an A/B view that hides the edges), is an assertion failure; a graph
// without its start and end nodes has no paths.
std::vector<TComplexitySliderPath> ComputeComplexitySliderPaths(const TMinedGraph& graph,
                                                                const TEdgeCompareTypes& edgeTypes,
                                                                const TComplexityPathOptions& options);

// Heavier first; then more edges; then a one-edge path that is no self-loop; then by the edges.
bool ComparePaths(const TComplexitySliderPath& a, const TComplexitySliderPath& b);

// The slider position (percent) at which the graph is first shown: at least minimum edges, then further
// paths while they weigh at least proportion of the main path and the edges stay within maximum. Not
// bounded to 100 (paths of 5, 4 and 3 edges with a minimum of 5 give 150). A minimum that only all paths
// reach, or only the main path, give 100; no paths without such a minimum are an assertion failure.
double InitialSliderPercentage(const std::vector<TComplexitySliderPath>& paths, int32_t minimum, int32_t maximum,
                               double proportion);

// The stored forms: a path count, per path its edge count, edges and average weight; a compare map
// as its count and entries in key order. Loading replaces the contents; an enumeration out of range
// is "Invalid enum value: " and the number, a negative count "Stream Read Error".
void tofromStreamPaths(const TLoadSave& ls, TStream& stream, std::vector<TComplexitySliderPath>& paths);
void tofromStreamCompareTypes(const TLoadSave& ls, TStream& stream, TEdgeCompareTypes& edgeTypes);
void tofromStreamCompareTypes(const TLoadSave& ls, TStream& stream, TNodeCompareTypes& nodeTypes);

}  // namespace DudizezAzevoz
