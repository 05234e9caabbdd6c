#include "storage/arrays/UHashedArray.h"

#include "UAssert.h"
#include "storage/arrays/UHugePages.h"
#include "storage/streams/UHashStream.h"

#include <google/dense_hash_map>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace DudizezAzevoz {

void ReportHashedArrayCountMismatch() { LU_ASSERT_REPORT(false, "FArray.size() == FUniqueValues", 12, ""); }

THashedIndex::THashedIndex(int32_t capacity, bool filling) {
  LU_ASSERT(capacity >= 0 && capacity < 0x40000000);
  if (capacity > 0) Reset(static_cast<uint32_t>(capacity) * 2, filling);
}

void THashedIndex::TFree::operator()(uint32_t* buckets) const { std::free(buckets); }

uint32_t THashedIndex::GrownSize() const {
  LU_ASSERT(FTableSize < 0x40000000u);
  return std::max(FTableSize, 2u) * 2;
}

void THashedIndex::Reset(uint32_t size, bool filling) {
  LU_ASSERT(size >= 2 && size < 0x80000000u);
  // What can fail comes first, so that a failure leaves the table as it was.
  const int32_t step = CoprimeStep(static_cast<int32_t>(size));
  LU_ASSERT(step > 0 && static_cast<uint32_t>(step) < size);
  auto* buckets = static_cast<uint32_t*>(std::calloc(size, sizeof(uint32_t)));
  if (!buckets) throw std::bad_alloc();
  FBuckets.reset(buckets);
  FTableSize = size;
  FInverse = ~uint64_t{0} / size + 1;
  FStep = step;
  // Buckets are probed at random: with 4 KB pages nearly every probe of a large table also misses the
  // address translation cache. Only for a table that will be filled, whose pages are all touched.
  if (filling) AdviseHugePages(buckets, size_t{size} * sizeof(uint32_t));
}

TMemoryMappedStrings THashedStringArray::TakeArray() {
  if (FArray.Count() != static_cast<uint64_t>(FUniqueValues)) ReportHashedArrayCountMismatch();
  TMemoryMappedStrings taken;
  taken.Swap(FArray);
  return taken;
}

namespace {

// Boost's 64-bit hash combination over the entries of one combination.
struct TKeyHash {
  const std::vector<int32_t>* keys;
  int32_t width;
  size_t operator()(int64_t offset) const {
    if (offset < 0) return 0;
    constexpr uint64_t M = 0xC6A4A7935BD1E995ull;
    uint64_t h = 0;
    const int32_t* entry = keys->data() + offset;
    for (int32_t j = 0; j < width; ++j) {
      uint64_t k = static_cast<uint64_t>(static_cast<int64_t>(entry[j]));
      k *= M;
      k ^= k >> 47;
      k *= M;
      h ^= k;
      h *= M;
      h += 0xE6546B64;
    }
    return h ^ ((h << 6) + 0x9E3779B9 + (h >> 2));
  }
};

struct TKeyEqual {
  const std::vector<int32_t>* keys;
  int32_t width;
  bool operator()(int64_t a, int64_t b) const {
    if (a == b) return true;
    if (a < 0 || b < 0) return false;  // the empty key is no offset
    const int32_t* x = keys->data() + a;
    const int32_t* y = keys->data() + b;
    for (int32_t j = 0; j < width; ++j) {
      if (x[j] != y[j]) return false;
    }
    return true;
  }
};

}  // namespace

struct TValueIndexCombinations::TMap {
  google::dense_hash_map<int64_t, int64_t, TKeyHash, TKeyEqual> map;
  TMap(const std::vector<int32_t>* keys, int32_t width) : map(0, TKeyHash{keys, width}, TKeyEqual{keys, width}) {
    map.set_empty_key(-1);
  }
};

TValueIndexCombinations::TValueIndexCombinations(int32_t width)
    : FWidth(width), FMap(std::make_unique<TMap>(&FKeys, width)) {
  LU_ASSERT(width >= 0);
}

TValueIndexCombinations::~TValueIndexCombinations() = default;

size_t TValueIndexCombinations::Count() const { return FMap->map.size(); }

std::pair<int64_t*, bool> TValueIndexCombinations::Insert(int64_t offset) {
  const auto [it, added] = FMap->map.insert({offset, 0});
  if (!added) FKeys.resize(static_cast<size_t>(offset));
  return {&it->second, added};
}

std::pair<int64_t*, bool> TValueIndexCombinations::AddOrFind(int32_t r, std::span<const int32_t* const> valueIndexes) {
  LU_ASSERT(valueIndexes.size() == static_cast<size_t>(FWidth));
  return AddOrFindBy([&](int32_t j) { return valueIndexes[static_cast<size_t>(j)][r]; });
}

}  // namespace DudizezAzevoz
