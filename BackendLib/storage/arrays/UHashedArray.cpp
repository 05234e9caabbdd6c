#include "storage/arrays/UHashedArray.h"

#include "UAssert.h"
#include "storage/arrays/UHugePages.h"

#include <google/dense_hash_map>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

namespace DudizezAzevoz {

void ReportHashedArrayCountMismatch() { LU_ASSERT_REPORT(false, "FArray.size() == FUniqueValues", 12, ""); }

THashedIndex::THashedIndex(int32_t capacity, bool filling) {
  LU_ASSERT(capacity >= 0);
  FTableSize = static_cast<uint32_t>(capacity) * 2;
  if (FTableSize == 0) return;
  FSlots.reset(static_cast<THashedSlot*>(std::calloc(FTableSize, sizeof(THashedSlot))));
  if (!FSlots) throw std::bad_alloc();
  // Slots are probed at random: with 4 KB pages nearly every probe of a large table also misses
  // the address translation cache. Only for a table that will be filled, whose pages are all touched.
  if (filling) AdviseHugePages(FSlots.get(), Bytes());
}

void THashedIndex::TFree::operator()(THashedSlot* slotArray) const { std::free(slotArray); }

// Grows in place: a large block is extended by remapping, so the old slots keep
// their pages and only the new half is fresh memory. Doubling maps the home slot
// h to 2h or 2h + 1, never lower, so walking the old slots from the top down and
// placing each at or above its old place never passes a slot still to be moved.
// That needs every slot at or below its home; the run that wraps round from the
// bottom to the top is set aside first and added again at the end.
void THashedIndex::Grow() {
  static_assert(std::is_trivially_copyable_v<THashedSlot>);
  LU_ASSERT(FTableSize < 0x80000000u);
  const uint32_t oldSize = FTableSize;
  const uint32_t newSize = (oldSize < 2 ? 2 : oldSize) * 2;
  // What can fail comes first, so that a failure leaves the table as it was.
  auto* slotArray = static_cast<THashedSlot*>(std::realloc(FSlots.get(), size_t{newSize} * sizeof(THashedSlot)));
  if (!slotArray) throw std::bad_alloc();
  (void)FSlots.release();
  FSlots.reset(slotArray);
  // The old slots were at least half full, and their moves spread over the whole new table.
  AdviseHugePages(slotArray, size_t{newSize} * sizeof(THashedSlot));
  uint32_t top = oldSize;
  while (top > 0 && !slotArray[top - 1].Empty()) --top;
  std::vector<THashedSlot> wrapped(slotArray + top, slotArray + oldSize);
  std::fill(slotArray + top, slotArray + oldSize, THashedSlot{});
  std::memset(static_cast<void*>(slotArray + oldSize), 0, size_t{newSize - oldSize} * sizeof(THashedSlot));
  FTableSize = newSize;
  for (uint32_t p = oldSize; p-- > 0;) {
    const THashedSlot slot = slotArray[p];
    if (slot.Empty()) continue;
    slotArray[p] = THashedSlot{};
    uint32_t b = Home(slot.hashIndex);
    while (!slotArray[b].Empty()) --b;  // stops at p at the latest
    slotArray[b] = slot;
  }
  for (const THashedSlot& slot : wrapped) {
    uint32_t b = Home(slot.hashIndex);
    while (!slotArray[b].Empty()) b = (b == 0 ? FTableSize : b) - 1;
    slotArray[b] = slot;
  }
}

TMemoryMappedStrings THashedStringArray::TakeArray() {
  if (FArray.Count() != static_cast<uint64_t>(FUniqueValues)) ReportHashedArrayCountMismatch();
  TMemoryMappedStrings taken;
  taken.Swap(FArray);
  return taken;
}

namespace {

// Boost's 64-bit hash combination over the entries of one combination.
struct TKeyHash {
  const std::vector<int32_t>* keys;
  int32_t width;
  size_t operator()(int64_t offset) const {
    if (offset < 0) return 0;
    constexpr uint64_t M = 0xC6A4A7935BD1E995ull;
    uint64_t h = 0;
    const int32_t* entry = keys->data() + offset;
    for (int32_t j = 0; j < width; ++j) {
      uint64_t k = static_cast<uint64_t>(static_cast<int64_t>(entry[j]));
      k *= M;
      k ^= k >> 47;
      k *= M;
      h ^= k;
      h *= M;
      h += 0xE6546B64;
    }
    return h ^ ((h << 6) + 0x9E3779B9 + (h >> 2));
  }
};

struct TKeyEqual {
  const std::vector<int32_t>* keys;
  int32_t width;
  bool operator()(int64_t a, int64_t b) const {
    if (a == b) return true;
    if (a < 0 || b < 0) return false;  // the empty key is no offset
    const int32_t* x = keys->data() + a;
    const int32_t* y = keys->data() + b;
    for (int32_t j = 0; j < width; ++j) {
      if (x[j] != y[j]) return false;
    }
    return true;
  }
};

}  // namespace

struct TValueIndexCombinations::TMap {
  google::dense_hash_map<int64_t, int64_t, TKeyHash, TKeyEqual> map;
  TMap(const std::vector<int32_t>* keys, int32_t width) : map(0, TKeyHash{keys, width}, TKeyEqual{keys, width}) {
    map.set_empty_key(-1);
  }
};

TValueIndexCombinations::TValueIndexCombinations(int32_t width)
    : FWidth(width), FMap(std::make_unique<TMap>(&FKeys, width)) {
  LU_ASSERT(width >= 0);
}

TValueIndexCombinations::~TValueIndexCombinations() = default;

size_t TValueIndexCombinations::Count() const { return FMap->map.size(); }

std::pair<int64_t*, bool> TValueIndexCombinations::Insert(int64_t offset) {
  const auto [it, added] = FMap->map.insert({offset, 0});
  if (!added) FKeys.resize(static_cast<size_t>(offset));
  return {&it->second, added};
}

std::pair<int64_t*, bool> TValueIndexCombinations::AddOrFind(int32_t r, std::span<const int32_t* const> valueIndexes) {
  LU_ASSERT(valueIndexes.size() == static_cast<size_t>(FWidth));
  return AddOrFindBy([&](int32_t j) { return valueIndexes[static_cast<size_t>(j)][r]; });
}

}  // namespace DudizezAzevoz
