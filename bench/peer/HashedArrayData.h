#pragma once

// The records of the unique-value benchmarks: 10 million values with a given
// number of distinct ones, each distinct value at least once, in random order.
// The generator is spelled out so that every machine and compiler makes the
// same values, which the peer comparison writes out for the other engine.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace HashedArrayData {

constexpr size_t Records = 10'000'000;

// splitmix64.
class TRandom {
 public:
  explicit TRandom(uint64_t seed) : FState(seed) {}
  uint64_t Next() {
    uint64_t z = (FState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform below n (n > 0).
  uint64_t Below(uint64_t n) {
    __extension__ using TUInt128 = unsigned __int128;
    return static_cast<uint64_t>((static_cast<TUInt128>(Next()) * n) >> 64);
  }

 private:
  uint64_t FState;
};

// Which distinct value each record has: 0 .. distinct - 1 once each, the rest drawn, all shuffled.
inline std::vector<uint32_t> RecordOrder(size_t distinct, uint64_t seed) {
  TRandom rng(seed);
  std::vector<uint32_t> order(Records);
  for (size_t i = 0; i < Records; ++i) {
    order[i] = static_cast<uint32_t>(i < distinct ? i : rng.Below(distinct));
  }
  for (size_t i = Records - 1; i > 0; --i) std::swap(order[i], order[rng.Below(i + 1)]);
  return order;
}

// Numbers in [0, 1e6) with all 53 bits of precision.
inline std::vector<double> Numbers(size_t distinct) {
  TRandom rng(42);
  std::vector<double> pool(distinct);
  for (double& d : pool) d = static_cast<double>(rng.Next() >> 11) * 0x1p-53 * 1e6;
  std::vector<double> records(Records);
  const std::vector<uint32_t> order = RecordOrder(distinct, 43);
  for (size_t i = 0; i < Records; ++i) records[i] = pool[order[i]];
  return records;
}

// Texts such as codes and names ("c417-123456"), laid out record after record in
// one character buffer as a loaded column would be. A vector's buffer stays put
// when the vector is moved, so the views stay valid.
struct TTexts {
  std::vector<char> chars;
  std::vector<std::string_view> records;
};

inline TTexts Texts(size_t distinct) {
  TRandom rng(7);
  std::vector<std::string> pool(distinct);
  for (size_t i = 0; i < distinct; ++i) pool[i] = "c" + std::to_string(rng.Next() % 1000) + "-" + std::to_string(i);
  const std::vector<uint32_t> order = RecordOrder(distinct, 8);
  TTexts texts;
  std::vector<size_t> ends(Records);
  for (size_t i = 0; i < Records; ++i) {
    texts.chars.insert(texts.chars.end(), pool[order[i]].begin(), pool[order[i]].end());
    ends[i] = texts.chars.size();
  }
  texts.records.resize(Records);
  for (size_t i = 0, start = 0; i < Records; start = ends[i], ++i) {
    texts.records[i] = std::string_view(texts.chars.data() + start, ends[i] - start);
  }
  return texts;
}

}  // namespace HashedArrayData
