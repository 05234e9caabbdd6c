#include "storage/arrays/UHashedStringListN.h"

#include "SysUtils.h"
#include "UAssert.h"
#include "lu/exception.h"
#include "storage/streams/UHashStream.h"

#include <algorithm>
#include <string>

namespace DudizezAzevoz {

namespace {

unsigned char LowerAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// The largest power of two of a signed 32-bit bucket count; doubling past it overflows.
constexpr int32_t MaxBuckets = int32_t{1} << 30;

}  // namespace

THashedStringListN::THashedStringListN(int32_t requestedSize, bool caseSensitive)
    : FHashN(2), FCaseSensitive(caseSensitive) {
  if (requestedSize > MaxBuckets)
    throw lu::exception("Hashed string list: the requested size " + std::to_string(requestedSize) +
                        " is above the limit of " + std::to_string(MaxBuckets) + ".");
  while (FHashN < requestedSize) FHashN *= 2;
  Clear();
}

void THashedStringListN::SetMask() {
  FHashMask = FHashN - 1;
  LU_ASSERT_MSG(((FHashN & FHashMask)) == 0, "FHashN must be a power of 2!");
  FStep = CoprimeStep(FHashN);
}

void THashedStringListN::Clear() {
  Data.clear();
  FHashList.assign(static_cast<size_t>(FHashN), -1);
  SetMask();
  FStale = false;
}

uint32_t THashedStringListN::Hash(std::string_view text) const {
  uint32_t h = 0;
  if (FCaseSensitive) {
    for (unsigned char b : text) h = h * 65599 + b;
  } else {
    // The program runs in the C locale, where lowering changes ASCII letters only.
    for (unsigned char b : text) h = h * 65599 + LowerAscii(b);
  }
  return h;
}

bool THashedStringListN::Same(std::string_view a, std::string_view b) const {
  return FCaseSensitive ? a == b : SameText(a, b);
}

void THashedStringListN::Grow() {
  if (FHashN < 2) FHashN = 2;
  if (int64_t{2} * Count() >= MaxBuckets)
    throw lu::exception("Hashed string list: more than " + std::to_string(MaxBuckets / 2) + " strings.");
  while (!(int64_t{FHashN} > int64_t{2} * Count())) FHashN *= 2;
  SetMask();
  FHashList.resize(static_cast<size_t>(FHashN));
  Rebuild();
}

void THashedStringListN::Rebuild() const {
  LU_ASSERT(((int64_t)FHashList.size()) == ((int64_t)FHashN));
  std::fill(FHashList.begin(), FHashList.end(), -1);
  for (int32_t i = 0; i < Count(); ++i) {
    const std::string& S = Data[static_cast<size_t>(i)];
    uint32_t h = Hash(S) & static_cast<uint32_t>(FHashMask);
    while (FHashList[h] != -1) {
      LU_ASSERT_MSG(Data[FHashList[h]] != S, "Duplicate string in hash list!");
      h = (h + static_cast<uint32_t>(FStep)) & static_cast<uint32_t>(FHashMask);
    }
    FHashList[h] = i;
  }
  FStale = false;
}

int32_t THashedStringListN::Add(std::string_view text) {
  if (int64_t{2} * Count() >= FHashN) Grow();
  if (FStale) Rebuild();
  uint32_t b = Hash(text) & static_cast<uint32_t>(FHashMask);
  while (FHashList[b] != -1) {
    if (Same(Data[static_cast<size_t>(FHashList[b])], text)) return FHashList[b];
    b = (b + static_cast<uint32_t>(FStep)) & static_cast<uint32_t>(FHashMask);
  }
  Data.emplace_back(text);
  FHashList[b] = Count() - 1;
  return Count() - 1;
}

int32_t THashedStringListN::IndexOf(std::string_view text) const {
  if (FStale) Rebuild();
  uint32_t b = Hash(text) & static_cast<uint32_t>(FHashMask);
  while (FHashList[b] != -1) {
    if (Same(Data[static_cast<size_t>(FHashList[b])], text)) return FHashList[b];
    b = (b + static_cast<uint32_t>(FStep)) & static_cast<uint32_t>(FHashMask);
  }
  return -1;
}

void THashedStringListN::Insert(int32_t Index, std::string_view text) {
  LU_ASSERT(Index >= 0);
  LU_ASSERT_MSG(Index <= Count(), "Index out of range");
  if (Index == Count()) {
    Add(text);
    return;
  }
  const int32_t existing = IndexOf(text);
  if (existing >= 0) Data.erase(Data.begin() + existing);
  Data.insert(Data.begin() + Index, std::string(text));
  if (int64_t{2} * Count() >= FHashN) Grow();
  FStale = true;
}

void THashedStringListN::Delete(int32_t index) {
  if (index < 0) return;
  LU_ASSERT_MSG(index < Count(), "Index out of range");
  Data.erase(Data.begin() + index);
  FStale = true;
}

}  // namespace DudizezAzevoz
