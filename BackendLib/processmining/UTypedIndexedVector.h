#pragma once

#include "UAssert.h"

#include <cstdint>
#include <vector>

namespace DudizezAzevoz {

// A vector kept per value index of an attribute: entry i holds the value of value index i - Offset,
// so that the special value indexes -4..-1 come before the real ones.
template <typename T, int32_t Offset = 4>
class TTypedIndexedVector : public std::vector<T> {
 public:
  using inherited = std::vector<T>;
  static constexpr int32_t offset = Offset;

  TTypedIndexedVector() = default;
  // Room for positiveSize real value indexes plus the special ones, all set to value.
  TTypedIndexedVector(int32_t positiveSize, const T& value)
      : inherited(static_cast<std::size_t>(positiveSize) + Offset, value) {}

  T& operator[](int32_t valueIndex) {
    LU_ASSERT(inherited::size() >= offset);
    return inherited::operator[](static_cast<std::size_t>(valueIndex + Offset));
  }
  const T& operator[](int32_t valueIndex) const {
    LU_ASSERT(inherited::size() >= offset);
    return inherited::operator[](static_cast<std::size_t>(valueIndex + Offset));
  }
  // The number of real value indexes (entries beyond the special ones).
  int32_t positive_size() const { return static_cast<int32_t>(inherited::size()) - Offset; }
};

}  // namespace DudizezAzevoz
