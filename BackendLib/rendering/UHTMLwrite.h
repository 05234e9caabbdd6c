#pragma once

// The writer of one request's rendered dashboard: it knows the render objects of the dashboard items
// that the request renders, by the item's UID.

#include "uid/UUID.h"

#include <unordered_map>

namespace DudizezAzevoz {

class TRenderDashboardItem;

class THTMLwrite {
 public:
  // The render object of the dashboard item with that UID; none when the request has none for it.
  TRenderDashboardItem* RenderObjectOfItem(const TUID& item) const;
  // Not owned: the render object lives in its table. A later one for the same item replaces it.
  void AddRenderObject(TRenderDashboardItem& render);

 private:
  std::unordered_map<TUID, TRenderDashboardItem*> FRenderObjects;
};

}  // namespace DudizezAzevoz
