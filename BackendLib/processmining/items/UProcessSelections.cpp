#include "processmining/items/UProcessSelections.h"

#include <set>

namespace DudizezAzevoz {

bool TProcessSelectors::AcceptsCase(int32_t caseId) const {
  for (const std::optional<TProcessSelector>& selector : ByKind) {
    if (selector && selector->AcceptsCase && !selector->AcceptsCase(caseId)) return false;
  }
  for (const TProcessSelector& selector : EdgeSelectors) {
    if (selector.AcceptsCase && !selector.AcceptsCase(caseId)) return false;
  }
  return true;
}

TSelectionMaps SelectionMapsOf(const TProcessSelectors& selectors, bool isActiveDashboardItem) {
  TSelectionMaps maps;
  if (!isActiveDashboardItem) return maps;
  const auto mark = [&](TProcessSelectionFilterKind kind, std::size_t part, TSelectionTypeNormal value) {
    const std::optional<TProcessSelector>& selector = selectors.ByKind[static_cast<std::size_t>(kind.ToInt())];
    if (!selector) return;
    // Start and end selectors mark their node only when they have a selection.
    if (part != 0 && !selector->HasSelection) return;
    for (const int32_t node : selector->SelectedNodes) {
      maps.Nodes.try_emplace(node, TNodeSelection{slnNone, slnNone, slnNone}).first->second[part] = value.ToInt();
    }
  };
  mark(psfkActivityOrSelector, 0, slnSelected);
  mark(psfkActivityAndSelector, 0, slnSelected);
  mark(psfkActivityNotSelector, 0, slnInvertedSelected);
  mark(psfkActivityStartSelector, 1, slnSelected);
  mark(psfkActivityStartNotSelector, 1, slnInvertedSelected);
  mark(psfkActivityEndSelector, 2, slnSelected);
  mark(psfkActivityEndNotSelector, 2, slnInvertedSelected);
  for (const TProcessSelector& selector : selectors.EdgeSelectors) {
    maps.Edges[selector.Edge] = selector.Inverted ? esInvertedSelected : esSelected;
  }
  return maps;
}

bool HoldsEdgeSelections(std::span<const int32_t> activities, const std::map<TGraphEdgeKey, int32_t>& edges) {
  if (edges.empty()) return true;
  std::set<TGraphEdgeKey> pairs;
  for (std::size_t i = 1; i < activities.size(); ++i) pairs.emplace(activities[i - 1], activities[i]);
  for (const auto& [edge, selection] : edges) {
    const bool present = pairs.contains(edge);
    if (selection == esInvertedSelected ? present : !present) return false;
  }
  return true;
}

}  // namespace DudizezAzevoz
