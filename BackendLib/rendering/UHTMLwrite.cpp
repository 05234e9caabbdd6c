#include "rendering/UHTMLwrite.h"

#include "rendering/URenderDashboardItem.h"

namespace DudizezAzevoz {

TRenderDashboardItem* THTMLwrite::RenderObjectOfItem(const TUID& item) const {
  const auto it = FRenderObjects.find(item);
  return it == FRenderObjects.end() ? nullptr : it->second;
}

void THTMLwrite::AddRenderObject(TRenderDashboardItem& render) { FRenderObjects[render.DashboardItemUID()] = &render; }

}  // namespace DudizezAzevoz
