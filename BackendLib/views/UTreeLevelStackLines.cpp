// Stacked norm lines: a line chart over the nodes of a level, one line per stack node (or per
// category), optionally stacked, filled between successive lines, drawn as bands, and broken,
// bridged or zeroed where a value is missing; measured for the value axes as well as drawn.

#include "UAssert.h"
#include "gr32/USoftwareRenderer.h"
#include "gr32/UTreeMapDrawing.h"
#include "model/UModelSession.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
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

// Slot count when lines are not split by a division attribute: four slots for the special values
// and one for value index 0. A single unsplit line uses only slot 0.
constexpr int32_t PerNodeLineCount = 5;

// Asked about the node level itself, this selects a single line per stack node; asked about the
// level below, it helps decide the stack direction.
bool IsValueAxisChart(TDivideMethod method) {
  return method == divWaterfall || method == divBar || method == divGanttChart;
}

bool AllFixedMargins(const TTreeLevel& level) {
  return level.ChildrenMarginLeftFixed && level.ChildrenMarginRightFixed && level.ChildrenMarginTopFixed &&
         level.ChildrenMarginDownFixed;
}

// One margin that is not fixed is enough to make a traditional level count here.
bool MovingTraditional(const TTreeLevel& level) {
  return level.DivideMethod == divTraditional && !AllFixedMargins(level);
}

// Node 0 speaks for the whole level; a level without directions gives 0.
int32_t FirstDirection(const TTreeLevel& level) { return level.NDirection.empty() ? 0 : level.NDirection[0].ToInt(); }

// Whether the level decides the stack direction, and the direction it gives.
bool DecidesDirection(const TTreeLevel& level, const TTreeLevel& overlayLevel, int32_t& direction) {
  // The overlay's own level is tested here, not the level being visited, and the direction comes
  // from the parent level.
  if (level.Up != nullptr && level.Down != nullptr && MovingTraditional(overlayLevel)) {
    direction = level.LevelNodesCount == 0 ? 0 : FirstDirection(*level.Up);
    return true;
  }
  // A value axis chart one level down takes its direction from this level, since this level's
  // nodes contain the chart.
  if (level.Down != nullptr && IsValueAxisChart(level.Down->DivideMethod)) {
    direction = level.LevelNodesCount == 0 ? 0 : FirstDirection(level);
    return true;
  }
  // The caller's direction is left as it was, so the search can go on and an undecided search
  // keeps the previous value.
  return false;
}

// Compiles on first use and keeps the result in the overlay, which owns it; the returned pointer
// is only borrowed. With no tree or an empty text the result stays null, and the next call tries
// again.
TKiv* Compiled(const TTreeLevel& level, std::unique_ptr<TKiv>& compiled, const TExpressionString& text) {
  if (compiled == nullptr && level.Tree != nullptr && !text.IsEmpty())
    compiled = level.Tree->CreateExpression(text, false);
  return compiled.get();
}

struct TStackValue {
  // These defaults stand when there is no expression to evaluate, so a missing expression and a
  // failed one share the same state.
  double Value = 1;
  TValueIndex Code = KivCodeError;
};

// A missing expression is 1 with the error state; under elsZero an error is 0.
TStackValue StackValue(TTreeLevel& level, int32_t index, TKiv* expression, const TOverlayNormLine& overlay,
                       const TDependencyCallback& callback) {
  TStackValue result;
  if (expression != nullptr) result.Value = level.EvaluateNodeNumber(index, expression, &callback, &result.Code);
  // Comes after the evaluation so that it covers both a failed expression and an absent one,
  // turning the default 1 into 0. A null is a different code and keeps its number; callers test
  // for it with IsNull.
  if (overlay.EmptyLineStyle == elsZero && result.Code == KivCodeError) result.Value = 0;
  return result;
}

bool IsNull(const TStackValue& value) { return value.Code == KivCodeNull; }

// Without a table or a session the list is empty, so only the node's own selection can then make
// it visible.
std::vector<IValueSelection*> SelectionControlsOf(const TTreeLevel& level) {
  const IModelSession* contextSession = level.Table != nullptr ? level.Table->ModelSession() : nullptr;
  return contextSession != nullptr ? contextSession->SelectionFilterSelections() : std::vector<IValueSelection*>{};
}

// The visibility expression and, for an overlay not always visible, the selection.
bool ShownAt(TTreeLevel& level, int32_t index, TOverlayNormLine& overlay, const TDependencyCallback& callback) {
  // Taken as it stands, not compiled here; null means no restriction. A result of 0 hides the node
  // even when the overlay is set to be always visible, because this test comes first.
  TKiv* visibility = overlay.VisibilityExpressionObj.get();
  if (visibility != nullptr && level.EvaluateNodeNumber(index, visibility, &callback) == 0) return false;
  if (overlay.Visibility == vbAlways || level.SelectedCount(index) > 0) return true;
  return level.IsNodeSelectedByControl(index, SelectionControlsOf(level), &callback);
}

uint32_t NodeLineColor(TTreeLevel& level, int32_t index, TOverlayNormLine& overlay,
                       const TDependencyCallback& callback) {
  // The attribute is looked up once and kept on the overlay, so later nodes skip the search by
  // UID.
  if (overlay.FColorAttribute == nullptr && level.Tree != nullptr && !overlay.ColorAttributeName.UID.empty())
    overlay.FColorAttribute = level.Tree->ResolveAttribute(overlay.ColorAttributeName.UID);
  TKiv* expression = Compiled(level, overlay.ColorExpressionObj, overlay.ColorExpression);
  return static_cast<uint32_t>(level.LineColor(index, overlay.UseAttributeColor, overlay.FColorAttribute,
                                               overlay.LineColor, expression, &overlay, &callback));
}

// Broken is a pending request, not a state of the points: the next point opens a new polyline and
// clears it. Points A, B, a break, then C give {A, B} and {C}, and several breaks in a row leave
// no empty polylines.
void AppendUp(TStackLine& line, TFloatPoint point) {
  if (line.Broken || line.PointsUp.empty()) {
    line.PointsUp.emplace_back();
    line.Broken = false;
  }
  line.PointsUp.back().push_back(point);
}

// Beside the polyline of PointsUp that is being drawn.
void AppendDown(TStackLine& line, TFloatPoint point) {
  // Keeps the lower list as long as the upper one, so that polyline k below belongs to polyline k
  // above. This works only if the upper point of a pair is appended first; otherwise a lower point
  // after a break would land in the previous piece.
  if (line.PointsDown.size() < std::max<size_t>(line.PointsUp.size(), 1))
    line.PointsDown.resize(std::max<size_t>(line.PointsUp.size(), 1));
  line.PointsDown.back().push_back(point);
}

struct TChildRange {
  int32_t First = 0;
  int32_t Count = 0;
};

// Children lie next to each other in the level below: first 12 and count 3 means nodes 12, 13 and
// 14. A missing level or an index outside the arrays gives an empty range, so the callers' loops
// simply do not run.
TChildRange ChildrenOf(const TTreeLevel& level, int32_t index) {
  if (level.Down == nullptr || !Covers(level.NChildCount, index) || !Covers(level.NFirstChild, index)) return {};
  return {level.NFirstChild[static_cast<uint64_t>(index)], level.NChildCount[static_cast<uint64_t>(index)]};
}

// Climbs from the node through its parents to the nearest level that has axis transforms. The
// index is translated at each step, since each level numbers its own nodes.
bool FindNormScale(const TTreeLevel& level, int32_t index, TTreeLevel::TNormScale& scale) {
  for (const TTreeLevel* at = &level; at != nullptr; at = at->Up) {
    if (!at->NAxisTransform.empty()) {
      if (index < 0 || static_cast<size_t>(index) >= at->NAxisTransform.size()) return false;
      const TAxisTransform& entry = at->NAxisTransform[static_cast<size_t>(index)];
      // A default entry means this node has no scale. The search ends here and does not fall back
      // to an ancestor further up.
      if (entry == TAxisTransform{}) return false;
      scale = {entry.Offset, entry.Scale};
      return true;
    }
    if (at->Up == nullptr || !Covers(at->NParent, index)) return false;
    index = at->NParent[static_cast<uint64_t>(index)];
  }
  return false;
}

// The bounds are ordered with min and max first because std::clamp requires low <= high, and a
// margin larger than half the node turns the area inside out.
void ClampInto(std::vector<TStackLine>& lines, TFloatRect area) {
  for (TStackLine& line : lines)
    for (auto* lists : {&line.PointsUp, &line.PointsDown})
      for (std::vector<TFloatPoint>& polyline : *lists)
        for (TFloatPoint& p : polyline) {
          p.X = std::clamp(p.X, std::min(area.Left, area.Right), std::max(area.Left, area.Right));
          p.Y = std::clamp(p.Y, std::min(area.Top, area.Bottom), std::max(area.Top, area.Bottom));
        }
}

}  // namespace

void TTreeLevel::TStackBounds::Take(double value) {
  Min = std::min(Min, value);
  Max = std::max(Max, value);
}

// Anchor 0 is the node's leading edge, 1 the middle of its inner rectangle, and any other value
// its trailing edge. In direction 1 the value runs up the Y axis, otherwise to the right along X:
// with origin 200, factor 2 and value 30 the result is Y = 140 or X = 260. Both coordinates are
// rounded up to whole units.
TFloatPoint TTreeLevel::StackLinePoint(int32_t index, int32_t anchor, double value, int32_t stackDirection,
                                       const TNormScale& scale) const {
  const TFloatRect outer = NodeRect(index);
  const TFloatRect inner = Covers(NInnerRect, index) ? NInnerRect[static_cast<uint64_t>(index)] : outer;
  if (stackDirection == 1) {
    const float x = anchor == 0 ? outer.Left : anchor == 1 ? (inner.Left + inner.Right) / 2 : outer.Right;
    return {std::ceil(x), static_cast<float>(std::ceil(scale.Origin - value * scale.Factor))};
  }
  const float y = anchor == 0 ? outer.Top : anchor == 1 ? (inner.Top + inner.Bottom) / 2 : outer.Bottom;
  return {static_cast<float>(std::ceil(scale.Origin + value * scale.Factor)), std::ceil(y)};
}

// Appends the lower line backwards, so the outline runs forward along the upper line and returns
// along the lower one without crossing itself. The line below must have at least one polyline, as
// front() on an empty list is undefined.
void TTreeLevel::RenderStackFill(const TStackLine& below, std::vector<TFloatPoint>& points) {
  const std::vector<TFloatPoint>& line = below.PointsUp.front();
  points.insert(points.end(), line.rbegin(), line.rend());
}

// Depth is the number of levels between this node and the level that carries the overlay. From 2
// up it only descends, at 1 the children supply the values, and at 0 the node supplies its own.
// The same lines are passed to each sibling, so their points join into one line across the stack
// node, and bounds are handed from call to call to accumulate. The direction must already be
// stored on the overlay.
TTreeLevel::TStackBounds TTreeLevel::RenderStackLinesLevel(TStackBounds bounds, int32_t index, TStackLineMode mode,
                                                           TOverlayNormLine& overlay, std::vector<TStackLine>& lines,
                                                           const TNormScale& scale, bool band, int32_t depth,
                                                           const TDependencyCallback& callback) {
  const bool measuring = mode == slmMeasure;
  const int32_t direction = overlay.FNormStateA;
  TKiv* upExpression = Compiled(*this, overlay.NormExpressionObj, overlay.NormExpression);
  TKiv* downExpression = Compiled(*this, overlay.NormEndExpressionObj, overlay.NormEndExpression);
  const TChildRange children = ChildrenOf(*this, index);

  if (depth >= 2) {
    for (int32_t c = children.First; c < children.First + children.Count; ++c)
      bounds = Down->RenderStackLinesLevel(bounds, c, mode, overlay, lines, scale, band, depth - 1, callback);
    return bounds;
  }
  if (depth <= 0) {
    const TStackValue up = StackValue(*this, index, upExpression, overlay, callback);
    const TStackValue down = StackValue(*this, index, downExpression, overlay, callback);
    bounds.Take(up.Value);
    if (band) bounds.Take(down.Value);
    // Measuring leaves before the visibility test, so a hidden node still counts towards the axis
    // range.
    if (measuring || lines.empty()) return bounds;
    TStackLine& line = lines[0];
    if (!ShownAt(*this, index, overlay, callback) || (IsNull(up) && overlay.EmptyLineStyle == elsNone)) {
      line.Broken = true;
      return bounds;
    }
    line.Color = NodeLineColor(*this, index, overlay, callback);
    // With no children to connect, the node's value becomes a flat segment from one edge of the
    // node to the other.
    AppendUp(line, StackLinePoint(index, 0, up.Value, direction, scale));
    AppendUp(line, StackLinePoint(index, 2, up.Value, direction, scale));
    if (band) {
      AppendDown(line, StackLinePoint(index, 0, down.Value, direction, scale));
      AppendDown(line, StackLinePoint(index, 2, down.Value, direction, scale));
    }
    return bounds;
  }

  TTreeLevel& childLevel = *Down;
  // A single line through all children: each child gives one point at its own centre, in node
  // order.
  if (overlay.FNormFlag) {
    if (lines.empty()) return bounds;
    TStackLine& line = lines[0];
    line.Color = NodeLineColor(*this, index, overlay, callback);
    double sumUp = 0;
    double sumDown = 0;
    for (int32_t c = children.First; c < children.First + children.Count; ++c) {
      if (!measuring && !ShownAt(childLevel, c, overlay, callback)) {
        // A hidden child interrupts the line whatever the empty line style is; bridging applies to
        // null values only.
        line.Broken = true;
        continue;
      }
      // Turns one value into a point. When stacking, the running sum uses absolute values, so 10,
      // -5, 20 is placed at 10, 15, 35. Bounds are taken before the null tests, so a value that
      // draws no point still counts.
      const auto place = [&](TStackValue v, double& sum, bool toDown) {
        if (overlay.StackLines) {
          sum += std::abs(v.Value);
          v.Value = sum;
        }
        bounds.Take(v.Value);
        if (IsNull(v) && overlay.EmptyLineStyle == elsNone) {
          // Only the upper side asks for a break, because the lower polylines follow the split of
          // the upper ones.
          if (!toDown) line.Broken = true;
          return;
        }
        // Skipping the point without breaking the line lets the next one connect straight to the
        // previous one, which bridges the gap.
        if (IsNull(v) && overlay.EmptyLineStyle == elsInterpolate) return;
        const TFloatPoint p = childLevel.StackLinePoint(c, 1, v.Value, direction, scale);
        if (toDown)
          AppendDown(line, p);
        else
          AppendUp(line, p);
      };
      // Upper before lower: AppendDown sizes its list by the upper polylines.
      place(StackValue(childLevel, c, upExpression, overlay, callback), sumUp, false);
      if (band) place(StackValue(childLevel, c, downExpression, overlay, callback), sumDown, true);
    }
    return bounds;
  }

  // One line per category: the slot of category k is k + 4.
  const size_t slotCount = lines.size();
  std::vector<double> up(slotCount, 0);
  std::vector<double> down(slotCount, 0);
  std::vector<char> isNull(slotCount, 0);
  std::vector<char> present(slotCount, 0);
  // Value indexes from -4 to -1 land in slots 0 to 3. With three categories there are 7 slots:
  // index 2 goes to slot 6, while index 3 would need slot 7 and is dropped with -1.
  const auto slotOf = [&](int32_t c) -> int64_t {
    if (!Covers(childLevel.NValueIndex, c)) return -1;
    const int64_t slot = static_cast<int64_t>(childLevel.NValueIndex[static_cast<uint64_t>(c)]) + 4;
    return slot >= 0 && static_cast<size_t>(slot) < slotCount ? slot : -1;
  };
  for (int32_t c = children.First; c < children.First + children.Count; ++c) {
    const int64_t slot = slotOf(c);
    if (slot < 0) continue;
    const auto s = static_cast<size_t>(slot);
    TStackValue v = StackValue(childLevel, c, upExpression, overlay, callback);
    // Assigned, not added: if two children share a slot, the later value stands.
    up[s] = overlay.StackLines ? std::abs(v.Value) : v.Value;
    isNull[s] = IsNull(v) ? 1 : 0;
    present[s] = 1;
    if (band) down[s] = StackValue(childLevel, c, downExpression, overlay, callback).Value;
    if (!overlay.StackLines) bounds.Take(up[s]);
  }
  // The sums need a pass of their own after all values are in, because children can come in any
  // slot order. Values 10, 0, 20 in successive slots become 10, 10, 30, and only the highest total
  // goes into the bounds.
  if (overlay.StackLines && slotCount > 0) {
    for (size_t s = 1; s < slotCount; ++s) up[s] += up[s - 1];
    bounds.Take(*std::max_element(up.begin(), up.end()));
  }
  for (int32_t c = children.First; c < children.First + children.Count; ++c) {
    const int64_t slot = slotOf(c);
    if (slot < 0) continue;
    TStackLine& line = lines[static_cast<size_t>(slot)];
    if (!measuring && !ShownAt(childLevel, c, overlay, callback)) {
      line.Broken = true;
      continue;
    }
    line.Color = NodeLineColor(childLevel, c, overlay, callback);
    if (isNull[static_cast<size_t>(slot)] != 0 && overlay.EmptyLineStyle == elsNone) {
      line.Broken = true;
      continue;
    }
    // The position comes from the parent node, not the child, so all categories of one node line
    // up at its centre; the child supplies only the value, colour and visibility.
    AppendUp(line, StackLinePoint(index, 1, up[static_cast<size_t>(slot)], direction, scale));
    if (band) AppendDown(line, StackLinePoint(index, 1, down[static_cast<size_t>(slot)], direction, scale));
  }
  // The bounds are complete by now; filling in absent categories only affects points.
  if (measuring) return bounds;
  // Every category without a child here, the special values included; stacked, the slot already holds
  // the sum of the slots before it.
  for (size_t s = 0; s < slotCount; ++s) {
    if (present[s] != 0) continue;
    TStackLine& line = lines[s];
    if (overlay.EmptyLineStyle == elsNone) {
      line.Broken = true;
    } else if (overlay.EmptyLineStyle == elsZero) {
      // Stacked, an absent category repeats the total below it, so its area has no height here and
      // its line stays whole for the fill. With elsInterpolate neither branch runs and the line
      // bridges this node.
      AppendUp(line, StackLinePoint(index, 1, overlay.StackLines ? up[s] : 0, direction, scale));
      if (band) AppendDown(line, StackLinePoint(index, 1, 0, direction, scale));
    }
  }
  return bounds;
}

// Climbs at most LevelsUp parents and stops early at the top. The returned depth is the number of
// steps really made, so LevelsUp 3 with a single parent gives depth 1, and the descent later
// starts from the right distance.
TTreeLevel::TStackNode TTreeLevel::StackNodeOf(int32_t index, const TOverlayNormLine& overlay) {
  TTreeLevel* stackLevel = this;
  int32_t stackNode = index;
  int32_t depth = 0;
  while (depth < overlay.LevelsUp && stackLevel->Up != nullptr && Covers(stackLevel->NParent, stackNode) &&
         stackLevel->NParent[static_cast<uint64_t>(stackNode)] >= 0) {
    // The parent index must be read before the level changes, since it is stored in the lower
    // level's array.
    stackNode = stackLevel->NParent[static_cast<uint64_t>(stackNode)];
    stackLevel = stackLevel->Up;
    ++depth;
  }
  return {stackLevel, stackNode, depth};
}

// Called for each node, but the first node under a stack node does the work for all of them; later
// ones return with no values taken. The measuring mode yields only bounds, the collecting mode
// builds everything without drawing. An early return leaves collected untouched.
TTreeLevel::TStackBounds TTreeLevel::RenderStackedNormLine(TRenderObject* renderer, int32_t index,
                                                           TBitmap32Base* bitmap, TOverlayNormLine& overlay,
                                                           TStackLineMode mode, const TDependencyCallback& callback,
                                                           std::vector<TStackLine>* collected) {
  TStackBounds bounds;
  if (index < 0 || index >= LevelNodesCount) return bounds;
  const auto [stackLevel, stackNode, depth] = StackNodeOf(index, overlay);
  bounds.Level = stackLevel;
  bounds.Node = stackNode;

  TLUBitArray& drawn = overlay.FNormBits;
  // One bit per node of the stack level marks what is done; a different size means the bits are
  // stale and starts them afresh. Measuring sets them too, so they must be cleared before a
  // drawing pass over the same level.
  if (drawn.Size() != stackLevel->LevelNodesCount) {
    drawn.SetSize(stackLevel->LevelNodesCount, 0);
    drawn.Fill(false);
  }
  if (stackNode < 0 || stackNode >= drawn.Size() || drawn[stackNode]) return bounds;
  // Set before the scale is looked up, so a stack node without a scale is not tried again for each
  // of its other nodes.
  drawn.SetBit(stackNode, true);

  overlay.FNormFlag = IsValueAxisChart(DivideMethod) || MovingTraditional(*this);
  int32_t direction = overlay.FNormStateA;
  bool decided = false;
  // The nearest level decides, this one first, then those above, and those below only if none has.
  // If none decides, the value already on the overlay stays.
  for (const TTreeLevel* at = this; at != nullptr && !decided; at = at->Up)
    decided = DecidesDirection(*at, *this, direction);
  for (const TTreeLevel* at = Down; at != nullptr && !decided; at = at->Down)
    decided = DecidesDirection(*at, *this, direction);
  overlay.FNormStateA = direction;

  TNormScale scale;
  // Measuring goes on with a default scale: the bounds hold raw values, and points made on the way
  // are not returned.
  if (mode != slmMeasure && !FindNormScale(*this, index, scale)) return bounds;
  size_t lineCount = PerNodeLineCount;
  // The max keeps a negative count from turning into a huge unsigned size. Three distinct values
  // give 7 slots.
  if (DivisionAttribute != nullptr && !overlay.FNormFlag)
    lineCount = static_cast<size_t>(std::max(DivisionAttribute->UniqueValueCount(), 0)) + 4;
  std::vector<TStackLine> lines(lineCount);
  // Stacking wins over a band when both are set.
  const bool band = !overlay.NormEndExpression.IsEmpty() && !overlay.StackLines;

  const TStackBounds measured =
      stackLevel->RenderStackLinesLevel(bounds, stackNode, mode, overlay, lines, scale, band, depth, callback);
  bounds.Min = measured.Min;
  bounds.Max = measured.Max;

  // Clamped into the stack node, less the bar margin across the value direction.
  TFloatRect area = stackLevel->NodeRect(stackNode);
  // Direction 0 runs values along X, so the margin trims top and bottom; otherwise it trims left
  // and right.
  const auto margin = static_cast<float>(overlay.BarMargin);
  if (direction == 0) {
    area.Top += margin;
    area.Bottom -= margin;
  } else {
    area.Left += margin;
    area.Right -= margin;
  }
  ClampInto(lines, area);
  if (mode == slmMeasure) return bounds;

  // Needs both flags: without FillStack the sums are still drawn, but as open lines.
  const bool stacked = overlay.StackLines && overlay.FillStack;
  const bool fill = !overlay.OutlineArea && (band || stacked);
  const TCoordinateTransform identity = TransFormIdentityRecord(index);
  for (size_t j = 0; j < lines.size(); ++j) {
    const TStackLine& line = lines[j];
    for (size_t k = 0; k < line.PointsUp.size(); ++k) {
      const std::vector<TFloatPoint>& polyline = line.PointsUp[k];
      if (polyline.empty()) continue;
      std::vector<TFloatPoint> points;
      // One point makes no segment, so it is widened into a short stroke. With LevelsUp above 0 it
      // grows by 2 units: (50, 80) in direction 1 becomes (50, 80) to (52, 80).
      if (polyline.size() == 1) {
        const TFloatPoint p = polyline.front();
        TFloatPoint q = p;
        TFloatPoint from = p;
        if (overlay.LevelsUp == 0) {
          const TFloatRect node = stackLevel->NodeRect(stackNode);
          if (direction == 1) {
            from.X = node.Left;
            q.X = node.Right;
          } else {
            from.Y = node.Top;
            q.Y = node.Bottom;
          }
        } else if (direction == 1) {
          q.X += 2;
        } else {
          q.Y += 2;
        }
        points = {from, q};
      } else {
        for (size_t i = 0; i + 1 < polyline.size(); ++i)
          AppendCurve(polyline[i], polyline[i + 1], identity, points, overlay.LineToParentType);
      }
      if (stacked) {
        if (j > 0) {
          // The area between two lines needs the whole line below: the one just before, unbroken.
          const TStackLine& below = lines[j - 1];
          LU_ASSERT_REPORT(below.PointsUp.size() == 1, "Polygons[i - 1].PointsUp.size() == 1", __LINE__,
                           "stacklines needs whole line below, use linemethod = zeroifnull");
          RenderStackFill(below, points);
        } else {
          // The lowest line has nothing beneath it and closes on the axis origin instead. The last
          // point comes first to continue the outline: a line from x = 10 to x = 90 with origin
          // 200 adds (90, 200), then (10, 200).
          const TFloatPoint first = polyline.front();
          const TFloatPoint last = polyline.back();
          const auto origin = static_cast<float>(scale.Origin);
          if (direction == 1) {
            points.push_back({last.X, origin});
            points.push_back({first.X, origin});
          } else {
            points.push_back({origin, last.Y});
            points.push_back({origin, first.Y});
          }
        }
      }
      // Closes the band with its lower edge in reverse, matched piece by piece. The size test
      // covers an upper piece that has no lower points.
      if (band && k < line.PointsDown.size())
        points.insert(points.end(), line.PointsDown[k].rbegin(), line.PointsDown[k].rend());
      if (mode == slmCollect) continue;
      if (renderer != nullptr) renderer->DrawPolygon(points, fill, line.Color, overlay.LineToParentWidth, bitmap);
    }
  }
  // Moved out only after the loop, which still reads the lines. The caller receives the clamped
  // points, not the curves or closed outlines.
  if (collected != nullptr) *collected = std::move(lines);
  return bounds;
}

bool TNormLineExtentRenderer::IsNormLine(const TOverlay& overlay) const {
  return dynamic_cast<const TOverlayNormLine*>(&overlay) != nullptr;
}

// Runs the drawing path in measuring mode, so the range and the drawn lines share the same
// stacking rules. The extent belongs to the stack node, which may lie several levels above the
// given one. A node whose stack node is already marked adds no values.
bool TNormLineExtentRenderer::NormLineExtent(TTreeLevel& level, int32_t index, TOverlay& line,
                                             const TDependencyCallback& callback, TTreeLevel::TNodeExtent& extent) {
  auto* normLine = dynamic_cast<TOverlayNormLine*>(&line);
  if (normLine == nullptr) return false;
  const TTreeLevel::TStackBounds bounds =
      level.RenderStackedNormLine(nullptr, index, nullptr, *normLine, TTreeLevel::slmMeasure, callback);
  if (bounds.Empty() || bounds.Level == nullptr) return false;
  extent = {bounds.Level, bounds.Node, static_cast<float>(bounds.Min), static_cast<float>(bounds.Max)};
  return true;
}

void TNormLineExtentRenderer::ClearPointBuffer(TOverlay& line) {
  // Size 0 makes the next call see a size mismatch and rebuild the marks, so each stack node is
  // handled again. Needed between a measuring pass and the drawing that follows.
  if (auto* normLine = dynamic_cast<TOverlayNormLine*>(&line)) normLine->FNormBits.SetSize(0, 0);
}

}  // namespace DudizezAzevoz
