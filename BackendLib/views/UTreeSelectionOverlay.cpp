/*
 * Marks the selected nodes of a tree chart by painting translucent veils over the rest and drawing
 * overlays on the selection. RenderSelectionOverlay walks down from its level to the one that
 * shows the selection, veiling margins on the way. If that level has no overlays of its own for
 * selected nodes, it builds them: norm lines through TSelectionNormLineMaker and an outline
 * rectangle. Veils are painted straight into the bitmap, while added overlays join the level and
 * wait for the closing RenderOverlays call, so the veils end up beneath them.
 */
#include "views/UTreeSelectionOverlay.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"
#include "lu/assert_cast.h"
#include "model/UDependencyCallback.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "model/UValueSelection.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlay.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// Replaces the top byte only: 0xFF0000FF with alpha 50 gives 0x320000FF. Alpha has to lie in 0 to
// 255.
uint32_t WithAlpha(uint32_t colour, uint32_t alpha) { return (colour & 0x00FFFFFFu) | (alpha << 24); }

bool IsVisible(const TTreeLevel& level, int32_t index) {
  // Levels whose visibility was never computed show every node.
  if (index < 0 || index >= level.VisibleNodes.Size()) return true;
  return level.VisibleNodes[index];
}

bool HasInner(const TTreeLevel& level, int32_t index) {
  return index >= 0 && static_cast<uint64_t>(index) < level.NInnerRect.size();
}

// Falls back to the outer rectangle; Outside then finds no margin to fill, and a fill of the inner
// part covers the whole node.
TFloatRect InnerOf(const TTreeLevel& level, int32_t index) {
  return HasInner(level, index) ? level.NInnerRect[static_cast<uint64_t>(index)] : level.NodeRect(index);
}

std::vector<IValueSelection*> SelectionControls(const TTreeLevel& level) {
  const IModelSession* contextSession = level.Table != nullptr ? level.Table->ModelSession() : nullptr;
  return contextSession != nullptr ? contextSession->SelectionFilterSelections() : std::vector<IValueSelection*>{};
}

TLUColor DirectColour(uint32_t colour) { return TLUColor{TUID(), "", colour, cmCustom}; }

// Fills the part of rect inside the node's outer rectangle, moved into the tile and rounded up to whole
// pixels; an empty part fills nothing.
class TNodePartFill {
 public:
  TNodePartFill(const TRenderObject& renderer, TBitmap32Base* bitmap) : FRenderer(renderer), FBitmap(bitmap) {}

  void operator()(const TTreeLevel& level, int32_t index, const TFloatRect& rect, uint32_t colour) const {
    if (FBitmap == nullptr) return;
    const TFloatRect outer = level.NodeRect(index);
    const float left = std::max(rect.Left, outer.Left), right = std::min(rect.Right, outer.Right);
    const float top = std::max(rect.Top, outer.Top), bottom = std::min(rect.Bottom, outer.Bottom);
    if (!(right > left) || !(bottom > top)) return;
    // Both edges round up, so parts that share an edge neither overlap nor leave a gap: 10.2 to
    // 20.5 becomes 11 to 21, and 20.5 to 30 becomes 21 to 30.
    const auto pixel = [](float v, int32_t origin) { return static_cast<int32_t>(std::ceil(v)) - origin; };
    FBitmap->FillRect(pixel(left, FRenderer.Left), pixel(top, FRenderer.Top), pixel(right, FRenderer.Left),
                      pixel(bottom, FRenderer.Top), colour);
  }

  // The parts of the node's outer rectangle outside keep: the bands above and below across the whole
  // width, then those left and right between them.
  void Outside(const TTreeLevel& level, int32_t index, const TFloatRect& keep, uint32_t colour) const {
    const TFloatRect outer = level.NodeRect(index);
    // Bottom is clamped to lie at or below top, so the upper and lower bands cannot overlap. For a
    // node from 0 to 50 and a keep from 5 to 45 they are 0 to 5 and 45 to 50; a keep wholly above
    // the node gives 0 for both, and the lower band covers the node.
    const float top = std::clamp(keep.Top, outer.Top, outer.Bottom);
    const float bottom = std::clamp(keep.Bottom, top, outer.Bottom);
    (*this)(level, index, {outer.Left, outer.Top, outer.Right, top}, colour);
    (*this)(level, index, {outer.Left, bottom, outer.Right, outer.Bottom}, colour);
    (*this)(level, index, {outer.Left, top, std::min(keep.Left, outer.Right), bottom}, colour);
    (*this)(level, index, {std::max(keep.Right, outer.Left), top, outer.Right, bottom}, colour);
  }

 private:
  const TRenderObject& FRenderer;
  TBitmap32Base* FBitmap;
};

// The depth of the level the node expression leads to from node 0 of the level; the level's own depth
// for an empty or failing expression.
int32_t TargetDepth(TTreeLevel& level, const TExpressionString& expression) {
  if (expression.IsEmpty() || level.Tree == nullptr || level.LevelNodesCount <= 0) return level.Depth;
  const std::unique_ptr<TKiv> compiled = level.Tree->CreateExpression(expression, false);
  if (compiled == nullptr) return level.Depth;
  // Node 0 stands for the whole level: the expression is evaluated once and callers apply the
  // resulting depth to all nodes.
  compiled->EvaluateAtNode(level.Node(0), false, &NoDependencyTracking, TKivEvalFWFlags{ffLoopReset});
  if (!compiled->Errors.empty() || !compiled->FCanEvaluate || !compiled->FEvalOut ||
      compiled->FEvalOut->Type != varScope)
    return level.Depth;
  const TTreeMapNodeConst node = compiled->FEvalOut->AsScope(compiled.get());
  return IsNull(node) ? level.Depth : node.TreeLevel->Depth;
}

// The label whose text is the node's own value: its anchors outline the selected part of a node.
TOverlayLabel* ValueLabelOf(const TTreeLevel& level) {
  for (const auto& owned : level.Overlays) {
    auto* label = dynamic_cast<TOverlayLabel*>(owned.get());
    if (label != nullptr && label->Visibility == vbAlways &&
        (label->Expression.IsSameExpression(nullptr, "value") ||
         label->Expression.IsSameExpression(nullptr, "categoryname")))
      return label;
  }
  return nullptr;
}

// Turns a label position into the two edges of the strip it lies in. A position in the left margin
// gives the outer left and inner left edges; one with no case of its own spans the full width.
std::pair<TRectanglePositionX, TRectanglePositionX> SidesOf(TDivisionLabelPositionX x) {
  switch (x.ToInt()) {
    case lpxLeftOfLeftMargin:
    case lpxCenterOfLeftMargin:
    case lpxRightOfLeftMargin:
      return {rpxLeft, rpxLeftOfInner};
    case lpxLeftOfRightMargin:
    case lpxCenterOfRightMargin:
    case lpxRightOfRightMargin:
      return {rpxRightOfInner, rpxRight};
    case lpxLeftOfInner:
    case lpxRightOfInner:
      return {rpxLeftOfInner, rpxRightOfInner};
    default:
      return {rpxLeft, rpxRight};
  }
}

std::pair<TRectanglePositionY, TRectanglePositionY> SidesOf(TDivisionLabelPositionY y) {
  switch (y.ToInt()) {
    case lpyCenterOfTopMargin:
    case lpyBottomOfTopMargin:
    case lpyTopOfTopMargin:
      return {rpyTop, rpyTopOfInner};
    case lpyCenterOfBottomMargin:
    case lpyTopOfBottomMargin:
    case lpyBottomOfBottomMargin:
      return {rpyBottomOfInner, rpyBottom};
    case lpyTopOfInner:
    case lpyBottomOfInner:
      return {rpyTopOfInner, rpyBottomOfInner};
    default:
      return {rpyTop, rpyBottom};
  }
}

// Takes both horizontal edges first, then the vertical ones. The rectangle's node expressions are
// left alone, so they survive when RenderSelectionOverlay later replaces sides taken from a label.
void SetSides(TOverlayRectangle& rectangle, TRectanglePositionX left, TRectanglePositionX right,
              TRectanglePositionY top, TRectanglePositionY bottom) {
  rectangle.PositionLeft = left;
  rectangle.PositionRight = right;
  rectangle.PositionTop = top;
  rectangle.PositionBottom = bottom;
}

int32_t SetNormCount(const TOverlayNormLine& line) {
  return (line.NormExpression.IsEmpty() ? 0 : 1) + (line.NormEndExpression.IsEmpty() ? 0 : 1);
}

}  // namespace

TSelectionNormLineMaker::TSelectionNormLineMaker(TTree& tree, TTreeLevel& level, TRenderObject& renderer,
                                                 TBitmap32Base* canvas, const TDependencyCallback& callback,
                                                 uint32_t firstColour, uint32_t secondColour)
    : FTree(tree),
      FLevel(level),
      FRenderer(renderer),
      FCanvas(canvas),
      FCallback(callback),
      FFirstColour(firstColour),
      FSecondColour(secondColour) {}

TOverlayNormLine* TSelectionNormLineMaker::MakeSelectionNormLine(const TOverlayNormLine& source, bool attach,
                                                                 bool secondColour) {
  lu::owning_ptr<TOverlay> made = CloneOverlay(source);
  auto* line = lu::assert_cast<TOverlayNormLine>(made.get());
  // With secondColour set, the copy keeps the colouring of its source unless the veil branch below
  // replaces it.
  if (!secondColour) {
    line->UseAttributeColor = lcFixed;
    line->LineColor = DirectColour(attach ? FFirstColour : WithAlpha(FFirstColour, 50));
  }
  // The clone's own level decides: a line belonging to another level skips this branch even when
  // unattached and is added to that level instead.
  if (line->FLevel == &FLevel && !attach) {
    // Drawn once over the line of every visible node: the veil that the selected copies stand out of.
    line->LineToParentWidth += 1;
    line->LineColor = DirectColour(WithAlpha(FSecondColour, 70));
    line->UseAttributeColor = lcFixed;
    line->Visibility = vbAlways;
    // This copy is drawn without joining the level, so its expressions are created here, before
    // the first render.
    FTree.CreateOverlayExpressions(line);
    for (int32_t k = 0; k < FLevel.LevelNodesCount; ++k)
      if (IsVisible(FLevel, k))
        FLevel.RenderStackedNormLine(&FRenderer, k, FCanvas, *line, TTreeLevel::slmDraw, FCallback);
    return nullptr;
  }
  line->Visibility = vbSelect;
  // Read before made is moved away. AddOverlayToLevel takes the ownership, so the pointer handed
  // to the caller does not own the line.
  auto* level = lu::assert_cast<TTreeLevel>(line->FLevel);
  return lu::assert_cast<TOverlayNormLine>(TTreeLevel::AddOverlayToLevel(FTree, std::move(made), *level));
}

// Keeps an expression that is empty, is already self or leads above the level. At depth 2, one
// leading to depth 1 is returned unchanged, while one that leads to depth 3, stays at 2 or fails
// to evaluate becomes self.
TExpressionString TTreeLevel::SelectionNormExpression(TTreeLevel& level, const TExpressionString& expression) {
  const TExpressionString self(expression.Settings(), "self");
  if (expression.IsEmpty() || expression.IsSameExpression(nullptr, "self")) return expression;
  if (TargetDepth(level, expression) < level.Depth) return expression;
  return self;
}

// selectionLevel may be null: the descent then ends at the level of the first control or at the
// deepest one, and the outline is thinner and translucent.
void TTreeLevel::RenderSelectionOverlay(TRenderObject& renderer, TTreeLevel* selectionLevel, TBitmap32Base* bitmap,
                                        const TDependencyCallback& callback) {
  if (Tree == nullptr) return;
  TTree& tree = *Tree;
  const std::vector<IValueSelection*> controls = SelectionControls(*this);
  const IModelSettings* contextSettings = Table != nullptr ? Table->ModelSettings() : nullptr;
  const uint32_t selection = static_cast<uint32_t>(
      contextSettings != nullptr ? ResolvedColor(contextSettings->SelectionColor()) : 0xFF0000FFu);
  const uint32_t veil = WithAlpha(static_cast<uint32_t>(NodeBackgroundColor(0, &callback)), SelectionVeilAlpha);
  const bool hidden = tree.DeepestLevel() != nullptr && tree.DeepestLevel()->ChildrenHidden;
  const TNodePartFill fill(renderer, bitmap);

  // The margins of the levels above the one the selection is shown at.
  TTreeLevel* shown = this;
  for (;; shown = shown->Down) {
    const bool byControl = !controls.empty() && controls.front() != nullptr && shown->DivisionAttribute != nullptr &&
                           controls.front()->FindFilterAttribute() == shown->DivisionAttribute;
    // Tested before the fill, so the margins of the shown level are still clear when the code
    // below decides what to veil.
    if (shown->Down == nullptr || shown == selectionLevel || byControl) break;
    for (int32_t k = 0; k < shown->LevelNodesCount; ++k)
      if (IsVisible(*shown, k)) fill.Outside(*shown, k, InnerOf(*shown, k), veil);
  }
  TTreeLevel& s = *shown;
  const auto isSelected = [&](int32_t k) {
    return s.SelectedCount(k) > 0 || s.IsNodeSelectedByControl(k, controls, &callback);
  };

  // One vbSelect overlay on the shown level turns off the automatic veils and overlays below. The
  // added ones have the same visibility, so this test must run before them.
  const bool configured = std::any_of(s.Overlays.begin(), s.Overlays.end(),
                                      [](const auto& overlay) { return overlay->Visibility == vbSelect; });
  if (!configured) {
    std::vector<TOverlayIcon*> icons = s.CollectIconOverlays(vbAlways);
    std::vector<TOverlayNormLine*> lines = s.CollectNormLineOverlays(vbAlways);
    // Lines with both expressions come first; the stable sort keeps lines with equal counts in
    // overlay order.
    std::stable_sort(lines.begin(), lines.end(), [](const TOverlayNormLine* a, const TOverlayNormLine* b) {
      return SetNormCount(*a) > SetNormCount(*b);
    });
    bool veilAll = false;
    // Lines and icons count only while the deepest level hides its children. If there are none,
    // veilAll extends the veil to selected nodes; with children shown, both lists are emptied and
    // no line is copied.
    if (hidden) {
      veilAll = lines.empty() && icons.empty();
    } else {
      lines.clear();
      icons.clear();
    }

    TSelectionNormLineMaker maker(tree, s, renderer, bitmap, callback, selection, veil);
    for (TOverlayNormLine* line : lines) {
      if (line->NormEndExpression.IsEmpty()) {
        maker.MakeSelectionNormLine(*line, false, false);
        maker.MakeSelectionNormLine(*line, true, false);
        continue;
      }
      // For a line of level s, each pass paints one veil copy, then adds one copy in the line's
      // own colours and one outlined in the selection colour, which makes four added overlays.
      for (int32_t twice = 0; twice < 2; ++twice) {
        lu::owning_ptr<TOverlay> clone = CloneOverlay(*line);
        auto& band = *lu::assert_cast<TOverlayNormLine>(clone.get());
        band.LineToParentWidth = 1;
        maker.MakeSelectionNormLine(band, false, false);
        maker.MakeSelectionNormLine(band, true, true);
        // Each call clones band as it stands, so this affects the next copy but not the two made
        // before.
        band.OutlineArea = true;
        maker.MakeSelectionNormLine(band, true, false);
      }
    }

    auto rectangle = std::make_unique<TOverlayRectangle>(&s);
    rectangle->Visibility = vbSelect;
    uint32_t outline = selection;
    rectangle->RectangleWidth = selectionLevel != nullptr ? 2 : 1;
    // Without a selection level, 0xFF0000FF becomes 0x320000FF at the deepest level and 0x780000FF
    // at a level with others below it.
    if (selectionLevel == nullptr) outline = WithAlpha(selection, s.Down == nullptr ? 0x32u : 0x78u);
    rectangle->RectangleColor = DirectColour(outline);

    const bool bar = s.DivideMethod == divBar;
    bool add = true;
    bool masked = false;
    if (TOverlayLabel* label = ValueLabelOf(s); label == nullptr) {
      // Without a value label the outline is added without veiling; its sides are those of every
      // added outline below.
      add = lines.empty() && icons.empty();
    } else if (TransformationMask == 1) {
      const auto [left, right] = SidesOf(label->PositionX);
      const auto [top, bottom] = SidesOf(label->PositionY);
      SetSides(*rectangle, left, right, top, bottom);
      rectangle->NodeExpressionLeft.SetText(label->NodeHorizontalExpression.Text());
      rectangle->NodeExpressionRight.SetText(label->NodeHorizontalExpression.Text());
      rectangle->NodeExpressionTop.SetText(label->NodeVerticalExpression.Text());
      rectangle->NodeExpressionBottom.SetText(label->NodeVerticalExpression.Text());
      // An empty or failing expression yields s.Depth and so counts as staying at this level. Only
      // a label placed by a level above, on either axis, takes the else branch, which veils inner
      // areas instead.
      const bool atOrBelow = TargetDepth(s, label->NodeHorizontalExpression) >= s.Depth &&
                             TargetDepth(s, label->NodeVerticalExpression) >= s.Depth;
      if (atOrBelow) {
        masked = true;
        // A separate rectangle, because widening the mask for bars must not change the outline
        // that is added later. It only serves to compute areas and does not join the level.
        TOverlayRectangle mask(&s);
        SetSides(mask, rectangle->PositionLeft, rectangle->PositionRight, rectangle->PositionTop,
                 rectangle->PositionBottom);
        mask.NodeExpressionLeft.SetText(rectangle->NodeExpressionLeft.Text());
        mask.NodeExpressionRight.SetText(rectangle->NodeExpressionRight.Text());
        mask.NodeExpressionTop.SetText(rectangle->NodeExpressionTop.Text());
        mask.NodeExpressionBottom.SetText(rectangle->NodeExpressionBottom.Text());
        if (bar) {
          // A bar's value runs along its inner range: the mask takes in at least that range.
          if (mask.PositionTop != rpyTop) mask.PositionTop = rpyTopOfInner;
          if (mask.PositionBottom != rpyBottom) mask.PositionBottom = rpyBottomOfInner;
        }
        for (int32_t k = 0; k < s.LevelNodesCount; ++k) {
          if (!IsVisible(s, k) || (!veilAll && isSelected(k))) continue;
          fill.Outside(s, k, s.OverlayAreaRect(k, mask, callback), veil);
          // The mask can leave the inner range clear in the fill above, so it gets a veil of its
          // own.
          if (bar && !hidden) fill(s, k, InnerOf(s, k), veil);
        }
      } else {
        for (int32_t k = 0; k < s.LevelNodesCount; ++k)
          if (IsVisible(s, k) && (veilAll || !isSelected(k))) fill(s, k, InnerOf(s, k), veil);
      }
    } else {
      for (int32_t k = 0; k < s.LevelNodesCount; ++k)
        if (IsVisible(s, k) && (veilAll || !isSelected(k))) fill(s, k, InnerOf(s, k), veil);
    }

    if (add) {
      // Sides taken from the label last only with hidden children, a mask, no bar, and neither
      // lines nor icons. Otherwise the outline follows the inner area of a bar or the whole node,
      // while node expressions copied from the label still apply.
      if (bar)
        SetSides(*rectangle, rpxLeftOfInner, rpxRightOfInner, rpyTopOfInner, rpyBottomOfInner);
      else if (!(hidden && masked && lines.empty() && icons.empty()))
        SetSides(*rectangle, rpxLeft, rpxRight, rpyTop, rpyBottom);
      TTreeLevel::AddOverlayToLevel(tree, std::move(rectangle), s);
    }
  }

  // Runs for configured overlays as well as added ones, and after the veils, so that the marks are
  // painted over them.
  RenderOverlays(renderer, bitmap, vbSelect, opfBackground | opfForeground, callback);
}

}  // namespace DudizezAzevoz
