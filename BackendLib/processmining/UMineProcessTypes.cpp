/*
 * Gives checked access to the arrays of a mined event log, and stores, reloads and shrinks them.
 * The data is linked by positions: a variation points to its stretch of cases and to its run of
 * activities, and a case points to the start of its records, whose number comes from the
 * variation. The accessors return views into those arrays, not copies, so a view lasts only until
 * its array is replaced. Filtering rewrites the activity runs and the variations that point to
 * them together.
 */
#include "processmining/UMineProcessTypes.h"

#include "UAssert.h"
#include "UStreams.h"
#include "lu/exception.h"
#include "storage/document/UStreamLoadSave.h"

namespace DudizezAzevoz {

namespace {

// A 32-bit count, then the values.
void tofromIntList(const TLoadSave& ls, TStream& stream, std::vector<int32_t>& list) {
  auto count = static_cast<int32_t>(list.size());
  ls.tofromBinary32(stream, count);
  if (ls.isSaving()) {
    if (count > 0) stream.WriteBuffer(list.data(), sizeof(int32_t) * static_cast<std::size_t>(count));
    return;
  }
  // Cleared before the count is checked, so a refused negative count leaves an empty list and not
  // the old values.
  list.clear();
  if (count < 0) throw lu::exception("Stream Read Error");
  if (CheckReadable(stream, static_cast<uint64_t>(count), sizeof(int32_t))) {
    list.resize(static_cast<std::size_t>(count));
    if (count > 0) stream.ReadBuffer(list.data(), sizeof(int32_t) * static_cast<std::size_t>(count));
    return;
  }
  // A stream without a size: grow with what arrives.
  for (int32_t i = 0; i < count; ++i) {
    int32_t v = 0;
    stream.ReadBuffer(&v, sizeof v);
    list.push_back(v);
  }
}

}  // namespace

int32_t TMinedEventLog::ToMappedIndex(int32_t activityIndex) const {
  LU_ASSERT_REPORT(activityIndex < 0 || activityIndex < ActivityMapReverse.positive_size(),
                   "ActivityIndex.Index < 0 || ActivityIndex.Index < ActivityMapReverse.positive_size()", __LINE__, "");
  const int32_t mapped = ActivityMapReverse[activityIndex];
  // An activity without a node has a negative entry in the reverse map, so it is reported here
  // before the entry is used as a position.
  LU_ASSERT_REPORT(mapped >= 0, "ActivityMapReverse[ActivityIndex] >= 0", __LINE__, "");
  return mapped;
}

int32_t TMinedEventLog::ToActivityIndex(int32_t mappedIndex) const {
  LU_ASSERT_REPORT(mappedIndex >= 0 && static_cast<std::size_t>(mappedIndex) < ActivityMap.size(),
                   "MappedIndex < ActivityMap.size()", __LINE__, "");
  return ActivityMap[static_cast<std::size_t>(mappedIndex)];
}

// A case stores only its start, so the length must come from the variation it belongs to. With
// SortedRecordsIndex 5 and length 3 the result covers entries 5 to 7, and SortedCases needs at
// least 8 entries.
std::span<const int32_t> TMinedEventLog::RecordsOfCase(const TCase& c, int64_t variationCaseLength) const {
  LU_ASSERT_REPORT(c.SortedRecordsIndex >= 0 && variationCaseLength >= 0 &&
                       static_cast<uint64_t>(c.SortedRecordsIndex + variationCaseLength) <= SortedCases.size(),
                   "caseIndex.Index + variationCaseLength <= FSortedDataRecords.size()", __LINE__, "");
  return {SortedCases.data() + c.SortedRecordsIndex, static_cast<std::size_t>(variationCaseLength)};
}

// One sequence of calls serves both saving and loading, so its order is the stored format. Moving,
// adding or dropping a call changes how existing data is read.
void TMinedEventLog::tofromStream(const TLoadSave& ls, TStream& stream) {
  ls.tofromBinary8(stream, MinedCasesHasValidTimestampStart);
  ls.tofromBinary8(stream, HasValidSizeAttr);
  tofromIntList(ls, stream, ActivityMap);
  tofromIntList(ls, stream, ActivityCounts);
  ls.tofromBinary32(stream, ActivitySliderSteps);
  ls.tofromBinary32(stream, NumberOfMinedCases);
  ls.tofromBinary32(stream, NumberOfCasesInFilter);
  ls.tofromArray(stream, Variations);
  ls.tofromArray(stream, VariationActivities);
  ls.tofromArray(stream, AllVariationCases);
  ls.tofromArray(stream, SortedCases);
  tofromIntList(ls, stream, ActivityMapReverse);
  tofromIntList(ls, stream, ActivityToAnyDataRecord);
  ls.tofromArray(stream, SortedTimestampByCase);
  ls.tofromArray(stream, SortedTimestampStartByCase);
  ls.tofromArray(stream, SortedSizeAttrByCase);
  ls.tofromBinaryString(stream, NoDataError);
}

std::span<const TCase> CasesOfVariation(const TMemoryMappedFileArray<TCase>& allVariationCases,
                                        const TVariation& variation) {
  LU_ASSERT_REPORT(
      variation.VariationCasesIndex >= 0 && variation.NumberOfCases >= 0 &&
          static_cast<uint64_t>(variation.VariationCasesIndex + variation.NumberOfCases) <= allVariationCases.size(),
      "variation.VariationCasesIndex.Index + variation.NumberOfCases <= AllVariationCases.size()", __LINE__, "");
  return {allVariationCases.data() + variation.VariationCasesIndex, static_cast<std::size_t>(variation.NumberOfCases)};
}

// A run is its length followed by that many activities. In the array 2, 7, 9, 1, 7 the index 3
// finds length 1 and returns the single activity 7; index 0 returns 7 and 9. The first assertion
// protects the read of the length, the second the run it announces.
std::span<const int32_t> ActivitiesOfVariation(const TMemoryMappedFileArray<int32_t>& variationActivities,
                                               int64_t activitiesIndex) {
  LU_ASSERT(activitiesIndex >= 0 && static_cast<uint64_t>(activitiesIndex) < variationActivities.size());
  const int32_t n = variationActivities.data()[activitiesIndex];
  LU_ASSERT(n >= 0 &&
            static_cast<uint64_t>(activitiesIndex) + 1 + static_cast<uint64_t>(n) <= variationActivities.size());
  return {variationActivities.data() + activitiesIndex + 1, static_cast<std::size_t>(n)};
}

TMemoryMappedFileArray<TCase> MakeCasesArray(std::vector<TCase>&& cases) {
  return TMemoryMappedFileArray<TCase>(std::move(cases));
}

TMemoryMappedFileArray<int32_t> MakeIntArray(std::vector<int32_t>&& values) {
  return TMemoryMappedFileArray<int32_t>(std::move(values));
}

// Expects one run per variation, in the same order, because runs and variations are paired by
// counting. Removing 7 from 2, 7, 9, 1, 7 gives 1, 9: the first variation gets CaseLength 1, the
// second loses its run. SortedCases is not touched, and variations whose runs become equal are not
// merged.
void FilterVariationActivities(TMemoryMappedFileArray<int32_t>& variationActivities, std::span<const uint8_t> removed,
                               TMemoryMappedFileArray<TVariation>& variations) {
  std::vector<int32_t> result;
  result.reserve(variationActivities.size());
  TVariation* vars = variations.WritableData();
  const int32_t* old = variationActivities.data();
  const uint64_t oldSize = variationActivities.size();
  uint64_t variationNumber = 0;
  for (uint64_t pos = 0; pos < oldSize; ++variationNumber) {
    LU_ASSERT_REPORT(variationNumber < variations.size(), "variationNumber < Variations->size()", __LINE__,
                     "otherwise out-of-bounds access would occur");
    const int32_t n = old[pos];
    // The length is known only after the activities are filtered, so its place is reserved with 0
    // and filled in afterwards.
    const std::size_t placeholder = result.size();
    result.push_back(0);
    for (int32_t k = 1; k <= n; ++k) {
      const int32_t a = old[pos + static_cast<uint64_t>(k)];
      if (removed[static_cast<std::size_t>(a + 4)] == 0) result.push_back(a);
    }
    pos += static_cast<uint64_t>(n) + 1;
    const auto kept = static_cast<int64_t>(result.size() - placeholder - 1);
    TVariation& v = vars[variationNumber];
    if (kept > 0) {
      result[placeholder] = static_cast<int32_t>(kept);
      v.CaseLength = kept;
      v.VariationActivitiesIndex = static_cast<int64_t>(placeholder);
    } else {
      // Takes back the reserved length entry. The variation itself stays in the list, so the
      // positions of the others do not shift; its old activities index no longer has a meaning.
      result.pop_back();
      v.NumberOfCases = 0;
    }
  }
  // Replaced only now, because the loop reads the old array through a raw pointer.
  variationActivities = MakeIntArray(std::move(result));
}

}  // namespace DudizezAzevoz
