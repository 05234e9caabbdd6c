#include "views/UTree.h"

#include "dashboards/UOverlay.h"
#include "ukiv/UKiv.h"

namespace DudizezAzevoz {

void TTree::ClearExpressions() {
  for (size_t i = 1; i < TreeLevels.size(); ++i) {
    TTreeLevel& level = *TreeLevels[i];
    level.VisibilityFilterExpressionObj.reset();
    level.SizeExpressionObj.reset();
    for (const auto& overlay : level.Overlays)
      if (auto* hint = dynamic_cast<TOverlayHint*>(overlay.get())) hint->ExpressionObj.reset();
  }
}

}  // namespace DudizezAzevoz
