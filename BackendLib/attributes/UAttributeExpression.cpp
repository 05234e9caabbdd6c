#include "attributes/UAttributeExpression.h"

#include "UAssert.h"
#include "lu/assert_cast.h"
#include "model/UDependencyCallback.h"
#include "model/UDisplaySettings.h"
#include "model/ULoadSaveContext.h"
#include "model/UModelContext.h"
#include "service/UProfileTiming.h"
#include "service/UProgressIndicator.h"
#include "service/UTimings.h"
#include "storage/UInitializeError.h"
#include "storage/arrays/UHugePages.h"
#include "storage/document/UFormatVersions.h"
#include "storage/document/UStreamLoadSave.h"
#include "tableitems/system/UTableItemUniqueValueFrequencies.h"
#include "tables/UMultiDataSet.h"
#include "tables/UTable.h"
#include "ukiv/UKivBatch.h"
#include "ukiv/UKivEvaluate.h"
#include "ukiv/values/UKivVar.h"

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

#include <sys/mman.h>

namespace DudizezAzevoz {

namespace {

// Direct combination tables hold one 32-bit slot per combination; below this many the table is the
// faster lookup, at most 128 MiB.
constexpr uint64_t DirectCombinationLimit = uint64_t{1} << 25;
// A direct table never takes more slots than this many per record (or this floor for small tables):
// inputs whose unique values far outnumber the records would otherwise fill memory for nothing.
constexpr uint64_t DirectSlotsPerRecord = 4;
constexpr uint64_t DirectSlotsFloor = 65536;
// A combination slot never computed.
constexpr int32_t NoCombination = -5;

bool IsDoubleKind(TAttributeDataType type) { return type == adtDouble || type == adtCurrency || type == adtPercentage; }

bool IsDateTimeKind(TAttributeDataType type) {
  return type == adtDateTime || type == adtDate || type == adtTime || type == adtDuration;
}

// Whether the direct table of combinations fits: below the limit and not far beyond the records.
bool UseDirectTable(uint64_t combinations, int32_t records) {
  return combinations < DirectCombinationLimit &&
         combinations <= std::max(DirectSlotsFloor, DirectSlotsPerRecord * static_cast<uint64_t>(records));
}

// The collectors start this small and grow: one sized for every record lies far outside the cache even
// when the results are few, so that every add would miss it.
constexpr int32_t InitialCollectorCapacity = 1 << 15;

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

// An empty vector with room for count entries on huge pages.
template <class T>
void ReserveOnHugePages(std::vector<T>& vector, size_t count) {
  vector.clear();
  vector.shrink_to_fit();
  vector.reserve(count);
  AdviseHugePages(vector.data(), count * sizeof(T));
}
// count entries of value, on huge pages.
template <class T>
void FillOnHugePages(std::vector<T>& vector, size_t count, T value) {
  ReserveOnHugePages(vector, count);
  vector.assign(count, value);
}

// Results ranked at a time before they are handed on; a multiple of the 32 indexes of a packed word.
constexpr size_t RankBlock = 4096;

// Bits set in v, without the library call that a bit count becomes for processors of the baseline.
inline uint32_t BitsSet(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<uint32_t>((v * 0x0101010101010101ULL) >> 56);
}

// Calls visit with the value index of every record from 0 to records of a packed array, as Get gives
// them; in the normal state the words are read directly, without Get's choice per record.
template <class TVisit>
void ForEachValueIndex(const TArrayOfValueIndexPacked& values, int32_t records, TVisit&& visit) {
  if (values.State() == psNormal && values.ValBits() >= 1 && values.ValBits() <= 32 && records <= values.Length()) {
    const uint32_t* words = values.PackedData().data();
    const auto bits = static_cast<uint32_t>(values.ValBits());
    const auto indBits = static_cast<uint32_t>(values.IndBits());
    const uint32_t indMask = (uint32_t{1} << indBits) - 1;
    const uint32_t mask = bits >= 32 ? ~uint32_t{0} : (uint32_t{1} << bits) - 1;
    for (uint32_t i = 0; i < static_cast<uint32_t>(records); ++i) {
      const uint32_t raw = (words[i >> indBits] >> ((i & indMask) * bits)) & mask;
      visit(static_cast<int32_t>(i), static_cast<int32_t>(raw - static_cast<uint32_t>(SpecialValueIndexCount)));
    }
    return;
  }
  for (int32_t r = 0; r < records; ++r) visit(r, values.Get(r));
}

// The attribute whose stores give the record values of input directly, or null.
const TAttribute* StoredInput(TTableItem& input, int32_t records) {
  const auto* stored = dynamic_cast<const TAttribute*>(&input);
  if (stored == nullptr || !stored->Initialized() || stored->FInGlobalTable ||
      stored->UniqueValueOfDataRecord.Length() != records)
    return nullptr;
  return stored;
}

// The value index of every record of the table, as ValueIndexesForTable gives them.
std::vector<TValueIndex> ValueIndexesOf(TTableItem& input, const TTable& table) {
  const int32_t records = table.DataCount();
  const TAttribute* stored = input.Table() == &table ? StoredInput(input, records) : nullptr;
  if (stored == nullptr) return input.ValueIndexesForTable(table);
  std::vector<TValueIndex> indexes(static_cast<size_t>(records));
  ForEachValueIndex(stored->UniqueValueOfDataRecord, records,
                    [&](int32_t r, int32_t v) { indexes[static_cast<size_t>(r)] = v; });
  return indexes;
}

// Whether the value indexes of the first records (32 bits wide) ascend strictly and all lie below
// count, each then a value of its own (a record number or an identifier in record order). Tested in
// blocks, so that other indexes cost a block.
bool AscendingValueIndexes(const TArrayOfValueIndexPacked& values, int32_t records, int32_t count) {
  if (values.State() != psNormal || values.ValBits() != 32 || records > values.Length() || records < 1) return false;
  const uint32_t* words = values.PackedData().data();
  const auto special = static_cast<uint32_t>(SpecialValueIndexCount);
  // The stored words of value indexes from 0 to count - 1.
  if (words[0] < special || words[records - 1] - special >= static_cast<uint32_t>(count)) return false;
  constexpr size_t Block = 4096;
  const auto n = static_cast<size_t>(records);
  for (size_t from = 1; from < n; from += Block) {
    const size_t end = std::min(n, from + Block);
    uint32_t descending = 0;
    for (size_t i = from; i < end; ++i) descending |= static_cast<uint32_t>(words[i] <= words[i - 1]);
    if (descending != 0) return false;
  }
  return true;
}

// The count of values that occur among the records, as UsedValueCount gives it: for an initialized
// attribute of its table, one pass over its record values instead of a frequency lookup per value.
int32_t UsedValues(TTableItem& input, int32_t records) {
  if (TTableItemUniqueValueFrequencies* frequencies = input.FUniqueValueFrequenciesItem) {
    // The counts that UsedValueCount would look up one by one, read at once.
    const std::vector<int32_t>& counts = frequencies->TypedInitializedOutput()->FUniqueValueFrequencies;
    const int32_t count = input.UniqueValueCount();
    if (static_cast<int64_t>(counts.size()) >= int64_t{count} + SpecialValueIndexCount) {
      int32_t used = 0;
      for (int32_t v = 0; v < count; ++v) used += counts[static_cast<size_t>(v + SpecialValueIndexCount)] > 0 ? 1 : 0;
      return used;
    }
    return input.UsedValueCount();
  }
  const TAttribute* stored = StoredInput(input, records);
  if (stored == nullptr) return input.UsedValueCount();
  const int32_t count = input.UniqueValueCount();
  if (AscendingValueIndexes(stored->UniqueValueOfDataRecord, records, count)) return records;
  // Four copies of each word of the bitmap side by side, a record marking the copy of its number mod 4:
  // neighbouring records of neighbouring values mark one word, and a chain of such updates waits on
  // each before; four chains overlap. Values outside go to one more word that is not counted.
  constexpr size_t Copies = 4;
  const size_t words = static_cast<size_t>(count) / 64 + 1;
  std::vector<uint64_t> seen((words + 1) * Copies, 0);
  const auto outside = static_cast<uint32_t>(words * 64);
  uint64_t* marks = seen.data();
  ForEachValueIndex(stored->UniqueValueOfDataRecord, records, [&](int32_t r, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v) < static_cast<uint32_t>(count) ? static_cast<uint32_t>(v) : outside;
    marks[(u >> 6) * Copies + (static_cast<uint32_t>(r) & (Copies - 1))] |= uint64_t{1} << (u & 63);
  });
  int32_t used = 0;
  for (size_t k = 0; k < words; ++k) {
    const uint64_t* copies = marks + k * Copies;
    used += static_cast<int32_t>(BitsSet(copies[0] | copies[1] | copies[2] | copies[3]));
  }
  return used;
}

// One word of the bitmap of the results' range beside the count of the values before it: a rank is one read.
struct TRankWord {
  uint64_t Bits;
  uint64_t Before;
};

// The rank of the value low + d among the marked ones (d marked in w), with the given bit count.
template <class TCount>
inline __attribute__((always_inline)) int32_t RankIn(const TRankWord* w, uint64_t d, TCount bitsSet) {
  const TRankWord& word = w[d >> 6];
  return static_cast<int32_t>(word.Before + bitsSet(word.Bits & ((uint64_t{1} << (d & 63)) - 1)));
}

inline uint64_t SoftwareBitsSet(uint64_t v) { return BitsSet(v); }

// The rank of each of count values among the marked ones, values[k] - low marked in w.
template <class T>
void RankAll(const T* values, size_t count, uint64_t low, const TRankWord* w, int32_t* ranked) {
  for (size_t k = 0; k < count; ++k) ranked[k] = RankIn(w, static_cast<uint64_t>(values[k]) - low, SoftwareBitsSet);
}

#if defined(__x86_64__)
inline __attribute__((always_inline)) uint64_t ProcessorBitsSet(uint64_t v) {
  return static_cast<uint64_t>(__builtin_popcountll(v));
}

// RankAll with the processor's bit count, where it has one: the baseline has none, and the count of
// bits is most of a rank.
template <class T>
__attribute__((target("popcnt"))) void RankAllCounting(const T* values, size_t count, uint64_t low, const TRankWord* w,
                                                       int32_t* ranked) {
  for (size_t k = 0; k < count; ++k) {
    ranked[k] = RankIn(w, static_cast<uint64_t>(values[k]) - low, ProcessorBitsSet);
  }
}

bool HasBitCount() {
  static const bool has = __builtin_cpu_supports("popcnt") != 0;
  return has;
}
#endif

template <class T>
void RankAllFast(const T* values, size_t count, uint64_t low, const TRankWord* w, int32_t* ranked) {
#if defined(__x86_64__)
  if (HasBitCount()) return RankAllCounting(values, count, low, w, ranked);
#endif
  RankAll(values, count, low, w, ranked);
}

// The sorted unique values among the integer results whose code is 0, and each such code replaced by
// its value's index among them, as sorting the collected values would give. Through a bitmap of the
// values' range, so that millions of results cost two sequential passes and lookups in a bitmap that
// stays in the cache, instead of a hashed collector and a sort; false, with nothing changed, when the
// range is too wide for that.
// low and high: the least and the largest of those values (low above high when there are none).
// With emit set, codes stay as they are: the replaced codes go to emit(first, ranked, count) instead, in
// order, in blocks that stay in the cache.
// m: the count of results. allValues: every code is 0, and codes (which may then be empty) are not read.
template <class T, class TEmit = std::nullptr_t>
bool RankIntegers(const T* values, size_t m, std::vector<int32_t>& codes, int64_t low, int64_t high,
                  std::vector<int64_t>& unique, bool allValues = false, TEmit&& emit = nullptr) {
  unique.clear();
  if (low > high) return true;
  const uint64_t range = static_cast<uint64_t>(high) - static_cast<uint64_t>(low);
  // At most about 16 bytes of bitmap and ranks per result.
  const uint64_t words = range / 64 + 1;
  if (range >= (uint64_t{1} << 40) || words > std::max<uint64_t>(m, 1 << 16)) return false;
  std::vector<TRankWord> bitmap;
  FillOnHugePages(bitmap, words, TRankWord{0, 0});
  TRankWord* w = bitmap.data();
  const auto mark = [&](size_t i) {
    const uint64_t d = static_cast<uint64_t>(values[i]) - static_cast<uint64_t>(low);
    w[d >> 6].Bits |= uint64_t{1} << (d & 63);
  };
  if (allValues) {
    for (size_t i = 0; i < m; ++i) mark(i);
  } else {
    for (size_t i = 0; i < m; ++i) {
      if (codes[i] == 0) mark(i);
    }
  }
  uint64_t count = 0;
  for (uint64_t k = 0; k < words; ++k) {
    w[k].Before = count;
    count += BitsSet(w[k].Bits);
  }
  if (count > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return false;
  ReserveOnHugePages(unique, count);
  for (uint64_t k = 0; k < words; ++k) {
    for (uint64_t word = w[k].Bits; word != 0; word &= word - 1) {
      unique.push_back(static_cast<int64_t>(static_cast<uint64_t>(low) + k * 64 +
                                            static_cast<uint64_t>(std::countr_zero(word))));
    }
  }
  const auto rankOf = [&](size_t i) {
    return RankIn(w, static_cast<uint64_t>(values[i]) - static_cast<uint64_t>(low), SoftwareBitsSet);
  };
  if constexpr (std::is_same_v<std::decay_t<TEmit>, std::nullptr_t>) {
    for (size_t i = 0; i < m; ++i) {
      if (codes[i] == 0) codes[i] = rankOf(i);
    }
  } else {
    int32_t ranked[RankBlock];
    for (size_t first = 0; first < m; first += RankBlock) {
      const size_t size = std::min(RankBlock, m - first);
      if (allValues) {
        RankAllFast(values + first, size, static_cast<uint64_t>(low), w, ranked);
      } else {
        for (size_t k = 0; k < size; ++k) {
          const int32_t code = codes[first + k];
          ranked[k] = code != 0 ? code : rankOf(first + k);
        }
      }
      emit(first, static_cast<const int32_t*>(ranked), size);
    }
  }
  return true;
}

// The packed words of one value index per record, written block by block in order, the same words as
// SetBitsFor, SetLength and SetRun give an array (the positions past the last zero); the words of
// a block are written once, and no zeroed array is written first.
class TPackedValueIndexWriter {
 public:
  // uniqueValues: the values the indexes count, which fix the width as SetBitsFor fixes it.
  TPackedValueIndexWriter(int32_t uniqueValues, int32_t length) : FLength(length) {
    TArrayOfValueIndexPacked width;
    width.SetBitsFor(uniqueValues);
    FIndBits = width.IndBits();
    FBits = static_cast<uint32_t>(width.ValBits());
    ReserveOnHugePages(FWords, static_cast<size_t>(DivRoundUp(length, int64_t{1} << FIndBits)));
  }

  // The next count indexes, from the one after the last added; every block but the last holds whole
  // words (a multiple of 32 indexes).
  void Add(const int32_t* indexes, size_t count) {
    int32_t smallest = 0;
    ForEachOfBlock<RankBlock>(count, [&](size_t k) { smallest = std::min(smallest, indexes[k]); });
    LU_ASSERT_REPORT(int64_t{smallest} + SpecialValueIndexCount >= 0, "Value.Index + SpecialValueIndexCount >= 0", 33,
                     "");
    switch (FBits) {
      case 1:
        Pack<1>(indexes, count);
        break;
      case 2:
        Pack<2>(indexes, count);
        break;
      case 4:
        Pack<4>(indexes, count);
        break;
      case 8:
        Pack<8>(indexes, count);
        break;
      case 16:
        Pack<16>(indexes, count);
        break;
      default:
        Pack<32>(indexes, count);
        break;
    }
  }

  // All length indexes added: the array takes the words.
  void Finish(TArrayOfValueIndexPacked& array) {
    LU_ASSERT_REPORT(FAdded == static_cast<size_t>(FLength), "FAdded == FLength", __LINE__, "");
    array.AdoptWords(FIndBits, FLength, TMemoryMappedFileArray<uint32_t>(std::move(FWords)));
  }

 private:
  // Unsigned sums, as indexes near INT32_MAX are allowed; a last partial word has zeros after its indexes.
  template <uint32_t Bits>
  void Pack(const int32_t* indexes, size_t count) {
    constexpr size_t PerWord = 32 / Bits;
    LU_ASSERT_REPORT(FAdded % PerWord == 0, "FAdded % PerWord == 0", __LINE__, "");
    const auto stored = [&](size_t k) {
      return static_cast<uint32_t>(indexes[k]) + static_cast<uint32_t>(SpecialValueIndexCount);
    };
    // The words written in place, each once, into room the reservation holds already.
    const size_t at = FWords.size();
    FWords.resize(at + (count + PerWord - 1) / PerWord);
    uint32_t* out = FWords.data() + at;
    const auto whole = [&](size_t words) {
      for (size_t w = 0; w < words; ++w) {
        uint32_t word = 0;
        for (size_t b = 0; b < PerWord; ++b) word |= stored(w * PerWord + b) << (b * Bits);
        out[w] = word;
      }
    };
    size_t k = 0;
    if (count == RankBlock) {
      whole(RankBlock / PerWord);
      k = RankBlock;
    } else {
      whole(count / PerWord);
      k = count / PerWord * PerWord;
    }
    if (k < count) {
      uint32_t word = 0;
      for (size_t b = 0; k + b < count; ++b) word |= stored(k + b) << (b * Bits);
      out[k / PerWord] = word;
    }
    FAdded += count;
  }

  int32_t FLength;
  int32_t FIndBits = 5;
  uint32_t FBits = 1;
  size_t FAdded = 0;
  std::vector<uint32_t> FWords;
};

}  // namespace

// Takes the results of one computation into the collectors. Numbers and dates wait in a block and go in
// together, so that the lookups of neighbouring results overlap once the collector outgrows the cache;
// texts, booleans and special values go in at once. Either way every value gets the index that adding
// the results one after the other in their order gives.
class TAttributeExpression::TResultBatch {
 public:
  TResultBatch(const TAttributeExpression& self, TUniqueValueCollectors& collectors, std::vector<int32_t>& out)
      : FSelf(self), FCollectors(collectors), FOut(out), FType(self.FDataType.ToInt()) {
    if (FType == adtInteger) {
      FKind = kInteger;
    } else if (IsDoubleKind(self.FDataType)) {
      FKind = kDouble;
    } else if (IsDateTimeKind(self.FDataType)) {
      FKind = kDateTime;
    }
    FTargets.reserve(Block);
  }
  TResultBatch(const TResultBatch&) = delete;
  TResultBatch& operator=(const TResultBatch&) = delete;

  // A number result of the data type (an integer or a double attribute), as Add takes it.
  void AddNumber(int64_t integer, double number, int32_t target) {
    if (FKind == kInteger) {
      FIntegers.push_back(integer);
    } else {
      FDoubles.push_back(number);
    }
    FTargets.push_back(target);
    if (FTargets.size() == Block) Flush();
  }

  // out[target] becomes the result's value index, at the latest with Flush.
  void Add(const TKivVar& result, int32_t target) {
    if (FKind == kNone || result.Code < 0) {
      FOut[static_cast<size_t>(target)] = FSelf.AddResultValue(result, FCollectors);
      return;
    }
    switch (FType) {
      case adtInteger:
        FIntegers.push_back(result.AsInteger(nullptr));
        break;
      case adtDouble:
        FDoubles.push_back(result.AsDouble(nullptr));
        break;
      case adtCurrency:
        FDoubles.push_back(result.AsCurrency(nullptr));
        break;
      case adtPercentage:
        FDoubles.push_back(result.AsPercentage(nullptr));
        break;
      case adtDateTime:
        FDateTimes.push_back(TDateTime(result.AsDateTime(nullptr)));
        break;
      case adtDate:
        FDateTimes.push_back(TDateTime(result.AsDate(nullptr)));
        break;
      case adtTime:
        FDateTimes.push_back(TDateTime(result.AsTime(nullptr)));
        break;
      default:
        FDateTimes.push_back(TDateTime(result.AsDuration(nullptr)));
        break;
    }
    FTargets.push_back(target);
    if (FTargets.size() == Block) Flush();
  }

  void Flush() {
    const size_t m = FTargets.size();
    if (m == 0) return;
    FIndexes.resize(m);
    if (FKind == kInteger) {
      FCollectors.Integers->AddOrFindAll(std::span<const long long>(FIntegers), FIndexes);
      FIntegers.clear();
    } else if (FKind == kDouble) {
      FCollectors.Doubles->AddOrFindAll(std::span<const double>(FDoubles), FIndexes);
      FDoubles.clear();
    } else {
      FCollectors.DateTimes->AddOrFindAll(std::span<const TDateTime>(FDateTimes), FIndexes);
      FDateTimes.clear();
    }
    for (size_t j = 0; j < m; ++j) FOut[static_cast<size_t>(FTargets[j])] = FIndexes[j];
    FTargets.clear();
  }

 private:
  static constexpr size_t Block = 4096;
  enum TKind { kNone, kInteger, kDouble, kDateTime };

  const TAttributeExpression& FSelf;
  TUniqueValueCollectors& FCollectors;
  std::vector<int32_t>& FOut;
  int32_t FType;
  TKind FKind = kNone;
  std::vector<long long> FIntegers;
  std::vector<double> FDoubles;
  std::vector<TDateTime> FDateTimes;
  std::vector<int32_t> FTargets;
  std::vector<int32_t> FIndexes;
};

// What one initialization holds: the compiled expression, the callback it reports through, the
// record count and the collectors.
struct TAttributeExpression::TRun {
  explicit TRun(TDependencyCallback callback) : Callback(std::move(callback)) {}

  std::unique_ptr<TKiv> Kiv;
  TDependencyCallback Callback;
  std::vector<TTable*> Tables;
  int32_t Records = 0;
  TUniqueValueCollectors Collectors;
};

void TAttributeExpression::TSettings::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  ToFrom.tofromExpressionString(node, ExpressionString, "ExpressionString", "");
  if (ToFrom.isSaving() || ToFrom.includesMajor(MajorInvariantType)) {
    int32_t type = InvariantType.ToInt();
    ToFrom.tofromInt(node, type, "InvariantType", itNone);
    if (ToFrom.isLoading()) {
      if (type < 0 || type >= TInvariantType::Count) throw TableItemLoadError("Invalid InvariantType: " + std::to_string(type));
      InvariantType = TInvariantType::FromInt(type);
      if (ToFrom.excludesMinor(MinorInvariantWithoutInfoLevel) && InvariantType == itInfoBackwardCompat)
        InvariantType = itWarning;
    }
    return;
  }
  bool isInvariant = false;
  bool errorInvariant = false;
  ToFrom.tofromBool(node, isInvariant, "IsInvariant", false);
  ToFrom.tofromBool(node, errorInvariant, "ErrorInvariant", false);
  InvariantType = isInvariant ? (errorInvariant ? itError : itWarning) : itNone;
}

TAttributeExpression::TAttributeExpression(TTable* table) : TAttributeExpression(table, DefaultExpressionSettings()) {}

TAttributeExpression::TAttributeExpression(TTable* table, const TExpressionStringSettings& settings)
    : TWithSettings(table, std::make_unique<TSettings>(settings)),
      EvaluationLevel(TTreeLevel::OfRecords({0})) {}

TAttributeExpression::~TAttributeExpression() = default;

TExpressionStringSettings TAttributeExpression::DefaultExpressionSettings() {
  return TExpressionStringSettings(eslScalar, ertAny, TKivAvailableScopesSet::FromBits(269), genNoHTML);
}

TDisplaySettings TAttributeExpression::CombineDisplaySettings(const TDisplaySettings& base, const TDisplaySettings& middle,
                                                              const TDisplaySettings& top) {
  return base.OverrideWith(middle).OverrideWith(top);
}

void TAttributeExpression::SetExpression(const std::string& text) {
  if (text == Expression()) return;
  DeInitialize("set new expression");
  MutableTypedSettings().ExpressionString.SetText(text);
}

void TAttributeExpression::SetInvariantType(TInvariantType type) {
  if (type == InvariantType()) return;
  MutableTypedSettings().InvariantType = type;
}

bool TAttributeExpression::InvariantHolds(bool initialize) {
  if (initialize && !Initialized()) Initialize();
  if (!Initialized()) return true;
  return FDataType == adtBoolean && FUniqueValueCount == 1 && NumericValue(0) == 1.0 &&
         UniqueValueFrequency(0) == Table()->DataCount();
}

std::pair<TUID, std::string> TAttributeExpression::ExpressionContext() const {
  return {Table() ? Table()->UID() : TUID(), std::string()};
}

TTable* TAttributeExpression::ExpressionTable() const {
  return Table()->MultiDataSet->GetTableByUID(ExpressionContext().first);
}

std::string TAttributeExpression::GetErrorText() const {
  if (Initialized() && HasFatalErrorsInit()) return TAttribute::GetErrorText();
  return ErrorText;
}

void TAttributeExpression::Assign(const TTableItem& source, bool copyUID) {
  TAttribute::Assign(source, copyUID);
  const auto* expression = dynamic_cast<const TAttributeExpression*>(&source);
  LU_ASSERT_REPORT(expression != nullptr, "a", __LINE__, "Please use same descendant class for procedure assign.");
  Warnings = expression->Warnings;
  SetExpression(expression->Expression());
  SetInvariantType(expression->InvariantType());
}

void TAttributeExpression::tofromXML(const TLoadSave& ToFrom, const TBXMLNodePtr& node) {
  if (const TLoadSaveContext* context = ToFrom.Context(); context && context->DataSet && Table())
    ToFrom.SetContextTable(ExpressionContext().first);
  const std::string before = Expression();
  TAttribute::tofromXML(ToFrom, node);
  if (ToFrom.isLoading() && Expression() != before) DeInitialize("Change expression in toFromXml");
}

void TAttributeExpression::tofromAttrCache(const TLoadSave& ToFrom, TStream* stream) {
  if (ToFrom.isLoading()) {
    CheckFunctionBehaviorChanges(ToFrom, TypedSettings().ExpressionString);
    if (ToFrom.excludesMajor(MajorExpressionAttrCache)) throw TLoadAttrCacheException("cache too old");
  }
  TAttribute::tofromAttrCache(ToFrom, stream);
  Warnings.tofromStream(ToFrom, *stream);
  ResultDisplaySettings.tofromStream(ToFrom, *stream);
}

void TAttributeExpression::CreateCollectors(TUniqueValueCollectors& collectors, int32_t capacity) const {
  switch (FDataType.ToInt()) {
    case adtString:
    case adtSpecialValue:
      collectors.Texts = std::make_unique<THashedStringArray>(capacity);
      return;
    case adtInteger:
      collectors.Integers = std::make_unique<THashedArray<long long>>(capacity);
      return;
    case adtBoolean:
      collectors.Booleans = std::make_unique<THashedArray<char>>(capacity);
      return;
    default:
      if (IsDoubleKind(FDataType)) {
        collectors.Doubles = std::make_unique<THashedArray<double>>(capacity);
      } else if (IsDateTimeKind(FDataType)) {
        collectors.DateTimes = std::make_unique<THashedArray<TDateTime>>(capacity);
      } else {
        LU_ASSERT_REPORT(false, "false", __LINE__, "unusable data type");
      }
  }
}

int32_t TAttributeExpression::AddResultValue(const TKivVar& result, TUniqueValueCollectors& collectors) const {
  if (result.Code < 0) return result.Code == RestValueIndex ? EmptyValueIndex : result.Code;
  switch (FDataType.ToInt()) {
    case adtString:
      return collectors.Texts->AddOrFind(result.AsString(nullptr));
    case adtSpecialValue:
      return collectors.Texts->AddOrFind(TKivVar::ToStringChecked(result, nullptr));
    case adtInteger:
      return collectors.Integers->AddOrFind(result.AsInteger(nullptr));
    case adtDouble:
      return collectors.Doubles->AddOrFind(result.AsDouble(nullptr));
    case adtCurrency:
      return collectors.Doubles->AddOrFind(result.AsCurrency(nullptr));
    case adtPercentage:
      return collectors.Doubles->AddOrFind(result.AsPercentage(nullptr));
    case adtDateTime:
      return collectors.DateTimes->AddOrFind(TDateTime(result.AsDateTime(nullptr)));
    case adtDate:
      return collectors.DateTimes->AddOrFind(TDateTime(result.AsDate(nullptr)));
    case adtTime:
      return collectors.DateTimes->AddOrFind(TDateTime(result.AsTime(nullptr)));
    case adtDuration:
      return collectors.DateTimes->AddOrFind(TDateTime(result.AsDuration(nullptr)));
    case adtBoolean:
      return collectors.Booleans->AddOrFind(result.AsBoolean(nullptr) ? 1 : 0);
    default:
      LU_ASSERT_REPORT(false, "false", __LINE__, "unusable data type");
      return ErrorValueIndex;
  }
}

void TAttributeExpression::TakeOverUniqueValues(TUniqueValueCollectors& collectors) {
  PrepareUniqueValues(0);
  const auto check = [this](size_t size) {
    LU_ASSERT_REPORT(size == static_cast<size_t>(FUniqueValueCount), "FArray.size() == FUniqueValues", __LINE__, "");
  };
  switch (FDataType.ToInt()) {
    case adtString:
      FUniqueValueCount = collectors.Texts->UniqueValues();
      UniqueValuesString = collectors.Texts->TakeArray();
      break;
    case adtSpecialValue:
      FUniqueValueCount = 0;
      break;
    case adtInteger: {
      FUniqueValueCount = collectors.Integers->UniqueValues();
      const std::vector<long long> values = collectors.Integers->TakeArray();
      check(values.size());
      UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::vector<int64_t>(values.begin(), values.end()));
      break;
    }
    case adtBoolean: {
      FUniqueValueCount = collectors.Booleans->UniqueValues();
      const std::vector<char> values = collectors.Booleans->TakeArray();
      check(values.size());
      UniqueValuesBool.assign(values.begin(), values.end());
      break;
    }
    default:
      if (IsDoubleKind(FDataType)) {
        FUniqueValueCount = collectors.Doubles->UniqueValues();
        std::vector<double> values = collectors.Doubles->TakeArray();
        check(values.size());
        UniqueValuesDouble = TMemoryMappedFileArray<double>(std::move(values));
      } else if (IsDateTimeKind(FDataType)) {
        FUniqueValueCount = collectors.DateTimes->UniqueValues();
        std::vector<TDateTime> values = collectors.DateTimes->TakeArray();
        check(values.size());
        UniqueValuesDateTime = TMemoryMappedFileArray<TDateTime>(std::move(values));
      } else {
        LU_ASSERT_REPORT(false, "false", __LINE__, "unusable data type");
      }
  }
  UniqueValuesBool.shrink_to_fit();
}

// Evaluations through the batch evaluator: the records wait for a block and are computed together;
// those it leaves to the tree are evaluated one by one, in their order, as the tree alone would. Each
// evaluation gets a number; its code is 0 with the result in that entry of Integers or Doubles, or the
// special value index of its result.
class TAttributeExpression::TBatchedEvaluations {
 public:
  // codes: the code of each evaluation, by its number; complete after TakeValues unless that packs the records.
  // expected: the evaluations there will be, when known (else 0).
  TBatchedEvaluations(TAttributeExpression& self, TRun& run, TKivBatchEvaluator& batch, std::vector<int32_t>& codes,
                      size_t expected)
      : Codes(codes),
        FSelf(self),
        FRun(run),
        FBatch(batch),
        FRoom(static_cast<size_t>(std::max(run.Records, 1))),
        FBlock(TKivBatchEvaluator::Block),
        FOk(TKivBatchEvaluator::Block) {
    FPending.reserve(TKivBatchEvaluator::Block);
    ReserveOnHugePages(Codes, expected);
    // Room for one result per record, never initialized: only the pages written cost anything.
    // Integers stay 32 bits wide as long as they fit, which halves what is written and read again.
    if (batch.IntegerResult()) {
      FNarrow.reset(new int32_t[FRoom]);
      AdviseHugePages(FNarrow.get(), FRoom * sizeof(int32_t));
    } else {
      FDoubles.reset(new double[FRoom]);
      AdviseHugePages(FDoubles.get(), FRoom * sizeof(double));
    }
  }

  bool IntegerResults() const { return FBatch.IntegerResult(); }

  int32_t Add(int32_t record) {
    const auto e = static_cast<int32_t>(FCount++);
    FPending.push_back(record);
    if (FPending.size() == TKivBatchEvaluator::Block) Flush();
    return e;
  }
  // The records from first to end, each its own evaluation.
  void AddRange(int32_t first, int32_t end) {
    while (first < end) {
      const auto room = static_cast<int32_t>(TKivBatchEvaluator::Block - FPending.size());
      const int32_t last = std::min(end, first + room);
      const size_t at = FPending.size();
      FPending.resize(at + static_cast<size_t>(last - first));
      std::iota(FPending.begin() + static_cast<std::ptrdiff_t>(at), FPending.end(), first);
      FCount += static_cast<size_t>(last - first);
      first = last;
      if (FPending.size() == TKivBatchEvaluator::Block) Flush();
    }
  }

  void Flush() {
    const size_t m = FPending.size();
    if (m == 0) return;
    const size_t first = FCount - m;
    const bool integers = FBatch.IntegerResult();
    int64_t* block = FBlock.data();
    const bool allOk = FBatch.Evaluate(FPending);
    if (integers && allOk && !FWide && FZeroCodesUnwritten && StoreNarrow(FBatch.IntegerResults(), m)) {
      // The usual block: every result a number that fits 32 bits, nothing for the tree, no code written;
      // the results read where the evaluator left them.
      FPending.clear();
      return;
    }
    if (integers) {
      std::copy_n(FBatch.IntegerResults(), m, block);
    } else {
      std::copy_n(FBatch.DoubleResults(), m, FDoubles.get() + first);
    }
    if (allOk) {
      // The usual block: every result a number, nothing for the tree; while every code is 0 none is written.
      if (!FZeroCodesUnwritten) {
        GrowCodes();
        std::fill_n(Codes.begin() + static_cast<std::ptrdiff_t>(first), m, 0);
      }
      if (integers) StoreIntegers(first, m, true);
      FPending.clear();
      return;
    }
    std::copy_n(FBatch.Ok(), m, FOk.data());
    WriteZeroCodes(first);
    GrowCodes();
    for (size_t j = 0; j < m; ++j) {
      if (FOk[j] != 0) {
        Codes[first + j] = 0;
        continue;
      }
      if (SameAs) {
        // An evaluation of the same inputs by the tree gave this one's result already.
        const int32_t same = SameAs(FPending[j], static_cast<int32_t>(first + j));
        if (same >= 0) {
          const auto e = static_cast<size_t>(same);
          Codes[first + j] = Codes[e];
          if (integers) {
            block[j] = e >= first ? block[e - first] : IntegerAt(e);
          } else {
            FDoubles[first + j] = FDoubles[e];
          }
          continue;
        }
      }
      FSelf.EvaluateRecord(FRun, FPending[j], false);
      const TKivVar& result = *FRun.Kiv->FEvalOut;
      if (result.Code < 0) {
        Codes[first + j] = result.Code == RestValueIndex ? EmptyValueIndex : result.Code;
      } else if (integers) {
        Codes[first + j] = 0;
        block[j] = result.AsInteger(nullptr);
      } else {
        Codes[first + j] = 0;
        FDoubles[first + j] = result.AsDouble(nullptr);
      }
    }
    for (size_t j = 0; j < m; ++j) FSpecialCodes += Codes[first + j] != 0 ? 1 : 0;
    if (integers) StoreIntegers(first, m, false);
    FPending.clear();
  }

  // Every code becomes a value index: of the sorted unique values when the integers allow (tvSorted),
  // else of the values collected in the order of the evaluations (tvCollected). With records set, when
  // the evaluations are its length records in their order and the integers allow, the sorted values'
  // indexes go into it packed instead, and the codes stay (tvPacked).
  enum TTakenValues { tvCollected, tvSorted, tvPacked };
  TTakenValues TakeValues(TUniqueValueCollectors& collectors, TArrayOfValueIndexPacked* records = nullptr) {
    Flush();
    const bool pack = IntegerResults() && records != nullptr && FCount == static_cast<size_t>(FRun.Records);
    if (!pack) WriteZeroCodes(FCount);
    if (!FZeroCodesUnwritten) Codes.resize(FCount);
    if (IntegerResults()) {
      std::vector<int64_t> unique;
      std::optional<TPackedValueIndexWriter> writer;
      const auto packBlock = [&](size_t first, const int32_t* ranked, size_t count) {
        if (first == 0) writer.emplace(static_cast<int32_t>(unique.size()), FRun.Records);
        writer->Add(ranked, count);
      };
      bool ranked = false;
      if (pack) {
        const bool allValues = FSpecialCodes == 0;
        ranked = FWide ? RankIntegers(FWide.get(), FCount, Codes, FLow, FHigh, unique, allValues, packBlock)
                       : RankIntegers(FNarrow.get(), FCount, Codes, FLow, FHigh, unique, allValues, packBlock);
      } else {
        ranked = FWide ? RankIntegers(FWide.get(), FCount, Codes, FLow, FHigh, unique)
                       : RankIntegers(FNarrow.get(), FCount, Codes, FLow, FHigh, unique);
      }
      // The ways below read the codes.
      if (!ranked) WriteZeroCodes(FCount);
      if (ranked && pack) {
        if (!writer) {
          WriteZeroCodes(FCount);
          // No result was a number: the codes are the indexes.
          writer.emplace(0, FRun.Records);
          for (size_t first = 0; first < Codes.size(); first += RankBlock)
            writer->Add(Codes.data() + first, std::min(RankBlock, Codes.size() - first));
        }
        writer->Finish(*records);
      }
      if (ranked) {
        FSelf.PrepareUniqueValues(0);
        FSelf.FUniqueValueCount = static_cast<int32_t>(unique.size());
        FSelf.UniqueValuesInt64 = TMemoryMappedFileArray<int64_t>(std::move(unique));
        FSelf.UniqueValuesBool.shrink_to_fit();
        return pack ? tvPacked : tvSorted;
      }
    }
    {
      TResultBatch collect(FSelf, collectors, Codes);
      for (size_t e = 0; e < Codes.size(); ++e) {
        if (Codes[e] != 0) continue;
        collect.AddNumber(IntegerResults() ? IntegerAt(e) : 0, IntegerResults() ? 0.0 : FDoubles[e],
                          static_cast<int32_t>(e));
      }
      collect.Flush();
    }
    FSelf.TakeOverUniqueValues(collectors);
    return tvCollected;
  }

  std::vector<int32_t>& Codes;
  // When set: for a record left to the tree (with the number of its evaluation), the earlier
  // evaluation with the same inputs, or -1 when the record is the first with its inputs (it is then
  // evaluated).
  std::function<int32_t(int32_t record, int32_t evaluation)> SameAs;

 private:
  int64_t IntegerAt(size_t e) const { return FWide ? FWide[e] : FNarrow[e]; }

  // Room for the codes of every evaluation so far, the new ones the empty value.
  void GrowCodes() {
    if (Codes.size() >= FCount) return;
    if (Codes.capacity() < FCount) Codes.reserve(std::max(FCount, Codes.capacity() * 2));
    Codes.resize(FCount, EmptyValueIndex);
  }
  // The codes of the first count evaluations, all 0, written where they were left out.
  void WriteZeroCodes(size_t count) {
    if (!FZeroCodesUnwritten) return;
    FZeroCodesUnwritten = false;
    if (Codes.capacity() < count) Codes.reserve(count);
    Codes.assign(count, 0);
  }

  // The block's integers go to the results, which become 64 bits wide at the first that needs it;
  // the range grows by the block's.
  // allValues: every code of the block is 0.
  void StoreIntegers(size_t first, size_t m, bool allValues) {
    const int64_t* block = FBlock.data();
    int64_t low = FLow;
    int64_t high = FHigh;
    if (allValues && !FWide && StoreNarrow(block, m)) return;
    if (allValues) {
      for (size_t j = 0; j < m; ++j) {
        low = std::min(low, block[j]);
        high = std::max(high, block[j]);
      }
    } else {
      for (size_t j = 0; j < m; ++j) {
        const bool value = Codes[first + j] == 0;
        low = std::min(low, value ? block[j] : low);
        high = std::max(high, value ? block[j] : high);
      }
    }
    FLow = low;
    FHigh = high;
    if (!FWide && (low < std::numeric_limits<int32_t>::min() || high > std::numeric_limits<int32_t>::max())) {
      FWide.reset(new int64_t[FRoom]);
      AdviseHugePages(FWide.get(), FRoom * sizeof(int64_t));
      std::copy(FNarrow.get(), FNarrow.get() + first, FWide.get());
      FNarrow.reset();
    }
    if (FWide) {
      std::copy(block, block + m, FWide.get() + first);
    } else {
      // Every value is inside the 32-bit range here; the others (codes) hold nothing.
      int32_t* narrow = FNarrow.get() + first;
      if (allValues) {
        for (size_t j = 0; j < m; ++j) narrow[j] = static_cast<int32_t>(block[j]);
      } else {
        for (size_t j = 0; j < m; ++j) narrow[j] = static_cast<int32_t>(Codes[first + j] == 0 ? block[j] : 0);
      }
    }
  }

  // The block's integers written narrow, the range grown by theirs; false, with the range unchanged,
  // when one lies outside the 32-bit range (what was written then is overwritten).
  bool StoreNarrow(const int64_t* block, size_t m) {
    const size_t first = FCount - m;
    int32_t* narrow = FNarrow.get() + first;
    // Loops of a whole block have a fixed length and take vector instructions: the range test needs
    // no comparison of 64-bit numbers, the least and largest are of 32-bit ones.
    uint64_t outside = 0;
    const auto narrowOne = [&](size_t j) {
      narrow[j] = static_cast<int32_t>(block[j]);
      return (static_cast<uint64_t>(block[j]) + (uint64_t{1} << 31)) >> 32;
    };
    ForEachOfBlock<TKivBatchEvaluator::Block>(m, [&](size_t j) { outside |= narrowOne(j); });
    if (outside != 0) return false;
    int32_t low = std::numeric_limits<int32_t>::max();
    int32_t high = std::numeric_limits<int32_t>::min();
    ForEachOfBlock<TKivBatchEvaluator::Block>(m, [&](size_t j) {
      low = std::min(low, narrow[j]);
      high = std::max(high, narrow[j]);
    });
    FLow = std::min<int64_t>(FLow, low);
    FHigh = std::max<int64_t>(FHigh, high);
    return true;
  }

  size_t FCount = 0;
  // Evaluations whose code is not 0.
  size_t FSpecialCodes = 0;
  // While every code is 0, Codes stays empty: the records whose results are all numbers write no codes.
  bool FZeroCodesUnwritten = true;
  int64_t FLow = std::numeric_limits<int64_t>::max();
  int64_t FHigh = std::numeric_limits<int64_t>::min();
  TAttributeExpression& FSelf;
  TRun& FRun;
  TKivBatchEvaluator& FBatch;
  size_t FRoom;
  std::unique_ptr<int32_t[]> FNarrow;
  std::unique_ptr<int64_t[]> FWide;
  std::unique_ptr<double[]> FDoubles;
  std::vector<int64_t> FBlock;
  std::vector<int32_t> FPending;
  std::vector<uint8_t> FOk;
};

std::unique_ptr<TKivBatchEvaluator> TAttributeExpression::BatchEvaluator(TRun& run) const {
  // The evaluator reads the record of a bottom level's one node, as the tree does there.
  if (!EvaluationLevel->IsBottom() || (FDataType != adtInteger && FDataType != adtDouble)) return nullptr;
  std::unique_ptr<TKivBatchEvaluator> batch = TKivBatchEvaluator::Compile(*run.Kiv, *Table());
  if (batch && batch->IntegerResult() != (FDataType == adtInteger)) return nullptr;
  return batch;
}

void TAttributeExpression::InitializeToError(const std::string& text) {
  ClearOutput();
  ClearHashes();
  const int32_t records = Table()->DataCount();
  const IModelContext* application = Table()->ModelContext();
  if (application && application->ShowExpressionError()) {
    SetDataType(adtString);
    PrepareUniqueValues(1);
    FUniqueValueCount = 1;
    UniqueValuesString.Add(text);
    FinishUniqueValues(1);
    UniqueValueOfDataRecord.SetAll(records, 0);
  } else {
    UniqueValueOfDataRecord.SetAll(records, ErrorValueIndex);
  }
  ErrorText = text;
  SetDataType(adtString);
  CheckOverrideInitialized();
}

void TAttributeExpression::EvaluateRecord(TRun& run, int32_t record, bool reinit) {
  TDataRecord& only = EvaluationLevel->NRecord.WritableData()[0];
  // The one node stands for another record now: what nodes keep per node is stale.
  TKivEvalFWFlags flags;
  if (only.Index != record) flags.Include(ffLoopReset);
  only = TDataRecord(record);
  run.Kiv->EvaluateAtNode(EvaluationLevel->Node(0), reinit, &run.Callback, flags);
}

void TAttributeExpression::Probe(TRun& run) {
  TKiv& kiv = *run.Kiv;
  const int32_t n = run.Records;
  if (n == 0) {
    // Nothing is evaluated: the one node only gives the level at which the types are fixed.
    EvaluationLevel->NRecord.WritableData()[0] = TDataRecord(0);
    kiv.DetermineTypes(EvaluationLevel.get());
    if (!kiv.Errors.empty()) throw InitializeError(MessageTextSet(kiv.Errors));
    return;
  }
  const int64_t step = n / 127 + 1;
  for (int64_t i = 0; i < 127; ++i) {
    CheckCancel();
    EvaluateRecord(run, static_cast<int32_t>((i * step) % n), false);
    if (kiv.Errors.empty()) return;
  }
  throw InitializeError(MessageTextSet(kiv.Errors));
}

void TAttributeExpression::InitializeImpl() {
  TProfileTiming profile("Initialize expression attribute", "Setup", ptcDetailSpecificTableItemTypeCalculation, UID());
  CheckCancel();
  ErrorText.clear();
  TTable* table = Table();
  TMultiDataSet* dataSet = table->MultiDataSet;
  const IModelContext* application = table->ModelContext();
  TRun run(RegisterDependencyCallback());
  run.Tables = {table};
  run.Records = table->DataCount();
  run.Kiv =
      std::make_unique<TKiv>(TypedSettings().ExpressionString, TDashboardItemOrSettings(DashboardItemContext),
                             application ? &application->ApplicationDisplaySettings().Format : &StandardFormatSettings,
                             dataSet, &run.Tables, nullptr, TExprOptions(), DefaultLoadSave());
  TKiv& kiv = *run.Kiv;

  // Whatever ends the computation, the designer sees the dependencies and messages it got to.
  struct TRecordMessages {
    TAttributeExpression& Self;
    TRun& Run;
    int Uncaught = std::uncaught_exceptions();
    ~TRecordMessages() noexcept(false) {
      try {
        Run.Kiv->ReportDependencies(Run.Callback);
        Self.Errors = Run.Kiv->Errors;
        Self.Warnings = Run.Kiv->GetMessages();
      } catch (const std::exception&) {
        if (std::uncaught_exceptions() == Uncaught) throw;
      }
    }
  } recordMessages{*this, run};

  for (const auto& [uid, reference] : kiv.METAInfo.ReferencedAttributes) {
    if (!dataSet || !dataSet->GetAttributeByUID(uid))
      kiv.AddError(efAttributeUnknown, "Attribute unknown: " + reference.Name, reference.Position, reference.Position);
  }
  if (!kiv.Errors.empty()) throw InitializeError(MessageTextSet(kiv.Errors));
  Probe(run);

  kiv.FErrorsAsWarnings = true;
  if (kiv.FEvalOut && kiv.FEvalOut->Type == varScope) throw InitializeError("Cannot be 'scope' typed");
  ResultDisplaySettings = TDisplaySettings();
  ResultDisplaySettings.SetAllUseFlags(false);
  if (kiv.FDisplaySettingsSet && kiv.FDisplaySettings) ResultDisplaySettings = *kiv.FDisplaySettings;
  if (kiv.FEvalOut) SetDataType(kiv.FEvalOut->DataType);

  if (run.Records == 0) {
    PrepareUniqueValues(0);
    FUniqueValueCount = 0;
    UniqueValueOfDataRecord.SetAll(0, EmptyValueIndex);
  } else {
    if (Timings().Running()) Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "Expression Attribute",
                                               "Expression", "Setup", "");
    if (!ChooseAndRunPath(run, profile)) {
      // A reference to another table's attribute or to a missing one: the marked state is the result.
      SetComputedDisplaySettings(TDisplaySettings());
      return;
    }
    profile.Next("Finalize");
    UniqueValueOfDataRecord.Compact();
    Timings().Lap("Expression Attribute", "Unique Values", "Repack array", "");
    CheckCancel();
  }
  LU_ASSERT_REPORT(table && application, "Table() && Table()->Application()", __LINE__, "");
  SetComputedDisplaySettings(
      CombineDisplaySettings(application->ApplicationDisplaySettings(), ResultDisplaySettings, FDisplaySettings));
}

bool TAttributeExpression::ChooseAndRunPath(TRun& run, TProfileTiming& profile) {
  if (run.Kiv->FEvaluateEveryRecord) {
    RunEveryRecord(run);
    return true;
  }
  if (!run.Kiv->METAInfo.ReferencedAttributes.empty()) return RunInputs(run, profile);
  profile.Next("Calculate constant value");
  RunConstant(run);
  return true;
}

void TAttributeExpression::RunConstant(TRun& run) {
  CreateCollectors(run.Collectors, 1);
  EvaluateRecord(run, 0, true);
  const int32_t v = AddResultValue(*run.Kiv->FEvalOut, run.Collectors);
  TakeOverUniqueValues(run.Collectors);
  if (Timings().Running())
    Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "Expression Attribute", "Expression",
                      "Calculate: constant value", "");
  UniqueValueOfDataRecord.SetAll(run.Records, v);
  if (Timings().Running())
    Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "Expression Attribute", "Unique Values",
                      "Set for each record", "");
}

void TAttributeExpression::RunEveryRecord(TRun& run) {
  const int32_t n = run.Records;
  run.Kiv->Reset(0);
  std::vector<int32_t> Z;
  FillOnHugePages(Z, static_cast<size_t>(n), EmptyValueIndex);
  CreateCollectors(run.Collectors, std::min(n, InitialCollectorCapacity));
  {
    TProgressIndicator progress = PushProgress(n, "Initializing Expression");
    TResultBatch batch(*this, run.Collectors, Z);
    const auto [first, end] = Table()->RecordRange();
    for (int32_t r = first; r < end; ++r) {
      if (progress.SetPosition(r)) break;
      if (Initializing()) {
        EvaluateRecord(run, r, false);
        batch.Add(*run.Kiv->FEvalOut, r);
      } else {
        Z[static_cast<size_t>(r)] = CircularReferenceValueIndex;
      }
    }
    batch.Flush();
    TakeOverUniqueValues(run.Collectors);
  }
  Timings().Lap("Expression Attribute", "Expression", "Calculate: for each record", "");
  StoreValues(Z);
}

bool TAttributeExpression::RunInputs(TRun& run, TProfileTiming& profile) {
  const int32_t n = run.Records;
  TTable* table = Table();
  TMultiDataSet* dataSet = table->MultiDataSet;
  std::vector<int32_t> Z;

  std::vector<TTableItem*> inputs;
  for (const auto& [uid, reference] : run.Kiv->METAInfo.ReferencedAttributes) {
    TTableItem* item = table->FindAttributeByUID(uid, loSearchCurrentTableAndGlobals);
    if (item && item->Table() && item->Table()->IsGlobal()) continue;
    if (item && item->Table() != table && uid == TUID::BrokenReference()) continue;
    if (!item || item->Table() != table) {
      TTableItem* anywhere = dataSet ? dataSet->GetAttributeByUID(uid) : nullptr;
      if (anywhere && anywhere->AsTableItemControl()) continue;
      // The computation stops here: reading another table's records by this table's record numbers
      // would give wrong values or read past their ends.
      InitializeToError(anywhere ? "Attribute is in the wrong table!" : "Attribute not found");
      return false;
    }
    LU_ASSERT_REPORT(item->Table() == table, "attr->Table() == Table()", __LINE__,
                     "Attribute '" + item->LogName() + "' in the wrong table");
    inputs.push_back(item);
  }
  std::vector<int32_t> counts;
  for (TTableItem* input : inputs) counts.push_back(input->UniqueValueCount());
  {
    std::vector<size_t> order(inputs.size());
    for (size_t j = 0; j < order.size(); ++j) order[j] = j;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return counts[a] > counts[b]; });
    std::vector<TTableItem*> sortedInputs;
    std::vector<int32_t> sortedCounts;
    for (const size_t j : order) {
      sortedInputs.push_back(inputs[j]);
      sortedCounts.push_back(counts[j]);
    }
    inputs.swap(sortedInputs);
    counts.swap(sortedCounts);
  }

  std::optional<TProgressIndicator> progressEntry;
  {
    const lu::lock_guard lock = ProgressManager().Lock();
    progressEntry.emplace(ProgressManager().Push(lock, n, "Initializing Expression"));
  }
  TProgressIndicator& progress = *progressEntry;
  CreateCollectors(run.Collectors, std::min(n, InitialCollectorCapacity));

  std::vector<uint64_t> sizes;
  uint64_t combinations = 1;
  bool nearlyUnique = false;
  for (size_t j = 0; j < inputs.size(); ++j) {
    const uint64_t s = static_cast<uint64_t>(counts[j]) + SpecialValueIndexCount;
    sizes.push_back(s);
    combinations = s != 0 && combinations > std::numeric_limits<uint64_t>::max() / s
                       ? std::numeric_limits<uint64_t>::max()
                       : combinations * s;
    if (!nearlyUnique && static_cast<double>(s) > 0.95 * n && UsedValues(*inputs[j], n) > 0.95 * n)
      nearlyUnique = true;
  }

  // The combination ways give every new combination the number of its evaluation: Z holds those
  // numbers until the last results are in, R the value index of each evaluation.
  std::vector<int32_t> R;
  TResultBatch combinationResults(*this, run.Collectors, R);
  // With a batch evaluator the evaluations wait for a block; their numbers are the same.
  const std::unique_ptr<TKivBatchEvaluator> batch = BatchEvaluator(run);
  std::optional<TBatchedEvaluations> batched;
  // Through the batch evaluator every record costs less than a lookup of its combination among
  // millions: the records are evaluated in blocks, and only those it leaves to the tree go through the
  // combinations, so that the tree still evaluates each combination once, in the same order.
  const bool batchEachRecord = batch && !nearlyUnique && !UseDirectTable(combinations, n);
  // Evaluating every record, the codes are Z itself and written once.
  std::vector<int32_t> codes;
  if (batch && (nearlyUnique || batchEachRecord)) {
    batched.emplace(*this, run, *batch, Z, static_cast<size_t>(n));
  } else {
    FillOnHugePages(Z, static_cast<size_t>(n), EmptyValueIndex);
    if (batch) batched.emplace(*this, run, *batch, codes, 0);
  }
  const auto evaluateCombination = [&](int32_t i) {
    if (batched) return batched->Add(i);
    EvaluateRecord(run, i, false);
    const auto e = static_cast<int32_t>(R.size());
    R.push_back(EmptyValueIndex);
    combinationResults.Add(*run.Kiv->FEvalOut, e);
    return e;
  };
  const auto evaluateCombinationAt = [&](int32_t i, bool isNew, auto& slot) {
    if (isNew) slot = evaluateCombination(i);
    Z[static_cast<size_t>(i)] = static_cast<int32_t>(slot);
  };

  if (batchEachRecord) {
    profile.Next(inputs.size() < 5 ? "Calculate expression per unique value combination of less than 5 input attributes"
                                   : "Calculate expression per record");
    TValueIndexCombinations map(static_cast<int32_t>(inputs.size()));
    batched->SameAs = [&](int32_t record, int32_t evaluation) {
      const auto [slot, isNew] =
          map.AddOrFindBy([&](int32_t j) { return inputs[static_cast<size_t>(j)]->ValueIndexOfRecord(record); });
      if (isNew) {
        *slot = evaluation;
        return -1;
      }
      return static_cast<int32_t>(*slot);
    };
    const auto [first, end] = table->RecordRange();
    for (int32_t i = first; i < end; i += static_cast<int32_t>(TKivBatchEvaluator::Block)) {
      if (progress.SetPosition(i)) break;
      batched->AddRange(i, std::min(end, i + static_cast<int32_t>(TKivBatchEvaluator::Block)));
    }
    batched->Flush();
    batched->SameAs = nullptr;
  } else if (nearlyUnique) {
    profile.Next("Calculate expression for each record");
    if (batched) {
      for (int32_t i = 0; i < n; i += static_cast<int32_t>(TKivBatchEvaluator::Block)) {
        if (progress.SetPosition(i)) break;
        batched->AddRange(i, std::min(n, i + static_cast<int32_t>(TKivBatchEvaluator::Block)));
      }
    } else {
      TResultBatch results(*this, run.Collectors, Z);
      for (int32_t i = 0; i < n; ++i) {
        if (progress.SetPosition(i)) break;
        EvaluateRecord(run, i, false);
        results.Add(*run.Kiv->FEvalOut, i);
      }
      results.Flush();
    }
  } else if (UseDirectTable(combinations, n)) {
    profile.Next("Calculate expression per unique value combination of input attributes");
    std::vector<std::vector<TValueIndex>> values;
    for (TTableItem* input : inputs) values.push_back(ValueIndexesOf(*input, *table));
    std::vector<int32_t> T(static_cast<size_t>(combinations), NoCombination);
    for (int32_t i = 0; i < n; ++i) {
      if (progress.SetPosition(i)) break;
      uint64_t k = 0;
      for (size_t j = 0; j < inputs.size(); ++j)
        k = k * sizes[j] + static_cast<uint64_t>(values[j][static_cast<size_t>(i)] + SpecialValueIndexCount);
      int32_t& slot = T[k];
      evaluateCombinationAt(i, slot == NoCombination, slot);
    }
  } else if (inputs.size() < 5) {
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
          evaluateCombinationAt(i, isNew, slot);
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
        evaluateCombinationAt(i, isNew, *slot);
      }
    }
  } else {
    profile.Next("Calculate expression per record");
    TValueIndexCombinations map(static_cast<int32_t>(inputs.size()));
    const auto [first, end] = table->RecordRange();
    for (int32_t i = first; i < end; ++i) {
      if (progress.SetPosition(i)) break;
      const auto [slot, isNew] =
          map.AddOrFindBy([&](int32_t j) { return inputs[static_cast<size_t>(j)]->ValueIndexOfRecord(i); });
      evaluateCombinationAt(i, isNew, *slot);
    }
  }
  bool sorted = false;
  bool packed = false;
  if (batched) {
    // Evaluating every record, the sorted values' indexes can go straight into the packed array.
    const TBatchedEvaluations::TTakenValues taken =
        batched->TakeValues(run.Collectors, nearlyUnique || batchEachRecord ? &UniqueValueOfDataRecord : nullptr);
    sorted = taken != TBatchedEvaluations::tvCollected;
    packed = taken == TBatchedEvaluations::tvPacked;
    if (nearlyUnique || batchEachRecord) {
      // A cancel leaves the records not reached empty.
      if (!packed) Z.resize(static_cast<size_t>(n), EmptyValueIndex);
    } else {
      for (int32_t& z : Z) {
        if (z >= 0) z = codes[static_cast<size_t>(z)];
      }
    }
    batched.reset();
  } else {
    if (!nearlyUnique) {
      combinationResults.Flush();
      for (int32_t& z : Z) {
        if (z >= 0) z = R[static_cast<size_t>(z)];
      }
    }
    TakeOverUniqueValues(run.Collectors);
  }
  run.Collectors = TUniqueValueCollectors();
  progressEntry.reset();
  CheckCancel();
  if (Timings().Running())
    Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "Expression Attribute", "Expression",
                      "Calculate: N free attributes", std::to_string(inputs.size()));
  if (packed) {
    StorePackedValues();
  } else {
    StoreValues(Z, sorted);
  }
  return true;
}

void TAttributeExpression::StorePackedValues() {
  Timings().Lap("Expression Attribute", "Unique Values", "Sort unique values", "");
  FUniqueValueCount = StoredUniqueValueCount();
  Timings().Lap("Expression Attribute", "Unique Values", "Set unique values", "");
}

void TAttributeExpression::StoreValues(const std::vector<int32_t>& Z, bool sorted) {
  std::vector<int32_t> TUV2SUV;
  if (!sorted && FDataType != adtSpecialValue) SortUniqueValues(TUV2SUV);
  Timings().Lap("Expression Attribute", "Unique Values", "Sort unique values", "");
  FUniqueValueCount = StoredUniqueValueCount();
  const int32_t n = static_cast<int32_t>(Z.size());
  UniqueValueOfDataRecord.SetLength(0);
  UniqueValueOfDataRecord.SetBitsFor(FUniqueValueCount);
  UniqueValueOfDataRecord.SetLength(n);
  if (sorted) {
    // Z holds the sorted values' indexes already.
    UniqueValueOfDataRecord.SetRun(0, Z.data(), n);
  } else {
    // Mapped in blocks that stay in the cache, each written at once.
    constexpr int32_t Block = 4096;
    int32_t mapped[Block];
    for (int32_t from = 0; from < n; from += Block) {
      const int32_t count = std::min(Block, n - from);
      for (int32_t k = 0; k < count; ++k) {
        const int32_t z = Z[static_cast<size_t>(from + k)];
        mapped[k] = z >= 0 ? TUV2SUV[static_cast<size_t>(z)] : z;
      }
      UniqueValueOfDataRecord.SetRun(from, mapped, count);
    }
  }
  Timings().Lap("Expression Attribute", "Unique Values", "Set unique values", "");
}

}  // namespace DudizezAzevoz
