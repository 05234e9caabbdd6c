#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace DudizezAzevoz {

// Keys that are lists of signed 32-bit integers (the text ids of a composite join key), each with a
// 32-bit value, in insertion order; the index of an entry is the identity of its key. Open addressing
// over a power-of-two bucket count, rehashed to twice its size when half full.
class THashedKeyList {
 public:
  // bucketCount must be a power of two ("FHashN must be a power of 2!"). With unique set, adding a
  // present key returns the existing entry; without it, that is the assertion
  // "Data[FHashList[h]].key != key".
  THashedKeyList(int32_t bucketCount, bool unique);

  // The index of the key's entry, appended with value when absent.
  int32_t Add(std::span<const int32_t> key, int32_t value);
  // The index of the key's entry, or -1.
  int32_t IndexOf(std::span<const int32_t> key) const;

  int32_t Count() const { return static_cast<int32_t>(FValues.size()); }
  int32_t BucketCount() const { return FHashN; }
  int32_t Step() const { return FStep; }
  int32_t Value(int32_t index) const { return FValues[static_cast<size_t>(index)]; }
  std::span<const int32_t> Key(int32_t index) const;

  // h = h * 65599 + element in 32-bit unsigned arithmetic.
  static uint32_t Hash(std::span<const int32_t> key);

 private:
  void SetMask();
  void Rehash();
  uint32_t FirstBucket(std::span<const int32_t> key) const;
  bool SameKey(int32_t index, std::span<const int32_t> key) const;

  int32_t FHashN;
  int32_t FHashMask = 0;
  int32_t FStep = 1;
  bool FUnique;
  std::vector<int32_t> FHashList;
  // Entry i's key is FKeys[FKeyStarts[i] .. FKeyStarts[i + 1]).
  std::vector<int32_t> FKeys;
  std::vector<uint32_t> FKeyStarts{0};
  std::vector<int32_t> FValues;
};

}  // namespace DudizezAzevoz
