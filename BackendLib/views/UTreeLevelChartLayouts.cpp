/*
 * Lays out the children of one tree node inside that node's inner rectangle as a scatter plot,
 * Gantt chart, waterfall or bar chart. A layout settles a value range, turns it into pixels per
 * unit and writes the children's rectangles to the Down level; the Gantt, waterfall and bar
 * layouts write bars to Down's NInnerRect as well. The resulting scale is kept for the node itself
 * through SetAxisTransform. The node's NInnerRect and child range must be filled before a layout
 * runs. Down's minimum and maximum are computed on first need and reused while
 * DownMinMaxCalculated holds.
 */
#include "UAssert.h"
#include "model/UDependencyCallback.h"
#include "tableitems/UTableItem.h"
#include "views/UTreeLevel.h"
#include "views/UTreeLevelArrays.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace DudizezAzevoz {

namespace {

// The children of one node on the Down level, in index order.
struct TChildren {
  int32_t First = 0;
  int32_t Count = 0;
  int32_t End() const { return First + Count; }
};

// A negative stored count becomes 0, so loops over the range simply do not run. The index itself
// is not checked and must be a node of level.
TChildren ChildrenOf(const TTreeLevel& level, int32_t index) {
  const auto i = static_cast<uint64_t>(index);
  return {level.NFirstChild[i], std::max(level.NChildCount[i], 0)};
}

struct TRangeSettings {
  bool Normalize = false;
  bool UseMin = false;
  bool UseMax = false;
};

// Without view settings all three switches stay off, so the range comes from the data alone.
TRangeSettings RangeSettingsOf(const TTreeLevel& level) {
  if (level.ViewSettings == nullptr) return {};
  return {level.ViewSettings->UserSizeNormalize, level.ViewSettings->UserSizeUseMinExpression,
          level.ViewSettings->UserSizeUseMaxExpression};
}

// A size that is no number (the size of an empty value) counts as none.
double Finite(double value) { return std::isfinite(value) ? value : 0.0; }

// The upper limit is applied last, so with crossed limits it wins: Clamped(5, 10, 3) gives 3.
double Clamped(double value, double low, double high) { return std::min(std::max(value, low), high); }

// The rectangles of a level to write, covering every node of the level.
TFloatRect* WritableRects(TMemoryMappedFileArray<TFloatRect>& rects, const TTreeLevel& level) {
  // The array only grows here and is left alone when it is already long enough. Fetch the pointer
  // again after anything that may resize the array.
  const auto count = static_cast<uint64_t>(std::max(level.LevelNodesCount, 0));
  if (rects.size() < count) rects.SetLength(count);
  return rects.WritableData();
}

// A stored 0 means not fixed, as does an index past the end of the array.
float FixedOr(const TMemoryMappedFileArray<float>& fixed, int32_t index, float otherwise) {
  const auto i = static_cast<uint64_t>(index);
  return i < fixed.size() && fixed[i] != 0 ? fixed[i] : otherwise;
}

// The node's value in its level's division: its record's on the deepest level.
TValueIndex ValueIndexOf(const TTreeLevel& level, int32_t index) {
  // A stored value index wins; the record is asked only when NValueIndex does not reach the node.
  // Callers treat a negative result as a node without a number.
  const auto i = static_cast<uint64_t>(index);
  if (i < level.NValueIndex.size()) return level.NValueIndex[i];
  if (level.IsBottom() && i < level.NRecord.size() && level.NRecord[i].Index >= 0 && level.DivisionAttribute != nullptr)
    return level.DivisionAttribute->ValueIndexOfRecord(level.NRecord[i].Index);
  return UnknownValueIndex;
}

// The value of value index 0 and of the last one.
double FirstValue(const TTableItem& attribute) { return attribute.MinValue(); }

double LastValue(const TTableItem& attribute) { return attribute.MaxValue(); }

// Widens high and lowers low to the values of the children of node index of level that have one.
void WidenToValues(const TTreeLevel& level, int32_t index, double& high, double& low) {
  // Down and its DivisionAttribute are used unchecked, so callers test the attribute for null
  // first.
  const TTreeLevel& down = *level.Down;
  const TChildren children = ChildrenOf(level, index);
  for (int32_t k = children.First; k < children.End(); ++k) {
    const TValueIndex v = ValueIndexOf(down, k);
    if (v < 0) continue;
    const double value = down.DivisionAttribute->NumericValue(v);
    high = std::max(high, value);
    low = std::min(low, value);
  }
}

// The extent arrays may be shorter than the level; a node they do not reach leaves the range as it
// was.
void WidenToExtents(const TTreeLevel& level, int32_t index, double& high, double& low) {
  const auto i = static_cast<uint64_t>(index);
  if (i < level.NMaxExtent.size()) high = std::max<double>(high, level.NMaxExtent[i]);
  if (i < level.NMinExtent.size()) low = std::min<double>(low, level.NMinExtent[i]);
}

// With UserSizeNormalize every parent shares one range, that of all of Down's sizes; false without.
bool TakeSharedRange(TTreeLevel& level, const TDependencyCallback& callback, double& high, double& low) {
  // When this returns false, high and low are untouched and the caller widens them itself. When it
  // returns true they are overwritten, not widened.
  if (!RangeSettingsOf(level).Normalize) return false;
  if (!level.DownMinMaxCalculated) level.ComputeDownMinMax(callback);
  high = level.DownMaxValue;
  low = level.DownMinValue;
  return true;
}

// Widens the range to the running sum of the children's sizes, in child order.
void WidenToRunningTotals(TTreeLevel& down, TChildren children, bool withExtents, double& high, double& low) {
  // Sizes 5, -8 and 4 give the totals 5, -3 and 1, so a range that starts at 0 and 0 becomes -3 to
  // 5. The largest single size would not be enough, because bars are stacked on the total so far.
  double total = 0;
  for (int32_t k = children.First; k < children.End(); ++k) {
    total += Finite(down.UserSize(k));
    high = std::max(high, total);
    low = std::min(low, total);
    if (withExtents) WidenToExtents(down, k, high, low);
  }
}

// A rectangle from a span across the value axis (the child's slot) and a span along it; bars of a
// dirX parent stand side by side with their values upward, those of a dirY parent lie stacked.
TFloatRect AxisRect(TDirection direction, float slotNear, float slotFar, float valueLow, float valueHigh) {
  // valueLow and valueHigh are pixel positions, not values. For dirX, where pixels count
  // downwards, valueLow is therefore the top edge, the end with the larger value.
  if (direction == dirX) return {slotNear, valueLow, slotFar, valueHigh};
  return {valueLow, slotNear, valueHigh, slotFar};
}

// The value axis of a waterfall or bar parent in pixels: Start is the limit where growth begins
// (the bottom for dirX, the left for dirY) and Sign the pixel direction of positive values.
struct TValueAxis {
  // Low and High are pixel limits with Low the smaller, whichever way values grow. Start and End
  // hide that difference: for dirX, Start is High.
  TDirection Direction = dirX;
  float Low = 0;
  float High = 0;
  float Sign = 1;
  float Start() const { return Sign < 0 ? High : Low; }
  float End() const { return Sign < 0 ? Low : High; }
};

// For dirX, an inner rectangle from 0 to 100 with margins of 10 at the top and 5 at the bottom
// gives Low 10, High 95 and Sign -1, so values grow from 95 up to 10.
TValueAxis ValueAxisOf(TDirection direction, const TFloatRect& inner, const TFloatRect& margins) {
  if (direction == dirX) return {dirX, inner.Top + margins.Top, inner.Bottom - margins.Bottom, -1};
  return {dirY, inner.Left + margins.Left, inner.Right - margins.Right, 1};
}

// Places the slots of the children one after another across the value axis (widths for dirX,
// heights for dirY: the fixed size, else an equal share), calling place(child, near, far).
template <class Place>
void PlaceSlots(const TTreeLevel& down, TChildren children, TDirection direction, const TFloatRect& inner,
                Place&& place) {
  const bool alongX = direction == dirX;
  // The share is taken from the whole inner size, before fixed sizes are looked at. The callers
  // have returned already when there are no children, so Count is not 0 here.
  const float share = (alongX ? inner.Width() : inner.Height()) / static_cast<float>(children.Count);
  float position = alongX ? inner.Left : inner.Top;
  for (int32_t k = children.First; k < children.End(); ++k) {
    const float length = FixedOr(alongX ? down.NFixedWidth : down.NFixedHeight, k, share);
    place(k, position, position + length);
    position += length;
  }
}

// Tells which ends of the value axis have a fixed margin, and so where bars are anchored: both
// ends, the start, the end, or neither, which puts zero in the middle.
enum class TBarMode { Full, FromStart, FromEnd, Centred };

TBarMode BarModeOf(const TTreeLevel& down, TDirection direction) {
  const bool startFixed = direction == dirX ? down.ChildrenMarginDownFixed : down.ChildrenMarginLeftFixed;
  const bool endFixed = direction == dirX ? down.ChildrenMarginTopFixed : down.ChildrenMarginRightFixed;
  if (startFixed && endFixed) return TBarMode::Full;
  if (startFixed) return TBarMode::FromStart;
  if (endFixed) return TBarMode::FromEnd;
  return TBarMode::Centred;
}

// Here index is a node of down, so the children looked at are those on the level below it. Without
// such a level the answer is false, and the search stops at the first size that is not 0.
bool HasSizedChild(const TTreeLevel& down, int32_t index) {
  if (down.Down == nullptr) return false;
  TTreeLevel& below = *down.Down;
  const TChildren children = ChildrenOf(down, index);
  for (int32_t k = children.First; k < children.End(); ++k)
    if (below.AbsRenderSize(k) != 0) return true;
  return false;
}

// A bar parent without children has no child to take margins from and uses those of node 0 of
// Down, but only when this holds.
bool AllMarginsAbsolute(const TTreeLevel& level) {
  return level.ChildrenMarginLeftSizeType == stAbsolute && level.ChildrenMarginTopSizeType == stAbsolute &&
         level.ChildrenMarginRightSizeType == stAbsolute && level.ChildrenMarginBottomSizeType == stAbsolute;
}

}  // namespace

// Handles both axes of a scatter plot. A level whose own DivideMethod is divScatterplot takes the
// range its parent node stored; otherwise the range comes from the values of the node's children.
void TTreeLevel::DivideScatter(int32_t index, const TDependencyCallback& callback) {
  TTreeLevel& down = *Down;
  TTableItem* attribute = down.DivisionAttribute;
  if (attribute == nullptr || (DivideMethod == divScatterplot && DivisionAttribute == nullptr)) {
    WritableRects(down.NRect, down);
    DivideNone(index);
    return;
  }
  const TRangeSettings settings = RangeSettingsOf(*this);
  const auto i = static_cast<uint64_t>(index);
  const TChildren children = ChildrenOf(*this, index);
  double high = 0;
  double low = 0;
  if (DivideMethod == divScatterplot) {
    // The range is read from the parent's entry, so siblings share one axis. The parent has to be
    // laid out first, because its own DivideScatter call fills that entry.
    const int32_t parent = Up != nullptr && i < NParent.size() ? NParent[i] : -1;
    LU_ASSERT_REPORT(parent >= 0 && static_cast<uint64_t>(parent) < Up->DownMaxdivisionSize.size() &&
                         static_cast<uint64_t>(parent) < Up->DownMindivisionSize.size(),
                     "NParent[Ni] < Up->DownMaxdivisionSize.size()", __LINE__, "");
    high = Up->DownMaxdivisionSize[static_cast<uint64_t>(parent)];
    low = Up->DownMindivisionSize[static_cast<uint64_t>(parent)];
  } else {
    // The range starts inside out so that the first value sets both ends. With attribute values
    // from 10 to 50 and children at 20 and 30, high goes 10, 20, 30 and low goes 50, 20, 20.
    high = FirstValue(*attribute);
    low = LastValue(*attribute);
    WidenToValues(*this, index, high, low);
    AdjustMin(index, low, callback);
    AdjustMax(index, high, callback);
  }

  // Prepares the range for the next level: g is the high end and f the low end over the values of
  // all grandchildren. It is stored per node of this level, where the children find it through
  // NParent.
  if (down.Down != nullptr && down.Down->DivideMethod == divScatterplot) {
    TTreeLevel& below = *down.Down;
    double g = 1;
    double f = 0;
    if (below.DivisionAttribute != nullptr) {
      g = FirstValue(*below.DivisionAttribute);
      f = LastValue(*below.DivisionAttribute);
      for (int32_t k = children.First; k < children.End(); ++k) WidenToValues(down, k, g, f);
    }
    // The expressions are evaluated on the first child and replace the range found from the data.
    // With no children, First names no child of this node, so they are skipped.
    if (children.Count > 0) {
      if (settings.UseMin) f = down.EvaluateNodeNumber(children.First, below.UserSizeMinExpressionObj.get(), &callback);
      if (settings.UseMax) g = down.EvaluateNodeNumber(children.First, below.UserSizeMaxExpressionObj.get(), &callback);
    }
    const auto count = static_cast<uint64_t>(LevelNodesCount);
    if (DownMaxdivisionSize.size() != count) DownMaxdivisionSize.SetLength(count);
    if (DownMindivisionSize.size() != count) DownMindivisionSize.SetLength(count);
    DownMaxdivisionSize.WritableData()[i] = static_cast<float>(g);
    DownMindivisionSize.WritableData()[i] = static_cast<float>(f);
  }

  // A range without width would divide by zero below. With attribute values from 0 to 200 and a
  // single child at 50, the spread is 10 and the range becomes 40 to 60, which centres the mark.
  // An attribute with a single value uses a spread of 1.
  if (high - low == 0) {
    double spread = (LastValue(*attribute) - FirstValue(*attribute)) / 20;
    if (spread == 0) spread = 1;
    high += spread;
    low -= spread;
  }
  const double span = high - low;
  const TFloatRect inner = NInnerRect[i];
  TFloatRect* rects = WritableRects(down.NRect, down);
  const bool alongX = NDirection[i] == dirX;
  const double extent = alongX ? inner.Width() : inner.Height();
  // The transform holds the pixel of value 0 and the pixels per unit. With Left 100, extent 200
  // and a range of 10 to 50, zero lies at 50 and the scale is 5, so value 30 lands at 200, the
  // same place the loop below computes.
  if (alongX)
    SetAxisTransform(index, inner.Left - low / span * extent, extent / span);
  else
    SetAxisTransform(index, high / span * extent + inner.Top, extent / span);
  for (int32_t k = children.First; k < children.End(); ++k) {
    const TValueIndex v = ValueIndexOf(down, k);
    TFloatRect& rect = rects[k];
    // Children without a value get a strip two pixels thick at the low end of the axis.
    if (v < 0) {
      rect = alongX ? TFloatRect{inner.Left, inner.Top, inner.Left + 2, inner.Bottom}
                    : TFloatRect{inner.Left, inner.Bottom - 2, inner.Right, inner.Bottom};
      continue;
    }
    // Clamping keeps values outside the range, which adjusted limits can cause, on the border of
    // the inner rectangle.
    const double share = (Clamped(attribute->NumericValue(v), low, high) - low) / span * extent;
    if (alongX) {
      const auto x = static_cast<float>(share + inner.Left);
      rect = {x - 1, inner.Top, x + 1, inner.Bottom};
    } else {
      const auto y = static_cast<float>(inner.Bottom - share);
      rect = {inner.Left, y - 1, inner.Right, y + 1};
    }
  }
}

// Places each child by its division value as the start and its size as the duration, both on one
// horizontal scale. All bars take the full inner height.
void TTreeLevel::DivideGantt(int32_t index, const TDependencyCallback& callback) {
  const TChildren children = ChildrenOf(*this, index);
  if (children.Count == 0) return;
  TTreeLevel& down = *Down;
  if (!DownMinMaxCalculated) ComputeDownMinMax(callback);
  const TRangeSettings settings = RangeSettingsOf(*this);
  // The level-wide limits give the parents a common time range. The expressions are evaluated per
  // node and can replace either end.
  double high = DownMaxEnd;
  double low = DownMinStart;
  if (settings.UseMax) high = EvaluateNodeNumber(index, down.UserSizeMaxExpressionObj.get(), &callback);
  if (settings.UseMin) low = EvaluateNodeNumber(index, down.UserSizeMinExpressionObj.get(), &callback);
  TTableItem* attribute = down.DivisionAttribute;
  // An empty range gives no scale, and without an attribute there are no start values.
  if (attribute == nullptr || high == low) {
    // The layout of a Gantt level never sets its nodes' bars; they take the whole slot.
    WritableRects(down.NRect, down);
    DivideNone(index);
    TFloatRect* bars = WritableRects(down.NInnerRect, down);
    for (int32_t k = children.First; k < children.End(); ++k) bars[k] = down.NRect[static_cast<uint64_t>(k)];
    return;
  }
  const TFloatRect inner = NInnerRect[static_cast<uint64_t>(index)];
  TFloatRect* rects = WritableRects(down.NRect, down);
  TFloatRect* bars = WritableRects(down.NInnerRect, down);
  // Provisional: the first child's rectangle is set before its margins are asked for, and the loop
  // below overwrites it. Keep this order.
  rects[children.First] = inner;
  const TFloatRect margins = down.ChildrenMargins(children.First);
  // With an inner rectangle from 100 to 500, margins of 20 and a range of 40 units, the scale is
  // (480 - 120) / 40 = 9 pixels per unit. A reversed range, which the expressions can produce,
  // falls back to 1.
  const double scale =
      high - low > 0 ? (inner.Right - margins.Right - (margins.Left + inner.Left)) / (high - low) : 1.0;
  SetAxisTransform(index, inner.Left - scale * low, scale);
  for (int32_t k = children.First; k < children.End(); ++k) {
    const TValueIndex v = ValueIndexOf(down, k);
    TFloatRect& bar = bars[k];
    if (v < 0) {
      // A child without a start value gets a bar of no height on the bottom edge.
      bar = {inner.Left, inner.Bottom, inner.Right, inner.Bottom};
    } else {
      const double start = attribute->NumericValue(v) - low;
      const double duration = Finite(down.UserSize(k));
      bar = {static_cast<float>(start * scale + inner.Left), inner.Top,
             static_cast<float>((start + duration) * scale + inner.Left), inner.Bottom};
      // Keeps a bar at least one pixel wide, also when its duration is 0 or negative.
      bar.Right = std::max(bar.Right, bar.Left + 1);
    }
    rects[k] = bar;
  }
}

// Draws each child as a step from the running total before it to the total after it, so the range
// must cover the totals and not just the single sizes.
void TTreeLevel::DivideWaterfall(int32_t index, const TDependencyCallback& callback) {
  const TChildren children = ChildrenOf(*this, index);
  if (children.Count == 0) {
    SetAxisTransform(index, 0, 0);
    return;
  }
  TTreeLevel& down = *Down;
  double high = 0;
  double low = 0;
  if (!TakeSharedRange(*this, callback, high, low)) WidenToRunningTotals(down, children, true, high, low);
  // The adjustments are made on Down with the first child, which is why the case without children
  // has returned above.
  down.AdjustMin(children.First, low, callback);
  down.AdjustMax(children.First, high, callback);

  const auto i = static_cast<uint64_t>(index);
  const TFloatRect inner = NInnerRect[i];
  TFloatRect* rects = WritableRects(down.NRect, down);
  TFloatRect* bars = WritableRects(down.NInnerRect, down);
  rects[children.First] = inner;
  const TDirection direction = NDirection[i];
  const TValueAxis axis = ValueAxisOf(direction, inner, down.ChildrenMargins(children.First));
  // The axis spans |lo| + hi units with the zero line |lo| units from its start; a range whose ends
  // cancel out (hi = -|lo|) has no unit either.
  const double units = std::abs(low) + high;
  // For a range of -20 to 80 on an axis of 200 pixels, units is 100 and unit is 2, so the zero
  // line lies 40 pixels from the start.
  const double unit = high - low != 0 && units != 0 ? (axis.High - axis.Low) / units : 0.0;
  const double zero = axis.Start() + axis.Sign * std::abs(low) * unit;
  double total = 0;
  auto previous = static_cast<float>(zero);
  // The callback relies on slots arriving in child order, since total and previous carry over. For
  // dirX with zero at 160 and unit 2, sizes 30 and -10 end at 100 and 120, giving bars 100 to 160
  // and 100 to 120. The min and max keep falling steps the right way round.
  PlaceSlots(down, children, direction, inner, [&](int32_t k, float slotNear, float slotFar) {
    rects[k] = AxisRect(direction, slotNear, slotFar, direction == dirX ? inner.Top : inner.Left,
                        direction == dirX ? inner.Bottom : inner.Right);
    total += Finite(down.UserSize(k));
    const auto end = static_cast<float>(zero + axis.Sign * total * unit);
    bars[k] = AxisRect(direction, slotNear, slotFar, std::min(end, previous), std::max(end, previous));
    previous = end;
  });
  SetAxisTransform(index, zero, unit);
}

// Draws each child's size from a common zero line. Which margins are fixed decides where that line
// lies and which way bars grow.
void TTreeLevel::DivideBar(int32_t index, const TDependencyCallback& callback) {
  TTreeLevel& down = *Down;
  const TChildren children = ChildrenOf(*this, index);
  double high = 0;
  double low = 0;
  if (!TakeSharedRange(*this, callback, high, low)) {
    for (int32_t k = children.First; k < children.End(); ++k) {
      const double size = Finite(down.UserSize(k));
      // Both ends start at 0, so a range found here always includes zero, even when all sizes have
      // the same sign.
      high = std::max(high, size);
      low = std::min(low, size);
      WidenToExtents(down, k, high, low);
    }
  }
  const auto i = static_cast<uint64_t>(index);
  const TFloatRect inner = NInnerRect[i];
  TFloatRect margins;
  if (children.Count > 0) {
    down.AdjustMin(children.First, low, callback);
    down.AdjustMax(children.First, high, callback);
    WritableRects(down.NRect, down)[children.First] = inner;
    margins = down.ChildrenMargins(children.First);
  } else {
    // Without children only the axis transform is still worth setting, and it needs margins from
    // node 0, so an empty Down level or relative margins end the call with the transform
    // untouched.
    if (down.LevelNodesCount == 0 || !AllMarginsAbsolute(down)) return;
    WritableRects(down.NRect, down);
    margins = down.ChildrenMargins(0);
  }

  const TDirection direction = NDirection[i];
  const TValueAxis axis = ValueAxisOf(direction, inner, margins);
  const TBarMode mode = BarModeOf(down, direction);
  const double available = axis.High - axis.Low;
  // On a dirY axis from 0 to 300 with a range of -50 to 100, unit is 2. FromStart puts zero at
  // 100, so size 100 ends at 300; FromEnd puts it at 200 and size 100 ends at 0. Centred halves
  // unit to 1 with zero at 150, so size 100 spans 50 to 250.
  double unit = high != low ? available / (high - low) : 0.0;
  double zero = axis.Start();
  if (mode == TBarMode::FromStart) zero = axis.Start() - axis.Sign * low * unit;
  if (mode == TBarMode::FromEnd) zero = axis.End() + axis.Sign * low * unit;
  if (mode == TBarMode::Centred) {
    unit /= 2;
    zero = (axis.Low + axis.High) / 2.0;
  }
  // Full bars do not depend on sizes, so the whole axis length is stored as the scale instead of
  // pixels per unit.
  SetAxisTransform(index, zero, mode == TBarMode::Full && available != 0 ? available : unit);
  if (children.Count == 0) return;

  const double clampLow = direction == dirX ? inner.Top : inner.Left;
  const double clampHigh = direction == dirX ? inner.Bottom : inner.Right;
  TFloatRect* rects = WritableRects(down.NRect, down);
  TFloatRect* bars = WritableRects(down.NInnerRect, down);
  PlaceSlots(down, children, direction, inner, [&](int32_t k, float slotNear, float slotFar) {
    rects[k] = AxisRect(direction, slotNear, slotFar, static_cast<float>(clampLow), static_cast<float>(clampHigh));
    double first = axis.Start();
    double second = axis.Start();
    if (mode == TBarMode::Full) {
      // In Full mode a child with nothing sized below it keeps first and second at the start,
      // which leaves a bar of no length there.
      if (HasSizedChild(down, k)) {
        first = axis.Low;
        second = axis.High;
      }
    } else {
      const double size = Finite(down.UserSize(k));
      const double fromStart = Clamped(zero + axis.Sign * size * unit, clampLow, clampHigh);
      const double fromEnd = Clamped(zero - axis.Sign * size * unit, clampLow, clampHigh);
      if (mode == TBarMode::FromStart || size == 0) {
        first = second = fromStart;
      } else if (mode == TBarMode::FromEnd) {
        first = second = fromEnd;
      } else {
        // A centred bar reaches equally far to both sides of zero, so the sign of the size does
        // not change it.
        first = std::min(fromStart, fromEnd);
        second = std::max(fromStart, fromEnd);
      }
    }
    // The bar is stretched to include the zero line and then cut to the axis inside the margins.
    // The earlier clamp used the wider inner rectangle, so the two limits can still cross when the
    // bar lies wholly in a margin.
    auto valueLow = static_cast<float>(std::max<double>(axis.Low, std::min(zero, first)));
    float valueHigh = static_cast<float>(std::min<double>(axis.High, std::max(zero, second)));
    if (valueLow > valueHigh) {
      // The bar collapses onto the end where it grows from.
      const bool collapseToLow = (mode == TBarMode::FromStart) == (axis.Sign < 0);
      // FromStart with dirX and FromEnd with dirY grow from the High side, so valueLow moves onto
      // valueHigh; the two other pairings move valueHigh. Full and Centred bars are left as they
      // are.
      if (mode == TBarMode::FromStart || mode == TBarMode::FromEnd) {
        if (collapseToLow)
          valueLow = valueHigh;
        else
          valueHigh = valueLow;
      }
    }
    // A child's own margins narrow its bar only across the value axis. Along it, the first child's
    // margins have already set the limits for all of them.
    const TFloatRect own = down.ChildrenMargins(k);
    const float nearMargin = direction == dirX ? own.Left : own.Top;
    const float farMargin = direction == dirX ? own.Right : own.Bottom;
    bars[k] = AxisRect(direction, slotNear + nearMargin, slotFar - farMargin, valueLow, valueHigh);
  });
}

}  // namespace DudizezAzevoz
