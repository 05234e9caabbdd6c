// The overlay pass of a tree level: which overlay is drawn at which node in which pass, the drawing of
// rectangles, labels and icons at a node, the label overlays the web view places itself, and the
// texts of labels with their sort-header arrows.

#include "views/UTreeLevelOverlays.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "gr32/UBitmap32.h"
#include "gr32/UIconDrawing.h"
#include "gr32/USoftwareRenderer.h"
#include "gr32/UTreeMapDrawing.h"
#include "lu/on_leave.h"
#include "model/UIcon.h"
#include "model/UModelReader.h"
#include "model/UModelSession.h"
#include "model/UModelSettings.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "tableitems/UTableItem.h"
#include "tables/UTable.h"
#include "ukiv/UKiv.h"
#include "ukiv/values/UKivVar.h"
#include "views/UOverlayLabel.h"
#include "views/UOverlayLines.h"
#include "views/UOverlayScale.h"
#include "views/UOverlayShapes.h"
#include "views/UTree.h"
#include "views/UViewSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <typeinfo>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

// The smallest node a label is tried in when it must fit.
constexpr float MinLabelHeight = 12;
constexpr float MinLabelWidth = 8;
// Above this many visible nodes icons are scaled plainly: smooth scaling costs too much.
constexpr int32_t SmoothIconNodeLimit = 5000;

// Single bits that are combined in one flags word. LabelResultAt hands the same word to
// TLabelRenderSetting::FromBits, so these values share the bit layout of that set and can't be
// renumbered on their own.
constexpr int32_t LabelFlagFreeOnly = 8;
constexpr int32_t LabelFlagOnScreen = 16;
constexpr int32_t LabelFlagFindOutIfFits = 32;

// The inner rectangle is used only when there is a child level and the array covers the node.
// Otherwise the whole node rectangle serves as its own frame, so that inner and outer positions
// coincide.
TFloatRect FrameOf(const TTreeLevel& level, int32_t index) {
  return level.Down != nullptr && Covers(level.NInnerRect, index) ? level.NInnerRect[static_cast<uint64_t>(index)]
                                                                  : level.NodeRect(index);
}

// Gives -1 both at the top level and for a node that the parent array does not cover; callers test
// for a negative index before using Up.
int32_t ParentOf(const TTreeLevel& level, int32_t index) {
  return level.Up != nullptr && Covers(level.NParent, index) ? level.NParent[static_cast<uint64_t>(index)] : -1;
}

// The transform of a node's points: its parent's level at the parent, the identity at the top.
TCoordinateTransform ParentTransform(const TTreeLevel& level, int32_t index) {
  const int32_t parent = ParentOf(level, index);
  return parent >= 0 ? level.Up->TransFormCoordinatesRecord(parent) : level.TransFormIdentityRecord(index);
}

bool IsVisibleNode(const TTreeLevel& level, int32_t index) {
  // Levels whose visibility was never computed show every node.
  if (index < 0 || index >= level.VisibleNodes.Size()) return true;
  return level.VisibleNodes[index];
}

// A level without a table or session yields an empty list, so callers can pass the result on
// without a test.
std::vector<IValueSelection*> SelectionControlsOf(const TTreeLevel& level) {
  const IModelSession* contextSession = level.Table != nullptr ? level.Table->ModelSession() : nullptr;
  return contextSession != nullptr ? contextSession->SelectionFilterSelections() : std::vector<IValueSelection*>{};
}

const IModelSettings* SettingsOf(const TTreeLevel& level) {
  return level.Table != nullptr ? level.Table->ModelSettings() : nullptr;
}


// The node a node expression names at the node; the null node for none or an error.
TTreeMapNodeConst EvaluateScope(TTreeLevel& level, int32_t index, TKiv* expression,
                                const TDependencyCallback& callback) {
  // Callers may pass an expression that was never compiled or that failed to compile. Both end
  // here as the null node, before any evaluation is tried.
  if (expression == nullptr || !expression->Errors.empty()) return NullNode;
  expression->EvaluateAtNode(level.Node(index), false, &callback, TKivEvalFWFlags{ffLoopReset});
  // The compiled expression is reused for other nodes, so its output and evaluation flags are
  // reset on every way out after the evaluation. The returned node is built before this guard
  // runs, and so the clearing does not affect it.
  const lu::on_leave reset([expression] {
    if (expression->FEvalOut) expression->FEvalOut->Clear();
    expression->ResetEvalFlags(true);
  });
  // Errors are tested a second time because the evaluation itself can add them. A result that is
  // not a node is treated like an error.
  if (!expression->Errors.empty() || !expression->FCanEvaluate || !expression->FEvalOut ||
      expression->FEvalOut->Type != varScope)
    return NullNode;
  return expression->FEvalOut->AsScope(expression);
}

// Blanks and letter case do not count, so " Self " matches. The characters pass through unsigned
// char because the C classification functions are undefined for negative values.
bool IsSelf(const TExpressionString& expression) {
  std::string text = expression.Text();
  text.erase(std::remove_if(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; }),
             text.end());
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text == "self";
}

// Tests a range of ordinals, so inserting or reordering values of the position type changes which
// positions match. The test for y relies on the same ordinals.
bool OfVisualization(TDivisionLabelPositionX x) { return x.ToInt() >= 4 && x.ToInt() <= 6; }
bool OfVisualization(TDivisionLabelPositionY y) { return y.ToInt() >= 4 && y.ToInt() <= 6; }

// Mixes two rectangles: the outer sides come from the node, and the centre and the inner sides
// from its frame. The dynamic positions apply the node's own margins to the outer side, so a node
// from 0 to 100 with a left margin of 10 and a right one of 15 gives 10 and 85. A position not
// listed gives 0.
float SideX(const TTreeLevel& level, int32_t index, TRectanglePositionX position) {
  const TFloatRect outer = level.NodeRect(index);
  const TFloatRect inner = FrameOf(level, index);
  switch (position.ToInt()) {
    case rpxLeft:
      return outer.Left;
    case rpxLeftDynamic:
      return outer.Left + level.ChildrenMargins(index).Left;
    case rpxLeftOfInner:
      return inner.Left;
    case rpxCenter:
      return (inner.Left + inner.Right) / 2;
    case rpxRightOfInner:
      return inner.Right;
    case rpxRightDynamic:
      return outer.Right - level.ChildrenMargins(index).Right;
    case rpxRight:
      return outer.Right;
    default:
      return 0;
  }
}

// Works as SideX does, with top and bottom in place of left and right: a frame from 20 to 80 has
// its centre at 50.
float SideY(const TTreeLevel& level, int32_t index, TRectanglePositionY position) {
  const TFloatRect outer = level.NodeRect(index);
  const TFloatRect inner = FrameOf(level, index);
  switch (position.ToInt()) {
    case rpyTop:
      return outer.Top;
    case rpyTopDynamic:
      return outer.Top + level.ChildrenMargins(index).Top;
    case rpyTopOfInner:
      return inner.Top;
    case rpyCenter:
      return (inner.Top + inner.Bottom) / 2;
    case rpyBottomOfInner:
      return inner.Bottom;
    case rpyBottomDynamic:
      return outer.Bottom - level.ChildrenMargins(index).Bottom;
    case rpyBottom:
      return outer.Bottom;
    default:
      return 0;
  }
}

// Copies the overlay into plain drawing settings and resolves the colours through the level on the
// way, so the drawing code needs neither the overlay nor the level.
TRectangleDrawSettings RectangleSettings(const TTreeLevel& level, const TOverlayRectangle& o) {
  const auto colour = [&](const TLUColor& c) { return static_cast<uint32_t>(level.ResolvedColor(c)); };
  TRectangleDrawSettings s;
  s.DisplayBorder = o.DisplayBorder;
  s.RectangleColor = colour(o.RectangleColor);
  s.RectangleWidth = o.RectangleWidth;
  s.FillRectangle = o.FillRectangle;
  s.FillRectColor = colour(o.FillRectColor);
  s.DisplayShadow = o.DisplayShadow;
  s.ShadowColor = colour(o.ShadowColor);
  s.ShadowWidth = o.ShadowWidth;
  s.ShadowHeight = o.ShadowHeight;
  s.DisplayGradient = o.DisplayGradient;
  s.GradientScope = o.GradientScope.ToInt();
  s.GradientStyle = o.GradientStyle.ToInt();
  s.GradientTransparency = o.GradientTransparency;
  s.DisplayGlow = o.DisplayGlow;
  s.GlowSize = o.GlowSize;
  s.GlowColor = colour(o.GlowColor);
  s.LineLeft = o.LineLeft;
  s.LineRight = o.LineRight;
  s.LineTop = o.LineTop;
  s.LineBottom = o.LineBottom;
  return s;
}

// Builds the settings anew for each label drawn. The overlay is not const because the position
// claim set below writes to it.
TLabelOverlaySettings LabelSettings(const TTreeLevel& level, TOverlayLabel& o) {
  const auto colour = [&](const TLUColor& c) { return static_cast<uint32_t>(level.ResolvedColor(c)); };
  TLabelOverlaySettings s;
  s.Visibility = o.Visibility;
  s.PositionX = o.PositionX;
  s.PositionY = o.PositionY;
  s.DisplayLabelOnlyIfFits = o.DisplayLabelOnlyIfFits;
  s.DisplayTextShadow = o.DisplayTextShadow;
  s.ColorMethod = o.ColorMethod;
  s.LabelFont = o.LabelFont;
  s.LabelMarginLeft = o.LabelMarginLeft;
  s.LabelMarginTop = o.LabelMarginTop;
  s.LabelMarginRight = o.LabelMarginRight;
  s.LabelMarginBottom = o.LabelMarginBottom;
  s.WrapLines = o.WrapLines;
  s.WordEllipsisNEW = o.WordEllipsisNEW;
  s.Clip = o.Clip;
  s.DrawBackgroundRectangle = o.DrawBackgroundRectangle;
  s.DrawOutLineRectangle = o.DrawOutLineRectangle;
  s.BackgroundRectangleColor = colour(o.BackgroundRectangleColor);
  s.OutlineRectangleColor = colour(o.OutlineRectangleColor);
  // An orientation that was never set is drawn horizontally.
  s.Orientation = o.Orientation == lrUnused ? TLabelRotation(lrHorizontal) : o.Orientation;
  s.OfVisualization = OfVisualization(o.PositionX) || OfVisualization(o.PositionY);
  // Labels placed relative to the whole visualization would be repeated at the same spot by many
  // nodes. The first claim of a position succeeds and later ones return false, until
  // UpdateOverlayOrientation clears the set. The function holds a reference to the overlay, so the
  // settings must not outlive it.
  if (o.FAreaFlag)
    s.ClaimDrawnPosition = [&o](int32_t x, int32_t y) { return o.FDrawnPositions.insert({x, y}).second; };
  return s;
}

TLabelLevel LabelLevelOf(const TTreeLevel& level) {
  TLabelLevel l;
  l.HasChildLevel = level.Down != nullptr;
  l.Transformed = level.ChildrenTransformed;
  l.PolarMethod = level.GetEffectiveTransformation();
  l.ChildrenMarginLeft2 = level.ChildrenMarginLeft;
  l.ChildrenMarginRight2 = level.ChildrenMarginRight;
  l.ChildrenMarginLeftFixed = level.ChildrenMarginLeftFixed;
  l.ChildrenMarginRightFixed = level.ChildrenMarginRightFixed;
  l.ChildrenMarginTopFixed = level.ChildrenMarginTopFixed;
  return l;
}

// The rectangle carries four margin widths here, not coordinates, and is passed on in the order
// left, top, right, bottom.
TNodeMargins NodeMarginsOf(const TFloatRect& margins) {
  return {margins.Left, margins.Top, margins.Right, margins.Bottom};
}

// A node without a stored size counts as not negative.
bool NodeValueIsNegative(const TTreeLevel& level, int32_t index) {
  return Covers(level.NUserSize, index) && level.NUserSize[static_cast<uint64_t>(index)] < 0;
}

// What the label placement asks of a node of a tree level.
class TLevelLabelNode : public ILabelNode {
 public:
  // Keeps references to the level, the label and the callback without owning them, so an instance
  // must not outlive the call that created it.
  TLevelLabelNode(TTreeLevel& level, int32_t index, TOverlayLabel& label, const TDependencyCallback& callback)
      : FLevel(level), FIndex(index), FLabel(label), FCallback(callback) {}

  // Lets a label take its extent from another node than its own. An empty expression or one that
  // reads "self" returns false before anything is evaluated, and so does a node that can't be
  // resolved. In all these cases outer and inner are left untouched, so they may be read only
  // after true.
  bool ExtentNode(bool horizontal, TFloatRect& outer, TFloatRect& inner) override {
    const TExpressionString& text = horizontal ? FLabel.NodeHorizontalExpression : FLabel.NodeVerticalExpression;
    TKiv* expression = horizontal ? FLabel.NodeHorizontalExpressionObj.get() : FLabel.NodeVerticalExpressionObj.get();
    if (text.IsEmpty() || IsSelf(text)) return false;
    const TTreeMapNodeConst node = EvaluateScope(FLevel, FIndex, expression, FCallback);
    // The named node can lie on another level, so its index is compared with the node count of
    // that level.
    if (IsNull(node) || node.NodeIndex >= node.TreeLevel->LevelNodesCount) return false;
    outer = node.TreeLevel->NodeRect(node.NodeIndex);
    inner = FrameOf(*node.TreeLevel, node.NodeIndex);
    return true;
  }
  bool NodeValueNegative() override { return NodeValueIsNegative(FLevel, FIndex); }
  std::string LabelText() override { return FLevel.NodeLabelText(FIndex, FLabel, FCallback); }
  // An empty result means that the label has no attribute colour of its own. It needs both a
  // compiled colour expression and an attribute that offers value colours.
  std::optional<uint32_t> AttributeColour() override {
    if (FLabel.ColorExpressionObj == nullptr || FLabel.FColorAttribute == nullptr) return std::nullopt;
    IValueColors* colors = FLabel.FColorAttribute->ValueColors(FCallback);
    if (colors == nullptr) return std::nullopt;
    return static_cast<uint32_t>(FLevel.NodeColor(FIndex, FLabel.FColorAttribute, colors, acExpression,
                                                  FLabel.ColorExpressionObj.get(), &FCallback));
  }

 private:
  TTreeLevel& FLevel;
  int32_t FIndex;
  TOverlayLabel& FLabel;
  const TDependencyCallback& FCallback;
};

// What the icon placement asks of a node of a tree level.
class TLevelIconNode : public IIconNode {
 public:
  // Like the label adapter, it borrows everything it refers to and is meant for a single drawing
  // call.
  TLevelIconNode(TTreeLevel& level, int32_t index, TOverlayIcon& icon, const TDependencyCallback& callback)
      : FLevel(level), FIndex(index), FIcon(icon), FCallback(callback) {}

  bool LevelHasChildLevel() const override { return FLevel.Down != nullptr; }
  bool LevelTransformed() const override { return FLevel.ChildrenTransformed; }
  double SizeExpressionValue() override {
    return FLevel.EvaluateNodeNumber(FIndex, FIcon.SizeExpressionObj.get(), &FCallback);
  }
  bool NodeValueNegative() override { return NodeValueIsNegative(FLevel, FIndex); }

 private:
  TTreeLevel& FLevel;
  int32_t FIndex;
  TOverlayIcon& FIcon;
  const TDependencyCallback& FCallback;
};

// Carries over the plain placement values and derives one: OfVisualization is set as soon as
// either axis has a position relative to the visualization.
TIconOverlaySettings IconSettings(const TOverlayIcon& o) {
  TIconOverlaySettings s;
  s.TransparentMode = o.TransparentMode;
  s.TransColor = o.TransColor;
  s.ColorAsNodeColor = o.ColorAsNodeColor;
  s.SizeMethod = o.SizeMethod;
  s.SizeOfNode = o.SizeOfNode;
  s.LimitSize = o.LimitSize;
  s.SizeIsOfWholeNode = o.SizeIsOfWholeNode;
  s.KeepAspectRatio = o.KeepAspectRatio;
  s.HorMarginMethod = o.HorMarginMethod;
  s.HorMarginValue = o.HorMarginValue;
  s.VertMarginMethod = o.VertMarginMethod;
  s.VertMarginValue = o.VertMarginValue;
  s.PositionX = o.PositionX;
  s.PositionY = o.PositionY;
  s.OfVisualization = OfVisualization(o.PositionX) || OfVisualization(o.PositionY);
  return s;
}

// The picture that the overlay owns or its action keeps, which the drawing may tint; none for value
// pictures, which are drawn as they are.
TIcon* OwnIconPicture(TTreeLevel& level, TOverlayIcon& overlay, int32_t kind) {
  // Two sources qualify: the overlay's custom icon, and for the action method the picture that the
  // model keeps for the click action. The second needs a table with a reader. A picture without
  // content is reported as none, so callers have one case to test.
  TIcon* icon = nullptr;
  if (overlay.ImageMethod == acCustom) {
    icon = overlay.CustomIcon.get();
  } else if (overlay.ImageMethod == acAction && !overlay.OnClickActionList.UID.empty()) {
    IModelReader* context = level.Table != nullptr ? level.Table->ModelReader() : nullptr;
    if (context != nullptr) icon = context->ActionPicture(overlay.OnClickActionList.UID, kind);
  }
  return icon != nullptr && !icon->Empty() ? icon : nullptr;
}

// The colour of the node's first records-level descendant, -1 without one.
TColor FirstRecordColor(TTreeLevel& level, int32_t index) {
  // The node colour that tints icons comes from the record below it, not from the node's own
  // level. A missing descendant, or one without a stored colour, ends in the same -1.
  const TTreeMapNode first = level.FindFirstDescendant(index, -1);
  if (first.IsNull() || first.TreeLevel == nullptr || !Covers(first.TreeLevel->NColor, first.Index)) return -1;
  return first.TreeLevel->NColor[static_cast<uint64_t>(first.Index)];
}

void Lap(const std::string& name, const std::string& event, const std::string& id) {
  Timings().Lap("Render", name, event, id);
}

}  // namespace

// No expression means visible. An evaluation error hides the overlay, and so does a value of 0;
// other values show it. GatherNormLineExtents applies the same test, so a norm line hidden at a
// node does not widen the axis there.
bool VisibleByExpression(TTreeLevel& level, int32_t index, TKiv* expression, const TDependencyCallback& callback) {
  if (expression == nullptr) return true;
  TValueIndex code = 0;
  const double value = level.EvaluateNodeNumber(index, expression, &callback, &code);
  return code != KivCodeError && value != 0;
}

void TTreeLevel::RenderOverlay(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlay& overlay,
                               int32_t passFlags, int32_t pass, int32_t levelNumber,
                               const TDependencyCallback& callback) {
  if (index < 0 || index >= LevelNodesCount) return;
  // A levelNumber other than Depth asks for a visibility test some levels up: with 2, the node's
  // grandparent must be visible. The walk stops at the top level if there are fewer levels. A
  // value equal to Depth skips the test, as the caller has then made its own choice of nodes.
  if (levelNumber != Depth) {
    const TTreeLevel* level = this;
    int32_t node = index;
    for (int32_t step = 0; step < levelNumber && level->Up != nullptr; ++step) {
      node = ParentOf(*level, node);
      level = level->Up;
      if (node < 0) return;
    }
    if (!IsVisibleNode(*level, node)) return;
  }
  // The product is computed in 64 bits because the area of a large bitmap can exceed a 32-bit
  // integer: 60000 by 60000 is 3.6 billion.
  if (IsCancelRequested() || bitmap == nullptr || int64_t{bitmap->Width} * bitmap->Height == 0) return;
  if (overlay.ExportState == esExportOnly) return;
  // The split into background and foreground applies to permanently visible overlays. Those with
  // another visibility are drawn whatever pass flags are given.
  if (overlay.Visibility == vbAlways) {
    const int32_t needed = overlay.RenderInBackground ? opfBackground : opfForeground;
    if ((passFlags & needed) == 0) return;
  }
  if (!VisibleByExpression(*this, index, overlay.VisibilityExpressionObj.get(), callback)) return;

  // Compares exact types, so a class derived from one of these is not drawn by its base's branch
  // and needs a branch of its own.
  const std::type_info& kind = typeid(overlay);
  if (kind == typeid(TOverlayIcon)) {
    RenderIcon(renderer, index, bitmap, static_cast<TOverlayIcon&>(overlay), callback, pass, nullptr, false);
  } else if (kind == typeid(TOverlayLine)) {
    auto& line = static_cast<TOverlayLine&>(overlay);
    switch (line.lineToNodesType.ToInt()) {
      case lnToParent:
        RenderLineToParent(renderer, index, bitmap, line, callback);
        break;
      // Lines between siblings belong to their parent, so the parent level draws them at the
      // parent's index. Nodes without a parent have no such lines.
      case lnToSiblings: {
        const int32_t parent = ParentOf(*this, index);
        if (parent >= 0) Up->RenderLineToSiblings(renderer, parent, bitmap, line, callback);
        break;
      }
      case lnNormLine:
        RenderNormLine(renderer, index, bitmap, line, callback);
        break;
      // Tile lines cover the level as a whole: the call takes no node index, and it is made only
      // from a level with nothing above it.
      case lnTiles:
        if (Up == nullptr) RenderTileLines(renderer, bitmap, line, callback);
        break;
      default:
        break;
    }
  } else if (kind == typeid(TOverlayNormLine)) {
    RenderStackedNormLine(&renderer, index, bitmap, static_cast<TOverlayNormLine&>(overlay), slmDraw, callback);
  } else if (kind == typeid(TOverlayRectangle)) {
    RenderRectangle(renderer, index, bitmap, static_cast<TOverlayRectangle&>(overlay), callback);
  } else if (kind == typeid(TOverlayLabel)) {
    RenderLabel(renderer, index, bitmap, static_cast<TOverlayLabel&>(overlay), callback, 0);
  } else {
    // Scales are placed and drawn by their own pass.
    LU_ASSERT_REPORT(dynamic_cast<TOverlayScale*>(&overlay) == nullptr, "!dynamic_cast<TOverlayScale*>(Overlay)",
                     __LINE__, "");
  }
}

// Starts with the four sides at this node and then replaces each side whose node expression
// resolves. The sides are independent, so a rectangle can span from one node to another. With a
// right side taken from a node that ends at 300, it reaches to 300 while its left side stays here.
TFloatRect TTreeLevel::OverlayAreaRect(int32_t index, TOverlayRectangle& overlay, const TDependencyCallback& callback) {
  TFloatRect r{SideX(*this, index, overlay.PositionLeft), SideY(*this, index, overlay.PositionTop),
               SideX(*this, index, overlay.PositionRight), SideY(*this, index, overlay.PositionBottom)};
  // A side on the node its node expression names; an error keeps the side at this node.
  const auto atNode = [&](const TExpressionString& text, std::unique_ptr<TKiv>& compiled) -> TTreeMapNodeConst {
    if (text.IsEmpty()) return NullNode;
    // The expression is compiled on first use and kept in the overlay, so later nodes reuse it.
    // Without a tree it stays null, which EvaluateScope answers with the null node.
    if (compiled == nullptr && Tree != nullptr) compiled = Tree->CreateExpression(text, false);
    const TTreeMapNodeConst node = EvaluateScope(*this, index, compiled.get(), callback);
    return !IsNull(node) && node.NodeIndex < node.TreeLevel->LevelNodesCount ? node : NullNode;
  };
  // The position setting stays the same and is merely read at the other node: a left side set to
  // rpxRight lands on the right edge of the node that the expression names.
  if (const TTreeMapNodeConst n = atNode(overlay.NodeExpressionLeft, overlay.NodeExpressionLeftObj); !IsNull(n))
    r.Left = SideX(*n.TreeLevel, n.NodeIndex, overlay.PositionLeft);
  if (const TTreeMapNodeConst n = atNode(overlay.NodeExpressionTop, overlay.NodeExpressionTopObj); !IsNull(n))
    r.Top = SideY(*n.TreeLevel, n.NodeIndex, overlay.PositionTop);
  if (const TTreeMapNodeConst n = atNode(overlay.NodeExpressionRight, overlay.NodeExpressionRightObj); !IsNull(n))
    r.Right = SideX(*n.TreeLevel, n.NodeIndex, overlay.PositionRight);
  if (const TTreeMapNodeConst n = atNode(overlay.NodeExpressionBottom, overlay.NodeExpressionBottomObj); !IsNull(n))
    r.Bottom = SideY(*n.TreeLevel, n.NodeIndex, overlay.PositionBottom);
  return r;
}

void TTreeLevel::RenderRectangle(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap,
                                 TOverlayRectangle& overlay, const TDependencyCallback& callback) {
  const TFloatRect r = OverlayAreaRect(index, overlay, callback);
  const auto among = [](auto value, auto a, auto b) { return value == a || value == b; };
  // True when the rectangle lies in a band above or below the node's frame. Either both of its
  // horizontal edges are on the same side, as from rpyTop to rpyTopOfInner, or it touches an outer
  // edge where the level has a margin setting above 0.
  const bool vertical =
      (among(overlay.PositionTop, rpyTop, rpyTopOfInner) && among(overlay.PositionBottom, rpyTop, rpyTopOfInner)) ||
      (among(overlay.PositionTop, rpyBottomOfInner, rpyBottom) &&
       among(overlay.PositionBottom, rpyBottomOfInner, rpyBottom)) ||
      (overlay.PositionTop == rpyTop && ChildrenMarginTop > 0) ||
      (overlay.PositionBottom == rpyBottom && ChildrenMarginDown > 0);
  // The same test for the bands to the left and right of the frame.
  const bool horizontal =
      (among(overlay.PositionLeft, rpxLeft, rpxLeftOfInner) && among(overlay.PositionRight, rpxLeft, rpxLeftOfInner)) ||
      (among(overlay.PositionLeft, rpxRightOfInner, rpxRight) &&
       among(overlay.PositionRight, rpxRightOfInner, rpxRight)) ||
      (overlay.PositionLeft == rpxLeft && ChildrenMarginLeft > 0) ||
      (overlay.PositionRight == rpxRight && ChildrenMarginRight > 0);
  const int32_t parent = ParentOf(*this, index);
  // In a margin band of the parent the rectangle takes the parent's coordinates.
  const bool inParent = (vertical || horizontal) && parent >= 0;
  // The depth and the transformed state passed to the drawing must come from the same level as the
  // transform. A band on a top-level node has no parent to use and falls back to the node itself.
  const TTreeLevel& level = inParent ? *Up : *this;
  const TCoordinateTransform transform =
      inParent ? Up->TransFormCoordinatesRecord(parent) : TransFormCoordinatesRecord(index);
  // Without a width of its own the rectangle's width follows the depth of the level it is drawn on.
  DrawRectangleOverlay(renderer, bitmap, RectangleSettings(*this, overlay), transform, r, level.Depth,
                       level.ChildrenTransformed);
}

void TTreeLevel::RenderLabel(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlayLabel& overlay,
                             const TDependencyCallback& callback, int32_t pass) {
  const TFloatRect outer = NodeRect(index);
  // Saves the text evaluation and measuring for nodes where a label that must fit has no chance: a
  // node 100 wide and 11 high is skipped, and one 12 high is tried. Labels that appear under the
  // mouse are exempt.
  if ((pass == 0 || pass == 1) && overlay.Visibility != vbMouse && overlay.DisplayLabelOnlyIfFits &&
      (outer.Height() < MinLabelHeight || outer.Width() < MinLabelWidth))
    return;
  // Pass 0 just draws, with the on-screen check. Other passes also calculate the result and skip
  // the duplicate check, so a position claimed by an earlier drawing does not suppress the label.
  const int32_t flags = pass == 0 ? 1 << lrsOnScreenCheck
                                  : (1 << lrsCalculateResult) | (1 << lrsSkipDuplicateCheck) | (1 << lrsOnScreenCheck);
  const bool hasParent = ParentOf(*this, index) >= 0;
  const TFloatRect inner = hasParent && Down == nullptr ? outer : FrameOf(*this, index);
  TLabelOverlaySettings settings = LabelSettings(*this, overlay);
  TLevelLabelNode node(*this, index, overlay, callback);
  // The namespace is spelled out because the member function of the same name would otherwise hide
  // the free function that places and draws the label.
  DudizezAzevoz::RenderLabel(renderer, bitmap, SettingsOf(*this), settings, node, ParentTransform(*this, index), outer,
                             inner, NodeMarginsOf(ChildrenMargins(index)), NodeCentre(index), LabelLevelOf(*this),
                             TLabelRenderSetting::FromBits(static_cast<uint32_t>(flags)));
}

const TIcon* TTreeLevel::GetOverlayIconPicture(TOverlayIcon& overlay, int32_t index, int32_t kind,
                                              const TDependencyCallback& callback) {
  // OverlayPicture takes both of these by reference and may fill them in. Handing it local copies
  // keeps a lookup for one node from changing the state stored in the overlay.
  TTableItem* item = overlay.FImageAttribute;
  TAggregatedColorMethod method = overlay.FIconMethodState;
  return OverlayPicture(index, item, overlay, method, overlay.FAggregateAttribute, kind, callback);
}

const TIcon* TTreeLevel::OverlayPicture(int32_t index, TTableItem*& item, TOverlayIcon& icon,
                                        TAggregatedColorMethod& method, TTableItem* second, int32_t kind,
                                        const TDependencyCallback& callback) {
  // Custom and action pictures do not depend on a node value, so they are settled before the
  // checks on the table and the index.
  if (icon.ImageMethod == acCustom || icon.ImageMethod == acAction) return OwnIconPicture(*this, icon, kind);
  IModelReader* context = Table != nullptr ? Table->ModelReader() : nullptr;
  if (context == nullptr || index < 0 || index >= LevelNodesCount) return nullptr;
  // When the picture follows the attribute that divides this level, the node's own value index
  // already identifies it, and no aggregation over records is needed.
  if (icon.ImageMethod == acCategoryValue && (item == nullptr || item == DivisionAttribute) &&
      (second == nullptr || second == item)) {
    if (DivisionAttribute == nullptr || !Covers(NValueIndex, index)) return nullptr;
    return context->ValuePicture(*DivisionAttribute, NValueIndex[static_cast<uint64_t>(index)]);
  }
  // Item is the caller's variable, so the fallback to the division attribute is visible to the
  // caller after the return.
  if (item == nullptr) item = DivisionAttribute;
  if (item == nullptr) return nullptr;
  TAggregatedColorMethod used = icon.ImageMethod;
  // The automatic method settles on the category value the first time and is remembered in the
  // caller's variable; a method already stored there is used as it is.
  if (used == acAuto) {
    if (method == acAuto) method = acCategoryValue;
    used = method;
  }
  // A negative index marks a special value rather than an entry of the attribute. It decides which
  // item is asked for the picture, while the index itself is passed on unchanged.
  const TValueIndex v = AggregatedValueIndex(index, item, used, second, icon.ImageMethodExpressionObj.get(), &callback);
  // A special value takes the picture that the item kept for its table gives it.
  TTableItem* holder = v < 0 ? item->ResolveForTable(1, nullptr) : item;
  if (holder == nullptr || !holder->HasPictures()) return nullptr;
  return context->ValuePicture(*holder, v);
}

// Serves two purposes. With computeOnly it works out the placement, draws nothing and claims no
// position. Otherwise it tints, places and draws the icon. The placement is in full view
// coordinates in the first case and relative to the renderer's corner in the second.
bool TTreeLevel::RenderIcon(TRenderObject& renderer, int32_t index, TBitmap32Base* bitmap, TOverlayIcon& overlay,
                            const TDependencyCallback& callback, int32_t pass, TRect* placement, bool computeOnly,
                            int32_t kind) {
  const TIcon* icon = GetOverlayIconPicture(overlay, index, kind, callback);
  if (icon == nullptr || icon->Empty() || bitmap == nullptr) return false;
  const TFloatRect outer = NodeRect(index);
  const TFloatRect frame = FrameOf(*this, index);
  const TCoordinateTransform transform = ParentTransform(*this, index);
  const TIconOverlaySettings settings = IconSettings(overlay);
  TLevelIconNode node(*this, index, overlay, callback);
  TRect place;
  if (computeOnly) {
    const bool placed = PlaceIcon(node, bitmap->Width, bitmap->Height, settings, outer, frame, transform, icon->Width(),
                                  icon->Height(), place);
    if (placement != nullptr) *placement = place;
    return placed;
  }
  const TColor colour = FirstRecordColor(*this, index);
  // Tinting alters the picture itself, so it is limited to the overlay's or action's own picture.
  // It has to happen before ConvertedImage is read for the drawing.
  if (TIcon* own = OwnIconPicture(*this, overlay, kind); own == icon)
    UpdateTransparency(*own, settings, static_cast<uint32_t>(colour));
  if (!PlaceIcon(node, bitmap->Width, bitmap->Height, settings, outer, frame, transform, icon->Width(), icon->Height(),
                 place))
    return false;
  // Icons placed relative to the visualization are drawn once per position, and the insertion
  // fails for the second node that arrives at the same corner. The key is taken before the shift
  // by the renderer's origin, so it does not depend on the part of the view being drawn. Pass 2
  // and icons that are not permanently visible ignore the claim.
  if (overlay.FAreaFlag && overlay.Visibility == vbAlways && pass != 2 &&
      !overlay.FDrawnPositions.insert({place.Left, place.Top}).second)
    return false;
  // Moves the placement into the bitmap's own coordinates: with the renderer's left at 200, an
  // icon from 250 to 266 is drawn from 50 to 66.
  place.Left -= renderer.Left;
  place.Right -= renderer.Left;
  place.Top -= renderer.Top;
  place.Bottom -= renderer.Top;
  const TStretchFilter filter = bitmap->StretchFilter;
  // The bitmap is shared with other drawing, so its filter is put back even if the drawing throws.
  const lu::on_leave restore([bitmap, filter] { bitmap->StretchFilter = filter; });
  bitmap->StretchFilter = VisibleNodesCount <= SmoothIconNodeLimit ? sfNice : sfFast;
  bitmap->DrawImage(icon->ConvertedImage(), place);
  if (placement != nullptr) *placement = place;
  return true;
}

void TTreeLevel::UpdateOverlayOrientation() {
  for (const auto& owned : Overlays) {
    auto* area = dynamic_cast<TOverlayArea*>(owned.get());
    // The y position is tested first, so an area that is relative to the visualization on both
    // axes gets state 1.
    if (area == nullptr) continue;
    // 1: once along y, 0: once along x, 2: at every node.
    area->FAreaState = OfVisualization(area->PositionY) ? 1 : OfVisualization(area->PositionX) ? 0 : 2;
    // Positions claimed in an earlier render would make the next one refuse the same labels and
    // icons, so the set is emptied before new drawing starts.
    area->FDrawnPositions.clear();
    area->FAreaFlag = area->FAreaState != 2;
  }
}

// Draws this level's overlays in their stored order, then recurses, so overlays of deeper levels
// end up on top. The caller selects one visibility per run. Scales and hints are left out here.
void TTreeLevel::RenderOverlays(TRenderObject& renderer, TBitmap32Base* bitmap, TVisibility visibility,
                                int32_t passFlags, const TDependencyCallback& callback) {
  std::optional<TProfileTiming> timing;
  StartRenderTiming(timing, "Render overlays");
  const std::string depth = std::to_string(Depth);
  Lap("Overlays", "Begin", depth);
  const std::vector<IValueSelection*> controls = SelectionControlsOf(*this);
  // Permanently visible overlays are drawn at each candidate node. Others need a node that is
  // selected, either through its selected count or through one of the selection controls.
  const auto selected = [&](const TOverlay& overlay, int32_t k) {
    return overlay.Visibility == vbAlways || SelectedCount(k) > 0 || IsNodeSelectedByControl(k, controls, &callback);
  };
  for (const auto& owned : Overlays) {
    TOverlay& overlay = *owned;
    if (dynamic_cast<TOverlayScale*>(&overlay) != nullptr || dynamic_cast<TOverlayHint*>(&overlay) != nullptr) continue;
    if (overlay.Visibility != visibility) continue;
    const std::string uid = overlay.UID().ToString();
    Lap("Overlay", "Begin", uid);
    // A positive value means that the overlay can reach beyond its node, so it is drawn even where
    // the node itself is out of view. The value then goes to RenderOverlay as the number of levels
    // to climb for the visibility test.
    const int32_t extent = overlay.GetSizeOffset(this);
    auto* icon = dynamic_cast<TOverlayIcon*>(&overlay);
    if (icon != nullptr && icon->ColorAsNodeColor) {
      // Icons tinted as their nodes are drawn in colour order, so that equal colours lie together;
      // the stable sort keeps a picture the same from one render to the next.
      std::vector<uint32_t> keys(static_cast<size_t>(std::max(LevelNodesCount, 0)));
      // The colours are looked up once per node and not inside the comparison, which would repeat
      // the search for a descendant many times. Nodes without a record colour have -1, which as an
      // unsigned key is the largest value and sorts them last.
      for (int32_t k = 0; k < LevelNodesCount; ++k)
        keys[static_cast<size_t>(k)] = static_cast<uint32_t>(FirstRecordColor(*this, k));
      std::vector<int32_t> order(keys.size());
      std::iota(order.begin(), order.end(), 0);
      // Sorts node indexes by key: the keys 7, 3, 7 give the order 1, 0, 2.
      std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)];
      });
      Lap("Overlays", "Sorting nodes on color", "");
      for (const int32_t k : order)
        if (selected(overlay, k)) RenderOverlay(renderer, k, bitmap, overlay, passFlags, 0, Depth, callback);
      Lap("Overlays", "After Rendering icons", "");
    } else {
      for (int32_t k = 0; k < LevelNodesCount; ++k) {
        CheckCanceled();
        // Selection is tested after visibility, so nodes out of view do not cost a query of the
        // selection controls unless the overlay extends beyond its node.
        if (!(IsVisibleNode(*this, k) || extent > 0) || !selected(overlay, k)) continue;
        RenderOverlay(renderer, k, bitmap, overlay, passFlags, 0, extent > 0 ? extent : Depth, callback);
      }
    }
    Lap("Overlay", "End", uid);
  }
  Lap("Overlays", "End", depth);
  if (Down != nullptr) Down->RenderOverlays(renderer, bitmap, visibility, passFlags, callback);
}

// Collects the labels that may need handling by the client. LabelResults later decides for each
// node whether one really does, so a label listed here can still yield no result.
std::vector<TLabelOverlayRef> TTreeLevel::LabelOverlaysForWeb(int32_t flags) const {
  std::vector<TLabelOverlayRef> labels;
  const bool onScreen = (flags & LabelFlagOnScreen) != 0;
  for (size_t i = 0; i < Overlays.size(); ++i) {
    auto* label = dynamic_cast<TOverlayLabel*>(Overlays[i]);
    if (label == nullptr || (onScreen && label->ExportState == esExportOnly)) continue;
    // A label counts as free when it can leave its node: through a negative margin, a position
    // relative to the visualization, or an extent taken from another node.
    bool free = label->LabelMarginLeft < 0 || label->LabelMarginTop < 0 || label->LabelMarginRight < 0 ||
                label->LabelMarginBottom < 0 || OfVisualization(label->PositionX) || OfVisualization(label->PositionY);
    if (!free) {
      // The vertical expression takes precedence, and the horizontal one is looked at only when
      // the vertical one is empty.
      if (!label->NodeVerticalExpression.IsEmpty())
        free = !IsSelf(label->NodeVerticalExpression);
      else if (!label->NodeHorizontalExpression.IsEmpty())
        free = !IsSelf(label->NodeHorizontalExpression);
    }
    // Mouse labels count as interactive unless the on-screen flag is set, and a click action makes
    // any label interactive. A label that is not interactive is listed if it shortens its text
    // with an ellipsis, since its full text may be wanted; a mouse label under the on-screen flag
    // is excluded from that.
    const bool mouse = label->Visibility == vbMouse;
    const bool interactive = (mouse && !onScreen) || !label->OnClickActionList.UID.empty();
    const bool listed = ((flags & LabelFlagFreeOnly) == 0 || free) && (label->Visibility == vbAlways || mouse) &&
                        (interactive || (label->WordEllipsisNEW && !(mouse && onScreen)));
    // The index is the position among all overlays, not among the labels: a label stored third
    // gets 2 even if the first two overlays are icons.
    if (listed) labels.push_back({label, static_cast<int32_t>(i)});
  }
  return labels;
}

// Evaluates the listed labels at one node and keeps those the client has to act on. An index out
// of range gives an empty list.
std::vector<TLabelResult> TTreeLevel::LabelResults(const std::vector<TLabelOverlayRef>& labels, TRenderObject& renderer,
                                                   int32_t index, TBitmap32Base* bitmap, int32_t flags,
                                                   const TDependencyCallback& callback) {
  std::vector<TLabelResult> results;
  if (index < 0 || index >= LevelNodesCount) return results;
  for (const TLabelOverlayRef& ref : labels) {
    TOverlayLabel& label = *ref.Label;
    if (!VisibleByExpression(*this, index, label.VisibilityExpressionObj.get(), callback)) continue;
    const TFloatRect outer = NodeRect(index);
    const TFloatRect inner = Down != nullptr ? FrameOf(*this, index) : outer;
    // The fit test is requested whatever the caller's flags say, because NeedsClient depends on
    // it.
    TLabelResult result = LabelResultAt(renderer, index, label, bitmap, ChildrenMargins(index), outer, inner,
                                        flags | LabelFlagFindOutIfFits, callback);
    // This must stay in step with the interactive test in LabelOverlaysForWeb, or labels listed
    // there would be dropped here for the wrong reason.
    const bool interactive =
        (label.Visibility == vbMouse && (flags & LabelFlagOnScreen) == 0) || !label.OnClickActionList.UID.empty();
    // A label without text lines has nothing to show and is dropped even if it has a click action.
    if ((interactive || result.NeedsClient) && !result.Placement.Lines.empty()) {
      result.OverlayIndex = ref.Index;
      results.push_back(std::move(result));
    }
  }
  return results;
}

TLabelResult TTreeLevel::LabelResultAt(TRenderObject& renderer, int32_t index, TOverlayLabel& label,
                                       TBitmap32Base* bitmap, const TFloatRect& margins, const TFloatRect& outer,
                                       const TFloatRect& inner, int32_t flags, const TDependencyCallback& callback) {
  TLabelOverlaySettings settings = LabelSettings(*this, label);
  TLevelLabelNode node(*this, index, label, callback);
  const TCoordinateTransform transform =
      Up != nullptr && ParentOf(*this, index) >= 0 ? ParentTransform(*this, index) : TransFormIdentityRecord(index);
  // The result is calculated whatever the caller asks for, since the placement returned here is
  // built from it.
  const auto setting = TLabelRenderSetting::FromBits(static_cast<uint32_t>(flags | (1 << lrsCalculateResult)));
  TLabelResult result;
  result.Placement =
      DudizezAzevoz::RenderLabel(renderer, bitmap, SettingsOf(*this), settings, node, transform, outer, inner,
                                 NodeMarginsOf(margins), NodeCentre(index), LabelLevelOf(*this), setting);
  // True when there is text and it does not fit. Without the fit test in the setting the answer is
  // false, as nothing was measured.
  result.NeedsClient =
      setting.Contains(lrsFindoutIfTextFits) && !result.Placement.Lines.empty() && !result.Placement.Fits;
  return result;
}

// Takes the node's text, blanks out infinite values and puts the sort arrow in front where the
// label is a sort header. The arrow is added after the blanking, so an infinite value can still
// show an arrow without text.
std::string TTreeLevel::NodeLabelText(int32_t index, TOverlayLabel& label, const TDependencyCallback& callback) {
  std::string text = GetNodeText(index, label, callback);
  if (text == "INF" || text == "-INF") text.clear();
  if (Tree == nullptr) return text;
  bool valueKnown = false;
  std::string valueText;
  // Each entry pairs a label with the value it is a header for. Other labels pass through the loop
  // without evaluating anything.
  for (const auto& [header, headerValue] : Tree->FHeaderOverlays) {
    if (header != &label) continue;
    // The node's value text is built at most once per call, and only for a label that is a header.
    // Special values below 0 and indexes past the attribute's values leave it empty.
    if (!valueKnown) {
      const TValueIndex v = Covers(NValueIndex, index) ? NValueIndex[static_cast<uint64_t>(index)] : -1;
      if (DivisionAttribute != nullptr && v >= 0 && v < DivisionAttribute->UniqueValueCount())
        valueText = DivisionAttribute->ValueToString(v, StandardFormatSettings);
      valueKnown = true;
    }
    // An entry with an empty value applies to every node; any other entry must equal the node's
    // value text.
    if (!headerValue.empty() && headerValue != valueText) continue;
    // Without view settings the descending arrow is used.
    const bool ascending = ViewSettings != nullptr && ViewSettings->SortOverlayDirIsAsc;
    text = (ascending ? "\xE2\x96\xB2 " : "\xE2\x96\xBC ") + text;
  }
  return text;
}

void AssignAxisScaleOverlays(TTreeLevel& level) {
  // Both slots are emptied first, so a scale that was removed does not linger. Slot 1 takes the
  // category or date axis and slot 0 the other kind; if several scales share a kind, the last one
  // wins. The pointers are not owned, so this has to run again after the level's overlays change.
  level.AxisScaleOverlays = {};
  for (const auto& overlay : level.Overlays)
    if (auto* scale = dynamic_cast<TOverlayScale*>(overlay.get()))
      level.AxisScaleOverlays[scale->IsCategoryDateAxis ? 1 : 0] = scale;
}

}  // namespace DudizezAzevoz
