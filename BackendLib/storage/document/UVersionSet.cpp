#include "storage/document/UVersionSet.h"

#include "UAssert.h"

#include <limits>
#include <string>

namespace DudizezAzevoz {

TVersionSet::TVersionSet(int32_t base, std::set<int32_t> extra) : FBase(base), FExtra(std::move(extra)) {
  // Damaged files carry any base; nothing lies above the largest one, and base + 1 would overflow.
  const bool baseIsLargest = FBase == std::numeric_limits<int32_t>::max();
  LU_ASSERT_MSG(baseIsLargest || !FExtra.count(FBase + 1),
                "To Fix: Increase 'base' by one, and remove that number from 'extra'.");
  for (const int32_t x : FExtra) {
    LU_ASSERT_MSG(base < x, "To Fix: remove numbers lower than or equal to 'base' from 'extra'. (Like " +
                                std::to_string(x) + ")");
  }
}

bool TVersionSet::isSupportedBy(const TVersionSet& other) const {
  if (other.FBase < FBase) return false;
  for (const int32_t x : FExtra) {
    if (x > other.FBase && !other.FExtra.count(x)) return false;
  }
  return true;
}

}  // namespace DudizezAzevoz
