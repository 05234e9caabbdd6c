#include "views/UOverlayScale.h"

#include "model/ULoadSaveContext.h"
#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

TOverlayScale::TOverlayScale(TViewLevel* level) : TOverlay(level) {}

TOverlayScale::~TOverlayScale() = default;

void TOverlayScale::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  TOverlay::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, IsCategoryDateAxis, "IsCategoryDateAxis", false);
}

void TOverlayScale::Assign(const TOverlay& source) {
  TOverlay::Assign(source);
  const auto* scale = dynamic_cast<const TOverlayScale*>(&source);
  if (scale == nullptr || scale == this) return;
  IsCategoryDateAxis = scale->IsCategoryDateAxis;
  ScaleLeftEdge = scale->ScaleLeftEdge;
  ScaleRightEdge = scale->ScaleRightEdge;
  ScaleTopEdge = scale->ScaleTopEdge;
  ScaleBottomEdge = scale->ScaleBottomEdge;
}

}  // namespace DudizezAzevoz
