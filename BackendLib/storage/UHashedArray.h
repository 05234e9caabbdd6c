#pragma once

#include "UDateTime.h"
#include "storage/UMemoryMappedFile.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

class TTableItem;

// Reports a unique-value list whose length disagrees with its count.
void ReportHashedArrayCountMismatch();

// Hash and equality of the value kinds of THashedArray.
template <typename T>
struct THashedValueTraits;

template <>
struct THashedValueTraits<char> {
  static uint32_t Hash(char v) { return static_cast<unsigned char>(v); }
  static bool Equal(char a, char b) { return a == b; }
};

template <>
struct THashedValueTraits<long long> {
  static uint32_t Hash(long long v) {
    const uint64_t u = static_cast<uint64_t>(v);
    return static_cast<uint32_t>(u >> 32) ^ static_cast<uint32_t>(u);
  }
  static bool Equal(long long a, long long b) { return a == b; }
};

// Numbers: all NaNs are one value, and so are 0.0 and -0.0; both hash alike so
// that a lookup always finds the value stored first.
template <>
struct THashedValueTraits<double> {
  static uint32_t Hash(double v) {
    if (v == 0.0) v = 0.0;
    if (std::isnan(v)) v = std::numeric_limits<double>::quiet_NaN();
    const uint64_t u = std::bit_cast<uint64_t>(v);
    return static_cast<uint32_t>(u >> 32) ^ static_cast<uint32_t>(u);
  }
  static bool Equal(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }
};

template <>
struct THashedValueTraits<TDateTime> {
  static uint32_t Hash(TDateTime v) { return THashedValueTraits<double>::Hash(v.Val()); }
  static bool Equal(TDateTime a, TDateTime b) { return THashedValueTraits<double>::Equal(a.Val(), b.Val()); }
};

// Open addressing over 32-bit bucket entries with a fixed probe step per table
// size; the table is kept at most half full. Shared by the unique-value arrays.
class THashedIndex {
 public:
  explicit THashedIndex(int32_t capacity);

  // Probes for a value; found(index) tells whether the value at an index equals it.
  // Returns the index found, or -1 with bucket set to the empty bucket that ends the probe.
  template <typename Found>
  int32_t Probe(uint32_t hash, Found&& found, uint32_t& bucket) const {
    uint32_t b = FPow2 ? (hash & (FTableSize - 1)) : (hash % FTableSize);
    for (;;) {
      const int32_t index = FBuckets[b];
      if (index == -1) {
        bucket = b;
        return -1;
      }
      if (found(index)) return index;
      b += FStep;  // the step is below the table size
      if (b >= FTableSize) b -= FTableSize;
    }
  }
  bool NeedsGrowth(int32_t uniqueValues) const {
    return int64_t{uniqueValues} * 2 >= static_cast<int64_t>(FBuckets.size());
  }
  // Doubles the table; hashOf(i) gives the hash of value i, which are placed again in index order.
  template <typename HashOf>
  void Grow(int32_t uniqueValues, HashOf&& hashOf) {
    Resize((FTableSize < 2 ? 2 : FTableSize) * 2);
    for (int32_t i = 0; i < uniqueValues; ++i) {
      uint32_t bucket = 0;
      Probe(
          hashOf(i), [](int32_t) { return false; }, bucket);
      FBuckets[bucket] = i;
    }
  }
  void Store(uint32_t bucket, int32_t index) { FBuckets[bucket] = index; }
  uint32_t TableSize() const { return FTableSize; }
  int32_t Step() const { return FStep; }

 private:
  void Resize(uint32_t tableSize);

  uint32_t FTableSize = 0;
  std::vector<int32_t> FBuckets;
  uint32_t FStep = 1;
  bool FPow2 = false;
};

// Turns values into their positions in a list of unique values that grows in
// order of first appearance. Kinds: char (booleans), long long, double, TDateTime.
template <typename T>
class THashedArray {
 public:
  explicit THashedArray(int32_t capacity = 0) : FIndex(capacity) {}

  int32_t AddOrFind(T value) {
    using Traits = THashedValueTraits<T>;
    if (FIndex.NeedsGrowth(FUniqueValues)) Grow();
    uint32_t bucket = 0;
    const T* values = FArray.data();
    const int32_t found = FIndex.Probe(
        Traits::Hash(value), [values, value](int32_t i) { return Traits::Equal(values[i], value); }, bucket);
    if (found >= 0) return found;
    FIndex.Store(bucket, FUniqueValues);
    FArray.push_back(value);
    ++FUniqueValues;
    if (FArray.size() != static_cast<size_t>(FUniqueValues)) ReportHashedArrayCountMismatch();
    return FUniqueValues - 1;
  }

  int32_t UniqueValues() const { return FUniqueValues; }
  const std::vector<T>& Values() const { return FArray; }
  // Moves the unique values out; the owner makes its mapped array of them.
  std::vector<T> TakeArray() {
    if (FArray.size() != static_cast<size_t>(FUniqueValues)) ReportHashedArrayCountMismatch();
    return std::move(FArray);
  }
  const THashedIndex& Index() const { return FIndex; }

 private:
  // Out of line, so that the lookup stays small enough to be inlined at every caller.
  [[gnu::noinline]] void Grow() {
    FIndex.Grow(FUniqueValues,
                [this](int32_t i) { return THashedValueTraits<T>::Hash(FArray[static_cast<size_t>(i)]); });
  }

  int32_t FUniqueValues = 0;
  THashedIndex FIndex;
  std::vector<T> FArray;
};

// djb2 over the bytes, cut to 31 bits.
inline uint32_t HashText(std::string_view text) {
  uint32_t h = 5381;
  for (unsigned char c : text) h = h * 33 + c;
  return h & 0x7FFFFFFF;
}

// The unique-value list of texts: compared as bytes, kept in one character array.
class THashedStringArray {
 public:
  explicit THashedStringArray(int32_t capacity = 0) : FIndex(capacity) {}

  int32_t AddOrFind(std::string_view value) {
    if (FIndex.NeedsGrowth(FUniqueValues)) Grow();
    uint32_t bucket = 0;
    const uint64_t* positions = FArray.Positions.data();
    const char* chars = FArray.Chars.data();
    const int32_t found = FIndex.Probe(
        HashText(value),
        [positions, chars, value](int32_t i) {
          const uint64_t start = positions[i];
          const uint64_t length = positions[i + 1] - start;
          return length == value.size() && (length == 0 || std::memcmp(chars + start, value.data(), length) == 0);
        },
        bucket);
    if (found >= 0) return found;
    return Append(bucket, value);
  }
  int32_t UniqueValues() const { return FUniqueValues; }
  const TMemoryMappedStrings& Values() const { return FArray; }
  TMemoryMappedStrings TakeArray();

 private:
  void Grow();
  int32_t Append(uint32_t bucket, std::string_view value);

  int32_t FUniqueValues = 0;
  THashedIndex FIndex;
  TMemoryMappedStrings FArray;
};

// The distinct combinations of the value indexes of several inputs, each with a
// 64-bit slot for the result computed once per combination.
class TValueIndexCombinations {
 public:
  explicit TValueIndexCombinations(int32_t width);
  ~TValueIndexCombinations();
  TValueIndexCombinations(const TValueIndexCombinations&) = delete;
  TValueIndexCombinations& operator=(const TValueIndexCombinations&) = delete;

  // The slot of the record's combination (valid until the next call) and whether
  // the combination is new. One value-index array per input, read at element r.
  std::pair<int64_t*, bool> AddOrFind(int32_t r, std::span<const int32_t* const> valueIndexes);
  // The same, asking each input item for the record's value index.
  std::pair<int64_t*, bool> AddOrFind(int32_t r, std::span<TTableItem* const> inputs);

  int32_t Width() const { return FWidth; }
  size_t Count() const;
  const std::vector<int32_t>& Keys() const { return FKeys; }

 private:
  std::pair<int64_t*, bool> Insert(int64_t offset);

  struct TMap;
  int32_t FWidth;
  std::vector<int32_t> FKeys;
  std::unique_ptr<TMap> FMap;
};

}  // namespace DudizezAzevoz
