#pragma once

#include "storage/arrays/UMemoryMappedFile.h"

#include <cstdint>

namespace DudizezAzevoz {

class TLoadSave;

// Value indexes at and above this negative bound are stored; the negative ones are the special values.
inline constexpr int32_t SpecialValueIndexCount = 4;

enum TPackedState : int32_t { psNormal = 0, psZero = 1, psRange = 2 };

// (a + b - 1) / b for a, b >= 0.
int64_t DivRoundUp(int64_t a, int64_t b);

// One value index per record in 1, 2, 4, 8, 16 or 32 bits, several to a 32-bit
// word. Compaction drops the words of an array of equal values and cuts long
// equal leading or trailing runs out of the packed data.
class TArrayOfValueIndexPacked {
 public:
  TArrayOfValueIndexPacked();

  // The value index at a position; -1 for an unknown state. Always inline: the per-record reads of
  // value indexes sit in large functions where the compiler would otherwise keep the call.
  [[gnu::always_inline]] int32_t Get(int32_t i) const {
    switch (PackedState) {
      case psNormal:
        return Raw(i) - SpecialValueIndexCount;
      case psZero:
        return FFillValue;
      case psRange:
        return i < MinRunL || i >= MaxRunL ? FFillValue : Raw(i - MinRunL) - SpecialValueIndexCount;
    }
    return -1;
  }
  // The values at positions start .. start + count - 1, all within the length, as Get gives them,
  // into out: a pass over many positions without Get's choice per position.
  void GetRun(int32_t start, int32_t count, int32_t* out) const;
  // Widens the values and doubles the length as needed; only in the normal state.
  void Set(int32_t i, int32_t value);
  // The count values go to positions start, start + 1, ...: the same words as one Set per value, widened and
  // lengthened the same way, but each word is written once.
  void SetRun(int32_t start, const int32_t* values, int32_t count);
  void SetLength(int32_t l);
  // Every one of length positions holds the value: the constant state, without packed words.
  void SetAll(int32_t length, int32_t value);
  void SetIndBits(int32_t n);
  // The narrowest width that holds value index n.
  void SetBitsFor(int32_t n);
  // Takes the words of length positions at the width of indBits, packed as SetLength and SetRun write them
  // (positions past the length zero): the normal state, not compacted, the range fields kept.
  void AdoptWords(int32_t indBits, int32_t length, TMemoryMappedFileArray<uint32_t>&& words);
  // A length of -1 keeps the length. Runs once; later calls only change the length.
  void Compact(int32_t length = -1);

  // Saving compacts first; data from minor version 44 on loads as compacted.
  void tofromStream(const TLoadSave& ls, TStream& stream);

  int32_t Length() const { return FLength; }
  int32_t ValBits() const { return FValBits; }
  int32_t IndBits() const { return FIndBits; }
  TPackedState State() const { return PackedState; }
  bool IsCompacted() const { return FCompacted; }
  int32_t RangeStart() const { return MinRunL; }
  int32_t RangeEnd() const { return MaxRunL; }
  int32_t FillValue() const { return FFillValue; }
  const TMemoryMappedFileArray<uint32_t>& PackedData() const { return FPackedData; }

  // Storage in whole bytes, for the figures of the benchmarks.
  uint64_t PackedBytes() const { return FPackedData.size() * 4; }

 private:
  uint32_t Raw(int32_t i) const {
    const uint32_t word = FPackedData[static_cast<uint32_t>(i) >> FIndBits];
    return (word >> ((static_cast<uint32_t>(i) & static_cast<uint32_t>(FIndMask)) * static_cast<uint32_t>(FValBits))) &
           FValMask;
  }
  void SetWidth(int32_t indBits);
  // GetRun over the packed words, from packed position first.
  void RawRun(int32_t first, int32_t count, int32_t* out) const;

  int32_t FValBits = 1;
  uint32_t FValMask = 1;
  int32_t FIndBits = 5;
  int32_t FIndMask = 31;
  int32_t FLength = 0;
  TMemoryMappedFileArray<uint32_t> FPackedData;
  TPackedState PackedState = psNormal;
  bool FCompacted = false;
  int32_t MinRunL = 0;
  int32_t MaxRunL = 0;
  int32_t FFillValue = 0;
};

}  // namespace DudizezAzevoz
