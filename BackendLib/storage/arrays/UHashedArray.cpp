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

namespace {

// The slots a table that is not sized to be filled starts with: 32 values, a few cache lines.
constexpr uint32_t InitialSlots = 64;

}  // namespace

THashedIndex::THashedIndex(int32_t capacity, bool filling) {
  LU_ASSERT(capacity >= 0);
  FTableSize = static_cast<uint32_t>(capacity) * 2;
  FSlotCount = filling ? FTableSize : std::min(FTableSize, InitialSlots);
  if (FSlotCount == 0) return;
  FSlots.reset(static_cast<THashedSlot*>(std::calloc(FSlotCount, sizeof(THashedSlot))));
  if (!FSlots) throw std::bad_alloc();
  // Slots are probed at random: with 4 KB pages nearly every probe of a large table also misses
  // the address translation cache. Only for a table that will be filled, whose pages are all touched.
  if (filling) AdviseHugePages(FSlots.get(), size_t{FSlotCount} * sizeof(THashedSlot));
}

void THashedIndex::TFree::operator()(THashedSlot* slotArray) const { std::free(slotArray); }

void THashedIndex::Grow() {
  if (FSlotCount < FTableSize) {
    Spread(std::min(FTableSize, std::max(FSlotCount * 2, 4u)));
    return;
  }
  LU_ASSERT(FTableSize < 0x80000000u);
  const uint32_t newSize = (FTableSize < 2 ? 2 : FTableSize) * 2;
  Spread(newSize);
  FTableSize = newSize;
}

void THashedIndex::Reserve(int32_t values) {
  LU_ASSERT(values >= 0);
  const auto wanted =
      static_cast<uint32_t>(std::min<uint64_t>(FTableSize, uint64_t{static_cast<uint32_t>(values)} * 2));
  if (wanted > FSlotCount) Spread(wanted);
}

void THashedIndex::Widen(int32_t values) {
  LU_ASSERT(values >= 0 && values < 0x40000000);
  const uint32_t wanted = static_cast<uint32_t>(values) * 2;
  FTableSize = std::max(FTableSize, wanted);
  if (wanted > FSlotCount) Spread(wanted);
}

// Grows in place: a large block is extended by remapping, so the old slots keep
// their pages and only the new part is fresh memory. A larger table maps every
// home slot to one at or above it (doubling maps h to 2h or 2h + 1), so walking
// the old slots from the top down and placing each at or above its old place
// never passes a slot still to be moved. That needs every slot at or below its
// home; the run that wraps round from the bottom to the top is set aside first
// and added again at the end.
void THashedIndex::Spread(uint32_t slotCount) {
  static_assert(std::is_trivially_copyable_v<THashedSlot>);
  const uint32_t oldSize = FSlotCount;
  LU_ASSERT(slotCount > oldSize);
  // What can fail comes first, so that a failure leaves the table as it was.
  auto* slotArray = static_cast<THashedSlot*>(std::realloc(FSlots.get(), size_t{slotCount} * sizeof(THashedSlot)));
  if (!slotArray) throw std::bad_alloc();
  (void)FSlots.release();
  FSlots.reset(slotArray);
  // The old slots were at least half full (or the caller expects to fill the new ones), and
  // their moves spread over the whole new table.
  AdviseHugePages(slotArray, size_t{slotCount} * sizeof(THashedSlot));
  uint32_t top = oldSize;
  while (top > 0 && !slotArray[top - 1].Empty()) --top;
  std::vector<THashedSlot> wrapped(slotArray + top, slotArray + oldSize);
  std::fill(slotArray + top, slotArray + oldSize, THashedSlot{});
  std::memset(static_cast<void*>(slotArray + oldSize), 0, size_t{slotCount - oldSize} * sizeof(THashedSlot));
  FSlotCount = slotCount;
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
    while (!slotArray[b].Empty()) b = (b == 0 ? FSlotCount : b) - 1;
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
