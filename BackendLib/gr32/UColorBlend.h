#pragma once

#include <cstdint>

namespace DudizezAzevoz {

// Per-pixel recolouring of 32-bit ARGB values (alpha in the top byte); both keep the pixel's alpha and
// weigh red, green and blue 0.3, 0.6 and 0.1 for the pixel's luminance.

// Fades the pixel towards its grey value: factor 1 leaves it unchanged, 0 gives the grey. Channels are
// not clamped: factors outside 0 to 1 give results outside a byte, cut to their low eight bits.
uint32_t DesaturateColor(uint32_t pixel, float factor);

// The tint's red, green and blue scaled by the pixel's luminance: white gives the tint itself, black
// gives black. The tint's own alpha is not used.
uint32_t TintByLuminance(uint32_t pixel, uint32_t tint);

}  // namespace DudizezAzevoz
