#include "model/UColorConversion.h"

#include "fixtures/common/ErrorText.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace {

using namespace DudizezAzevoz;
using testing::HasSubstr;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

void ExpectNear(const TColorTriple& actual, const TColorTriple& expected, double tolerance, const std::string& what) {
  for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << ", component " << i;
}

// The difference of two hues on the circle, so that 359.9 and 0.1 are 0.2 apart.
double HueDistance(double a, double b) {
  const double d = std::fmod(std::abs(a - b), 360.0);
  return std::min(d, 360 - d);
}

// CIE 1976 L*u*v* as the standard writes it, independent of the product's arithmetic. The RGB
// space (power 2.2 and these primaries) is the product's definition and so an input here; the white
// is D65 as XYZ.
TColorTriple ReferenceRGBToLuv(const TColorTriple& rgb) {
  const double primaries[3][3] = {
      {0.5767, 0.185556, 0.188212},
      {0.297361, 0.627355, 0.0752847},
      {0.0270328, 0.0706879, 0.991248},
  };
  double linear[3];
  for (int i = 0; i < 3; ++i) linear[i] = std::pow(rgb[i] / 255.0, 2.2);
  double xyz[3];
  for (int row = 0; row < 3; ++row)
    xyz[row] = primaries[row][0] * linear[0] + primaries[row][1] * linear[1] + primaries[row][2] * linear[2];
  const double X = xyz[0], Y = xyz[1], Z = xyz[2];

  const double whiteX = 0.95047, whiteY = 1, whiteZ = 1.08883;
  const double whiteU = 4 * whiteX / (whiteX + 15 * whiteY + 3 * whiteZ);
  const double whiteV = 9 * whiteY / (whiteX + 15 * whiteY + 3 * whiteZ);
  const double epsilon = std::pow(6.0 / 29, 3);
  const double kappa = std::pow(29.0 / 3, 3);

  const double L = Y > epsilon ? 116 * std::cbrt(Y) - 16 : kappa * Y;
  const double denominator = X + 15 * Y + 3 * Z;
  if (denominator == 0) return {0, 0, 0};
  const double u = 4 * X / denominator;
  const double v = 9 * Y / denominator;
  return {L, 13 * L * (u - whiteU), 13 * L * (v - whiteV)};
}

std::string Describe(const TColorTriple& rgb) {
  return "rgb " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " + std::to_string(rgb[2]);
}

// Every combination of these channel values, black and white included.
std::vector<TColorTriple> ColourGrid(const std::vector<double>& channels) {
  std::vector<TColorTriple> grid;
  for (double r : channels)
    for (double g : channels)
      for (double b : channels) grid.push_back({r, g, b});
  return grid;
}

const std::vector<double> GridChannels{0, 1, 17, 51, 100.5, 128, 200, 254, 255};

TEST(PackRGB, ChannelsAreClampedAndRoundedHalfAwayFromZero) {
  struct TCase {
    const char* Name;
    TColorTriple Rgb;
    int32_t Packed;
  };
  const TCase cases[] = {
      {"AboveAndBelowTheRange", {255.6, -3, 127.5}, 0xFF0080},
      {"Black", {0, 0, 0}, 0x000000},
      {"White", {255, 255, 255}, 0xFFFFFF},
      {"HalvesAndJustBelowHalves", {0.5, 1.49, 254.5}, 0x0101FF},
      {"FarOutside", {1e300, -1e300, 256}, 0xFF00FF},
      {"NotANumberPacksAsZero", {NaN, 300, -0.4}, 0x00FF00},
  };
  for (const TCase& c : cases) EXPECT_EQ(PackRGB(c.Rgb), c.Packed) << c.Name;
}

TEST(HSVToRGB, MatchesPythonsColorsys) {
  // Expected channels computed with Python 3's colorsys:
  //   [min(nint(255 * c), 255) for c in colorsys.hsv_to_rgb((h % 360) / 360, s / 255, v / 255)]
  // with nint rounding halves away from zero. The triple is (hue, value, saturation).
  struct TCase {
    const char* Name;
    TColorTriple Hvs;
    TColorTriple Rgb;
  };
  const TCase cases[] = {
      {"RedCorner", {0, 255, 255}, {255, 0, 0}},
      {"YellowCorner", {60, 255, 255}, {255, 255, 0}},
      {"GreenCorner", {120, 255, 255}, {0, 255, 0}},
      {"CyanCorner", {180, 255, 255}, {0, 255, 255}},
      {"BlueCorner", {240, 255, 255}, {0, 0, 255}},
      {"MagentaCorner", {300, 255, 255}, {255, 0, 255}},
      {"Orange", {30, 200, 100}, {200, 161, 122}},
      {"DarkChartreuse", {90, 128, 64}, {112, 128, 96}},
      {"Azure", {210, 180, 200}, {39, 109, 180}},
      {"Violet", {275, 90, 170}, {65, 30, 90}},
      {"Rose", {330, 10, 255}, {10, 0, 5}},
      {"JustBelowFullCircle", {359.9, 255, 255}, {255, 0, 0}},
      {"OddHue", {15.5, 77, 250}, {77, 21, 2}},
      {"AboveFullCircle", {420, 255, 255}, {255, 255, 0}},
      {"NegativeHueWithAHalfChannel", {-90, 255, 255}, {128, 0, 255}},
      {"SeveralTurns", {1000, 240, 120}, {202, 127, 240}},
  };
  for (const TCase& c : cases) EXPECT_EQ(HSVToRGB(c.Hvs), c.Rgb) << c.Name;
}

TEST(HSVToRGB, NoSaturationIsGreyWhateverTheHue) {
  for (double hue : {0.0, 123.4, -720.0, NaN}) EXPECT_EQ(HSVToRGB({hue, 200.4, 0}), (TColorTriple{200, 200, 200})) << hue;
}

TEST(HSVToRGB, AHueThatIsNotANumberFailsTheAssertion) {
  for (double hue : {NaN, Infinity, -Infinity})
    EXPECT_THAT(lu_test::AssertionReport([&] { HSVToRGB({hue, 255, 255}); }),
                HasSubstr("Color undefined, probably a rounding error in variable h"))
        << hue;
}

TEST(RGBToLuv, MatchesTheCIEFormulasOverAGrid) {
  for (const TColorTriple& rgb : ColourGrid(GridChannels)) {
    const std::string what = Describe(rgb);
    ExpectNear(RGBToLuv(rgb), ReferenceRGBToLuv(rgb), 1e-4, what);
  }
}

TEST(RGBToLuv, CornersHaveTheirKnownLightnessChromaAndHue) {
  struct TCase {
    const char* Name;
    TColorTriple Rgb;
    double L, C, Hue;
  };
  const TCase cases[] = {
      {"Yellow", {255, 255, 0}, 97.01, 112.84, 85.88},
      {"Blue", {0, 0, 255}, 32.98, 133.45, 265.87},
      {"Red", {255, 0, 0}, NaN, NaN, 12.17},
      {"Green", {0, 255, 0}, NaN, NaN, 138.70},
  };
  for (const TCase& c : cases) {
    const TColorTriple luv = RGBToLuv(c.Rgb);
    const auto [chroma, hue] = ChromaHue(luv[1], luv[2]);
    if (!std::isnan(c.L)) {
      EXPECT_NEAR(luv[0], c.L, 0.01) << c.Name;
      EXPECT_NEAR(chroma, c.C, 0.01) << c.Name;
    }
    EXPECT_NEAR(hue, c.Hue, 0.01) << c.Name;
  }
  const TColorTriple white = RGBToLuv({255, 255, 255});
  EXPECT_NEAR(white[0], 100, 1e-3);
  EXPECT_NEAR(ChromaHue(white[1], white[2]).first, 0, 0.05);
}

TEST(LuvToRGB, RoundTripsThroughRGBToLuvAndLCh) {
  // A channel of 0 has no positive linear value to come back as; it is covered below. The two
  // matrices are inverses to about six digits only, which shows most on dark channels beside bright
  // ones: hence the tolerance.
  for (const TColorTriple& rgb : ColourGrid({1, 17, 51, 100.5, 128, 200, 254, 255})) {
    const TColorTriple luv = RGBToLuv(rgb);
    const std::string what = Describe(rgb);
    ExpectNear(LuvToRGB(luv), rgb, 0.25, what);
    const auto [chroma, hue] = ChromaHue(luv[1], luv[2]);
    EXPECT_GE(hue, 0) << what;
    EXPECT_LT(hue, 360) << what;
    ExpectNear(LChToRGB({luv[0], chroma, hue}), rgb, 0.25, what + " via LCh");
  }
}

TEST(LuvToRGB, ChannelsWithoutPositiveLinearValueComeOutAsMinusOne) {
  EXPECT_EQ(LuvToRGB({0, 0, 0}), (TColorTriple{-1, -1, -1}));
  EXPECT_FALSE(IsValidRgb(LuvToRGB({0, 0, 0})));
  EXPECT_EQ(ClampRgb(LuvToRGB({0, 0, 0})), (TColorTriple{0, 0, 0}));
  // Lightness 50 with far too much chroma towards blue leaves the cube on red and green.
  const TColorTriple outside = LuvToRGB({50, -100, -200});
  EXPECT_FALSE(IsValidRgb(outside));
  EXPECT_TRUE(IsValidRgb(ClampRgb(outside)));
}

TEST(ClampRgb, LimitsAndRoundsEachChannel) {
  EXPECT_EQ(ClampRgb({-0.4, 127.5, 300}), (TColorTriple{0, 128, 255}));
  EXPECT_TRUE(IsValidRgb({0, 255, 127.3}));
  EXPECT_FALSE(IsValidRgb({0, 255.01, 0}));
  EXPECT_FALSE(IsValidRgb({NaN, 0, 0}));
}

// Back in RGB, a most saturated colour has one channel full and one empty. The matrices' six digits
// leave the empty channel a linear value of about ±1e-5, which the power 1/2.2 turns into -1 or a
// channel of at most about 2.
void ExpectOnTheCubesEdge(const TColorTriple& luv, const std::string& what) {
  const TColorTriple rgb = LuvToRGB(luv);
  EXPECT_NEAR(*std::max_element(rgb.begin(), rgb.end()), 255, 0.01) << what;
  EXPECT_LT(*std::min_element(rgb.begin(), rgb.end()), 2) << what;
}

TEST(MostSaturatedColor, HasTheAskedHueOnTheCubesEdge) {
  for (int32_t h = 0; h < 360; ++h) {
    const TColorTriple luv = MostSaturatedColor(h);
    const auto [chroma, hue] = ChromaHue(luv[1], luv[2]);
    const std::string what = "hue " + std::to_string(h);
    // The 1e-7 that keeps XYZToLuv's divisor from 0 moves hues by a few millionths.
    EXPECT_LT(HueDistance(hue, h), 1e-4) << what;
    EXPECT_GT(chroma, 20) << what;
    // Between blue and violet the colour is lifted off the cube; the other hues stay on it.
    if (h < 240 || h > 320) ExpectOnTheCubesEdge(luv, what);
  }
}

TEST(MostSaturatedColor, HueZeroLiesBetweenMagentaAndRed) {
  // The red corner's own hue is about 12.17, so hue 0 has full red, some blue and no green.
  const TColorTriple rgb = LuvToRGB(MostSaturatedColor(0));
  EXPECT_NEAR(rgb[0], 255, 0.01);
  EXPECT_LT(rgb[1], 2);
  EXPECT_GT(rgb[2], 10);
  EXPECT_LT(rgb[2], 245);
}

TEST(MostSaturatedColor, BlueAndVioletHuesAreLifted) {
  const TColorTriple lifted = MostSaturatedColor(266);
  // Lifted off the cube: blue beyond full.
  EXPECT_GT(LuvToRGB(lifted)[2], 256);
  // Undoing the lift of 1.2 at hue 266 (lightness and chroma alike) gives the cube colour back.
  ExpectOnTheCubesEdge({lifted[0] / 1.2, lifted[1] / 1.2, lifted[2] / 1.2}, "hue 266 without the lift");
  ExpectOnTheCubesEdge(MostSaturatedColor(200), "hue 200");
}

TEST(HueCuspTable, HoldsTheMostSaturatedColourOfEveryWholeHue) {
  const auto& table = HueCuspTable();
  for (size_t h = 0; h < table.size(); ++h) {
    const TColorTriple luv = MostSaturatedColor(static_cast<double>(h));
    const auto [chroma, hue] = ChromaHue(luv[1], luv[2]);
    EXPECT_EQ(table[h], (TColorTriple{luv[0], chroma, hue})) << h;
  }
  EXPECT_NEAR(table[360][0], table[0][0], 1e-9);
  EXPECT_NEAR(table[360][1], table[0][1], 1e-9);
}

TEST(HueCuspTable, ChromaAndHueArePolarFormsOfTheReferenceColour) {
  const auto& table = HueCuspTable();
  ASSERT_EQ(table.size(), 361u);
  for (size_t h = 0; h < table.size(); ++h) {
    const TColorTriple luv = MostSaturatedColor(static_cast<double>(h));
    double hue = std::atan2(luv[2], luv[1]) * 180 / std::numbers::pi;
    if (hue < 0) hue += 360;
    EXPECT_DOUBLE_EQ(table[h][0], luv[0]) << h;
    EXPECT_NEAR(table[h][1], std::sqrt(luv[1] * luv[1] + luv[2] * luv[2]), 1e-9) << h;
    EXPECT_NEAR(table[h][2], hue, 1e-9) << h;
  }
}

TEST(MaxChroma, IsATriangleThroughTheCusp) {
  const auto& table = HueCuspTable();
  for (size_t h : {0, 45, 138, 200, 266, 359}) {
    const double hue = static_cast<double>(h);
    const double cuspL = table[h][0];
    const double cuspC = table[h][1];
    EXPECT_NEAR(MaxChroma(hue, cuspL), cuspC, 1e-9) << h;
    EXPECT_DOUBLE_EQ(MaxChroma(hue, 0), 1) << h;
    EXPECT_DOUBLE_EQ(MaxChroma(hue, 100), 1) << h;
    EXPECT_NEAR(MaxChroma(hue, cuspL / 2), (cuspC - 1) / 2 + 1, 1e-9) << h;
    EXPECT_NEAR(MaxChroma(hue, (cuspL + 100) / 2), (cuspC - 1) / 2 + 1, 1e-9) << h;
    // The nearest whole hue's entry counts.
    EXPECT_DOUBLE_EQ(MaxChroma(hue + 0.4, 50), MaxChroma(hue, 50)) << h;
  }
  EXPECT_DOUBLE_EQ(MaxChroma(359.7, 50), MaxChroma(0, 50));
}

TEST(MaxChroma, AnyHueIsBroughtOntoTheCircleBeforeTheLookUp) {
  struct TCase {
    const char* Name;
    double Hue;
    double SameAs;
  };
  const TCase cases[] = {
      {"NotANumberCountsAsZero", NaN, 0},
      {"InfinityCountsAsZero", Infinity, 0},
      {"NegativeInfinityCountsAsZero", -Infinity, 0},
      {"Negative", -30, 330},
      {"SlightlyNegative", -0.2, 0},
      {"FullCircle", 360, 0},
      {"SeveralTurns", 725, 5},
      {"ManyTurnsBelow", -1e6, 80},
  };
  for (const TCase& c : cases)
    for (double L : {10.0, 50.0, 90.0}) EXPECT_DOUBLE_EQ(MaxChroma(c.Hue, L), MaxChroma(c.SameAs, L)) << c.Name << " L " << L;
}

TEST(MixHue, TakesTheShorterArc) {
  struct TCase {
    const char* Name;
    double W, A, B, Mixed;
  };
  const TCase cases[] = {
      {"AcrossZeroHalfway", 0.5, 350, 10, 0},
      {"AcrossZeroBackwards", 0.25, 10, 350, 5},
      {"AcrossZeroLandingBelowZero", 0.25, 350, 10, 355},
      {"AcrossZeroLandingAboveZero", 0.75, 350, 10, 5},
      {"NoCrossing", 0.5, 100, 200, 150},
      {"OppositeHuesGoThroughTheMiddle", 0.5, 90, 270, 180},
      {"WeightZeroIsTheFirst", 0, 30, 300, 30},
      {"WeightOneIsTheSecond", 1, 30, 300, 300},
      {"HuesOutsideTheCircle", 0.5, -10, 390, 10},
      {"SameHueAfterATurn", 0.3, 0, 360, 0},
  };
  for (const TCase& c : cases) EXPECT_NEAR(MixHue(c.W, c.A, c.B), c.Mixed, 1e-9) << c.Name;
}

TEST(LChToRGBVivid, ChromaGoesFromTheGivenOneToTheLimit) {
  const double hue = 138;
  const double L = 60;
  const double limit = MaxChroma(hue, L);
  struct TCase {
    const char* Name;
    TColorTriple Lch;
    double Vividness;
    TColorTriple Expected;
  };
  const TCase cases[] = {
      {"FullVividnessTakesTheLimitEvenForLittleChroma", {L, 5, hue}, 1, ClampRgb(LChToRGB({L, limit, hue}))},
      {"NoVividnessKeepsASmallChroma", {L, 5, hue}, 0, ClampRgb(LChToRGB({L, 5, hue}))},
      {"NoVividnessLimitsALargeChroma", {L, 500, hue}, 0, ClampRgb(LChToRGB({L, limit, hue}))},
      {"HalfwayToTheLimit", {L, 10, hue}, 0.5, ClampRgb(LChToRGB({L, (10 + limit) / 2, hue}))},
      {"VeryLightIsCappedWithoutLimit", {99, 300, hue}, 1, ClampRgb(LChToRGB({98.5, 300, hue}))},
      {"NoLightnessIsBlack", {0, 80, hue}, 1, {0, 0, 0}},
      {"NegativeLightnessIsBlack", {-5, 80, hue}, 0.5, {0, 0, 0}},
  };
  for (const TCase& c : cases) {
    const TColorTriple rgb = LChToRGBVivid(c.Lch, c.Vividness);
    EXPECT_EQ(rgb, c.Expected) << c.Name;
    EXPECT_TRUE(IsValidRgb(rgb)) << c.Name;
  }
}

TEST(LChToRGBVivid, VividnessOutsideZeroToOneFailsTheAssertion) {
  for (double vividness : {-0.1, 1.5, NaN})
    EXPECT_THAT(lu_test::AssertionReport([&] { LChToRGBVivid({50, 20, 100}, vividness); }),
                HasSubstr("0 <= vividness && vividness <= 1"))
        << vividness;
}

}  // namespace
