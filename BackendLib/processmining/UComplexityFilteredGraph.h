#pragma once

#include "processmining/UComplexitySliderPaths.h"
#include "processmining/UMineEventLog.h"
#include "processmining/UMinedGraph.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// The part of a mined graph that one slider position shows: its edges with their metrics, the
// nodes on the chosen paths (empty: every node), the nodes that keep an input, the slider's range
// and the compare types of the graph's elements.
struct TFilteredGraph {
  std::map<TGraphEdgeKey, TEdgeMetrics> VisibleEdges;
  std::vector<int32_t> VisibleNodes;
  std::set<int32_t> NodesWithInput;
  int32_t EdgeSteps = 0;
  int32_t PathSteps = 0;
  TEdgeCompareTypes EdgeCompareTypes;
  TNodeCompareTypes NodeCompareTypes;

  // Edge steps, path steps, the visible edges (count, then per edge from, to and its metrics), the
  // visible nodes, the nodes with input and both compare maps. Loading replaces everything; an
  // enumeration out of range is "Invalid enum value: " and the number.
  void tofromStream(const TLoadSave& ls, TStream& stream);
};

// What both filters read of the mined graph and the graph settings.
struct TGraphFilterInput {
  const TMinedGraph* Graph = nullptr;
  int32_t WeightThreshold = 1;
  // The compare mode: edges must pass the A/B test and are as strong as their stronger side.
  bool IsCompare = false;
  bool ShowStartEndNodes = false;
  bool ShowEdgesBelowThreshold = true;
  TPGraphShowAB ShowAB = pgabShowBoth;
};

// The complexity slider: at percentage p (0 <= p < 100, with more than one path) the edges of the
// first 1 + round((n - 1) p / 100) paths; otherwise every edge that the start and end rule, the A/B
// test and the threshold let through. The output's compare maps must be filled by the caller.
void FilterByComplexityPaths(const TGraphFilterInput& input, const std::vector<TComplexitySliderPath>& paths,
                             double percentage, TFilteredGraph& output);

// The edge slider: the strongest incoming and outgoing edge of every shown node (the minimal edge
// tree), then the given percentage of the other valid edges, strongest first (equal strengths in
// edge-key order). The output's compare maps must be filled by the caller.
void FilterByEdgeSteps(const TGraphFilterInput& input, int32_t edgeStepPercentage, TFilteredGraph& output);

}  // namespace DudizezAzevoz
