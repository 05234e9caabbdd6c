/*
 * Checks two colour blends on 0xAARRGGBB values, each with a table of inputs and exact results.
 * Both weigh red by 0.3, green by 0.6 and blue by 0.1 to get the luminance L, round each byte to
 * the nearest whole number and keep the pixel's alpha. The comparisons are exact, so a change of
 * weights or rounding shows up here.
 */
#include "gr32/UColorBlend.h"

#include <gtest/gtest.h>

#include <cstdint>

using namespace DudizezAzevoz;

TEST(ColorBlend, TintByLuminancePaintsTheTintWithThePixelsBrightness) {
  const struct {
    const char* name;
    uint32_t pixel;
    uint32_t tint;
    uint32_t expected;
  } rows[] = {
      {"opaque white gives the tint itself", 0xFFFFFFFFu, 0x00336699u, 0xFF336699u},
      {"black gives black with the pixel's alpha", 0x80000000u, 0xFF336699u, 0x80000000u},
      {"the tint's alpha is not used", 0x40FFFFFFu, 0x12ABCDEFu, 0x40ABCDEFu},
      // L = 0.3 * 255 = 76.5; 200 * 76.5 / 255 = 60 exactly, 255 * 0.3 = 76.5 rounds up.
      {"pure red scales each tint byte by 0.3", 0xFFFF0000u, 0x00C8FFFFu, 0xFF3C4D4Du},
      // L = 0.6 * 128 = 76.8; 255 * 76.8 / 255 = 76.8 gives 77.
      {"mid green", 0xFF008000u, 0x00FFFFFFu, 0xFF4D4D4Du},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TintByLuminance(row.pixel, row.tint), row.expected);
  }
}

// A byte becomes factor * byte + (1 - factor) * L. For blue at factor 0, L = 0.1 * 255 = 25.5,
// which rounds to 26 = 0x1A.
TEST(ColorBlend, DesaturateColorFadesTowardsTheGreyValue) {
  const struct {
    const char* name;
    uint32_t pixel;
    float factor;
    uint32_t expected;
  } rows[] = {
      {"red at factor 0 gives 76.5 rounded up", 0xFFFF0000u, 0.0f, 0xFF4D4D4Du},
      {"factor 1 leaves the pixel unchanged", 0x7F123456u, 1.0f, 0x7F123456u},
      {"white stays white at any factor", 0xFFFFFFFFu, 0.3f, 0xFFFFFFFFu},
      // L = 76.5; grey = 38.25; red = 127.5 + 38.25 = 165.75, the others 38.25.
      {"half way keeps the alpha", 0x20FF0000u, 0.5f, 0x20A62626u},
      {"blue at factor 0", 0xFF0000FFu, 0.0f, 0xFF1A1A1Au},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(DesaturateColor(row.pixel, row.factor), row.expected);
  }
}
