#pragma once

#include "lu/enums.h"
#include "processmining/UComplexitySliderPaths.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace DudizezAzevoz {

struct TVariation;

LU_ENUM(TProcessSelectionFilterKind, psfkActivityOrSelector, psfkActivityAndSelector, psfkActivityNotSelector,
        psfkActivityStartSelector, psfkActivityStartNotSelector, psfkActivityEndSelector, psfkActivityEndNotSelector,
        psfkEdgeSelector)
LU_ENUM(TSelectionTypeNormal, slnNone, slnSelected, slnInvertedSelected)
LU_ENUM(TEdgeSelection, esSelected, esInvertedSelected)
// The TSelectionTypeNormal values of a node as activity, as start and as end, in this order.
using TNodeSelection = std::array<int32_t, 3>;

// What one process filter control selects in a graph.
struct TProcessSelector {
  // Activity selectors: the nodes of the selected values. Start and end selectors: their one node.
  std::vector<int32_t> SelectedNodes;
  // Start and end selectors: whether a node is chosen at all.
  bool HasSelection = false;
  // Edge selectors: the chosen edge, and whether the end user inverted it.
  TGraphEdgeKey Edge{-1, -1};
  bool Inverted = false;
  // Whether the control's selected values admit the case (its value index); none admits every case.
  std::function<bool(int32_t)> AcceptsCase;
};

// The process selectors of a graph: at most one per kind below the edge selector (a later one of a
// kind replaces an earlier one), and the edge selectors in order.
struct TProcessSelectors {
  std::array<std::optional<TProcessSelector>, 7> ByKind;
  std::vector<TProcessSelector> EdgeSelectors;

  // Whether every selector present admits the case.
  bool AcceptsCase(int32_t caseId) const;
};

// The node and edge selection maps of a graph; a selection is active when either is non-empty.
struct TSelectionMaps {
  std::map<int32_t, TNodeSelection> Nodes;
  std::map<TGraphEdgeKey, int32_t> Edges;
  bool Active() const { return !Nodes.empty() || !Edges.empty(); }
};

// The maps the selectors make; both stay empty unless the graph belongs to the dashboard item the
// viewer works in. The or and and selectors mark first, so that the not selector overwrites them;
// then start, start-not, end and end-not; a later edge selector of one edge overwrites.
TSelectionMaps SelectionMapsOf(const TProcessSelectors& selectors, bool isActiveDashboardItem);

// Whether the activity sequence (start and end node excluded) holds every edge selection: each
// selected edge is a pair of consecutive activities, no inverted one is.
bool HoldsEdgeSelections(std::span<const int32_t> activities, const std::map<TGraphEdgeKey, int32_t>& edges);

}  // namespace DudizezAzevoz
