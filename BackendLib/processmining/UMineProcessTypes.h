#pragma once

#include "storage/arrays/UMemoryMappedFile.h"
#include "storage/arrays/UTypedIndexedVector.h"

#include <boost/container/flat_set.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TLoadSave;
class TStream;

// "No record" wherever a record is stored per value.
inline constexpr int32_t NODataRecord = -1;

// The sets a case belongs to, as bits of TCase::InSet.
enum TCaseSet : int32_t {
  csHighlightReferenceSet = 1,
  csProcessASet = 2,
  csProcessBSet = 4,
  csExtraPulledIn = 8,
};

#pragma pack(push, 1)
// One case of the event log: its case value index, where its events start in the sorted records
// and the sets it belongs to. Stored as raw bytes in arrays and caches.
struct TCase {
  int32_t CaseId;
  int64_t SortedRecordsIndex;
  int32_t InSet;
};
#pragma pack(pop)
static_assert(sizeof(TCase) == 16);

// Cases with one activity sequence: their length, the sequence's run in the variation-activity
// array, and the variation's cases in AllVariationCases.
struct TVariation {
  int64_t CaseLength;
  int64_t VariationActivitiesIndex;
  int64_t VariationCasesIndex;
  int64_t NumberOfCases;
};
static_assert(sizeof(TVariation) == 32);

// VariationActivitiesIndex values of a choice of variations, ascending. Flat, so that a layout with
// hundreds of thousands of variations is built and released as one block instead of one node each.
using TVariationIndexSet = boost::container::flat_set<int64_t>;

// The event log of one table, ready for mining: the included events sorted by case and time, the
// cases grouped by variation (most frequent first) and the activities that occur.
struct TMinedEventLog {
  bool MinedCasesHasValidTimestampStart = false;
  bool HasValidSizeAttr = false;
  std::vector<int32_t> ActivityMap;
  TValueIndexedVector<int32_t> ActivityMapReverse;
  TValueIndexedVector<int32_t> ActivityToAnyDataRecord;
  TValueIndexedVector<int32_t> ActivityCounts;
  int32_t ActivitySliderSteps = 0;
  int32_t NumberOfMinedCases = 0;
  int32_t NumberOfCasesInFilter = 0;
  TMemoryMappedFileArray<TVariation> Variations;
  TMemoryMappedFileArray<TCase> AllVariationCases;
  TMemoryMappedFileArray<int32_t> VariationActivities;
  TMemoryMappedFileArray<int32_t> SortedCases;
  TMemoryMappedFileArray<int32_t> SortedTimestampByCase;
  TMemoryMappedFileArray<int32_t> SortedTimestampStartByCase;
  TMemoryMappedFileArray<int32_t> SortedSizeAttrByCase;
  std::string NoDataError;

  // The mapped index of an activity value index; an activity without a node is a broken invariant.
  int32_t ToMappedIndex(int32_t activityIndex) const;
  // The activity value index of a mapped index.
  int32_t ToActivityIndex(int32_t mappedIndex) const;
  int32_t MappedActivityCount() const { return static_cast<int32_t>(ActivityMap.size()); }
  // The events of a case: variationCaseLength record numbers from its SortedRecordsIndex.
  std::span<const int32_t> RecordsOfCase(const TCase& c, int64_t variationCaseLength) const;
  std::span<const int32_t> AllSortedRecords() const { return {SortedCases.data(), SortedCases.size()}; }

  // The stored form (output cache): the flags, ActivityMap, ActivityCounts, the three counters,
  // Variations, VariationActivities, AllVariationCases, SortedCases, ActivityMapReverse,
  // ActivityToAnyDataRecord, the three sorted value-index arrays and NoDataError. A list count that
  // the stream cannot hold is refused with "Stream Read Error" before anything is allocated.
  void tofromStream(const TLoadSave& ls, TStream& stream);
};

// The cases of a variation; bounds are asserted.
std::span<const TCase> CasesOfVariation(const TMemoryMappedFileArray<TCase>& allVariationCases,
                                        const TVariation& variation);
// The activities of the run whose length entry is at activitiesIndex; bounds are asserted.
std::span<const int32_t> ActivitiesOfVariation(const TMemoryMappedFileArray<int32_t>& variationActivities,
                                               int64_t activitiesIndex);
// Moves a list into a new in-memory array.
TMemoryMappedFileArray<TCase> MakeCasesArray(std::vector<TCase>&& cases);
TMemoryMappedFileArray<int32_t> MakeIntArray(std::vector<int32_t>&& values);

// Removes the activities whose byte in removed (indexed by value index + 4) is non-zero from every
// run of the variation-activity array. A variation keeps its remaining activities (CaseLength and
// activities index follow); one with none left loses its run and gets NumberOfCases 0.
void FilterVariationActivities(TMemoryMappedFileArray<int32_t>& variationActivities, std::span<const uint8_t> removed,
                               TMemoryMappedFileArray<TVariation>& variations);

}  // namespace DudizezAzevoz
