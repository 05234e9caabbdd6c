#pragma once

// The enumerations of the overlay kinds and of a level's transformation, which the drawing reads without
// knowing the views; documents and the binary form store their numbers. The gradient style and the
// rectangle positions are shared ones (UEnumerations.h).

#include "lu/enums.h"

namespace DudizezAzevoz {

LU_ENUM(TVisibility, vbAlways, vbMouse, vbSelect, allnodesofthesamevalue, vbNone)
LU_ENUM(TExportState, esAuto, esExportOnly, esDoNotExport)
LU_ENUM(TLineToNodesType, lnToParent, lnToSiblings, lnNormLine, lnTiles)
// Where a label sits across and along its node, its margins and its inner area.
LU_ENUM(TDivisionLabelPositionX, lpxAuto, lpxLeft, lpxCenter, lpxRight, lpxLeftOfVisualization,
        lpxCenterOfVisualization, lpxRightOfVisualization, lpxLeftOfLeftMargin, lpxCenterOfLeftMargin,
        lpxRightOfLeftMargin, lpxLeftOfRightMargin, lpxCenterOfRightMargin, lpxRightOfRightMargin, lpxLeftOfInner,
        lpxRightOfInner)
LU_ENUM(TDivisionLabelPositionY, lpyAuto, lpyTop, lpyCenter, lpyBottom, lpyTopOfVisualization, lpyCenterOfVisualization,
        lpyBottomOfVisualization, lpyCenterOfTopMargin, lpyBottomOfTopMargin, lpyCenterOfBottomMargin,
        lpyTopOfBottomMargin, lpyTopOfTopMargin, lpyBottomOfBottomMargin, lpyTopOfInner, lpyBottomOfInner)

LU_ENUM(TLineType, ltStraight, ltQuarterEllips, ltCosine, ltCosine2, ltRightAngle)
LU_ENUM(TLineStyle, lsDefault, lsStippleDefault, lsNone)
// How a line, norm line or label takes its colour.
LU_ENUM(TLineColoringMethod, lcAuto, lcFixed, lcAttribute, lcExpression)
LU_ENUM(TNormDirection, ndirHorizontal, ndirVertical)
LU_ENUM(TEmptyLinestyle, elsZero, elsNone, elsInterpolate)
LU_ENUM(TLabelRotation, lrUnused, lrHorizontal, lrVertial)
LU_ENUM(TGradientScope, gsBitmap, gsSelf)
LU_ENUM(TIconTransparentMode, tmLeftCorner, tmCustom, tmNone, tmFromImage)
// How a node's value for colours, icons and scales comes from its records.
LU_ENUM(TAggregatedColorMethod, acAuto, acSum, acMean, acMin, acMax, acCount, acCategoryValue, acDeprecated,
        acExpression, acAction, acCustom)
LU_ENUM(TIconSizeMethod, smConstant, smPercentOfNode, smIExpression)
LU_ENUM(TScaleHiglight, shNone, shDays, shWeekends, shWeeks, shMonths, shYears)
LU_ENUM(TTransformationMethod, trIdentity, trPolarXtoR, trPolarYtoR, trMirrorX, trMirrorY)

}  // namespace DudizezAzevoz
