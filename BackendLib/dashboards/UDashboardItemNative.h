#pragma once

#include "dashboards/UDashboardItem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class IModelEditor;
class IModelReader;
class IModelSession;
class IModelSettings;
class TTable;
class TTableItem;

// The base of the items whose content the back end computes itself from the table their settings name.
class TDashboardItemNative : public TDashboardItem {
 public:
  // restrictedScopes limits the base's expressions to all records and view expressions.
  TDashboardItemNative(TDashboard* owner, bool restrictedScopes, std::string name, TDashboardItemType position);

  // The application's table that the settings name; the global table when the settings name none that
  // exists. The base's rule for an item without settings.
  TTable* GetTable() const override;
  // The UIDs of the settings' active filters, in list order; none without settings.
  std::vector<TControlRef> GetActiveFilterUIDs() const override;
};

// Runs the action at the root node of a tree over the records of the table item the item's renderer
// computes from (initialised first), for a request that names no node. An empty reference, or one
// that names no action of the application, does nothing.
// The tree's view takes every role of the application.
void ExecuteNativeItemAction(TDashboardItem& item, IModelReader& reader, IModelEditor& editor, IModelSession& session,
                             IModelSettings& settings, const TActionRef& action, TTableItem& tableItem);
// Runs the action at the one node of a level made for the call that stands for the value index (a
// process-graph node), with the same guard.
void ExecuteItemActionForValue(TDashboardItem& item, IModelReader& reader, IModelEditor& editor,
                               const TActionRef& action, int32_t valueIndex);

}  // namespace DudizezAzevoz
