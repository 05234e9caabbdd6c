#include "gr32/UNodeLabels.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"
#include "lu/on_leave.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace DudizezAzevoz {

namespace {

// Where along one axis a text sits in its rectangle.
enum class TAlong { Start, Centre, End };

TAlong AlongX(TDivisionLabelPositionX p) {
  switch (p.ToInt()) {
    case lpxLeft:
    case lpxLeftOfVisualization:
    case lpxLeftOfLeftMargin:
    case lpxLeftOfRightMargin:
    case lpxLeftOfInner:
      return TAlong::Start;
    case lpxRight:
    case lpxRightOfVisualization:
    case lpxRightOfLeftMargin:
    case lpxRightOfRightMargin:
    case lpxRightOfInner:
      return TAlong::End;
    default:
      return TAlong::Centre;
  }
}

TAlong AlongY(TDivisionLabelPositionY p) {
  switch (p.ToInt()) {
    case lpyTop:
    case lpyTopOfVisualization:
    case lpyTopOfBottomMargin:
    case lpyTopOfTopMargin:
    case lpyTopOfInner:
      return TAlong::Start;
    case lpyBottom:
    case lpyBottomOfVisualization:
    case lpyBottomOfTopMargin:
    case lpyBottomOfBottomMargin:
    case lpyBottomOfInner:
      return TAlong::End;
    default:
      return TAlong::Centre;
  }
}

bool OfVisualizationX(TDivisionLabelPositionX p) {
  return p == lpxLeftOfVisualization || p == lpxCenterOfVisualization || p == lpxRightOfVisualization;
}
bool OfVisualizationY(TDivisionLabelPositionY p) {
  return p == lpyTopOfVisualization || p == lpyCenterOfVisualization || p == lpyBottomOfVisualization;
}
bool OfLeftMargin(TDivisionLabelPositionX p) {
  return p == lpxLeftOfLeftMargin || p == lpxCenterOfLeftMargin || p == lpxRightOfLeftMargin;
}
bool OfRightMargin(TDivisionLabelPositionX p) {
  return p == lpxLeftOfRightMargin || p == lpxCenterOfRightMargin || p == lpxRightOfRightMargin;
}
bool OfTopMargin(TDivisionLabelPositionY p) {
  return p == lpyCenterOfTopMargin || p == lpyBottomOfTopMargin || p == lpyTopOfTopMargin;
}
bool OfBottomMargin(TDivisionLabelPositionY p) {
  return p == lpyCenterOfBottomMargin || p == lpyTopOfBottomMargin || p == lpyBottomOfBottomMargin;
}

TFloatRect Transposed(const TFloatRect& r) { return {r.Top, r.Left, r.Bottom, r.Right}; }

bool Meets(const TFloatRect& r, const TRenderObject& renderer, float grow) {
  return r.Left - grow < static_cast<float>(renderer.Right) && r.Right + grow > static_cast<float>(renderer.Left) &&
         r.Top - grow < static_cast<float>(renderer.Bottom) && r.Bottom + grow > static_cast<float>(renderer.Top);
}

// Rounded up and held to the int range (NaN gives 0): transforms and node rectangles may be anything.
int32_t CeilInt(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::ceil(double(value)), double(INT32_MIN), double(INT32_MAX)));
}
int32_t TruncInt(float value) {
  if (std::isnan(value)) return 0;
  return static_cast<int32_t>(std::clamp(std::trunc(double(value)), double(INT32_MIN), double(INT32_MAX)));
}

TRect RoundedUp(const TFloatRect& r) { return {CeilInt(r.Left), CeilInt(r.Top), CeilInt(r.Right), CeilInt(r.Bottom)}; }

void SetAlignment(TDrawTextParams& flags, TAlong horizontal, TAlong vertical) {
  for (const auto f : {dtLEFT, dtHCENTER, dtRIGHT, dtTOP, dtVCENTER, dtBOTTOM}) flags.Exclude(f);
  flags.Include(horizontal == TAlong::Start ? dtLEFT : horizontal == TAlong::End ? dtRIGHT : dtHCENTER);
  flags.Include(vertical == TAlong::Start ? dtTOP : vertical == TAlong::End ? dtBOTTOM : dtVCENTER);
}

// Places an extent of size along [low, high) by where the text sits, centring with the left edge
// truncated and the right rounded up when asked.
void PlaceAlong(float& low, float& high, float size, TAlong along, bool roundCentre) {
  switch (along) {
    case TAlong::Start:
      high = low + size;
      break;
    case TAlong::End:
      low = high - size;
      break;
    case TAlong::Centre: {
      const float centre = (low + high) / 2;
      low = roundCentre ? std::trunc(centre - size / 2) : centre - size / 2;
      high = roundCentre ? std::ceil(centre + size / 2) : centre + size / 2;
      break;
    }
  }
}

// The label font on the bitmap, in the colour its colour method gives; returns that colour.
uint32_t SetupLabelFont(TBitmap32Base& bitmap, const TLabelOverlaySettings& label, ILabelNode& node) {
  bitmap.Font = label.LabelFont;
  if (label.ColorMethod == lcFixed) return label.LabelFont.Color.Color;
  const uint32_t colour = node.AttributeColour().value_or(0xFF000000u);
  bitmap.Font.SetColor(TLUColor{TUID(), std::string(), colour, cmCustom});
  return colour;
}

TRect Measured(TBitmap32Base& bitmap, const IModelSettings* colors, const TRect& rect, TDrawTextParams flags,
               const std::string& text, std::vector<std::string>* lines) {
  TRect calc = rect;
  bitmap.Textout(colors, rect, flags, text, false, &calc, lines);
  return calc;
}

// The label's own margins inside the node, as floats.
struct TLabelInset {
  float Left;
  float Top;
  float Right;
  float Bottom;
};

TLabelInset InsetOf(const TLabelOverlaySettings& label) {
  return {static_cast<float>(label.LabelMarginLeft), static_cast<float>(label.LabelMarginTop),
          static_cast<float>(label.LabelMarginRight), static_cast<float>(label.LabelMarginBottom)};
}

// Where the label goes and the state its placement carries from phase to phase.
struct TLabelPlacement {
  TDivisionLabelPositionX PositionX;
  TDivisionLabelPositionY PositionY;
  TFloatRect Rect;
  TFloatRect Clip;
  TDrawTextParams Flags;
  TAlong AlongX = TAlong::Centre;
  TAlong AlongY = TAlong::Centre;
  float ChartWidth = 0;
  float ChartHeight = 0;
  float TextWidth = 0;
};

// A node that knows its own extent on an axis overrides the rectangles given for it.
void ApplyNodeExtents(ILabelNode& node, TFloatRect& rect, TFloatRect& inner) {
  TFloatRect outer;
  TFloatRect innerOf;
  if (node.ExtentNode(true, outer, innerOf)) {
    rect.Left = outer.Left;
    rect.Right = outer.Right;
    inner.Left = innerOf.Left;
    inner.Right = innerOf.Right;
  }
  if (node.ExtentNode(false, outer, innerOf)) {
    rect.Top = outer.Top;
    rect.Bottom = outer.Bottom;
    inner.Top = innerOf.Top;
    inner.Bottom = innerOf.Bottom;
  }
}

// Negative values flip margin positions, and automatic positions pick the widest margin (which may narrow the
// rectangle to that margin) or the node's centre.
void ResolvePositions(TLabelPlacement& p, const TLabelOverlaySettings& label, ILabelNode& node,
                      const TLabelLevel& level, const TNodeMargins& margins, const TLabelInset& inset,
                      const TFloatRect& inner) {
  TFloatRect& rect = p.Rect;
  p.PositionX = label.PositionX;
  p.PositionY = label.PositionY;
  if (p.PositionY == lpyBottomOfTopMargin && !level.ChildrenMarginTopFixed && node.NodeValueNegative())
    p.PositionY = lpyTopOfBottomMargin;
  if (p.PositionX == lpxLeftOfRightMargin && !level.ChildrenMarginRightFixed && node.NodeValueNegative())
    p.PositionX = lpxRightOfLeftMargin;

  float h = 0;
  float v = 0;
  if ((p.PositionX == lpxAuto || p.PositionY == lpyAuto) && level.HasChildLevel) {
    h = std::max(rect.Right - inner.Right, inner.Left - rect.Left);
    v = std::max(rect.Bottom - inner.Bottom, inner.Top - rect.Top);
  }
  if (p.PositionX == lpxAuto) {
    p.PositionX = level.PolarMethod == trPolarXtoR ? lpxRight : lpxCenter;
    if (OfVisualizationY(p.PositionY)) {
      p.PositionX = lpxCenter;
    } else if (p.PositionX == lpxCenter && h > v && h > 8) {
      if (level.ChildrenMarginLeft2 > 0) {
        rect.Right = rect.Left + margins.Left - inset.Left;
      } else if (level.ChildrenMarginRight2 > 0) {
        rect.Left = rect.Right - margins.Right + inset.Right;
      } else {
        p.PositionX = level.ChildrenMarginLeftFixed ? lpxRight : lpxLeft;
      }
    }
  }
  if (p.PositionY == lpyAuto) {
    p.PositionY = level.PolarMethod == trPolarYtoR ? lpyBottom : lpyCenter;
    if (OfVisualizationX(p.PositionX)) {
      p.PositionY = lpyCenter;
    } else if (p.PositionY == lpyCenter && v >= h && v >= 12) {
      const float t = margins.Top;
      const float b = margins.Bottom;
      if (t > 0 && t >= b) {
        rect.Bottom = rect.Top + t - inset.Top;
      } else if (b > 0 && b >= t) {
        rect.Top = rect.Bottom - b + inset.Bottom;
      } else {
        p.PositionY = level.ChildrenMarginTopFixed ? lpyBottom : lpyTop;
      }
    }
  }
}

// Narrows the rectangle to the part of the node (or the whole chart) the positions name; the clipping
// rectangle, the node less the label margins, widens to the chart for chart positions.
void NarrowToPosition(TLabelPlacement& p, const TLabelInset& inset, const TFloatRect& inner) {
  TFloatRect& rect = p.Rect;
  if (OfVisualizationX(p.PositionX)) {
    rect.Left = 2 + inset.Left;
    rect.Right = p.ChartWidth - inset.Right - 2;
    p.Clip.Left = 2;
    p.Clip.Right = p.ChartWidth - 2;
  } else if (OfLeftMargin(p.PositionX)) {
    rect.Right = std::min(rect.Right, inner.Left - inset.Right);
  } else if (OfRightMargin(p.PositionX)) {
    rect.Left = std::max(rect.Left, inner.Right + inset.Left);
  } else if (p.PositionX == lpxLeftOfInner || p.PositionX == lpxRightOfInner) {
    rect.Left = inner.Left + inset.Left;
    rect.Right = inner.Right - inset.Right;
  }
  if (OfVisualizationY(p.PositionY)) {
    rect.Top = 2 + inset.Top;
    rect.Bottom = p.ChartHeight - inset.Bottom - 2;
    p.Clip.Top = 2;
    p.Clip.Bottom = p.ChartHeight - 2;
  } else if (OfTopMargin(p.PositionY)) {
    rect.Bottom = std::min(rect.Bottom, inner.Top - inset.Bottom);
  } else if (OfBottomMargin(p.PositionY)) {
    rect.Top = std::max(rect.Top, inner.Bottom + inset.Top);
  } else if (p.PositionY == lpyTopOfInner || p.PositionY == lpyBottomOfInner) {
    rect.Top = inner.Top + inset.Top;
    rect.Bottom = inner.Bottom - inset.Bottom;
  }
}

// A text that may run past its rectangle is pulled back inside the chart's width; one wider than the chart
// is wrapped and shortened.
void KeepInsideWidth(TLabelPlacement& p, float textWidth, bool shiftCentred) {
  TFloatRect& rect = p.Rect;
  const float t = textWidth;
  const float w = p.ChartWidth;
  if (p.AlongX == TAlong::Start) {
    if (rect.Right > w - 2) {
      rect.Left = w - t - 2;
    }
  } else if (p.AlongX == TAlong::Centre) {
    if (shiftCentred) {
      if (rect.Right + 2 > w) {
        rect.Left = w - t - 5;
        rect.Right = w - 2;
      }
      if (rect.Left - 2 < 0) {
        rect.Left = 2;
        rect.Right = t + 5;
      }
    }
  } else if (rect.Left < 2) {
    rect.Left = 2;
    rect.Right = t + 2;
  }
  if (t > w) {
    rect.Left = 0;
    rect.Right = w;
    p.Flags.Include(dtWORDBREAK);
    p.Flags.Include(dtWORD_ELLIPSIS);
  }
}

// Places the text's height in the rectangle, centred when it is too tall, and keeps it inside the chart.
void PlaceVertically(TLabelPlacement& p, float textHeight) {
  TFloatRect& rect = p.Rect;
  const float chartHeight = p.ChartHeight;
  if (textHeight > rect.Height()) {
    p.AlongY = TAlong::Centre;
    PlaceAlong(rect.Top, rect.Bottom, textHeight, TAlong::Centre, false);
    return;
  }
  PlaceAlong(rect.Top, rect.Bottom, textHeight, p.AlongY, false);
  if (p.AlongY == TAlong::Start && rect.Bottom > chartHeight) {
    rect.Top -= rect.Bottom - (chartHeight - 2);
    rect.Bottom = chartHeight - 2;
  } else if (p.AlongY == TAlong::Centre) {
    if (rect.Top < 2) {
      rect.Bottom += 2 - rect.Top;
      rect.Top = 2;
    }
    if (rect.Bottom > chartHeight - 2) {
      rect.Top -= rect.Bottom - (chartHeight - 2);
      rect.Bottom = chartHeight - 2;
    }
  } else if (p.AlongY == TAlong::End && rect.Top < 2) {
    rect.Bottom += 2 - rect.Top;
    rect.Top = 2;
  }
}

// A vertical label is placed in transposed coordinates; this turns the placement (and the chart) over.
void TransposePlacement(TLabelPlacement& p) {
  p.Rect = Transposed(p.Rect);
  p.Clip = Transposed(p.Clip);
  std::swap(p.ChartWidth, p.ChartHeight);
}

// Placement on the screen's own axes: measures the text, places it along both axes inside the chart. False
// when the label is not to be drawn (it does not fit, or its position is taken).
bool PlaceOnScreen(TLabelPlacement& p, TBitmap32Base& bitmap, const IModelSettings* colors,
                   const TLabelOverlaySettings& label, const std::string& text, bool vertical, bool onlyIfFits,
                   const TFloatRect& available, TLabelRenderSetting flags) {
  TFloatRect& rect = p.Rect;
  if (vertical) {
    TransposePlacement(p);
    std::swap(p.AlongX, p.AlongY);
  }
  const TRect measureRect{CeilInt(rect.Left), CeilInt(rect.Top), TruncInt(rect.Right), TruncInt(rect.Bottom)};
  const TRect calc = Measured(bitmap, colors, measureRect, p.Flags, text, nullptr);
  // The measured width is truncated, while the ellipsis needs the text's whole fractional width: one
  // pixel more keeps a text drawn in its own measured width from being shortened.
  float t = static_cast<float>(calc.Right - calc.Left + 1);
  if (label.Clip) t = std::min(t, rect.Width());
  const auto textHeight = static_cast<float>(calc.Bottom - calc.Top);
  p.TextWidth = t;

  PlaceAlong(rect.Left, rect.Right, t, p.AlongX, true);
  const bool mayRunPast = (!p.Flags.Contains(dtWORD_ELLIPSIS) && !p.Flags.Contains(dtWORDBREAK) &&
                           p.Flags.Contains(dtNOCLIP)) ||
                          label.OfVisualization;
  if (mayRunPast) KeepInsideWidth(p, t, !(onlyIfFits && !label.Clip && !label.OfVisualization));
  PlaceVertically(p, textHeight);
  SetAlignment(p.Flags, p.AlongX, p.AlongY);

  if (vertical) {
    TransposePlacement(p);
    const bool left = p.Flags.Contains(dtLEFT);
    const bool right = p.Flags.Contains(dtRIGHT);
    p.Flags.Exclude(dtLEFT);
    p.Flags.Exclude(dtRIGHT);
    if (left) p.Flags.Include(dtRIGHT);
    if (right) p.Flags.Include(dtLEFT);
  }

  if (onlyIfFits && !label.Clip && !label.OfVisualization) {
    constexpr float Slack = 0.01f;
    if (rect.Left < available.Left - Slack || rect.Top < available.Top - Slack ||
        rect.Right > available.Right + Slack || rect.Bottom > available.Bottom + Slack)
      return false;
  }
  return !(label.Visibility == vbAlways && !flags.Contains(lrsSkipDuplicateCheck) && label.ClaimDrawnPosition &&
           !label.ClaimDrawnPosition(CeilInt(rect.Left), CeilInt(rect.Top)));
}

// Placement through a coordinate transform: the text's box is sized, centred on the transformed centre and
// shifted inside the chart. False when the label does not fit the node.
bool PlaceTransformed(TLabelPlacement& p, TBitmap32Base& bitmap, const IModelSettings* colors, const std::string& text,
                      bool vertical, bool onlyIfFits, const TCoordinateTransform& transform, TFloatPoint reference,
                      const TLabelInset& inset) {
  TFloatRect& rect = p.Rect;
  TDrawTextParams measureFlags = p.Flags;
  measureFlags.Exclude(dtNOPREFIX);
  // The rectangle is empty: an ellipsis would shorten every line to its first letter before the
  // box is sized, so the box is sized for the whole lines and drawing shortens what does not fit.
  measureFlags.Exclude(dtWORD_ELLIPSIS);
  const TRect calc = Measured(bitmap, colors, TRect{}, measureFlags, text, nullptr);
  float w = static_cast<float>(calc.Right - calc.Left) + 1;
  float hgt = static_cast<float>(calc.Bottom - calc.Top);
  p.TextWidth = w;
  PlaceAlong(rect.Left, rect.Right, w, p.AlongX, false);
  PlaceAlong(rect.Top, rect.Bottom, hgt, p.AlongY, false);
  SetAlignment(p.Flags, p.AlongX, p.AlongY);
  if (vertical) std::swap(w, hgt);
  const TFloatPoint centre = transform((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
  rect = {centre.X - w / 2, centre.Y - hgt / 2, centre.X + w / 2, centre.Y + hgt / 2};
  if (onlyIfFits) {
    const TFloatRect& clip = p.Clip;
    // Nearly pi / 4: the share of its box that an ellipse covers, as the fitting has always used it.
    if (w * hgt * 0.785375f > clip.Width() * clip.Height()) return false;
    const TFloatPoint topLeft = transform(clip.Left, clip.Top);
    const TFloatPoint bottomRight = transform(clip.Right, clip.Bottom);
    const auto squared = [&](TFloatPoint q) {
      return (q.X - reference.X) * (q.X - reference.X) + (q.Y - reference.Y) * (q.Y - reference.Y);
    };
    if (!(std::fabs(squared(topLeft) - squared(bottomRight)) >= 64)) return false;
  }
  const auto shift = [](float& low, float& high, float min, float max) {
    if (low < min) {
      high += min - low;
      low = min;
    }
    if (high > max) {
      low -= high - max;
      high = max;
    }
  };
  shift(rect.Left, rect.Right, inset.Left, p.ChartWidth - inset.Right);
  shift(rect.Top, rect.Bottom, inset.Top, p.ChartHeight - inset.Bottom);
  return true;
}

// Draws the placed label (with its shadow) unless only the result is asked for, and reports what was drawn;
// a calculation also gives the wrapped lines and whether the whole text fits.
TLabelDrawResult DrawPlacedLabel(TRenderObject& renderer, TBitmap32Base& bitmap, const IModelSettings* colors,
                                 TLabelOverlaySettings& label, const TLabelPlacement& p, const std::string& text,
                                 bool vertical, uint32_t textColour, TLabelRenderSetting flags) {
  TLabelDrawResult result;
  const TDrawTextParams& textFlags = p.Flags;
  const TRect labelRect = RoundedUp(p.Rect);
  const bool calculate = flags.Contains(lrsCalculateResult);
  // A calculation draws no label, so it draws no shadow either: the bitmap is a layer of the picture, and
  // a shadow there would be a black text under no label.
  if (!calculate && label.DisplayTextShadow && !label.DrawBackgroundRectangle) {
    const TFontSettings font = bitmap.Font;
    bitmap.Font.SetColor(TLUColor{TUID(), std::string(), 0xFF000000u, cmCustom});
    const TRect shadowRect{labelRect.Left + 1, labelRect.Top + 1, labelRect.Right + 1, labelRect.Bottom + 1};
    renderer.DrawLabel(colors, text, shadowRect, textFlags, &bitmap, false, false, 0, 0, false, 0, 0, 0, shadowRect,
                       vertical);
    bitmap.Font = font;
  }
  label.LastLabelRect = labelRect;
  if (!calculate) {
    renderer.DrawLabel(colors, text, labelRect, textFlags, &bitmap, label.DrawBackgroundRectangle,
                       label.DrawOutLineRectangle, label.BackgroundRectangleColor, label.OutlineRectangleColor,
                       label.DisplayTextShadow, 0xFF000000u, 2, 2, labelRect, vertical);
  }
  result.Drawn = true;
  result.Rect = labelRect;
  result.FontSize = label.LabelFont.Size;
  result.Orientation = vertical ? 2 : 1;
  result.TextWidth = TruncInt(p.TextWidth);
  result.TextColor = textColour;
  if (calculate) {
    TRect measured = labelRect;
    bitmap.Textout(colors, labelRect, textFlags, text, vertical, &measured, &result.Lines);
    if (flags.Contains(lrsFindoutIfTextFits)) {
      TDrawTextParams full = textFlags;
      full.Exclude(dtWORD_ELLIPSIS);
      TRect ignored = labelRect;
      bitmap.Textout(colors, labelRect, full, text, vertical, &ignored, &result.FullLines);
      result.Fits = result.FullLines == result.Lines;
    }
  }
  return result;
}

}  // namespace

TLabelDrawResult RenderLabel(TRenderObject& renderer, TBitmap32Base* bitmap, const IModelSettings* colors,
                             TLabelOverlaySettings& label, ILabelNode& node, const TCoordinateTransform& transform,
                             TFloatRect rect, TFloatRect inner, const TNodeMargins& margins, TFloatPoint reference,
                             const TLabelLevel& level, TLabelRenderSetting flags) {
  if (bitmap == nullptr) return {};
  if (!flags.Contains(lrsIgnoreNodeSizes)) ApplyNodeExtents(node, rect, inner);
  const bool onScreenCheck = flags.Contains(lrsOnScreenCheck) && !level.Transformed;
  if (onScreenCheck && !Meets(rect, renderer, 100)) return {};
  if (rect.Height() == 0) return {};
  const bool onlyIfFits = label.DisplayLabelOnlyIfFits && label.Visibility != vbMouse;
  if (onlyIfFits && (rect.Height() < 12 || rect.Width() < 8)) return {};

  const TLabelInset inset = InsetOf(label);
  rect.Left += inset.Left;
  rect.Top += inset.Top;
  rect.Right -= inset.Right;
  rect.Bottom -= inset.Bottom;
  if (label.LabelFont.Size == 0) return {};
  bitmap->Font = label.LabelFont;

  TLabelPlacement p;
  p.Rect = rect;
  // Taken before an automatic position narrows the rectangle to a margin: the label may still reach
  // over the whole node.
  p.Clip = rect;
  ResolvePositions(p, label, node, level, margins, inset, inner);
  p.ChartWidth = static_cast<float>(renderer.ChartWidth);
  p.ChartHeight = static_cast<float>(renderer.ChartHeight);
  NarrowToPosition(p, inset, inner);
  if (onScreenCheck && !Meets(p.Rect, renderer, 100)) return {};
  const TFloatRect available = p.Rect;

  const std::string text = node.LabelText();
  if (text.empty()) return {};

  p.Flags = TDrawTextParams{dtEXPANDTABS, dtNOPREFIX};
  if (label.WrapLines) p.Flags.Include(dtWORDBREAK);
  if (label.WordEllipsisNEW) p.Flags.Include(dtWORD_ELLIPSIS);
  if (!label.Clip) p.Flags.Include(dtNOCLIP);

  const bool vertical = label.Orientation == lrVertial;
  p.AlongX = AlongX(p.PositionX);
  p.AlongY = AlongY(p.PositionY);
  const bool onScreen = !level.Transformed || label.OfVisualization;
  // On a transformed level the label keeps the colour of its font: the colour method is for labels on
  // screen only.
  const uint32_t textColour = onScreen ? SetupLabelFont(*bitmap, label, node) : label.LabelFont.Color.Color;

  // Measured, then drawn with its shadow: the text is laid out once for all of them.
  TTextLayouts layouts;
  TTextLayouts* const lent = bitmap->KeptLayouts;
  bitmap->KeptLayouts = &layouts;
  const auto giveBack = lu::on_leave([bitmap, lent] { bitmap->KeptLayouts = lent; });
  const bool placed =
      onScreen ? PlaceOnScreen(p, *bitmap, colors, label, text, vertical, onlyIfFits, available, flags)
               : PlaceTransformed(p, *bitmap, colors, text, vertical, onlyIfFits, transform, reference, inset);
  if (!placed) return {};

  if (!p.Flags.Contains(dtNOCLIP)) {
    p.Rect.Left = std::max(p.Rect.Left, p.Clip.Left);
    p.Rect.Right = std::min(p.Rect.Right, p.Clip.Right);
  }
  return DrawPlacedLabel(renderer, *bitmap, colors, label, p, text, vertical, textColour, flags);
}

}  // namespace DudizezAzevoz
