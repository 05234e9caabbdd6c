/*
 * Computes the selection filters that apply to one dashboard item. Create stores that item's UID
 * in the settings, and InitializeImpl compares it with the active element held by the session to
 * choose between an empty list and the session's full list. Only the resulting list is streamed.
 */
#include "tableitems/system/UTableItemActiveSelectionFilters.h"

#include "UAssert.h"
#include "model/UDashboardItemEntry.h"
#include "model/UDisplaySettings.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemActiveDashboardItem.h"
#include "tableitems/system/UTableItemEndUserStateFilterList.h"
#include "tables/UTable.h"
#include "tables/UTableModelContext.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace DudizezAzevoz {

void TActiveSelectionFiltersSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromUIDOrNull(node, DashboardItem, "DashboardItem");
}

void TTableItemActiveSelectionFilters::TOutput::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinaryControlRefUIDs(stream, Filters);
}

TTableItemActiveSelectionFilters* TTableItemActiveSelectionFilters::Create(TTable& table, const std::string& name,
                                                                           TTmpAttributeUse use,
                                                                           AttributeAvailability availability,
                                                                           const TUID& dashboardItem) {
  auto settings = std::make_unique<TSettings>();
  settings->DashboardItem = dashboardItem;
  return AddCacheableTemporaryItem<TTableItemActiveSelectionFilters>(table, name, use, availability,
                                                                     std::move(settings));
}

void TTableItemActiveSelectionFilters::InitializeImpl() {
  IModelSession& session = TableModelSession(Table());
  // The same callback goes to both session reads below, so that this item is tied to the active
  // element as well as to the filters.
  const TDependencyCallback callback = RegisterDependencyCallback();
  std::vector<TControlRef>& filters = TypedEditableOutput()->Filters;
  // Cleared up front because two of the paths below return without assigning the list.
  filters.clear();
  const TUID& item = TypedSettings().DashboardItem;
  // Set before the first return, so that an item with an empty list has its display settings too.
  SetComputedDisplaySettings(TDisplaySettings());
  if (item.empty()) return;
  // Only a dashboard item in which the end user selects goes without the selection filters; an active
  // filter control, or an active UID that names no dashboard item, leaves every item filtered.
  const auto [activeUID, activeKind] = session.GetActiveDashboardItemRef(callback);
  // With A active as a dashboard item, the list for A stays empty and the list for B gets all
  // filters. If the active kind is aiFilter, even an equal UID gets all filters. The model lookup
  // comes last and runs only when kind and UID already match.
  if (activeKind == aiDashboardItem && activeUID == item && TableModelReader(Table()).FindDashboardItemEntry(activeUID))
    return;
  filters = session.GetSelectionFilters(callback);
}

}  // namespace DudizezAzevoz
