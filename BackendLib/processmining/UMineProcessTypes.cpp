#include "processmining/UMineProcessTypes.h"

#include "UAssert.h"

namespace DudizezAzevoz {

int32_t TMinedEventLog::ToMappedIndex(int32_t activityIndex) const {
  LU_ASSERT(activityIndex < 0 || activityIndex < ActivityMapReverse.positive_size());
  const int32_t mapped = ActivityMapReverse[activityIndex];
  LU_ASSERT_REPORT(mapped >= 0, "ActivityMapReverse[ActivityIndex] >= 0", __LINE__, "");
  return mapped;
}

int32_t TMinedEventLog::ToActivityIndex(int32_t mappedIndex) const {
  LU_ASSERT_REPORT(mappedIndex >= 0 && static_cast<std::size_t>(mappedIndex) < ActivityMap.size(),
                   "MappedIndex < ActivityMap.size()", __LINE__, "");
  return ActivityMap[static_cast<std::size_t>(mappedIndex)];
}

std::span<const TDataRecord> TMinedEventLog::RecordsOfCase(const TCase& c, int64_t variationCaseLength) const {
  LU_ASSERT_REPORT(c.SortedRecordsIndex >= 0 && variationCaseLength >= 0 &&
                       static_cast<uint64_t>(c.SortedRecordsIndex + variationCaseLength) <= SortedCases.size(),
                   "caseIndex.Index + variationCaseLength <= FSortedDataRecords.size()", __LINE__, "");
  return {SortedCases.data() + c.SortedRecordsIndex, static_cast<std::size_t>(variationCaseLength)};
}

std::span<const TCase> CasesOfVariation(const TMemoryMappedFileArray<TCase>& allVariationCases,
                                        const TVariation& variation) {
  LU_ASSERT_REPORT(
      variation.VariationCasesIndex >= 0 && variation.NumberOfCases >= 0 &&
          static_cast<uint64_t>(variation.VariationCasesIndex + variation.NumberOfCases) <= allVariationCases.size(),
      "variation.VariationCasesIndex.Index + variation.NumberOfCases <= AllVariationCases.size()", __LINE__, "");
  return {allVariationCases.data() + variation.VariationCasesIndex, static_cast<std::size_t>(variation.NumberOfCases)};
}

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

void FilterVariationActivities(TMemoryMappedFileArray<int32_t>& variationActivities, std::span<const uint8_t> removed,
                               TMemoryMappedFileArray<TVariation>& variations) {
  std::vector<int32_t> result;
  result.reserve(variationActivities.size());
  TVariation* vars = variations.WritableData();
  const int32_t* old = variationActivities.data();
  const uint64_t oldSize = variationActivities.size();
  uint64_t variationNumber = 0;
  for (uint64_t pos = 0; pos < oldSize; ++variationNumber) {
    LU_ASSERT_MSG(variationNumber < variations.size(), "otherwise out-of-bounds access would occur");
    const int32_t n = old[pos];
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
      result.pop_back();
      v.NumberOfCases = 0;
    }
  }
  variationActivities = MakeIntArray(std::move(result));
}

}  // namespace DudizezAzevoz
