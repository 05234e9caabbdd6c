#include "UQuickSortIndexed.h"

#include "SysUtils.h"

#include <utility>

namespace DudizezAzevoz {
namespace {

struct TextBefore {
  bool operator()(const std::string& x, const std::string& y) const {
    const int32_t c = CompareText(x, y);
    return c < 0 || (c == 0 && x > y);
  }
};

struct Less {
  template <class T>
  bool operator()(const T& x, const T& y) const {
    return x < y;
  }
};

// Recurses into the left part and loops over the right part, so the depth stays small on sorted input.
template <class T, class Before>
void Sort(int32_t L, int32_t R, std::vector<T>& keys, std::vector<int32_t>& positions, Before before) {
  do {
    int32_t i = L;
    int32_t j = R;
    const T pivot = keys[static_cast<std::size_t>((static_cast<int64_t>(L) + R) / 2)];
    do {
      while (before(keys[i], pivot)) ++i;
      while (before(pivot, keys[j])) --j;
      if (i <= j) {
        std::swap(keys[i], keys[j]);
        std::swap(positions[i], positions[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (L < j) Sort(L, j, keys, positions, before);
    L = i;
  } while (L < R);
}

}  // namespace

void QuickSortIndexed(int32_t L, int32_t R, std::vector<int64_t>& keys, std::vector<int32_t>& positions) {
  Sort(L, R, keys, positions, Less{});
}

void QuickSortIndexed(int32_t L, int32_t R, std::vector<double>& keys, std::vector<int32_t>& positions) {
  Sort(L, R, keys, positions, Less{});
}

void QuickSortIndexed(int32_t L, int32_t R, std::vector<std::string>& keys, std::vector<int32_t>& positions) {
  Sort(L, R, keys, positions, TextBefore{});
}

}  // namespace DudizezAzevoz
