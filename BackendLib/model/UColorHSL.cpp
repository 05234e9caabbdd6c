/*
 * Converts ARGB colours to HSL and back in single precision. RGBToHSL takes the hue from whichever
 * channel is largest. HSLToRGB turns saturation and lightness into a lower and an upper channel
 * bound, p and q, and HueToRGBComponent places each channel between them, the three read a third
 * of a turn apart.
 */
#include "model/UColorHSL.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

// A fraction outside [0, 1] (a lightness or an offset out of range) gives the nearest end, never a
// channel that wraps around.
uint8_t ChannelByte(float fraction) { return static_cast<uint8_t>(std::lround(std::clamp(fraction, 0.0f, 1.0f) * 255)); }

}  // namespace

THSL RGBToHSL(uint32_t color) {
  const float r = static_cast<float>((color >> 16) & 0xFF) / 255;
  const float g = static_cast<float>((color >> 8) & 0xFF) / 255;
  const float b = static_cast<float>(color & 0xFF) / 255;
  const float max = std::max({r, g, b});
  const float min = std::min({r, g, b});
  THSL hsl;
  hsl.Lightness = (max + min) / 2;
  // Greys, black and white leave here, so no divisor below is 0.
  if (max == min) return hsl;
  const float d = max - min;
  hsl.Saturation = hsl.Lightness < 0.5f ? d / (max + min) : d / (2 - max - min);
  float hue;
  if (max == r) {
    // Adding 6 keeps reds that lean to blue from going negative: 0xFF0080 gives about 5.5, hence
    // hue 0.92.
    hue = (g - b) / d + (g < b ? 6 : 0);
  } else if (max == g) {
    hue = (b - r) / d + 2;
  } else {
    hue = (r - g) / d + 4;
  }
  hsl.Hue = hue / 6;
  return hsl;
}

uint8_t HueToRGBComponent(float t, float p, float q) {
  t -= std::floor(t);
  float value = p;
  if (6 * t < 1) {
    value = p + (q - p) * 6 * t;
  } else if (2 * t < 1) {
    value = q;
  } else if (3 * t < 2) {
    value = p + (q - p) * (2.0f / 3 - t) * 6;
  }
  return ChannelByte(value);
}

uint32_t HSLToRGB(float hue, float saturation, float lightness) {
  uint32_t r, g, b;
  if (saturation == 0) {
    r = g = b = ChannelByte(lightness);
  } else {
    // Saturation 1 and lightness 0.5 give q = 1 and p = 0, so hue 0 yields 0xFFFF0000.
    const float q = lightness <= 0.5f ? lightness * (1 + saturation) : lightness + saturation - lightness * saturation;
    const float p = 2 * lightness - q;
    r = HueToRGBComponent(hue + 1.0f / 3, p, q);
    g = HueToRGBComponent(hue, p, q);
    b = HueToRGBComponent(hue - 1.0f / 3, p, q);
  }
  return 0xFF000000u | (r << 16) | (g << 8) | b;
}

}  // namespace DudizezAzevoz
