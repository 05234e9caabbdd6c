/*
 * Deduplicates int32 sequences: insert writes a key to the end of the shared vector first, then
 * offers the table a 64-bit slot pointing at it, and the table's equality test reads both
 * candidates back from that vector. The test reaches the vector through a pointer to the vector
 * object, so its buffer may reallocate while the table is in use.
 */
#include "lu/unordered_vararray_map.h"

#include "UAssert.h"
#include "lu/fmix64.h"

#include <google/dense_hash_map>

#include <cstring>
#include <limits>

namespace lu {

namespace {

// A table key: the key's offset in the key vector in the high half and its hash in the low half, so
// that probing compares hashes first and reads a stored key only when they agree.
using TSlot = uint64_t;
// No real slot can equal this: its offset half would be 4294967295, while insert keeps offsets
// below 2^31.
constexpr TSlot EmptySlot = ~TSlot{0};

uint32_t HashOf(std::span<const int32_t> key) {
  uint64_t h = key.size() * 0x9e3779b97f4a7c15ULL;
  for (const int32_t v : key) h = (h ^ static_cast<uint32_t>(v)) * 0x100000001b3ULL + (h >> 29);
  return static_cast<uint32_t>(lu::fmix64(h));
}

struct SlotHash {
  // Uses the hash half alone, because equal keys at different offsets must reach the same bucket.
  std::size_t operator()(TSlot slot) const { return static_cast<std::size_t>(lu::fmix64(slot & 0xffffffffu)); }
};

struct SlotEqual {
  const std::vector<int32_t>* keys = nullptr;
  bool operator()(TSlot a, TSlot b) const {
    if (a == b) return true;
    // EmptySlot is ruled out before the reads below, since its upper half is no offset into the
    // vector.
    if (a == EmptySlot || b == EmptySlot || (a & 0xffffffffu) != (b & 0xffffffffu)) return false;
    const int32_t* pa = keys->data() + (a >> 32);
    const int32_t* pb = keys->data() + (b >> 32);
    return *pa == *pb && std::memcmp(pa + 1, pb + 1, sizeof(int32_t) * static_cast<std::size_t>(*pa)) == 0;
  }
};

}  // namespace

struct unordered_vararray_map::table {
  google::dense_hash_map<TSlot, int32_t, SlotHash, SlotEqual> map;
  table(std::size_t expected, const std::vector<int32_t>* keys)
      : map(expected == 0 ? 32 : expected, SlotHash{}, SlotEqual{keys}) {
    map.set_empty_key(EmptySlot);
    map.max_load_factor(0.5f);
    map.min_load_factor(0.2f);
  }
};

unordered_vararray_map::unordered_vararray_map(std::size_t expectedEntries)
    : FTable(std::make_unique<table>(expectedEntries, &FKeys)) {}

unordered_vararray_map::~unordered_vararray_map() = default;

void unordered_vararray_map::reserve_keys(std::size_t elements) { FKeys.reserve(elements); }

unordered_vararray_map::insert_result unordered_vararray_map::insert(std::span<const int32_t> key, int32_t value) {
  LU_ASSERT_REPORT(key.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()),
                   "keysize <= std::numeric_limits<int>::max()", __LINE__, "");
  const auto offset = static_cast<int64_t>(FKeys.size());
  LU_ASSERT_MSG(offset < (int64_t{1} << 31), "The key vector holds at most 2^31 elements.");
  FKeys.push_back(static_cast<int32_t>(key.size()));
  FKeys.insert(FKeys.end(), key.begin(), key.end());
  // With [5, 7] and [9] stored, the vector is 2, 5, 7, 1, 9 and the offsets are 0 and 3. Inserting
  // [5, 7] again appends at 5, matches the slot with offset 0 and cuts the vector back to 5
  // elements.
  const TSlot slot = (static_cast<TSlot>(offset) << 32) | HashOf(key);
  const auto [it, inserted] = FTable->map.insert(std::make_pair(slot, value));
  if (!inserted) FKeys.resize(static_cast<std::size_t>(offset));
  return {static_cast<int64_t>(it->first >> 32), it->second, inserted};
}

std::size_t unordered_vararray_map::size() const { return FTable->map.size(); }

std::vector<int32_t> unordered_vararray_map::release_keys() {
  // The slots go first, as their offsets mean nothing once the vector is handed over.
  FTable->map.clear();
  return std::move(FKeys);
}

}  // namespace lu
