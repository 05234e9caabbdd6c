/*
 * Turns record selections into hidden records and answers which attributes are visible or offered
 * to a viewer. Hidden records only accumulate here.
 */
#include "tables/UTable.h"

#include "model/UModelEditor.h"
#include "tableitems/UTableItem.h"

#include <set>
#include <string>

namespace DudizezAzevoz {

namespace {

// The fixed second input from which every table derives the UID of its filter attribute.
constexpr TUID FilterAttributeSeed{0, 8};

}  // namespace

void TTable::CopyControlSelections(bool hide, bool viaControls) {
  if (viaControls) {
    // Selection filters belong to the application: it turns them into user filters.
    if (IModelEditor* context = ModelEditor()) context->CopySelectionFiltersToUserFilters(hide);
    return;
  }
  if (FSelectedRecords.SelectedCount() == 0) return;
  // With hide false the unselected records are to go: of five records with 1 and 3 selected, 0, 2
  // and 4 become hidden. The empty selection has to return earlier, or inverting it would hide
  // every record.
  if (!hide) FSelectedRecords.Invert();
  const int32_t records = DataCount();
  for (int32_t record = 0; record < records; ++record) {
    if (FSelectedRecords.IsSelected(record) && !FHiddenRecords.IsSelected(record)) FHiddenRecords.Select(record);
  }
  FSelectedRecords.Clear();
}

std::set<TTableItem*> TTable::ResolvedVisibleItems() const {
  std::set<TTableItem*> items;
  for (const auto& attribute : FAttributeArray) {
    if (attribute->Availability() == aaHidden) continue;
    // Attributes that resolve to the same item yield one entry, and unresolved ones none.
    if (TTableItem* resolved = attribute->ResolveForTable(0, nullptr)) items.insert(resolved);
  }
  return items;
}

TUID TTable::FilterAttributeUID() const { return TUID::Combine(UID(), FilterAttributeSeed); }

std::unordered_map<TUID, std::pair<TTableItem*, TTableItem*>> TTable::ViewerAttributeMap(int32_t useKind) {
  std::set<TUID> listed;
  for (const auto& entry : FViewerAttributesList) listed.insert(entry.first);
  std::unordered_map<TUID, std::pair<TTableItem*, TTableItem*>> map;
  for (const auto& attribute : FAttributeArray) {
    // Walking the attributes rather than the list drops listed UIDs the table no longer has. Both
    // halves of the pair are the same attribute, still owned by the table.
    if (listed.contains(attribute->FUID) && attribute->IsUsableFor(useKind))
      map.emplace(attribute->FUID, std::make_pair(attribute.get(), attribute.get()));
  }
  return map;
}

}  // namespace DudizezAzevoz
