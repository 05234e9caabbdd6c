#include "gr32/UNodeLabels.h"

#include "gr32/UBitmap32.h"
#include "gr32/USoftwareRenderer.h"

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

TRect Measured(TBitmap32Base& bitmap, const IModelContext* colors, const TRect& rect, TDrawTextParams flags,
               const std::string& text, std::vector<std::string>* lines) {
  TRect calc = rect;
  bitmap.Textout(colors, rect, flags, text, false, &calc, lines);
  return calc;
}

}  // namespace

TLabelDrawResult RenderLabel(TRenderObject& renderer, TBitmap32Base* bitmap, const IModelContext* colors,
                             TLabelOverlaySettings& label, ILabelNode& node, const TCoordinateTransform& transform,
                             TFloatRect rect, TFloatRect inner, const TNodeMargins& margins, TFloatPoint reference,
                             const TLabelLevel& level, TLabelRenderSetting flags) {
  TLabelDrawResult result;
  if (bitmap == nullptr) return result;
  if (!flags.Contains(lrsIgnoreNodeSizes)) {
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
  const bool onScreenCheck = flags.Contains(lrsOnScreenCheck) && !level.Transformed;
  if (onScreenCheck && !Meets(rect, renderer, 100)) return result;
  if (rect.Height() == 0) return result;
  const bool onlyIfFits = label.DisplayLabelOnlyIfFits && label.Visibility != vbMouse;
  if (onlyIfFits && (rect.Height() < 12 || rect.Width() < 8)) return result;

  const auto marginLeft = static_cast<float>(label.LabelMarginLeft);
  const auto marginTop = static_cast<float>(label.LabelMarginTop);
  const auto marginRight = static_cast<float>(label.LabelMarginRight);
  const auto marginBottom = static_cast<float>(label.LabelMarginBottom);
  rect.Left += marginLeft;
  rect.Top += marginTop;
  rect.Right -= marginRight;
  rect.Bottom -= marginBottom;
  if (label.LabelFont.Size == 0) return result;
  bitmap->Font = label.LabelFont;

  TDivisionLabelPositionX positionX = label.PositionX;
  TDivisionLabelPositionY positionY = label.PositionY;
  if (positionY == lpyBottomOfTopMargin && !level.ChildrenMarginTopFixed && node.NodeValueNegative())
    positionY = lpyTopOfBottomMargin;
  if (positionX == lpxLeftOfRightMargin && !level.ChildrenMarginRightFixed && node.NodeValueNegative())
    positionX = lpxRightOfLeftMargin;

  float h = 0;
  float v = 0;
  if ((positionX == lpxAuto || positionY == lpyAuto) && level.HasChildLevel) {
    h = std::max(rect.Right - inner.Right, inner.Left - rect.Left);
    v = std::max(rect.Bottom - inner.Bottom, inner.Top - rect.Top);
  }
  if (positionX == lpxAuto) {
    positionX = level.PolarMethod == trPolarXtoR ? lpxRight : lpxCenter;
    if (OfVisualizationY(positionY)) {
      positionX = lpxCenter;
    } else if (positionX == lpxCenter && h > v && h > 8) {
      if (level.ChildrenMarginLeft2 > 0) {
        rect.Right = rect.Left + margins.Left - marginLeft;
      } else if (level.ChildrenMarginRight2 > 0) {
        rect.Left = rect.Right - margins.Right + marginRight;
      } else {
        positionX = level.ChildrenMarginLeftFixed ? lpxRight : lpxLeft;
      }
    }
  }
  if (positionY == lpyAuto) {
    positionY = level.PolarMethod == trPolarYtoR ? lpyBottom : lpyCenter;
    if (OfVisualizationX(positionX)) {
      positionY = lpyCenter;
    } else if (positionY == lpyCenter && v >= h && v >= 12) {
      const float t = margins.Top;
      const float b = margins.Bottom;
      if (t > 0 && t >= b) {
        rect.Bottom = rect.Top + t - marginTop;
      } else if (b > 0 && b >= t) {
        rect.Top = rect.Bottom - b + marginBottom;
      } else {
        positionY = level.ChildrenMarginTopFixed ? lpyBottom : lpyTop;
      }
    }
  }

  // The clipping rectangle starts as the node less the label margins.
  TFloatRect clip = rect;
  float chartWidth = static_cast<float>(renderer.ChartWidth);
  float chartHeight = static_cast<float>(renderer.ChartHeight);
  if (OfVisualizationX(positionX)) {
    rect.Left = 2 + marginLeft;
    rect.Right = chartWidth - marginRight - 2;
    clip.Left = 2;
    clip.Right = chartWidth - 2;
  } else if (OfLeftMargin(positionX)) {
    rect.Right = std::min(rect.Right, inner.Left - marginRight);
  } else if (OfRightMargin(positionX)) {
    rect.Left = std::max(rect.Left, inner.Right + marginLeft);
  } else if (positionX == lpxLeftOfInner || positionX == lpxRightOfInner) {
    rect.Left = inner.Left + marginLeft;
    rect.Right = inner.Right - marginRight;
  }
  if (OfVisualizationY(positionY)) {
    rect.Top = 2 + marginTop;
    rect.Bottom = chartHeight - marginBottom - 2;
    clip.Top = 2;
    clip.Bottom = chartHeight - 2;
  } else if (OfTopMargin(positionY)) {
    rect.Bottom = std::min(rect.Bottom, inner.Top - marginBottom);
  } else if (OfBottomMargin(positionY)) {
    rect.Top = std::max(rect.Top, inner.Bottom + marginTop);
  } else if (positionY == lpyTopOfInner || positionY == lpyBottomOfInner) {
    rect.Top = inner.Top + marginTop;
    rect.Bottom = inner.Bottom - marginBottom;
  }
  if (onScreenCheck && !Meets(rect, renderer, 100)) return result;
  const TFloatRect available = rect;

  const std::string text = node.LabelText();
  if (text.empty()) return result;

  TDrawTextParams textFlags{dtEXPANDTABS, dtNOPREFIX};
  if (label.WrapLines) textFlags.Include(dtWORDBREAK);
  if (label.WordEllipsisNEW) textFlags.Include(dtWORD_ELLIPSIS);
  if (!label.Clip) textFlags.Include(dtNOCLIP);

  const bool vertical = label.Orientation == lrVertial;
  TAlong alongX = AlongX(positionX);
  TAlong alongY = AlongY(positionY);
  const uint32_t textColour = SetupLabelFont(*bitmap, label, node);
  float textWidth = 0;

  if (!level.Transformed || label.OfVisualization) {
    if (vertical) {
      rect = Transposed(rect);
      clip = Transposed(clip);
      std::swap(chartWidth, chartHeight);
      std::swap(alongX, alongY);
    }
    const TRect measureRect{CeilInt(rect.Left), CeilInt(rect.Top), TruncInt(rect.Right), TruncInt(rect.Bottom)};
    const TRect calc = Measured(*bitmap, colors, measureRect, textFlags, text, nullptr);
    // The measured width is truncated, while the ellipsis needs the text's whole fractional width: one
    // pixel more keeps a text drawn in its own measured width from being shortened.
    float t = static_cast<float>(calc.Right - calc.Left + 1);
    if (label.Clip) t = std::min(t, rect.Width());
    const auto textHeight = static_cast<float>(calc.Bottom - calc.Top);
    textWidth = t;

    PlaceAlong(rect.Left, rect.Right, t, alongX, true);
    const bool mayRunPast = (!textFlags.Contains(dtWORD_ELLIPSIS) && !textFlags.Contains(dtWORDBREAK) &&
                             textFlags.Contains(dtNOCLIP)) ||
                            label.OfVisualization;
    if (mayRunPast) {
      const float w = chartWidth;
      if (alongX == TAlong::Start) {
        if (rect.Right > w - 2) {
          rect.Left = w - t - 2;
          rect.Right = w - 2;
        }
      } else if (alongX == TAlong::Centre) {
        if (!(onlyIfFits && !label.Clip)) {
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
        textFlags.Include(dtWORDBREAK);
        textFlags.Include(dtWORD_ELLIPSIS);
      }
    }

    if (textHeight > rect.Height()) {
      alongY = TAlong::Centre;
      PlaceAlong(rect.Top, rect.Bottom, textHeight, TAlong::Centre, false);
    } else {
      PlaceAlong(rect.Top, rect.Bottom, textHeight, alongY, false);
      if (alongY == TAlong::Start && rect.Bottom > chartHeight) {
        rect.Top -= rect.Bottom - (chartHeight - 2);
        rect.Bottom = chartHeight - 2;
      } else if (alongY == TAlong::Centre) {
        if (rect.Top < 2) {
          rect.Bottom += 2 - rect.Top;
          rect.Top = 2;
        }
        if (rect.Bottom > chartHeight - 2) {
          rect.Top -= rect.Bottom - (chartHeight - 2);
          rect.Bottom = chartHeight - 2;
        }
      } else if (alongY == TAlong::End && rect.Top < 2) {
        rect.Bottom += 2 - rect.Top;
        rect.Top = 2;
      }
    }
    SetAlignment(textFlags, alongX, alongY);

    if (vertical) {
      rect = Transposed(rect);
      clip = Transposed(clip);
      std::swap(chartWidth, chartHeight);
      const bool left = textFlags.Contains(dtLEFT);
      const bool right = textFlags.Contains(dtRIGHT);
      textFlags.Exclude(dtLEFT);
      textFlags.Exclude(dtRIGHT);
      if (left) textFlags.Include(dtRIGHT);
      if (right) textFlags.Include(dtLEFT);
    }

    if (onlyIfFits && !label.Clip && !label.OfVisualization) {
      constexpr float Slack = 0.01f;
      if (rect.Left < available.Left - Slack || rect.Top < available.Top - Slack ||
          rect.Right > available.Right + Slack || rect.Bottom > available.Bottom + Slack)
        return result;
    }
    if (label.Visibility == vbAlways && !flags.Contains(lrsSkipDuplicateCheck) && label.ClaimDrawnPosition &&
        !label.ClaimDrawnPosition(CeilInt(rect.Left), CeilInt(rect.Top)))
      return result;
  } else {
    TDrawTextParams measureFlags = textFlags;
    measureFlags.Exclude(dtNOPREFIX);
    // The rectangle is empty: an ellipsis would shorten every line to its first letter before the
    // box is sized, so the box is sized for the whole lines and drawing shortens what does not fit.
    measureFlags.Exclude(dtWORD_ELLIPSIS);
    const TRect calc = Measured(*bitmap, colors, TRect{}, measureFlags, text, nullptr);
    float w = static_cast<float>(calc.Right - calc.Left) + 1;
    float hgt = static_cast<float>(calc.Bottom - calc.Top);
    textWidth = w;
    PlaceAlong(rect.Left, rect.Right, w, alongX, false);
    PlaceAlong(rect.Top, rect.Bottom, hgt, alongY, false);
    SetAlignment(textFlags, alongX, alongY);
    if (vertical) std::swap(w, hgt);
    const TFloatPoint centre = transform((rect.Left + rect.Right) / 2, (rect.Top + rect.Bottom) / 2);
    rect = {centre.X - w / 2, centre.Y - hgt / 2, centre.X + w / 2, centre.Y + hgt / 2};
    if (onlyIfFits) {
      // Nearly pi / 4: the share of its box that an ellipse covers, as the fitting has always used it.
      if (w * hgt * 0.785375f > clip.Width() * clip.Height()) return result;
      const TFloatPoint topLeft = transform(clip.Left, clip.Top);
      const TFloatPoint bottomRight = transform(clip.Right, clip.Bottom);
      const auto squared = [&](TFloatPoint p) {
        return (p.X - reference.X) * (p.X - reference.X) + (p.Y - reference.Y) * (p.Y - reference.Y);
      };
      if (!(std::fabs(squared(topLeft) - squared(bottomRight)) >= 64)) return result;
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
    shift(rect.Left, rect.Right, marginLeft, chartWidth - marginRight);
    shift(rect.Top, rect.Bottom, marginTop, chartHeight - marginBottom);
  }

  if (!textFlags.Contains(dtNOCLIP)) {
    rect.Left = std::max(rect.Left, clip.Left);
    rect.Right = std::min(rect.Right, clip.Right);
  }

  const TRect labelRect = RoundedUp(rect);
  const bool calculate = flags.Contains(lrsCalculateResult);
  if (!calculate && label.DisplayTextShadow && !label.DrawBackgroundRectangle) {
    const TFontSettings font = bitmap->Font;
    bitmap->Font.SetColor(TLUColor{TUID(), std::string(), 0xFF000000u, cmCustom});
    const TRect shadowRect{labelRect.Left + 1, labelRect.Top + 1, labelRect.Right + 1, labelRect.Bottom + 1};
    renderer.DrawLabel(colors, text, shadowRect, textFlags, bitmap, false, false, 0, 0, false, 0, 0, 0, shadowRect,
                       vertical);
    bitmap->Font = font;
  }
  label.LastLabelRect = labelRect;
  if (!calculate) {
    renderer.DrawLabel(colors, text, labelRect, textFlags, bitmap, label.DrawBackgroundRectangle,
                       label.DrawOutLineRectangle, label.BackgroundRectangleColor, label.OutlineRectangleColor,
                       label.DisplayTextShadow, 0xFF000000u, 2, 2, labelRect, vertical);
  }
  result.Drawn = true;
  result.Rect = labelRect;
  result.FontSize = label.LabelFont.Size;
  result.Orientation = vertical ? 2 : 1;
  result.TextWidth = TruncInt(textWidth);
  result.TextColor = textColour;
  if (calculate) {
    TRect measured = labelRect;
    bitmap->Textout(colors, labelRect, textFlags, text, vertical, &measured, &result.Lines);
    if (flags.Contains(lrsFindoutIfTextFits)) {
      TDrawTextParams full = textFlags;
      full.Exclude(dtWORD_ELLIPSIS);
      TRect ignored = labelRect;
      bitmap->Textout(colors, labelRect, full, text, vertical, &ignored, &result.FullLines);
      result.Fits = result.FullLines == result.Lines;
    }
  }
  return result;
}

}  // namespace DudizezAzevoz
