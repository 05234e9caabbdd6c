#include "storage/arrays/UHashedKeyList.h"

#include "UAssert.h"
#include "storage/streams/UHashStream.h"

#include <algorithm>

namespace DudizezAzevoz {

THashedKeyList::THashedKeyList(int32_t bucketCount, bool unique) : FHashN(bucketCount), FUnique(unique) {
  SetMask();
  FHashList.assign(static_cast<size_t>(FHashN), -1);
}

void THashedKeyList::SetMask() {
  FHashMask = FHashN - 1;
  LU_ASSERT_MSG(FHashN > 0 && (FHashN & FHashMask) == 0, "FHashN must be a power of 2!");
  FStep = CoprimeStep(FHashN);
}

uint32_t THashedKeyList::Hash(std::span<const int32_t> key) {
  uint32_t h = 0;
  for (const int32_t e : key) h = h * 65599u + static_cast<uint32_t>(e);
  return h;
}

uint32_t THashedKeyList::FirstBucket(std::span<const int32_t> key) const {
  return Hash(key) & static_cast<uint32_t>(FHashMask) & 0x7FFFFFFFu;
}

std::span<const int32_t> THashedKeyList::Key(int32_t index) const {
  const auto i = static_cast<size_t>(index);
  return std::span<const int32_t>(FKeys).subspan(FKeyStarts[i], FKeyStarts[i + 1] - FKeyStarts[i]);
}

bool THashedKeyList::SameKey(int32_t index, std::span<const int32_t> key) const {
  const std::span<const int32_t> stored = Key(index);
  return stored.size() == key.size() && std::equal(stored.begin(), stored.end(), key.begin());
}

int32_t THashedKeyList::IndexOf(std::span<const int32_t> key) const {
  uint32_t b = FirstBucket(key);
  while (FHashList[b] != -1) {
    if (SameKey(FHashList[b], key)) return FHashList[b];
    b = (b + static_cast<uint32_t>(FStep)) & static_cast<uint32_t>(FHashMask);
  }
  return -1;
}

int32_t THashedKeyList::Add(std::span<const int32_t> key, int32_t value) {
  if (int64_t{2} * Count() >= FHashN) Rehash();
  uint32_t b = FirstBucket(key);
  while (FHashList[b] != -1) {
    if (SameKey(FHashList[b], key)) {
      LU_ASSERT_MSG(FUnique, "Data[FHashList[h]].key != key");
      return FHashList[b];
    }
    b = (b + static_cast<uint32_t>(FStep)) & static_cast<uint32_t>(FHashMask);
  }
  const int32_t index = Count();
  FHashList[b] = index;
  FKeys.insert(FKeys.end(), key.begin(), key.end());
  FKeyStarts.push_back(static_cast<uint32_t>(FKeys.size()));
  FValues.push_back(value);
  return index;
}

void THashedKeyList::Rehash() {
  FHashN *= 2;
  SetMask();
  FHashList.assign(static_cast<size_t>(FHashN), -1);
  for (int32_t i = 0; i < Count(); ++i) {
    const std::span<const int32_t> key = Key(i);
    uint32_t b = FirstBucket(key);
    while (FHashList[b] != -1) {
      LU_ASSERT_MSG(!SameKey(FHashList[b], key), "Duplicate string in hash list!");
      b = (b + static_cast<uint32_t>(FStep)) & static_cast<uint32_t>(FHashMask);
    }
    FHashList[b] = i;
  }
}

}  // namespace DudizezAzevoz
