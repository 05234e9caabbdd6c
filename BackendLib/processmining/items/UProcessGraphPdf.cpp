// The process graph's page for PDF and PNG: the uploaded picture with title, filter legend and legend.

#include "lu/exception.h"
#include "processmining/items/UMineProcess.h"

namespace DudizezAzevoz {

void THeuristicMiner::ExportPdf(std::string&, TDashboard&, const std::string&, bool, bool, bool) {
  throw lu::exception("not built yet");
}

std::string THeuristicMiner::FilterLegendHtml(std::vector<TTableItem*>, double& height) {
  height = 0;
  return {};
}

}  // namespace DudizezAzevoz
