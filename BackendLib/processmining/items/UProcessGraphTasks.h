#pragma once

#include "uid/UUID.h"

namespace DudizezAzevoz {

class TDashboardItem;
class THeuristicMiner;
class TProcessGraphSettings;
class TTable;
struct TModelRoles;

// The render object of a process-graph item: the miner its table keeps for the item, or a new one that
// reads the records the item's active filters leave visible. None for an item of another kind, without
// settings or without a table.
THeuristicMiner* ProcessGraphRenderObject(TDashboardItem& item);
// The records item of the filters acting on the graph now (the equal one when they did not change):
// its active filters and, for an item, the end user's selection filters on it.
TUID ActiveFilterRecords(TTable& table, const TProcessGraphSettings& settings, const TDashboardItem* item,
                         const TModelRoles& application);

}  // namespace DudizezAzevoz
