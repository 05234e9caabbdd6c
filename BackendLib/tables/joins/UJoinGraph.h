#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTable;

// The tables of a data set linked through the join tables that use them: a step from a join table to
// a table it uses costs 1, the step back 1000, and both cost 1000000 when either table is
// dispreferred for propagation. Filters and selections reach other tables along its cheapest paths.
class TJoinGraph {
 public:
  static constexpr int64_t UsedTableStep = 1;
  static constexpr int64_t UsingTableStep = 1000;
  static constexpr int64_t DispreferredStep = 1000000;

  // The tables are read now; a later change of the data set needs a new graph.
  explicit TJoinGraph(const TMultiDataSet& dataSet);

  struct TPath {
    // From the start to the goal, both included; empty without a path.
    std::vector<TTable*> Tables;
    // 0 for the same table, negative when there is no path.
    int64_t Distance = -1;
  };
  // A table outside the graph has no path, except to itself.
  TPath ShortestPath(TTable* from, TTable* to) const;

 private:
  struct TEdge {
    TTable* To;
    int64_t Cost;
  };
  std::unordered_map<TTable*, std::vector<TEdge>> FEdges;
};

}  // namespace DudizezAzevoz
