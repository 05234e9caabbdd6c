// The renderer of each kind of dashboard item. It is chosen here, where every kind is known: the
// renderers of some kinds (the process graph's miner) lie above the rendering folder.

#include "dashboards/UDashboardItemHTMLExpression.h"
#include "dashboards/UDashboardItemNativeChart.h"
#include "dashboards/UDashboardItemProcessGraph.h"
#include "dashboards/UDashboardItemView.h"
#include "processmining/items/UMineProcess.h"
#include "processmining/settings/UProcessGraphSettings.h"
#include "rendering/URenderDashboardItem.h"
#include "rendering/URenderHTMLItem.h"
#include "rendering/URenderNativeChart.h"
#include "rendering/URenderViewWeb.h"

#include <memory>

namespace DudizezAzevoz {

// The first kind that matches wins, so a kind derived from another stands before it.
std::unique_ptr<TRenderDashboardItem> MakeRenderDashboardItem(IModelReader* reader, TDashboardItem* item) {
  TDashboardItemRef ref;
  ref.UID = item->UID();
  // Chart views.
  if (auto* view = dynamic_cast<TDashboardItemView*>(item)) return std::make_unique<TRenderViewWeb>(*view, reader);
  // HTML expression items.
  if (auto* html = dynamic_cast<TDashboardItemHTMLExpression*>(item))
    return std::make_unique<TRenderHTMLDashboardItem>(*html, reader);
  // Native charts.
  if (auto* chart = dynamic_cast<TDashboardItemNativeChart*>(item))
    return std::make_unique<TRenderNativeChartDashboardItem>(*chart, reader);
  // Process graphs.
  if (auto* graph = dynamic_cast<TDashboardItemProcessGraph*>(item))
    return std::make_unique<THeuristicMiner>(ref, graph->Settings.get(), reader);
  return nullptr;
}

}  // namespace DudizezAzevoz
