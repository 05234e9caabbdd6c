/*
 * Evaluates an expression through the attributes it reads and turns the results into one value
 * index per record. RunInputs drives the steps in a fixed order, because each reads what the
 * previous one left in the shared TInputs: the inputs and their counts, then the sizes and the
 * number of combinations, then the choice of evaluator. One of five ways of evaluating follows,
 * and FinishInputs maps its results to records and stores them. The helpers at the top read packed
 * value indexes in bulk, both for the uniqueness test and for the ways that load whole input
 * columns.
 */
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
#include "tableitems/UUniqueValueFrequencies.h"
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
using AttributeExpressionInternal::InitialCollectorCapacity;
using AttributeExpressionInternal::UseDirectTable;

namespace {

// Calls visit with the value index of every record from 0 to records of a packed array, as Get gives
// them; in the normal state the words are read directly, without Get's choice per record.
template <class TVisit>
void ForEachValueIndex(const TArrayOfValueIndexPacked& values, int32_t records, TVisit&& visit) {
  // Other states and widths, or more records than the array holds, take the slower loop at the
  // end. A word holds 2^IndBits values: with 8 bits per value and IndBits 2, record 6 lies in word
  // 1, shifted right by 16.
  if (values.State() == psNormal && values.ValBits() >= 1 && values.ValBits() <= 32 && records <= values.Length()) {
    const uint32_t* words = values.PackedData().data();
    const auto bits = static_cast<uint32_t>(values.ValBits());
    const auto indBits = static_cast<uint32_t>(values.IndBits());
    const uint32_t indMask = (uint32_t{1} << indBits) - 1;
    // Shifting a 32-bit number by 32 is undefined in C++, so the full width gets its mask
    // separately.
    const uint32_t mask = bits >= 32 ? ~uint32_t{0} : (uint32_t{1} << bits) - 1;
    for (uint32_t i = 0; i < static_cast<uint32_t>(records); ++i) {
      const uint32_t raw = (words[i >> indBits] >> ((i & indMask) * bits)) & mask;
      // Stored numbers are value indexes raised by SpecialValueIndexCount, so special indexes come
      // out negative here and ordinary ones from 0.
      visit(static_cast<int32_t>(i), static_cast<int32_t>(raw - static_cast<uint32_t>(SpecialValueIndexCount)));
    }
    return;
  }
  for (int32_t r = 0; r < records; ++r) visit(r, values.Get(r));
}

// The attribute whose stores give the record values of input directly, or null.
const TAttribute* StoredInput(TTableItem& input, int32_t records) {
  // Null sends the callers to the general lookup. The length must equal the record count, since
  // they index the array by record number without further checks.
  const auto* stored = dynamic_cast<const TAttribute*>(&input);
  if (stored == nullptr || !stored->Initialized() || stored->FInGlobalTable ||
      stored->UniqueValueOfDataRecord.Length() != records)
    return nullptr;
  return stored;
}

// Whether the value indexes of the first records (32 bits wide) ascend strictly and all lie below
// count, each then a value of its own (a record number or an identifier in record order). Tested in
// blocks, so that other indexes cost a block.
bool AscendingValueIndexes(const TArrayOfValueIndexPacked& values, int32_t records, int32_t count) {
  // At 32 bits a word is exactly one record's index, so words can be compared without unpacking.
  // Checking just the first and last word against the limits is enough, because a strict ascent
  // keeps the others between them.
  if (values.State() != psNormal || values.ValBits() != 32 || records > values.Length() || records < 1) return false;
  const uint32_t* words = values.PackedData().data();
  const auto special = static_cast<uint32_t>(SpecialValueIndexCount);
  // The stored words of value indexes from 0 to count - 1.
  if (words[0] < special || words[records - 1] - special >= static_cast<uint32_t>(count)) return false;
  constexpr size_t Block = 4096;
  const auto n = static_cast<size_t>(records);
  for (size_t from = 1; from < n; from += Block) {
    const size_t end = std::min(n, from + Block);
    // Equal neighbours count as descending too, so a repeated value refuses the shortcut. The loop
    // starts at 1 and looks back one word, which also compares the first word of a block with the
    // last of the block before.
    uint32_t descending = 0;
    for (size_t i = from; i < end; ++i) descending |= static_cast<uint32_t>(words[i] <= words[i - 1]);
    if (descending != 0) return false;
  }
  return true;
}

// The count of values that occur among the records, as UsedValueCount gives it: for an initialized
// attribute of its table, one pass over its record values instead of a frequency lookup per value.
int32_t UsedValues(TTableItem& input, int32_t records) {
  if (const std::vector<int32_t>* frequencies = MadeUniqueValueFrequencies(input)) {
    // The counts that UsedValueCount would look up one by one, read at once.
    const std::vector<int32_t>& counts = *frequencies;
    const int32_t count = input.UniqueValueCount();
    // Frequencies are stored from the special indexes on, so value v sits at v +
    // SpecialValueIndexCount. A shorter vector would be read past its end; the sum is 64 bits wide
    // so that it cannot overflow.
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
  // Strictly ascending indexes are all different, so as many values occur as there are records and
  // no bitmap is needed.
  if (AscendingValueIndexes(stored->UniqueValueOfDataRecord, records, count)) return records;
  // Four copies of each word of the bitmap side by side, a record marking the copy of its number mod 4:
  // neighbouring records of neighbouring values mark one word, and a chain of such updates waits on
  // each before; four chains overlap. Values outside go to one more word that is not counted.
  constexpr size_t Copies = 4;
  // With count 100 there are 2 counted words for the bits 0 to 127; outside is then 128, which
  // falls into word 2, the extra one.
  const size_t words = static_cast<size_t>(count) / 64 + 1;
  std::vector<uint64_t> seen((words + 1) * Copies, 0);
  const auto outside = static_cast<uint32_t>(words * 64);
  uint64_t* marks = seen.data();
  ForEachValueIndex(stored->UniqueValueOfDataRecord, records, [&](int32_t r, int32_t v) {
    // As an unsigned number a negative special index is larger than any count, so one comparison
    // catches both ends of the range.
    const uint32_t u = static_cast<uint32_t>(v) < static_cast<uint32_t>(count) ? static_cast<uint32_t>(v) : outside;
    // Record 6 with value 70 sets bit 6 of word 1 in copy 2, which is marks[6].
    marks[(u >> 6) * Copies + (static_cast<uint32_t>(r) & (Copies - 1))] |= uint64_t{1} << (u & 63);
  });
  int32_t used = 0;
  for (size_t k = 0; k < words; ++k) {
    const uint64_t* copies = marks + k * Copies;
    // The copies are merged before counting, so a value marked in several of them counts once.
    used += static_cast<int32_t>(BitsSet(copies[0] | copies[1] | copies[2] | copies[3]));
  }
  return used;
}

}  // namespace

// The direct read applies only to an attribute of this very table, because the record numbers of
// the stores are those of the attribute's own table.
std::vector<TValueIndex> AttributeExpressionInternal::ValueIndexesOf(TTableItem& input, const TTable& table) {
  const int32_t records = table.DataCount();
  const TAttribute* stored = input.Table() == &table ? StoredInput(input, records) : nullptr;
  if (stored == nullptr) return input.ValueIndexesForTable(table);
  std::vector<TValueIndex> indexes(static_cast<size_t>(records));
  ForEachValueIndex(stored->UniqueValueOfDataRecord, records,
                    [&](int32_t r, int32_t v) { indexes[static_cast<size_t>(r)] = v; });
  return indexes;
}

bool TAttributeExpression::RunInputs(TRun& run, TProfileTiming& profile) {
  const int32_t n = run.Records;
  TInputs in(*this, run);
  if (!FindInputs(in)) return false;

  {
    // The inner block releases the lock once the indicator is pushed, so it is not held during the
    // evaluations.
    const lu::lock_guard lock = ProgressManager().Lock();
    in.ProgressEntry.emplace(ProgressManager().Push(lock, n, "Initializing Expression"));
  }
  CreateCollectors(run.Collectors, std::min(n, InitialCollectorCapacity));
  CountCombinations(in);
  ChooseEvaluations(in);

  // BatchEachRecord is never set together with NearlyUnique or where the direct table fits, so
  // this branch only replaces the two ways below that look combinations up in a map.
  if (in.BatchEachRecord) {
    RunBatchedRecords(in, profile);
  } else if (in.NearlyUnique) {
    RunEachRecord(in, profile);
  } else if (UseDirectTable(in.Combinations, n)) {
    RunDirectTable(in, profile);
  } else if (in.Inputs.size() < 5) {
    RunPackedCombinations(in, profile);
  } else {
    RunRecordCombinations(in, profile);
  }
  FinishInputs(in);
  return true;
}

bool TAttributeExpression::FindInputs(TInputs& in) {
  TTable* table = Table();
  TMultiDataSet* dataSet = table->MultiDataSet;
  std::vector<TTableItem*>& inputs = in.Inputs;
  for (const auto& [uid, reference] : in.Run.Kiv->METAInfo.ReferencedAttributes) {
    TTableItem* item = table->FindAttributeByUID(uid, loSearchCurrentTableAndGlobals);
    // An attribute of a global table is no input: it adds nothing to the combinations that tell
    // this table's records apart.
    if (item && item->Table() && item->Table()->IsGlobal()) continue;
    if (item && item->Table() != table && uid == TUID::BrokenReference()) continue;
    if (!item || item->Table() != table) {
      // The search through the whole data set only decides between skipping a control and choosing
      // the error text; what it finds never becomes an input.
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
  std::vector<int32_t>& counts = in.Counts;
  for (TTableItem* input : inputs) counts.push_back(input->UniqueValueCount());
  {
    // Sorting positions rather than the inputs keeps both lists in step: counts 3, 50, 7 give the
    // order 1, 2, 0. The order also fixes the packed key, in which the first input is the most
    // significant digit.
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
  return true;
}

void TAttributeExpression::CountCombinations(TInputs& in) {
  const int32_t n = in.Run.Records;
  const std::vector<TTableItem*>& inputs = in.Inputs;
  const std::vector<int32_t>& counts = in.Counts;
  std::vector<uint64_t>& sizes = in.Sizes;
  uint64_t combinations = 1;
  bool nearlyUnique = false;
  for (size_t j = 0; j < inputs.size(); ++j) {
    const uint64_t s = static_cast<uint64_t>(counts[j]) + SpecialValueIndexCount;
    sizes.push_back(s);
    // The product stops at the largest number instead of wrapping around, and stays there. Three
    // sizes of 2^22 would make 2^66: the third step finds 2^44 above 2^42 - 1 and saturates.
    // RunPackedCombinations takes that number as the sign that a combination does not fit 64 bits.
    combinations = s != 0 && combinations > std::numeric_limits<uint64_t>::max() / s
                       ? std::numeric_limits<uint64_t>::max()
                       : combinations * s;
    // The cheap test on the size spares most inputs the pass over the records. Among 1000 records,
    // an input with 1000 values of which 400 occur passes the first test but fails the second,
    // which needs more than 950.
    if (!nearlyUnique && static_cast<double>(s) > 0.95 * n && UsedValues(*inputs[j], n) > 0.95 * n) nearlyUnique = true;
  }
  in.Combinations = combinations;
  in.NearlyUnique = nearlyUnique;
}

void TAttributeExpression::ChooseEvaluations(TInputs& in) {
  const int32_t n = in.Run.Records;
  in.Batch = BatchEvaluator(in.Run);
  const std::unique_ptr<TKivBatchEvaluator>& batch = in.Batch;
  in.BatchEachRecord = batch && !in.NearlyUnique && !UseDirectTable(in.Combinations, n);
  if (batch && (in.NearlyUnique || in.BatchEachRecord)) {
    // Evaluation numbers and record numbers coincide here, so the codes go directly into Z.
    in.Batched.emplace(*this, in.Run, *batch, in.Z, static_cast<size_t>(n));
  } else {
    // Z needs its full length beforehand, as it is written by record number, and records that a
    // cancel leaves out stay empty. With combinations it holds evaluation numbers at first, and
    // the results are kept apart in Codes or R.
    FillOnHugePages(in.Z, static_cast<size_t>(n), EmptyValueIndex);
    if (batch) in.Batched.emplace(*this, in.Run, *batch, in.Codes, 0);
  }
}

void TAttributeExpression::RunBatchedRecords(TInputs& in, TProfileTiming& profile) {
  const std::vector<TTableItem*>& inputs = in.Inputs;
  TProgressIndicator& progress = *in.ProgressEntry;
  std::optional<TBatchedEvaluations>& batched = in.Batched;
  profile.Next(inputs.size() < 5 ? "Calculate expression per unique value combination of less than 5 input attributes"
                                 : "Calculate expression per record");
  TValueIndexCombinations map(static_cast<int32_t>(inputs.size()));
  // Flush asks this only for records the batch evaluator gave no result for, so the map holds just
  // their combinations. If records 7 and 20 are such records with equal inputs, 7 gets -1 and goes
  // to the tree, while 20 gets the evaluation number of 7 and copies its result.
  batched->SameAs = [&](int32_t record, int32_t evaluation) {
    const auto [slot, isNew] =
        map.AddOrFindBy([&](int32_t j) { return inputs[static_cast<size_t>(j)]->ValueIndexOfRecord(record); });
    if (isNew) {
      *slot = evaluation;
      return -1;
    }
    return static_cast<int32_t>(*slot);
  };
  const auto [first, end] = Table()->RecordRange();
  for (int32_t i = first; i < end; i += static_cast<int32_t>(TKivBatchEvaluator::Block)) {
    if (progress.SetPosition(i)) break;
    batched->AddRange(i, std::min(end, i + static_cast<int32_t>(TKivBatchEvaluator::Block)));
  }
  // The last records may still be pending and may call SameAs, so the flush comes first. SameAs is
  // cleared afterwards because it refers to the local map, which ends with this method.
  batched->Flush();
  batched->SameAs = nullptr;
}

void TAttributeExpression::RunEachRecord(TInputs& in, TProfileTiming& profile) {
  TRun& run = in.Run;
  const int32_t n = run.Records;
  TProgressIndicator& progress = *in.ProgressEntry;
  std::optional<TBatchedEvaluations>& batched = in.Batched;
  profile.Next("Calculate expression for each record");
  // No combinations are looked up here, as nearly every record would bring a new one. SameAs stays
  // unset, so every record the batch evaluator cannot do is evaluated by the tree.
  if (batched) {
    for (int32_t i = 0; i < n; i += static_cast<int32_t>(TKivBatchEvaluator::Block)) {
      if (progress.SetPosition(i)) break;
      batched->AddRange(i, std::min(n, i + static_cast<int32_t>(TKivBatchEvaluator::Block)));
    }
  } else {
    TResultBatch results(*this, run.Collectors, in.Z);
    for (int32_t i = 0; i < n; ++i) {
      if (progress.SetPosition(i)) break;
      EvaluateRecord(run, i, false);
      results.Add(*run.Kiv->FEvalOut, i);
    }
    results.Flush();
  }
}

void TAttributeExpression::FinishInputs(TInputs& in) {
  TRun& run = in.Run;
  const int32_t n = run.Records;
  std::vector<int32_t>& Z = in.Z;
  std::optional<TBatchedEvaluations>& batched = in.Batched;
  const bool nearlyUnique = in.NearlyUnique;
  const bool batchEachRecord = in.BatchEachRecord;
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
      // Z changes from evaluation numbers to their results: a record with 2 takes Codes[2].
      // Negative entries are special indexes already and stay.
      for (int32_t& z : Z) {
        if (z >= 0) z = in.Codes[static_cast<size_t>(z)];
      }
    }
    batched.reset();
  } else {
    if (!nearlyUnique) {
      // Results still waiting must be in R before the loop below reads it.
      in.CombinationResults.Flush();
      for (int32_t& z : Z) {
        if (z >= 0) z = in.R[static_cast<size_t>(z)];
      }
    }
    // These values are in first-met order, so sorted stays false and StoreValues sorts them.
    TakeOverUniqueValues(run.Collectors);
  }
  run.Collectors = TUniqueValueCollectors();
  in.ProgressEntry.reset();
  // Loops that broke off on a cancel arrive here too, so this check stands before both ways of
  // storing.
  CheckCancel();
  if (Timings().Running())
    Timings().AddLine(Timings().MillisecondsSinceLastMark(), -1, "Expression Attribute", "Expression",
                      "Calculate: N free attributes", std::to_string(in.Inputs.size()));
  if (packed) {
    StorePackedValues();
  } else {
    StoreValues(Z, sorted);
  }
}

}  // namespace DudizezAzevoz
