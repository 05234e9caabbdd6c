/*
 * Defines the colour conversions as fixed answers that ignore their arguments: zero, false or a
 * value-initialised result. No state is shared between them apart from the constant hue table, so
 * they can be called in any order.
 */
#include "Palette/UColorConversion.h"

namespace DudizezAzevoz {

int32_t PackRGB(const TColorTriple&) { return 0; }
TColorTriple HSVToRGB(const TColorTriple&) { return {}; }
TColorTriple XYZToLuv(const TColorTriple&) { return {}; }
TColorTriple RGBToLuv(const TColorTriple&) { return {}; }
TColorTriple LuvToRGB(const TColorTriple&) { return {}; }
std::pair<double, double> ChromaHue(double, double) { return {}; }
TColorTriple LChToRGB(const TColorTriple&) { return {}; }
TColorTriple LChToRGBVivid(const TColorTriple&, double) { return {}; }
TColorTriple MostSaturatedColor(double) { return {}; }
double MaxChroma(double, double) { return 0; }
double MixHue(double, double, double) { return 0; }
TColorTriple ClampRGB(const TColorTriple&) { return {}; }
bool InGamut(const TColorTriple&) { return false; }

// The table is a local static, created on the first call, and the reference stays valid
// afterwards. Its 361 entries have the indices 0 to 360.
const std::array<TColorTriple, 361>& HueCuspTable() {
  static const std::array<TColorTriple, 361> table{};
  return table;
}

void FillHueCuspTable() {}

}  // namespace DudizezAzevoz
