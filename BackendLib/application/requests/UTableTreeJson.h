#pragma once

#include "tables/UTable.h"
#include "uid/UUID.h"

#include <cstdint>
#include <string>
#include <unordered_set>

namespace DudizezAzevoz {

class TJSONArray;
class TMultiDataSet;

// The attribute tree of the table as JSON objects appended to the array under the parent identifier;
// returns the number of tree nodes written.
int32_t JsonAttributeTree(TTable& table, TJSONArray& array, const TUID& parentId, std::unordered_set<TUID>& displayed,
                          const TTableItemFilter& filter);
// The designer's table tree: groups, tables and under each table its attribute tree (which precedes
// the table's own object). The global table "Globals" is moved to the end of the tree. Not a member
// of the data set: a join table's tree shows its join and union items, which lie above the data set's
// folder.
std::string TableTreeJson(TMultiDataSet& dataSet, bool addNoneEntry);

}  // namespace DudizezAzevoz
