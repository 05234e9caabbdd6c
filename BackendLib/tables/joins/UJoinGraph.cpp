#include "tables/joins/UJoinGraph.h"

#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "tables/joins/UTableLookupInfo.h"

#include <algorithm>
#include <queue>
#include <tuple>

namespace DudizezAzevoz {

namespace {

bool BrokenOnPath(const TTableLookupPathEntry& entry) {
  for (const TTableLookupPathEntry* e = &entry; e != nullptr; e = e->Parent())
    if (e->BreaksLinks) return true;
  return false;
}

}  // namespace

TJoinGraph::TJoinGraph(const TMultiDataSet& dataSet) : FDataSet(dataSet) {
  const std::vector<TTable*> tables = FDataSet.GetTables();
  for (size_t i = 0; i < tables.size(); ++i) FOrder[tables[i]] = static_cast<int64_t>(i);
  for (TTable* table : tables) {
    if (table->IsJoinTable()) {
      const TTableLookupInfo* joinLookup = table->JoinLookup();
      if (joinLookup == nullptr) continue;
      const TTableLookupInfo& lookup = *joinLookup;
      // A union's branches are alternatives, not partners: nothing propagates through it.
      if (lookup.size() == 0 || lookup.Entry(0).isUnion) continue;
      for (const TTableLookupPathEntry& entry : lookup.Entries) {
        if (entry.LeftOffset != 0) continue;
        TTable* joined = FDataSet.GetTableByUID(entry.TableName.UID);
        if (joined == nullptr || BrokenOnPath(entry)) continue;
        AddLink(table, joined, entry.PathId);
      }
      continue;
    }
    // Other tables that compute their records from further tables carry no lookup paths: they are
    // linked once per used table, without a path identity.
    for (TTable* used : tables)
      if (used != table && table->UsesTable(used)) AddLink(table, used, TUID());
  }
}

void TJoinGraph::AddLink(TTable* join, TTable* used, const TUID& pathId) {
  const bool dispreferred = join->FDispreferForPropagation || used->FDispreferForPropagation;
  FAdjacency[join].push_back({used, dispreferred ? DispreferredStep : UsedTableStep, pathId});
  FAdjacency[used].push_back({join, dispreferred ? DispreferredStep : UsingTableStep, pathId});
}

const std::vector<TJoinGraphEdge>* TJoinGraph::Edges(TTable* table) const {
  const auto it = FAdjacency.find(table);
  return it == FAdjacency.end() ? nullptr : &it->second;
}

TJoinPath TJoinGraph::ShortestPath(TTable* from, TTable* to) const {
  TJoinPath path;
  if (from == to) {
    path.Cost = 0;
    return path;
  }
  struct TBest {
    double Cost;
    TTable* Previous;
    TUID PathId;
  };
  std::map<TTable*, TBest> best;
  // The pending pair with the largest cost comes first, equal costs in the data set's table order;
  // since every improvement is pushed again, the costs end minimal whatever the order, and the order
  // only fixes which of several equally cheap chains stays (an equal cost never replaces a record).
  using TPending = std::tuple<double, int64_t, TTable*>;
  std::priority_queue<TPending> pending;
  const auto push = [&](double cost, TTable* table) {
    const auto order = FOrder.find(table);
    pending.push({cost, order == FOrder.end() ? 0 : -order->second, table});
  };
  push(0.0, from);
  while (!pending.empty()) {
    TTable* table = std::get<2>(pending.top());
    pending.pop();
    const auto known = best.find(table);
    const double cost = (table == from || known == best.end()) ? 0.0 : known->second.Cost;
    const std::vector<TJoinGraphEdge>* edges = Edges(table);
    if (edges == nullptr) continue;
    for (const TJoinGraphEdge& edge : *edges) {
      const double candidate = cost + edge.Weight;
      // The start keeps cost 0: a way back to it is never cheaper.
      if (edge.Target == from) continue;
      const auto target = best.find(edge.Target);
      if (target != best.end() && !(candidate < target->second.Cost)) continue;
      best[edge.Target] = {candidate, table, edge.PathId};
      push(candidate, edge.Target);
    }
  }
  const auto reached = best.find(to);
  if (reached == best.end()) return path;
  path.Cost = reached->second.Cost;
  for (TTable* table = to; table != from;) {
    const TBest& record = best.at(table);
    path.Steps.push_back({record.Previous, table, record.PathId});
    table = record.Previous;
  }
  return path;
}

double TJoinGraph::ShortestPathCost(TTable* from, TTable* to) const { return ShortestPath(from, to).Cost; }

std::vector<TTable*> TJoinGraph::TablesOnPath(TTable* from, TTable* to) const {
  std::vector<TTable*> tables;
  for (const TJoinPathStep& step : ShortestPath(from, to).Steps) tables.push_back(step.To);
  tables.push_back(from);
  std::reverse(tables.begin(), tables.end());
  return tables;
}

}  // namespace DudizezAzevoz
