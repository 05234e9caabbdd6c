/*
 * Converts colours between RGB, HSV, XYZ, L*u*v* and LCh, and works out how much chroma a hue and
 * lightness allow. RGB passes through a power law and a matrix to XYZ and from there to L*u*v*;
 * LuvToRGB runs the way back. MostSaturatedColor finds the cusp of a hue, HueCuspTable caches it
 * for whole degrees, and MaxChroma reads that table to limit LChToRGBVivid.
 */
#include "model/UColorConversion.h"

#include "UAssert.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace DudizezAzevoz {

namespace {

constexpr double Gamma = 2.2;
constexpr double InverseGamma = 0.45454545454545453;
constexpr double InverseChannelScale = 0.00392156862745098;

// Linear RGB to XYZ, one row per X, Y, Z; the columns are the primaries red, green, blue.
constexpr double RGBToXYZMatrix[3][3] = {
    {0.5767, 0.185556, 0.188212},
    {0.297361, 0.627355, 0.0752847},
    {0.0270328, 0.0706879, 0.991248},
};
// The inverse of RGBToXYZMatrix up to rounding, so the two must change together.
constexpr double XYZToRGBMatrix[3][3] = {
    {2.04148, -0.564977, -0.344713},
    {-0.969258, 1.87599, 0.0415557},
    {0.0134455, -0.118373, 1.01527},
};

// The chromaticity of white under RGBToXYZMatrix, to about five decimals. Subtracting it brings
// greys to u* and v* near 0.
constexpr double WhiteU = 0.19783982482140777;
constexpr double WhiteV = 0.4683363029324097;
constexpr double LightnessEpsilon = 0.008856451679035631;
constexpr double LightnessKappa = 903.2962962962963;
// Stands in for the quotients of LuvToRGB whose divisor is 0.
constexpr double DivisionByZero = 9999999;

double Radians(double degrees) { return degrees / 180.0 * std::numbers::pi; }
double Degrees(double radians) { return radians * 180.0 / std::numbers::pi; }

// Limited to [0, 255]; a channel that is not a number counts as 0, so that packing it stays defined.
double ClampChannel(double c) { return c >= 0 ? (c <= 255 ? c : 255) : 0; }

// Into [0, 360); a hue that is not a number stays one. A tiny negative hue would land on 360 itself
// and is taken as 0.
double NormalizedHue(double x) {
  // trunc rounds towards 0, so 750 gives 30 at once, while -30 stays -30 until the next line makes
  // it 330.
  double h = x - 360.0 * std::trunc(x / 360.0);
  if (h < 0) h += 360.0;
  return h >= 360.0 ? 0.0 : h;
}

TColorTriple Multiply(const double (&matrix)[3][3], const TColorTriple& v) {
  TColorTriple result;
  for (size_t row = 0; row < 3; ++row)
    result[row] = matrix[row][0] * v[0] + matrix[row][1] * v[1] + matrix[row][2] * v[2];
  return result;
}

// The hue of each corner red, yellow, green, cyan, blue, magenta: the sectors of MostSaturatedColor.
std::array<double, 6> SectorHues() {
  std::array<double, 6> hues;
  for (int32_t k = 0; k < 6; ++k) hues[static_cast<size_t>(k)] = HueOfBasicColour(static_cast<THueNameDef>(k));
  return hues;
}

size_t SectorOf(double hue) {
  static const std::array<double, 6> hues = SectorHues();
  for (size_t k = 0; k < 5; ++k)
    if (hues[k] <= hue && hue < hues[k + 1]) return k;
  // The last sector runs from magenta through 360 to red. Red's hue is about 12, so a hue of 5
  // matches no pair above and ends here.
  return 5;
}

// The linear value of the solved channel that puts the hue of full + x * solved at hue (radians).
double SolvedLinearValue(size_t full, size_t solved, double hue) {
  // A point has the wanted hue when (v' - WhiteV) * cosH = (u' - WhiteU) * sinH. Multiplied by x +
  // 15y + 3z this is linear in the channels, so term(full) + value * term(solved) = 0 and one
  // division solves it.
  const double cosH = std::cos(hue);
  const double sinH = std::sin(hue);
  const double d = WhiteV * cosH - WhiteU * sinH;
  auto term = [&](size_t channel) {
    const double x = RGBToXYZMatrix[0][channel];
    const double y = RGBToXYZMatrix[1][channel];
    const double z = RGBToXYZMatrix[2][channel];
    return d * (x + 15 * y + 3 * z) + 4 * sinH * x - 9 * cosH * y;
  };
  const double value = -term(full) / term(solved);
  return value < 0 ? 0 : value;
}

// Blue and violet cube colours look dark beside the others: lightness and chroma grow from 1 at hues
// 240 and 320 to 1.2 times at hue 266.
double BlueLift(double hue) {
  // Hue 253 gives y = 0.5 and a factor of 1.1. Outside 240 to 320 y turns negative and the factor
  // falls below 1, so the caller checks the range first.
  const double y = hue < 266 ? 1 - (266 - hue) / 26 : 1 - (hue - 266) / 54;
  return 0.2 * y + 1;
}

std::array<TColorTriple, 361> BuildHueCuspTable() {
  std::array<TColorTriple, 361> table;
  for (size_t h = 0; h < table.size(); ++h) {
    const TColorTriple luv = MostSaturatedColor(static_cast<double>(h));
    const auto [chroma, hue] = ChromaHue(luv[1], luv[2]);
    table[h] = {luv[0], chroma, hue};
  }
  return table;
}

}  // namespace

double HueOfBasicColour(THueNameDef hue) {
  static constexpr TColorTriple Corners[THueName::Count] = {
      {255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255},
  };
  if (hue < 0 || hue >= THueName::Count) return 0;
  const TColorTriple luv = RGBToLuv(Corners[hue]);
  return ChromaHue(luv[1], luv[2]).second;
}

int32_t PackRGB(const TColorTriple& rgb) {
  // Clamping before rounding keeps each channel within 8 bits, so the shifted parts cannot
  // overlap: (255, 127.5, -1) packs to 0xFF8000.
  const auto channel = [&](size_t i) { return static_cast<int32_t>(std::round(ClampChannel(rgb[i]))); };
  return channel(0) << 16 | channel(1) << 8 | channel(2);
}

TColorTriple HSVToRGB(const TColorTriple& hvs) {
  const double v = hvs[1];
  const double s = hvs[2];
  if (s == 0) return {std::round(v), std::round(v), std::round(v)};
  const double h = NormalizedHue(hvs[0]);
  // k is the 60 degree sector and f the position within it. Hue 30 with value and saturation 255
  // gives k = 0, f = 0.5, p = 0 and t = 127.5, so the colour is (255, 128, 0).
  const double k = std::trunc(h / 60);
  const double f = h / 60 - k;
  const double p = (255 - s) * (v / 255);
  const double q = (255 - f * s) * (v / 255);
  const double t = (255 - (1 - f) * s) * (v / 255);
  TColorTriple rgb;
  if (k == 0)
    rgb = {v, t, p};
  else if (k == 1)
    rgb = {q, v, p};
  else if (k == 2)
    rgb = {p, v, t};
  else if (k == 3)
    rgb = {p, q, v};
  else if (k == 4)
    rgb = {t, p, v};
  else if (k == 5)
    rgb = {v, p, q};
  else
    lu::ReportAssertionFailure("false", __FILE__, __LINE__, "Color undefined, probably a rounding error in variable h");
  for (double& c : rgb) c = std::min(std::round(c), 255.0);
  return rgb;
}

TColorTriple XYZToLuv(const TColorTriple& xyz) {
  const auto [x, y, z] = xyz;
  // The small addend keeps black from dividing 0 by 0; its lightness of 0 then makes u* and v* 0
  // as well.
  const double d = x + 15 * y + 3 * z + 1e-7;
  const double u = 4 * x / d;
  const double v = 9 * y / d;
  const double l = y > LightnessEpsilon ? 116 * std::cbrt(y) - 16 : LightnessKappa * y;
  // The Y row of the matrix sums to slightly more than 1, so white would come out just above 100
  // without the clamp.
  return {std::clamp(l, 0.0, 100.0), 13 * l * (u - WhiteU), 13 * l * (v - WhiteV)};
}

TColorTriple RGBToLuv(const TColorTriple& rgb) {
  TColorTriple linear;
  for (size_t i = 0; i < 3; ++i) linear[i] = std::pow(rgb[i] * InverseChannelScale, Gamma);
  return XYZToLuv(Multiply(RGBToXYZMatrix, linear));
}

TColorTriple LuvToRGB(const TColorTriple& luv) {
  const auto [l, u, v] = luv;
  TColorTriple xyz{0, 0, 0};
  // Black skips the divisions and keeps XYZ at 0, so its three channels come out as -1 and need
  // ClampRgb to become 0.
  if (l != 0 || u != 0 || v != 0) {
    const double y = l > 8 ? std::pow((l + 16) / 116, 3) : l / LightnessKappa;
    // uDivisor is 13 * l * u', so a is (4 / u' - 1) / 3, and z = x * a - 5 * y is the definition
    // of u' solved for z. b comes from v' in the same way, and x is the value at which both give
    // the same z.
    const double uDivisor = u + 13 * l * WhiteU;
    const double a = uDivisor != 0 ? (52 * l / uDivisor - 1) * 0.33333333333333 : DivisionByZero;
    const double vDivisor = v + 13 * l * WhiteV;
    const double b = vDivisor != 0 ? y * (39 * l / vDivisor - 5) : DivisionByZero;
    const double x = a + 1.0 / 3 != 0 ? (b + 5 * y) / (a + 1.0 / 3) : DivisionByZero;
    xyz = {x, y, x * a - 5 * y};
  }
  TColorTriple rgb = Multiply(XYZToRGBMatrix, xyz);
  for (double& c : rgb) c = c <= 0 ? -1 : std::exp(std::log(c) * InverseGamma) * 255;
  return rgb;
}

std::pair<double, double> ChromaHue(double u, double v) {
  const double hue = Degrees(std::atan2(v, u));
  return {std::sqrt(u * u + v * v), hue < 0 ? hue + 360 : hue};
}

TColorTriple LChToRGB(const TColorTriple& lch) {
  const auto [l, c, h] = lch;
  return LuvToRGB({l, c * std::cos(Radians(h)), c * std::sin(Radians(h))});
}

TColorTriple LChToRGBVivid(const TColorTriple& lch, double vividness) {
  LU_ASSERT(0 <= vividness && vividness <= 1);
  auto [l, c, h] = lch;
  double chroma = c;
  if (l > 98.5) {
    l = 98.5;
  } else if (l <= 0) {
    return {0, 0, 0};
  } else {
    const double limit = MaxChroma(h, l);
    // With limit 80 and vividness 0.5, a chroma of 30 becomes 55, while one of 100 is first cut to
    // 80 and stays there.
    chroma = std::lerp(std::min(limit, c), limit, vividness);
  }
  return ClampRgb(LChToRGB({l, chroma, h}));
}

TColorTriple MostSaturatedColor(double h) {
  const size_t k = SectorOf(h);
  // Between two corners one channel is full, one is empty and one varies. Sector 1, yellow to
  // green, gives full = 1 (green) and solved = 6 % 3 = 0 (red); sector 3, cyan to blue, gives full
  // = 2 and solved = 4 % 3 = 1.
  const size_t full = (k + 1) / 2 % 3;
  const size_t solved = (7 - k) % 3;
  TColorTriple rgb{0, 0, 0};
  rgb[full] = 255;
  rgb[solved] = ClampChannel(255 * std::pow(SolvedLinearValue(full, solved, Radians(h)), InverseGamma));
  TColorTriple luv = RGBToLuv(rgb);
  const auto [chroma, hue] = ChromaHue(luv[1], luv[2]);
  if (240 <= hue && hue <= 320) {
    const double factor = BlueLift(hue);
    luv = {luv[0] * factor, chroma * factor * std::cos(Radians(hue)), chroma * factor * std::sin(Radians(hue))};
  }
  return luv;
}

double MaxChroma(double h, double L) {
  // Hues come from user settings too: whatever they are, the look-up stays inside the table.
  double hue = NormalizedHue(h);
  // NormalizedHue passes NaN through, and converting NaN to an index is undefined.
  if (std::isnan(hue)) hue = 0;
  // Hue 359.6 rounds to 360, which is why the table has 361 entries.
  const TColorTriple& cusp = HueCuspTable()[static_cast<size_t>(std::round(hue))];
  // e is the lightness of the triangle's tip on this side of the cusp. For a cusp at lightness 50
  // with chroma 100, L = 75 gives 25 / 50 * 99 + 1 = 50.5.
  const double e = L >= cusp[0] ? 100 : 0;
  return (e - L) / (e - cusp[0]) * (cusp[1] - 1) + 1;
}

double MixHue(double w, double a, double b) {
  a = NormalizedHue(a);
  b = NormalizedHue(b);
  // Moving a by a full turn makes the mix take the shorter arc: from 350 to 20 at weight 0.5, a
  // becomes -10 and the result is 5.
  if (std::abs(b - a) > 180) a += a > b ? -360 : 360;
  return NormalizedHue((1 - w) * a + w * b);
}

TColorTriple ClampRgb(const TColorTriple& rgb) {
  return {std::round(ClampChannel(rgb[0])), std::round(ClampChannel(rgb[1])), std::round(ClampChannel(rgb[2]))};
}

bool IsValidRgb(const TColorTriple& rgb) {
  // Test before ClampRgb: the -1 that LuvToRGB gives for an unreachable channel fails here, but
  // clamping turns it into 0. NaN fails too.
  return std::all_of(rgb.begin(), rgb.end(), [](double c) { return 0 <= c && c <= 255; });
}

const std::array<TColorTriple, 361>& HueCuspTable() {
  static const std::array<TColorTriple, 361> table = BuildHueCuspTable();
  return table;
}

void FillHueCuspTable() { HueCuspTable(); }

}  // namespace DudizezAzevoz
