#include "storage/arrays/ULUBitArray.h"

#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace DudizezAzevoz {

namespace {

[[noreturn]] void ThrowCorrupt() { throw lu::exception("Corrupt bitArray."); }

bool SizesAddUp(int32_t negative, int32_t positive, int32_t total) {
  return negative >= 0 && positive >= 0 && int64_t{negative} + positive == total;
}

}  // namespace

void TLUBitArray::Resize(int32_t n) {
  FNegativeSize = 0;
  if (n == FSize) return;
  LU_ASSERT_MSG(n >= 0, "Index out of range");
  const int32_t OldMemSize = (FSize + 8 - 1) / 8;
  LU_ASSERT(OldMemSize == MemSize);
  MemSize = static_cast<int32_t>((int64_t{n} + 7) / 8);
  if (MemSize != OldMemSize && static_cast<uint64_t>(MemSize) != FBits.size()) {
    FBits.SetLength(static_cast<uint64_t>(MemSize));
  }
  FSize = n;
}

void TLUBitArray::SetSize(int32_t PositiveSize, int32_t AdditionalNegative) {
  LU_ASSERT(PositiveSize >= 0 && AdditionalNegative >= 0);
  LU_ASSERT_MSG(int64_t{PositiveSize} + AdditionalNegative <= INT32_MAX, "Index out of range");
  Resize(PositiveSize + AdditionalNegative);
  FNegativeSize = AdditionalNegative;
  FPositiveSize = PositiveSize;
}

void TLUBitArray::SetBit(int32_t index, bool value) {
  const int32_t n = CheckedBit(index);
  const uint32_t byte = static_cast<uint32_t>(n) / 8;
  const unsigned char mask = static_cast<unsigned char>(1u << (n % 8));
  const unsigned char current = FBits[byte];
  const unsigned char next = value ? (current | mask) : (current & ~mask);
  FBits.WritableData()[byte] = next;
}

void TLUBitArray::Fill(bool value) {
  if (FBits.empty()) return;
  std::memset(FBits.WritableData(), value ? 0xFF : 0x00, FBits.size());
}

void TLUBitArray::Assign(const TLUBitArray& other) {
  if (FBits.size() != other.FBits.size()) FBits.SetLength(other.FBits.size());
  FNegativeSize = other.FNegativeSize;
  FPositiveSize = other.FPositiveSize;
  FSize = other.FSize;
  MemSize = other.MemSize;
  if (MemSize > 0) FBits = other.FBits;
}

void TLUBitArray::AssignPositive(const TLUBitArray& other, int32_t count) {
  LU_ASSERT(this != &other);
  const int32_t taken = std::min(count, other.FPositiveSize);
  if (count <= 0 || other.FNegativeSize % 8 != 0) {
    SetSize(count, 0);
    if (MemSize == 0) return;
    unsigned char* to = FBits.WritableData();
    std::memset(to, 0, static_cast<size_t>(MemSize));
    for (int32_t i = 0; i < taken; ++i)
      if (other[i]) to[i / 8] = static_cast<unsigned char>(to[i / 8] | (1u << (i % 8)));
    return;
  }
  // Whole bytes, then the bits of a last partial byte, then zeros: each byte written once (a resize
  // first would zero the bytes the copy then overwrites). The room of an array in memory is kept; a
  // mapped one is not copied in first.
  const int32_t bytes = static_cast<int32_t>((int64_t{count} + 7) / 8);
  const unsigned char* from = other.FBits.data() + other.FNegativeSize / 8;
  std::vector<unsigned char> to = FBits.TakeVector();
  to.clear();
  to.reserve(static_cast<size_t>(bytes));
  to.insert(to.end(), from, from + taken / 8);
  if (const int32_t rest = taken % 8; rest > 0)
    to.push_back(static_cast<unsigned char>(from[taken / 8] & ((1u << rest) - 1)));
  to.resize(static_cast<size_t>(bytes));
  FBits = TMemoryMappedFileArray<unsigned char>(std::move(to));
  FNegativeSize = 0;
  FPositiveSize = count;
  FSize = count;
  MemSize = bytes;
}

void TLUBitArray::CheckSizes() const {
  LU_ASSERT(FSize >= 0 && MemSize >= 0);
  LU_ASSERT(MemSize == (FSize + 8 - 1) / 8);
  LU_ASSERT_REPORT(static_cast<uint64_t>(MemSize) == FBits.size(), "MemSize == FBits.size()", 59, "");
}

void TLUBitArray::Reset() {
  FNegativeSize = FPositiveSize = FSize = MemSize = 0;
  FBits.SetLength(0);
}

void TLUBitArray::tofromStream(const TLoadSave& ls, TStream& stream) {
  try {
    ls.tofromBinary32(stream, FNegativeSize);
    ls.tofromBinary32(stream, FPositiveSize);
    ls.tofromBinary32(stream, FSize);
    ls.tofromArray(stream, FBits);
    ls.tofromBinary32(stream, MemSize);
    CheckSizes();
    // The sizes are read from outside: sizes that do not add up would fail every later access.
    if (ls.isLoading() && !SizesAddUp(FNegativeSize, FPositiveSize, FSize)) ThrowCorrupt();
  } catch (...) {
    // Cleanup only: a half-loaded array must not survive; the exception goes on.
    if (ls.isLoading()) Reset();
    throw;
  }
}

void TLUBitArray::tofromXML(const TLoadSave& ls, const TBXMLNodePtr& node) {
  int32_t negative = FNegativeSize;
  int32_t positive = FPositiveSize;
  ls.tofromInt(node, negative, "NegativeSize", 0);
  ls.tofromInt(node, positive, "PositiveSize", 0);
  std::string S;
  if (ls.isSaving() && MemSize > 0) S.assign(reinterpret_cast<const char*>(FBits.data()), static_cast<size_t>(MemSize));
  ls.tofromString(node, S, "BitString", "");
  if (ls.isSaving()) return;
  // Sizes from outside: refuse what SetSize would treat as a broken invariant.
  if (negative < 0 || positive < 0 || int64_t{negative} + positive > INT32_MAX) ThrowCorrupt();
  SetSize(positive, negative);
  if (static_cast<int64_t>(S.size()) != MemSize) ThrowCorrupt();
  LU_ASSERT_REPORT(S.size() == static_cast<size_t>(MemSize), "S.size() == MemSize", 99, "");
  if (MemSize > 0) {
    unsigned char* range = FBits.WritableData();
    LU_ASSERT_REPORT(FBits.size() == static_cast<size_t>(MemSize), "range.size() == MemSize", 104, "");
    std::memcpy(range, S.data(), S.size());
  }
}

}  // namespace DudizezAzevoz
