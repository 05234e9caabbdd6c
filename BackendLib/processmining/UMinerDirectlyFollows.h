#pragma once

#include "processmining/UMineProcessTypes.h"
#include "processmining/UMinedGraph.h"

#include <cstdint>
#include <functional>
#include <string>

namespace DudizezAzevoz {

// The activity attribute as the miner reads it: its number of values and the display text of a
// value index (special value indexes included).
struct TActivityNames {
  int32_t UniqueValueCount = 0;
  std::function<std::string(int32_t)> DisplayText;
};

// A mining step that turns an event log into the nodes and edges of a graph.
class IMiner {
 public:
  virtual ~IMiner() = default;
  virtual void Mine(TMinedGraph& graph, const TMinedEventLog& eventLog, const TActivityNames& activity) = 0;
};

// The directly-follows graph: a node per occurring activity, an edge per pair of activities that
// follow each other directly in some case, weights counting events. The start and end nodes must
// exist in the graph before mining.
class TMinerDirectlyFollows : public IMiner {
 public:
  void Mine(TMinedGraph& graph, const TMinedEventLog& eventLog, const TActivityNames& activity) override;
};

}  // namespace DudizezAzevoz
