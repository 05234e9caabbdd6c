/*
 * Gives distinct values, texts and combinations of value indexes a place in order of first
 * appearance. THashedIndex stores only positions, while the values lie in an array beside it and
 * are compared there. TValueIndexCombinations works likewise with offsets into FKeys: a candidate
 * is appended first, then looked up, and cut off again if it was known.
 */
#include "storage/UHashedArray.h"

#include "UAssert.h"
#include "storage/UHashStream.h"
#include "tableitems/UTableItem.h"

#include <google/dense_hash_map>

namespace DudizezAzevoz {

void ReportHashedArrayCountMismatch() { LU_ASSERT_REPORT(false, "FArray.size() == FUniqueValues", 12, ""); }

THashedIndex::THashedIndex(int32_t capacity) {
  LU_ASSERT(capacity >= 0);
  // A capacity of 100 gives 200 buckets. Capacity 0 gives none, and Probe cannot run on that, so
  // callers ask NeedsGrowth first; it is true at 0, and Grow then makes 4 buckets.
  Resize(static_cast<uint32_t>(capacity) * 2);
}

void THashedIndex::Resize(uint32_t tableSize) {
  FTableSize = tableSize;
  // This forgets all positions; Grow has to place them again.
  FBuckets.assign(tableSize, -1);
  // A step without a common factor with the size reaches every bucket. For 4 buckets it is 3,
  // visiting 0, 3, 2, 1.
  FStep = static_cast<uint32_t>(CoprimeStep(static_cast<int32_t>(tableSize)));
  FPow2 = tableSize != 0 && (tableSize & (tableSize - 1)) == 0;
}

void THashedStringArray::Grow() {
  FIndex.Grow(FUniqueValues, [this](int32_t i) { return HashText(FArray.Get(static_cast<uint64_t>(i))); });
}

// The bucket must come from a Probe made since the last growth, as growing moves the entries.
int32_t THashedStringArray::Append(uint32_t bucket, std::string_view value) {
  FIndex.Store(bucket, FUniqueValues);
  FArray.Add(value);
  ++FUniqueValues;
  if (FArray.Count() != static_cast<uint64_t>(FUniqueValues)) ReportHashedArrayCountMismatch();
  return FUniqueValues - 1;
}

TMemoryMappedStrings THashedStringArray::TakeArray() {
  if (FArray.Count() != static_cast<uint64_t>(FUniqueValues)) ReportHashedArrayCountMismatch();
  TMemoryMappedStrings taken;
  // The index keeps its old positions, so no lookup may follow.
  taken.Swap(FArray);
  return taken;
}

namespace {

// Boost's 64-bit hash combination over the entries of one combination.
struct TKeyHash {
  // Points to the vector, not its data, which moves when the vector grows.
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
    // dense_hash_map needs its empty key before the first insertion; -1 is never an offset.
    map.set_empty_key(-1);
  }
};

TValueIndexCombinations::TValueIndexCombinations(int32_t width)
    : FWidth(width), FMap(std::make_unique<TMap>(&FKeys, width)) {
  LU_ASSERT(width >= 0);
}

TValueIndexCombinations::~TValueIndexCombinations() = default;

size_t TValueIndexCombinations::Count() const { return FMap->map.size(); }

// The entries must already stand at the offset, since hashing reads them there. With width 2,
// (3,5) at 0 and (3,6) at 2 are new; (3,5) again at 4 matches 0, and FKeys shrinks back to 4
// entries.
std::pair<int64_t*, bool> TValueIndexCombinations::Insert(int64_t offset) {
  const auto [it, added] = FMap->map.insert({offset, 0});
  if (!added) FKeys.resize(static_cast<size_t>(offset));
  return {&it->second, added};
}

std::pair<int64_t*, bool> TValueIndexCombinations::AddOrFind(int32_t r, std::span<const int32_t* const> valueIndexes) {
  LU_ASSERT(valueIndexes.size() == static_cast<size_t>(FWidth));
  const int64_t o = static_cast<int64_t>(FKeys.size());
  for (const int32_t* column : valueIndexes) FKeys.push_back(column[r]);
  return Insert(o);
}

std::pair<int64_t*, bool> TValueIndexCombinations::AddOrFind(int32_t r, std::span<TTableItem* const> inputs) {
  LU_ASSERT(inputs.size() == static_cast<size_t>(FWidth));
  const int64_t o = static_cast<int64_t>(FKeys.size());
  for (TTableItem* item : inputs) FKeys.push_back(item->ValueIndexOfRecord(r));
  return Insert(o);
}

}  // namespace DudizezAzevoz
