/*
 * Exercises the conversion between packed ARGB colours and hue, saturation and lightness held as
 * fractions, where a hue of 1 is a full turn. Two parameterised tables pin known colours in either
 * direction, one test probes the per-channel helper, and a grid sends colours through RGBToHSL and
 * back through HSLToRGB to show that the two undo each other.
 */
#include "model/UColorHSL.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace DudizezAzevoz {
namespace {

struct ToHSLCase {
  // Ends up in the GoogleTest test name, so it must be unique in its table and free of spaces and
  // punctuation.
  const char* name;
  uint32_t color;
  float hue, saturation, lightness;
};

class ColorHSLToHSL : public testing::TestWithParam<ToHSLCase> {};

TEST_P(ColorHSLToHSL, FollowsTheHexcone) {
  const ToHSLCase& c = GetParam();
  const THSL hsl = RGBToHSL(c.color);
  // The float comparison tolerates four units in the last place, since hues such as 1/3 have no
  // exact float.
  EXPECT_FLOAT_EQ(hsl.Hue, c.hue);
  EXPECT_FLOAT_EQ(hsl.Saturation, c.saturation);
  EXPECT_FLOAT_EQ(hsl.Lightness, c.lightness);
}

INSTANTIATE_TEST_SUITE_P(
    Colors, ColorHSLToHSL,
    testing::Values(ToHSLCase{"PureRed", 0xFFFF0000u, 0, 1, 0.5f}, ToHSLCase{"White", 0xFFFFFFFFu, 0, 0, 1},
                    ToHSLCase{"Black", 0xFF000000u, 0, 0, 0},
                    ToHSLCase{"AlphaIsIgnored", 0x0000FF00u, 1.0f / 3, 1, 0.5f},
                    ToHSLCase{"Blue", 0xFF0000FFu, 2.0f / 3, 1, 0.5f},
                    // Red largest with green below blue: the hue wraps round to just below a full turn.
                    ToHSLCase{"MagentaRed", 0xFFFF0080u, (6 - 128.0f / 255) / 6, 1, 0.5f},
                    // Lightness above one half takes the other saturation formula.
                    ToHSLCase{"LightGreen", 0xFF80FF80u, 1.0f / 3, 1, (1 + 128.0f / 255) / 2},
                    ToHSLCase{"Grey", 0xFF737373u, 0, 0, 115.0f / 255}),
    [](const auto& row) { return std::string(row.param.name); });

struct ToRGBCase {
  const char* name;
  float hue, saturation, lightness;
  uint32_t color;
};

class ColorHSLToRGB : public testing::TestWithParam<ToRGBCase> {};

TEST_P(ColorHSLToRGB, IsOpaqueAndRounded) {
  const ToRGBCase& c = GetParam();
  EXPECT_EQ(HSLToRGB(c.hue, c.saturation, c.lightness), c.color);
}

// HalfSaturatedDarkCyan by numbers: the upper channel limit is 0.25 x 1.5 = 0.375 and the lower
// one 0.5 - 0.375 = 0.125, which times 255 round to 96 (0x60) and 32 (0x20).
INSTANTIATE_TEST_SUITE_P(Colors, ColorHSLToRGB,
                         testing::Values(ToRGBCase{"Grey", 0, 0, 0.45f, 0xFF737373u},
                                         ToRGBCase{"PureGreen", 1.0f / 3, 1, 0.5f, 0xFF00FF00u},
                                         ToRGBCase{"PureRed", 0, 1, 0.5f, 0xFFFF0000u},
                                         ToRGBCase{"HueOfAFullTurnIsRed", 1, 1, 0.5f, 0xFFFF0000u},
                                         ToRGBCase{"NegativeHueWraps", -2.0f / 3, 1, 0.5f, 0xFF00FF00u},
                                         ToRGBCase{"White", 0.25f, 1, 1, 0xFFFFFFFFu},
                                         ToRGBCase{"Black", 0.25f, 1, 0, 0xFF000000u},
                                         ToRGBCase{"HalfSaturatedDarkCyan", 0.5f, 0.5f, 0.25f, 0xFF206060u}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ColorHSL, HueToRGBComponentTakesTheFractionalPartOfItsHue) {
  EXPECT_EQ(HueToRGBComponent(0.1f, 0, 1), HueToRGBComponent(1.1f, 0, 1));
  EXPECT_EQ(HueToRGBComponent(0.1f, 0, 1), HueToRGBComponent(-0.9f, 0, 1));
  EXPECT_EQ(HueToRGBComponent(0.1f, 0, 1), 153);  // 0.6 x 255 = 153
  // Between 1/6 and 1/2 of a turn the upper limit is returned whole.
  EXPECT_EQ(HueToRGBComponent(0.4f, 0, 1), 255);
  EXPECT_EQ(HueToRGBComponent(0.6f, 0, 1), 102);  // (2/3 - 0.6) x 6 = 0.4
  // Past 2/3 of a turn the lower limit is left: 0.2 x 255 = 51.
  EXPECT_EQ(HueToRGBComponent(0.9f, 0.2f, 1), 51);
}

// Every 5th value of each channel, both ends included, survives the conversion there and back.
TEST(ColorHSL, RoundTripOverAGridOfColors) {
  int failures = 0;
  for (uint32_t r = 0; r <= 255; r += 5)
    for (uint32_t g = 0; g <= 255; g += 5)
      for (uint32_t b = 0; b <= 255; b += 5) {
        // Alpha must be full here, because HSLToRGB returns opaque colours and the comparison
        // covers all 32 bits.
        const uint32_t color = 0xFF000000u | (r << 16) | (g << 8) | b;
        const THSL hsl = RGBToHSL(color);
        const uint32_t back = HSLToRGB(hsl.Hue, hsl.Saturation, hsl.Lightness);
        // Every mismatch is counted but just the first five are printed, as the grid has 52 x 52 x
        // 52 = 140608 colours.
        if (back != color && ++failures <= 5) ADD_FAILURE() << std::hex << color << " came back as " << back;
      }
  EXPECT_EQ(failures, 0);
}

}  // namespace
}  // namespace DudizezAzevoz
