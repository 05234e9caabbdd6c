#pragma once

// The rectangles and points that the drawing operations take.

#include <cstdint>

namespace DudizezAzevoz {

// A rectangle in view pixels; stored as one 16-byte block in the per-node arrays.
struct TFloatRect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;

  float Width() const { return Right - Left; }
  float Height() const { return Bottom - Top; }
  bool operator==(const TFloatRect&) const = default;
};
static_assert(sizeof(TFloatRect) == 16, "rectangles are stored as four floats");

// A pixel rectangle; right and bottom are exclusive unless an operation says otherwise.
struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  bool operator==(const TRect&) const = default;
};

struct TFloatPoint {
  float X = 0;
  float Y = 0;

  bool operator==(const TFloatPoint&) const = default;
};

}  // namespace DudizezAzevoz
