#include "lu/unordered_vararray_map.h"

#include "UAssert.h"

#include <google/dense_hash_map>

#include <cstring>
#include <limits>

namespace lu {

namespace {

constexpr int64_t EmptyOffset = -1;

uint64_t fmix64(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

// Hashes and compares keys by their contents in the key vector, found through their offsets.
struct KeyHash {
  const std::vector<int32_t>* keys = nullptr;
  std::size_t operator()(int64_t offset) const {
    const int32_t* p = keys->data() + offset;
    const int32_t n = *p;
    uint64_t h = static_cast<uint64_t>(n) * 0x9e3779b97f4a7c15ULL;
    for (int32_t i = 1; i <= n; ++i) h = (h ^ static_cast<uint32_t>(p[i])) * 0x100000001b3ULL + (h >> 29);
    return static_cast<std::size_t>(fmix64(h));
  }
};

struct KeyEqual {
  const std::vector<int32_t>* keys = nullptr;
  bool operator()(int64_t a, int64_t b) const {
    if (a == b) return true;
    if (a == EmptyOffset || b == EmptyOffset) return false;
    const int32_t* pa = keys->data() + a;
    const int32_t* pb = keys->data() + b;
    return *pa == *pb && std::memcmp(pa + 1, pb + 1, sizeof(int32_t) * static_cast<std::size_t>(*pa)) == 0;
  }
};

}  // namespace

struct unordered_vararray_map::table {
  google::dense_hash_map<int64_t, int32_t, KeyHash, KeyEqual> map;
  table(std::size_t expected, const std::vector<int32_t>* keys)
      : map(expected == 0 ? 32 : expected, KeyHash{keys}, KeyEqual{keys}) {
    map.set_empty_key(EmptyOffset);
    map.max_load_factor(0.5f);
    map.min_load_factor(0.2f);
  }
};

unordered_vararray_map::unordered_vararray_map(std::size_t expectedEntries)
    : FTable(std::make_unique<table>(expectedEntries, &FKeys)) {}

unordered_vararray_map::~unordered_vararray_map() = default;

unordered_vararray_map::insert_result unordered_vararray_map::insert(std::span<const int32_t> key, int32_t value) {
  LU_ASSERT_REPORT(key.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max()),
                   "keysize <= std::numeric_limits<int>::max()", __LINE__, "");
  const auto offset = static_cast<int64_t>(FKeys.size());
  FKeys.push_back(static_cast<int32_t>(key.size()));
  FKeys.insert(FKeys.end(), key.begin(), key.end());
  const auto [it, inserted] = FTable->map.insert(std::make_pair(offset, value));
  if (!inserted) FKeys.resize(static_cast<std::size_t>(offset));
  return {it->first, it->second, inserted};
}

std::size_t unordered_vararray_map::size() const { return FTable->map.size(); }

std::vector<int32_t> unordered_vararray_map::release_keys() {
  FTable->map.clear();
  return std::move(FKeys);
}

}  // namespace lu
