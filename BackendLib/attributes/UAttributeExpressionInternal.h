#pragma once

// Shared by the units of the expression attribute: what one computation holds, the collection of its
// results, the batched evaluations and the state of the computation through the inputs.

#include "attributes/UAttributeExpression.h"
#include "service/UProgressIndicator.h"
#include "storage/arrays/UHugePages.h"
#include "ukiv/UKivBatch.h"
#include "ukiv/values/UKivVar.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace DudizezAzevoz::AttributeExpressionInternal {

// Direct combination tables hold one 32-bit slot per combination; below this many the table is the
// faster lookup, at most 128 MiB.
constexpr uint64_t DirectCombinationLimit = uint64_t{1} << 25;
// A direct table never takes more slots than this many per record (or this floor for small tables):
// inputs whose unique values far outnumber the records would otherwise fill memory for nothing.
constexpr uint64_t DirectSlotsPerRecord = 4;
constexpr uint64_t DirectSlotsFloor = 65536;

inline bool IsDoubleKind(TAttributeDataType type) {
  return type == adtDouble || type == adtCurrency || type == adtPercentage;
}

inline bool IsDateTimeKind(TAttributeDataType type) {
  return type == adtDateTime || type == adtDate || type == adtTime || type == adtDuration;
}

// Whether the direct table of combinations fits: below the limit and not far beyond the records.
inline bool UseDirectTable(uint64_t combinations, int32_t records) {
  return combinations < DirectCombinationLimit &&
         combinations <= std::max(DirectSlotsFloor, DirectSlotsPerRecord * static_cast<uint64_t>(records));
}

// The collectors start this small and grow: one sized for every record lies far outside the cache even
// when the results are few, so that every add would miss it.
constexpr int32_t InitialCollectorCapacity = 1 << 15;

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

// Bits set in v, without the library call that a bit count becomes for processors of the baseline.
inline uint32_t BitsSet(uint64_t v) {
  v = v - ((v >> 1) & 0x5555555555555555ULL);
  v = (v & 0x3333333333333333ULL) + ((v >> 2) & 0x3333333333333333ULL);
  v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<uint32_t>((v * 0x0101010101010101ULL) >> 56);
}

// The value index of every record of the table, as ValueIndexesForTable gives them.
std::vector<TValueIndex> ValueIndexesOf(TTableItem& input, const TTable& table);

}  // namespace DudizezAzevoz::AttributeExpressionInternal

namespace DudizezAzevoz {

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
    } else if (AttributeExpressionInternal::IsDoubleKind(self.FDataType)) {
      FKind = kDouble;
    } else if (AttributeExpressionInternal::IsDateTimeKind(self.FDataType)) {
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

// Evaluations through the batch evaluator: the records wait for a block and are computed together;
// those it leaves to the tree are evaluated one by one, in their order, as the tree alone would. Each
// evaluation gets a number; its code is 0 with the result in that entry of Integers or Doubles, or the
// special value index of its result.
class TAttributeExpression::TBatchedEvaluations {
 public:
  // codes: the code of each evaluation, by its number; complete after TakeValues unless that packs the records.
  // expected: the evaluations there will be, when known (else 0).
  TBatchedEvaluations(TAttributeExpression& self, TRun& run, TKivBatchEvaluator& batch, std::vector<int32_t>& codes,
                      size_t expected);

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

  void Flush();

  // Every code becomes a value index: of the sorted unique values when the integers allow (tvSorted),
  // else of the values collected in the order of the evaluations (tvCollected). With records set, when
  // the evaluations are its length records in their order and the integers allow, the sorted values'
  // indexes go into it packed instead, and the codes stay (tvPacked).
  enum TTakenValues { tvCollected, tvSorted, tvPacked };
  TTakenValues TakeValues(TUniqueValueCollectors& collectors, TArrayOfValueIndexPacked* records = nullptr);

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
  void StoreIntegers(size_t first, size_t m, bool allValues);

  // The block's integers written narrow, the range grown by theirs; false, with the range unchanged,
  // when one lies outside the 32-bit range (what was written then is overwritten).
  bool StoreNarrow(const int64_t* block, size_t m);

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

// What the computation through the inputs carries from phase to phase: the inputs by falling unique
// value count, the combinations of their values, the way of evaluating chosen and the evaluations so far.
struct TAttributeExpression::TInputs {
  TInputs(TAttributeExpression& self, TRun& run) : Self(self), Run(run), CombinationResults(self, run.Collectors, R) {}
  TInputs(const TInputs&) = delete;
  TInputs& operator=(const TInputs&) = delete;

  // The combination ways evaluate the record i when its combination isNew: slot takes the number of
  // that evaluation, and Z the slot's number.
  int32_t EvaluateCombination(int32_t i) {
    if (Batched) return Batched->Add(i);
    Self.EvaluateRecord(Run, i, false);
    const auto e = static_cast<int32_t>(R.size());
    R.push_back(EmptyValueIndex);
    CombinationResults.Add(*Run.Kiv->FEvalOut, e);
    return e;
  }
  template <class TSlot>
  void EvaluateCombinationAt(int32_t i, bool isNew, TSlot& slot) {
    if (isNew) slot = EvaluateCombination(i);
    Z[static_cast<size_t>(i)] = static_cast<int32_t>(slot);
  }

  TAttributeExpression& Self;
  TRun& Run;
  std::vector<int32_t> Z;
  std::vector<TTableItem*> Inputs;
  std::vector<int32_t> Counts;
  std::optional<TProgressIndicator> ProgressEntry;
  std::vector<uint64_t> Sizes;
  uint64_t Combinations = 1;
  bool NearlyUnique = false;
  // The combination ways give every new combination the number of its evaluation: Z holds those
  // numbers until the last results are in, R the value index of each evaluation.
  std::vector<int32_t> R;
  TResultBatch CombinationResults;
  // With a batch evaluator the evaluations wait for a block; their numbers are the same.
  std::unique_ptr<TKivBatchEvaluator> Batch;
  std::optional<TBatchedEvaluations> Batched;
  // Through the batch evaluator every record costs less than a lookup of its combination among
  // millions: the records are evaluated in blocks, and only those it leaves to the tree go through the
  // combinations, so that the tree still evaluates each combination once, in the same order.
  bool BatchEachRecord = false;
  // Evaluating every record, the codes are Z itself and written once.
  std::vector<int32_t> Codes;
};

}  // namespace DudizezAzevoz
