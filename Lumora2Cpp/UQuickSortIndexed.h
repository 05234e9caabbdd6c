#pragma once

// In-place quicksorts of keys that carry a parallel array of positions along, so that the caller learns
// where each sorted key came from. Not stable: equal keys, and their positions, may change places; the
// resulting order of ties is what users see, so the algorithm must stay as it is.

#include <cstdint>
#include <string>
#include <vector>

namespace DudizezAzevoz {

// Sorts keys[L..R] (inclusive) and moves positions[i] with keys[i]. The caller passes valid bounds and
// positions at least as long as keys. Doubles use "<", so NaNs end the scans without breaking the sort.
void QuickSortIndexed(int32_t L, int32_t R, std::vector<int64_t>& keys, std::vector<int32_t>& positions);
void QuickSortIndexed(int32_t L, int32_t R, std::vector<double>& keys, std::vector<int32_t>& positions);
// Texts by CompareText; texts it finds equal in descending byte order ("b" before "B").
void QuickSortIndexed(int32_t L, int32_t R, std::vector<std::string>& keys, std::vector<int32_t>& positions);

}  // namespace DudizezAzevoz
