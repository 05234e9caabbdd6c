#pragma once

#include "tables/UTable.h"
#include "uid/UUID.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace DudizezAzevoz {

class TJSONArray;

// The attribute tree of the table as JSON objects appended to the array under the parent identifier;
// returns the number of tree nodes written.
int32_t JsonAttributeTree(TTable& table, TJSONArray& array, const TUID& parentId, std::unordered_set<TUID>& displayed,
                          const TTableItemFilter& filter);

}  // namespace DudizezAzevoz
