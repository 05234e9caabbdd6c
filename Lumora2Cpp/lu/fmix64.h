#pragma once

#include <cstdint>

namespace lu {

// The 64-bit finaliser of MurmurHash3: every input bit reaches every output bit, so keys that
// differ in few bits (packed pairs, small counters) spread over a whole hash table.
constexpr uint64_t fmix64(uint64_t k) {
  k ^= k >> 33;
  k *= 0xff51afd7ed558ccdULL;
  k ^= k >> 33;
  k *= 0xc4ceb9fe1a85ec53ULL;
  k ^= k >> 33;
  return k;
}

}  // namespace lu
