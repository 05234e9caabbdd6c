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

using AttributeExpressionInternal::BitsSet;
using AttributeExpressionInternal::FillOnHugePages;
using AttributeExpressionInternal::ReserveOnHugePages;

namespace {

// Results ranked at a time before they are handed on; a multiple of the 32 indexes of a packed word.
constexpr size_t RankBlock = 4096;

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
      unique.push_back(
          static_cast<int64_t>(static_cast<uint64_t>(low) + k * 64 + static_cast<uint64_t>(std::countr_zero(word))));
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

// Every code becomes a value index: of the sorted unique values when the integers allow (tvSorted),
// else of the values collected in the order of the evaluations (tvCollected). With records set, when
// the evaluations are its length records in their order and the integers allow, the sorted values'
// indexes go into it packed instead, and the codes stay (tvPacked).
auto TAttributeExpression::TBatchedEvaluations::TakeValues(TUniqueValueCollectors& collectors,
                                                           TArrayOfValueIndexPacked* records) -> TTakenValues {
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

}  // namespace DudizezAzevoz
