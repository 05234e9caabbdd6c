#include "dashboards/UDashboardItemNative.h"

#include "model/UActionItem.h"
#include "model/UDashboardItemSettings.h"
#include "model/UModelReader.h"
#include "model/UModelRoles.h"
#include "tableitems/UTableItem.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

// The action item the reference names; none for an empty reference, an unknown UID or another kind.
const IActionItem* FindAction(IModelReader& application, const TActionRef& action) {
  return application.MultiDataSet().GetActionItemByUID(action.UID);
}

}  // namespace

TDashboardItemNative::TDashboardItemNative(TDashboard* owner, bool restrictedScopes, std::string name,
                                           TDashboardItemType position)
    : TDashboardItem(owner, restrictedScopes, std::move(name), position) {}

TTable* TDashboardItemNative::GetTable() const {
  const TDashboardItemSettings* settings = GetSettingsConst();
  IModelReader* context = ModelReader();
  if (settings == nullptr || context == nullptr) return TDashboardItem::GetTable();
  TMultiDataSet& dataSet = context->MultiDataSet();
  if (!settings->TableName.UID.empty())
    for (TTable* table : dataSet.GetTables())
      if (table->UID() == settings->TableName.UID) return table;
  return dataSet.GetGlobalTable();
}

std::vector<TControlRef> TDashboardItemNative::GetActiveFilterUIDs() const {
  const TDashboardItemSettings* settings = GetSettingsConst();
  return settings ? settings->ActiveFiltersList : std::vector<TControlRef>();
}

// No request runs an action through these two yet: the web handler and the process-graph requests
// scope their actions to the clicked record themselves. Until one does, they only check the reference.
void ExecuteNativeItemAction(TDashboardItem& /*item*/, const TModelRoles& application, const TActionRef& action,
                             TTableItem& /*tableItem*/) {
  if (FindAction(application, action) == nullptr) return;
}

void ExecuteItemActionForValue(TDashboardItem& /*item*/, const TModelRoles& application, const TActionRef& action,
                               int32_t /*valueIndex*/) {
  if (FindAction(application, action) == nullptr) return;
}

}  // namespace DudizezAzevoz
