#include "tables/joins/UJoinGraph.h"

#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <tuple>

namespace DudizezAzevoz {

TJoinGraph::TJoinGraph(const TMultiDataSet& dataSet) {
  const std::vector<TTable*> tables = dataSet.GetTables();
  for (TTable* join : tables) {
    for (TTable* used : tables) {
      if (used == join || !join->UsesTable(used)) continue;
      const bool dispreferred = join->FDispreferForPropagation || used->FDispreferForPropagation;
      FEdges[join].push_back({used, dispreferred ? DispreferredStep : UsedTableStep});
      FEdges[used].push_back({join, dispreferred ? DispreferredStep : UsingTableStep});
    }
  }
}

TJoinGraph::TPath TJoinGraph::ShortestPath(TTable* from, TTable* to) const {
  TPath path;
  if (from == nullptr || to == nullptr) return path;
  std::unordered_map<TTable*, int64_t> distance{{from, 0}};
  std::unordered_map<TTable*, TTable*> previous;
  // Cost, then the order in which tables were reached: ties go the same way in every run.
  using TEntry = std::tuple<int64_t, int64_t, TTable*>;
  std::priority_queue<TEntry, std::vector<TEntry>, std::greater<>> open;
  int64_t reachedCount = 0;
  open.push({0, reachedCount++, from});
  while (!open.empty()) {
    const auto [cost, order, table] = open.top();
    open.pop();
    if (cost != distance[table]) continue;
    if (table == to) break;
    const auto edges = FEdges.find(table);
    if (edges == FEdges.end()) continue;
    for (const TEdge& edge : edges->second) {
      const int64_t next = cost + edge.Cost;
      const auto known = distance.find(edge.To);
      if (known != distance.end() && known->second <= next) continue;
      distance[edge.To] = next;
      previous[edge.To] = table;
      open.push({next, reachedCount++, edge.To});
    }
  }
  const auto reached = distance.find(to);
  if (reached == distance.end()) return path;
  path.Distance = reached->second;
  for (TTable* table = to; table != from; table = previous.at(table)) path.Tables.push_back(table);
  path.Tables.push_back(from);
  std::reverse(path.Tables.begin(), path.Tables.end());
  return path;
}

}  // namespace DudizezAzevoz
