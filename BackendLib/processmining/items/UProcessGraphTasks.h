#pragma once

namespace DudizezAzevoz {

class TDashboardItem;
class THeuristicMiner;

// The render object of a process-graph item: the miner its table keeps for the item, or a new one.
// Each run of it reads the records that the filters in force at that run leave visible. None for an
// item of another kind, without settings or without a table.
THeuristicMiner* ProcessGraphRenderObject(TDashboardItem& item);

}  // namespace DudizezAzevoz
