// The merge hook of the view dashboard item.

#include "dashboards/UDashboardItemView.h"
#include "merge/UThreewayMerge.h"
#include "views/UView.h"

#include <utility>

namespace DudizezAzevoz {

namespace {

TView* ViewOf(TDashboardItem* item) {
  auto* view = dynamic_cast<TDashboardItemView*>(item);
  return view ? view->FView.get() : nullptr;
}

}  // namespace

void TDashboardItemView::ThreewayMerge(const Pointers<TDashboardItem>& ptrs, Nodes& nodes, MergeResult result,
                                       TMergeConflict& parent, TMergeIgnoredKeys ignored) {
  // Only a key some version holds can be left out of the remaining children, and a version written for
  // identity keys carries no view at all.
  if (nodes.HasChild("View")) {
    ignored.insert("View");
    Nodes view = nodes.Child("View");
    ThreewayMergeView(ptrs, view, result, parent);
  }
  TDashboardItem::ThreewayMerge(ptrs, nodes, result, parent, std::move(ignored));
}

void TDashboardItemView::ThreewayMergeView(const Pointers<TDashboardItem>& ptrs, Nodes& view, MergeResult result,
                                           TMergeConflict& parent) {
  TView::ThreewayMerge({ViewOf(ptrs.Base), ViewOf(ptrs.Mine), ViewOf(ptrs.Thrs)}, view, result, parent);
}

}  // namespace DudizezAzevoz
