/*
 * Computes the colours of the four palette kinds and loads and saves their parameters. Sequential
 * and diverging palettes share curves in LCh space: setters rebuild the control points or update
 * the shape values of a curve, and EvaluateCurve later finds the point with the wanted lightness.
 * The qualitative palette walks around the hue circle, and the fixed one repeats a stored list.
 * Positions run from 0 to 1, and ColorOfIndex turns an index into such a position for the computed
 * kinds. Curves are derived data, so hues, saturation and cold/warm must change through the
 * setters.
 */
#include "Palette/USubPalettes.h"

#include "UAssert.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

constexpr TColorTriple Black{0.0, 0.0, 0.0};
// What a palette without clipping answers for a colour outside the RGB cube.
constexpr TColorTriple OutOfGamutGrey{102.0, 102.0, 102.0};

// (L, C, h) in LCh of a colour given as RGB on 0..255.
TColorTriple LChOfRGB(const TColorTriple& rgb) {
  const TColorTriple luv = RGBToLuv(rgb);
  const auto [chroma, hue] = ChromaHue(luv[1], luv[2]);
  return {luv[0], chroma, hue};
}

// Pure yellow, the reference of every light end and of the diverging middle.
const TColorTriple& YellowLCh() {
  // Computed on first use and then shared by the curves and the qualitative palette.
  static const TColorTriple yellow = LChOfRGB({255.0, 255.0, 0.0});
  return yellow;
}

double WrapHue(double h) {
  // Truncation keeps the sign of the remainder: 750 becomes 30, while -30 stays -30 and is lifted
  // to 330 by the next step.
  h -= 360.0 * std::trunc(h / 360.0);
  return h < 0 ? h + 360.0 : h;
}

// wa·a + wb·b, componentwise.
TColorTriple Mix(double wa, const TColorTriple& a, double wb, const TColorTriple& b) {
  return {wa * a[0] + wb * b[0], wa * a[1] + wb * b[1], wa * a[2] + wb * b[2]};
}

// Positions beyond the scale take the colour at the nearer end. Evaluated as given, the curves
// would be extrapolated past their ends, where they leave the palette's hues: far above the range
// the default blue scale answers a dark red, a plainly wrong colour for the largest values.
double OnScale(double x) { return std::isnan(x) ? 0.0 : std::clamp(x, 0.0, 1.0); }

TColorTriple Finish(const TColorTriple& rgb, bool clip) {
  // A colour inside the cube is returned either way. One outside is pulled to the cube when
  // clipping and otherwise replaced by the grey.
  return clip || IsValidRgb(rgb) ? ClampRgb(rgb) : OutOfGamutGrey;
}

// The parameter at which the quadratic Bezier with values a, m, z reaches target.
double InverseBezier(double a, double m, double z, double target) {
  // A falling curve is solved as its mirror image with the ends swapped, and the result is
  // mirrored back at the end.
  const bool falling = a > m && z < m;
  if (falling) std::swap(a, z);
  // The curve is a + 2(m - a)u + e·u², so e decides between the quadratic and the linear solution.
  const double e = a - 2 * m + z;
  double u;
  if (e != 0) {
    // Held at 0 so that rounding, or a target the curve does not reach, cannot give the root a
    // negative argument. For a = 0, m = 20, z = 100 and target 35, e is 60, g is 2500 and u is (50
    // - 20) / 60 = 0.5.
    const double g = std::max(0.0, m * m - z * a + e * target);
    u = (std::sqrt(g) + a - m) / e;
  } else {
    // With m exactly halfway the curve is a straight line, and dividing by e would fail.
    u = (target - a) / (z - a);
  }
  return falling ? 1 - u : u;
}

// Saves a list as an array element with one unnamed child per value, or loads it again. The
// callbacks convert between a value and its text or node.
template <class T, class Write, class Read>
void tofromNumberList(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<T>& list, const std::string& name,
                      Write write, Read read) {
  if (ToFrom.isSaving()) {
    const TBXMLNodePtr array = node->AddChild(name, lutArray);
    for (const T& value : list) array->AddChild("")->SetValue(write(value));
    return;
  }
  // Loaded values replace the list instead of being appended to it.
  list.clear();
  for (const TBXMLNodePtr& item : ChildNodesOf(node->FindChild(name))) list.push_back(read(item));
}

// Colours of data before integer colours: each an element of red, green and blue doubles.
void LoadRGBColorList(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<uint32_t>& list,
                      const std::string& name) {
  list.clear();
  for (const TBXMLNodePtr& item : ChildNodesOf(node->FindChild(name))) {
    TColorTriple rgb{};
    ToFrom.tofromDouble(item, rgb[0], "r", 0.0);
    ToFrom.tofromDouble(item, rgb[1], "g", 0.0);
    ToFrom.tofromDouble(item, rgb[2], "b", 0.0);
    // Packed into the form of the integer lists, with opaque alpha, so the rest of the code
    // handles a single format.
    list.push_back(static_cast<uint32_t>(PackRGB(rgb)) | 0xFF000000u);
  }
}

std::string HueKey(int32_t curveIndex) { return "PaletteHue" + std::to_string(curveIndex); }

}  // namespace

void tofromDoubleList(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<double>& list,
                      const std::string& name) {
  tofromNumberList(
      ToFrom, node, list, name, [](double v) { return StoredDoubleText(v); },
      [&](const TBXMLNodePtr& item) {
        double v = 0;
        ToFrom.tofromDoubleValue(item, v);
        return v;
      });
}

void tofromColorList(const TLoadSave& ToFrom, const TBXMLNodePtr& node, std::vector<uint32_t>& list,
                     const std::string& name) {
  // Colours are written as signed 32-bit numbers: 0xFF000000 is stored as -16777216. Casting back
  // when loading restores the same bits.
  tofromNumberList(
      ToFrom, node, list, name, [](uint32_t v) { return std::to_string(static_cast<int32_t>(v)); },
      [&](const TBXMLNodePtr& item) {
        int32_t v = 0;
        ToFrom.tofromIntValue(item, v);
        return static_cast<uint32_t>(v);
      });
}

void TBasePalette::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromInt(node, ColorCount, "ColorCount", -1);
  ToFrom.tofromBool(node, Continuous, "Continuous", false);
}

TColorTriple TBasePalette::ColorAt(double, bool) const { return Black; }

TColorTriple TBasePalette::ColorOfIndex(int32_t) const { return Black; }

const TPaletteCurve& TQuantitativePalette::Curve(int32_t curveIndex) const {
  CheckCurveIndex(curveIndex);
  return FCurves[static_cast<size_t>(curveIndex)];
}

double TQuantitativePalette::Hue(int32_t curveIndex) const {
  CheckCurveIndex(curveIndex);
  return FHues[static_cast<size_t>(curveIndex)];
}

void TQuantitativePalette::SetHue(int32_t i, double hue) {
  LU_ASSERT_REPORT((0 <= i) && (i < NumCurves()), "(0 <= i) && (i < NumCurves())", __LINE__,
                   "Use a curveIndex in the possible range [0..FNumCurves-1]");
  // A hue that is infinite or no number would spread through every control point, so it becomes 0.
  FHues[static_cast<size_t>(i)] = std::isfinite(hue) ? hue : 0.0;
  UpdateCurve(i);
}

void TQuantitativePalette::SetColorCount(int32_t n) {
  ColorCount = n;
  // Automatic contrast is a function of the count, so the curves need new values whenever the
  // count changes.
  RewriteContrasts();
}

void TQuantitativePalette::SetContrast(double contrast) {
  // While automatic contrast is on, the value is merely remembered, and the curves keep the
  // automatic one.
  FContrast = contrast;
  RewriteContrasts();
}

void TQuantitativePalette::SetAutoContrast() {
  FAutoContrast = true;
  RewriteContrasts();
}

void TQuantitativePalette::SetBrightness(double brightness) {
  FBrightness = brightness;
  // Brightness enters only the lightness target in EvaluateCurve, so the control points need no
  // update.
  for (TPaletteCurve& curve : FCurves) curve.b = brightness;
}

void TQuantitativePalette::SetSaturation(double saturation) {
  // Replaced before the comparison below, since a value that is no number equals nothing, not even
  // itself.
  if (std::isnan(saturation)) saturation = 0.0;
  if (saturation == FSaturation) return;
  FSaturation = saturation;
  for (TPaletteCurve& curve : FCurves) curve.s = saturation;
  // The light end's chroma depends on the saturation only through cold/warm.
  if (FColdWarm != 0) UpdateAllCurves();
}

void TQuantitativePalette::SetColdWarm(double coldWarm) {
  if (coldWarm == FColdWarm) return;
  FColdWarm = coldWarm;
  UpdateAllCurves();
}

// Keeps the hues of existing curves and gives added ones the hue 0. It places no control points,
// so callers go on to set the hues or update the curves. A negative count gives no curves.
void TQuantitativePalette::SetNumCurves(int32_t n) {
  const auto count = static_cast<size_t>(std::max(0, n));
  FCurves.resize(count);
  FHues.resize(count, 0.0);
}

void TQuantitativePalette::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  // Loads ColorCount first, on which the automatic contrast applied further down depends.
  TBasePalette::tofromXML(ToFrom, node);
  ToFrom.tofromDouble(node, FColdWarm, "PaletteColdWarm", 0.18);
  ToFrom.tofromDouble(node, FBrightness, "PaletteBrightness", 0.7);
  // Read into a local variable because SetSaturation returns early for the value already held;
  // loading straight into the member would leave the old saturation in the curves.
  double saturation = FSaturation;
  ToFrom.tofromDouble(node, saturation, "PaletteSaturation", 0.81);
  ToFrom.tofromDouble(node, FContrast, "PaletteContrast", 0.8);
  ToFrom.tofromBool(node, FAutoContrast, "PaletteAutoContrast", true);
  int32_t curves = NumCurves();
  ToFrom.tofromInt(node, curves, "PaletteNumCurves", 1);
  if (ToFrom.isSaving()) {
    for (int32_t i = 0; i < NumCurves(); ++i)
      ToFrom.tofromDouble(node, FHues[static_cast<size_t>(i)], HueKey(i), 247.0);
    return;
  }
  // The curve count is the kind's own, not the stored one: a count from the file could be negative or
  // huge, and a diverging palette stored with one curve would fail the assertion of its second hue.
  SetNumCurves(UsedCurves());
  SetBrightness(FBrightness);
  // Chooses between this value and the automatic one, so the flag had to be loaded before.
  SetContrast(FContrast);
  SetSaturation(saturation);
  for (int32_t i = 0; i < NumCurves(); ++i) {
    double hue = 247.0;
    // The stored curve count limits which hues are looked for; a curve beyond it takes 247.
    if (i < curves) ToFrom.tofromDouble(node, hue, HueKey(i), 247.0);
    // Written directly instead of through SetHue, because the single update after the loop places
    // all the curves.
    FHues[static_cast<size_t>(i)] = std::isfinite(hue) ? hue : 0.0;
  }
  UpdateAllCurves();
}

// Fewer colours get less contrast: 5 colours give 1 - 6 · 0.06 = 0.64, and from 8 colours on the
// cap of 0.8 applies.
double TQuantitativePalette::AutoContrastValue() const { return std::min(0.8, 1 - (11 - ColorCount) * 0.06); }

void TQuantitativePalette::CheckCurveIndex(int32_t curveIndex) const {
  LU_ASSERT_REPORT((0 <= curveIndex) && (curveIndex < NumCurves()), "(0 <= curveIndex) && (curveIndex < NumCurves())",
                   __LINE__, "Use a curveIndex in the possible range [0..FNumCurves-1]");
}

void TQuantitativePalette::UpdateAllCurves() {
  for (int32_t i = 0; i < NumCurves(); ++i) UpdateCurve(i);
}

void TQuantitativePalette::RewriteContrasts() {
  // The curves hold the contrast in effect, while FContrast keeps the chosen one.
  const double contrast = FAutoContrast ? AutoContrastValue() : FContrast;
  for (TPaletteCurve& curve : FCurves) curve.c = contrast;
}

// Sets the three control points of a curve: the black end, the most saturated colour of the hue,
// and a light end between white and yellow.
void TQuantitativePalette::PlaceCurve(int32_t curveIndex, double hue) {
  TPaletteCurve& curve = FCurves[static_cast<size_t>(curveIndex)];
  // The weight of yellow in the light end rises quickly with cold/warm: 0 gives 0 and a white end,
  // 0.18 gives about 0.33, and 1 gives the lightness of yellow.
  const double w = 1 - (1 - FColdWarm) * (1 - FColdWarm);
  const TColorTriple& yellow = YellowLCh();
  // Black has no hue of its own. Giving it the curve's hue keeps the dark part from drifting
  // through other hues.
  curve.p0 = {0.0, 0.0, hue};
  const TColorTriple cusp = MostSaturatedColor(hue);
  const auto [chroma, cuspHue] = ChromaHue(cusp[1], cusp[2]);
  curve.p1 = {cusp[0], chroma, cuspHue};
  curve.p2[0] = w * yellow[0] + (1 - w) * 100.0;
  curve.p2[2] = MixHue(w, hue, yellow[2]);
  // Computed last because the chroma limit depends on the light end's hue and lightness set just
  // before.
  curve.p2[1] = std::min(w * yellow[1] * FSaturation, MaxChroma(curve.p2[2], curve.p2[0]));
}

// Joins two quadratic Bezier pieces at q1 and returns the point whose lightness matches t, so that
// equal steps of t follow the lightness formula and not the curve's own parameter.
TColorTriple TQuantitativePalette::EvaluateCurve(int32_t curveIndex, double t) const {
  const TPaletteCurve& curve = Curve(curveIndex);
  TColorTriple p0 = curve.p0;
  TColorTriple p1 = curve.p1;
  TColorTriple p2 = curve.p2;
  // Hues are unwrapped so that mixing takes the shorter way round: from 350 to 10 the second
  // becomes 370. The light end is compared with the already adjusted middle, so this order
  // matters.
  if (p1[2] - p0[2] > 180) p1[2] -= 360;
  if (p1[2] - p0[2] < -180) p1[2] += 360;
  if (p2[2] - p1[2] > 180) p2[2] -= 360;
  if (p2[2] - p1[2] < -180) p2[2] += 360;
  const double s = curve.s;
  // Saturation pulls both inner points towards the saturated colour. At 0 they coincide with the
  // ends, and at 1 they meet in p1.
  const TColorTriple q0 = Mix(1 - s, p0, s, p1);
  const TColorTriple q2 = Mix(1 - s, p2, s, p1);
  const TColorTriple q1 = Mix(0.5, q0, 0.5, q2);
  // An exponent of 0 gives 0% of the lightness range and an exponent of 1 gives 100%. With
  // contrast 0.64 and brightness 0.7, t from 0 to 1 covers about 42% to 95%; contrast 1 covers the
  // whole range.
  const double target =
      (125 - 125 * std::pow(0.2, (1 - curve.c) * curve.b + curve.c * t)) / 100 * (p2[0] - p0[0]);
  // The lightness at the joint tells which piece holds the target. Each piece is solved on 0 to 1
  // and then mapped to its half of u.
  const double u = q1[0] >= target ? InverseBezier(p0[0], q0[0], q1[0], target) / 2
                                   : InverseBezier(q1[0], q2[0], p2[0], target) / 2 + 0.5;
  TColorTriple lch;
  if (u <= 0.5) {
    // Undoes that mapping: u = 0.25 is the middle of the first piece.
    const double v = 2 * u;
    lch = Mix(1, Mix((1 - v) * (1 - v), p0, 2 * v * (1 - v), q0), v * v, q1);
  } else {
    const double v = 2 * u - 1;
    lch = Mix(1, Mix((1 - v) * (1 - v), q1, 2 * v * (1 - v), q2), v * v, p2);
  }
  // Unwrapping may have moved the hue outside the circle.
  lch[2] = WrapHue(lch[2]);
  return lch;
}

TColorTriple TSequentialPalette::ColorAt(double x, bool clip) const {
  x = OnScale(x);
  // Reversal follows the limiting to 0 to 1, so the mirrored position stays on the scale.
  if (ReversePalette) x = 1 - x;
  if (ColorCount == 0) return LChToRGB(EvaluateCurve(0, 0.5));
  return Finish(LChToRGB(EvaluateCurve(0, x)), clip);
}

TColorTriple TSequentialPalette::ColorOfIndex(int32_t i) const {
  // One colour has no spacing to divide by, so it takes the middle of the scale.
  if (ColorCount <= 1) return ColorAt(0.5, true);
  // Both ends are used: five colours lie at 0, 0.25, 0.5, 0.75 and 1.
  return ColorAt(static_cast<double>(i) / (ColorCount - 1), true);
}

void TSequentialPalette::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TQuantitativePalette::tofromXML(ToFrom, node);
  ToFrom.tofromBool(node, ReversePalette, "ReversePalette", true);
}

void TSequentialPalette::UpdateCurve(int32_t curveIndex) {
  CheckCurveIndex(curveIndex);
  PlaceCurve(curveIndex, Hue(0));
}

// Callers set ColorCount and Continuous first, because a stepped palette rounds the mid point by
// them.
void TDivergingPalette::SetMidPoint(double x) {
  if (std::isnan(x)) x = 0.5;
  if (!Continuous) {
    const int32_t n = ColorCount;
    // Allows positions on a colour or halfway between two. With 5 colours 0.6 becomes round(4.8) /
    // 8 = 0.625, halfway between the colours at 0.5 and 0.75.
    x = n < 2 ? 0.5 : std::round((n - 1) * x * 2) / (2.0 * n - 2);
  }
  MidPoint = x;
  MidPointType = mtCust;
}

void TDivergingPalette::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TQuantitativePalette::tofromXML(ToFrom, node);
  ToFrom.tofromDouble(node, MidPoint, "MidPoint", 0.5);
  ToFrom.tofromEnum(node, MidPointType, "MidPointType", TMidPointType(mtCust));
  // SetMidPoint turns the type into mtCust, so the loaded type is put back afterwards.
  const TMidPointType type = MidPointType;
  SetMidPoint(MidPoint);
  MidPointType = type;
}

TColorTriple TDivergingPalette::ColorAt(double x, bool clip) const { return ColorAround(OnScale(x), clip, MidPoint); }

TColorTriple TDivergingPalette::ColorAround(double x, bool clip, double midPoint) const {
  if (ColorCount == 0) return LChToRGB(EvaluateCurve(0, 0.5));
  const double f = (0.5 - midPoint) * 2;
  // Maps the mid point to 0.5 with one scale factor for both sides, so the shorter side uses just
  // part of its curve. For a mid point of 0.25, f is 0.5 and the positions 0, 0.25 and 1 become
  // 0.33, 0.5 and 1.
  x = f <= 0 ? x / (1 - f) : (x + f) / (f + 1);
  TColorTriple rgb;
  if (x == 0.5) {
    // The neutral middle is derived from the colours 0.01 to either side. Those positions do not
    // map to 0.5, so the recursion ends after one level.
    const TColorTriple below = LChOfRGB(ColorAround(midPoint - 0.01, true, midPoint));
    const TColorTriple above = LChOfRGB(ColorAround(midPoint + 0.01, true, midPoint));
    const double yellowHue = YellowLCh()[2];
    const double lightness = (below[0] + above[0]) / 2;
    const double chroma = std::min((below[1] + above[1]) / 2 * ColdWarm(), MaxChroma(yellowHue, lightness));
    rgb = LChToRGB({lightness, chroma, yellowHue});
  } else if (x > 0.5) {
    // Curves run from dark to light, so the upper half is traversed backwards: 0.75 gives 0.5 and
    // 1 gives the dark end 0.
    rgb = LChToRGB(EvaluateCurve(0, 1 - (x - 0.5) * 2));
  } else {
    rgb = LChToRGB(EvaluateCurve(1, 2 * x));
  }
  return Finish(rgb, clip);
}

TColorTriple TDivergingPalette::ColorOfIndex(int32_t i) const {
  const int32_t n = ColorCount;
  if (n <= 1) return ColorAt(MidPoint, true);
  // Doubles throughout: a mid point that is no number must not reach an integer conversion.
  const double k = std::round(2.0 * (n - 1) * MidPoint);
  // k counts half steps between colours. An even k means that a colour sits on the mid point: with
  // 5 colours and 0.5, k is 4 and colour 2 is the neutral one.
  if (std::fmod(k, 2.0) == 0) return ColorAt(static_cast<double>(i) / (n - 1), true);
  // The mid point falls between two colours: move it so that no colour lands on the neutral middle.
  const double shifted = ((n - 1) * MidPoint + 0.5) / n;
  // Marks the first index above the middle, in half steps. With 4 colours and mid point 0.5,
  // shifted is 0.5 and r is 4, so the colours 2 and 3 move up one place and the positions are 0,
  // 0.25, 0.75 and 1.
  const double r = std::round(2.0 * n * shifted);
  const double step = 2.0 * i >= r ? 1.0 : 0.0;
  return ColorAround(OnScale((i + step) / n), true, shifted);
}

// Each side shows half of the colours, so the halved count, rounded down, is used: 5 colours give
// 1 - 9 · 0.06 = 0.46. The cap of 0.75 applies from 14 colours on.
double TDivergingPalette::AutoContrastValue() const { return std::min(0.75, 1 - (11 - ColorCount / 2) * 0.06); }

void TDivergingPalette::UpdateCurve(int32_t curveIndex) {
  CheckCurveIndex(curveIndex);
  // Only the two curves that ColorAround uses are placed.
  if (curveIndex <= 1) PlaceCurve(curveIndex, Hue(curveIndex));
}

TQualitativePalette::TQualitativePalette()
    : FYellowHue(YellowLCh()[2]), FBlueHue(LChOfRGB({0.0, 0.0, 255.0})[2]) {}

void TQualitativePalette::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TBasePalette::tofromXML(ToFrom, node);
  ToFrom.tofromDouble(node, HueShift, "PaletteHueShift", 0.73);
  ToFrom.tofromDouble(node, HueRange, "PaletteHueRange", 0.78);
  ToFrom.tofromDouble(node, Brightness, "PaletteBrightness", 1.0);
  ToFrom.tofromDouble(node, Contrast, "PaletteContrast", 0.5);
  ToFrom.tofromDouble(node, Saturation, "PaletteSaturation", 0.45);
}

// Goes round the hue circle with lightness highest at yellow and lowest at blue, then reduces the
// chroma to what the hue can carry at that lightness.
TColorTriple TQualitativePalette::ColorAt(double x, bool) const {
  const double lightL = Brightness * 97;
  const double chroma = Saturation * 200;
  const double darkL = (1 - Contrast) * lightL;
  // Exactly 1 is kept as the end of the hue range, where wrapping would send it back to the start.
  // Other values keep their fraction: 1.25 becomes 0.25 and -0.25 becomes 0.75.
  if (x != 1) {
    x -= std::trunc(x);
    if (x < 0) x += 1;
  }
  // Shift and range are fractions of a full turn, counted from yellow.
  const double turn = (x * 360 * HueRange + HueShift * 360 + FYellowHue) / 360;
  double f = (turn - std::trunc(turn)) * 360;
  if (f < 0) f += 360;
  double lightness;
  if (FYellowHue <= f && f < FBlueHue) {
    const double t = (f - FYellowHue) / (FBlueHue - FYellowHue);
    lightness = t * darkL + (1 - t) * lightL;
  } else {
    // Beyond blue the way back to yellow crosses 360. Hues below blue are raised by a turn so that
    // m grows evenly from 0 at blue to 1 at yellow.
    if (f < FBlueHue) f += 360;
    const double m = (f - FBlueHue) / (FYellowHue + 360 - FBlueHue);
    lightness = (1 - m) * darkL + m * lightL;
  }
  const double hue = WrapHue(f);
  const TColorTriple cusp = MostSaturatedColor(hue);
  const double cuspL = cusp[0];
  const double cuspC = ChromaHue(cusp[1], cusp[2]).first;
  // The chroma limit is a triangle that is 0 at black and white and highest at the cusp. For a
  // cusp of lightness 60 and chroma 100, both lightness 30 and lightness 80 allow 50.
  const double limit =
      lightness <= cuspL ? cuspC * lightness / cuspL : cuspC * (1 - (lightness - cuspL) / (100 - cuspL));
  return LChToRGB({lightness, std::min(chroma, limit), hue});
}

TColorTriple TQualitativePalette::ColorOfIndex(int32_t i) const {
  if (ColorCount <= 0) return Black;
  // Divides by the count and not by one less, because over a full hue range the last colour would
  // otherwise repeat the first. Five colours lie at 0, 0.2, 0.4, 0.6 and 0.8.
  return ColorAt(static_cast<double>(i) / ColorCount, true);
}

void TFixedPalette::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  TBasePalette::tofromXML(ToFrom, node);
  // Saving always writes integer colours. The older form is read only from data whose version
  // lacks them.
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorIntegerPaletteColors)) {
    tofromColorList(ToFrom, node, FixedColors, "FixedColors");
  } else {
    LoadRGBColorList(ToFrom, node, FixedColors, "FixedColors");
  }
  if (ToFrom.isLoading() && FixedColors.empty()) ColorCount = 0;
}

TColorTriple TFixedPalette::ColorOfIndex(int32_t i) const {
  const auto stored = static_cast<int32_t>(FixedColors.size());
  if (stored == 0) return Black;
  // The smaller of count and list length bounds the index, so a count above the number of stored
  // colours cannot read past the list. A count below 1 means the whole list.
  const int32_t n = ColorCount < 1 ? stored : std::min(ColorCount, stored);
  // Indices repeat cyclically, negative ones included: with 3 colours, 4 gives 1 and -1 gives 2.
  const uint32_t c = FixedColors[static_cast<size_t>((i % n + n) % n)];
  return {static_cast<double>((c >> 16) & 0xFF), static_cast<double>((c >> 8) & 0xFF), static_cast<double>(c & 0xFF)};
}

}  // namespace DudizezAzevoz
