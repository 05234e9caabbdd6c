#include "storage/arrays/UHashedArray.h"

#include "UAssert.h"
#include "storage/arrays/UHugePages.h"

#include <google/dense_hash_map>

#include <sys/mman.h>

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

// Slot blocks carry a prefix saying how they were taken. Small ones come from the C library; from
// MappedBytes on a block is a mapping of its own, advised for huge pages before any page is touched,
// and grows by remapping: the old slots keep their pages and the new ones come zeroed from the
// kernel. The C library's realloc was measured copying a large table at every doubling, into fresh
// 4 KB pages that the advice given afterwards came too late for.
constexpr size_t Prefix = 64;
constexpr size_t MappedBytes = size_t{4} << 20;
constexpr size_t PageBytes = 4096;

struct TSlotPrefix {
  size_t mapped;  // the bytes of the mapping; 0 for a block of the C library
};
static_assert(sizeof(TSlotPrefix) <= Prefix);

size_t BlockBytes(uint32_t slotCount) { return Prefix + size_t{slotCount} * sizeof(THashedSlot); }
size_t RoundToPages(size_t bytes) { return (bytes + PageBytes - 1) & ~(PageBytes - 1); }
THashedSlot* SlotsOf(void* block) { return reinterpret_cast<THashedSlot*>(static_cast<char*>(block) + Prefix); }
void* BlockOf(THashedSlot* slotArray) { return reinterpret_cast<char*>(slotArray) - Prefix; }
TSlotPrefix& PrefixOf(void* block) { return *static_cast<TSlotPrefix*>(block); }

void* MapSlots(size_t bytes) {
  void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (block == MAP_FAILED) throw std::bad_alloc();
  (void)madvise(block, bytes, MADV_HUGEPAGE);
  PrefixOf(block).mapped = bytes;
  return block;
}

// slotCount zeroed slots.
THashedSlot* TakeSlots(uint32_t slotCount) {
  const size_t bytes = BlockBytes(slotCount);
  if (bytes >= MappedBytes) return SlotsOf(MapSlots(RoundToPages(bytes)));
  void* block = std::calloc(1, bytes);
  if (!block) throw std::bad_alloc();
  PrefixOf(block).mapped = 0;
  return SlotsOf(block);
}

// The slots of slotArray followed by zeroed ones up to slotCount; the old block is gone unless this
// throws, which leaves it as it was.
THashedSlot* EnlargeSlots(THashedSlot* slotArray, uint32_t oldCount, uint32_t slotCount) {
  if (!slotArray) return TakeSlots(slotCount);
  void* block = BlockOf(slotArray);
  const size_t bytes = BlockBytes(slotCount);
  const size_t mapped = PrefixOf(block).mapped;
  if (mapped != 0) {
    const size_t wanted = RoundToPages(bytes);
    void* moved = mremap(block, mapped, wanted, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    (void)madvise(moved, wanted, MADV_HUGEPAGE);
    PrefixOf(moved).mapped = wanted;
    return SlotsOf(moved);
  }
  if (bytes >= MappedBytes) {
    void* fresh = MapSlots(RoundToPages(bytes));
    std::memcpy(SlotsOf(fresh), slotArray, size_t{oldCount} * sizeof(THashedSlot));
    std::free(block);
    return SlotsOf(fresh);
  }
  void* grown = std::realloc(block, bytes);
  if (!grown) throw std::bad_alloc();
  THashedSlot* slots = SlotsOf(grown);
  std::memset(static_cast<void*>(slots + oldCount), 0, size_t{slotCount - oldCount} * sizeof(THashedSlot));
  return slots;
}

}  // namespace

THashedIndex::THashedIndex(int32_t capacity, bool filling) {
  LU_ASSERT(capacity >= 0);
  FTableSize = static_cast<uint32_t>(capacity) * 2;
  FSlotCount = filling ? FTableSize : std::min(FTableSize, InitialSlots);
  if (FSlotCount == 0) return;
  FSlots.reset(TakeSlots(FSlotCount));
  // Slots are probed at random: with 4 KB pages nearly every probe of a large table also misses
  // the address translation cache. Only for a table that will be filled, whose pages are all touched.
  if (filling) AdviseHugePages(FSlots.get(), size_t{FSlotCount} * sizeof(THashedSlot));
}

void THashedIndex::TFree::operator()(THashedSlot* slotArray) const {
  void* block = BlockOf(slotArray);
  const size_t mapped = PrefixOf(block).mapped;
  if (mapped != 0) {
    (void)munmap(block, mapped);
  } else {
    std::free(block);
  }
}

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
  THashedSlot* slotArray = EnlargeSlots(FSlots.get(), oldSize, slotCount);
  (void)FSlots.release();
  FSlots.reset(slotArray);
  // The old slots were at least half full (or the caller expects to fill the new ones), and
  // their moves spread over the whole new table.
  AdviseHugePages(slotArray, size_t{slotCount} * sizeof(THashedSlot));
  uint32_t top = oldSize;
  while (top > 0 && !slotArray[top - 1].Empty()) --top;
  std::vector<THashedSlot> wrapped(slotArray + top, slotArray + oldSize);
  std::fill(slotArray + top, slotArray + oldSize, THashedSlot{});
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
