#pragma once

#include "uid/UUIDAndName.h"

#include <string>
#include <vector>

namespace DudizezAzevoz {

class TTable;

// One join lookup path of an expression: a table reached under an alias or path, with the
// relative offsets (0 for none) to its sides and its parent in the same container.
struct TTableLookupPathEntry {
  TTableRef TableName;
  std::string TableAlias;
  std::string TablePath;
  int32_t LeftOffset = 0;
  int32_t RightOffset = 0;
  int32_t ParentOffset = 0;
  bool isUnion = false;
  bool BreaksLinks = false;
};

// The join lookup paths of one compiled expression, and the global table its names may reach.
class TTableLookupInfo {
 public:
  std::vector<TTableLookupPathEntry> Entries;
  TTable* GlobalTable = nullptr;

  void Clear() { Entries.clear(); }
  TTableLookupPathEntry& AddPathEntry() { return Entries.emplace_back(); }
};

}  // namespace DudizezAzevoz
