#include "tableitems/USortDataRecords.h"

#include "UAssert.h"

#include <numeric>

namespace DudizezAzevoz {

void StableCountingSortByValueIndex(std::vector<int32_t>& order, const TSortKeyColumn& key) {
  LU_ASSERT(key.UniqueValueCount >= 0);
  const int32_t* vi = key.ValueIndexes.data();
  const auto buckets = static_cast<std::size_t>(key.UniqueValueCount) + 4;
  std::vector<int32_t> start(buckets + 1, 0);
  for (const int32_t r : order) {
    const auto b = static_cast<uint32_t>(vi[r] + 4);
    LU_ASSERT_MSG(b < buckets, "Sort keys report value indexes of their own range only.");
    ++start[b + 1];
  }
  std::partial_sum(start.begin(), start.end(), start.begin());
  std::vector<int32_t> sorted(order.size());
  for (const int32_t r : order) sorted[static_cast<std::size_t>(start[static_cast<std::size_t>(vi[r] + 4)]++)] = r;
  order.swap(sorted);
}

std::vector<int32_t> SortDataRecords(int32_t recordCount, std::span<const TSortKeyColumn> keys) {
  std::vector<int32_t> order(static_cast<std::size_t>(recordCount));
  std::iota(order.begin(), order.end(), 0);
  for (auto key = keys.rbegin(); key != keys.rend(); ++key) {
    LU_ASSERT(key->ValueIndexes.size() == static_cast<std::size_t>(recordCount));
    StableCountingSortByValueIndex(order, *key);
  }
  return order;
}

}  // namespace DudizezAzevoz
