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

using AttributeExpressionInternal::ReserveOnHugePages;

TAttributeExpression::TBatchedEvaluations::TBatchedEvaluations(TAttributeExpression& self, TRun& run,
                                                               TKivBatchEvaluator& batch, std::vector<int32_t>& codes,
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

void TAttributeExpression::TBatchedEvaluations::Flush() {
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

// The block's integers go to the results, which become 64 bits wide at the first that needs it;
// the range grows by the block's.
// allValues: every code of the block is 0.
void TAttributeExpression::TBatchedEvaluations::StoreIntegers(size_t first, size_t m, bool allValues) {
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
bool TAttributeExpression::TBatchedEvaluations::StoreNarrow(const int64_t* block, size_t m) {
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

std::unique_ptr<TKivBatchEvaluator> TAttributeExpression::BatchEvaluator(TRun& run) const {
  // The evaluator reads the record of a bottom level's one node, as the tree does there.
  if (!EvaluationLevel->IsBottom() || (FDataType != adtInteger && FDataType != adtDouble)) return nullptr;
  std::unique_ptr<TKivBatchEvaluator> batch = TKivBatchEvaluator::Compile(*run.Kiv, *Table());
  if (batch && batch->IntegerResult() != (FDataType == adtInteger)) return nullptr;
  return batch;
}

}  // namespace DudizezAzevoz
