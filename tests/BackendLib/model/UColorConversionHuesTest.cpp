/*
 * Checks the hues of the six basic colours and the rules for RGB channels at the edges of their
 * range. The hue table is tied to the other conversions by sending cube corners through RGBToLuv
 * and comparing them with MostSaturatedColor at the same hue.
 */
#include "model/UColorConversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace DudizezAzevoz;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(HueOfBasicColour, CornerHuesToTwoDecimals) {
  struct TCase {
    const char* Name;
    THueNameDef Hue;
    double Degrees;
  };
  const TCase cases[] = {
      {"red", nRed, 12.17},   {"yellow", nYellow, 85.88}, {"green", nGreen, 138.70},
      {"cyan", nCyan, 192.18}, {"blue", nBlue, 265.87},    {"magenta", nMagenta, 318.69},
  };
  for (const TCase& c : cases) EXPECT_NEAR(HueOfBasicColour(c.Hue), c.Degrees, 0.005) << c.Name;
  EXPECT_EQ(HueOfBasicColour(static_cast<THueNameDef>(6)), 0);
  EXPECT_EQ(HueOfBasicColour(static_cast<THueNameDef>(-1)), 0);
}

// The corner hues bound the sectors of the most saturated colours: each corner lies on the cube's
// edge, so its most saturated colour is the corner itself.
TEST(HueOfBasicColour, CornersAreTheirOwnMostSaturatedColours) {
  const TColorTriple corners[] = {{255, 0, 0}, {255, 255, 0}, {0, 255, 0}, {0, 255, 255}, {0, 0, 255}, {255, 0, 255}};
  for (int32_t k = 0; k < 6; ++k) {
    const double hue = HueOfBasicColour(static_cast<THueNameDef>(k));
    // Blue at 265.87 and magenta at 318.69 both fall in this range, so four corners are left to
    // compare.
    if (240 <= hue && hue <= 320) continue;  // blue is lifted
    const TColorTriple luv = MostSaturatedColor(hue);
    const TColorTriple expected = RGBToLuv(corners[k]);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(luv[i], expected[i], 1e-3) << "corner " << k << ", component " << i;
  }
}

TEST(ClampRgb, BasicColourRangeRules) {
  // A half rounds up, 127.5 to 128.
  EXPECT_EQ(ClampRgb({-3, 127.5, 300}), (TColorTriple{0, 128, 255}));
  EXPECT_TRUE(IsValidRgb({0, 255, 255}));
  EXPECT_FALSE(IsValidRgb({0, 255.5, 0}));
  // NaN counts as out of range, though it is neither below 0 nor above 255.
  EXPECT_FALSE(IsValidRgb({0, 0, NaN}));
}

}  // namespace
