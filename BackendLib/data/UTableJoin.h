#pragma once

#include <vector>

namespace DudizezAzevoz {

class TTable;

// A join of tables along path infos; only its source tables are needed so far.
class TTableJoin {
 public:
  // The tables referenced by the join's path infos, in order.
  std::vector<TTable*> SourceTables() const { return FPathTables; }

  std::vector<TTable*> FPathTables;
};

}  // namespace DudizezAzevoz
