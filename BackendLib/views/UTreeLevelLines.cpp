// Line overlays of a tree level: the anchors that turn a position setting into a coordinate of a
// node, lines to the parent and between siblings, norm lines and bands inside a node, and the line
// through all tiles in the order of their records.

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"
#include "gr32/UTreeMapDrawing.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlayLines.h"
#include "views/UTree.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelOverlays.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// On the deepest level the frame is the node itself, so the margin anchors there fall together
// with the outer edges.
TFloatRect FrameOf(const TTreeLevel& level, int32_t index) {
  return level.Down != nullptr ? level.NInnerRect[static_cast<uint64_t>(index)] : level.NodeRect(index);
}

// Without computed user sizes a node counts as positive, which keeps the sign tests in AnchorX and
// AnchorY from swapping margins.
double SizeValue(const TTreeLevel& level, int32_t index) {
  return Covers(level.NUserSize, index) ? level.NUserSize[static_cast<uint64_t>(index)] : 1.0;
}

// The level itself is not counted, so the deepest level yields 0.
int32_t LevelsBelow(const TTreeLevel& level) {
  int32_t count = 0;
  for (const TTreeLevel* at = level.Down; at != nullptr; at = at->Down) ++count;
  return count;
}

// A Width of 1 is automatic: one pixel per level below the overlay's (siblings one less, at least 1).
int32_t LineWidth(const TOverlayLine& overlay, const TTreeLevel& overlayLevel, bool siblings) {
  // Other settings are drawn one pixel thinner than stored: 4 gives 3. With 1 and two levels
  // below, a line to the parent is 2 wide and one between siblings 1.
  if (overlay.Width != 1) return overlay.Width - 1;
  const int32_t below = LevelsBelow(overlayLevel);
  return siblings ? std::max(below - 1, 1) : below;
}

// Compiled on first use and kept in the slot the caller passes, which owns the expression. Once it
// is set, a changed text has no effect until the slot is cleared. Null means there is no tree or
// no text.
TKiv* Compiled(const TTreeLevel& level, std::unique_ptr<TKiv>& compiled, const TExpressionString& text) {
  if (compiled == nullptr && level.Tree != nullptr && !text.IsEmpty())
    compiled = level.Tree->CreateExpression(text, false);
  return compiled.get();
}

// Looked up by its UID on first use and remembered in the overlay; as long as it is null, the next
// call tries again.
TTableItem* ColorAttributeOf(const TTreeLevel& level, TOverlayLine& overlay) {
  if (overlay.FColorAttribute == nullptr && level.Tree != nullptr && !overlay.ColorAttributeName.UID.empty())
    overlay.FColorAttribute = level.Tree->ResolveAttribute(overlay.ColorAttributeName.UID);
  return overlay.FColorAttribute;
}

uint32_t OverlayColor(TTreeLevel& level, int32_t index, TOverlayLine& overlay, const TDependencyCallback& callback) {
  return static_cast<uint32_t>(level.LineColor(index, overlay.UseAttributeColorNew, ColorAttributeOf(level, overlay),
                                               overlay.LineColor, nullptr, &overlay, &callback));
}

// Curved through the level's transform with Transform on; otherwise both ends mapped once and joined.
void DrawConnection(TTreeLevel& level, int32_t index, TRenderObject& renderer, TBitmap32Base* bitmap,
                    const TOverlayLine& overlay, TFloatPoint from, TFloatPoint to, uint32_t colour, int32_t width,
                    TLineStyle style) {
  const TCoordinateTransform walk = level.TransFormCoordinatesRecord(index);
  if (overlay.Transform) {
    DrawConnector(renderer, bitmap, {from.X, from.Y, to.X, to.Y}, walk, colour, width, true, overlay.LineToParentType,
                  style);
    return;
  }
  // The points are in picture coordinates from here on, so the connector gets the identity
  // transform; the level's own would move them a second time.
  const TFloatPoint a = walk(from.X, from.Y);
  const TFloatPoint b = walk(to.X, to.Y);
  DrawConnector(renderer, bitmap, {a.X, a.Y, b.X, b.Y}, level.TransFormIdentityRecord(index), colour, width, false,
                overlay.LineToParentType, style);
}

// The value of a norm expression at the node; false for an evaluation error.
bool NormPercentage(TTreeLevel& level, int32_t index, TKiv* expression, const TDependencyCallback& callback,
                    double& value) {
  // A missing expression counts as a failure, so callers need no test of their own before using
  // the value.
  if (expression == nullptr) return false;
  TValueIndex code = 0;
  value = level.EvaluateNodeNumber(index, expression, &callback, &code);
  return code != KivCodeError;
}

// Transformed corners that should coincide differ by rounding, hence the tolerance of a hundredth
// of a pixel. NaN is near nothing.
bool Near(float a, float b) { return std::abs(a - b) < 0.01f; }

}  // namespace

// Adds to points without clearing them, so consecutive segments can build up one polyline.
void AppendCurve(TFloatPoint from, TFloatPoint to, const TCoordinateTransform& transform,
                 std::vector<TFloatPoint>& points, TLineType type) {
  if (type == ltRightAngle)
    AddCurve(from, to, transform, points, type);
  else
    AddCurveBackward(from, to, transform, points, type);
}

// First settles which position applies, then turns it into a coordinate before the level's
// transform. The end flag selects the overlay's PositionTo setting, which may be automatic and
// then falls back on other settings.
float TTreeLevel::AnchorX(int32_t index, int32_t width, const TOverlayLine& overlay, bool end,
                          const TDependencyCallback&) {
  TDivisionLabelPositionX position = end ? overlay.PositionToX : overlay.PositionX;
  // The value edge of a negative node lies on the opposite side, so this anchor moves to the other
  // margin. The remaining positions are not mirrored.
  if (SizeValue(*this, index) < 0 && position == lpxLeftOfRightMargin) {
    position = lpxRightOfLeftMargin;
  } else if (position == lpxAuto && end) {
    // An automatic end starts out with the position of the line's start and keeps it if nothing
    // below applies.
    position = overlay.PositionX;
    if (Up != nullptr) {
      for (const auto& other : Overlays) {
        const auto* line = dynamic_cast<const TOverlayLine*>(other.get());
        // There is no break, so with several lines to the parent on this level the last one
        // decides.
        if (line != nullptr && line->lineToNodesType == lnToParent) position = line->PositionX;
      }
    } else {
      const TFloatRect frame = FrameOf(*this, index);
      // On the top level, NaN edges tell which way the node is unbounded. Missing top or bottom
      // centres the end horizontally, and this test comes before those for the left and right
      // edge.
      if (std::isnan(frame.Top) || std::isnan(frame.Bottom))
        position = lpxCenter;
      else if (std::isnan(frame.Left))
        position = lpxLeft;
      else if (std::isnan(frame.Right))
        position = lpxRight;
    }
  }
  const TFloatRect outer = NodeRect(index);
  const TFloatRect frame = FrameOf(*this, index);
  switch (position.ToInt()) {
    // A position still automatic at this point means the left edge.
    case lpxAuto:
    case lpxLeft:
    case lpxLeftOfLeftMargin:
      return outer.Left;
    case lpxCenter:
      return (outer.Left + outer.Right) / 2;
    case lpxRight:
    case lpxRightOfRightMargin:
      return outer.Right;
    case lpxLeftOfVisualization:
      // The visualization positions ignore the node and refer to the bitmap: 0, half its width or
      // its full width.
      return 0;
    case lpxCenterOfVisualization:
      return static_cast<float>(width) * 0.5f;
    case lpxRightOfVisualization:
      return static_cast<float>(width);
    case lpxCenterOfLeftMargin:
      // The middle of the margin is halfway between the outer and inner edge: 10 and 30 give 20.
      // Without a margin this is the outer edge.
      return (frame.Left + outer.Left) / 2;
    case lpxRightOfLeftMargin:
    case lpxLeftOfInner:
      return frame.Left;
    case lpxLeftOfRightMargin:
    case lpxRightOfInner:
      return frame.Right;
    case lpxCenterOfRightMargin:
      return (frame.Right + outer.Right) / 2;
    default:
      return 0;
  }
}

// The counterpart of AnchorX for the vertical axis, with the bitmap's height in place of its
// width.
float TTreeLevel::AnchorY(int32_t index, int32_t height, const TOverlayLine& overlay, bool end,
                          const TDependencyCallback&) {
  TDivisionLabelPositionY position = end ? overlay.PositionToY : overlay.PositionY;
  // A negative node hangs down from its axis, so the anchor under the top margin moves to the one
  // above the bottom margin.
  if (SizeValue(*this, index) < 0 && position == lpyBottomOfTopMargin) {
    position = lpyTopOfBottomMargin;
  } else if (position == lpyAuto && end) {
    position = overlay.PositionY;
    if (Up != nullptr) {
      for (const auto& other : Overlays) {
        const auto* line = dynamic_cast<const TOverlayLine*>(other.get());
        if (line != nullptr && line->lineToNodesType == lnToParent) position = line->PositionY;
      }
    } else {
      const TFloatRect frame = FrameOf(*this, index);
      // The node's own vertical edges are tested first here, unlike in AnchorX. With both Top and
      // Left NaN, the end is at the top while AnchorX centres it.
      if (std::isnan(frame.Top))
        position = lpyTop;
      else if (std::isnan(frame.Bottom))
        position = lpyBottom;
      else if (std::isnan(frame.Left) || std::isnan(frame.Right))
        position = lpyCenter;
    }
  }
  const TFloatRect outer = NodeRect(index);
  const TFloatRect frame = FrameOf(*this, index);
  switch (position.ToInt()) {
    case lpyAuto:
    case lpyTop:
    case lpyTopOfTopMargin:
      return outer.Top;
    case lpyCenter:
      return (outer.Top + outer.Bottom) / 2;
    case lpyBottom:
    case lpyBottomOfBottomMargin:
      return outer.Bottom;
    case lpyTopOfVisualization:
      return 0;
    case lpyCenterOfVisualization:
      return static_cast<float>(height) * 0.5f;
    case lpyBottomOfVisualization:
      return static_cast<float>(height);
    case lpyCenterOfTopMargin:
      return (frame.Top + outer.Top) / 2;
    case lpyBottomOfTopMargin:
    case lpyTopOfInner:
      return frame.Top;
    case lpyTopOfBottomMargin:
    case lpyBottomOfInner:
      return frame.Bottom;
    case lpyCenterOfBottomMargin:
      return (frame.Bottom + outer.Bottom) / 2;
    default:
      return 0;
  }
}

void TTreeLevel::RenderLineToParent(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap,
                                    TOverlayLine& overlay, const TDependencyCallback& callback) {
  // The array of parents may be missing or shorter than the level, and the parent index is checked
  // as well before it is used on the level above.
  if (bitmap == nullptr || Up == nullptr || !Covers(NParent, index)) return;
  const int32_t parent = NParent[static_cast<uint64_t>(index)];
  if (parent < 0 || parent >= Up->LevelNodesCount) return;
  const TFloatRect outer = NodeRect(index);
  // Written as a negation so that NaN sizes are dropped along with empty ones.
  if (!(outer.Width() > 0 && outer.Height() > 0)) return;
  const TFloatPoint from{AnchorX(index, bitmap->Width, overlay, false, callback),
                         AnchorY(index, bitmap->Height, overlay, false, callback)};
  // The end is resolved on the parent's level with the same overlay, so an automatic end consults
  // the overlays of that level, not of this one.
  const TFloatPoint to{Up->AnchorX(parent, bitmap->Width, overlay, true, callback),
                       Up->AnchorY(parent, bitmap->Height, overlay, true, callback)};
  DrawConnection(*this, index, renderer, bitmap, overlay, from, to, OverlayColor(*this, index, overlay, callback),
                 LineWidth(overlay, *this, false), overlay.LineStyle);
}

void TTreeLevel::RenderNormLine(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlayLine& overlay,
                                const TDependencyCallback& callback) {
  if (bitmap == nullptr) return;
  const TFloatRect outer = NodeRect(index);
  if (!(outer.Width() > 0 && outer.Height() > 0)) return;
  double a = 0;
  // An expression that is missing or fails to evaluate draws nothing, rather than a line at 0
  // percent.
  if (!NormPercentage(*this, index, Compiled(*this, overlay.NormExpressionObj, overlay.NormExpression), callback, a))
    return;
  TKiv* endExpression = Compiled(*this, overlay.NormEndExpressionObj, overlay.NormEndExpression);
  double b = 0;
  // The end expression decides between line and band. If it exists but fails, the band is left out
  // altogether instead of shrinking to a line.
  const bool band = endExpression != nullptr;
  if (band && !NormPercentage(*this, index, endExpression, callback, b)) return;

  TFloatRect r;
  const bool vertical = overlay.NormDirection == ndirVertical;
  if (vertical) {
    // The percentage runs from the left edge: a node from 50 with width 200 and a value of 25 puts
    // the line at 100. Values outside 0 to 100 land outside the node.
    const auto x1 = static_cast<float>(outer.Left + outer.Width() * a / 100);
    r = band ? TFloatRect{static_cast<float>(outer.Left + outer.Width() * b / 100), outer.Top, x1, outer.Bottom}
             : TFloatRect{x1, outer.Top, x1, outer.Bottom};
  } else {
    // Counts from the top edge downwards, so larger values lie lower in the picture.
    const auto y1 = static_cast<float>(outer.Top + outer.Height() * a / 100);
    r = band ? TFloatRect{outer.Left, static_cast<float>(outer.Top + outer.Height() * b / 100), outer.Right, y1}
             : TFloatRect{outer.Left, y1, outer.Right, y1};
  }
  // The band was built from b to a and is inverted whenever a is the smaller value; the fill gets
  // its edges in order.
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);

  // Confines a horizontal line to a margin. The right margin is preferred, the left one is used if
  // there is no right one, and without either the line keeps the full width.
  if (overlay.LineStyle == lsStippleDefault && overlay.StippleInMarginOnly && !vertical) {
    const TFloatRect frame = FrameOf(*this, index);
    if (frame.Right != outer.Right)
      r.Left = frame.Right;
    else if (frame.Left != outer.Left)
      r.Right = frame.Left;
  }
  const uint32_t colour = OverlayColor(*this, index, overlay, callback);
  // A band is filled as a scaled rectangle and does not go through the level's coordinate
  // transform, unlike the line below.
  if (band) {
    // A scale not set yet (0) would fold the band into the picture's corner: it is drawn unscaled then.
    renderer.FillScaledRect(r, colour, colour, false, LevelScaleX > 0 ? LevelScaleX : 1,
                            LevelScaleY > 0 ? LevelScaleY : 1, bitmap);
    return;
  }
  DrawConnection(*this, index, renderer, bitmap, overlay, {r.Left, r.Top}, {r.Right, r.Bottom}, colour,
                 LineWidth(overlay, *this, false), overlay.LineStyle);
}

// Draws nothing itself but collects points for the caller's polyline. From and to are nodes of the
// level below, transformIndex is the node of this level whose transform applies.
void TTreeLevel::RenderTileLineSegment(TRenderObject&, int32_t transformIndex, int32_t from, int32_t to,
                                       TOverlayLine& overlay, int32_t, TBitmap32Base* bitmap,
                                       std::vector<TFloatPoint>& points, const TDependencyCallback& callback) {
  if (Down == nullptr || bitmap == nullptr) return;
  TTreeLevel& children = *Down;
  const TFloatPoint start{children.AnchorX(from, bitmap->Width, overlay, false, callback),
                          children.AnchorY(from, bitmap->Height, overlay, false, callback)};
  // A segment ends at the tile's PositionTo and the next one starts at its Position. Where the two
  // differ, the polyline also runs inside the tile.
  const TFloatPoint end{children.AnchorX(to, bitmap->Width, overlay, true, callback),
                        children.AnchorY(to, bitmap->Height, overlay, true, callback)};
  const TCoordinateTransform walk = TransFormCoordinatesRecord(transformIndex);
  if (overlay.Transform) {
    // With style lsNone a curved segment adds no points, so the caller's list stays empty and
    // nothing is drawn.
    if (overlay.LineStyle != lsNone) AppendCurve(start, end, walk, points, overlay.LineToParentType);
    return;
  }
  AddPoint(points, walk(start.X, start.Y));
  AddPoint(points, walk(end.X, end.Y));
}

void TTreeLevel::RenderLineToSiblings(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap,
                                      TOverlayLine& overlay, const TDependencyCallback& callback) {
  if (Down == nullptr || bitmap == nullptr || !Covers(NChildCount, index) || !Covers(NFirstChild, index)) return;
  const int32_t count = NChildCount[static_cast<uint64_t>(index)];
  // A single child has no sibling to be joined with.
  if (count <= 1) return;
  TTreeLevel& children = *Down;
  const int32_t first = NFirstChild[static_cast<uint64_t>(index)];
  const int32_t last = first + count - 1;
  // One colour for the entire line, taken from the parent node and not from the children.
  const uint32_t colour = OverlayColor(*this, index, overlay, callback);
  const int32_t width = LineWidth(overlay, children, true);
  std::vector<TFloatPoint> points;
  // Clearing the list after drawing lets the same vector collect the next stretch, without a
  // connection to the one before.
  const auto flush = [&](std::vector<TFloatPoint>& list) {
    if (!list.empty()) DrawStyledPolyline(renderer, list, colour, width, overlay.LineStyle, bitmap);
    list.clear();
  };

  int32_t firstJoined = first;
  int32_t lastJoined = last;
  // With this style empty children are joined like the others. Any other style goes through the
  // branch below, which leaves them out.
  if (overlay.EmptyLineStyle == lsDefault) {
    for (int32_t c = first + 1; c <= last; ++c)
      RenderTileLineSegment(renderer, index, c - 1, c, overlay, width, bitmap, points, callback);
  } else {
    firstJoined = -1;
    int32_t previous = -1;
    bool gap = false;
    for (int32_t c = first; c <= last; ++c) {
      if (children.IsEmptyNode(c)) {
        // Empty children before the first filled one open no gap, as there is nothing yet to
        // bridge from.
        gap = previous >= 0;
        continue;
      }
      if (previous < 0) {
        firstJoined = c;
      } else if (gap) {
        // The stretch before the gap is drawn first, so the bridge is a polyline of its own. For
        // children A, B, an empty one and D, this draws A to B and then B to D.
        flush(points);
        std::vector<TFloatPoint> bridge;
        RenderTileLineSegment(renderer, index, previous, c, overlay, width, bitmap, bridge, callback);
        flush(bridge);
        gap = false;
      } else {
        RenderTileLineSegment(renderer, index, previous, c, overlay, width, bitmap, points, callback);
      }
      previous = c;
    }
    // The last filled child, or -1 if all were empty; trailing empty children are not reached by
    // the line.
    lastJoined = previous;
  }
  // Draws the stretch after the last gap, or the whole line if there was none.
  flush(points);
  // With no filled child or just one there are no two ends to close.
  if (firstJoined < 0 || firstJoined == lastJoined) return;

  // A closing segment where the last child meets the first again, as round a polar layout.
  const TCoordinateTransform walk = TransFormCoordinatesRecord(index);
  const TFloatRect f = children.NodeRect(firstJoined);
  const TFloatRect l = children.NodeRect(lastJoined);
  // Compared after the transform, because children far apart in the layout can meet in the
  // picture: on a full circle the right edge of the last lands on the left edge of the first.
  const TFloatPoint fTopLeft = walk(f.Left, f.Top);
  const TFloatPoint fBottomRight = walk(f.Right, f.Bottom);
  const TFloatPoint lTopLeft = walk(l.Left, l.Top);
  const TFloatPoint lBottomRight = walk(l.Right, l.Bottom);
  // Either both start at the same corner, or the last one ends where the first begins,
  // horizontally or vertically. The extent tests keep a first child without width or height from
  // passing as such a meeting point.
  const bool closes = (Near(fTopLeft.X, lTopLeft.X) && Near(fTopLeft.Y, lTopLeft.Y)) ||
                      (Near(fTopLeft.X, lBottomRight.X) && fBottomRight.X - fTopLeft.X > 0.01f) ||
                      (Near(fTopLeft.Y, lBottomRight.Y) && fBottomRight.Y - fTopLeft.Y > 0.01f);
  if (!closes) return;
  // If empty children were left out at either end, the closing segment spans them and takes the
  // style for empty stretches.
  const TLineStyle style = firstJoined != first || lastJoined != last ? overlay.EmptyLineStyle : overlay.LineStyle;
  const TFloatPoint a{children.AnchorX(firstJoined, bitmap->Width, overlay, false, callback),
                      children.AnchorY(firstJoined, bitmap->Height, overlay, false, callback)};
  const TFloatPoint b{children.AnchorX(lastJoined, bitmap->Width, overlay, true, callback),
                      children.AnchorY(lastJoined, bitmap->Height, overlay, true, callback)};
  if (!overlay.Transform) {
    // Runs straight from the last child to the first in picture coordinates, hence the identity
    // transform.
    const TFloatPoint ma = walk(a.X, a.Y);
    const TFloatPoint mb = walk(b.X, b.Y);
    DrawConnector(renderer, bitmap, {mb.X, mb.Y, ma.X, ma.Y}, TransFormIdentityRecord(index), colour, width, false,
                  overlay.LineToParentType, style);
    return;
  }
  // Across the seam of the polar axis: B to the one edge, the other edge to A, at the height where the
  // straight line would cross if the far edge followed the near one.
  const TFloatRect inner = NInnerRect[static_cast<uint64_t>(index)];
  const auto draw = [&](TFloatPoint p, TFloatPoint q) {
    DrawConnector(renderer, bitmap, {p.X, p.Y, q.X, q.Y}, walk, colour, width, true, overlay.LineToParentType, style);
  };
  if ((TransformationMask & (1 << trPolarYtoR)) != 0) {
    // Moves the first child one turn further, so the line from b crosses the seam at inner.Right.
    // With inner from 0 to 360, b at (330, 100) and a at (30, 40), shiftedX is 390, t is 0.5 and y
    // is 70: one piece runs to (360, 70), the other starts at (0, 70).
    const float shiftedX = a.X + inner.Width();
    // If both lie at the same place there is no slope to follow; t = 0 keeps the height of b and
    // avoids a division by zero.
    const float t = shiftedX != b.X ? (inner.Right - b.X) / (shiftedX - b.X) : 0;
    const float y = b.Y + t * (a.Y - b.Y);
    draw(b, {inner.Right, y});
    draw({inner.Left, y}, a);
  } else if ((TransformationMask & (1 << trPolarXtoR)) != 0) {
    // The same with the axes exchanged: the seam lies between inner.Bottom and inner.Top. Without
    // either polar transform no closing segment is drawn for a curved line.
    const float shiftedY = a.Y + inner.Height();
    const float t = shiftedY != b.Y ? (inner.Bottom - b.Y) / (shiftedY - b.Y) : 0;
    const float x = b.X + t * (a.X - b.X);
    draw(b, {x, inner.Bottom});
    draw({x, inner.Top}, a);
  }
}

void TTreeLevel::RenderTileLines(TRenderObject& renderer, TBitmap32Base* bitmap, TOverlayLine& overlay,
                                 const TDependencyCallback& callback) {
  if (bitmap == nullptr) return;
  TTreeLevel* deepest = this;
  while (deepest->Down != nullptr) deepest = deepest->Down;
  // The segments are built by the level above the deepest one, so a tree of a single level has no
  // tile line.
  if (deepest->Up == nullptr || deepest->LevelNodesCount <= 0) return;
  // The records may cover fewer nodes than the level has; nodes beyond them take no part.
  const int32_t nodes = std::min<int32_t>(deepest->LevelNodesCount, static_cast<int32_t>(deepest->NRecord.size()));
  // Ends up as the highest record index plus one, the size of the table below. It stays 0 if no
  // node stands for a record.
  int32_t records = 0;
  for (int32_t i = 0; i < nodes; ++i) records = std::max(records, deepest->NRecord[static_cast<uint64_t>(i)].Index + 1);
  // Empty nodes (-1) and the placeholder of an empty chart (-4) stand for no record.
  std::vector<int32_t> nodeOfRecord(static_cast<size_t>(records), -1);
  for (int32_t i = 0; i < nodes; ++i) {
    const int32_t record = deepest->NRecord[static_cast<uint64_t>(i)].Index;
    // If several nodes share a record, the last one represents it.
    if (record >= 0) nodeOfRecord[static_cast<size_t>(record)] = i;
  }
  std::vector<TFloatPoint> points;
  int32_t previous = -1;
  // Runs through the records in ascending order, whatever the order of the tiles. Records without
  // a node are passed over, so if 5 and 7 have tiles and 6 has none, the line goes from 5 to 7.
  for (const int32_t node : nodeOfRecord) {
    if (node < 0) continue;
    if (previous >= 0)
      deepest->Up->RenderTileLineSegment(renderer, 0, previous, node, overlay, overlay.Width, bitmap, points, callback);
    previous = node;
  }
  if (points.empty()) return;
  // The line crosses tiles of many nodes, so its colour comes from the overlay setting alone, and
  // its width is used as set, without the automatic rule of LineWidth.
  const auto colour = static_cast<uint32_t>(ResolvedColor(overlay.LineColor));
  DrawStyledPolyline(renderer, points, colour, overlay.Width, overlay.LineStyle, bitmap);
}

}  // namespace DudizezAzevoz
