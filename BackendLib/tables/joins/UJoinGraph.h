#pragma once

#include "uid/UUID.h"

#include <cstdint>
#include <map>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTable;

// One link of the join graph: the table it leads to, its weight and the join path it stands for.
struct TJoinGraphEdge {
  TTable* Target = nullptr;
  int32_t Weight = 0;
  TUID PathId;
};

struct TJoinPathStep {
  TTable* From = nullptr;
  TTable* To = nullptr;
  TUID PathId;

  bool operator==(const TJoinPathStep&) const = default;
};

// The cheapest chain between two tables. Steps run from the last link (ending in the goal) back to
// the first; Cost is -1 without a chain and 0 for the same table.
struct TJoinPath {
  double Cost = -1;
  std::vector<TJoinPathStep> Steps;
};

// The tables of a data set linked through the join tables that use them: a step from a join table to
// a table it joins costs 1, the step back 1000, and both cost 1000000 when either table is
// dispreferred for propagation. Filters and selections reach other tables along its cheapest chains.
class TJoinGraph {
 public:
  static constexpr int32_t UsedTableStep = 1;
  static constexpr int32_t UsingTableStep = 1000;
  static constexpr int32_t DispreferredStep = 1000000;

  // The tables are read now; a later change of the data set needs a new graph.
  explicit TJoinGraph(const TMultiDataSet& dataSet);

  TJoinPath ShortestPath(TTable* from, TTable* to) const;
  double ShortestPathCost(TTable* from, TTable* to) const;
  // The tables of the cheapest chain, from first to to; only from when there is none.
  std::vector<TTable*> TablesOnPath(TTable* from, TTable* to) const;

  const std::vector<TJoinGraphEdge>* Edges(TTable* table) const;

 private:
  void AddLink(TTable* join, TTable* used, const TUID& pathId);

  const TMultiDataSet& FDataSet;
  // Ordered by table so that nothing depends on hashing; each list in insertion order.
  std::map<TTable*, std::vector<TJoinGraphEdge>> FAdjacency;
  // Position in the data set: the fixed key that orders pending tables of equal cost.
  std::map<TTable*, int64_t> FOrder;
};

}  // namespace DudizezAzevoz
