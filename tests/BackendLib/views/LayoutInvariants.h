#pragma once

// The geometry every tile layout must leave: children inside their parent's inner rectangle, siblings
// apart, areas in proportion to sizes and margins kept.

#include "views/UTreeLevel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace lu_test {

namespace layout_invariants_detail {

using DudizezAzevoz::TFloatRect;

// Rectangles are floats in pixels: allow rounding of a few ulps of a chart of some hundred pixels.
constexpr double Tolerance = 1e-3;

inline double Area(const TFloatRect& r) { return static_cast<double>(r.Width()) * r.Height(); }

inline bool Inside(const TFloatRect& inner, const TFloatRect& outer) {
  return inner.Left >= outer.Left - Tolerance && inner.Top >= outer.Top - Tolerance &&
         inner.Right <= outer.Right + Tolerance && inner.Bottom <= outer.Bottom + Tolerance;
}

inline double OverlapArea(const TFloatRect& a, const TFloatRect& b) {
  const double width = std::min(a.Right, b.Right) - std::max(a.Left, b.Left);
  const double height = std::min(a.Bottom, b.Bottom) - std::max(a.Top, b.Top);
  return width > 0 && height > 0 ? width * height : 0;
}

inline std::string Text(const TFloatRect& r) {
  std::ostringstream out;
  out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
  return out.str();
}

}  // namespace layout_invariants_detail

// Every broken layout rule below each node of the levels that have a Down level, one line each; empty
// when the layout is sound. Only tile methods are checked (slice, squarified, strip, matrix, none).
// Sizes are the children's AbsRenderSize; a parent with a total of 0 must give equal areas, a matrix
// always does.
inline std::string LayoutInvariantErrors(const std::vector<DudizezAzevoz::TTreeLevel*>& levels) {
  using namespace DudizezAzevoz;
  using namespace layout_invariants_detail;
  std::ostringstream out;
  for (size_t d = 0; d + 1 < levels.size(); ++d) {
    TTreeLevel& level = *levels[d];
    TTreeLevel& down = *levels[d + 1];
    const TDivideMethod method = down.DivideMethod;
    const bool tiled = method == divTraditional || method == divSquarify || method == divStrip ||
                       method == divMatrixSingleVar || method == divNone;
    if (!tiled) continue;
    for (int32_t i = 0; i < level.LevelNodesCount; ++i) {
      const auto ui = static_cast<uint64_t>(i);
      const std::string where = "level " + std::to_string(d) + " node " + std::to_string(i) + ": ";
      const TFloatRect rect = level.NodeRect(i);
      const TFloatRect inner = level.NInnerRect[ui];
      const TFloatRect margins = level.ChildrenMargins(i);
      const TFloatRect withinMargins{rect.Left + margins.Left, rect.Top + margins.Top, rect.Right - margins.Right,
                                     rect.Bottom - margins.Bottom};
      if (!Inside(inner, withinMargins))
        out << where << "inner " << Text(inner) << " crosses the margins " << Text(withinMargins) << "\n";
      if (inner.Left > inner.Right || inner.Top > inner.Bottom) continue;
      const int32_t first = level.NFirstChild[ui];
      const int32_t count = level.NChildCount[ui];
      double total = 0;
      for (int32_t k = first; k < first + count; ++k) total += down.AbsRenderSize(k);
      for (int32_t k = first; k < first + count; ++k) {
        const TFloatRect child = down.NRect[static_cast<uint64_t>(k)];
        if (!Inside(child, inner)) out << where << "child " << k << " " << Text(child) << " leaves " << Text(inner) << "\n";
        if (method == divNone) {
          if (!(child == inner)) out << where << "child " << k << " is not the inner rectangle\n";
          continue;
        }
        for (int32_t other = k + 1; other < first + count; ++other)
          if (OverlapArea(child, down.NRect[static_cast<uint64_t>(other)]) > Tolerance * std::max(1.0, Area(inner)))
            out << where << "children " << k << " and " << other << " overlap\n";
        if (method == divMatrixSingleVar) continue;
        const double share = total > 0 ? down.AbsRenderSize(k) / total : 1.0 / count;
        const double expected = share * Area(inner);
        if (std::fabs(Area(child) - expected) > Tolerance * std::max(1.0, Area(inner)))
          out << where << "child " << k << " has area " << Area(child) << ", expected " << expected << "\n";
      }
    }
  }
  return out.str();
}

}  // namespace lu_test
