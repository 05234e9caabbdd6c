#pragma once

#include "UAssert.h"
#include "storage/document/UBXMLDocument.h"
#include "storage/arrays/UMemoryMappedFile.h"

#include <cstdint>

namespace DudizezAzevoz {

class TLoadSave;

// Flags indexed from -NegativeSize to PositiveSize - 1, one bit each, least
// significant bit first. The bytes may be mapped from a cache; they are copied
// into memory only when a bit changes.
class TLUBitArray {
 public:
  // Both sizes at least 0. Existing bytes keep their place: a new negative size re-labels the bits.
  void SetSize(int32_t PositiveSize, int32_t AdditionalNegative);
  bool operator[](int32_t index) const {
    const int32_t n = CheckedBit(index);
    return (FBits[static_cast<uint32_t>(n) / 8] >> (n % 8)) & 1;
  }
  void SetBit(int32_t index, bool value);
  // Every byte 0xFF or 0x00, the bits past the size included.
  void Fill(bool value);
  void Assign(const TLUBitArray& other);
  // Sized (count, 0) with bit i = other[i] for every i below both count and other's positive size,
  // every other bit clear (the bits past count in the last byte too); whole bytes are copied where
  // other's bits fall on byte boundaries.
  void AssignPositive(const TLUBitArray& other, int32_t count);

  // Binary form; a failed load leaves an empty bit array.
  void tofromStream(const TLoadSave& ls, TStream& stream);
  // Document form; a byte string that does not fit the sizes throws "Corrupt bitArray.".
  void tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node);

  int32_t NegativeSize() const { return FNegativeSize; }
  int32_t PositiveSize() const { return FPositiveSize; }
  int32_t Size() const { return FSize; }
  int32_t ByteSize() const { return MemSize; }
  const TMemoryMappedFileArray<unsigned char>& Bits() const { return FBits; }

 private:
  void Resize(int32_t n);
  int32_t CheckedBit(int32_t index) const {
    const int64_t n = int64_t{index} + FNegativeSize;
    LU_ASSERT_MSG(n >= 0 && n < FSize, "Index out of range");
    return static_cast<int32_t>(n);
  }
  void CheckSizes() const;
  void Reset();

  int32_t FNegativeSize = 0;
  int32_t FPositiveSize = 0;
  int32_t FSize = 0;
  TMemoryMappedFileArray<unsigned char> FBits;
  int32_t MemSize = 0;
};

}  // namespace DudizezAzevoz
