#include "views/UOverlayIndex.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

void TOverlayIndex::AddPlacement(const TSingleRect& rect, double offset, double scale, const TSingleRect& nodeRect,
                                 int32_t nodeIndex, int32_t depth) {
  // The scale's tolerance is relative; an exact comparison stands in for it at scale 0.
  const double scaleTolerance = scale == 0 ? 1e-12 : std::abs(scale) / 100;
  const bool right = nodeRect.Left + nodeRect.Right > rect.Left + rect.Right;
  const bool below = nodeRect.Top + nodeRect.Bottom > rect.Top + rect.Bottom;
  for (TOverlayIndexValue& value : FValues) {
    if (std::abs(value.KeyA - offset) > 0.1 || std::abs(value.KeyB - scale) > scaleTolerance) continue;
    value.Box = {std::min(value.Box.Left, rect.Left), std::min(value.Box.Top, rect.Top),
                 std::max(value.Box.Right, rect.Right), std::max(value.Box.Bottom, rect.Bottom)};
    value.RightCount += right ? 1 : 0;
    value.BelowCount += below ? 1 : 0;
    ++value.Count;
    return;
  }
  FValues.push_back({rect, offset, scale, right ? 1 : 0, below ? 1 : 0, 1, nodeIndex, depth});
}

}  // namespace DudizezAzevoz
