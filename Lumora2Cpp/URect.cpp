#include "URect.h"

#include <algorithm>

namespace DudizezAzevoz {
namespace {

bool Intersects(const TSingleRect& R, const TSingleRect& O) {
  return O.Top <= R.Bottom && O.Left <= R.Right && R.Top < O.Bottom && R.Left < O.Right;
}

}  // namespace

bool RectMatches(const TSingleRect& R, const TSingleRect& O, TRectMatchMode mode) {
  switch (mode) {
    case rmIntersects:
      return Intersects(R, O);
    case rmQuarterOverlap: {
      const double w = std::max(0.0, static_cast<double>(std::min(R.Right, O.Right)) - std::max(R.Left, O.Left));
      const double h = std::max(0.0, static_cast<double>(std::min(R.Bottom, O.Bottom)) - std::max(R.Top, O.Top));
      return w >= 0.25 * (static_cast<double>(O.Right) - O.Left) && h >= 0.25 * (static_cast<double>(O.Bottom) - O.Top);
    }
    case rmNear: {
      const TSingleRect grown{O.Left - 100, O.Top - 100, O.Right + 100, std::max(O.Top, O.Bottom) + 100};
      return Intersects(R, grown);
    }
  }
  return false;
}

std::vector<TSingleRect> RectFrame(const TSingleRect& A, const TSingleRect& B) {
  return {
      {A.Left, A.Top, A.Right, B.Top},
      {A.Left, B.Bottom, A.Right, A.Bottom},
      {A.Left, B.Top, B.Left, B.Bottom},
      {B.Right, B.Top, A.Right, B.Bottom},
  };
}

}  // namespace DudizezAzevoz
