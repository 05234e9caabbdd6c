/*
 * Collects the dashboard filters that currently influence a given item, either by restricting its
 * data or by colouring its values. FindAllUses first gathers the UIDs the item depends on, then
 * each filter of the dashboard is resolved to its control and checked against that set or against
 * the colour attribute. Filters that are invisible, or that neither select nor colour, are
 * dropped. A set of finished controls, shared by all rounds of the loop, keeps linked filters from
 * being reported again.
 */
#include "application/requests/UFiltersAffectingItem.h"

#include "UAssert.h"
#include "application/document/UApplication.h"
#include "application/requests/UFindAllUses.h"
#include "controls/UFilterShowMultiple.h"
#include "controls/UTableItemControl.h"
#include "dashboards/UDashboard.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"

#include <set>
#include <string>
#include <unordered_set>

namespace DudizezAzevoz {

namespace {

// Null is passed through, so the result of a failed lookup can be handed in directly.
TTableItem* Resolved(TTableItem* item) {
  return item != nullptr ? item->ResolveForTable(TBaseOptions(), item->Table()) : nullptr;
}

// The control an item of the dashboard's lists stands for; none for another kind.
TTableItemControl* ControlOf(TTableItem* item) {
  TTableItem* resolved = Resolved(item);
  return resolved != nullptr ? resolved->AsControl() : nullptr;
}

}  // namespace

void GetFiltersAffectingItem(std::vector<TTableItem*>& result, const TDashboard& dashboard, ISerialize item,
                             TMultiDataSet& dataSet, const TUID& colorAttributeUID, bool includeFilters,
                             bool includeColors, const TDependencyCallback& deps) {
  // Null when the UID leads to no attribute; every colour comparison below tests for that first.
  TTableItem* colourItem = Resolved(dataSet.GetAttributeByUID(colorAttributeUID));
  std::unordered_set<TUID> used;
  LU_ASSERT(dataSet.Application() != nullptr);
  // The item is moved into this call and must not be used afterwards.
  FindAllUses(*dataSet.Application(), std::move(item), used, TReplaceOptions{roSkipLinkedFilters});
  std::set<const TTableItemControl*> done;
  for (const TControlRef& entry : dashboard.GetFilterUIDs(false, deps, false)) {
    TTableItem* found = dataSet.GetAttributeByUID(entry.UID);
    if (found == nullptr) continue;
    TTableItemControl* control = ControlOf(found);
    if (control == nullptr || done.contains(control)) continue;
    const auto* multi = dynamic_cast<const TFilterShowMultiple*>(control);
    const bool colours = multi != nullptr && multi->FColorValues;
    const bool coloursItem = colours && colourItem != nullptr && Resolved(control->FindFilterAttribute()) == colourItem;
    if (!coloursItem && !used.contains(control->UID())) continue;
    const std::vector<std::string> texts = control->GetSelectedValueTexts(StandardFormatSettings, deps);
    // A first text of "<All>" means that nothing is restricted, so it does not count as a
    // selection.
    const bool selects = !texts.empty() && texts.front() != "<All>";
    // A colouring filter matters even without a selection. Leaving here does not mark the control
    // as done, so a visible filter linked to a hidden one can still be reported in its own turn.
    if (!control->IsVisible() || !(selects || colours)) continue;
    // A filter that shows a view's colour attribute stands for that attribute.
    if (multi != nullptr && multi->FViewColorAttribute && colourItem != nullptr && includeColors)
      result.push_back(colourItem);
    else if (colours ? includeColors : includeFilters)
      result.push_back(found);
    // Marked even when the include flags kept it out of the result, so its linked controls are
    // skipped as well.
    done.insert(control);
    // Linked controls carry the same selection.
    for (const TControlRef& link : control->FLinkedFilters)
      if (const TTableItemControl* linked = ControlOf(dataSet.GetAttributeByUID(link.UID))) done.insert(linked);
  }
}

}  // namespace DudizezAzevoz
