/*
 * Sorts the end user's selection process filters for one event log by kind, and turns the
 * selectors of a graph into node and edge highlights and case checks. Filters come either from the
 * model reader or from stored pairs of kind and UID; both paths file them through the same helper,
 * so slots and edge order follow one rule. ToPairs and FromPairs are the two halves of a round
 * trip, which carries UIDs rather than pointers. The selector functions work on node and case
 * indices and do not touch the filters. HoldsEdgeSelections tests an activity sequence against an
 * edge map of the form that SelectionMapsOf builds.
 */
#include "processmining/items/UProcessSelections.h"

#include "UAssert.h"
#include "controls/UFilterProcess.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "model/UDependencyCallback.h"

#include <set>

namespace DudizezAzevoz {

// Negation picks a different kind for any, start and end. For directly-followed it is ignored
// here: a negated edge filter is still psfkEdgeSelector, and the inversion travels separately in
// TProcessSelector::Inverted.
std::optional<TProcessSelectionFilterKind> SelectionFilterKindOf(TProcessFilterType type, bool negated) {
  switch (type) {
    case pftGoesThroughAny:
      return negated ? psfkActivityNotSelector : psfkActivityOrSelector;
    case pftGoesThroughAll:
      if (negated) return std::nullopt;
      return psfkActivityAndSelector;
    case pftStartsWith:
      return negated ? psfkActivityStartNotSelector : psfkActivityStartSelector;
    case pftEndsWith:
      return negated ? psfkActivityEndNotSelector : psfkActivityEndSelector;
    case pftDirectlyFollowed:
      return psfkEdgeSelector;
    default:
      return std::nullopt;
  }
}

namespace {

// The edge kind must be split off first: it is 7, and Slot would index past the seven entries of
// Single.
void File(TProcessSelectionFilters& filters, TProcessSelectionFilterKind kind, TFilterProcess* filter) {
  if (kind == psfkEdgeSelector)
    filters.DirectlyFollowed.push_back(filter);
  else
    filters.Slot(kind) = filter;
}

}  // namespace

TProcessSelectionFilters TProcessSelectionFilters::Collect(IModelReader& reader, IModelSession& session, const TUID& caseAttribute,
                                                           const TUID& activityAttribute,
                                                           const TUID& timestampAttribute, bool onlyActive,
                                                           const TDependencyCallback& callback) {
  TProcessSelectionFilters filters;
  if (caseAttribute.empty() || activityAttribute.empty() || timestampAttribute.empty()) return filters;
  for (TFilterProcess* filter :
       reader.FindProcessFilters(caseAttribute, activityAttribute, timestampAttribute, ufSelection)) {
    filter->EndUserState(callback);
    const TProcessFilterState state = filter->CurrentState();
    if (onlyActive) {
      const std::vector<TControlRef>& active = session.GetSelectionFilters(callback);
      // Active filters are matched by UID, since the session hands out control references and not
      // filter pointers.
      if (std::none_of(active.begin(), active.end(), [&](const TControlRef& ref) { return ref.UID == filter->UID(); }))
        continue;
    }
    // The condition tests whether a kind exists, not its value, so kind 0 is filed too. A filter
    // without a kind is dropped, although its state was registered above.
    if (const auto kind = SelectionFilterKindOf(state.FilterType, state.Not)) File(filters, *kind, filter);
  }
  return filters;
}

// With an or filter A, an and filter B and edge filters C and D, the result is (1, B), (0, A), (7,
// C), (7, D). Empty slots give no pair.
std::vector<std::pair<TProcessSelectionFilterKind, TUID>> TProcessSelectionFilters::ToPairs() const {
  std::vector<std::pair<TProcessSelectionFilterKind, TUID>> pairs;
  for (const TProcessSelectionFilterKind kind :
       {psfkActivityAndSelector, psfkActivityOrSelector, psfkActivityNotSelector, psfkActivityStartSelector,
        psfkActivityStartNotSelector, psfkActivityEndSelector, psfkActivityEndNotSelector}) {
    if (const TFilterProcess* filter = Slot(kind)) pairs.emplace_back(kind, filter->UID());
  }
  for (const TFilterProcess* filter : DirectlyFollowed)
    if (filter) pairs.emplace_back(psfkEdgeSelector, filter->UID());
  return pairs;
}

TProcessSelectionFilters TProcessSelectionFilters::FromPairs(TTable& table,
                                                             const std::vector<std::pair<int32_t, TUID>>& pairs,
                                                             const TDependencyCallback& callback) {
  TProcessSelectionFilters filters;
  TMultiDataSet& dataSet = *lu::assert_not_null(table.MultiDataSet);
  for (const auto& [kind, uid] : pairs) {
    TTableItem* item = dataSet.GetAttributeByUIDNoCreate(uid);
    // An item of another table is treated like a missing one. The cast of null stays null, so an
    // unknown UID, a foreign item and an item of the wrong type all end at the same assertion.
    if (item && item->Table() != &table) item = nullptr;
    auto* filter = dynamic_cast<TFilterProcess*>(item);
    LU_ASSERT_REPORT(filter != nullptr, "ret", __LINE__, "invalid cast: wrong type or null");
    callback(filter->UID());
    // The range check comes before FromInt because the kind is a plain integer from the caller,
    // and it later serves as an array index.
    if (kind >= 0 && kind < TProcessSelectionFilterKind::Count) File(filters, TProcessSelectionFilterKind::FromInt(kind), filter);
  }
  return filters;
}

bool TProcessSelectors::AcceptsCase(int32_t caseId) const {
  for (const std::optional<TProcessSelector>& selector : ByKind) {
    // An empty std::function throws when called, so its presence is tested first; such a selector
    // places no limit on the case.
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
      // try_emplace leaves an existing entry alone, so marks for different parts add up. A node 5
      // chosen by both the or and the start selector ends as slnSelected, slnSelected, slnNone.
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

// For activities 3, 5, 7 the pairs are (3, 5) and (5, 7). A selected edge (3, 7) fails because the
// two are not adjacent, while the same edge inverted passes.
bool HoldsEdgeSelections(std::span<const int32_t> activities, const std::map<TGraphEdgeKey, int32_t>& edges) {
  if (edges.empty()) return true;
  std::set<TGraphEdgeKey> pairs;
  // Starting at 1 keeps i - 1 valid and yields no pairs for an empty or single-element sequence,
  // which then fails on a selected edge and passes when all edges are inverted.
  for (std::size_t i = 1; i < activities.size(); ++i) pairs.emplace(activities[i - 1], activities[i]);
  for (const auto& [edge, selection] : edges) {
    const bool present = pairs.contains(edge);
    if (selection == esInvertedSelected ? present : !present) return false;
  }
  return true;
}

}  // namespace DudizezAzevoz
