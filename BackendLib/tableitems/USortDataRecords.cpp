#include "tableitems/USortDataRecords.h"

#include "UAssert.h"

#include <algorithm>
#include <numeric>

namespace DudizezAzevoz {

namespace {

// The counting sort; returns the start position of every bucket, and one past the last.
std::vector<int32_t> CountingSort(std::vector<int32_t>& order, const TSortKeyColumn& key) {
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
  std::vector<int32_t> next(start.begin(), start.end() - 1);
  for (const int32_t r : order) sorted[static_cast<std::size_t>(next[static_cast<std::size_t>(vi[r] + 4)]++)] = r;
  order.swap(sorted);
  return start;
}

}  // namespace

void StableCountingSortByValueIndex(std::vector<int32_t>& order, const TSortKeyColumn& key) {
  CountingSort(order, key);
}

// The first key is one counting pass; the records of each of its values are then put in order by the
// other keys and the record number within that short run. That gives the order of one stable
// counting pass per key, least significant first, with one pass over the whole table instead of one
// per key.
std::vector<int32_t> SortDataRecords(int32_t recordCount, std::span<const TSortKeyColumn> keys) {
  std::vector<int32_t> order(static_cast<std::size_t>(recordCount));
  std::iota(order.begin(), order.end(), 0);
  if (keys.empty()) return order;
  for (const TSortKeyColumn& key : keys) LU_ASSERT(key.ValueIndexes.size() == static_cast<std::size_t>(recordCount));
  const std::vector<int32_t> starts = CountingSort(order, keys[0]);
  if (keys.size() == 1) return order;
  const std::span<const TSortKeyColumn> rest = keys.subspan(1);
  for (const TSortKeyColumn& key : rest) {
    LU_ASSERT(key.UniqueValueCount >= 0);
    for (const int32_t v : key.ValueIndexes) {
      LU_ASSERT_MSG(v >= -4 && v < key.UniqueValueCount, "Sort keys report value indexes of their own range only.");
    }
  }
  if (rest.size() == 1) {
    // The value index and the record number packed into one number whose order is theirs, read in one
    // pass with reads ahead (the records are in random order), then sorted run by run.
    const int32_t* vi = rest[0].ValueIndexes.data();
    std::vector<uint64_t> packed(order.size());
    constexpr std::size_t Ahead = 16;
    for (std::size_t i = 0; i < order.size(); ++i) {
      if (i + Ahead < order.size()) __builtin_prefetch(vi + order[i + Ahead]);
      const int32_t r = order[i];
      packed[i] = (static_cast<uint64_t>(static_cast<uint32_t>(vi[r] + 4)) << 32) | static_cast<uint32_t>(r);
    }
    for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
      if (starts[b + 1] - starts[b] > 1) std::sort(packed.begin() + starts[b], packed.begin() + starts[b + 1]);
    }
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(static_cast<uint32_t>(packed[i]));
    return order;
  }
  for (std::size_t b = 0; b + 1 < starts.size(); ++b) {
    std::sort(order.begin() + starts[b], order.begin() + starts[b + 1], [&](int32_t x, int32_t y) {
      for (const TSortKeyColumn& key : rest) {
        const int32_t a = key.ValueIndexes[static_cast<std::size_t>(x)];
        const int32_t c = key.ValueIndexes[static_cast<std::size_t>(y)];
        if (a != c) return a < c;
      }
      return x < y;
    });
  }
  return order;
}

bool AreValueIndexesSorted(std::span<const int32_t> valueIndexes) {
  int32_t previous = -5;  // below every value index
  for (const int32_t v : valueIndexes) {
    if (v < previous) return false;
    previous = v;
  }
  return true;
}

}  // namespace DudizezAzevoz
