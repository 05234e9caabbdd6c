/*
 * Turns decoded icon pictures into premultiplied bitmaps and works out the pixel rectangle an icon
 * takes on a node. The pixel side runs from UpdateTransparency to ConvertIconImage and leaves its
 * result in the icon, next to the settings it was made with, so that repeated calls with equal
 * settings cost no conversion. The placement side runs from PlaceIcon through IconArea, which
 * picks the region and resolves automatic positions, then sizes, aligns, clamps and rounds. The
 * two sides share no state; placement needs just the picture's width and height.
 */
#include "gr32/UIconDrawing.h"

#include "UAssert.h"
#include "gr32/UColorBlend.h"
#include "model/UIcon.h"

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace DudizezAzevoz {

namespace {

uint32_t Channel(uint32_t color, int shift) { return (color >> shift) & 0xFFu; }

// Each colour channel becomes (c * alpha) >> 8; the alpha becomes alpha.
uint32_t Premultiplied(uint32_t color, uint32_t alpha) {
  // The alpha bits of the incoming colour are ignored. The shift divides by 256, so even alpha 255
  // lowers a nonzero channel by one: 255 * 255 >> 8 is 254.
  return (alpha << 24) | (((Channel(color, 16) * alpha) >> 8) << 16) | (((Channel(color, 8) * alpha) >> 8) << 8) |
         ((Channel(color, 0) * alpha) >> 8);
}

// Alpha takes no part in the match, and a channel that differs by exactly the tolerance still
// matches.
bool MatchesKey(uint32_t pixel, uint32_t key) {
  for (const int shift : {16, 8, 0}) {
    if (std::abs(static_cast<int32_t>(Channel(pixel, shift)) - static_cast<int32_t>(Channel(key, shift))) >
        IconKeyTolerance)
      return false;
  }
  return true;
}

// Half away from zero, held to the int range; no number gives 0. A size expression may yield anything.
int32_t RoundedEdge(float value) {
  // This test must come before the clamp, which lets NaN through to an integer cast with undefined
  // behaviour.
  if (std::isnan(value)) return 0;
  // 2.5 becomes 3 and -2.5 becomes -3. Working in double keeps the added half exact for large
  // floats and represents both int limits exactly.
  const double rounded = value >= 0 ? std::trunc(double(value) + 0.5) : std::trunc(double(value) - 0.5);
  return static_cast<int32_t>(std::clamp(rounded, double(INT32_MIN), double(INT32_MAX)));
}

bool OfVisualizationX(TDivisionLabelPositionX p) {
  return p == lpxLeftOfVisualization || p == lpxCenterOfVisualization || p == lpxRightOfVisualization;
}
bool OfVisualizationY(TDivisionLabelPositionY p) {
  return p == lpyTopOfVisualization || p == lpyCenterOfVisualization || p == lpyBottomOfVisualization;
}

// The margins of the area: a constant, or a percentage of the area's extent taken once from both sides.
void ShrinkByMargin(float& low, float& high, TIconSizeMethod method, int32_t value) {
  if (method == smIExpression) ::lu::ReportAssertionFailure("false", __FILE__, __LINE__, "Not a valid choice in UI");
  const float margin =
      method == smConstant ? static_cast<float>(value) : static_cast<float>(value) / 100 * (high - low);
  // The margin was computed from the full extent before either edge moves: 10 percent of 0 to 200
  // is 20, which leaves 20 to 180.
  low += margin;
  high -= margin;
}

// Moves [position, position + size) inside [low, high): down to low, or up to end at high.
void KeepInside(float& position, float size, float low, float high) {
  if (position < low) {
    position = low;
  } else if (position + size > high) {
    position = high - size;
  }
}

}  // namespace

// Returns whether some pixel stayed visible, which lets the caller fall back to another mode. A
// null source returns false and leaves the target untouched.
bool ConvertIconImage(const QImage& from, QImage& to, uint32_t key, TIconTransparentMode mode, bool colorAsNode,
                      uint32_t nodeColour) {
  if (from.isNull()) return false;
  // The loops below read and write pixels as raw 32-bit words, so both formats have to hold.
  LU_ASSERT_REPORT(to.format() == QImage::Format_ARGB32_Premultiplied,
                   "ToBitmap->format() == QImage::Format_ARGB32_Premultiplied", __LINE__, "");
  LU_ASSERT_REPORT(from.format() == QImage::Format_ARGB32, "FromBitmap->format() == QImage::Format_ARGB32", __LINE__,
                   "");
  if (to.size() != from.size()) to = QImage(from.size(), QImage::Format_ARGB32_Premultiplied);
  bool visible = false;
  for (int y = 0; y < from.height(); ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(from.constScanLine(y));
    auto* out = reinterpret_cast<uint32_t*>(to.scanLine(y));
    for (int x = 0; x < from.width(); ++x) {
      const uint32_t pixel = in[x];
      const uint32_t alpha = pixel >> 24;
      // The tint affects the output colour alone; the key is compared with the untinted pixel, so
      // recolouring cannot change which pixels are cleared.
      const uint32_t tinted = colorAsNode ? TintByLuminance(pixel, nodeColour) : pixel;
      if (mode == tmFromImage) {
        // Alpha 255 becomes 254 and alpha 1 becomes 0, so a picture whose alphas are all 0 or 1
        // counts as invisible.
        const uint32_t again = (alpha * 255) >> 8;
        visible = visible || again > 0;
        // The colour is scaled twice: by the picture's alpha, then by the reduced alpha.
        out[x] = Premultiplied(Premultiplied(tinted, alpha), again);
      } else if (mode != tmNone && MatchesKey(pixel, key)) {
        out[x] = 0;
      } else {
        visible = true;
        // The result is opaque here; the source alpha merely dims the colour. A channel of 200
        // with alpha 128 becomes 100, then 99.
        out[x] = Premultiplied(Premultiplied(tinted, alpha), 255);
      }
    }
  }
  return visible;
}

void UpdateTransparency(TIcon& icon, const TIconOverlaySettings& settings, uint32_t nodeColour) {
  // Decoding first, so that a fresh conversion counts as not matching any settings.
  QImage& converted = icon.ConvertedImage();
  const auto mode = settings.TransparentMode.ToInt();
  // The node colour matters only when tinting, so an untinted icon shared by differently coloured
  // nodes is not converted again for each.
  const bool matches = !icon.Dirty && icon.CachedTransparentMode == mode &&
                       icon.CachedTransColor == settings.TransColor &&
                       icon.CachedColorAsNode == settings.ColorAsNodeColor &&
                       (!settings.ColorAsNodeColor || icon.CachedNodeColor == nodeColour);
  if (matches) return;
  // The settings are recorded before the early returns below, so a value picture or a failed
  // decode is not retried until a setting changes or the icon is marked dirty.
  icon.Dirty = false;
  icon.CachedTransparentMode = mode;
  icon.CachedTransColor = settings.TransColor;
  icon.CachedColorAsNode = settings.ColorAsNodeColor;
  icon.CachedNodeColor = nodeColour;
  if (icon.IsValuePicture) return;
  const QImage from = icon.DecodedImage();
  if (from.isNull()) return;
  const uint32_t key = settings.TransparentMode == tmLeftCorner ? from.pixel(0, 0) : settings.TransColor;
  // If the key clears the whole picture, as with a single-colour image keyed on its corner pixel,
  // it is converted again without a key so that the icon does not vanish.
  if (!ConvertIconImage(from, converted, key, settings.TransparentMode, settings.ColorAsNodeColor, nodeColour))
    ConvertIconImage(from, converted, key, tmNone, settings.ColorAsNodeColor, nodeColour);
}

// Both positions are updated in place, and the caller must align with the updated values, since
// the returned region belongs to them.
TFloatRect IconArea(const TFloatRect& outer, const TFloatRect& inner, const TIconOverlaySettings& settings,
                    TDivisionLabelPositionX& positionX, TDivisionLabelPositionY& positionY, bool levelHasChildLevel,
                    int32_t bitmapWidth, int32_t bitmapHeight) {
  if (positionX == lpxAuto) {
    const float left = inner.Left - outer.Left;
    const float right = outer.Right - inner.Right;
    // The wider margin wins if it exceeds 20 pixels, and a tie goes to the right: 30 and 25 pick
    // the left, 25 and 25 the right. With neither above 20 the position stays automatic and is
    // later centred.
    if (left > right && left > 20) {
      positionX = lpxCenterOfLeftMargin;
    } else if (right > 20) {
      positionX = lpxCenterOfRightMargin;
    }
  }
  if (positionY == lpyAuto) {
    const float top = inner.Top - outer.Top;
    const float bottom = outer.Bottom - inner.Bottom;
    if (top > bottom && top > 20) {
      positionY = lpyCenterOfTopMargin;
    } else if (bottom > 20) {
      positionY = lpyCenterOfBottomMargin;
    }
  }
  TFloatRect area = outer;
  switch (positionX.ToInt()) {
    case lpxLeftOfVisualization:
    case lpxCenterOfVisualization:
    case lpxRightOfVisualization:
      area.Left = 0;
      area.Right = static_cast<float>(bitmapWidth);
      break;
    case lpxLeftOfLeftMargin:
    case lpxCenterOfLeftMargin:
    case lpxRightOfLeftMargin:
      // The left edge stays at the outer one, so the region is the strip between the outer and
      // inner rectangles.
      area.Right = inner.Left;
      break;
    case lpxLeftOfRightMargin:
    case lpxCenterOfRightMargin:
    case lpxRightOfRightMargin:
      area.Left = inner.Right;
      break;
    case lpxAuto:
    case lpxCenter:
    case lpxLeftOfInner:
    case lpxRightOfInner:
      // Without a child level these positions use the full outer extent.
      if (levelHasChildLevel) {
        area.Left = inner.Left;
        area.Right = inner.Right;
      }
      break;
    default:
      break;
  }
  switch (positionY.ToInt()) {
    case lpyTopOfVisualization:
    case lpyCenterOfVisualization:
    case lpyBottomOfVisualization:
      area.Top = 0;
      area.Bottom = static_cast<float>(bitmapHeight);
      break;
    case lpyCenterOfTopMargin:
    case lpyBottomOfTopMargin:
    case lpyTopOfTopMargin:
      area.Bottom = inner.Top;
      break;
    case lpyCenterOfBottomMargin:
    case lpyTopOfBottomMargin:
    case lpyBottomOfBottomMargin:
      area.Top = inner.Bottom;
      break;
    case lpyAuto:
    case lpyCenter:
    case lpyTopOfInner:
    case lpyBottomOfInner:
      if (levelHasChildLevel) {
        area.Top = inner.Top;
        area.Bottom = inner.Bottom;
      }
      break;
    default:
      break;
  }
  // Margins come last, so percentages refer to the chosen region: 10 percent of a 40 pixel strip
  // takes 4 from each side.
  ShrinkByMargin(area.Left, area.Right, settings.HorMarginMethod, settings.HorMarginValue);
  ShrinkByMargin(area.Top, area.Bottom, settings.VertMarginMethod, settings.VertMarginValue);
  return area;
}

// When it returns false, out has not been written.
bool PlaceIcon(IIconNode& node, int32_t bitmapWidth, int32_t bitmapHeight, const TIconOverlaySettings& settings,
               const TFloatRect& outer, const TFloatRect& inner, const TCoordinateTransform& transform,
               int32_t imageWidth, int32_t imageHeight, TRect& out) {
  const bool percent = settings.SizeMethod == smPercentOfNode;
  if (imageWidth == 0 || imageHeight == 0) return false;
  if (percent && (outer.Width() == 0 || outer.Height() == 0)) return false;
  // For a percentage this becomes a fraction, 50 giving 0.5; otherwise it is the icon's height in
  // pixels.
  float s = static_cast<float>(settings.SizeOfNode);
  if (percent) {
    s = s / 100;
  } else if (settings.SizeMethod == smIExpression) {
    s = static_cast<float>(node.SizeExpressionValue());
  }
  TDivisionLabelPositionX positionX = settings.PositionX;
  TDivisionLabelPositionY positionY = settings.PositionY;
  // Negative values mirror these two positions to the opposite margin. This has to precede
  // IconArea, which chooses its strip by position.
  if (positionY == lpyBottomOfTopMargin && node.NodeValueNegative()) positionY = lpyTopOfBottomMargin;
  if (positionX == lpxLeftOfRightMargin && node.NodeValueNegative()) positionX = lpxRightOfLeftMargin;
  float t = static_cast<float>(imageWidth) / static_cast<float>(imageHeight);
  const TFloatRect area =
      IconArea(outer, inner, settings, positionX, positionY, node.LevelHasChildLevel(), bitmapWidth, bitmapHeight);

  float width = 0;
  float height = 0;
  if (percent) {
    const TFloatRect& reference = settings.SizeIsOfWholeNode ? outer : area;
    const float w = reference.Width();
    const float h = reference.Height();
    // With the box's own ratio, both branches below yield s * w by s * h, so the icon stretches
    // with the box.
    if (!settings.KeepAspectRatio && h > 0) t = w / h;
    // Picks the side that limits the icon. In a 100 by 50 box at full size, a square picture is
    // limited by height and becomes 50 by 50, while a 3:1 picture is limited by width and becomes
    // 100 by about 33.
    const bool fitsWidth = w > h ? (t > 1 && w / h <= t) : (t >= 1 || t > w / h);
    if (fitsWidth) {
      width = s * w;
      height = s * w / t;
    } else {
      width = s * h * t;
      height = s * h;
    }
  } else {
    height = s;
    width = s * t;
  }
  // Each side is capped separately. A 64 by 32 picture stretched to 200 by 20 ends as 64 by 20.
  if (settings.LimitSize) {
    width = std::min(width, static_cast<float>(imageWidth));
    height = std::min(height, static_cast<float>(imageHeight));
  }

  float x = 0;
  switch (positionX.ToInt()) {
    case lpxLeft:
    case lpxLeftOfVisualization:
    case lpxLeftOfLeftMargin:
    case lpxLeftOfRightMargin:
      x = area.Left;
      break;
    case lpxRight:
    case lpxRightOfVisualization:
    case lpxRightOfLeftMargin:
    case lpxRightOfRightMargin:
      x = area.Right - width;
      break;
    case lpxLeftOfInner:
      // Aligns with the inner rectangle itself, so the horizontal margin does not shift the icon
      // here.
      x = inner.Left;
      break;
    case lpxRightOfInner:
      x = inner.Right - width;
      break;
    case lpxAuto:
    case lpxCenter:
    case lpxCenterOfVisualization:
    case lpxCenterOfLeftMargin:
    case lpxCenterOfRightMargin:
      x = (area.Left + area.Right) / 2 - width / 2;
      break;
    default:
      break;
  }
  float y = 0;
  switch (positionY.ToInt()) {
    case lpyTop:
    case lpyTopOfVisualization:
    case lpyTopOfBottomMargin:
    case lpyTopOfTopMargin:
      y = area.Top;
      break;
    case lpyBottom:
    case lpyBottomOfVisualization:
    case lpyBottomOfTopMargin:
    case lpyBottomOfBottomMargin:
      y = area.Bottom - height;
      break;
    case lpyTopOfInner:
      y = inner.Top;
      break;
    case lpyBottomOfInner:
      y = inner.Bottom - height;
      break;
    case lpyAuto:
    case lpyCenter:
    case lpyCenterOfVisualization:
    case lpyCenterOfTopMargin:
    case lpyCenterOfBottomMargin:
      y = (area.Top + area.Bottom) / 2 - height / 2;
      break;
    default:
      break;
  }
  if (!OfVisualizationX(positionX) && !OfVisualizationY(positionY)) {
    // The range tests rely on the margin positions being contiguous in the enum. Clamping is
    // against the outer rectangle, so an icon may spill over the inner one: 30 high at the bottom
    // of a 0 to 20 strip, it moves from -10 to 0 and covers 0 to 30.
    if (positionY.ToInt() >= lpyCenterOfTopMargin && positionY.ToInt() <= lpyBottomOfBottomMargin)
      KeepInside(y, height, outer.Top, outer.Bottom);
    if (positionX.ToInt() >= lpxLeftOfLeftMargin && positionX.ToInt() <= lpxRightOfRightMargin)
      KeepInside(x, width, outer.Left, outer.Right);
  }

  float left = x;
  float top = y;
  if (node.LevelTransformed() && !settings.OfVisualization) {
    // Just the centre goes through the transform; the icon keeps its size and stays upright.
    const TFloatPoint centre = transform(x + width / 2, y + height / 2);
    left = centre.X - width / 2;
    top = centre.Y - height / 2;
  }
  // Edges are rounded separately, so the pixel width depends on position: a width of 10.2 spans 0
  // to 11 from 0.4, but 1 to 11 from 0.6.
  out = {RoundedEdge(left), RoundedEdge(top), RoundedEdge(left + width), RoundedEdge(top + height)};
  return true;
}

}  // namespace DudizezAzevoz
