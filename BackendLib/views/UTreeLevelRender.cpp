/*
 * Paints one node of a tree level and, through recursion into the level below, its whole subtree.
 * Render first lays down the node's margin background, then takes one of three ways: background
 * for a node with nothing to show, a single fill where drawing stops at this level, or the
 * children. Children go to LevelBitmap; if the level has a temporary bitmap as well, the result is
 * warped into the caller's bitmap afterwards. The renderer's viewport is shared by the whole
 * recursion, so it is changed and put back around the children.
 */
#include "views/UTreeLevel.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"
#include "lu/on_leave.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace DudizezAzevoz {

namespace {

// The nearest integer, halves away from zero, held within the range of a bitmap side's arithmetic.
int32_t Nearest(double value) {
  // The negated comparison also catches NaN, which fails both sign tests and gives 0; infinities
  // and huge values become plus or minus 1e9, so lround gets nothing that int32_t cannot hold.
  if (!(std::fabs(value) < 1e9)) return value > 0 ? 1'000'000'000 : (value < 0 ? -1'000'000'000 : 0);
  return static_cast<int32_t>(std::lround(value));
}

// The side a level bitmap grows to when asked for needed pixels: half again, capped.
int32_t GrownSide(double needed) { return std::min(Nearest(1.5 * needed) + 1, MaxLevelBitmapSide); }

TColor ColorAt(const TTreeLevel& level, int32_t index) {
  return Covers(level.NColor, index) ? level.NColor[static_cast<uint64_t>(index)] : TColor(-1);
}

// Reads a per-node array that may not cover the index, so each caller picks the fallback that
// suits its test.
template <class T>
T At(const TMemoryMappedFileArray<T>& array, int32_t index, T fallback) {
  return Covers(array, index) ? array[static_cast<uint64_t>(index)] : fallback;
}

bool IsVisible(const TLUBitArray& bits, int32_t index) {
  // The bit array can start below zero: with a NegativeSize of 1, index -1 is bit 0. An index
  // outside the array counts as hidden.
  const int64_t bit = int64_t{index} + bits.NegativeSize();
  return bit >= 0 && bit < bits.Size() && bits[index];
}

bool Equal(const TFloatRect& a, const TFloatRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

void Fill(TRenderObject& renderer, const TFloatRect& rect, TColor colour, float scaleX, float scaleY,
          TBitmap32Base* bitmap) {
  const auto c = static_cast<uint32_t>(colour);
  renderer.FillScaledRect(rect, c, c, false, scaleX, scaleY, bitmap);
}

// Asked of the node's own level, whereas ChildrenFillOuter is asked of the level below; the
// scatterplot is in that list and not here.
bool FillsWholeOuter(TDivideMethod method) {
  return method == divMatrixSingleVar || method == divWaterfall || method == divBar || method == divGanttChart;
}

bool ChildrenFillOuter(TDivideMethod method) {
  return method == divMatrixSingleVar || method == divScatterplot || method == divGanttChart;
}

bool HasRemainingStrip(TDivideMethod method) {
  return method == divTraditional || method == divMatrixSingleVar || method == divWaterfall || method == divBar ||
         method == divGanttChart;
}

}  // namespace

// The top and bottom bands span the full width. The side bands start below the top one but run to
// the outer bottom, so they overlap the bottom band in its two corners.
void TTreeLevel::DrawMarginBands(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, float scaleX,
                                 float scaleY, TColor background, const TDependencyCallback& /*callback*/) {
  const TFloatRect o = NodeRect(index);
  const TFloatRect i = At(NInnerRect, index, o);
  Fill(renderer, {o.Left, o.Top, o.Right, i.Top}, background, scaleX, scaleY, bitmap);
  Fill(renderer, {o.Left, i.Top, i.Left, o.Bottom}, background, scaleX, scaleY, bitmap);
  Fill(renderer, {i.Right, i.Top, o.Right, o.Bottom}, background, scaleX, scaleY, bitmap);
  Fill(renderer, {o.Left, i.Bottom, o.Right, o.Bottom}, background, scaleX, scaleY, bitmap);
}

// Has to agree with Render: true just when Render would do nothing for a visible node but the one
// fill in its colour. A new drawing step for tiles there must be excluded here, or the parent's
// loop will skip it.
bool TTreeLevel::FillsOnlyOwnColour(TRenderMode mode) const {
  return Down == nullptr && NextLevel == nullptr &&
         !(mode.Contains(rmMargins) && DivideMethod != divScatterplot && FillsWholeOuter(DivideMethod));
}

void TTreeLevel::Render(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TRenderMode mode,
                        const TDependencyCallback& callback) {
  if (!IsVisible(VisibleNodes, index)) return;
  const bool margins = mode.Contains(rmMargins);
  const TColor colour = ColorAt(*this, index);
  const float sx = LevelScaleX;
  const float sy = LevelScaleY;
  // Margin fills lie in the coordinates of the level above, so they take its scale, or 1 at the
  // top level.
  const float psx = Up != nullptr ? Up->LevelScaleX : 1.0f;
  const float psy = Up != nullptr ? Up->LevelScaleY : 1.0f;
  const TFloatRect outer = NodeRect(index);
  const TFloatRect inner = Down != nullptr ? At(NInnerRect, index, TFloatRect{}) : TFloatRect{};
  // Resolved only where a fill needs it: most tiles of the nodes pass do not.
  std::optional<TColor> resolvedBackground;
  const auto background = [&] {
    if (!resolvedBackground) resolvedBackground = NodeBackgroundColor(index, &callback);
    return *resolvedBackground;
  };
  const int32_t childCount = Down != nullptr ? At(NChildCount, index, 0) : 0;
  const int32_t firstChild = At(NFirstChild, index, 0);

  if (margins && DivideMethod != divScatterplot) {
    if (FillsWholeOuter(DivideMethod)) {
      Fill(renderer, outer, background(), psx, psy, bitmap);
    } else if (Down == nullptr) {
      // A tile has no margins of its own.
    } else if (ChildrenFillOuter(Down->DivideMethod) || inner.Width() * inner.Height() > ChildrenArea(index)) {
      Fill(renderer, outer, background(), psx, psy, bitmap);
    } else if (!Equal(inner, outer)) {
      DrawMarginBands(renderer, index, bitmap, psx, psy, background(), callback);
    }
  }

  // The strip that the last child leaves in the node's inner rectangle, in the child level's
  // background; it lies in the children's coordinates, so it goes where they are drawn.
  const auto drawRemainingStrip = [&] {
    if (!margins || Down == nullptr || childCount <= 0 || !HasRemainingStrip(Down->DivideMethod)) return;
    const TFloatRect last = Down->NodeRect(firstChild + childCount - 1);
    const TDirection direction = At(NDirection, index, TDirection(dirY));
    // The matrix reads the direction the other way round from the remaining methods. If the strip
    // lies along x, the last child ends at 70 and the inner rectangle at 100, it spans 70 to 100
    // at that child's height.
    const bool alongX = Down->DivideMethod == divMatrixSingleVar ? direction == dirY : direction == dirX;
    const TFloatRect strip = alongX ? TFloatRect{last.Right, last.Top, inner.Right, last.Bottom}
                                    : TFloatRect{last.Left, last.Bottom, last.Right, inner.Bottom};
    if (strip.Width() * strip.Height() > 0)
      Fill(renderer, strip, Down->NodeBackgroundColor(firstChild, &callback), sx, sy, LevelBitmap);
  };

  const bool allMarginsFixed =
      ChildrenMarginLeftFixed && ChildrenMarginRightFixed && ChildrenMarginTopFixed && ChildrenMarginDownFixed;
  // The fallback of 1.0 keeps a node without a stored render size from counting as empty.
  if (Down != nullptr && ((At(NChildrenRenderSize, index, 1.0) == 0 && !allMarginsFixed) || childCount == 0 ||
                          ChildrenHidden)) {
    if (margins) Fill(renderer, outer, background(), psx, psy, bitmap);
    // This path returns before WarpBitmap, so with a temporary bitmap a strip put into LevelBitmap
    // would not be carried over to the target.
    if (TmpLevelBitmap == nullptr) drawRemainingStrip();
    return;
  }
  if (NextLevel == nullptr) {
    // A node that has a level below but no leaves shows the background instead of its own colour.
    const bool empty = Down != nullptr && At(NLeafCount, index, 0) == 0;
    Fill(renderer, outer, empty ? background() : colour, sx, sy, bitmap);
    if (TmpLevelBitmap == nullptr) drawRemainingStrip();
    return;
  }
  if (Down == nullptr) return;

  const bool ownBitmap = TmpLevelBitmap != nullptr && LevelBitmap != nullptr;
  const int32_t savedLeft = renderer.Left;
  const int32_t savedRight = renderer.Right;
  const int32_t savedTop = renderer.Top;
  const int32_t savedBottom = renderer.Bottom;
  if (ownBitmap) {
    const double w = double{inner.Width()} * sx;
    // The bitmap grows and is not shrunk here, so later nodes can reuse it. An inner width of 200
    // at scale 2 needs 400 pixels and asks for 601, subject to the cap.
    if (w > LevelBitmap->Width) LevelBitmap->SetSize(GrownSide(w), LevelBitmap->Height);
    const double h = double{inner.Height()} * sy;
    if (h > LevelBitmap->Height) LevelBitmap->SetSize(LevelBitmap->Width, GrownSide(h));
    renderer.Left = Nearest(inner.Left);
    renderer.Right = Nearest(inner.Right);
    renderer.Top = Nearest(inner.Top);
    renderer.Bottom = Nearest(inner.Bottom);
  }
  {
    // The viewport is the renderer's shared state: it is put back also when a child's drawing throws.
    const auto restore = lu::on_leave([&] {
      if (!ownBitmap) return;
      renderer.Left = savedLeft;
      renderer.Right = savedRight;
      renderer.Top = savedTop;
      renderer.Bottom = savedBottom;
    });
    bool uniform = false;
    const int32_t leaves = At(NLeafCount, index, 0);
    // With the leaf level directly below, the node's leaves are the consecutive entries from
    // firstChild. If all share one colour, a single fill of the inner rectangle replaces them; the
    // first differing colour ends the scan and they are drawn one by one.
    if (Down->Down == nullptr && leaves > 0 && TransformationMethod == trIdentity && !HideChildren) {
      const TColor first = ColorAt(*Down, firstChild);
      uniform = true;
      for (int32_t k = firstChild; k < firstChild + leaves && uniform; ++k) uniform = ColorAt(*Down, k) == first;
      if (uniform) Fill(renderer, inner, first, sx, sy, LevelBitmap);
    }
    if (!uniform) {
      // Under divNone just the last child is drawn: with firstChild 10 and five children the loop
      // starts at 14. A childCount of zero has already returned above.
      const int32_t from = Down->DivideMethod == divNone ? firstChild + childCount - 1 : firstChild;
      if (Down->FillsOnlyOwnColour(mode)) {
        // Each tile's own drawing is one fill in its colour: the fills without a call per tile.
        const TTreeLevel& tiles = *Down;
        for (int32_t child = from; child < firstChild + childCount; ++child)
          if (IsVisible(tiles.VisibleNodes, child))
            Fill(renderer, tiles.NodeRect(child), ColorAt(tiles, child), tiles.LevelScaleX, tiles.LevelScaleY,
                 LevelBitmap);
      } else {
        for (int32_t child = from; child < firstChild + childCount; ++child)
          Down->Render(renderer, child, LevelBitmap, mode, callback);
      }
    }
    // The strip has to be in LevelBitmap before the warp reads it, and it is drawn while the
    // viewport still covers the inner rectangle.
    if (ownBitmap) drawRemainingStrip();
  }
  if (ownBitmap) {
    const auto [factorX, factorY] = GetPolarScale();
    const auto fx = static_cast<float>(factorX);
    const auto fy = static_cast<float>(factorY);
    // The background goes down first, so that it shows wherever the warped picture does not cover
    // the outer rectangle. Dividing by the polar factors takes them out of the level's scale: 3
    // with a factor of 1.5 gives 2.
    Fill(renderer, outer, background(), sx / fx, sy / fy, bitmap);
    WarpBitmap(renderer, index, LevelBitmap, bitmap, inner, InverseTransformMapping(renderer), fx, fy, sx, sy);
  } else {
    drawRemainingStrip();
  }
}

}  // namespace DudizezAzevoz
