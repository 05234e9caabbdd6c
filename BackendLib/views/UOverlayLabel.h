#pragma once

#include "lu/enums.h"
#include "model/UExpressionString.h"
#include "views/UOverlay.h"

#include <cstdint>
#include <string>

namespace DudizezAzevoz {

// A text drawn at the nodes of its level or in the margins of a level above. It carries what the
// measurement of automatic margins reads: where the text sits, its room and its font.
class TOverlayLabel : public TOverlay {
 public:
  TExpressionString Expression;
  TDivisionLabelPositionX PositionX = lpxAuto;
  TDivisionLabelPositionY PositionY = lpyAuto;
  int32_t LabelMarginLeft = 0;
  int32_t LabelMarginTop = 0;
  int32_t LabelMarginRight = 0;
  int32_t LabelMarginBottom = 0;
  bool DisplayLabelOnlyIfFits = false;
  bool WrapLines = false;
  bool Clip = false;
  std::string LabelFontFamily = "DejaVu Sans";
  int32_t LabelFontPixelSize = 12;
  // How many levels above the label's own level its horizontal and vertical placement are evaluated;
  // 0 places it on its own level.
  int32_t HorizontalPlacementLevelsUp = 0;
  int32_t VerticalPlacementLevelsUp = 0;

  explicit TOverlayLabel(TViewLevel* level);
  ~TOverlayLabel() override;

  void Assign(const TOverlay& source) override;
};

}  // namespace DudizezAzevoz
