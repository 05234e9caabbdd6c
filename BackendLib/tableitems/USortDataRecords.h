#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace DudizezAzevoz {

// One sort key: the value index of every record of the table (-4 .. UniqueValueCount - 1).
struct TSortKeyColumn {
  std::span<const int32_t> ValueIndexes;
  int32_t UniqueValueCount = 0;
};

// Reorders the record numbers in order by the records' value indexes with a stable counting sort
// (special value indexes first, ties keep their order). A value index outside -4 .. uniqueValueCount
// - 1 is a broken invariant.
void StableCountingSortByValueIndex(std::vector<int32_t>& order, const TSortKeyColumn& key);

// All records 0 .. recordCount - 1 ordered by the keys, the first key most significant, ties in
// record order. Every key has one value index per record.
std::vector<int32_t> SortDataRecords(int32_t recordCount, std::span<const TSortKeyColumn> keys);

// Whether the value indexes never decrease from one record to the next (an empty list is sorted).
bool AreValueIndexesSorted(std::span<const int32_t> valueIndexes);

}  // namespace DudizezAzevoz
