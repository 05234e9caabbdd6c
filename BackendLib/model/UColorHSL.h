#pragma once

#include <cstdint>

namespace DudizezAzevoz {

// A colour in the HSL double hexcone: hue as a fraction of a full turn in [0, 1) (0 red, 1/3 green,
// 2/3 blue), saturation and lightness in [0, 1].
struct THSL {
  float Hue = 0;
  float Saturation = 0;
  float Lightness = 0;
};

// The HSL of the red, green and blue bytes of an ARGB colour; alpha is ignored. Greys have hue and
// saturation 0.
THSL RGBToHSL(uint32_t color);
// An opaque ARGB colour; each channel is rounded half away from zero.
uint32_t HSLToRGB(float hue, float saturation, float lightness);
// One channel (0..255) of HSLToRGB at hue t, which may lie outside [0, 1): only its fractional part counts.
uint8_t HueToRGBComponent(float t, float p, float q);

}  // namespace DudizezAzevoz
