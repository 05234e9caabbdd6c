#pragma once

#include "model/UExpressionString.h"
#include "model/ULUColor.h"
#include "storage/arrays/ULUBitArray.h"
#include "uid/UUIDAndName.h"
#include "views/UOverlay.h"

#include <cstdint>
#include <memory>

namespace DudizezAzevoz {

class TKiv;
class TTableItem;
class TViewLevel;

// A line from each node to its parent, its siblings, a norm value or the tiles, with an anchor at both ends.
class TOverlayLine : public TOverlay {
 public:
  TExpressionString NormExpression;
  TExpressionString NormEndExpression;
  TNormDirection NormDirection = ndirHorizontal;
  TLineToNodesType lineToNodesType = lnToParent;
  bool Transform = false;
  TDivisionLabelPositionX PositionX = lpxCenter;
  TDivisionLabelPositionY PositionY = lpyTop;
  TDivisionLabelPositionX PositionToX = lpxAuto;
  TDivisionLabelPositionY PositionToY = lpyAuto;
  int32_t Width = 1;
  TLineColoringMethod UseAttributeColorNew = lcAuto;
  TLUColor LineColor{TUID(), "", 0xff0000ff, cmCustom};
  TTableItemRef ColorAttributeName;
  // The resolved colour attribute, kept for the binary form; not owned.
  TTableItem* FColorAttribute = nullptr;
  TLineType LineToParentType = ltStraight;
  TLineStyle LineStyle = lsDefault;
  TLineStyle EmptyLineStyle = lsStippleDefault;
  bool StippleInMarginOnly = false;
  // Compiled on first use; dropped by every binary load, never stored or copied.
  std::unique_ptr<TKiv> NormExpressionObj;
  std::unique_ptr<TKiv> NormEndExpressionObj;

  explicit TOverlayLine(TViewLevel* level);
  ~TOverlayLine() override;

  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  // Reads the old numeric "Norm" and bool "UseAttributeColor" of older files into their successors.
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  void Assign(const TOverlay& source) override;
  TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const override;
};

// A norm (target) line per node, optionally stacked, filled and outlined, for bar-like charts.
class TOverlayNormLine : public TOverlay {
 public:
  // Cleared and filled by the renderer; carried only by the binary form.
  TLUBitArray FNormBits;
  TExpressionString NormExpression;
  TExpressionString NormEndExpression;
  int32_t LineToParentWidth = 2;
  int32_t BarMargin = 0;
  TLineColoringMethod UseAttributeColor = lcAuto;
  TLUColor LineColor{TUID(), "", 0xff0000ff, cmCustom};
  TTableItemRef ColorAttributeName;
  // The resolved colour attribute, kept for the binary form; not owned.
  TTableItem* FColorAttribute = nullptr;
  TExpressionString ColorExpression;
  TLineType LineToParentType = ltStraight;
  bool StackLines = false;
  bool FillStack = false;
  bool OutlineArea = false;
  int32_t LevelsUp = 1;
  TEmptyLinestyle EmptyLineStyle = elsZero;
  // Render state carried only by the binary form: 0 or 1, a flag, 0 or 1.
  int32_t FNormStateA = 0;
  bool FNormFlag = false;
  int32_t FNormStateB = 0;
  // Compiled on first use; dropped by every binary load, never stored or copied.
  std::unique_ptr<TKiv> NormExpressionObj;
  std::unique_ptr<TKiv> NormEndExpressionObj;
  std::unique_ptr<TKiv> ColorExpressionObj;

  explicit TOverlayNormLine(TViewLevel* level);
  ~TOverlayNormLine() override;

  void tofromStream(const TLoadSave& ToFrom, TStream& stream) override;
  void tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) override;
  void Assign(const TOverlay& source) override;
  // A change of the base adds diScales and diSize to its diRenderAlways; so do the norm values and stacking.
  TDashboardItemDifferencesSet GetDifferences(const TOverlay& other) const override;
};

}  // namespace DudizezAzevoz
