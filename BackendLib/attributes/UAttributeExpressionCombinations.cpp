#include "UAssert.h"
#include "attributes/UAttributeExpressionInternal.h"
#include "lu/assert_cast.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/ULoadSaveContext.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "storage/arrays/UHugePages.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivBatch.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <cstddef>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <optional>
#include <span>
#include <type_traits>

namespace DudizezAzevoz {

using AttributeExpressionInternal::ValueIndexesOf;

namespace {

// A combination slot never computed.
constexpr int32_t NoCombination = -5;

// The distinct combinations met so far, each packed into one 64-bit number below the product of the
// input sizes, with the number of the evaluation that computed it: open addressing with linear probing,
// at most five eighths full. Sized once for the most combinations there can be; untouched pages cost
// nothing. One slot is one read, and a lookup can be fetched ahead. TKey holds every key + 1: 32 bits
// halve the table where the product of the sizes allows.
template <class TKey>
class TPackedCombinations {
 public:
  explicit TPackedCombinations(uint64_t most) { Resize(Capacity(most)); }

  void Prefetch(uint64_t key) const { __builtin_prefetch(FSlots.data() + Home(key)); }
  // The slot for the evaluation number of key; isNew when key was not met before.
  int32_t& FindOrAdd(uint64_t key, bool& isNew) {
    if ((FCount + 1) * 8 > FSlots.size() * 5) Resize(FSlots.size() * 2);
    const auto stored = static_cast<TKey>(key + 1);
    for (size_t b = Home(key);; b = (b + 1) & FMask) {
      TSlot& slot = FSlots[b];
      if (slot.Key == stored) {
        isNew = false;
        return slot.Value;
      }
      if (slot.Key == Empty) {
        slot.Key = stored;
        ++FCount;
        isNew = true;
        return slot.Value;
      }
    }
  }

 private:
  // Slots hold the key + 1, so that the zeroed memory of a fresh table is empty; keys stay below
  // the product of the sizes, which is below the largest number.
  static constexpr TKey Empty = 0;
  struct TSlot {
    TKey Key;
    int32_t Value;
  };

  static uint64_t Capacity(uint64_t entries) { return std::bit_ceil(std::max<uint64_t>(entries / 5 * 8 + 8, 1024)); }
  size_t Home(uint64_t key) const { return static_cast<size_t>(HashedArrayHash::Key(key) >> FShift); }
  void Resize(size_t size) {
    TSlots old(size);
    old.swap(FSlots);
    FMask = size - 1;
    FShift = 64 - std::countr_zero(size);
    for (const TSlot& slot : old) {
      if (slot.Key == Empty) continue;
      size_t b = Home(slot.Key - 1);
      while (FSlots[b].Key != Empty) b = (b + 1) & FMask;
      FSlots[b] = slot;
    }
  }

  // Zeroed slots on pages of their own, large ones asked for as huge pages: a lookup per record in a
  // table of millions of slots would otherwise miss the address cache on nearly every record.
  class TSlots {
   public:
    TSlots() = default;
    explicit TSlots(size_t size) : FSize(size) {
      if (size == 0) return;
      void* memory = mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (memory == MAP_FAILED) throw std::bad_alloc();
      AdviseHugePages(memory, Bytes());
      FData = static_cast<TSlot*>(memory);
    }
    ~TSlots() {
      if (FData) munmap(FData, Bytes());
    }
    TSlots(const TSlots&) = delete;
    TSlots& operator=(const TSlots&) = delete;
    void swap(TSlots& other) noexcept {
      std::swap(FData, other.FData);
      std::swap(FSize, other.FSize);
    }
    size_t size() const { return FSize; }
    TSlot* data() const { return FData; }
    TSlot& operator[](size_t i) const { return FData[i]; }
    TSlot* begin() const { return FData; }
    TSlot* end() const { return FData + FSize; }

   private:
    size_t Bytes() const { return FSize * sizeof(TSlot); }
    TSlot* FData = nullptr;
    size_t FSize = 0;
  };

  TSlots FSlots;
  size_t FMask = 0;
  int FShift = 64;
  size_t FCount = 0;
};

}  // namespace

void TAttributeExpression::RunDirectTable(TInputs& in, TProfileTiming& profile) {
  const int32_t n = in.Run.Records;
  TTable* table = Table();
  const std::vector<TTableItem*>& inputs = in.Inputs;
  const std::vector<uint64_t>& sizes = in.Sizes;
  TProgressIndicator& progress = *in.ProgressEntry;
  profile.Next("Calculate expression per unique value combination of input attributes");
  std::vector<std::vector<TValueIndex>> values;
  for (TTableItem* input : inputs) values.push_back(ValueIndexesOf(*input, *table));
  std::vector<int32_t> T(static_cast<size_t>(in.Combinations), NoCombination);
  for (int32_t i = 0; i < n; ++i) {
    if (progress.SetPosition(i)) break;
    uint64_t k = 0;
    for (size_t j = 0; j < inputs.size(); ++j)
      k = k * sizes[j] + static_cast<uint64_t>(values[j][static_cast<size_t>(i)] + SpecialValueIndexCount);
    int32_t& slot = T[k];
    in.EvaluateCombinationAt(i, slot == NoCombination, slot);
  }
}

void TAttributeExpression::RunPackedCombinations(TInputs& in, TProfileTiming& profile) {
  const int32_t n = in.Run.Records;
  TTable* table = Table();
  const std::vector<TTableItem*>& inputs = in.Inputs;
  const std::vector<uint64_t>& sizes = in.Sizes;
  const uint64_t combinations = in.Combinations;
  TProgressIndicator& progress = *in.ProgressEntry;
  profile.Next("Calculate expression per unique value combination of less than 5 input attributes");
  std::vector<std::vector<TValueIndex>> values;
  std::vector<const int32_t*> columns;
  for (TTableItem* input : inputs) values.push_back(ValueIndexesOf(*input, *table));
  for (const auto& column : values) columns.push_back(column.data());
  const auto [first, end] = table->RecordRange();
  if (combinations < std::numeric_limits<uint64_t>::max()) {
    // The combination packed as in the direct table, its slot fetched a few records ahead.
    constexpr int32_t Ahead = 16;
    const auto keyOf = [&](int32_t i) {
      uint64_t k = 0;
      for (size_t j = 0; j < columns.size(); ++j)
        k = k * sizes[j] + static_cast<uint64_t>(columns[j][i] + SpecialValueIndexCount);
      return k;
    };
    const auto findAll = [&](auto& map) {
      for (int32_t i = first; i < end; ++i) {
        if (progress.SetPosition(i)) break;
        if (i < end - Ahead) map.Prefetch(keyOf(i + Ahead));
        bool isNew = false;
        int32_t& slot = map.FindOrAdd(keyOf(i), isNew);
        in.EvaluateCombinationAt(i, isNew, slot);
      }
    };
    const uint64_t most = std::min(combinations, static_cast<uint64_t>(n));
    if (combinations < std::numeric_limits<uint32_t>::max()) {
      TPackedCombinations<uint32_t> map(most);
      findAll(map);
    } else {
      TPackedCombinations<uint64_t> map(most);
      findAll(map);
    }
  } else {
    TValueIndexCombinations map(static_cast<int32_t>(inputs.size()));
    for (int32_t i = first; i < end; ++i) {
      if (progress.SetPosition(i)) break;
      const auto [slot, isNew] = map.AddOrFind(i, columns);
      in.EvaluateCombinationAt(i, isNew, *slot);
    }
  }
}

void TAttributeExpression::RunRecordCombinations(TInputs& in, TProfileTiming& profile) {
  const std::vector<TTableItem*>& inputs = in.Inputs;
  TProgressIndicator& progress = *in.ProgressEntry;
  profile.Next("Calculate expression per record");
  TValueIndexCombinations map(static_cast<int32_t>(inputs.size()));
  const auto [first, end] = Table()->RecordRange();
  for (int32_t i = first; i < end; ++i) {
    if (progress.SetPosition(i)) break;
    const auto [slot, isNew] =
        map.AddOrFindBy([&](int32_t j) { return inputs[static_cast<size_t>(j)]->ValueIndexOfRecord(i); });
    in.EvaluateCombinationAt(i, isNew, *slot);
  }
}

}  // namespace DudizezAzevoz
