#pragma once

#include "UEnumerations.h"
#include "lu/enums.h"
#include "processmining/UComplexitySliderPaths.h"
#include "uid/UUID.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace DudizezAzevoz {

class IModelReader;
class IModelSession;
class TFilterProcess;
class TTable;
struct TDependencyCallback;
struct TVariation;

LU_ENUM(TProcessSelectionFilterKind, psfkActivityOrSelector, psfkActivityAndSelector, psfkActivityNotSelector,
        psfkActivityStartSelector, psfkActivityStartNotSelector, psfkActivityEndSelector, psfkActivityEndNotSelector,
        psfkEdgeSelector)
LU_ENUM(TSelectionTypeNormal, slnNone, slnSelected, slnInvertedSelected)
LU_ENUM(TEdgeSelection, esSelected, esInvertedSelected)
// The TSelectionTypeNormal values of a node as activity, as start and as end, in this order.
using TNodeSelection = std::array<int32_t, 3>;

// The kind a selection process filter has by its type and negation; none for a negated goes-through-all,
// an indirectly-followed or an unknown type.
std::optional<TProcessSelectionFilterKind> SelectionFilterKindOf(TProcessFilterType type, bool negated);

// The selection process filters of one graph's event log by kind: one slot per single kind (a later
// filter replaces an earlier one) and the directly-followed filters in order. The filters belong to
// their table.
struct TProcessSelectionFilters {
  std::array<TFilterProcess*, 7> Single{};
  std::vector<TFilterProcess*> DirectlyFollowed;

  TFilterProcess*& Slot(TProcessSelectionFilterKind kind) { return Single[static_cast<std::size_t>(kind.ToInt())]; }
  TFilterProcess* Slot(TProcessSelectionFilterKind kind) const { return Single[static_cast<std::size_t>(kind.ToInt())]; }

  // The candidates of the three attributes (none when one is empty), in the table's item order; the
  // end-user state of every candidate is registered, also of those that only-active then skips
  // (those not among the session's active selection filters).
  static TProcessSelectionFilters Collect(IModelReader& reader, IModelSession& session, const TUID& caseAttribute,
                                          const TUID& activityAttribute, const TUID& timestampAttribute,
                                          bool onlyActive, const TDependencyCallback& callback);
  // Kind 1 first, then 0 and 2 to 6, then the directly-followed filters as kind 7.
  std::vector<std::pair<TProcessSelectionFilterKind, TUID>> ToPairs() const;
  // Every pair must name a process filter of the table (assertion "invalid cast: wrong type or null"
  // otherwise); each is registered; a kind outside 0..7 is registered and filed nowhere.
  static TProcessSelectionFilters FromPairs(TTable& table, const std::vector<std::pair<int32_t, TUID>>& pairs,
                                            const TDependencyCallback& callback);
};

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
