// The process graph as a BPMN 2.0 document: tasks and flows of the mined graph, shapes and edges of the layout.

#include "lu/exception.h"
#include "processmining/items/UMineProcess.h"

namespace DudizezAzevoz {

void THeuristicMiner::ExportBPMN(std::string&, const std::string&) { throw lu::exception("not built yet"); }

std::string THeuristicMiner::BpmnEdgeLabel(const TEdgeKey&) const { return {}; }

}  // namespace DudizezAzevoz
