// The value-index combinations read from table items: kept with the items so that
// storage does not depend on them.

#include "UAssert.h"
#include "storage/UHashedArray.h"
#include "tableitems/UTableItem.h"

namespace DudizezAzevoz {

std::pair<int64_t*, bool> TValueIndexCombinations::AddOrFind(int32_t r, std::span<TTableItem* const> inputs) {
  LU_ASSERT(inputs.size() == static_cast<size_t>(FWidth));
  const int64_t o = static_cast<int64_t>(FKeys.size());
  for (TTableItem* item : inputs) FKeys.push_back(item->ValueIndexOfRecord(r));
  return Insert(o);
}

}  // namespace DudizezAzevoz
