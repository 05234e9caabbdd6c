/*
 * Recolours one pixel at a time: both functions derive its luminance, compute each colour channel
 * from it, round to a byte and join the channels with the kept alpha.
 */
#include "gr32/UColorBlend.h"

#include <algorithm>
#include <cmath>

namespace DudizezAzevoz {

namespace {

uint32_t Channel(uint32_t color, int shift) { return (color >> shift) & 0xFFu; }

// The weights add up to one; the cap absorbs a rounding surplus for white.
double Luminance(uint32_t pixel) {
  return std::min(255.0, 0.3 * Channel(pixel, 16) + 0.6 * Channel(pixel, 8) + 0.1 * Channel(pixel, 0));
}

// Half away from zero, then the low byte: the value is a channel only for the factors callers pass.
uint32_t RoundedByte(float value) {
  const auto rounded = static_cast<int32_t>(value >= 0 ? std::trunc(value + 0.5f) : std::trunc(value - 0.5f));
  return static_cast<uint32_t>(rounded) & 0xFFu;
}

}  // namespace

uint32_t DesaturateColor(uint32_t pixel, float factor) {
  // For channels 200, 100, 50 and factor 0.5 the luminance is 125 and grey 62.5, giving 163, 113,
  // 88.
  const float grey = static_cast<float>(Luminance(pixel)) * (1.0f - factor);
  uint32_t result = pixel & 0xFF000000u;
  for (const int shift : {16, 8, 0})
    result |= RoundedByte(static_cast<float>(Channel(pixel, shift)) * factor + grey) << shift;
  return result;
}

uint32_t TintByLuminance(uint32_t pixel, uint32_t tint) {
  const float scale = static_cast<float>(Luminance(pixel)) / 255.0f;
  uint32_t result = pixel & 0xFF000000u;
  for (const int shift : {16, 8, 0}) result |= RoundedByte(static_cast<float>(Channel(tint, shift)) * scale) << shift;
  return result;
}

}  // namespace DudizezAzevoz
