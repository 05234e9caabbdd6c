/*
 * Keeps a version as a base number plus separate later numbers, held in its smallest form so that
 * member-wise comparison is enough for equality. Union and loading both reach that form in two
 * steps: drop the extras the base already covers, then let the base absorb each extra directly
 * above it. The constructor does neither; it only asserts the result, so callers must do that work
 * first.
 */
#include "storage/document/UVersionSet.h"

#include "UAssert.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

namespace DudizezAzevoz {

TVersionSet::TVersionSet(int32_t base, std::set<int32_t> extra) : FBase(base), FExtra(std::move(extra)) {
  // Damaged files carry any base; nothing lies above the largest one, and base + 1 would overflow.
  const bool baseIsLargest = FBase == std::numeric_limits<int32_t>::max();
  LU_ASSERT_REPORT(baseIsLargest || !FExtra.count(FBase + 1), "!FExtra.count(FBase + 1)", __LINE__,
                   "To Fix: Increase 'base' by one, and remove that number from 'extra'.");
  for (const int32_t x : FExtra) {
    LU_ASSERT_MSG(base < x, "To Fix: remove numbers lower than or equal to 'base' from 'extra'. (Like " +
                                std::to_string(x) + ")");
  }
}

TVersionSet TVersionSet::Union(const TVersionSet& a, const TVersionSet& b) {
  int32_t base = std::max(a.FBase, b.FBase);
  std::set<int32_t> extra;
  // For example, base 3 with {5} and base 4 with {6} start from base 4 and {5, 6}; the loop below
  // then ends at base 6 with no extras.
  for (const std::set<int32_t>* set : {&a.FExtra, &b.FExtra})
    for (const int32_t x : *set)
      if (x > base) extra.insert(x);
  // The largest base has nothing above it; base + 1 would overflow.
  while (base < std::numeric_limits<int32_t>::max() && extra.erase(base + 1) != 0) ++base;
  return TVersionSet(base, std::move(extra));
}

void TVersionSet::tofromXML(const TLoadSave& ToFrom, const std::shared_ptr<TBXMLNode>& node) {
  int32_t base = FBase;
  std::set<int32_t> extra = FExtra;
  ToFrom.tofromInt(node, base, "Base", 0);
  ToFrom.tofromIntSet(node, extra, "Extra");
  if (ToFrom.isSaving()) return;
  // This must come before the constructor, which asserts on extras at or below the base.
  std::erase_if(extra, [base](int32_t n) { return n <= base; });
  while (base < std::numeric_limits<int32_t>::max() && extra.erase(base + 1) != 0) ++base;
  *this = TVersionSet(base, std::move(extra));
}

bool TVersionSet::isSupportedBy(const TVersionSet& other) const {
  // Extras can't make up for a smaller base: in smallest form other.FBase + 1 is not among them,
  // yet this version includes it.
  if (other.FBase < FBase) return false;
  for (const int32_t x : FExtra) {
    if (x > other.FBase && !other.FExtra.count(x)) return false;
  }
  return true;
}

}  // namespace DudizezAzevoz
