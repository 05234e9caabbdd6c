#pragma once

#include "lu/enums.h"
#include "uid/UUIDAndName.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace DudizezAzevoz {

class TMultiDataSet;
class TTable;
class TTableItem;

// The join side an attribute reference belongs to.
LU_ENUM(TJoinDirection, jdLeft, jdRight, jdGlobal, jdPersistent, jdUnknown)

// A name that two lookup paths answer equally; the text is shown to the user.
class AmbiguityError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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
  // Resolves the table UIDs of the entries.
  TMultiDataSet* DataSet = nullptr;

  void Clear() { Entries.clear(); }
  TTableLookupPathEntry& AddPathEntry() { return Entries.emplace_back(); }
  // The attribute that name reaches through the paths from entry lookupIndex, and in path the index of
  // the leaf entry it was reached through; null when none. Throws AmbiguityError when two paths answer.
  TTableItem* FindAttributeByName(int32_t lookupIndex, const std::string& name, int32_t& path) const;
};

}  // namespace DudizezAzevoz
