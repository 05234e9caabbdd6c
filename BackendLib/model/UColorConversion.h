#pragma once

#include "lu/enums.h"

#include <array>
#include <cstdint>
#include <utility>

namespace DudizezAzevoz {

// An RGB colour with channels on 0..255, an L*u*v* point (L, u*, v*) or an LCh point (L, C, h in
// degrees), by context.
using TColorTriple = std::array<double, 3>;

// The six corners of the RGB cube with one or two full channels, in hue order.
LU_ENUM(THueName, nRed, nYellow, nGreen, nCyan, nBlue, nMagenta)

// The L*u*v* hue (degrees, [0, 360)) of the corner colour; 0 for a value outside the enumeration.
double HueOfBasicColour(THueNameDef hue);

// 0xRRGGBB without alpha; each channel is clamped to [0, 255] and rounded, halves away from zero.
int32_t PackRGB(const TColorTriple& rgb);

// The triple is (hue in degrees, value, saturation), value and saturation on 0..255. A hue that is
// not a finite number fails the assertion "Color undefined, probably a rounding error in variable h".
TColorTriple HSVToRGB(const TColorTriple& hvs);

TColorTriple XYZToLuv(const TColorTriple& xyz);
TColorTriple RGBToLuv(const TColorTriple& rgb);
// Not clamped: a channel whose linear value is not positive comes out as -1, outside the cube.
TColorTriple LuvToRGB(const TColorTriple& luv);
// (chroma, hue in degrees [0, 360)) of the point (u*, v*).
std::pair<double, double> ChromaHue(double u, double v);
// Not clamped, as LuvToRGB.
TColorTriple LChToRGB(const TColorTriple& lch);
// Clamped into the cube with whole channels; vividness 0 keeps the chroma (up to the limit of the
// hue and lightness), 1 takes the limit. Vividness outside [0, 1] fails an assertion.
TColorTriple LChToRGBVivid(const TColorTriple& lch, double vividness);

// (L, u*, v*) of the colour of hue h (degrees) on the cube's surface with one channel full and one
// empty, lifted for blue and violet hues.
TColorTriple MostSaturatedColor(double h);
// The chroma limit at hue h and lightness L: a triangle through (0, 1), the hue's cusp and (100, 1).
// A hue that is not a number or outside [0, 360) is first brought into that range.
double MaxChroma(double h, double L);
// The hue at weight w from a towards b along the shorter arc, in [0, 360).
double MixHue(double w, double a, double b);

// Each channel limited to [0, 255], then rounded, halves away from zero.
TColorTriple ClampRgb(const TColorTriple& rgb);
// True when every channel lies in [0, 255].
bool IsValidRgb(const TColorTriple& rgb);

// Entry h (0..360) is the LCh triple of MostSaturatedColor(h). Filled on first use if the
// start-up has not filled it yet.
const std::array<TColorTriple, 361>& HueCuspTable();
// The start-up step that fills HueCuspTable; later calls do nothing.
void FillHueCuspTable();

}  // namespace DudizezAzevoz
