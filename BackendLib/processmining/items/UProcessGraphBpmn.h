#pragma once

// The BPMN 2.0 document of a process graph from its mined graph and its graph JSON.

#include "processmining/UMinedGraph.h"

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace DudizezAzevoz {

// What the document is written from: tasks and flows of every mined node and edge, shapes and
// diagram edges of what GraphJson (the "nodes" and "edges" of the graph JSON) lays out.
struct TBpmnDocumentInput {
  using TEdgeKey = std::pair<int32_t, int32_t>;
  const TMinedGraph* Graph = nullptr;
  bool StartEndAsNodes = false;
  std::string Title;
  std::string GraphJson;
  // The flow name of a mined edge; empty names without it.
  std::function<std::string(const TEdgeKey&)> Label;
};

// Text that XML 1.0 cannot carry (control characters, malformed UTF-8) is dropped from names; a
// graph without laid-out elements has a participant of width and height 0. Graph JSON that does not
// parse, or a node or edge without its numbers, is an error.
std::string BpmnDocument(const TBpmnDocumentInput& in);

}  // namespace DudizezAzevoz
