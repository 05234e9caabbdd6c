#include "views/UOverlayLabel.h"

#include "ukiv/UKiv.h"

namespace DudizezAzevoz {

// A label shows a text per node, without markup.
TOverlayLabel::TOverlayLabel(TViewLevel* level)
    : TOverlay(level), Expression({eslScalar, ertAny, TKivAvailableScopesSet::FromBits(63), genNoHTML}, "") {}

TOverlayLabel::~TOverlayLabel() = default;

void TOverlayLabel::Assign(const TOverlay& source) {
  TOverlay::Assign(source);
  const auto* label = dynamic_cast<const TOverlayLabel*>(&source);
  if (label == nullptr || label == this) return;
  Expression = label->Expression;
  PositionX = label->PositionX;
  PositionY = label->PositionY;
  LabelMarginLeft = label->LabelMarginLeft;
  LabelMarginTop = label->LabelMarginTop;
  LabelMarginRight = label->LabelMarginRight;
  LabelMarginBottom = label->LabelMarginBottom;
  DisplayLabelOnlyIfFits = label->DisplayLabelOnlyIfFits;
  WrapLines = label->WrapLines;
  Clip = label->Clip;
  LabelFontFamily = label->LabelFontFamily;
  LabelFontPixelSize = label->LabelFontPixelSize;
  HorizontalPlacementLevelsUp = label->HorizontalPlacementLevelsUp;
  VerticalPlacementLevelsUp = label->VerticalPlacementLevelsUp;
}

}  // namespace DudizezAzevoz
