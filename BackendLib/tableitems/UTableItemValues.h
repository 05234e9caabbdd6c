#pragma once

// The value-index combinations read from table items.

#include "storage/arrays/UHashedArray.h"

#include <cstdint>
#include <span>
#include <utility>

namespace DudizezAzevoz {

class TTableItem;

// TValueIndexCombinations::AddOrFind with each input item asked for the record's value index;
// one input per combination column.
std::pair<int64_t*, bool> AddOrFindCombination(TValueIndexCombinations& combinations, int32_t r,
                                               std::span<TTableItem* const> inputs);

}  // namespace DudizezAzevoz
