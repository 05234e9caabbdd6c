#pragma once

// The selection layer of a chart: the norm lines that veil and highlight the selected nodes.

#include "views/UTreeLevel.h"

#include <cstdint>

namespace DudizezAzevoz {

class TOverlayNormLine;
class TRenderObject;
class TBitmap32Base;
class TTree;
struct TDependencyCallback;

// Makes the selection copies of the norm lines of one selection layer: what it draws goes into the
// selection bitmap at the nodes of the selection level.
class TSelectionNormLineMaker {
 public:
  // firstColour is the selection colour, secondColour the veil colour.
  TSelectionNormLineMaker(TTree& tree, TTreeLevel& level, TRenderObject& renderer, TBitmap32Base* canvas,
                          const TDependencyCallback& callback, uint32_t firstColour, uint32_t secondColour);

  // A copy of the source in the selection colour (half transparent unless attached). A copy that
  // stays on the selection level unattached is drawn at once, wider and in the veil colour, at every
  // visible node, and none is returned; any other copy is shown on selection on its own level and
  // returned. A source of another kind, or on a level outside the tree, is the assertion "invalid
  // cast: wrong type or null".
  TOverlayNormLine* MakeSelectionNormLine(const TOverlayNormLine& source, bool attach, bool secondColour);

 private:
  TTree& FTree;
  TTreeLevel& FLevel;
  TRenderObject& FRenderer;
  TBitmap32Base* FCanvas;
  const TDependencyCallback& FCallback;
  uint32_t FFirstColour;
  uint32_t FSecondColour;
};

// The alpha of the veil over unselected parts of a chart.
inline constexpr uint32_t SelectionVeilAlpha = 0x9E;

}  // namespace DudizezAzevoz
