#pragma once

// Integer and float rectangles of the drawing code, and the tests used to select drawn items.

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

struct TIntRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;

  constexpr TIntRect() = default;
  constexpr TIntRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
      : Left(left), Top(top), Right(right), Bottom(bottom) {}
  bool operator==(const TIntRect&) const = default;
};
static_assert(sizeof(TIntRect) == 16);

// Normal when Left <= Right and Top <= Bottom.
struct TSingleRect {
  float Left = 0;
  float Top = 0;
  float Right = 0;
  float Bottom = 0;
  bool operator==(const TSingleRect&) const = default;
};
static_assert(sizeof(TSingleRect) == 16);

enum TRectMatchMode : int32_t {
  rmIntersects = 1,
  rmQuarterOverlap = 4,
  rmNear = 5,
};

// rmIntersects counts an edge shared with R's bottom or right side, not with its top or left side;
// rmQuarterOverlap asks for a quarter of O's width and height; rmNear intersects O grown by 100 units.
// Any other mode matches nothing.
bool RectMatches(const TSingleRect& R, const TSingleRect& O, TRectMatchMode mode);
// The bands top, bottom, left and right of A outside B; not clipped, so they cover A outside B only
// when B lies inside A.
std::vector<TSingleRect> RectFrame(const TSingleRect& A, const TSingleRect& B);

}  // namespace DudizezAzevoz
