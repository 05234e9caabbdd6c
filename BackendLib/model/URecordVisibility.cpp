/*
 * Expands the marks of a scan into a flat array of 0 and 1, one entry per record.
 */
#include "model/URecordVisibility.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace DudizezAzevoz {

void TVisibilityScan::WriteHidden(std::span<int16_t> hidden) const {
  int16_t* out = hidden.data();
  const size_t count = hidden.size();
  const size_t marked = std::min(count, MarkedRecords());
  // Without root marks MarkedRecords() is the filter's own size, so FFilter[r] stays in range.
  if (FRootCount == 0 && FShowCompleteCount == 0) {
    for (size_t r = 0; r < marked; ++r) out[r] = FFilter[r] != 0 ? 1 : 0;
  } else {
    for (size_t r = 0; r < marked; ++r) out[r] = IsVisible(r) ? 0 : 1;
  }
  std::fill(out + marked, out + count, int16_t{0});
}

}  // namespace DudizezAzevoz
